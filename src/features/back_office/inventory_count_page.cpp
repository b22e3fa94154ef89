/*
 * Builds a stock page that loads balances and warehouses on demand, shows summary cards and a
 * filtered table, and offers corrections, write-offs, transfers, movement history and export.
 * reload() fetches for the chosen warehouse, showLoaded() stores the result and updates the cards,
 * and relist() applies search, state and sort to the stored list without another read. The dialogs
 * for adjusting, writing off, transferring and adding a warehouse lead back to reload() once
 * accepted. An empty warehouse choice means all of them, and the actions treat that case
 * differently: adjusting falls back to the main warehouse, while writing off asks for a choice.
 */
#include "features/back_office/inventory_count_page.h"

#include "core/clock.h"
#include "core/domain/seeded_ids.h"
#include "core/platform/shell.h"
#include "core/text/csv.h"
#include "core/text/date_time_text.h"
#include "core/text/money_text.h"
#include "core/text/quantity_text.h"
#include "core/text/typed_amount.h"
#include "features/back_office/inventory_model.h"
#include "features/operations/operations_repository.h"
#include "ui/busy_button.h"
#include "ui/form_dialog.h"
#include "ui/icon_button.h"
#include "ui/icons.h"
#include "ui/page_header.h"
#include "ui/paged_table.h"
#include "ui/progress_ring.h"
#include "ui/screen_parts.h"
#include "ui/search_field.h"
#include "ui/snack_bar.h"
#include "ui/stat_card.h"
#include "ui/table_delegates.h"
#include "ui/theme.h"
#include "ui/two_line_delegate.h"

#include <QComboBox>
#include <QCompleter>
#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace tavro::back_office {

using namespace ui;

namespace {

// Added to the box without item data; chooseWarehouse() recognises the entry by that absence, not
// by its text.
const QString kAllWarehouses = QStringLiteral("كل المخازن");

// One place for reading typed quantities, so adjusting, writing off and transferring accept the
// same notation, a decimal comma included.
int64_t typedQuantity(const QString& text) {
    return typedAmount(text, AmountKind::Quantity, DecimalComma::Accepted);
}

// Adjust, write-off and new warehouse: two fields and one call. A refusal keeps the dialog open
// with its input and shows the error's text, also in a snack bar.
class TwoFieldDialog : public FormDialog {
  public:
    using Action = std::function<void(const QString& first, const QString& second)>;

    // The first field can start with a text, such as the present quantity when adjusting; the
    // second starts empty. What the two texts mean is left to the action.
    TwoFieldDialog(const QString& title, const QString& firstLabel, const QString& firstText,
                   const QString& secondLabel, Action action, QWidget* parent)
        : FormDialog(title, 0, parent), action_(std::move(action)) {
        first_ = addField(firstLabel, QStringLiteral("firstField"), firstText);
        second_ = addField(secondLabel, QStringLiteral("secondField"));
    }

  protected:
    // Checks nothing itself: both texts go to the action as typed. The texts and the action are
    // copied into the submitted work, which then needs no widget.
    void save() override {
        const QString first = first_->text();
        const QString second = second_->text();
        submit([action = action_, first, second] { action(first, second); });
    }

