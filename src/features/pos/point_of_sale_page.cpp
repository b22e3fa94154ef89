/*
 * Builds the sales screen and answers its events: a searchable, filterable grid of products on one
 * side, the cart on the other. Products, stock, settings, categories and the shift are loaded
 * independently, and each answer updates state_ or catalog_ and then redraws through refreshChips
 * and refreshGrid. Taps, weights and scans go through addQuantity into state_.cart; redrawCart
 * then shows the cart and emits cartChanged. Handlers change the state first and redraw after,
 * because the redraw reads nothing but the state. Drafts, checkout and the cart tools are reached
 * through actions_, whose entries may be empty and are tested before each call.
 */
#include "features/pos/point_of_sale_page.h"

#include "core/auth/auth_service.h"
#include "core/auth/permissions.h"
#include "core/domain/pos_settings.h"
#include "core/domain/seeded_ids.h"
#include "features/operations/operations_repository.h"
#include "features/operations/stock/cash_shift_service.h"
#include "features/operations/system/settings_service.h"
#include "features/operations/trade/document_reads.h"
#include "features/pos/cart_dialogs.h"
#include "features/pos/cart_panel.h"
#include "features/pos/product_grid_model.h"
#include "features/pos/product_tile_delegate.h"
#include "features/pos/weight_dialog.h"
#include "features/products/product_repository.h"
#include "ui/icons.h"
#include "ui/progress_ring.h"
#include "ui/screen_parts.h"
#include "ui/search_field.h"
#include "ui/segmented_control.h"
#include "ui/snack_bar.h"
#include "ui/theme.h"
#include "ui/toggle_chip.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace tavro::pos {

using namespace ui;

namespace {

constexpr int kCartSideWidth = 390;
constexpr int kHeaderHeight = 78;
constexpr int kCategoryRowHeight = 52;
constexpr int kSubCategoryRowHeight = 44;
// Half of the gap lies on each side of a tile, so a grid cell is a whole gap wider and higher than
// the tile drawn in it.
constexpr int kTileGap = 12;

// A category named Drinks with 12 products gives "Drinks (12)".
QString chipText(const CategoryChip& chip) {
    return chip.name + QStringLiteral(" (") + QString::number(chip.count) + QStringLiteral(")");
}

// A row of chips that scrolls sideways; returns the row and the layout to fill.
QScrollArea* chipRow(int height, const QString& name, QHBoxLayout** chips, QWidget* parent) {
    auto* area = new QScrollArea(parent);
    area->setObjectName(name);
    area->setFrameShape(QFrame::NoFrame);
    area->setFixedHeight(height);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The content fills the visible width, so the stretch at its end takes the spare room and the
    // chips stay together at the start of the row.
    area->setWidgetResizable(true);
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    *chips = new QHBoxLayout(content);
    (*chips)->setContentsMargins(20, 4, 20, 4);
    (*chips)->setSpacing(8);
    (*chips)->addStretch(1);
    // The area takes ownership of the content here. The layout has to be installed before this
    // call, otherwise the content would not show.
    area->setWidget(content);
    area->viewport()->setAutoFillBackground(false);
    return area;
}

// Empties a row made by chipRow but leaves its last item, the stretch, which refreshChips relies
// on when it inserts new chips in front of it.
void clearRow(QHBoxLayout* row) {
    while (row->count() > 1) {
        QLayoutItem* item = row->takeAt(0);
        // takeAt hands over the layout item, and a layout item does not own its widget, so both
        // are deleted.
        delete item->widget();
        delete item;
    }
}

}  // namespace

