#include "features/documents/purchase_entry.h"

#include "core/errors.h"
#include "core/text/rounding.h"
#include "core/text/typed_amount.h"

namespace tavro::documents {

PurchaseTotals purchaseTotals(const std::vector<DocumentItemInput>& lines) {
    PurchaseTotals t;
    for (const DocumentItemInput& line : lines) {
        const int64_t subtotal = mulDivRound(line.quantityMilli, line.unitPriceMinor, 1000);
        const int64_t tax = mulDivRound(line.taxRateBps, subtotal, 10000);
        if (__builtin_add_overflow(t.subtotalMinor, subtotal, &t.subtotalMinor) ||
            __builtin_add_overflow(t.taxMinor, tax, &t.taxMinor))
            throw InvalidArgument(QStringLiteral("الكمية أو السعر غير صحيح."));
    }
    if (__builtin_add_overflow(t.subtotalMinor, t.taxMinor, &t.totalMinor))
        throw InvalidArgument(QStringLiteral("الكمية أو السعر غير صحيح."));
    return t;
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
    return 0;
}

QString purchaseMethod(PurchasePayment mode) {
    return mode == PurchasePayment::Credit ? QStringLiteral("credit") : QStringLiteral("cash");
}

std::optional<DocumentItemInput> purchaseLine(const LocalProduct& product, const QString& quantity,
                                              const QString& unitCost) {
    const auto q = parseTypedAmount(quantity, AmountKind::Quantity, DecimalComma::Accepted);
    const auto c = parseTypedAmount(unitCost, AmountKind::Money, DecimalComma::Accepted);
    if (!q || *q <= 0 || !c || *c < 0) return std::nullopt;
    return DocumentItemInput{product.id, product.name, *q, *c, product.taxRateBps};
}

QString attachmentNames(const QStringList& paths) {
    if (paths.isEmpty()) return QStringLiteral("لا توجد مرفقات");
    QStringList names;
    for (const QString& p : paths) {
        const qsizetype cut =
            std::max(p.lastIndexOf(QLatin1Char('\\')), p.lastIndexOf(QLatin1Char('/')));
        names << p.mid(cut + 1);
    }
    return names.join(QStringLiteral("، "));
}

QString quickProductSku(int64_t nowMs) {
    return QStringLiteral("NEW-") + QString::number(nowMs);
}

}  // namespace tavro::documents
