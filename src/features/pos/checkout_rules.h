#pragma once

#include "features/operations/trade/document_service.h"
#include "features/pos/cart.h"

#include <QDate>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

// The checkout's rules apart from its screens: the payment entries of each mode, the amounts
// handed to the documents service, the mixed-payment dialog's four rules and the line editor's
// reading of its fields.
namespace tavro::pos {

// The entries of the modes without a dialog: "cash" one cash entry of the total (tendered: the
// received amount when above it), "partial" one cash entry of the amount paid now when above
// 0, "credit" none. "mixed" has its own dialog (mixedPayments).
std::vector<DocumentPaymentInput> paymentEntries(const InvoiceValues& invoice, int64_t totalMinor);

// The paid amount handed to createDocument: the total for "cash", 0 for "credit", the amount
// paid now for "partial" and "mixed" (the service sums the entries whenever there are some).
int64_t paidAmount(const InvoiceValues& invoice, int64_t totalMinor);
// "credit" for the mode "credit", else "cash" (the service stores "mixed" for two entries).
QString documentMethod(const QString& paymentMode);

// The mixed-payment dialog's fields as typed.
struct MixedPaymentInput {
    QString cash = {};
    QString card = {};
    QString check = {};
    QString checkNumber = {};
    QString bank = {};
    std::optional<QDate> dueDate = std::nullopt;
};

// The entries (cash, card, cheque, each when above 0) when the four rules hold: the sum is
// above 0, at most the total, equal to it unless a customer is chosen, and a cheque amount
// has a cheque number and a due date. None otherwise.
std::optional<std::vector<DocumentPaymentInput>> mixedPayments(const MixedPaymentInput& input,
                                                               int64_t totalMinor,
                                                               bool customerChosen);

// The line editor's fields as typed.
struct LineEditorInput {
    QString quantity = {};
    QString unitPrice = {};
    QString discountPercent = {};
    QString note = {};
};
// The line editor prefilled from `line`: 1.500, 12.00, 10.0, the note.
LineEditorInput lineEditorFields(const CartLine& line);
// The edited line, or none while the quantity is 0 or less or the price below 0. Without the
// right to discount, the price and the discount stay the line's own.
std::optional<CartLine> editedLine(const CartLine& line, const LineEditorInput& input,
                                   bool mayDiscount);

}  // namespace tavro::pos