// The handler set up by watchProducts uses loading_, the grid and the chip rows, so it must not
// run before the constructor has built them.
PointOfSalePage::PointOfSalePage(ProductRepository& products, OperationsRepository& operations,
                                 SyncEngine* sync, AuthService& auth, QWidget* parent)
    : QWidget(parent), products_(products), operations_(operations), sync_(sync), auth_(auth) {
    setObjectName(QStringLiteral("pointOfSalePage"));
    // The products first: the file reads them while the widgets are built; the tiles need
    // them, the stock badges may follow.
    watchProducts();
    // A click on a part that takes no focus itself then focuses the page, which keeps the
    // shortcuts working.
    setFocusPolicy(Qt::StrongFocus);
    // The saver looks up actions_.saveDraft when the timer ends and not now, so setActions may be
    // called after construction.
    draftScheduler_.setSave([this] {
        if (actions_.saveDraft) actions_.saveDraft();
    });

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    auto* productSide = new QWidget(this);
    productSide->setObjectName(QStringLiteral("productSide"));
    auto* column = new QVBoxLayout(productSide);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildHeader());

    // Page 0 is the progress ring and page 1 the products. watchProducts turns to index 1 by
    // number, so the two must be added in this order.
    auto* loading = new QStackedWidget(productSide);
    loading->setObjectName(QStringLiteral("productsLoading"));
    auto* ringPage = new QWidget(loading);
    auto* ringColumn = new QVBoxLayout(ringPage);
    ringColumn->addStretch(1);
    ringColumn->addWidget(new ProgressRing(36, ringPage), 0, Qt::AlignCenter);
    ringColumn->addStretch(1);
    loading->addWidget(ringPage);

    auto* content = new QWidget(loading);
    auto* contentColumn = new QVBoxLayout(content);
    contentColumn->setContentsMargins(0, 0, 0, 0);
    contentColumn->setSpacing(0);
    categoryRow_ =
        chipRow(kCategoryRowHeight, QStringLiteral("categoryRow"), &categoryChips_, content);
    contentColumn->addWidget(categoryRow_);
    subCategoryRow_ = chipRow(kSubCategoryRowHeight, QStringLiteral("subCategoryRow"),
                              &subCategoryChips_, content);
    // Stays hidden until refreshChips finds sub-categories for the selected category.
    subCategoryRow_->hide();
    contentColumn->addWidget(subCategoryRow_);
    contentColumn->addWidget(buildFilterRow());

    // Page 0 holds the grid and page 1 the "no products" text; refreshGrid switches between them
    // by these indexes.
    gridStack_ = new QStackedWidget(content);
    auto* gridBox = new QWidget(gridStack_);
    auto* gridColumn = new QVBoxLayout(gridBox);
    // The cells carry half a gap on each side: 20 around the tiles in all.
    gridColumn->setContentsMargins(20 - kTileGap / 2, 20 - kTileGap / 2, 20 - kTileGap / 2, 0);
    model_ = new ProductGridModel(this);
    delegate_ = new ProductTileDelegate(this);
    grid_ = new QListView(gridBox);
    grid_->setObjectName(QStringLiteral("productGrid"));
    grid_->setViewMode(QListView::IconMode);
    grid_->setMovement(QListView::Static);
    grid_->setResizeMode(QListView::Adjust);
    // Every tile has the size the delegate was given last, so the view need not measure each
    // product.
    grid_->setUniformItemSizes(true);
    grid_->setWrapping(true);
    // Lays the tiles out in portions of 400 and returns to the event loop in between, so a long
    // product list does not block the screen.
    grid_->setLayoutMode(QListView::Batched);
    grid_->setBatchSize(400);
    grid_->setSelectionMode(QAbstractItemView::NoSelection);
    // Tapping a tile leaves the keyboard focus where it is, normally in the search field.
    grid_->setFocusPolicy(Qt::NoFocus);
    grid_->setFrameShape(QFrame::NoFrame);
    grid_->setMouseTracking(true);
    grid_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    grid_->verticalScrollBar()->setSingleStep(24);
    // A bar that came and went would change the viewport's width, and with it the columns worked
    // out in layoutTiles. Showing it at all times keeps the width independent of the number of
    // products.
    grid_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    grid_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid_->viewport()->setAutoFillBackground(false);
    grid_->setModel(model_);
    grid_->setItemDelegate(delegate_);
    // Reports the viewport's resizes to eventFilter, which calls layoutTiles. That uses both grid_
    // and delegate_, so the filter is installed after both exist.
    grid_->viewport()->installEventFilter(this);
    gridColumn->addWidget(grid_);
    gridStack_->addWidget(gridBox);
    auto* none = new QLabel(QStringLiteral("لا توجد منتجات مطابقة."), gridStack_);
    none->setObjectName(QStringLiteral("noProducts"));
    none->setProperty("textStyle", "secondary");
    none->setAlignment(Qt::AlignCenter);
    gridStack_->addWidget(none);
    contentColumn->addWidget(gridStack_, 1);
    loading->addWidget(content);
    column->addWidget(loading, 1);
    row->addWidget(productSide, 1);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::VLine);
    divider->setFixedWidth(1);
    divider->setStyleSheet(
        QStringLiteral("background: %1; border: none;").arg(color::outline.name()));
    row->addWidget(divider);

    auto* cart = new QFrame(this);
    cart->setObjectName(QStringLiteral("cartArea"));
    cart->setFixedWidth(kCartSideWidth);
    cart->setStyleSheet(QStringLiteral("QFrame#cartArea { background: %1; border: none; }")
                            .arg(color::surface.name()));
    cartSide_ = new QVBoxLayout(cart);
    cartSide_->setContentsMargins(0, 0, 0, 0);
    cartSide_->setSpacing(0);
    cartPanel_ = new CartPanel(cart);
    cartSide_->addWidget(cartPanel_, 1);
    connect(cartPanel_, &CartPanel::unitChanged, this, &PointOfSalePage::changeByUnit);
    connect(cartPanel_, &CartPanel::editRequested, this, &PointOfSalePage::editLine);
    // Ties a signal of the cart panel to a member of Actions. The member pointer is resolved when
    // the button is pressed, so actions set or replaced later take effect, and an empty one does
    // nothing.
    const auto tool = [this](void (CartPanel::*pressed)(), std::function<void()> Actions::*action) {
        connect(cartPanel_, pressed, this, [this, action] {
            if (actions_.*action) (actions_.*action)();
        });
    };
    tool(&CartPanel::suspendRequested, &Actions::suspend);
    tool(&CartPanel::restoreRequested, &Actions::restoreSuspended);
    tool(&CartPanel::clearRequested, &Actions::clear);
    tool(&CartPanel::reprintRequested, &Actions::reprint);
    tool(&CartPanel::returnRequested, &Actions::returnLast);
    row->addWidget(cart);

    connect(delegate_, &ProductTileDelegate::tapped, this, &PointOfSalePage::tap);
    connect(delegate_, &ProductTileDelegate::favoriteToggled, this,
            &PointOfSalePage::toggleFavorite);
    buildShortcuts();

    // Three loads side by side, in no set order; the drafts' restore comes with the drafts.
    refreshStock();
    loadSettings();
    // Needed before the first products arrive, because watchProducts switches this stack to its
    // second page.
    loading_ = loading;
    askCategoriesAndShift();
    // Draws the empty cart, so the panel does not wait for a restored draft to get its first
    // content.
    redrawCart();
}

