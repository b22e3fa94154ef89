#pragma once

#include "core/async.h"
#include "features/pos/cart.h"
#include "features/pos/draft_scheduler.h"
#include "features/pos/product_catalog.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QListView;
class QHBoxLayout;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace tavro {
class AuthService;
class OperationsRepository;
class ProductRepository;
class SyncEngine;
namespace ui {
class SearchField;
class SegmentedControl;
class ToggleChip;
}  // namespace ui
}  // namespace tavro

namespace tavro::pos {

class CartPanel;
class ProductGridModel;
class ProductTileDelegate;

// What the point of sale holds while it is shown.
struct PointOfSaleState {
    Cart cart;
    InvoiceValues invoice;
    std::vector<Category> categoryList;
    std::optional<QString> selectedCategoryId;
    bool inStockOnly = false;
    bool lowStockOnly = false;
    bool favoritesOnly = false;
    QStringList favoriteIds;  // in the order they were starred
    QString query;            // trimmed and lower-cased
    bool saving = false;      // a checkout runs
    std::optional<QString> lastDocumentId;
    bool compactProducts = false;
};

// The module "نقطة البيع": the product side (header with the shift chip and the search,
// category and sub-category chips, filters, the product grid) and the cart side. Products are
// added by a tap, a weight or a scan; the cart's totals are those the documents service stores.
class PointOfSalePage : public QWidget {
    Q_OBJECT
  public:
    // `sync` is null when the installation names no sync server.
    PointOfSalePage(ProductRepository& products, OperationsRepository& operations, SyncEngine* sync,
                    AuthService& auth, QWidget* parent = nullptr);
    ~PointOfSalePage() override;

    ProductRepository& products() const { return products_; }
    OperationsRepository& operations() const { return operations_; }
    SyncEngine* sync() const { return sync_; }
    AuthService& auth() const { return auth_; }

    const PointOfSaleState& state() const { return state_; }
    const ProductCatalog& catalog() const { return catalog_; }
    CartTotals totals() const;

    // The cart side's area (390 wide): the cart panel, then the checkout panel.
    QVBoxLayout* cartSide() const { return cartSide_; }
    CartPanel* cartPanel() const { return cartPanel_; }

    // --- what the cart side and the later dialogs call --------------------------------------
    // Each change of the lines redraws and schedules a draft save.
    void changeByUnit(const QString& productId, int units);
    void putLine(const CartLine& line);
    void clearLines();
    // Changes the lines and the invoice values in one step and redraws once; `saveDraft`
    // schedules a draft save.
    void changeCart(const std::function<void(Cart&, InvoiceValues&)>& change, bool saveDraft);
    // The line editor for the product's line; a saved edit replaces the line in place.
    void editLine(const QString& productId);
    // Invoice values change without a draft save.
    void setInvoice(const InvoiceValues& invoice);
    void setSaving(bool saving);
    void setLastDocumentId(const std::optional<QString>& id);
    // Reads the main warehouse's stock again (after a sale or a return).
    void refreshStock();
    // Restarts the 350 ms draft timer; its end calls the draft saver, when one is set.
    void scheduleDraftSave();
    DraftScheduler& draftScheduler() { return draftScheduler_; }
    void focusSearch();
    void showMessage(const QString& text);

    // The actions that come with the drafts, the suspended carts and the checkout; each is
    // nothing until set. F3 takes back a suspended cart, F5 suspends, F8 checks out; the cart
    // panel's tools call the rest.
    struct Actions {
        std::function<void()> saveDraft = {};
        std::function<void()> restoreSuspended = {};
        std::function<void()> suspend = {};
        std::function<void()> checkout = {};
        std::function<void()> clear = {};
        std::function<void()> reprint = {};
        std::function<void()> returnLast = {};
    };
    void setActions(Actions actions) { actions_ = std::move(actions); }
    const Actions& actions() const { return actions_; }

    // --- the product side, for the grid's tests ----------------------------------------------
    ProductGridModel* gridModel() const { return model_; }
    QListView* grid() const { return grid_; }
    ui::SearchField* searchField() const { return search_; }

  Q_SIGNALS:
    // After every change of the state that the cart side shows.
    void cartChanged();

  protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QWidget* buildHeader();
    QWidget* buildFilterRow();
    void buildShortcuts();

    // Start-up loads, unordered.
    void loadSettings();
    void watchProducts();

    // The product side after a change of products, stock, categories or filters.
    void refreshGrid();
    void refreshChips();
    void askCategoriesAndShift();
    void redrawCart();
    void layoutTiles();

    void chooseCategory(const std::optional<QString>& id);
    void setToggle(bool PointOfSaleState::*toggle, bool on);
    void clearFilters();
    void setCompact(bool compact);
    void toggleFavorite(const QString& productId);
    void tap(const QString& productId);
    // A tap or an exact scan: 1000 thousandths, or the weight of a kilogram product (nothing
    // when its dialog is cancelled); `then` runs once the product was added or not.
    void add(const LocalProduct& product, std::function<void()> then = {});
    bool addQuantity(const LocalProduct& product, int64_t quantityMilli);
    void scan();
    void clearSearch();
    void click();

    void writeSetting(const QString& key, const QString& value, bool reportFailure);
    void writeLastCategory(const QString& value, bool reportFailure);

    ProductRepository& products_;
    OperationsRepository& operations_;
    SyncEngine* sync_;
    AuthService& auth_;

    PointOfSaleState state_;
    ProductCatalog catalog_;
    QHash<QString, int64_t> stockByProduct_;
    bool productsArrived_ = false;
    // The stored "pos_last_category" as far as this screen knows; none until it is read.
    std::optional<QString> storedLastCategory_;
    DraftScheduler draftScheduler_;
    Actions actions_;
    LatestRequest shiftRequest_;
    LatestRequest categoryRequest_;
    LatestRequest stockRequest_;
    bool shiftOpen_ = false;

    ui::SearchField* search_ = nullptr;
    QLabel* shiftDot_ = nullptr;
    QLabel* shiftText_ = nullptr;
    QWidget* categoryRow_ = nullptr;
    QHBoxLayout* categoryChips_ = nullptr;
    QWidget* subCategoryRow_ = nullptr;
    QHBoxLayout* subCategoryChips_ = nullptr;
    ui::ToggleChip* inStock_ = nullptr;
    ui::ToggleChip* lowStock_ = nullptr;
    ui::ToggleChip* favorites_ = nullptr;
    QLabel* shownCount_ = nullptr;
    ui::SegmentedControl* density_ = nullptr;
    QStackedWidget* loading_ = nullptr;
    QStackedWidget* gridStack_ = nullptr;
    QListView* grid_ = nullptr;
    ProductGridModel* model_ = nullptr;
    ProductTileDelegate* delegate_ = nullptr;
    QVBoxLayout* cartSide_ = nullptr;
    CartPanel* cartPanel_ = nullptr;
};

}  // namespace tavro::pos
