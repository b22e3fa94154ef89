/*
 * Joins two inputs that arrive separately, the party list from setParties and the catalogue of
 * figures from reader_, into one shared read-only index that the table, the cards, the row actions
 * and the CSV export draw on. A change of search, filter or sort updates choice_ and goes through
 * changed(), which redraws at once from the index in hand and then asks for a new read; received()
 * rebuilds the index and redraws when that read arrives. Nothing is listed until the first
 * catalogue is there. Bulk archive and re-sync run through runAsync and report in a snack bar.
 */
#include "features/parties/supplier_catalog_view.h"

#include "core/errors.h"
#include "core/platform/shell.h"
#include "core/text/csv.h"
#include "core/text/money_text.h"
#include "features/operations/operations_repository.h"
#include "features/operations/parties/party_service.h"
#include "features/operations/system/sync_repair_service.h"
#include "features/parties/party_cells.h"
#include "features/parties/supplier_catalog_model.h"
#include "ui/icons.h"
#include "ui/paged_table.h"
#include "ui/progress_ring.h"
#include "ui/search_field.h"
#include "ui/snack_bar.h"
#include "ui/stat_card.h"
#include "ui/table_delegates.h"
#include "ui/theme.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavro::parties {

namespace {

// Each pair is the key that setFilter receives through the combo's item data, then the label the
// user sees. Changing a label is harmless, while the key must stay one that the list step knows.
const QList<std::pair<QString, QString>> kFilters{
    {supplier_filter::kAll, QStringLiteral("الكل")},
    {supplier_filter::kActive, QStringLiteral("نشط")},
    {supplier_filter::kDue, QStringLiteral("عليه مستحق")},
    {supplier_filter::kOverdue, QStringLiteral("متأخر")},
    {supplier_filter::kInactive, QStringLiteral("متوقف")},
    {supplier_filter::kArchived, QStringLiteral("مؤرشف")}};
const QList<std::pair<QString, QString>> kSorts{
    {supplier_sort::kName, QStringLiteral("الاسم")},
    {supplier_sort::kDue, QStringLiteral("أعلى مستحق")},
    {supplier_sort::kPurchases, QStringLiteral("أعلى مشتريات")},
    {supplier_sort::kOverdue, QStringLiteral("أعلى متأخر")},
    {supplier_sort::kLast, QStringLiteral("آخر شراء")},
    {supplier_sort::kPayment, QStringLiteral("آخر دفعة")}};

// What an archive of the selection did.
struct ArchiveTally {
    int archived = 0;
    // Counts only the failures that isDuesRefusal recognises; other errors go to firstFailure.
    int refused = 0;
    // Text of the first failure that was not a dues refusal. Later ones are dropped, and an empty
    // string means that none has been recorded.
    QString firstFailure;
};

}  // namespace

