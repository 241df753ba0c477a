/*
 * Sorts model lists in place; the public functions differ only in the key they hand to one
 * template.
 */
#include "ai/VendorModelSort.h"

#include <QCollator>
#include <QLocale>

#include <algorithm>

namespace VendorModelSort {

namespace {

template <typename Key>
void sortBy(QList<AIModelOption>& options, Key key)
{
    // Made anew for each sort, so it follows the default locale of that moment.
    QCollator collator{QLocale()};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(options.begin(), options.end(), [&](const AIModelOption& a, const AIModelOption& b) {
        return collator.compare(key(a), key(b)) < 0;
    });
}

}  // namespace

void byDisplayName(QList<AIModelOption>& options)
{
    // The spelled-out return type avoids copying a string per comparison.
    sortBy(options, [](const AIModelOption& option) -> const QString& { return option.displayName; });
}

void byID(QList<AIModelOption>& options)
{
    sortBy(options, [](const AIModelOption& option) -> const QString& { return option.id; });
}

}  // namespace VendorModelSort