PointOfSalePage::~PointOfSalePage() {
    // A change made less than 350 ms before leaving is not saved.
    draftScheduler_.cancel();
}

// --- building ---------------------------------------------------------------------------------

QWidget* PointOfSalePage::buildHeader() {
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("posHeader"));
    header->setFixedHeight(kHeaderHeight);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(20, 12, 20, 12);
    row->setSpacing(14);
    auto* title = new QLabel(QStringLiteral("نقطة البيع"), header);
    title->setProperty("textStyle", "title");
    row->addWidget(title);

    auto* chip = new QFrame(header);
    chip->setObjectName(QStringLiteral("shiftChip"));
    chip->setStyleSheet(QStringLiteral("QFrame#shiftChip { background: %1; border: 1px solid %2; "
                                       "border-radius: 14px; }")
                            .arg(color::chip.name(QColor::HexArgb), color::outline.name()));
    auto* chipRow = new QHBoxLayout(chip);
    chipRow->setContentsMargins(12, 4, 12, 4);
    chipRow->setSpacing(6);
    shiftDot_ = new QLabel(glyphText(glyph::circle), chip);
    shiftDot_->setObjectName(QStringLiteral("shiftDot"));
    shiftDot_->setFont(iconFont(10));
    chipRow->addWidget(shiftDot_);
    // Left without text on purpose: askCategoriesAndShift reads an empty text as the sign that no
    // shift state has been shown yet.
    shiftText_ = new QLabel(chip);
    shiftText_->setObjectName(QStringLiteral("shiftText"));
    chipRow->addWidget(shiftText_);
    row->addWidget(chip);

    search_ = new SearchField(QStringLiteral("ابحث بالاسم أو الرمز أو الباركود"), header);
    search_->setObjectName(QStringLiteral("posSearch"));
    search_->setMinimumWidth(260);
    // Typing filters the grid and adds nothing; Enter goes to scan, which may add a product.
    connect(search_, &SearchField::searchChanged, this, [this](const QString& query) {
        state_.query = query.toLower();
        refreshGrid();
    });
    connect(search_, &QLineEdit::returnPressed, this, &PointOfSalePage::scan);
    row->addWidget(search_, 1);
    return header;
}

