/*
 * Turns what the purchase form holds, its typed texts, lines and attachment paths, into the
 * amounts, payment method and display names that go with a purchase; the functions keep no state
 * between calls.
 */
#include "features/documents/purchase_entry.h"

#include "core/text/typed_amount.h"
#include "features/operations/trade/document_amounts.h"

namespace tavro::documents {

PurchaseTotals purchaseTotals(const std::vector<DocumentItemInput>& lines) {
    const DocumentAmounts amounts = documentAmounts(lines);
    return {amounts.subtotalMinor, amounts.taxMinor, amounts.totalMinor};
}

int64_t purchasePaid(PurchasePayment mode, const PurchaseTotals& totals, const QString& paidNow) {
    switch (mode) {
        case PurchasePayment::Full:
            return totals.totalMinor;
        case PurchasePayment::Credit:
            return 0;
        case PurchasePayment::Partial:
            return typedAmount(paidNow, AmountKind::Money, DecimalComma::Accepted);
    }
    // Reached when the mode holds a value outside the three cases; without it the function would
    // end with no result.
    return 0;
}

QString purchaseMethod(PurchasePayment mode) {
    return mode == PurchasePayment::Credit ? QStringLiteral("credit") : QStringLiteral("cash");
}

std::optional<DocumentItemInput> purchaseLine(const LocalProduct& product, const QString& quantity,
                                              const QString& unitCost) {
    const auto q = parseTypedAmount(quantity, AmountKind::Quantity, DecimalComma::Accepted);
    const auto c = parseTypedAmount(unitCost, AmountKind::Money, DecimalComma::Accepted);
    // The presence tests come first because reading an empty optional is undefined. A cost of 0
    // passes, a quantity of 0 does not.
    if (!q || *q <= 0 || !c || *c < 0) return std::nullopt;
    return DocumentItemInput{product.id, product.name, *q, *c, product.taxRateBps};
}

QString attachmentNames(const QStringList& paths) {
    if (paths.isEmpty()) return QStringLiteral("لا توجد مرفقات");
    QStringList names;
    for (const QString& p : paths) {
        // A missing separator gives -1, so a bare "a.pdf" is cut from 0 and stays whole;
        // "C:\x/a.pdf" is cut after the "/", the later of the two.
        const qsizetype cut =
            std::max(p.lastIndexOf(QLatin1Char('\\')), p.lastIndexOf(QLatin1Char('/')));
        names << p.mid(cut + 1);
    }
    return names.join(QStringLiteral("، "));
}

// Two calls within the same millisecond give the same code.
QString quickProductSku(int64_t nowMs) {
    return QStringLiteral("NEW-") + QString::number(nowMs);
}

}  // namespace tavro::documents
