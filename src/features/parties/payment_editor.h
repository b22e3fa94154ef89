#pragma once

#include "core/database/app_database.h"
#include "features/operations/parties/customer_payment_service.h"
#include "ui/form_dialog.h"

#include <QDate>
#include <QString>

#include <optional>
#include <variant>
#include <vector>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace tavro {

namespace ui {
class SegmentedControl;
}

namespace parties {

// What a payment goes to: "auto", "invoice:<document id>", "debt:<debt id>" or "unallocated".
struct PaymentTarget {
    QString value;
    QString label;
    bool operator==(const PaymentTarget&) const = default;
};

// The drop-down's entries: the automatic spread (only when something is owed), each invoice
// with what is left of it, each debt with its reason, and the advance.
std::vector<PaymentTarget> paymentTargets(const std::vector<LocalDocument>& invoices,
                                          const std::vector<LocalCustomerDebt>& debts);
// The oldest invoice, else the oldest debt, else the advance; never the automatic spread.
QString firstPaymentTarget(const std::vector<LocalDocument>& invoices,
                           const std::vector<LocalCustomerDebt>& debts);

// The editor's input as typed.
struct PaymentForm {
    QString partyId;
    QString target;
    QString method;
    QString amount;
    QString notes;
    QString reference;
    QString checkNumber;
    QString bankName;
    std::optional<QDate> checkDueDate;
};

// The one call a save makes: the spread for "auto" (no cheque fields), else the payment to one
// target or the advance, with the cheque fields as they stand.
using PaymentCall = std::variant<CustomerPaymentInput, CustomerPaymentAutoInput>;
PaymentCall paymentCall(const PaymentForm& form);

// Records a payment received from a customer: to one invoice, one debt, spread over the oldest
// dues, or as an advance; by cash, cheque, card or transfer. `invoices` and `debts` are what
// the customer still owes, oldest first, as CustomerReads gives them.
//
//     PaymentEditor editor(customer, reads.outstandingCustomerInvoices(id),
//                          reads.outstandingCustomerDebts(id), operations.customerPayments());
class PaymentEditor : public ui::FormDialog {
    Q_OBJECT
  public:
    PaymentEditor(LocalParty party, std::vector<LocalDocument> invoices,
                  std::vector<LocalCustomerDebt> debts, CustomerPaymentService& payments,
                  QWidget* parent = nullptr);

    // What the cheque's date picker does with a chosen day.
    void setCheckDueDate(const QDate& day);
    PaymentForm form() const;

  protected:
    void save() override;

  private:
    void chooseMethod(int index);
    void pickCheckDueDate();

    LocalParty party_;
    CustomerPaymentService& payments_;
    QComboBox* target_;
    ui::SegmentedControl* method_;
    QLineEdit* amount_;
    QWidget* checkFields_;
    QLineEdit* checkNumber_;
    QLineEdit* bankName_;
    QPushButton* checkDueLine_;
    QLineEdit* notes_;
    QLineEdit* reference_;
    std::optional<QDate> checkDueDate_;
};

}  // namespace parties
}  // namespace tavro