QWidget* PointOfSalePage::buildFilterRow() {
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("filterRow"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(20, 4, 20, 4);
    row->setSpacing(8);
    inStock_ = new ToggleChip(QStringLiteral("متوفر فقط"), QStringLiteral("inStockOnly"), bar);
    lowStock_ =
        new ToggleChip(QStringLiteral("قارب على النفاد"), QStringLiteral("lowStockOnly"), bar);
    favorites_ = new ToggleChip(QStringLiteral("المفضلة"), QStringLiteral("favoritesOnly"), bar);
    // toggled also fires when code changes the chip, which is why clearFilters blocks the chips'
    // signals while it resets them.
    connect(inStock_, &QPushButton::toggled, this,
            [this](bool on) { setToggle(&PointOfSaleState::inStockOnly, on); });
    connect(lowStock_, &QPushButton::toggled, this,
            [this](bool on) { setToggle(&PointOfSaleState::lowStockOnly, on); });
    connect(favorites_, &QPushButton::toggled, this,
            [this](bool on) { setToggle(&PointOfSaleState::favoritesOnly, on); });
    for (ToggleChip* chip : {inStock_, lowStock_, favorites_}) row->addWidget(chip);
    row->addStretch(1);
    shownCount_ = new QLabel(bar);
    shownCount_->setObjectName(QStringLiteral("shownCount"));
    shownCount_->setProperty("textStyle", "secondary");
    row->addWidget(shownCount_);
    QPushButton* clear =
        textButton(QStringLiteral("مسح الفلاتر"), QStringLiteral("clearFilters"), bar);
    clear->setIcon(glyphIcon(glyph::filterOff, color::primaryDark, 18));
    connect(clear, &QPushButton::clicked, this, &PointOfSalePage::clearFilters);
    row->addWidget(clear);
    // Segment 0 is the comfortable view and segment 1 the compact one. The glyphs and tips below
    // follow that order, and loadSettings and the chosen handler use the same numbers.
    density_ = new SegmentedControl({QString(), QString()}, 0, bar);
    density_->setObjectName(QStringLiteral("densitySwitch"));
    const char16_t glyphs[] = {glyph::gridView, glyph::apps};
    const QString tips[] = {QStringLiteral("عرض مريح"), QStringLiteral("عرض مضغوط")};
    for (int i = 0; i < 2; ++i) {
        QAbstractButton* segment = density_->segment(i);
        segment->setIcon(glyphIcon(glyphs[i], color::primaryDark, 18));
        segment->setToolTip(tips[i]);
    }
    connect(density_, &SegmentedControl::chosen, this,
            [this](int index) { setCompact(index == 1); });
    row->addWidget(density_);
    return bar;
}

void PointOfSalePage::buildShortcuts() {
    const auto on = [this](QKeySequence key, auto action) {
        auto* shortcut = new QShortcut(key, this);
        // The keys work while the focus is on the page or a widget inside it. A dialog is a window
        // of its own, so F8 or Escape pressed there does not reach these handlers.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, action);
    };
    on(Qt::Key_F2, [this] { focusSearch(); });
    on(Qt::Key_F3, [this] {
        if (actions_.restoreSuspended) actions_.restoreSuspended();
    });
    on(Qt::Key_F5, [this] {
        if (actions_.suspend) actions_.suspend();
    });
    on(Qt::Key_F8, [this] {
        // An empty cart or a checkout that is already running ignores F8, so pressing it twice
        // does not start a second checkout once setSaving(true) was called.
        if (!state_.cart.isEmpty() && !state_.saving && actions_.checkout) actions_.checkout();
    });
    // Empties the search alone; the category and the filter chips stay as they are, unlike in
    // clearFilters.
    on(Qt::Key_Escape, [this] {
        clearSearch();
        focusSearch();
    });
}

// Runs each time the page is shown, so a code can be typed or scanned without first clicking into
// the search field.
void PointOfSalePage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    focusSearch();
}

// The event is only observed: the base class's answer is returned, so the view still handles the
// resize itself.
bool PointOfSalePage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == grid_->viewport() && event->type() == QEvent::Resize) layoutTiles();
    return QWidget::eventFilter(watched, event);
}

void PointOfSalePage::layoutTiles() {
    // As many columns as tiles of the largest width need, the width shared out among them.
    const QSize largest =
        state_.compactProducts ? ProductTileDelegate::kCompact : ProductTileDelegate::kComfortable;
    // The view wraps a row a little before its full width.
    const int width = grid_->viewport()->width() - 2;
    // With a largest tile 188 wide a cell is 200. A usable width of 900 needs 900 / 200 = 4.5,
    // rounded up to 5 columns, so each cell becomes 180 and its tile 168. Rounding up means tiles
    // shrink to fill the row and do not grow beyond their largest width, except by nothing when
    // the width divides evenly.
    const int cell = largest.width() + kTileGap;
    // At least one column, because a viewport not yet laid out can give a width of zero or less
    // and the next line divides by this number.
    const int columns = std::max(1, static_cast<int>(std::ceil(double(width) / cell)));
    const int cellWidth = std::max(1, width / columns);
    // The tile size and the grid size must change together and differ by the gap; otherwise tiles
    // would overlap or drift apart. Only the width is shared out, the height stays that of the
    // chosen density.
    delegate_->setTileSize(QSize(cellWidth - kTileGap, largest.height()));
    grid_->setGridSize(QSize(cellWidth, largest.height() + kTileGap));
}

