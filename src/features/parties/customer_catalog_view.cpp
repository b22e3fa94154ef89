/*
 * Builds the customers page and keeps it in step with two inputs that arrive separately: the
 * parties from setParties and the catalogue from the reader. reindex joins the two into index_ and
 * cards_, and showRows runs the list step on them and fills the model, the table and the cards.
 * User choices go into choice_ and then through changed, which redraws at once from the catalogue
 * in hand and asks for a newer one. The answer comes back through received, which redraws without
 * asking again. Export and merge start from listed_ and the ids ticked in the table.
 */
#include "features/parties/customer_catalog_view.h"

#include "core/platform/shell.h"
#include "core/text/csv.h"
#include "core/text/money_text.h"
#include "features/operations/operations_repository.h"
#include "features/operations/parties/party_service.h"
#include "features/parties/customer_catalog_model.h"
#include "features/parties/party_cells.h"
#include "ui/icons.h"
#include "ui/paged_table.h"
#include "ui/progress_ring.h"
#include "ui/screen_parts.h"
#include "ui/search_field.h"
#include "ui/snack_bar.h"
#include "ui/stat_card.h"
#include "ui/table_delegates.h"
#include "ui/theme.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavro::parties {

namespace {

// The first of each pair is the key that the menu stores as item data and setFilter receives, the
// second is the caption. A key that passesCustomerFilter does not know would list all live
// customers.
const QList<std::pair<QString, QString>> kFilters{
    {customer_filter::kAll, QStringLiteral("الكل")},
    {customer_filter::kDebt, QStringLiteral("عليهم ديون")},
    {customer_filter::kOverdue, QStringLiteral("متأخرون")},
    {customer_filter::kOverLimit, QStringLiteral("متجاوزون للسقف")},
    {customer_filter::kActive, QStringLiteral("نشط")},
    {customer_filter::kInactive, QStringLiteral("متوقف")},
    {customer_filter::kArchived, QStringLiteral("مؤرشف")}};
const QList<std::pair<QString, QString>> kSorts{
    {customer_sort::kName, QStringLiteral("الاسم")},
    {customer_sort::kBalance, QStringLiteral("أعلى رصيد")},
    {customer_sort::kCredit, QStringLiteral("أعلى سقف")},
    {customer_sort::kLast, QStringLiteral("آخر حركة")}};

// The choice of the customer that stays: the two lines, the first one chosen at start.
class MergeDialog : public QDialog {
  public:
    // Both customers are only read while the dialog is built; it keeps just the two buttons, and
    // the caller asks primary afterwards.
    MergeDialog(const LocalParty& first, const LocalParty& second, QWidget* parent)
        : QDialog(parent) {
        setObjectName(QStringLiteral("mergeDialog"));
        setWindowTitle(QStringLiteral("دمج عميلين"));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(24, 20, 24, 16);
        column->setSpacing(12);
        column->addLayout(
            ui::dialogTitle(ui::glyph::swapHoriz, QStringLiteral("دمج عميلين"), this));
        auto* text = new QLabel(QStringLiteral("اختر الحساب الأساسي. ستُنقل إليه جميع الفواتير "
                                               "والدفعات والديون ويُؤرشف الحساب الآخر."),
                                this);
        text->setWordWrap(true);
        column->addWidget(text);
        auto* group = new QButtonGroup(this);
        int n = 0;
        // n is the group id and also the end of the object name, so the first customer gets
        // primaryChoice0 and the second primaryChoice1. lines_ is filled in the same order, which
        // primary relies on.
        for (const LocalParty* party : {&first, &second}) {
            auto* line = new QRadioButton(party->name + QStringLiteral(" — ") + party->code, this);
            line->setObjectName(QStringLiteral("primaryChoice%1").arg(n));
            group->addButton(line, n++);
            column->addWidget(line);
            lines_.push_back(line);
        }
        // Checked before the signal is connected, so highlight has to be called once by hand below
        // to style the first state.
        lines_[0]->setChecked(true);
        // A switch toggles two buttons, one off and one on, so highlight runs twice; it sets
        // everything anew each time and the repeat changes nothing.
        connect(group, &QButtonGroup::idToggled, this, [this] { highlight(); });
        highlight();
        auto* buttons = new QHBoxLayout;
        buttons->addStretch(1);
        buttons->addWidget(
            ui::textButton(QStringLiteral("إلغاء"), QStringLiteral("cancelMergeButton"), this));
        auto* confirm = new QPushButton(QStringLiteral("تنفيذ الدمج"), this);
        confirm->setObjectName(QStringLiteral("confirmMergeButton"));
        confirm->setProperty("buttonStyle", "primary");
        buttons->addWidget(confirm);
        column->addLayout(buttons);
        // The cancel button went straight into the layout without a variable, so it is found again
        // by the object name given to textButton. The two names must stay equal.
        connect(findChild<QPushButton*>(QStringLiteral("cancelMergeButton")), &QPushButton::clicked,
                this, &QDialog::reject);
        connect(confirm, &QPushButton::clicked, this, &QDialog::accept);
        setMinimumWidth(460);
    }
    // 0 for the first customer, 1 for the second.
    int primary() const { return lines_[1]->isChecked() ? 1 : 0; }

