#pragma once

#include "features/operations/trade/document_service.h"

#include <cstdint>
#include <vector>

namespace tavro {

// The amounts of one document line.
struct DocumentLineAmounts {
    int64_t subtotalMinor = 0;  // round(quantity x unit price / 1000)
    int64_t taxMinor = 0;       // round(tax rate x subtotal / 10000)
    int64_t totalMinor = 0;     // subtotal + tax
    bool operator==(const DocumentLineAmounts&) const = default;
};

// The amounts a document of these items is stored with.
struct DocumentAmounts {
    std::vector<DocumentLineAmounts> lines;  // one per item, in item order
    int64_t subtotalMinor = 0;
    int64_t taxMinor = 0;
    int64_t totalMinor = 0;
    bool operator==(const DocumentAmounts&) const = default;
};

// The one arithmetic of a document's amounts: the documents service stores what it gives, and
// the point of sale shows it, so a cart's total is the stored total to the minor unit. Throws
// InvalidArgument("الكمية أو السعر غير صحيح.") when an amount does not fit 64 bits; quantities
// and prices are not checked otherwise.
DocumentAmounts documentAmounts(const std::vector<DocumentItemInput>& items);

}  // namespace tavro
