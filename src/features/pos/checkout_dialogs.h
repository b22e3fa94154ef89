#pragma once

#include "features/pos/checkout_rules.h"
#include "ui/form_dialog.h"

#include <QDialog>

#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;

namespace tavro::pos {

// A dialog's field for a typed number: left to right, for decimal input.
QLineEdit* amountField(QLineEdit* field);

// "الدفع المتعدد": cash, card and cheque amounts with the cheque's number, bank and due date.
// Accepted only when mixedPayments accepts; entries() then holds the entries.
class MixedPaymentDialog : public ui::FormDialog {
    Q_OBJECT
  public:
    MixedPaymentDialog(int64_t totalMinor, bool customerChosen, QWidget* parent = nullptr);

    const std::vector<DocumentPaymentInput>& entries() const { return entries_; }
    // Chooses the cheque's due date as the date picker does.
    void chooseDueDate(const QDate& date);
    std::optional<QDate> dueDate() const { return dueDate_; }

  protected:
    void save() override;

  private:
    void pickDate();

    int64_t totalMinor_;
    bool customerChosen_;
    QLineEdit* cash_;
    QLineEdit* card_;
    QLineEdit* check_;
    QLineEdit* checkNumber_;
    QLineEdit* bank_;
    QPushButton* dateRow_;
    std::optional<QDate> dueDate_;
    std::vector<DocumentPaymentInput> entries_;
};

// "تمت عملية البيع بنجاح": the total and the change, and "عملية جديدة".
class SaleDoneDialog : public QDialog {
    Q_OBJECT
  public:
    SaleDoneDialog(int64_t totalMinor, int64_t changeMinor, QWidget* parent = nullptr);
};

}  // namespace tavro::pos
