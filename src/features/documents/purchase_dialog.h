#pragma once

#include "core/async.h"
#include "core/clock.h"
#include "core/database/app_database.h"
#include "features/documents/purchase_entry.h"
#include "ui/form_dialog.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace tavro {
class OperationsRepository;
class ProductRepository;
namespace ui {
class SegmentedControl;
class ToggleChip;
}  // namespace ui
}  // namespace tavro

namespace tavro::documents {

// What the quick-product form returns: the texts as typed.
struct QuickProductInput {
    QString name;
    QString sku;
    QString barcode;
    QString purchasePrice;
    QString salePrice;
};

// A purchase invoice from a supplier: lines chosen or scanned, attachments, how much is paid
// now; saved as one posted purchase. Closes accepted only after a successful save.
class PurchaseDialog : public ui::FormDialog {
    Q_OBJECT
  public:
    // A yes-or-no question (title, text, the yes button's text).
    using Ask = std::function<bool(const QString&, const QString&, const QString&)>;
    // The quick-product form, prefilled; none when cancelled.
    using QuickForm = std::function<std::optional<QuickProductInput>(const QuickProductInput&)>;

    PurchaseDialog(OperationsRepository& operations, ProductRepository& products,
                   std::shared_ptr<Clock> clock = Clock::system(), QWidget* parent = nullptr);

    // Tests answer the questions and the quick form in place of a user.
    void setAsk(Ask ask) { ask_ = std::move(ask); }
    void setQuickForm(QuickForm form) { quickForm_ = std::move(form); }

    void chooseSupplier(const std::optional<QString>& supplierId);
    void setShowAllProducts(bool all);
    void chooseProduct(const std::optional<LocalProduct>& product);
    void addLine();
    void scanBarcode();
    void quickProduct(const std::optional<QString>& barcodeValue = std::nullopt);
    void pickAttachment();
    void setPaymentMode(PurchasePayment mode);
    void removeLine(int index);

    const std::vector<DocumentItemInput>& lines() const { return lines_; }
    const QStringList& attachments() const { return attachments_; }
    const std::optional<LocalProduct>& product() const { return product_; }
    const std::vector<LocalProduct>& offeredProducts() const { return offered_; }
    const std::vector<LocalParty>& suppliers() const { return suppliers_; }
    PurchaseTotals totals() const;
    // Whether a product or supplier read is on its way.
    bool loading() const { return products_load_.isWaiting() || suppliersLoading_; }

    QLineEdit* referenceField() const { return reference_; }
    QLineEdit* scanField() const { return scan_; }
    QLineEdit* quantityField() const { return quantity_; }
    QLineEdit* costField() const { return cost_; }
    QLineEdit* paidNowField() const { return paidNow_; }
    QLineEdit* notesField() const { return notes_; }
    QLabel* totalLabel() const { return total_; }
    QLabel* attachmentsLabel() const { return attachmentNames_; }

  protected:
    void save() override;

  private:
    void loadSuppliers();
    void loadProducts();
    void showProducts();
    void showLines();
    void message(const QString& text);
    void useProduct(const LocalProduct& product, const QString& cost);

    OperationsRepository& operations_;
    ProductRepository& productsRepo_;
    std::shared_ptr<Clock> clock_;
    Ask ask_;
    QuickForm quickForm_;

    std::optional<QString> supplierId_;
    std::optional<LocalProduct> product_;
    std::vector<DocumentItemInput> lines_;
    QStringList attachments_;
    PurchasePayment mode_ = PurchasePayment::Credit;
    bool showAll_ = false;
    std::vector<LocalParty> suppliers_;
    std::vector<LocalProduct> offered_;
    bool suppliersLoading_ = true;
    LatestRequest products_load_;

    QComboBox* supplier_;
    QLineEdit* reference_;
    QLineEdit* scan_;
    QComboBox* productBox_;
    ui::ToggleChip* allChip_;
    QLineEdit* quantity_;
    QLineEdit* cost_;
    QListWidget* linesBox_;
    QLabel* attachmentNames_;
    QLabel* total_;
    ui::SegmentedControl* modeControl_;
    QLineEdit* paidNow_;
    QLineEdit* notes_;
};

// The quick product's form as a dialog ("إنشاء منتج سريع").
std::optional<QuickProductInput> askQuickProduct(QWidget* parent, const QuickProductInput& start);

}  // namespace tavro::documents
