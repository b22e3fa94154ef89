/*
 * Shows the product catalogue with summary cards, filters, a row menu, CSV import and export, and
 * the dialogs that change a product. A change reported by the catalogue watch starts a background
 * build of a new index; showIndex installs it, and applyFilter passes its filtered rows to the
 * table model. Repository and file work runs in jobs that capture pointers and copies instead of
 * the page, while their callbacks touch the widgets. Writes do not refresh the table: they ask for
 * a sync, and new rows arrive through the watch. index_ is null until the first index is ready.
 */
#include "features/products/products_page.h"

#include "core/clock.h"
#include "core/errors.h"
#include "core/platform/shell.h"
#include "core/text/csv.h"
#include "core/text/money_text.h"
#include "features/operations/operations_repository.h"
#include "features/operations/stock/stock_service.h"
#include "features/products/product_editor.h"
#include "features/products/product_file_pickers.h"
#include "features/products/product_stock_dialogs.h"
#include "features/products/products_csv.h"
#include "features/products/products_table_model.h"
#include "ui/icon_button.h"
#include "ui/icons.h"
#include "ui/page_header.h"
#include "ui/paged_table.h"
#include "ui/progress_ring.h"
#include "ui/search_field.h"
#include "ui/snack_bar.h"
#include "ui/stat_card.h"
#include "ui/table_delegates.h"
#include "ui/theme.h"

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace tavro {

using namespace ui;
using namespace product_filter;

// The header comes before showSyncStatus, which uses its button and ring, and the stacked views
// come before the watch, whose handlers switch between them. Background jobs hold plain pointers
// to the repositories, which must therefore outlive those jobs. sync may be null, and each use of
// sync_ tests for it.
ProductsPage::ProductsPage(ProductRepository& products, SyncEngine* sync,
                           OperationsRepository& operations, QWidget* parent)
    : QWidget(parent), products_(products), sync_(sync), operations_(operations) {
    setObjectName(QStringLiteral("productsPage"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildHeader());

    body_ = new QStackedWidget(this);
    busy_ = new QWidget(body_);
    auto* busyColumn = new QVBoxLayout(busy_);
    busyColumn->addStretch(1);
    busyColumn->addWidget(new ProgressRing(36, busy_), 0, Qt::AlignCenter);
    busyColumn->addStretch(1);
    failure_ = new QLabel(body_);
    failure_->setObjectName(QStringLiteral("catalogFailure"));
    failure_->setAlignment(Qt::AlignCenter);
    failure_->setWordWrap(true);
    emptyState_ = buildEmptyState();
    catalogView_ = buildCatalogView();
    body_->addWidget(busy_);
    body_->addWidget(failure_);
    body_->addWidget(emptyState_);
    body_->addWidget(catalogView_);
    // The ring stays until the watch reports its first value or a failure.
    body_->setCurrentWidget(busy_);
    column->addWidget(body_, 1);

    if (sync_) {
        // A status sent before the page subscribed is not seen: the button starts as idle.
        connect(sync_, &SyncEngine::statusStream, this, &ProductsPage::showSyncStatus);
    }
    showSyncStatus(SyncEngineStatus::idle);

    catalog_ = products_.watchCatalog(this);
    connect(catalog_, &db::WatchBase::changed, this, &ProductsPage::catalogChanged);
    // A failure leaves index_ as it was, and the next load that succeeds brings the catalogue view
    // back.
    connect(catalog_, &db::WatchBase::failed, this, [this](const QString& message) {
        failure_->setText(QStringLiteral("تعذر قراءة المنتجات: ") + message);
        body_->setCurrentWidget(failure_);
    });
}

QWidget* ProductsPage::buildHeader() {
    auto* header = new PageHeader(QStringLiteral("المنتجات والمخزون"), this);
    header->setObjectName(QStringLiteral("productsHeader"));
    header->setFixedHeight(72);
    styleCatalogHeader(header);

    auto* syncBox = new QWidget(header);
    auto* syncRow = new QHBoxLayout(syncBox);
    syncRow->setContentsMargins(0, 0, 0, 0);
    syncRing_ = new ProgressRing(18, syncBox);
    syncRing_->setObjectName(QStringLiteral("syncRing"));
    syncButton_ = new QPushButton(QStringLiteral("مزامنة الآن"), syncBox);
    syncButton_->setObjectName(QStringLiteral("syncButton"));
    syncRow->addWidget(syncRing_);
    syncRow->addWidget(syncButton_);
    connect(syncButton_, &QPushButton::clicked, this, [this] {
        // Not awaited: the status stream shows the cycle.
        if (sync_) (void)sync_->syncNow();
    });
    header->addAction(syncBox);
    auto* import = new QPushButton(QStringLiteral("استيراد CSV"), header);
    import->setObjectName(QStringLiteral("importButton"));
    import->setProperty("variant", "outlined");
    import->setIcon(glyphIcon(glyph::upload, color::primary, 18));
    connect(import, &QPushButton::clicked, this, &ProductsPage::importProductsCsv);
    header->addAction(import);
    auto* add = new QPushButton(QStringLiteral("منتج جديد"), header);
    add->setObjectName(QStringLiteral("newProductButton"));
    add->setIcon(glyphIcon(glyph::add, color::onPrimary, 18));
    connect(add, &QPushButton::clicked, this, [this] { showEditor(std::nullopt); });
    header->addAction(add);
    return header;
}

// The ring and the button's icon take turns. The button is disabled during a cycle, so a second
// one cannot be asked for by clicking.
void ProductsPage::showSyncStatus(SyncEngineStatus status) {
    const bool syncing = status == SyncEngineStatus::syncing;
    syncButton_->setEnabled(!syncing);
    syncButton_->setIcon(syncing ? QIcon() : glyphIcon(glyph::sync, color::primary, 18));
    syncRing_->setVisible(syncing);
}

QWidget* ProductsPage::buildEmptyState() {
    auto* box = new QWidget(this);
    box->setObjectName(QStringLiteral("emptyProducts"));
    auto* column = new QVBoxLayout(box);
    column->addStretch(1);
    auto* mark = new QLabel(glyphText(glyph::inventory), box);
    mark->setFont(iconFont(72));
    mark->setStyleSheet(QStringLiteral("color: %1;").arg(color::primary.name()));
    mark->setAlignment(Qt::AlignCenter);
    column->addWidget(mark);
    auto* title = new QLabel(QStringLiteral("لا توجد منتجات بعد"), box);
    title->setProperty("textStyle", "title");
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    auto* line = new QLabel(QStringLiteral("أضف أول منتج وسيُحفظ محليًا حتى دون إنترنت."), box);
    line->setProperty("textStyle", "secondary");
    line->setAlignment(Qt::AlignCenter);
    column->addWidget(line);
    auto* add = new QPushButton(QStringLiteral("إضافة منتج"), box);
    add->setObjectName(QStringLiteral("addFirstProduct"));
    connect(add, &QPushButton::clicked, this, [this] { showEditor(std::nullopt); });
    column->addWidget(add, 0, Qt::AlignCenter);
    column->addStretch(1);
    return box;
}

// Each entry pairs a value, kept as item data, with the text shown for it. The filter works with
// the value, so the text can change freely. The first entry added becomes the current one.
// catalogView_ must already be set, since it is the parent.
QComboBox* ProductsPage::addFilter(QLayout* bar, const QString& name, const QString& label,
                                   const QList<QPair<QString, QString>>& entries) {
    auto* combo = new QComboBox(catalogView_);
    combo->setObjectName(name);
    combo->setToolTip(label);
    combo->setAccessibleName(label);
    for (const auto& [value, text] : entries) combo->addItem(text, value);
    bar->addWidget(combo);
    return combo;
}

QWidget* ProductsPage::buildCatalogView() {
    // Assigned here, before the constructor stores the same pointer, because addFilter takes the
    // parent of its combo from the member.
    catalogView_ = new QWidget(this);
    catalogView_->setObjectName(QStringLiteral("catalogView"));
    auto* column = new QVBoxLayout(catalogView_);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);

    auto* cards = new QHBoxLayout;
    cards->setSpacing(12);
    countCard_ = new StatCard(glyph::inventory, QStringLiteral("عدد المنتجات"), {}, catalogView_);
    valueCard_ =
        new StatCard(glyph::accountBalance, QStringLiteral("قيمة المخزون"), {}, catalogView_);
    lowCard_ = new StatCard(glyph::syncProblem, QStringLiteral("منخفض أو نافد"), {}, catalogView_);
    barcodeCard_ = new StatCard(glyph::qrCode, QStringLiteral("دون باركود"), {}, catalogView_);
    countCard_->setObjectName(QStringLiteral("countCard"));
    valueCard_->setObjectName(QStringLiteral("valueCard"));
    lowCard_->setObjectName(QStringLiteral("lowCard"));
    barcodeCard_->setObjectName(QStringLiteral("barcodeCard"));
    for (StatCard* card : {countCard_, valueCard_, lowCard_, barcodeCard_}) {
        cards->addWidget(card, 1);
    }
    column->addLayout(cards);

    auto* bar = new QHBoxLayout;
    bar->setSpacing(8);
    search_ = new SearchField(QStringLiteral("ابحث بالاسم أو الرمز أو الباركود أو المورد..."),
                              catalogView_);
    search_->setObjectName(QStringLiteral("productSearch"));
    bar->addWidget(search_, 1);
    // A new search goes back to the first page, as the old page number means nothing among other
    // matches.
    connect(search_, &SearchField::searchChanged, this, [this](const QString& text) {
        filter_.search = text;
        applyFilter(true);
    });
    // Only the fixed entry is added now; fillCategories adds the real categories once there is an
    // index.
    category_ = addFilter(bar, QStringLiteral("categoryFilter"), QStringLiteral("التصنيف"),
                          {{kAll, QStringLiteral("كل التصنيفات")}});
    stock_ = addFilter(bar, QStringLiteral("stockFilter"), QStringLiteral("المخزون"),
                       {{kAll, QStringLiteral("كل المخزون")},
                        {kAvailable, QStringLiteral("متوفر")},
                        {kLow, QStringLiteral("منخفض")},
                        {kOut, QStringLiteral("نافد")},
                        {kNoBarcode, QStringLiteral("دون باركود")}});
    status_ = addFilter(bar, QStringLiteral("statusFilter"), QStringLiteral("الحالة"),
                        {{kAll, QStringLiteral("الكل")},
                         {kActive, QStringLiteral("نشط")},
                         {kInactive, QStringLiteral("غير نشط")},
                         {kArchived, QStringLiteral("مؤرشف")}});
    // Index 1 is the active entry, after the one for all. This call does not write filter_, so it
    // has to agree with the status that filter_ starts with.
    status_->setCurrentIndex(1);
    sort_ = addFilter(bar, QStringLiteral("sortOrder"), QStringLiteral("الترتيب"),
                      {{kByName, QStringLiteral("الاسم")},
                       {kPriceHigh, QStringLiteral("الأعلى سعرًا")},
                       {kStockLow, QStringLiteral("الأقل مخزونًا")},
                       {kMarginHigh, QStringLiteral("الأعلى ربحًا")}});
    // Ties a combo to one field of filter_ through a member pointer. The activated signal comes
    // only from a choice by the user, so filling or presetting a combo in code does not run the
    // filter. The handler captures by value, because the parameters of onChoice are gone when it
    // runs.
    const auto onChoice = [this](QComboBox* combo, QString ProductFilter::*field, bool reset) {
        connect(combo, &QComboBox::activated, this, [this, combo, field, reset] {
            filter_.*field = combo->currentData().toString();
            applyFilter(reset);
        });
    };
    onChoice(category_, &ProductFilter::category, true);
    onChoice(stock_, &ProductFilter::stock, true);
    onChoice(status_, &ProductFilter::status, true);
    // A new sort order keeps the page.
    onChoice(sort_, &ProductFilter::sort, false);
    auto* exportAll =
        new IconButton(glyph::download, QStringLiteral("تصدير المنتجات"), catalogView_);
    exportAll->setObjectName(QStringLiteral("exportButton"));
    // Exports the model's rows. applyFilter gives the model the whole filtered and sorted list,
    // not just the page in view.
    connect(exportAll, &QAbstractButton::clicked, this, [this] {
        if (index_) exportProducts(model_->catalogRows());
    });
    bar->addWidget(exportAll);
    exportSelected_ = new QPushButton(catalogView_);
    exportSelected_->setObjectName(QStringLiteral("exportSelectedButton"));
    exportSelected_->setProperty("variant", "outlined");
    // Hidden until the selection holds at least one id; the handler of selectionChanged also sets
    // its text.
    exportSelected_->setVisible(false);
    connect(exportSelected_, &QPushButton::clicked, this, [this] {
        if (index_) exportProducts(selectedCatalogRows());
    });
    bar->addWidget(exportSelected_);
    column->addLayout(bar);

    table_ = new PagedTable(catalogView_);
    table_->setObjectName(QStringLiteral("productsTable"));
    model_ = new ProductsTableModel(table_);
    table_->setModel(model_);
    // Rows are identified by this role and not by their number, so a selection can still be
    // matched to products after a filter or a sort has moved them.
    table_->setIdRole(ProductsTableModel::IdRole);
    table_->setSelectionEnabled(true);
    // Starts with 25 rows a page, so 60 matching products take three pages.
    table_->setPageSizes({25, 50, 100}, 25);
    table_->setRangeText(productRangeText);
    table_->setPageText(productPageText);
    table_->setSizeText([](int size) { return QString::number(size) + QStringLiteral(" صف"); });
    table_->setEmptyText(QStringLiteral("لا توجد منتجات مطابقة"));
    QTableView* view = table_->view();
    view->verticalHeader()->setDefaultSectionSize(56);
    // Eleven columns: narrower padding keeps the menu column in view at 1366 pixels.
    view->setStyleSheet(
        QStringLiteral("QTableView::item { padding: 0px 6px; } "
                       "QHeaderView::section { padding: 10px 6px; }"));
    // Pictures of 42 pixels leave 14 pixels spare in the row height of 56 and in the image
    // column's fixed width of 56.
    view->setIconSize(QSize(42, 42));
    view->setWordWrap(true);
    // A view does not own its column delegates, so each gets the view as its parent. One badge
    // delegate serves three columns, since the colour comes from a model role and not from the
    // delegate.
    auto* badges = new FittedBadgeDelegate(ProductsTableModel::ColorRole, view);
    view->setItemDelegateForColumn(ProductsTableModel::StockColumn, badges);
    view->setItemDelegateForColumn(ProductsTableModel::StatusColumn, badges);
    view->setItemDelegateForColumn(ProductsTableModel::SyncColumn, badges);
    view->setItemDelegateForColumn(ProductsTableModel::PurchaseColumn, new MoneyDelegate(view));
    view->setItemDelegateForColumn(ProductsTableModel::SaleColumn, new MoneyDelegate(view));
    auto* menu = new RowMenuDelegate(view);
    // The index belongs to the page in view, and sourceIndex turns it into the model's row, which
    // fillRowMenu expects. At 25 a page, the first row of the second page is model row 25.
    menu->setMenuBuilder([this](QMenu& m, const QModelIndex& index) {
        fillRowMenu(m, table_->sourceIndex(index).row());
    });
    view->setItemDelegateForColumn(ProductsTableModel::ActionsColumn, menu);
    QHeaderView* header = view->horizontalHeader();
    // The mode for all sections comes first, because it would overwrite the single ones set after
    // it. Setting a single section needs that section to exist, so the model is set earlier. The
    // name column takes the width that the others leave.
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    header->setSectionResizeMode(ProductsTableModel::NameColumn, QHeaderView::Stretch);
    header->setMinimumSectionSize(32);
    header->setSectionResizeMode(ProductsTableModel::ImageColumn, QHeaderView::Fixed);
    header->resizeSection(ProductsTableModel::ImageColumn, 56);
    connect(table_, &PagedTable::selectionChanged, this, [this] {
        const qsizetype n = table_->selectedIds().size();
        exportSelected_->setText(QStringLiteral("تصدير المحدد (") + QString::number(n) +
                                 QLatin1Char(')'));
        exportSelected_->setVisible(n > 0);
    });
    column->addWidget(table_, 1);
    return catalogView_;
}

// Runs on each change the watch reports. An empty catalogue is settled at once; otherwise the
// index is built in the background and handed to showIndex. Emptiness is judged by the catalogue
// and not by the filter: when products exist but none match, the table shows its own empty text.
void ProductsPage::catalogChanged() {
    std::vector<LocalProduct> catalog = catalog_->value();
    if (catalog.empty()) {
        // Without this, a load still under way could end later and put rows back over the empty
        // view. Dropping index_ as well makes the next product start from the ring again.
        overviewLoad_.forget();
        index_.reset();
        body_->setCurrentWidget(emptyState_);
        return;
    }
    // Until the first overview the ring shows; later loads keep the rows shown.
    if (!index_) body_->setCurrentWidget(busy_);
    ProductRepository* products = &products_;
    // The loads share overviewLoad_, so when changes come quickly the result of the newest one
    // counts. The list is moved on into the index inside the job, which is why the lambda is
    // mutable.
    runLatest(
        this, overviewLoad_,
        [products, catalog = std::move(catalog)]() mutable {
            return std::make_shared<const ProductCatalogIndex>(std::move(catalog),
                                                               products->catalogOverview());
        },
        [this](std::shared_ptr<const ProductCatalogIndex> index) { showIndex(std::move(index)); },
        [this](const QString& error) {
            failure_->setText(QStringLiteral("تعذر قراءة المنتجات: ") + error);
            body_->setCurrentWidget(failure_);
        });
}

// index_ is replaced first, since the steps after it read it, and the view is switched last, when
// the cards, categories and rows are filled. The page is kept, so a change arriving from the watch
// does not throw the user back to the first one.
void ProductsPage::showIndex(std::shared_ptr<const ProductCatalogIndex> index) {
    index_ = std::move(index);
    const ProductCatalogCards cards = catalogCards(*index_);
    countCard_->setValue(QString::number(cards.productCount));
    valueCard_->setValue(moneyText(cards.stockValueMinor));
    lowCard_->setValue(QString::number(cards.lowOrOut));
    barcodeCard_->setValue(QString::number(cards.withoutBarcode));
    fillCategories();
    applyFilter(false);
    body_->setCurrentWidget(catalogView_);
}

// Rebuilds the list for each new index, since categories may have been added or renamed. The
// choice is taken from filter_ and found again by id, so a renamed category stays chosen under its
// new name.
void ProductsPage::fillCategories() {
    const QString chosen = filter_.category;
    // Clearing and refilling move the current index, and blocking keeps those moves from being
    // signalled.
    category_->blockSignals(true);
    category_->clear();
    category_->addItem(QStringLiteral("كل التصنيفات"), kAll);
    const auto& names = index_->overview().categoryNames;
    for (auto it = names.constBegin(); it != names.constEnd(); ++it) {
        category_->addItem(it.value(), it.key());
    }
    const int at = category_->findData(chosen);
    category_->setCurrentIndex(at < 0 ? 0 : at);
    category_->blockSignals(false);
}

// Gives the model the rows that match filter_. Without an index it does nothing; the choice waits
// in filter_ until showIndex calls here.
void ProductsPage::applyFilter(bool toFirstPage) {
    if (!index_) return;
    // Read before setRows, which may move the table to another page. If page index 3 was open at
    // 25 a page and only 30 rows remain, there are two pages and the table ends at index 1.
    const int page = toFirstPage ? 0 : table_->pageIndex();
    model_->setRows(index_, index_->shown(filter_));
    // The table bounds the index by the new page count and keeps it.
    table_->setPageIndex(page);
}

// Details and history are offered for each product. An archived one adds only its restoring; the
// others add editing, stock adjustment, copying and archiving.
void ProductsPage::fillRowMenu(QMenu& menu, int row) {
    // A row outside the model, such as -1 from an invalid index, leaves the menu empty.
    if (row < 0 || row >= model_->rowCount()) return;
    // Copies are taken because the model may be refilled before an action is chosen; the action
    // then still works on the product that was clicked.
    const LocalProduct product = model_->product(row);
    const int64_t stock = model_->stockMilli(row);
    // menuValue identifies an action independently of the text shown for it.
    const auto add = [&menu](const QString& text, const QString& value) {
        QAction* action = menu.addAction(text);
        action->setProperty("menuValue", value);
        return action;
    };
    connect(add(QStringLiteral("تفاصيل المنتج"), QStringLiteral("details")), &QAction::triggered,
            this, [this, product, stock] { showProductDetails(product, stock); });
    connect(add(QStringLiteral("سجل حركة المخزون"), QStringLiteral("history")), &QAction::triggered,
            this, [this, product] { showStockHistory(product); });
    if (!isArchived(product)) {
        connect(add(QStringLiteral("تعديل"), QStringLiteral("edit")), &QAction::triggered, this,
                [this, product] { showEditor(product); });
        connect(add(QStringLiteral("تسوية المخزون"), QStringLiteral("stock")), &QAction::triggered,
                this, [this, product] { adjustStock(product); });
        connect(add(QStringLiteral("نسخ كمنتج جديد"), QStringLiteral("duplicate")),
                &QAction::triggered, this, [this, product] { duplicateProduct(product); });
        connect(add(QStringLiteral("أرشفة"), QStringLiteral("archive")), &QAction::triggered, this,
                [this, product] { archive(product); });
    } else {
        connect(add(QStringLiteral("استعادة المنتج"), QStringLiteral("restore")),
                &QAction::triggered, this, [this, product] { restoreProduct(product); });
    }
}

// Reads the barcodes, the supplier and the overview in one job, so the dialog opens once with all
// of them. The product and its stock come from the row as it was clicked and are not read again.
void ProductsPage::showProductDetails(const LocalProduct& product, int64_t stockMilli) {
    struct Read {
        QStringList barcodes;
        std::optional<QString> supplierId;
        ProductCatalogOverview overview;
    };
    ProductRepository* products = &products_;
    const QString id = product.id;
    // A failed read opens nothing and says nothing.
    runAsync(
        this,
        [products, id] {
            Read read;
            read.barcodes = products->getBarcodes(id);
            read.supplierId = products->getPrimarySupplierId(id);
            read.overview = products->catalogOverview();
            return read;
        },
        [this, product, stockMilli](const Read& read) {
            auto* dialog = new ProductDetailsDialog(
                product, model_->thumbnail(product),
                product_stock::detailItems(product, stockMilli, read.barcodes, read.supplierId,
                                           read.overview),
                this);
            // open returns at once and nobody keeps the pointer, so the dialog has to delete
            // itself when closed.
            dialog->setAttribute(Qt::WA_DeleteOnClose);
            // The editor opens above the details, which keep what they showed.
            connect(dialog, &ProductDetailsDialog::editRequested, this,
                    [this, dialog, product] { showEditor(product, dialog); });
            dialog->open();
        },
        [](const QString&) {});
}

// The dialog is created only after the read has succeeded, and the list of movements is moved into
// it.
void ProductsPage::showStockHistory(const LocalProduct& product) {
    ProductRepository* products = &products_;
    const QString id = product.id;
    runAsync(
        this, [products, id] { return products->stockHistory(id); },
        [this, product](std::vector<LocalStockMovement> movements) {
            auto* dialog = new StockHistoryDialog(product, std::move(movements), this);
            dialog->setAttribute(Qt::WA_DeleteOnClose);
            dialog->open();
        },
        [](const QString&) {});
}

// Two jobs with a dialog between them: the first works out the main warehouse's stock from the
// history, the second posts the count. With 5 in the main warehouse and 3 elsewhere, the dialog is
// given 5, not 8. What is passed on is the count itself, not its difference from the stock.
void ProductsPage::adjustStock(const LocalProduct& product) {
    ProductRepository* products = &products_;
    const QString id = product.id;
    // The count replaces the main warehouse's stock, so that stock is offered, not the total.
    runAsync(
        this,
        [products, id] { return product_stock::mainWarehouseStock(products->stockHistory(id)); },
        [this, product](int64_t mainStock) {
            auto* dialog = new StockAdjustDialog(product, mainStock, this);
            dialog->setAttribute(Qt::WA_DeleteOnClose);
            // The fields are read here, while the dialog still exists, as it is deleted after
            // closing. The job gets copies of their values and touches no widget.
            connect(dialog, &QDialog::accepted, this, [this, dialog, id = product.id] {
                const int64_t counted =
                    product_stock::countedQuantity(dialog->quantityField()->text());
                const QString reason = dialog->reasonField()->text();
                OperationsRepository* operations = &operations_;
                runAsync(
                    this,
                    [operations, counted, id, reason] {
                        operations->stock().adjustInventory(counted, id, reason);
                    },
                    [this] {
                        syncAfterWrite();
                        notify(QStringLiteral("تم تحديث المخزون وترحيل فرق التسوية."));
                    },
                    [this](const QString& error) { notify(error); });
            });
            dialog->open();
        },
        [](const QString&) {});
}

// Without a product the editor creates a new one. It gets the repository itself, so the page saves
// nothing here and only asks for a sync once the editor is accepted. above, when given, becomes
// the parent, which keeps the editor over the dialog that asked for it. The returned pointer must
// not be used after the editor closes.
ProductEditor* ProductsPage::showEditor(std::optional<LocalProduct> product, QWidget* above) {
    auto* editor = new ProductEditor(products_, std::move(product), above ? above : this);
    editor->setAttribute(Qt::WA_DeleteOnClose);
    connect(editor, &QDialog::accepted, this, &ProductsPage::syncAfterWrite);
    editor->open();
    return editor;
}

void ProductsPage::archive(const LocalProduct& product) {
    auto* box = new QMessageBox(this);
    box->setObjectName(QStringLiteral("archiveDialog"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(QStringLiteral("أرشفة المنتج"));
    box->setText(QStringLiteral("هل تريد أرشفة «") + product.name +
                 QStringLiteral("»؟ لن يظهر في نقطة البيع، وستبقى الفواتير والحركات القديمة "
                                "محفوظة."));
    box->addButton(QStringLiteral("إلغاء"), QMessageBox::RejectRole)
        ->setObjectName(QStringLiteral("cancelButton"));
    QPushButton* confirm = box->addButton(QStringLiteral("أرشفة"), QMessageBox::AcceptRole);
    confirm->setObjectName(QStringLiteral("confirmButton"));
    // Tied to the confirm button alone, so cancelling or closing the box leaves the product as it
    // is. The product is captured by value, because archive has returned long before the user
    // answers.
    connect(confirm, &QPushButton::clicked, this, [this, product] {
        ProductRepository* products = &products_;
        // A refusal is not reported, and nothing is synced then.
        runAsync(
            this, [products, product] { products->deleteProduct(product); },
            [this] { syncAfterWrite(); }, [](const QString&) {});
    });
    box->open();
}

// Offered only for archived products. The sync and the message follow a success; a failure ends
// without a message.
void ProductsPage::restoreProduct(const LocalProduct& product) {
    ProductRepository* products = &products_;
    const QString name = product.name;
    runAsync(
        this, [products, product] { products->restore(product); },
        [this, name] {
            syncAfterWrite();
            notify(QStringLiteral("تمت استعادة «") + name + QStringLiteral("» بنجاح."));
        },
        [](const QString&) {});
}

// The copying is left to the repository. Unlike in restoreProduct, a failure is reported with its
// reason.
void ProductsPage::duplicateProduct(const LocalProduct& product) {
    ProductRepository* products = &products_;
    runAsync(
        this, [products, product] { products->duplicate(product); },
        [this] {
            syncAfterWrite();
            notify(QStringLiteral("تم إنشاء نسخة غير نشطة ودون باركود لتجنب التكرار."));
        },
        [this](const QString& error) { notify(QStringLiteral("تعذر نسخ المنتج: ") + error); });
}

// Walks the catalogue instead of the selection, so the rows come in catalogue order whatever the
// sort or the order of clicking: with products A, B and C and a selection of C and A, the result
// is 0 and 2. Ids no longer in the catalogue are left out, and without an index the result is
// empty.
std::vector<int> ProductsPage::selectedCatalogRows() const {
    std::vector<int> rows;
    if (!index_) return rows;
    const QSet<QString>& ids = table_->selectedIds();
    const auto& catalog = index_->catalog();
    for (int r = 0; r < int(catalog.size()); ++r)
        if (ids.contains(catalog[size_t(r)].id)) rows.push_back(r);
    return rows;
}

void ProductsPage::exportProducts(std::vector<int> rows) {
    // Time and count are taken before the job starts: the time goes into the file's path, and rows
    // is moved away below.
    const int64_t now = Clock::system()->nowMillis();
    const int count = int(rows.size());
    // The job shares ownership of the index it started with. A reload may replace index_
    // meanwhile, but the row positions are valid only for the index they were taken from.
    std::shared_ptr<const ProductCatalogIndex> index = index_;
    // The text is built and written off the interface thread; the selection is left as it is.
    runAsync(
        this,
        [index, rows = std::move(rows), now] {
            const QString path = csv::exportPath(QStringLiteral("products_"), now);
            csv::writeFile(path, product_csv::exportText(*index, rows));
            try {
                platform::Shell::instance().revealFile(path);
            } catch (const Error&) {
                // The file is written; a file manager that does not start is no failure.
            }
        },
        [this, count] {
            notify(QStringLiteral("تم تصدير ") + QString::number(count) + QStringLiteral(" منتج."));
        },
        [this](const QString& error) { notify(error); });
}

void ProductsPage::importProductsCsv() {
    platform::Shell::instance().pickFileLater(
        this, kProductCsvPicker, [this](std::optional<QString> picked) {
            // A cancelled picker gives an empty path. That, a folder or a file that has vanished
            // ends the import before a job is started.
            const QString path = picked.value_or(QString()).trimmed();
            if (path.isEmpty() || !QFileInfo(path).isFile()) return;
            ProductRepository* products = &products_;
            runAsync(
                this,
                [products, path] {
                    // The job reads the file whole and also does the saves. A file that cannot be
                    // opened throws, and the failure handler shows the reason.
                    QFile file(path);
                    if (!file.open(QIODevice::ReadOnly)) throw Error(file.errorString());
                    return product_csv::importBytes(file.readAll(), *products);
                },
                [this](product_csv::ImportSummary summary) {
                    // Also runs when each line was skipped; the message then gives 0 as the number
                    // imported.
                    syncAfterWrite();
                    notify(product_csv::summaryText(summary));
                },
                [this](const QString& error) {
                    notify(QStringLiteral("تعذر استيراد الملف: ") + error);
                });
        });
}

// Called once a write has succeeded. The write is already stored by then, so the sync is started
// and its result ignored.
void ProductsPage::syncAfterWrite() {
    // Without the manual flag: nothing happens while automatic sync is off.
    if (sync_) (void)sync_->syncNow();
}

// A job may end after the user has left the page, and its message is then dropped.
void ProductsPage::notify(const QString& text) {
    if (isVisible()) SnackBar::show(this, text);
}

}  // namespace tavro