// --- loads --------------------------------------------------------------------------------

void PointOfSalePage::refreshStock() {
    // The job captures the repository and not the page, so it touches none of the page's state;
    // the result is applied in the second function. On failure the stock read before stays.
    OperationsRepository& operations = operations_;
    runLatest(
        this, stockRequest_, [&operations] { return operations.documentReads().productStockMap(); },
        [this](QHash<QString, int64_t> stock) {
            // Kept beside the catalog because watchProducts replaces the catalog and has to give
            // the new one the same stock.
            stockByProduct_ = std::move(stock);
            catalog_.setStock(stockByProduct_);
            refreshGrid();
        },
        [](const QString&) {});
}

void PointOfSalePage::loadSettings() {
    // An empty optional means that the setting was not found; each field gets its default when the
    // result is applied.
    struct Stored {
        std::optional<QString> favorites, lastCategory, compact;
    };
    OperationsRepository& operations = operations_;
    runAsync(
        this,
        [&operations] {
            auto& settings = operations.settings();
            Stored stored;
            stored.favorites = settings.getSetting(QString(pos_setting::kFavorites));
            stored.lastCategory = settings.getSetting(QString(pos_setting::kLastCategory));
            stored.compact = settings.getSetting(QString(pos_setting::kCompactProducts));
            return stored;
        },
        [this](Stored stored) {
            // The ids are stored joined by commas, as toggleFavorite writes them: "a,b" gives two
            // ids. Skipping empty parts makes a missing setting an empty list, not a list holding
            // one empty id.
            state_.favoriteIds =
                stored.favorites.value_or(QString()).split(QLatin1Char(','), Qt::SkipEmptyParts);
            // From here on the optional has a value, even if an empty one, so writeLastCategory
            // can tell a change from a value already stored.
            storedLastCategory_ = stored.lastCategory.value_or(QString());
            if (!storedLastCategory_->isEmpty())
                state_.selectedCategoryId = storedLastCategory_;
            else
                state_.selectedCategoryId.reset();
            // A missing setting compares unequal to "true" and so gives the comfortable view.
            state_.compactProducts = stored.compact == QLatin1String("true");
            density_->setSelected(state_.compactProducts ? 1 : 0);
            // Settings and products arrive in either order. The favorites go to the catalog at
            // hand here, and watchProducts passes them to each catalog that follows.
            catalog_.setFavorites(state_.favoriteIds);
            layoutTiles();
            refreshChips();
            refreshGrid();
        },
        [](const QString&) {});
}

void PointOfSalePage::watchProducts() {
    auto* watch = products_.watchActive(this);
    connect(watch, &db::WatchBase::changed, this, [this, watch] {
        // The new catalog starts without stock and favorites, so both are set again before
        // anything is drawn. The rows held by the grid model still belong to the old products
        // until refreshGrid replaces them, so that call must follow in this same handler.
        catalog_ = ProductCatalog(watch->value());

        catalog_.setStock(stockByProduct_);
        catalog_.setFavorites(state_.favoriteIds);
        // Only the first arrival swaps the ring for the products; later changes leave the page
        // that is shown alone.
        if (!productsArrived_) {
            productsArrived_ = true;
            loading_->setCurrentIndex(1);
            layoutTiles();
        }
        refreshChips();
        refreshGrid();
        // The look-ups of the search and the scan are built once the tiles have been drawn.
        QTimer::singleShot(100, this, [this] { catalog_.prepareSearch(); });
    });
}

