#pragma once

#include "ai/AIModelOption.h"

#include <QList>

// The order in which the vendor clients hand out their model lists: ascending by a
// locale-aware, case-insensitive comparison (the interface locale's collation), stable, so
// entries that compare equal keep the vendor's order.
namespace VendorModelSort {

void byDisplayName(QList<AIModelOption>& options);
void byID(QList<AIModelOption>& options);

}  // namespace VendorModelSort
