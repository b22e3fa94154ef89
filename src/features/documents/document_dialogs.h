#pragma once

#include "core/database/app_database.h"
#include "features/documents/document_register.h"
#include "ui/form_dialog.h"

#include <QDialog>

#include <vector>

class QComboBox;
class QLineEdit;

namespace tavro {
class OperationsRepository;
}

namespace tavro::documents {

class DocumentsPage;

// Reads the lines, then shows the details of `document` with its payments, journal and stock
// and, for purchases, attachments. Only while `page` is still shown.
void openDetailsDialog(DocumentsPage& page, const LocalDocument& document);

// "تأكيد المرتجع": true for "تنفيذ المرتجع".
bool confirmFullReturn(QWidget* parent, const LocalDocument& document);

// A payment against one document: from the customer in the sales register, to the supplier in
// the purchases register. The amount takes "." only; anything else counts as 0, which the
// service refuses.
class PaymentDialog : public ui::FormDialog {
    Q_OBJECT
  public:
    PaymentDialog(RegisterKind kind, OperationsRepository& operations,
                  const LocalDocument& document, QWidget* parent = nullptr);
    QLineEdit* amountField() const { return amount_; }
    QComboBox* methodField() const { return method_; }
    QLineEdit* referenceField() const { return reference_; }
    void save() override;

  private:
    RegisterKind kind_;
    OperationsRepository& operations_;
    LocalDocument document_;
    QLineEdit* amount_;
    QComboBox* method_;
    QLineEdit* reference_;
};
bool openPaymentDialog(DocumentsPage& page, const LocalDocument& document);

// Chosen quantities back: one field per product, shared by its lines.
class PartialReturnDialog : public ui::FormDialog {
    Q_OBJECT
  public:
    PartialReturnDialog(OperationsRepository& operations, const LocalDocument& document,
                        std::vector<LocalDocumentLine> lines, QWidget* parent = nullptr);
    // The product's field, or null.
    QLineEdit* quantityField(const QString& productId) const;
    QLineEdit* reasonField() const { return reason_; }
    void save() override;

  private:
    OperationsRepository& operations_;
    LocalDocument document_;
    std::vector<LocalDocumentLine> lines_;
    QHash<QString, QLineEdit*> fields_;
    QLineEdit* reason_;
};
bool openPartialReturnDialog(DocumentsPage& page, const LocalDocument& document,
                             const std::vector<LocalDocumentLine>& lines);

// What the details dialog shows; built by openDetailsDialog.
struct DocumentView {
    RegisterKind kind;
    LocalDocument document;
    QString shownNumber;
    QString partyText;
    std::vector<LocalDocumentLine> lines;
};

class DetailsDialog : public QDialog {
    Q_OBJECT
  public:
    DetailsDialog(OperationsRepository& operations, DocumentView view, QWidget* parent = nullptr);

  private:
    void showPayments();
    void showJournalAndStock();
    void showAttachments();

    OperationsRepository& operations_;
    DocumentView view_;
};

// The attachments of a purchase; "فتح الملف" only where canOpenAttachment allows.
class AttachmentsDialog : public QDialog {
    Q_OBJECT
  public:
    AttachmentsDialog(const std::vector<LocalDocumentAttachment>& attachments,
                      QWidget* parent = nullptr);
};

}  // namespace tavro::documents
