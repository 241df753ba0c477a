#pragma once

#include <QList>
#include <QString>

// One entry of a pop-up picker: the value it stands for and its label in the current language.
template <typename Value>
struct PickerOption {
    Value value;
    QString label;
};

template <typename Value>
qsizetype indexOfValue(const QList<PickerOption<Value>>& options, const Value& value)
{
    for (qsizetype i = 0; i < options.size(); ++i)
        if (options[i].value == value)
            return i;
    return -1;
}
