#pragma once

#include "core/database/app_database.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>

namespace tavro {

class WriteContext;
class WriteScope;
class CustomerReads;

// A payment to one target: the invoice `documentId`, the debt `debtId`, or nothing at all
// (an advance) when `unallocated` is set. A cheque ("check") needs its number, bank and due
// date.
struct CustomerPaymentInput {
    int64_t amountMinor = 0;
    std::optional<QString> documentId;
    QString notes;
    QString partyId;
    QString paymentMethod;
    std::optional<QString> debtId = std::nullopt;
    bool unallocated = false;
    std::optional<QString> checkNumber = std::nullopt;
    std::optional<QString> bankName = std::nullopt;
    std::optional<QDateTime> checkDueDate = std::nullopt;
    std::optional<QString> reference = std::nullopt;
};

// One amount spread over everything the customer owes.
struct CustomerPaymentAutoInput {
    int64_t amountMinor = 0;
    QString notes;
    QString partyId;
    QString paymentMethod;
    QString reference;
};

// Money a customer pays in, what it pays, and its reversal. Every payment posts from the
// method's account against the customers account; cash paid while a shift is open goes into
// its drawer.
class CustomerPaymentService {
  public:
    CustomerPaymentService(WriteContext& context, CustomerReads& customers);

    // Needs Permission::CustomersManage. Returns the payment's id.
    QString recordCustomerPayment(const CustomerPaymentInput& input);
    // Oldest invoices first, then the oldest debts, each paid in full before the next. Not by
    // cheque: a cheque that bounces must give back one item, not many. Returns the payment's id.
    QString recordCustomerPaymentAuto(const CustomerPaymentAutoInput& input);
    void reverseCustomerPayment(const QString& paymentId, const QString& reason);

  private:
    WriteContext& context_;
    CustomerReads& customers_;
};

namespace customer_payments {

// The method words a customer payment is taken in. Any other would post to the cash box with
// no money in the drawer.
bool isPaymentMethod(const QString& method);

// Reverses a posted payment inside the caller's transaction, under the caller's permission:
// the invoices it paid get their amounts back, the payment turns "reversed" and the mirror
// entry is posted. Refuses a payment that is not "posted".
void reverseInside(const WriteScope& write, const LocalCustomerPayment& payment,
                   const QString& reason);

}  // namespace customer_payments
}  // namespace tavro
