#pragma once

#include <QList>
#include <QString>

#include <optional>

// The enumerations of the jobs are stored and exchanged as their raw texts. Each enumeration
// specialises these for itself (beside its declaration):
//   QString rawValue(E);                       the stored text
//   std::optional<E> fromRawValue<E>(text);    exact, case-sensitive match, else nothing
//   QList<E> allCases<E>();                    every case in declaration order
template <typename E>
std::optional<E> fromRawValue(const QString& text);

template <typename E>
QList<E> allCases();

// The matching case for `text` among `allCases<E>()`, by exact comparison with `rawValue`.
template <typename E>
std::optional<E> matchRawValue(const QString& text)
{
    for (E value : allCases<E>())
        if (rawValue(value) == text)
            return value;
    return std::nullopt;
}