  private:
    Action action_;
    QLineEdit* first_;
    QLineEdit* second_;
};

// The transfer form: a searchable product, the two warehouses, the quantity and notes.
class TransferDialog : public FormDialog {
  public:
    TransferDialog(OperationsRepository& operations, const std::vector<InventoryBalance>& balances,
                   const std::vector<Warehouse>& warehouses, const QString& from, QWidget* parent)
        : FormDialog(QStringLiteral("تحويل مخزون"), glyph::warehouse, parent),
          operations_(operations) {
        setSaveText(QStringLiteral("تنفيذ"));
        product_ = addCombo(QStringLiteral("المنتج"), QStringLiteral("productBox"));
        // Editable so that typing narrows the list. NoInsert keeps typed text from being added as
        // an entry, which would have no product id.
        product_->setEditable(true);
        product_->setInsertPolicy(QComboBox::NoInsert);
        for (const InventoryBalance& b : balances) product_->addItem(b.product.name, b.product.id);
        // Finds a product by any part of its name. This goes with the popup mode set next, because
        // inline completion can only extend the text from its beginning.
        product_->completer()->setFilterMode(Qt::MatchContains);
        product_->completer()->setCompletionMode(QCompleter::PopupCompletion);
        from_ = addCombo(QStringLiteral("من"), QStringLiteral("fromBox"));
        to_ = addCombo(QStringLiteral("إلى"), QStringLiteral("toBox"));
        for (const Warehouse& w : warehouses) {
            from_->addItem(w.name, w.id);
            to_->addItem(w.name, w.id);
        }
        // An id that is not in the box gives -1, which becomes the first warehouse.
        from_->setCurrentIndex(std::max(0, from_->findData(from)));
        // Preselects the first warehouse other than the source. With A, B and C, a source of A
        // proposes B, and a source of B proposes A.
        for (int i = 0; i < to_->count(); ++i) {
            if (to_->itemData(i).toString() != from) {
                to_->setCurrentIndex(i);
                break;
            }
        }
        quantity_ = addField(QStringLiteral("الكمية"), QStringLiteral("quantityField"));
        notes_ = addField(QStringLiteral("ملاحظات"), QStringLiteral("notesField"));
        // Saving is possible while the text names a product. Both signals are needed, as the box
        // changes by picking an entry and by typing; the direct call below sets the state for the
        // opening text.
        const auto enable = [this] { saveButton()->setEnabled(chosenProduct().has_value()); };
        connect(product_, &QComboBox::currentIndexChanged, this, enable);
        connect(product_, &QComboBox::editTextChanged, this, enable);
        enable();
    }

  protected:
    void save() override {
        const std::optional<QString> product = chosenProduct();
        // The product is resolved afresh at saving, and without one nothing is submitted.
        if (!product) return;
        // The captures are evaluated here, before submit() is entered, so the quantity is parsed
        // from the widget at this point and not inside the submitted work.
        submit([&operations = operations_, from = from_->currentData().toString(),
                notes = notes_->text(), product = *product,
                quantity = typedQuantity(quantity_->text()), to = to_->currentData().toString()] {
            operations.stock().transferStock(from, notes, product, quantity, to);
        });
    }

  private:
    // The product whose name stands in the box, none while the typed text names none.
    std::optional<QString> chosenProduct() const {
        // Looks up the visible text instead of using the current index, because that index can
        // still point to the earlier product while a new name is being typed.
        const int index = product_->findText(product_->currentText(), Qt::MatchExactly);
        if (index < 0) return std::nullopt;
        return product_->itemData(index).toString();
    }

    OperationsRepository& operations_;
    QComboBox* product_;
    QComboBox* from_;
    QComboBox* to_;
    QLineEdit* quantity_;
    QLineEdit* notes_;
};

// The product's movements, newest first, with a close button.
void showHistory(QWidget* parent, const LocalProduct& product,
                 const std::vector<LocalStockMovement>& movements) {
    QDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("حركة ") + product.name);
    auto* column = new QVBoxLayout(&dialog);
    column->addLayout(dialogTitle(glyph::history, QStringLiteral("حركة ") + product.name, &dialog));
    auto* list = new QListWidget(&dialog);
    list->setObjectName(QStringLiteral("movementList"));
    list->setMinimumSize(520, 360);
    for (const LocalStockMovement& m : movements) {
        // Below zero means stock going out, shown with an upward arrow in the danger colour. Zero
        // counts as incoming and so gets a plus sign.
        const bool out = m.quantityMilli < 0;
        // The sign is written, so a positive quantity reads "+1.000".
        const QString quantity =
            (out ? QString() : QStringLiteral("+")) + quantityText(m.quantityMilli);
        // Passing the list as the parent appends the item and gives the list its ownership.
        auto* item = new QListWidgetItem(
            glyphIcon(out ? glyph::arrowUpward : glyph::arrowDownward,
                      out ? color::danger : color::success),
            m.movementType + QLatin1Char('\n') + longLocalTimeText(m.occurredAt) +
                QStringLiteral(" — ") + m.sourceType + QStringLiteral("    ") + quantity,
            list);
        // Keeps the signed quantity by itself, apart from the composed two-line text.
        item->setData(Qt::UserRole, quantity);
    }
    column->addWidget(list, 1);
    auto* close = textButton(QStringLiteral("إغلاق"), QStringLiteral("closeButton"), &dialog);
    QObject::connect(close, &QPushButton::clicked, &dialog, &QDialog::accept);
    column->addWidget(close, 0, Qt::AlignLeading);
    dialog.exec();
}

