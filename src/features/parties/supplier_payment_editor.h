#pragma once

#include "core/database/app_database.h"
#include "ui/form_dialog.h"

#include <vector>

class QComboBox;
class QLineEdit;

namespace tavro {
class SupplierPaymentService;
}

namespace tavro::parties {

// Records money paid to a supplier, as an advance or against one of his open purchases, by
// cash, cheque or bank transfer. The service judges the amount and the invoice; its refusal
// shows under the form with the input kept.
//
//     SupplierPaymentEditor editor(supplier, outstanding, operations.supplierPayments(), this);
//     if (editor.exec() == QDialog::Accepted) ...
class SupplierPaymentEditor : public ui::FormDialog {
    Q_OBJECT
  public:
    SupplierPaymentEditor(LocalParty party, std::vector<LocalDocument> invoices,
                          SupplierPaymentService& payments, QWidget* parent = nullptr);

  protected:
    void save() override;

  private:
    LocalParty party_;
    std::vector<LocalDocument> invoices_;
    SupplierPaymentService& payments_;
    QLineEdit* amount_;
    QComboBox* method_;
    QComboBox* invoice_;
    QLineEdit* reference_;
    QLineEdit* notes_;
};

}  // namespace tavro::parties