// Asked at the start, after a category is chosen and after a unit change, so both answers are
// renewed while the page is used. The two requests are independent, and one that fails leaves its
// earlier answer on the screen.
void PointOfSalePage::askCategoriesAndShift() {
    ProductRepository& products = products_;
    runLatest(
        this, categoryRequest_, [&products] { return products.getCategories(); },
        [this](std::vector<Category> categories) {
            // The category list feeds the chips as well as the filter in refreshGrid, so both are
            // redrawn.
            state_.categoryList = std::move(categories);
            refreshChips();
            refreshGrid();
        },
        [](const QString&) {});
    OperationsRepository& operations = operations_;
    runLatest(
        this, shiftRequest_, [&operations] { return operations.cash().currentCashShift(); },
        [this](std::optional<LocalCashShift> shift) {
            shiftOpen_ = shift.has_value();
            shiftDot_->setStyleSheet(
                QStringLiteral("color: %1;")
                    .arg((shiftOpen_ ? color::success : color::danger).name()));
            shiftText_->setText(shiftOpen_ ? QStringLiteral("الوردية مفتوحة")
                                           : QStringLiteral("الوردية مغلقة"));
        },
        [](const QString&) {});
    // Before the first answer the shift counts as closed. Later calls find a text and keep the
    // last known state until the new answer comes, so the chip does not flicker.
    if (shiftText_->text().isEmpty()) {
        shiftDot_->setStyleSheet(QStringLiteral("color: %1;").arg(color::danger.name()));
        shiftText_->setText(QStringLiteral("الوردية مغلقة"));
    }
}

// --- the product side ---------------------------------------------------------------------

void PointOfSalePage::refreshGrid() {
    const ProductFilter filter{.query = state_.query,
                               .categoryId = state_.selectedCategoryId,
                               .inStockOnly = state_.inStockOnly,
                               .lowStockOnly = state_.lowStockOnly,
                               .favoritesOnly = state_.favoritesOnly};
    std::vector<int> rows = catalog_.shown(filter, state_.categoryList);
    // Taken before the rows are moved into the model, since the moved vector can no longer be
    // relied on for its size.
    const std::size_t count = rows.size();
    // The model gets the address of the member catalog_. Assigning a new catalog keeps that
    // address valid but not the rows, so both are handed over together.
    model_->show(&catalog_, std::move(rows));
    shownCount_->setText(QString::number(count) + QStringLiteral(" منتج"));
    gridStack_->setCurrentIndex(count == 0 ? 1 : 0);
}

// Rebuilds both rows from the state instead of updating the chips, so the checked chip follows
// selectedCategoryId even after a click has toggled a button by itself.
void PointOfSalePage::refreshChips() {
    clearRow(categoryChips_);
    const auto addChip = [this](QHBoxLayout* row, const CategoryChip& chip, bool sub) {
        auto* button = new QPushButton(chipText(chip));
        button->setObjectName(sub ? QStringLiteral("subCategoryChip")
                                  : QStringLiteral("categoryChip"));
        button->setProperty("chip", true);
        button->setProperty("categoryId", chip.categoryId.value_or(QString()));
        button->setCheckable(true);
        button->setAutoDefault(false);
        button->setCursor(Qt::PointingHandCursor);
        // Two empty optionals are equal, so a chip without a category is checked when no category
        // is selected.
        button->setChecked(chip.categoryId == state_.selectedCategoryId);
        if (sub) button->setIcon(glyphIcon(glyph::subdirectory, color::onSurfaceVariant, 16));
        // A copy, because the chip belongs to a list that is gone by the time the button is
        // clicked.
        const std::optional<QString> id = chip.categoryId;
        connect(button, &QPushButton::clicked, this, [this, id] { chooseCategory(id); });
        // Inserts in front of the stretch: with two chips and the stretch the count is 3, and the
        // new chip goes to position 2.
        row->insertWidget(row->count() - 1, button);
    };
    for (const CategoryChip& chip : catalog_.categoryChips(state_.categoryList))
        addChip(categoryChips_, chip, false);
    clearRow(subCategoryChips_);
    std::vector<CategoryChip> subs;
    if (state_.selectedCategoryId)
        subs = catalog_.subCategoryChips(state_.categoryList, *state_.selectedCategoryId);
    for (const CategoryChip& chip : subs) addChip(subCategoryChips_, chip, true);
    subCategoryRow_->setVisible(!subs.empty());
}

// The choice is drawn before it is stored, so the screen does not wait for the write; a failed
// write shows a message but keeps the selection.
void PointOfSalePage::chooseCategory(const std::optional<QString>& id) {
    state_.selectedCategoryId = id;
    refreshChips();
    refreshGrid();
    writeLastCategory(id.value_or(QString()), true);
    askCategoriesAndShift();
}

void PointOfSalePage::setToggle(bool PointOfSaleState::*toggle, bool on) {
    state_.*toggle = on;
    refreshGrid();
}

