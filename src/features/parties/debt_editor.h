#pragma once

#include "core/database/app_database.h"
#include "ui/form_dialog.h"

#include <QDate>

#include <optional>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace tavro {

class ReceivableService;

namespace parties {

// Records a manual debt of one customer through ReceivableService::createCustomerDebt: the
// amount, the reason, an optional due date and notes. The service judges the input; its
// refusal shows under the form with the input kept.
//
//     DebtEditor editor(customer, operations.receivables(), this);
//     if (editor.exec() == QDialog::Accepted) sync.syncNow();
class DebtEditor : public ui::FormDialog {
    Q_OBJECT
  public:
    DebtEditor(LocalParty party, ReceivableService& receivables, QWidget* parent = nullptr);

    // What the date picker does with a chosen day; a set date is only ever replaced.
    void setDueDate(const QDate& day);
    const std::optional<QDate>& dueDate() const { return dueDate_; }

  protected:
    void save() override;

  private:
    void pickDueDate();

    LocalParty party_;
    ReceivableService& receivables_;
    QLineEdit* amount_;
    QLineEdit* reason_;
    QPushButton* dueLine_;
    QPlainTextEdit* notes_;
    std::optional<QDate> dueDate_;
};

}  // namespace parties
}  // namespace tavro
