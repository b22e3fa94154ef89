#pragma once

#include "core/async.h"
#include "core/sync/sync_engine.h"
#include "features/products/products_page_rows.h"

#include <QWidget>

#include <memory>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;
class QStackedWidget;

namespace tavro {

class OperationsRepository;
class ProductEditor;
class ProductsTableModel;

namespace ui {
class PagedTable;
class ProgressRing;
class SearchField;
class StatCard;
}  // namespace ui

// The products and stock module: the cards, the filter bar and one page of the whole
// catalogue (archived products included), with the row menu's actions.
class ProductsPage : public QWidget {
    Q_OBJECT
  public:
    // `sync` may be null (no sync engine configured): then nothing is synced.
    ProductsPage(ProductRepository& products, SyncEngine* sync, OperationsRepository& operations,
                 QWidget* parent = nullptr);

    const ProductFilter& filter() const { return filter_; }
    ui::PagedTable* table() const { return table_; }
    ProductsTableModel* model() const { return model_; }
    // The sync button's look for a status of the engine.
    void showSyncStatus(SyncEngineStatus status);

    // Opens the editor on the product, or for a new one; a save starts a sync.
    // `above` is the dialog it opens over, if any.
    ProductEditor* showEditor(std::optional<LocalProduct> product, QWidget* above = nullptr);
    // Row actions, also for tests.
    void archive(const LocalProduct& product);
    void restoreProduct(const LocalProduct& product);
    void duplicateProduct(const LocalProduct& product);
    // The product's details, with the stock the page shows (every warehouse).
    void showProductDetails(const LocalProduct& product, int64_t stockMilli);
    void showStockHistory(const LocalProduct& product);
    // The count of the main warehouse, prefilled with that warehouse's stock.
    void adjustStock(const LocalProduct& product);
    // The row menu of a shown row.
    void fillRowMenu(class QMenu& menu, int row);
    // Writes the catalogue rows to a new CSV file in the exports folder and reveals it.
    void exportProducts(std::vector<int> catalogRows);
    // The selected products of the whole catalogue, in catalogue order.
    std::vector<int> selectedCatalogRows() const;
    // Creates products from a CSV file the user picks.
    void importProductsCsv();

  private:
    QWidget* buildHeader();
    QWidget* buildCatalogView();
    QWidget* buildEmptyState();
    QComboBox* addFilter(QLayout* bar, const QString& name, const QString& label,
                         const QList<QPair<QString, QString>>& entries);
    void catalogChanged();
    void showIndex(std::shared_ptr<const ProductCatalogIndex> index);
    // Filters, sorts and shows; `toFirstPage` for the choices that return to page 1.
    void applyFilter(bool toFirstPage);
    void fillCategories();
    void syncAfterWrite();
    void notify(const QString& text);

    ProductRepository& products_;
    SyncEngine* sync_;
    OperationsRepository& operations_;
    db::Watch<std::vector<LocalProduct>>* catalog_ = nullptr;
    LatestRequest overviewLoad_;
    std::shared_ptr<const ProductCatalogIndex> index_;
    ProductFilter filter_;

    QPushButton* syncButton_ = nullptr;
    QPushButton* exportSelected_ = nullptr;
    ui::ProgressRing* syncRing_ = nullptr;
    QStackedWidget* body_ = nullptr;
    QLabel* failure_ = nullptr;
    QWidget* catalogView_ = nullptr;
    QWidget* emptyState_ = nullptr;
    QWidget* busy_ = nullptr;
    ui::StatCard* countCard_ = nullptr;
    ui::StatCard* valueCard_ = nullptr;
    ui::StatCard* lowCard_ = nullptr;
    ui::StatCard* barcodeCard_ = nullptr;
    ui::SearchField* search_ = nullptr;
    QComboBox* category_ = nullptr;
    QComboBox* stock_ = nullptr;
    QComboBox* status_ = nullptr;
    QComboBox* sort_ = nullptr;
    ui::PagedTable* table_ = nullptr;
    ProductsTableModel* model_ = nullptr;
};

}  // namespace tavro