// Resets the state by hand while the widgets' signals are blocked, so the grid is redrawn once at
// the end and not once per chip. The density and the stored last category are left alone.
void PointOfSalePage::clearFilters() {
    state_.selectedCategoryId.reset();
    for (ToggleChip* chip : {inStock_, lowStock_, favorites_}) {
        const QSignalBlocker quiet(chip);
        chip->setChecked(false);
    }
    state_.inStockOnly = state_.lowStockOnly = state_.favoritesOnly = false;
    {
        const QSignalBlocker quiet(search_);
        search_->clear();
    }
    state_.query.clear();
    refreshChips();
    refreshGrid();
    focusSearch();
}

void PointOfSalePage::setCompact(bool compact) {
    state_.compactProducts = compact;
    layoutTiles();
    // The height of the tiles changes with the density too, so all positions are worked out again.
    grid_->doItemsLayout();
    writeSetting(QString(pos_setting::kCompactProducts),
                 compact ? QStringLiteral("true") : QStringLiteral("false"), true);
}

void PointOfSalePage::toggleFavorite(const QString& productId) {
    // removeOne returns false when the id was not there, and then it is added. A product starred
    // again goes to the end: from A,B,C, toggling B twice gives A,C,B.
    if (!state_.favoriteIds.removeOne(productId)) state_.favoriteIds.append(productId);
    catalog_.setFavorites(state_.favoriteIds);
    // With the favorites filter on, a product that lost its star has to leave the grid.
    refreshGrid();
    writeSetting(QString(pos_setting::kFavorites), state_.favoriteIds.join(QLatin1Char(',')), true);
}

void PointOfSalePage::tap(const QString& productId) {
    // The index is negative when the product is no longer in the catalog, for instance after a
    // change of products; the tap is then ignored.
    const int at = catalog_.indexOf(productId);
    if (at >= 0) add(catalog_.product(at));
}

// --- adding -------------------------------------------------------------------------------