  private:
    void highlight() {
        // Goes over both lines, since the one that lost the choice must lose its bold font and
        // background as well.
        for (QRadioButton* line : lines_) {
            QFont font = line->font();
            font.setBold(line->isChecked());
            line->setFont(font);
            line->setStyleSheet(
                line->isChecked()
                    ? QStringLiteral("QRadioButton { background: %1; border-radius: 8px; "
                                     "padding: 8px; }")
                          .arg(ui::color::primaryContainer.name())
                    : QStringLiteral("QRadioButton { padding: 8px; }"));
        }
    }

    // Holds exactly two buttons once the constructor is done. The dialog owns them as their Qt
    // parent, so nothing is deleted here.
    std::vector<QRadioButton*> lines_;
};

}  // namespace

// The read callback captures the address of the repository and not the view, so the repository
// must outlive the view and any read still under way. The result callback does use the view, as it
// stores the catalogue and redraws.
CustomerCatalogView::CustomerCatalogView(OperationsRepository& operations, SyncEngine* sync,
                                         CustomerActions actions, std::shared_ptr<Clock> clock,
                                         QWidget* parent)
    : QWidget(parent),
      operations_(operations),
      sync_(sync),
      actions_(std::move(actions)),
      clock_(std::move(clock)),
      reader_(
          this, [ops = &operations] { return ops->customers().customerCatalog(); },
          [this](CustomerCatalog catalog) { received(std::move(catalog)); },
          // A failed read keeps what is on screen (the ring before the first catalogue).
          [](const QString&) {}) {
    setObjectName(QStringLiteral("customerCatalog"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    body_ = new QStackedWidget(this);
    // Added first and therefore page 0 of the stack. showRows switches to page 1 by number, so the
    // content must stay the second page.
    body_->addWidget(busyPage(QStringLiteral("customerCatalogBusy"), body_));
    auto* content = new QWidget(body_);
    auto* contentColumn = new QVBoxLayout(content);
    contentColumn->setContentsMargins(20, 16, 20, 16);
    contentColumn->setSpacing(12);
    // All three parts are built before the first read is requested, because showRows writes to the
    // cards, the toolbar buttons and the table without checking that they exist.
    contentColumn->addWidget(buildCards());
    contentColumn->addWidget(buildToolbar());
    contentColumn->addWidget(buildTable(), 1);
    body_->addWidget(content);
    column->addWidget(body_);
    // The catalogue is read beside the page's first list instead of after it.
    reader_.request();
}

CustomerCatalogView::~CustomerCatalogView() = default;

QWidget* CustomerCatalogView::buildCards() {
    auto* box = new QWidget(this);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    // Each card gets the same stretch, so the five share the width evenly. The box owns them; the
    // members only keep pointers through which showRows sets the figures.
    const auto card = [&](char16_t glyph, const char16_t* label, const char* name) {
        auto* c = new ui::StatCard(glyph, QString::fromUtf16(label), {}, box);
        c->setObjectName(QString::fromLatin1(name));
        row->addWidget(c, 1);
        return c;
    };
    countCard_ = card(ui::glyph::people, u"عدد العملاء", "customerCountCard");
    balanceCard_ = card(ui::glyph::wallet, u"إجمالي الذمم", "receivablesCard");
    overdueCard_ = card(ui::glyph::schedule, u"المبالغ المتأخرة", "overdueCard");
    todayCard_ = card(ui::glyph::payments, u"دفعات اليوم", "todayPaymentsCard");
    overLimitCard_ = card(ui::glyph::errorOutline, u"متجاوزون للسقف", "overLimitCard");
    return box;
}

QWidget* CustomerCatalogView::buildToolbar() {
    auto* bar = new QFrame(this);
    bar->setObjectName(QStringLiteral("customerToolbar"));
    bar->setProperty("surface", "card");
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(10);
    search_ = new ui::SearchField(QStringLiteral("ابحث بالاسم أو الهاتف أو الرمز..."), bar);
    search_->setObjectName(QStringLiteral("customerSearch"));
    search_->setMinimumWidth(220);
    row->addWidget(search_, 1);
    // Typing goes through the same setSearch that other code can call. It writes text back to the
    // field only when the two differ.
    connect(search_, &QLineEdit::textChanged, this, &CustomerCatalogView::setSearch);
    filter_ = addChoiceMenu(row, QStringLiteral("الفلتر"), QStringLiteral("customerFilter"),
                            kFilters, 165, bar);
    // activated is emitted for a choice by the user and not when code changes the current entry,
    // so the menu update inside setFilter does not call setFilter again. The sort menu below
    // relies on the same.
    connect(filter_, &QComboBox::activated, this,
            [this](int i) { setFilter(filter_->itemData(i).toString()); });
    sort_ = addChoiceMenu(row, QStringLiteral("الترتيب"), QStringLiteral("customerSort"), kSorts,
                          165, bar);
    connect(sort_, &QComboBox::activated, this,
            [this](int i) { setSort(sort_->itemData(i).toString()); });
    auto* csvButton = toolIconButton(ui::glyph::download, QStringLiteral("تصدير CSV"),
                                     QStringLiteral("exportCsvButton"), bar);
    connect(csvButton, &QToolButton::clicked, this, [this] { exportRows(false); });
    row->addWidget(csvButton, 0, Qt::AlignBottom);
    exportSelected_ = new QPushButton(bar);
    exportSelected_->setObjectName(QStringLiteral("exportSelectedButton"));
    exportSelected_->setIcon(ui::glyphIcon(ui::glyph::download, ui::color::primary));
    exportSelected_->setProperty("variant", "outlined");
    connect(exportSelected_, &QPushButton::clicked, this, [this] { exportRows(true); });
    row->addWidget(exportSelected_, 0, Qt::AlignBottom);
    merge_ = new QPushButton(QStringLiteral("دمج العميلين"), bar);
    merge_->setObjectName(QStringLiteral("mergeButton"));
    merge_->setIcon(ui::glyphIcon(ui::glyph::swapHoriz, ui::color::primary));
    merge_->setProperty("variant", "outlined");
    connect(merge_, &QPushButton::clicked, this, &CustomerCatalogView::mergeSelected);
    row->addWidget(merge_, 0, Qt::AlignBottom);
    // Both start hidden because nothing is ticked yet; showSelection decides from then on.
    exportSelected_->hide();
    merge_->hide();
    return bar;
}

QWidget* CustomerCatalogView::buildTable() {
    model_ = new CustomerCatalogModel(this);
    table_ = new ui::PagedTable(this);
    table_->setObjectName(QStringLiteral("customerTable"));
    table_->setModel(model_);
    // Ticks are kept by customer id and not by row number, so a new order or a new list does not
    // move them to other customers.
    table_->setIdRole(CustomerCatalogModel::IdRole);
    table_->setSelectionEnabled(true);
    // The starting size of 25 equals the default in CustomerListChoice. Later the table's value
    // counts, as showRows copies it into choice_.
    table_->setPageSizes({25, 50, 100}, 25);
    table_->setEmptyText(QStringLiteral("لا توجد نتائج مطابقة."));
    QTableView* view = table_->view();
    view->verticalHeader()->setDefaultSectionSize(56);
    for (int c : {CustomerCatalogModel::BalanceColumn, CustomerCatalogModel::OverdueColumn,
                  CustomerCatalogModel::SalesColumn}) {
        auto* money = new ui::MoneyDelegate(view, CustomerCatalogModel::AmountRole);
        // Only the balance is coloured by its sign: above 0 the customer owes money and it takes
        // the error colour, while 0 or a credit takes the success colour.
        if (c == CustomerCatalogModel::BalanceColumn)
            money->setColorOf(
                [](qint64 v) { return v > 0 ? ui::color::error : ui::color::success; });
        view->setItemDelegateForColumn(c, money);
    }
    for (int c : {CustomerCatalogModel::CreditColumn, CustomerCatalogModel::AccountColumn,
                  CustomerCatalogModel::SyncColumn})
        view->setItemDelegateForColumn(
            c, new ui::BadgeDelegate(CustomerCatalogModel::ColorRole, view));
    view->setItemDelegateForColumn(CustomerCatalogModel::CustomerColumn,
                                   new CellLinesDelegate(CustomerCatalogModel::LinesRole, view));
    auto* menu = new ui::RowMenuDelegate(view);
    menu->setMenuBuilder([this](QMenu& m, const QModelIndex& at) {
        // The menu is opened on a row of the visible page. sourceIndex leads to the row of the
        // whole model, and indexRow from there to the row of the catalogue index; skipping a step
        // would pick another customer.
        const QModelIndex source = table_->sourceIndex(at);
        if (!source.isValid() || !index_) return;
        // A copy, since the menu entries below keep it until they are clicked, and a new catalogue
        // may replace index_ before that.
        const LocalParty party = index_->party(model_->indexRow(source.row()));
        static const QHash<QString, QString> labels{
            {QStringLiteral("account"), QStringLiteral("حساب العميل")},
            {QStringLiteral("payment"), QStringLiteral("تسجيل دفعة")},
            {QStringLiteral("debt"), QStringLiteral("دين جديد")},
            {QStringLiteral("edit"), QStringLiteral("تعديل")},
            {QStringLiteral("archive"), QStringLiteral("أرشفة")},
            {QStringLiteral("restore"), QStringLiteral("استعادة")}};
        // The keys from actionsFor are used twice, to look up the caption here and to choose the
        // action in act. A new action needs an entry in all three places, or it shows without a
        // caption or does nothing.
        for (const QString& key : actionsFor(party))
            m.addAction(labels.value(key), this, [this, key, party] { act(key, party); });
    });
    view->setItemDelegateForColumn(CustomerCatalogModel::ActionsColumn, menu);
    QHeaderView* header = view->horizontalHeader();
    header->setSectionsClickable(true);
    header->setSectionResizeMode(QHeaderView::Interactive);
    // The customer column is left out on purpose: fillWithColumn below takes care of it, with 190
    // as its figure.
    const std::pair<int, int> widths[] = {
        {CustomerCatalogModel::SelectColumn, 40},      {CustomerCatalogModel::PhoneColumn, 100},
        {CustomerCatalogModel::BalanceColumn, 105},    {CustomerCatalogModel::AvailableColumn, 105},
        {CustomerCatalogModel::CreditColumn, 120},     {CustomerCatalogModel::OverdueColumn, 95},
        {CustomerCatalogModel::SalesColumn, 105},      {CustomerCatalogModel::InvoicesColumn, 135},
        {CustomerCatalogModel::LastInvoiceColumn, 95}, {CustomerCatalogModel::AccountColumn, 75},
        {CustomerCatalogModel::SyncColumn, 115},       {CustomerCatalogModel::ActionsColumn, 80}};
    for (const auto& [c, width] : widths) header->resizeSection(c, width);
    fillWithColumn(view, CustomerCatalogModel::CustomerColumn, 190);
    header->setMinimumSectionSize(40);
    // Header clicks do not sort. Only the check box column reacts, for the rows of the current
    // page; the order comes from the toolbar menu.
    connect(header, &QHeaderView::sectionClicked, this, [this](int section) {
        if (section == CustomerCatalogModel::SelectColumn)
            tickOrClearPage(*table_, CustomerCatalogModel::IdRole);
    });
    // A tick changes neither the matches nor their order, so only the boxes and buttons are
    // refreshed and the list step is not run.
    connect(table_, &ui::PagedTable::selectionChanged, this, [this] {
        showSelection();
        reader_.request();
    });
    // The model already holds the rows of all pages, so paging needs no new list step. choice_
    // must still take over page and size, or the next showRows would jump back to the old page.
    // The ticks are refreshed because the header box depends on the rows of the visible page.
    connect(table_, &ui::PagedTable::pageChanged, this, [this] {
        choice_.page = table_->pageIndex();
        choice_.pageSize = table_->pageSize();
        showSelection();
        reader_.request();
    });
    return table_;
}

void CustomerCatalogView::setParties(std::vector<LocalParty> parties) {
    parties_ = std::move(parties);
    // Before the first catalogue this does nothing; the parties wait in parties_ until received
    // calls reindex again.
    reindex();
    // The first read, started with the page, still serves the first list.
    if (!catalog_ && reader_.running()) return;
    changed();
}

void CustomerCatalogView::setSearch(const QString& text) {
    // Ends the echo from the field. With an empty field, setSearch("ali") called from code stores
    // "ali" and then sets the field, whose textChanged calls setSearch("ali") again, and that call
    // returns here.
    if (text == choice_.search) return;
    // Must be stored before the field is changed, otherwise the echoed call would not find the
    // same text and would do the work a second time.
    choice_.setSearch(text);
    if (search_->text() != text) search_->setText(text);
    changed();
}

void CustomerCatalogView::setFilter(const QString& key) {
    choice_.setFilter(key);
    // Brings the menu in line when the filter was set by code and not picked in the menu.
    showChoice(filter_, key);
    changed();
}

void CustomerCatalogView::setSort(const QString& key) {
    choice_.setSort(key);
    showChoice(sort_, key);
    changed();
}

void CustomerCatalogView::changed() {
    // Draws from the catalogue in hand first, so a new search or filter shows at once and does not
    // wait for the read. The newer figures follow through received.
    showRows();
    reader_.request();
}

void CustomerCatalogView::received(CustomerCatalog catalog) {
    ++reads_;
    catalog_ = std::make_shared<const CustomerCatalog>(std::move(catalog));
    // Calls reindex and showRows but not changed: changed requests a read, so each answer would
    // start the next one without end.
    reindex();
    showRows();
}

void CustomerCatalogView::reindex() {
    if (!catalog_) return;
    // Makes a new index and leaves the old one untouched, since the model or a running export may
    // still hold it. The cards are worked out at the same time, so they come from the same
    // catalogue as the rows.
    index_ = std::make_shared<const CustomerCatalogIndex>(customerIndex(parties_, catalog_));
    cards_ = customerCards(*catalog_);
}

void CustomerCatalogView::showRows() {
    // Without an index no catalogue has arrived yet, and the busy page stays in front.
    if (!index_) return;
    body_->setCurrentIndex(1);
    choice_.pageSize = table_->pageSize();
    listed_ = customerListStep(*index_, choice_);
    // The step may have moved the page, so its result is taken back. If page 2 of 60 customers at
    // 25 a page is open and the list shrinks to 30, only pages 0 and 1 are left and the old number
    // would point past the end.
    choice_.page = listed_.window.page;
    // The rows go in before the page is set, as the page number belongs to the new list and may
    // not exist in the old one.
    model_->setRows(index_, listed_.rows);
    table_->setPageIndex(choice_.page);
    countCard_->setValue(QString::number(cards_.count));
    balanceCard_->setValue(moneyText(cards_.balanceMinor));
    overdueCard_->setValue(moneyText(cards_.overdueMinor));
    todayCard_->setValue(moneyText(cards_.todayCollectedMinor));
    overLimitCard_->setValue(QString::number(cards_.overLimitCount));
    // Comes after the rows and the page, because the state of the header box is read from the
    // table as it now stands.
    showSelection();
    Q_EMIT rowsShown();
}

void CustomerCatalogView::showSelection() {
    const QSet<QString>& ids = table_->selectedIds();
    model_->setSelection(ids, pageTicked(*table_, CustomerCatalogModel::IdRole));
    exportSelected_->setText(QStringLiteral("تصدير المحدد (") + QString::number(ids.size()) +
                             QLatin1Char(')'));
    exportSelected_->setVisible(!ids.isEmpty());
    // A merge takes exactly two customers, one that stays and one that goes, so one or three ticks
    // hide the button.
    merge_->setVisible(ids.size() == 2);
}

QStringList CustomerCatalogView::actionsFor(const LocalParty& party) const {
    // An archived customer can only be looked at or brought back; payments, debts, edits and a
    // second archiving are not offered.
    if (isArchived(party)) return {QStringLiteral("account"), QStringLiteral("restore")};
    return {QStringLiteral("account"), QStringLiteral("payment"), QStringLiteral("debt"),
            QStringLiteral("edit"), QStringLiteral("archive")};
}

void CustomerCatalogView::act(const QString& key, const LocalParty& party) {
    // An action the owner did not set is an empty function, and calling that would throw, so it is
    // passed over. An unknown key matches no branch and does nothing either.
    const auto call = [&](const std::function<void(const LocalParty&)>& action) {
        if (action) action(party);
    };
    if (key == QLatin1String("account")) {
        call(actions_.account);
    } else if (key == QLatin1String("payment")) {
        call(actions_.receivePayment);
    } else if (key == QLatin1String("debt")) {
        call(actions_.newDebt);
    } else if (key == QLatin1String("edit")) {
        call(actions_.edit);
    } else if (key == QLatin1String("archive")) {
        call(actions_.archive);
    } else if (key == QLatin1String("restore")) {
        // The only action the view carries out itself; the others are handed to the owner through
        // actions_.
        restore(party);
    }
}

void CustomerCatalogView::restore(const LocalParty& party) {
    // changed is handed over as the follow-up step, so the list is drawn and read anew once the
    // customer is back.
    restoreThenSync(this, operations_, sync_, party, [this] { changed(); });
}

void CustomerCatalogView::exportRows(bool onlySelected) {
    if (!index_) return;
    // listed_.rows holds the matches of all pages, so the plain export covers the whole filtered
    // list in its current order and not just the visible page.
    std::vector<int> rows =
        onlySelected ? index_->selectedRows(listed_.rows, table_->selectedIds()) : listed_.rows;
    // The task holds its own share of the index together with the rows. If a new catalogue
    // replaces index_ meanwhile, the row numbers are still read from the index they belong to.
    exportCsvLater(this, QStringLiteral("customers_"), clock_->nowMillis(),
                   [index = index_, rows = std::move(rows)] { return customersCsv(*index, rows); });
}

void CustomerCatalogView::mergeSelected() {
    if (!index_) return;
    const std::vector<int> rows = index_->selectedRows(listed_.rows, table_->selectedIds());
    // Checked again although the button shows only for two ids: the rows are picked from the
    // current list, so a ticked customer that the filter leaves out may be absent.
    if (rows.size() != 2) return;
    // Copies, because exec runs an event loop of its own, and a catalogue arriving while the
    // dialog is open replaces index_.
    const LocalParty first = index_->party(rows[0]);
    const LocalParty second = index_->party(rows[1]);
    MergeDialog dialog(first, second, this);
    if (dialog.exec() != QDialog::Accepted) return;
    const bool firstStays = dialog.primary() == 0;
    // The source is merged away and the target stays. If primary gives 0, the second customer is
    // the source and the first the target; if it gives 1, the other way round.
    merge(firstStays ? second.id : first.id, firstStays ? first.id : second.id);
}

void CustomerCatalogView::merge(const QString& sourceId, const QString& targetId) {
    // The background work gets plain pointers and ids and does not touch the view. Only the two
    // callbacks after it use widgets.
    OperationsRepository* ops = &operations_;
    SyncEngine* sync = sync_;
    runAsync(
        this,
        [ops, sync, sourceId, targetId] {
            // The merge is stored before the sync starts, so that the sync can carry it.
            ops->parties().mergeCustomers(sourceId, targetId);
            syncAndWait(sync);
        },
        [this] {
            // The ticks still name the customer that was merged away, so they are dropped before
            // the list is drawn again. After an error the ticks stay and the user can try once
            // more.
            table_->clearSelection();
            changed();
        },
        [this](const QString& error) { showError(error); });
}

void CustomerCatalogView::showError(const QString& text) {
    ui::SnackBar::show(this, text);
}

}  // namespace tavro::parties