// The read closure holds a pointer to operations and not the view, so operations has to outlive
// the reads that are started here. The first request is the last step because received() ends in
// showRows(), which uses the stack, the table and the cards built above it.
SupplierCatalogView::SupplierCatalogView(OperationsRepository& operations, SyncEngine* sync,
                                         SupplierActions actions, std::shared_ptr<Clock> clock,
                                         QWidget* parent)
    : QWidget(parent),
      operations_(operations),
      sync_(sync),
      actions_(std::move(actions)),
      clock_(std::move(clock)),
      reader_(
          this, [ops = &operations] { return ops->suppliers().supplierCatalog(); },
          [this](SupplierCatalog catalog) { received(std::move(catalog)); },
          // A failed read keeps what is on screen (the ring before the first catalogue).
          [](const QString&) {}) {
    setObjectName(QStringLiteral("supplierCatalog"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    body_ = new QStackedWidget(this);
    // Page 0 of the stack is the busy ring and page 1 the content. showRows() switches to index 1
    // by number, so the order of the two addWidget calls matters.
    body_->addWidget(busyPage(QStringLiteral("supplierCatalogBusy"), body_));
    auto* content = new QWidget(body_);
    auto* contentColumn = new QVBoxLayout(content);
    contentColumn->setContentsMargins(20, 16, 20, 16);
    contentColumn->setSpacing(12);
    contentColumn->addWidget(buildCards());
    contentColumn->addWidget(buildToolbar());
    contentColumn->addWidget(buildTable(), 1);
    body_->addWidget(content);
    column->addWidget(body_);
    // The catalogue is read beside the page's first list instead of after it.
    reader_.request();
}

SupplierCatalogView::~SupplierCatalogView() = default;

QWidget* SupplierCatalogView::buildCards() {
    auto* box = new QWidget(this);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    // The order is fixed by showRows(), which fills the cards by position: the count goes into the
    // first, then purchases, paid, due and overdue. A card added or moved here needs the same
    // change there.
    const std::tuple<char16_t, const char16_t*, const char*> cards[] = {
        {ui::glyph::localShipping, u"عدد الموردين", "supplierCountCard"},
        {ui::glyph::shoppingCart, u"إجمالي المشتريات", "purchasesCard"},
        {ui::glyph::payments, u"إجمالي المدفوعات", "paidCard"},
        {ui::glyph::wallet, u"إجمالي المستحق", "dueCard"},
        {ui::glyph::schedule, u"المتأخر", "overdueCard"}};
    for (const auto& [glyph, label, name] : cards) {
        auto* c = new ui::StatCard(glyph, QString::fromUtf16(label), {}, box);
        c->setObjectName(QString::fromLatin1(name));
        row->addWidget(c, 1);
        cardsShown_.push_back(c);
    }
    return box;
}

QWidget* SupplierCatalogView::buildToolbar() {
    auto* bar = new QFrame(this);
    bar->setObjectName(QStringLiteral("supplierToolbar"));
    bar->setProperty("surface", "card");
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(10);
    search_ = new ui::SearchField(
        QStringLiteral("ابحث بالاسم أو الرمز أو الهاتف أو جهة الاتصال..."), bar);
    search_->setObjectName(QStringLiteral("supplierSearch"));
    search_->setMinimumWidth(220);
    row->addWidget(search_, 1);
    // This also fires when setSearch() itself writes to the field; the comparison at the top of
    // setSearch() ends that second call.
    connect(search_, &QLineEdit::textChanged, this, &SupplierCatalogView::setSearch);
    filter_ = addChoiceMenu(row, QStringLiteral("الحالة"), QStringLiteral("supplierFilter"),
                            kFilters, 150, bar);
    showChoice(filter_, choice_.filter);
    // The activated signal comes from a choice made by the user and not from a change in code, so
    // showChoice() inside setFilter() does not call back into setFilter(). The sort combo relies
    // on the same thing.
    connect(filter_, &QComboBox::activated, this,
            [this](int i) { setFilter(filter_->itemData(i).toString()); });
    sort_ = addChoiceMenu(row, QStringLiteral("الترتيب"), QStringLiteral("supplierSort"), kSorts,
                          150, bar);
    connect(sort_, &QComboBox::activated, this,
            [this](int i) { setSort(sort_->itemData(i).toString()); });
    auto* csvButton = toolIconButton(ui::glyph::download, QStringLiteral("تصدير CSV"),
                                     QStringLiteral("exportCsvButton"), bar);
    // False exports all listed rows, across every page, and not only the page on screen.
    connect(csvButton, &QToolButton::clicked, this, [this] { exportRows(false); });
    row->addWidget(csvButton, 0, Qt::AlignBottom);
    exportSelected_ = new QPushButton(bar);
    exportSelected_->setObjectName(QStringLiteral("exportSelectedButton"));
    exportSelected_->setIcon(ui::glyphIcon(ui::glyph::download, ui::color::primary));
    exportSelected_->setProperty("variant", "outlined");
    connect(exportSelected_, &QPushButton::clicked, this, [this] { exportRows(true); });
    row->addWidget(exportSelected_, 0, Qt::AlignBottom);
    resync_ = toolIconButton(ui::glyph::sync, QStringLiteral("إعادة مزامنة المحدد"),
                             QStringLiteral("resyncSelectedButton"), bar);
    connect(resync_, &QToolButton::clicked, this, &SupplierCatalogView::resync);
    row->addWidget(resync_, 0, Qt::AlignBottom);
    archiveSelected_ = toolIconButton(ui::glyph::archive, QStringLiteral("أرشفة المحدد"),
                                      QStringLiteral("archiveSelectedButton"), bar);
    connect(archiveSelected_, &QToolButton::clicked, this, &SupplierCatalogView::archiveSelected);
    row->addWidget(archiveSelected_, 0, Qt::AlignBottom);
    // The three selection buttons start hidden; showSelection() brings them up once at least one
    // id is ticked.
    for (QWidget* w : {static_cast<QWidget*>(exportSelected_), static_cast<QWidget*>(resync_),
                       static_cast<QWidget*>(archiveSelected_)})
        w->hide();
    return bar;
}

QWidget* SupplierCatalogView::buildTable() {
    model_ = new SupplierCatalogModel(this);
    table_ = new ui::PagedTable(this);
    table_->setObjectName(QStringLiteral("supplierTable"));
    table_->setModel(model_);
    table_->setIdRole(SupplierCatalogModel::IdRole);
    table_->setSelectionEnabled(true);
    table_->setPageSizes({25, 50, 100}, 25);
    table_->setEmptyText(QStringLiteral("لا توجد نتائج مطابقة."));
    QTableView* view = table_->view();
    view->verticalHeader()->setDefaultSectionSize(78);
    // The loop covers SupplierColumn up to StateColumn. The check box column before them is left
    // out, and the actions column after them gets the menu delegate below.
    for (int c = SupplierCatalogModel::SupplierColumn; c < SupplierCatalogModel::ActionsColumn; ++c)
        view->setItemDelegateForColumn(
            c, new CellLinesDelegate(SupplierCatalogModel::LinesRole, view));
    auto* menu = new ui::RowMenuDelegate(view);
    // The menu is built from the current index each time it is asked for. The delegate's index
    // belongs to the paged view, so it is first mapped to the model row, and indexRow() then turns
    // that into a position in index_. Skipping either step would pick another supplier on a later
    // page or in a filtered list.
    menu->setMenuBuilder([this](QMenu& m, const QModelIndex& at) {
        const QModelIndex source = table_->sourceIndex(at);
        if (!source.isValid() || !index_) return;
        const LocalParty party = index_->party(model_->indexRow(source.row()));
        static const QHash<QString, QString> labels{
            {QStringLiteral("account"), QStringLiteral("حساب المورد")},
            {QStringLiteral("edit"), QStringLiteral("تعديل")},
            {QStringLiteral("archive"), QStringLiteral("أرشفة")},
            {QStringLiteral("restore"), QStringLiteral("استعادة")}};
        // Each action keeps its own copy of the party, so it still acts on the supplier the menu
        // was opened for if a new index replaces index_ in the meantime.
        for (const QString& key : actionsFor(party))
            m.addAction(labels.value(key), this, [this, key, party] { act(key, party); });
    });
    view->setItemDelegateForColumn(SupplierCatalogModel::ActionsColumn, menu);
    QHeaderView* header = view->horizontalHeader();
    header->setSectionsClickable(true);
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setMinimumSectionSize(40);
    // SupplierColumn has no entry because fillWithColumn() below looks after its width.
    const std::pair<int, int> widths[] = {{SupplierCatalogModel::SelectColumn, 40},
                                          {SupplierCatalogModel::ContactColumn, 135},
                                          {SupplierCatalogModel::AccountColumn, 165},
                                          {SupplierCatalogModel::DueColumn, 150},
                                          {SupplierCatalogModel::InvoicesColumn, 155},
                                          {SupplierCatalogModel::ProductsColumn, 135},
                                          {SupplierCatalogModel::LastMovementColumn, 145},
                                          {SupplierCatalogModel::StateColumn, 120},
                                          {SupplierCatalogModel::ActionsColumn, 80}};
    for (const auto& [c, width] : widths) header->resizeSection(c, width);
    fillWithColumn(view, SupplierCatalogModel::SupplierColumn, 180);
    // The header of the check box column acts as a tick for the whole page; clicks on the other
    // headers do nothing here, since sorting is chosen in the toolbar.
    connect(header, &QHeaderView::sectionClicked, this, [this](int section) {
        if (section == SupplierCatalogModel::SelectColumn)
            tickOrClearPage(*table_, SupplierCatalogModel::IdRole);
    });
    // The name cell opens the account instead of changing the selection: put back what the
    // click toggled.
    connect(view, &QTableView::clicked, this, [this](const QModelIndex& at) {
        if (at.column() != SupplierCatalogModel::SupplierColumn || !index_) return;
        const QModelIndex source = table_->sourceIndex(at);
        if (!source.isValid()) return;
        const LocalParty party = index_->party(model_->indexRow(source.row()));
        QSet<QString> ids = table_->selectedIds();
        // Toggles the id a second time. With A ticked, a click on B has made the set {A, B}, and
        // removing B gives {A} again; a click on A has emptied the set, so remove() finds nothing
        // and A is inserted back.
        if (!ids.remove(party.id)) ids.insert(party.id);
        table_->setSelectedIds(ids);
        act(QStringLiteral("account"), party);
    });
    connect(table_, &ui::PagedTable::selectionChanged, this, [this] { showSelection(); });
    // Page and size are copied into choice_ so that the next list step starts from what the table
    // shows. The selection is redrawn too, because the header tick depends on which rows are on
    // the page.
    connect(table_, &ui::PagedTable::pageChanged, this, [this] {
        choice_.page = table_->pageIndex();
        choice_.pageSize = table_->pageSize();
        showSelection();
    });
    return table_;
}

// Until the first catalogue arrives there is nothing to draw, and a read already running will call
// showRows() through received(). If that first read has failed, the reader is idle and catalog_
// still null, so the next list gets past the check and changed() asks again.
void SupplierCatalogView::setParties(std::vector<LocalParty> parties) {
    parties_ = std::move(parties);
    reindex();
    // The first read, started with the page, still serves the first list.
    if (!catalog_ && reader_.running()) return;
    changed();
}

// choice_ is updated before the field is written. setText() emits textChanged, which re-enters
// this method with the same text, and the first line then returns; in the reverse order the nested
// call would do the whole update as well.
void SupplierCatalogView::setSearch(const QString& text) {
    if (text == choice_.search) return;
    choice_.setSearch(text);
    if (search_->text() != text) search_->setText(text);
    changed();
}

void SupplierCatalogView::setFilter(const QString& key) {
    choice_.setFilter(key);
    showChoice(filter_, key);
    changed();
}

void SupplierCatalogView::setSort(const QString& key) {
    choice_.setSort(key);
    showChoice(sort_, key);
    changed();
}

// Redraws first from the catalogue already held, so the user sees a new filter or order without
// waiting, and then requests fresh figures that cause a second redraw.
void SupplierCatalogView::changed() {
    showRows();
    reader_.request();
}

// Only a successful read gets here, so reads_ does not count failed ones. The catalogue is
// replaced by a new shared object instead of being altered, which leaves an index still held by an
// export untouched.
void SupplierCatalogView::received(SupplierCatalog catalog) {
    ++reads_;
    catalog_ = std::make_shared<const SupplierCatalog>(std::move(catalog));
    reindex();
    showRows();
}

// Has to run after either input changes, as the index combines both. The cards are computed from
// the catalogue alone, so search and filter do not alter them. Without a catalogue the index stays
// null, which the other methods check for.
void SupplierCatalogView::reindex() {
    if (!catalog_) return;
    index_ = std::make_shared<const SupplierCatalogIndex>(supplierIndex(parties_, catalog_));
    cards_ = supplierCards(*catalog_);
}

void SupplierCatalogView::showRows() {
    if (!index_) return;
    body_->setCurrentIndex(1);
    // The table decides the page size and the list step decides the page: the size is read before
    // the step, and the page it returns is stored and given to the table once the model has its
    // rows.
    choice_.pageSize = table_->pageSize();
    listed_ = supplierListStep(*index_, choice_);
    choice_.page = listed_.window.page;
    // The rows are positions in this very index, so both are handed over together; old positions
    // against a new index would point at other suppliers.
    model_->setRows(index_, listed_.rows);
    table_->setPageIndex(choice_.page);
    const int64_t values[] = {cards_.purchasesMinor, cards_.paidMinor, cards_.dueMinor,
                              cards_.overdueMinor};
    cardsShown_[0]->setValue(QString::number(cards_.count));
    // The values start at the second card, hence i + 1: values[0], the purchases, goes into
    // cardsShown_[1]. The first card holds a plain count and not money.
    for (size_t i = 0; i < std::size(values); ++i)
        cardsShown_[i + 1]->setValue(moneyText(values[i]));
    showSelection();
    Q_EMIT rowsShown();
}

void SupplierCatalogView::showSelection() {
    const QSet<QString>& ids = table_->selectedIds();
    model_->setSelection(ids, pageTicked(*table_, SupplierCatalogModel::IdRole));
    exportSelected_->setText(QStringLiteral("المحدد (") + QString::number(ids.size()) +
                             QLatin1Char(')'));
    for (QWidget* w : {static_cast<QWidget*>(exportSelected_), static_cast<QWidget*>(resync_),
                       static_cast<QWidget*>(archiveSelected_)})
        w->setVisible(!ids.isEmpty());
}

// Returns keys in menu order. A new key also needs a label in the menu builder and a branch in
// act(), which ignores keys it does not know.
QStringList SupplierCatalogView::actionsFor(const LocalParty& party) const {
    if (isArchived(party)) return {QStringLiteral("account"), QStringLiteral("restore")};
    return {QStringLiteral("account"), QStringLiteral("edit"), QStringLiteral("archive")};
}

// A callback that was not set is skipped. Only the account branch refreshes straight after the
// call, since that callback returns once the account is closed and the figures may have changed by
// then; restore passes changed() along as a callback.
void SupplierCatalogView::act(const QString& key, const LocalParty& party) {
    if (key == QLatin1String("account")) {
        if (actions_.account) actions_.account(party);
        changed();
    } else if (key == QLatin1String("edit")) {
        if (actions_.edit) actions_.edit(party);
    } else if (key == QLatin1String("archive")) {
        if (actions_.archive) actions_.archive(party);
    } else if (key == QLatin1String("restore")) {
        restore(party);
    }
}

void SupplierCatalogView::restore(const LocalParty& party) {
    restoreThenSync(this, operations_, sync_, party, [this] { changed(); });
}

void SupplierCatalogView::exportRows(bool onlySelected) {
    if (!index_) return;
    std::vector<int> rows =
        onlySelected ? index_->selectedRows(listed_.rows, table_->selectedIds()) : listed_.rows;
    // The closure owns the rows and shares the index, so the CSV is written from the list as it
    // stood at the click even if a new catalogue arrives first.
    exportCsvLater(this, QStringLiteral("suppliers_"), clock_->nowMillis(),
                   [index = index_, rows = std::move(rows)] { return suppliersCsv(*index, rows); });
}

void SupplierCatalogView::archiveSelected() {
    if (!index_) return;
    std::vector<LocalParty> candidates;
    // Selected ids are narrowed to the listed rows, which also gives list order, and archived
    // suppliers are dropped. With none left, no question is asked.
    for (int row : index_->selectedRows(listed_.rows, table_->selectedIds()))
        if (!isArchived(index_->party(row))) candidates.push_back(index_->party(row));
    if (candidates.empty()) return;
    if (!confirmAction(this, QStringLiteral("archiveSuppliersDialog"),
                       QStringLiteral("أرشفة الموردين المحددين؟"),
                       QStringLiteral("لن تتم أرشفة أي مورد لديه رصيد مستحق، حفاظًا على سلامة "
                                      "الحسابات."),
                       QStringLiteral("أرشفة")))
        return;
    // Local pointers let the work closure run without touching the view; only the callbacks after
    // it use this.
    OperationsRepository* ops = &operations_;
    SyncEngine* sync = sync_;
    runAsync(
        this,
        [ops, sync, candidates = std::move(candidates)] {
            ArchiveTally tally;
            for (const LocalParty& party : candidates) {
                // The try sits inside the loop so that one supplier's failure does not stop the
                // rest. Of five candidates, three archived, one refused for dues and one failing
                // otherwise give a tally of 3, 1 and that one error text.
                try {
                    ops->parties().deleteParty(party);
                    ++tally.archived;
                } catch (const StateError& e) {
                    if (isDuesRefusal(e.message())) {
                        ++tally.refused;
                    } else if (tally.firstFailure.isEmpty()) {
                        tally.firstFailure = e.text();
                    }
                } catch (...) {
                    if (tally.firstFailure.isEmpty())
                        tally.firstFailure = errorText(std::current_exception());
                }
            }
            // One sync after the loop covers the whole batch instead of one for each supplier.
            syncAndWait(sync);
            return tally;
        },
        [this](const ArchiveTally& tally) {
            table_->clearSelection();
            ui::SnackBar::show(
                this, bulkArchiveMessage(tally.archived, tally.refused, tally.firstFailure));
        },
        [this](const QString& error) { showError(error); });
}

void SupplierCatalogView::resync() {
    OperationsRepository* ops = &operations_;
    SyncEngine* sync = sync_;
    // If either step throws, the error callback shows the text and the selection stays, since only
    // the success callback clears it.
    runAsync(
        this,
        [ops, sync] {
            // Failed rows are put back to waiting first, or the cycle would never reach them.
            ops->syncRepair().retryFailedSync();
            syncAndWait(sync);
        },
        [this] {
            table_->clearSelection();
            ui::SnackBar::show(this, QStringLiteral("تمت إعادة محاولة المزامنة."));
        },
        [this](const QString& error) { showError(error); });
}

void SupplierCatalogView::showError(const QString& text) {
    ui::SnackBar::show(this, text);
}

}  // namespace tavro::parties