void PointOfSalePage::add(const LocalProduct& product, std::function<void()> then) {
    // Holds its own copy of the product, because the weight dialog may finish after the catalog
    // that the reference came from was replaced. A rejected quantity ends here, without a draft
    // save or a sound. After an accepted one the stored last category is emptied, while the
    // category selected on the screen stays.
    const auto added = [this, product](int64_t quantityMilli) {
        if (!addQuantity(product, quantityMilli)) return;
        // Not awaited: a failure is not shown.
        writeLastCategory(QString(), false);
        scheduleDraftSave();
        click();
    };
    // Anything not sold by the kilogram is added as 1000 thousandths, one unit, at once; a
    // kilogram product needs its weight first.
    if (product.unitId != seeded::kKilogramUnitId) {
        added(1000);
        focusSearch();
        if (then) then();
        return;
    }
    auto* dialog = new WeightDialog(product.name, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // finished comes for a cancelled dialog too, so the focus returns and `then` runs whether or
    // not something was added.
    connect(dialog, &QDialog::finished, this, [this, dialog, added, then](int result) {
        if (result == QDialog::Accepted && dialog->weightMilli()) added(*dialog->weightMilli());
        focusSearch();
        if (then) then();
    });
    // open returns at once, so the caller goes on before the weight is known; whatever depends on
    // the outcome belongs in the finished handler.
    dialog->open();
}

// Leaves the draft save and the sound to the callers, which learn from the result whether the cart
// changed.
bool PointOfSalePage::addQuantity(const LocalProduct& product, int64_t quantityMilli) {
    if (!state_.cart.add(product, quantityMilli)) {
        // The cart stays as it was: its amounts would not fit.
        showMessage(QStringLiteral("الكمية أو السعر غير صحيح."));
        return false;
    }
    redrawCart();
    return true;
}

void PointOfSalePage::scan() {
    // Reads the field itself and not state_.query, which is lower-cased and could differ from the
    // code as entered.
    const QString code = search_->text().trimmed();
    if (code.isEmpty()) return;
    const ScanMatch match = catalog_.scan(code);
    switch (match.kind) {
        case ScanMatch::Kind::Exact:
            // Returns without the focusSearch below: add sets the focus itself, and for a kilogram
            // product it does so after the weight dialog has closed.
            add(catalog_.product(match.index), [this] { clearSearch(); });
            return;
        case ScanMatch::Kind::Scale:
            // The match already carries the quantity, so no weight dialog opens. If the cart
            // refuses it, the code stays in the field.
            if (addQuantity(catalog_.product(match.index), match.quantityMilli)) {
                clearSearch();
                scheduleDraftSave();
                click();
            }
            break;
        case ScanMatch::Kind::NotFound:
            showMessage(QStringLiteral("لم يتم العثور على باركود: ") + code);
            break;
    }
    focusSearch();
}

// Empties the query and redraws at once instead of relying on searchChanged to do it.
void PointOfSalePage::clearSearch() {
    search_->clear();
    state_.query.clear();
    refreshGrid();
}

void PointOfSalePage::click() {
    QApplication::beep();
}

void PointOfSalePage::focusSearch() {
    search_->setFocus(Qt::OtherFocusReason);
}

void PointOfSalePage::showMessage(const QString& text) {
    SnackBar::show(this, text);
}

// --- the cart -----------------------------------------------------------------------------

CartTotals PointOfSalePage::totals() const {
    // Worked out anew on each call from the lines and the invoice discount, so there is no stored
    // total that could become stale.
    return cartTotals(state_.cart, state_.invoice.invoiceDiscountBps);
}

void PointOfSalePage::redrawCart() {
    // The panel is brought up to date before the signal goes out; the second argument tells it
    // whether there is a last document.
    cartPanel_->show(state_.cart, state_.lastDocumentId.has_value());
    Q_EMIT cartChanged();
}

void PointOfSalePage::changeByUnit(const QString& productId, int units) {
    // When the cart reports no change, nothing is redrawn, saved or asked again.
    if (!state_.cart.changeByUnit(productId, units)) return;
    redrawCart();
    scheduleDraftSave();
    askCategoriesAndShift();
}

void PointOfSalePage::putLine(const CartLine& line) {
    // A refused line leaves the screen and the draft as they were; the user gets the same message
    // as for a refused add.
    if (!state_.cart.put(line)) {
        showMessage(QStringLiteral("الكمية أو السعر غير صحيح."));
        return;
    }
    redrawCart();
    scheduleDraftSave();
}

void PointOfSalePage::clearLines() {
    state_.cart.clear();
    redrawCart();
    scheduleDraftSave();
}

void PointOfSalePage::changeCart(const std::function<void(Cart&, InvoiceValues&)>& change,
                                 bool saveDraft) {
    // The callback works on the live cart and invoice, so listeners of cartChanged see both
    // changes together and no state in between.
    change(state_.cart, state_.invoice);
    redrawCart();
    if (saveDraft) scheduleDraftSave();
}

void PointOfSalePage::editLine(const QString& productId) {
    const CartLine* line = state_.cart.find(productId);
    if (!line) return;
    // The line is read from the cart when the dialog is made, and the permission decides whether
    // the dialog allows a discount.
    auto* dialog = new LineEditorDialog(*line, auth_.can(Permission::SalesDiscount), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::finished, this, [this, dialog](int result) {
        // An accepted dialog may still hold no edited line; then nothing is put. An edit goes
        // through putLine and so can still be refused by the cart.
        if (result == QDialog::Accepted && dialog->edited()) putLine(*dialog->edited());
        focusSearch();
    });
    dialog->open();
}

void PointOfSalePage::setInvoice(const InvoiceValues& invoice) {
    state_.invoice = invoice;
    redrawCart();
}

// The lines are unchanged, so the panel is not redrawn; the signal alone tells listeners, and F8
// reads the flag itself.
void PointOfSalePage::setSaving(bool saving) {
    state_.saving = saving;
    Q_EMIT cartChanged();
}

void PointOfSalePage::setLastDocumentId(const std::optional<QString>& id) {
    state_.lastDocumentId = id;
    // The panel shows whether there is a last document, so it has to be redrawn although no line
    // changed.
    redrawCart();
}

void PointOfSalePage::scheduleDraftSave() {
    draftScheduler_.schedule();
}

// --- settings -----------------------------------------------------------------------------

void PointOfSalePage::writeSetting(const QString& key, const QString& value, bool reportFailure) {
    OperationsRepository& operations = operations_;
    // The key and value are copied into the job, since the caller's strings may be gone before it
    // runs.
    runAsync(
        this,
        [&operations, key, value] {
            operations.settings().setSettings({{key, value}});
        },
        [] {},
        [this, key, reportFailure](const QString& error) {
            // After a failed write the stored value is unknown. Forgetting it makes the next
            // writeLastCategory write again, even with the same value.
            if (key == pos_setting::kLastCategory) storedLastCategory_.reset();
            if (reportFailure) showMessage(error);
        });
}

void PointOfSalePage::writeLastCategory(const QString& value, bool reportFailure) {
    // Only a change is written: a value that is stored already is not written again.
    if (storedLastCategory_ == value) return;
    // Set before the write has finished, so repeated calls do not write again: the first added
    // product stores an empty category and the following ones return early. A failure undoes this
    // in writeSetting.
    storedLastCategory_ = value;
    writeSetting(QString(pos_setting::kLastCategory), value, reportFailure);
}

}  // namespace tavro::pos
