#pragma once

#include "core/async.h"
#include "features/labels/label_list.h"
#include "features/labels/label_printing.h"
#include "features/labels/label_sheet.h"

#include <QWidget>

#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QPushButton;
class QStackedWidget;

namespace tavro {

class OperationsRepository;

namespace ui {
class BusyButton;
class PagedTable;
class SearchField;
class SwitchButton;
}  // namespace ui

namespace labels {

class LabelPreview;
class LabelProductsModel;

// The barcode-label module: pick active products and their copies, choose the size, the mode
// and what a label shows, look at a preview, then save the sheet as PDF or print it.
class BarcodeLabelsPage : public QWidget {
    Q_OBJECT
  public:
    explicit BarcodeLabelsPage(OperationsRepository& operations, QWidget* parent = nullptr);

    // Where the sheets take their font, shell, folder and clock from (tests).
    void setSheetSetup(LabelSetup setup) { setup_ = std::move(setup); }

    const LabelList& list() const { return list_; }
    LabelProductsModel* model() const { return model_; }
    ui::PagedTable* table() const { return table_; }
    LabelPreview* preview() const { return preview_; }
    const std::optional<LocalProduct>& previewProduct() const { return previewProduct_; }
    bool busy() const { return busy_; }
    // True while a products read is on its way.
    bool reading() const { return reading_; }

    // The actions of the page, also for tests.
    void setSearch(const QString& text);
    void choose(const QString& productId);
    void setCopies(const QString& productId, int count);
    void setPreview(const QString& productId);
    void clearList();
    void generate(bool print);

  private:
    QWidget* buildHeader();
    QWidget* buildProductCard();
    QWidget* buildSettingsCard();
    QWidget* buildPreviewCard();
    // Every change of state: show it at once from the list held, and read the products again.
    void redraw();
    void refresh();
    void showRows();
    void reload();
    void productsArrived(std::vector<LocalProduct> products);
    const LocalProduct* heldProduct(const QString& productId) const;
    LabelRequest request(bool print) const;

    OperationsRepository& operations_;
    LabelSetup setup_;
    LabelList list_;
    QString search_;
    QString sizeKey_ = kDefaultLabelSize;
    QString mode_ = kThermal;
    LabelOptions options_;
    std::optional<LocalProduct> previewProduct_;
    bool busy_ = false;

    std::shared_ptr<const LabelCatalog> catalog_;
    bool loaded_ = false;
    bool reading_ = false;
    bool readAgain_ = false;
    QString shownSearch_;

    QPushButton* clear_ = nullptr;
    QPushButton* save_ = nullptr;
    ui::BusyButton* print_ = nullptr;
    ui::SearchField* searchField_ = nullptr;
    QLabel* listedCount_ = nullptr;
    QLabel* chosenCount_ = nullptr;
    ui::PagedTable* table_ = nullptr;
    LabelProductsModel* model_ = nullptr;
    QComboBox* size_ = nullptr;
    QComboBox* modeBox_ = nullptr;
    QStackedWidget* previewStack_ = nullptr;
    LabelPreview* preview_ = nullptr;
    QLabel* total_ = nullptr;
};

}  // namespace labels
}  // namespace tavro