// Colours the figure through a style rule that matches just the value label, leaving the title
// alone. With no alert the rule is replaced by an empty one, so the colour goes away once a count
// returns to 0. The card is returned so that the caller can set its value in the same expression.
StatCard* alertCard(StatCard* card, bool alert) {
    card->setProperty("alert", alert);
    card->setStyleSheet(alert ? QStringLiteral("QLabel[textStyle=\"statValue\"] { color: %1; }")
                                    .arg(color::danger.name())
                              : QString());
    return card;
}

}  // namespace

InventoryCountPage::InventoryCountPage(OperationsRepository& operations, QWidget* parent)
    : QWidget(parent), operations_(operations) {
    setObjectName(QStringLiteral("inventoryCountPage"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(16);
    buildHeader(column);

    stack_ = new QStackedWidget(this);
    auto* ring = new ProgressRing(36, stack_);
    // Pages are addressed by number later: 0 is the ring, 1 the failure text, 2 the content, in
    // the order they are added.
    stack_->addWidget(ring);
    failure_ = new QLabel(stack_);
    failure_->setObjectName(QStringLiteral("loadFailure"));
    failure_->setAlignment(Qt::AlignCenter);
    failure_->setWordWrap(true);
    stack_->addWidget(failure_);
    stack_->addWidget(buildContent());
    column->addWidget(stack_, 1);
    // Comes last, since loading switches the stack and its result fills the widgets built above.
    reload();
}

void InventoryCountPage::buildHeader(QVBoxLayout* column) {
    auto* header = new PageHeader(QStringLiteral("الجرد وإدارة المخازن"), this);
    warehouseBox_ = new QComboBox(header);
    warehouseBox_->setObjectName(QStringLiteral("warehouseBox"));
    warehouseBox_->setAccessibleName(QStringLiteral("المخزن"));
    warehouseBox_->setMinimumWidth(180);
    warehouseBox_->addItem(kAllWarehouses);
    // activated is emitted for a user's choice alone. showLoaded() refills this box after each
    // load, and a signal for changes made by code would start another load from there.
    connect(warehouseBox_, &QComboBox::activated, this, &InventoryCountPage::chooseWarehouse);
    header->addAction(warehouseBox_);
    auto* add = new QPushButton(glyphIcon(glyph::add, color::onPrimary),
                                QStringLiteral("مخزن جديد"), header);
    add->setObjectName(QStringLiteral("newWarehouseButton"));
    connect(add, &QPushButton::clicked, this, &InventoryCountPage::newWarehouse);
    header->addAction(add);
    auto* move = new QPushButton(glyphIcon(glyph::swapHoriz, color::onPrimary),
                                 QStringLiteral("تحويل"), header);
    move->setObjectName(QStringLiteral("transferButton"));
    connect(move, &QPushButton::clicked, this, &InventoryCountPage::transfer);
    header->addAction(move);
    auto* refresh = new IconButton(glyph::refresh, QStringLiteral("تحديث"), header);
    refresh->setObjectName(QStringLiteral("refreshButton"));
    connect(refresh, &QToolButton::clicked, this, &InventoryCountPage::reload);
    header->addAction(refresh);
    column->addWidget(header);
}

QWidget* InventoryCountPage::buildContent() {
    auto* content = new QWidget(stack_);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    auto* cards = new QHBoxLayout;
    cards->setSpacing(12);
    countCard_ = new StatCard(glyph::inventory, QStringLiteral("عدد المنتجات"), {}, content);
    valueCard_ = new StatCard(glyph::wallet, QStringLiteral("قيمة المخزون"), {}, content);
    lowCard_ = new StatCard(glyph::trendingDown, QStringLiteral("منخفض المخزون"), {}, content);
    outCard_ = new StatCard(glyph::errorOutline, QStringLiteral("نافد"), {}, content);
    negativeCard_ = new StatCard(glyph::errorOutline, QStringLiteral("رصيد سالب"), {}, content);
    // An equal stretch factor of 1 gives the five cards equal shares of the width.
    for (StatCard* card : {countCard_, valueCard_, lowCard_, outCard_, negativeCard_})
        cards->addWidget(card, 1);
    column->addLayout(cards);

    auto* bar = new QHBoxLayout;
    bar->setSpacing(10);
    search_ = new SearchField(QStringLiteral("ابحث باسم المنتج أو الرمز..."), content);
    search_->setObjectName(QStringLiteral("searchField"));
    // Search, state and sort all lead to relist(), which works on the list already loaded, so none
    // of them reads the stock again.
    connect(search_, &SearchField::searchChanged, this, &InventoryCountPage::relist);
    bar->addWidget(search_, 1);
    filter_ = new QComboBox(content);
    filter_->setObjectName(QStringLiteral("stateFilter"));
    filter_->setAccessibleName(QStringLiteral("حالة المخزون"));
    filter_->addItem(QStringLiteral("كل المنتجات"), int(StockFilter::All));
    filter_->addItem(QStringLiteral("متوفر"), int(StockFilter::Available));
    filter_->addItem(QStringLiteral("منخفض"), int(StockFilter::Low));
    filter_->addItem(QStringLiteral("نافد"), int(StockFilter::Out));
    filter_->addItem(QStringLiteral("رصيد سالب"), int(StockFilter::Negative));
    // Connected after the entries are added, so filling the box does not call relist(). The sort
    // box below follows the same order.
    connect(filter_, &QComboBox::currentIndexChanged, this, &InventoryCountPage::relist);
    bar->addWidget(filter_);
    sort_ = new QComboBox(content);
    sort_->setObjectName(QStringLiteral("sortBox"));
    sort_->setAccessibleName(QStringLiteral("الترتيب"));
    sort_->addItem(QStringLiteral("الاسم"), int(InventorySort::Name));
    sort_->addItem(QStringLiteral("الأقل كمية"), int(InventorySort::Quantity));
    sort_->addItem(QStringLiteral("الأعلى قيمة"), int(InventorySort::Value));
    sort_->addItem(QStringLiteral("الأعلى هامشًا"), int(InventorySort::Margin));
    connect(sort_, &QComboBox::currentIndexChanged, this, &InventoryCountPage::relist);
    bar->addWidget(sort_);
    export_ = new QPushButton(glyphIcon(glyph::download, color::onPrimary), QStringLiteral("تصدير"),
                              content);
    export_->setObjectName(QStringLiteral("exportButton"));
    connect(export_, &QPushButton::clicked, this, &InventoryCountPage::exportRows);
    bar->addWidget(export_);
    column->addLayout(bar);

    model_ = new InventoryModel(this);
    table_ = new PagedTable(content);
    table_->setObjectName(QStringLiteral("inventoryTable"));
    table_->setModel(model_);
    table_->setIdRole(InventoryModel::IdRole);
    // Hidden because the single page size set below leaves nothing to page through.
    table_->setPagerVisible(false);
    // The whole list on one page: the page holds every listed row.
    table_->setPageSizes({1000000}, 1000000);
    table_->setEmptyText(QStringLiteral("لا توجد أصناف مطابقة."));
    QTableView* view = table_->view();
    view->setItemDelegateForColumn(InventoryModel::ProductColumn,
                                   new TwoLineDelegate(InventoryModel::SecondLineRole, view));
    view->setItemDelegateForColumn(InventoryModel::StateColumn,
                                   new BadgeDelegate(InventoryModel::BadgeColorRole, view));
    for (int c : {InventoryModel::UnitCostColumn, InventoryModel::StockValueColumn,
                  InventoryModel::SalePriceColumn})
        view->setItemDelegateForColumn(c, new MoneyDelegate(view));
    auto* margin = new MoneyDelegate(view);
    // The margin is drawn in the success colour whatever its value, since the function ignores its
    // argument.
    margin->setColorOf([](qint64) { return color::success; });
    view->setItemDelegateForColumn(InventoryModel::MarginColumn, margin);
    auto* menu = new RowMenuDelegate(view);
    menu->setMenuBuilder([this](QMenu& m, const QModelIndex& index) {
        // The view's row is turned into a model row while the menu is being built, and each entry
        // keeps that number by value for when it is chosen.
        const int row = table_->sourceRow(index.row());
        m.addAction(QStringLiteral("تسوية الرصيد"), this, [this, row] { adjust(row); });
        m.addAction(QStringLiteral("تسجيل تالف"), this, [this, row] { writeOff(row); });
        m.addAction(QStringLiteral("سجل الحركة"), this, [this, row] { history(row); });
    });
    view->setItemDelegateForColumn(InventoryModel::ActionsColumn, menu);
    // Figures as wide as they need; the product's name takes the rest.
    view->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Overrides the general mode set just before it, so the order of the two calls matters.
    view->horizontalHeader()->setSectionResizeMode(InventoryModel::ProductColumn,
                                                   QHeaderView::Stretch);
    column->addWidget(table_, 1);
    return content;
}

// list_ is null until a load succeeds, so the ring appears on the first load and again on a retry
// after a failed first one.
void InventoryCountPage::reload() {
    // The last result stays on screen until the new one arrives.
    if (!list_) stack_->setCurrentIndex(0);
    runLatest(
        this, load_,
        [&operations = operations_, warehouse = warehouse_] {
            Loaded loaded;
            // Shared and constant, so the page and the model can hold the same list without
            // copying it.
            loaded.list = std::make_shared<const InventoryList>(
                operations.stock().inventoryBalances(warehouse));
            loaded.warehouses = operations.stock().getWarehouses();
            return loaded;
        },
        [this](Loaded loaded) { showLoaded(std::move(loaded)); },
        [this](const QString& error) { showFailure(error); });
}

// Stores the new list before the widgets are updated, because the cards and relist() read from it.
// The warehouse box is rebuilt as well, which is how a newly created warehouse gets into it.
void InventoryCountPage::showLoaded(Loaded result) {
    list_ = std::move(result.list);
    warehouses_ = std::move(result.warehouses);
    warehouseBox_->clear();
    warehouseBox_->addItem(kAllWarehouses);
    for (const Warehouse& w : warehouses_) warehouseBox_->addItem(w.name, w.id);
    // Warehouses are matched by id, so the choice survives a changed order or name. Without a
    // chosen warehouse the first entry, for all of them, is selected.
    warehouseBox_->setCurrentIndex(warehouse_ ? std::max(0, warehouseBox_->findData(*warehouse_))
                                              : 0);
    // These figures describe the whole loaded list and do not follow the search or the state
    // filter.
    const InventoryCards& cards = list_->cards();
    countCard_->setValue(QString::number(cards.productCount));
    valueCard_->setValue(moneyText(cards.stockValueMinor));
    alertCard(lowCard_, cards.lowCount > 0)->setValue(QString::number(cards.lowCount));
    alertCard(outCard_, cards.outCount > 0)->setValue(QString::number(cards.outCount));
    alertCard(negativeCard_, cards.negativeCount > 0)
        ->setValue(QString::number(cards.negativeCount));
    stack_->setCurrentIndex(2);
    // Applies the current search, state and sort to the new list, so a refresh keeps the user's
    // choices.
    relist();
    Q_EMIT loaded();
}

// The earlier list is not discarded; the failure text covers it until a load succeeds. loaded() is
// emitted here too, so a listener learns that the load has ended either way.
void InventoryCountPage::showFailure(const QString& error) {
    failure_->setText(QStringLiteral("تعذر تحميل المخزون: ") + error);
    stack_->setCurrentIndex(1);
    Q_EMIT loaded();
}

// Turns the loaded list into row positions for the model. The boxes' signals can arrive before
// anything is loaded, and then there is nothing to list.
void InventoryCountPage::relist() {
    if (!list_) return;
    std::vector<int> rows =
        list_->listed(search_->query(), StockFilter(filter_->currentData().toInt()),
                      InventorySort(sort_->currentData().toInt()));
    // The emptiness check has to come before the rows are moved into the model.
    export_->setEnabled(!rows.empty());
    model_->show(list_, std::move(rows));
}

void InventoryCountPage::chooseWarehouse(int index) {
    // The entry for all warehouses carries no data, so its variant is invalid and the choice
    // becomes empty. Any other entry gives its warehouse id.
    const QVariant id = warehouseBox_->itemData(index);
    warehouse_ = id.isValid() ? std::optional<QString>(id.toString()) : std::nullopt;
    reload();
}

// Gives adjusting a definite warehouse: the chosen one, or the main one while all are shown.
QString InventoryCountPage::targetWarehouse() const {
    return warehouse_.value_or(QString(warehouse::kMainId));
}

void InventoryCountPage::adjust(int row) {
    // A copy, not a reference: the dialog may open after an asynchronous read, and a reload in the
    // meantime can replace the list that the model's balance belongs to.
    const InventoryBalance balance = model_->balance(row);
    const QString warehouseId = targetWarehouse();
    // With every warehouse shown the count is of the main warehouse, so it starts from the
    // main warehouse's own quantity, not the total of all of them.
    auto open = [this, balance, warehouseId](int64_t quantity) {
        auto* dialog = new TwoFieldDialog(
            QStringLiteral("تسوية ") + balance.product.name, QStringLiteral("الكمية الفعلية"),
            quantityText(quantity), QStringLiteral("السبب"),
            [&operations = operations_, id = balance.product.id, warehouseId](
                const QString& quantity, const QString& reason) {
                operations.stock().adjustInventory(typedQuantity(quantity), id, reason,
                                                   warehouseId);
            },
            this);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        // Reloads after an accepted correction; a cancelled dialog leaves the table as it is.
        connect(dialog, &QDialog::accepted, this, &InventoryCountPage::reload);
        dialog->open();
    };
    // The row already shows this warehouse's quantity, so no further read is needed.
    if (warehouse_) {
        open(balance.quantityMilli);
        return;
    }
    runAsync(
        this,
        [&operations = operations_, id = balance.product.id] {
            // Suppose the main warehouse holds 3 pieces and another holds 5: the row stands for 8,
            // but the dialog has to start from 3, which this search finds by product id.
            for (const InventoryBalance& b :
                 operations.stock().inventoryBalances(QString(warehouse::kMainId))) {
                if (b.product.id == id) return b.quantityMilli;
            }
            // A product without a balance in the main warehouse starts from zero.
            return int64_t{0};
        },
        open, [this](const QString& error) { SnackBar::show(this, error); });
}

void InventoryCountPage::writeOff(int row) {
    // A write-off has to be taken from one definite warehouse. Unlike adjusting, it does not fall
    // back to the main one but stops with a message.
    if (!warehouse_) {
        SnackBar::show(this, QStringLiteral("اختر مخزنًا محددًا أولًا."));
        return;
    }
    // A reference is enough here, because the dialog's texts are built at once and the action
    // keeps its own copies of the product and warehouse ids.
    const InventoryBalance& balance = model_->balance(row);
    auto* dialog = new TwoFieldDialog(
        QStringLiteral("تالف — ") + balance.product.name, QStringLiteral("الكمية"), {},
        QStringLiteral("السبب"),
        [&operations = operations_, id = balance.product.id, warehouseId = *warehouse_](
            const QString& quantity, const QString& reason) {
            operations.stock().recordWaste(id, typedQuantity(quantity), reason, warehouseId);
        },
        this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, &InventoryCountPage::reload);
    dialog->open();
}

void InventoryCountPage::history(int row) {
    // Copied because the dialog opens when the read has finished, by which time the model may hold
    // another list.
    const LocalProduct product = model_->balance(row).product;
    // A failed read shows nothing on the page.
    runAsync(
        this,
        [&operations = operations_, id = product.id] {
            // Asks by product alone, so the history is not narrowed to the warehouse chosen on the
            // page.
            return operations.stock().productMovements(id);
        },
        [this, product](const std::vector<LocalStockMovement>& movements) {
            showHistory(this, product, movements);
        },
        [](const QString&) {});
}

void InventoryCountPage::transfer() {
    // Bundles the two reads into one result, so the form opens with both or, if either fails, not
    // at all.
    struct Choice {
        std::vector<InventoryBalance> balances;
        std::vector<Warehouse> warehouses;
    };
    runAsync(
        this,
        [&operations = operations_, warehouse = warehouse_] {
            // Reads the stock again instead of using the table's list, so the search and the state
            // filter do not limit which products can be transferred.
            return Choice{operations.stock().inventoryBalances(warehouse),
                          operations.stock().getWarehouses()};
        },
        [this](const Choice& choice) {
            // A transfer needs a source and a different destination. The check also ensures that
            // front() below is not called on an empty list.
            if (choice.warehouses.size() < 2) {
                SnackBar::show(this, QStringLiteral("أضف مخزنًا ثانيًا أولًا."));
                return;
            }
            // The chosen warehouse is the proposed source; while all are shown, the first in the
            // list takes its place.
            const QString from = warehouse_.value_or(choice.warehouses.front().id);
            auto* dialog =
                new TransferDialog(operations_, choice.balances, choice.warehouses, from, this);
            dialog->setAttribute(Qt::WA_DeleteOnClose);
            connect(dialog, &QDialog::accepted, this, &InventoryCountPage::reload);
            dialog->open();
        },
        [this](const QString& error) { SnackBar::show(this, error); });
}

// The reload after acceptance brings the new warehouse into the header's box; the current choice
// stays as it was.
void InventoryCountPage::newWarehouse() {
    auto* dialog = new TwoFieldDialog(
        QStringLiteral("إضافة مخزن"), QStringLiteral("الرمز"), {}, QStringLiteral("الاسم"),
        [&operations = operations_](const QString& code, const QString& name) {
            operations.stock().createWarehouse(code, name);
        },
        this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, &InventoryCountPage::reload);
    dialog->open();
}

void InventoryCountPage::exportRows() {
    if (!list_) return;
    // Uses the model's own rows, so the export has the same selection and order as the table. The
    // text is composed before the asynchronous part, which then needs neither the list nor the
    // model.
    const QString text = inventoryCsv(*list_, model_->rows());
    // A failed write or file manager shows nothing on the page.
    runAsync(
        this,
        [text] {
            // The page has no clock of its own, so the system clock stamps the file name, read
            // when the work runs and not at the click.
            const QString path =
                csv::exportPath(QStringLiteral("inventory_"), Clock::system()->nowMillis());
            csv::writeFile(path, text);
            platform::Shell::instance().revealFile(path);
        },
        [] {}, [](const QString&) {});
}

}  // namespace tavro::back_office
