/*
 * Works out a document's amounts from its items in integers. Each line is rounded by itself and
 * the totals add up the rounded lines, so the document matches its lines exactly.
 */
#include "features/operations/trade/document_amounts.h"

#include "core/errors.h"
#include "core/text/rounding.h"

#include <limits>

namespace tavro {
namespace {

QString badQuantityOrPrice() {
    return QStringLiteral("الكمية أو السعر غير صحيح.");
}

int64_t checked(__int128 value) {
    if (value < std::numeric_limits<int64_t>::min() || value > std::numeric_limits<int64_t>::max())
        throw InvalidArgument(badQuantityOrPrice());
    return static_cast<int64_t>(value);
}

// Replaces the arithmetic's own message, so that callers get the same text for every amount out of
// range.
int64_t lineAmount(int64_t a, int64_t b, int64_t denominator) {
    try {
        return mulDivRound(a, b, denominator);
    } catch (const InvalidArgument&) {
        throw InvalidArgument(badQuantityOrPrice());
    }
}

}  // namespace

DocumentAmounts documentAmounts(const std::vector<DocumentItemInput>& items) {
    DocumentAmounts amounts;
    amounts.lines.reserve(items.size());
    // Summed in 128 bits so that adding lines cannot wrap; the range is checked once at the end.
    __int128 subtotal = 0;
    __int128 tax = 0;
    for (const auto& item : items) {
        // Example: 1250 milli at 399 is 498.75, stored as 499; tax at 1500 bps is 74.85, stored as
        // 75; the line totals 574.
        const int64_t lineSubtotal = lineAmount(item.quantityMilli, item.unitPriceMinor, 1000);
        const int64_t lineTax = lineAmount(item.taxRateBps, lineSubtotal, 10000);
        amounts.lines.push_back({.subtotalMinor = lineSubtotal,
                                 .taxMinor = lineTax,
                                 .totalMinor = checked(__int128{lineSubtotal} + lineTax)});
        subtotal += lineSubtotal;
        tax += lineTax;
    }
    amounts.subtotalMinor = checked(subtotal);
    amounts.taxMinor = checked(tax);
    amounts.totalMinor = checked(subtotal + tax);
    return amounts;
}

}  // namespace tavro
