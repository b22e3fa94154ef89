/*
 * Turns what the cashier typed and chose into payment entries, paid amounts and edited cart lines,
 * without touching any widget or shared state. Amounts are integers in minor units, quantities in
 * thousandths and discounts in basis points, so no floating point is involved. Typed text passes
 * through the typed-amount readers, and input that breaks a rule comes back as `nullopt` rather
 * than as an error. `lineEditorFields` and `editedLine` are the two directions of the line editor.
 */
#include "features/pos/checkout_rules.h"

#include "core/text/typed_amount.h"

#include <QTime>

namespace tavro::pos {

namespace {

const QString kCash = QStringLiteral("cash");

int64_t money(const QString& text) {
    return typedAmount(text, AmountKind::Money, DecimalComma::Accepted);
}

DocumentPaymentInput entry(const QString& method, int64_t amount, int64_t tendered) {
    return {.method = method, .amountMinor = amount, .tenderedMinor = tendered};
}

// `value` / 10^decimals with exactly that many decimals, from the integer itself.
QString fixed(int64_t value, int decimals) {
    const bool negative = value < 0;
    // Negating as unsigned also works for the lowest `int64_t`, whose positive counterpart doesn't
    // fit the signed type.
    const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(value) : uint64_t(value);
    uint64_t scale = 1;
    for (int i = 0; i < decimals; ++i) scale *= 10;
    // The remainder is padded to `decimals` digits: 1500 with 3 decimals gives 1 and 500, so
    // "1.500". The sign is added separately, so -5 with 2 decimals reads "-0.05".
    const QString text =
        QString::number(magnitude / scale) + QLatin1Char('.') +
        QStringLiteral("%1").arg(magnitude % scale, decimals, 10, QLatin1Char('0'));
    return negative ? QLatin1Char('-') + text : text;
}

}  // namespace

std::vector<DocumentPaymentInput> paymentEntries(const InvoiceValues& invoice, int64_t totalMinor) {
    if (invoice.paymentMethod == kCash)
        return {entry(kCash, totalMinor, amountTendered(invoice.receivedMinor, totalMinor))};
    // A partial payment of 0 falls through to an empty list, the same result as for credit.
    if (invoice.paymentMethod == QLatin1String("partial") && invoice.paidNowMinor > 0)
        return {entry(kCash, invoice.paidNowMinor, invoice.paidNowMinor)};
    return {};
}

int64_t paidAmount(const InvoiceValues& invoice, int64_t totalMinor) {
    if (invoice.paymentMethod == kCash) return totalMinor;
    if (invoice.paymentMethod == QLatin1String("credit")) return 0;
    return invoice.paidNowMinor;
}

QString documentMethod(const QString& paymentMode) {
    return paymentMode == QLatin1String("credit") ? paymentMode : kCash;
}

std::optional<std::vector<DocumentPaymentInput>> mixedPayments(const MixedPaymentInput& input,
                                                               int64_t totalMinor,
                                                               bool customerChosen) {
    const int64_t cash = money(input.cash);
    const int64_t card = money(input.card);
    const int64_t check = money(input.check);
    const int64_t sum = cash + card + check;
    // With a total of 10000, cash 4000 and card 7000 make 11000 and are refused: this dialog gives
    // no change.
    if (sum <= 0 || sum > totalMinor) return std::nullopt;
    // A sum below the total leaves a debt, which needs a customer to carry it.
    if (sum != totalMinor && !customerChosen) return std::nullopt;
    if (check > 0 && (input.checkNumber.trimmed().isEmpty() || !input.dueDate)) return std::nullopt;
    std::vector<DocumentPaymentInput> entries;
    if (cash > 0) entries.push_back(entry(kCash, cash, cash));
    if (card > 0) entries.push_back(entry(QStringLiteral("card"), card, card));
    if (check > 0) {
        DocumentPaymentInput cheque = entry(QStringLiteral("check"), check, check);
        cheque.reference = input.checkNumber;
        cheque.bankName = input.bank;
        // The input holds only a date, so the entry gets the start of that day in local time.
        cheque.dueDate = QDateTime(*input.dueDate, QTime(0, 0), Qt::LocalTime);
        entries.push_back(cheque);
    }
    return entries;
}

LineEditorInput lineEditorFields(const CartLine& line) {
    // The discount is rounded half away from zero to one decimal: 1235 basis points become 1240 /
    // 10 = 124, shown as "12.4", while 1234 gives "12.3". The offset follows the sign because
    // integer division cuts towards zero.
    return {fixed(line.quantityMilli, 3), fixed(line.unitPriceMinor, 2),
            fixed((line.discountBps + (line.discountBps >= 0 ? 5 : -5)) / 10, 1),
            line.notes.value_or(QString())};
}

std::optional<CartLine> editedLine(const CartLine& line, const LineEditorInput& input,
                                   bool mayDiscount) {
    // Working on a copy leaves the caller's line as it was when the input is refused, and carries
    // over what the editor doesn't show.
    CartLine edited = line;
    edited.quantityMilli =
        typedAmount(input.quantity, AmountKind::Quantity, DecimalComma::Accepted);
    if (mayDiscount) {
        edited.unitPriceMinor = money(input.unitPrice);
        edited.discountBps = typedPercentBps(input.discountPercent, DecimalComma::Accepted);
    }
    // A price of 0 is accepted, a quantity of 0 is not.
    if (edited.quantityMilli <= 0 || edited.unitPriceMinor < 0) return std::nullopt;
    const QString note = input.note.trimmed();
    edited.notes = note.isEmpty() ? std::nullopt : std::optional<QString>(note);
    return edited;
}

}  // namespace tavro::pos
