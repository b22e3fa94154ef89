/*
 * Shows the trial balance for an optional period, with total cards, filters, CSV export and a
 * ledger dialog per account. A change of period reads the balances again through refresh(), which
 * ends in show(); a change of filter only runs relist() over the balances already held. The page
 * shares that vector with its table model, so filtering copies no balances. Opening an account
 * starts a LedgerModel, which reads the account's lines page by page and is handed to the dialog
 * once its first page has arrived.
 */
#include "features/back_office/accounts_page.h"

#include "core/platform/shell.h"
#include "core/text/csv.h"
#include "core/text/money_text.h"
#include "features/back_office/account_model.h"
#include "features/operations/figures/journal_reads.h"
#include "features/operations/operations_repository.h"
#include "ui/icon_button.h"
#include "ui/icon_button_delegate.h"
#include "ui/icons.h"
#include "ui/page_header.h"
#include "ui/paged_table.h"
#include "ui/progress_ring.h"
#include "ui/screen_parts.h"
#include "ui/search_field.h"
#include "ui/stat_card.h"
#include "ui/table_delegates.h"
#include "ui/theme.h"
#include "ui/toggle_chip.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace tavro::back_office {

using namespace ui;

namespace {

// Asks for one day in a modal dialog and returns nothing when it is cancelled, which the caller
// must tell apart from a chosen day. exec() blocks here while its own event loop runs, and the
// calendar can still be read afterwards because the dialog is a local that lives until the return.
std::optional<QDate> pickDay(QWidget* parent, const QString& title, const QDate& start) {
    QDialog dialog(parent);
    dialog.setWindowTitle(title);
    auto* column = new QVBoxLayout(&dialog);
    auto* calendar = new QCalendarWidget(&dialog);
    calendar->setObjectName(QStringLiteral("calendar"));
    calendar->setDateRange(QDate(2020, 1, 1), QDate(2100, 1, 1));
    calendar->setSelectedDate(start);
    column->addWidget(calendar);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    column->addWidget(buttons);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return calendar->selectedDate();
}

void setStatus(StatCard* card, bool balanced) {
    card->setValue(balanced ? QStringLiteral("متزن") : QStringLiteral("غير متزن — راجع القيود"));
    // The selector limits the colour to the label whose textStyle property is "statValue", so the
    // card's other labels keep theirs.
    card->setStyleSheet(QStringLiteral("QLabel[textStyle=\"statValue\"] { color: %1; }")
                            .arg((balanced ? color::success : color::danger).name()));
}

}  // namespace

AccountsPage::AccountsPage(OperationsRepository& operations, std::shared_ptr<Clock> clock,
                           QWidget* parent)
    : QWidget(parent), operations_(operations), clock_(std::move(clock)) {
    setObjectName(QStringLiteral("accountsPage"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(16);
    buildHeader(column);
    // The order of adding fixes the page numbers used elsewhere: 0 is the progress ring, 1 the
    // failure text, 2 the content. refresh() and show() switch by these numbers, so a page
    // inserted between them would break both.
    stack_ = new QStackedWidget(this);
    stack_->addWidget(new ProgressRing(36, stack_));
    failure_ = new QLabel(stack_);
    failure_->setObjectName(QStringLiteral("loadFailure"));
    failure_->setAlignment(Qt::AlignCenter);
    failure_->setWordWrap(true);
    stack_->addWidget(failure_);
    stack_->addWidget(buildContent());
    column->addWidget(stack_, 1);
    // Comes last because the read's callbacks touch the stack, the failure label, the cards and
    // the table, which must all exist by then.
    refresh();
}

void AccountsPage::buildHeader(QVBoxLayout* column) {
    auto* header = new PageHeader(QStringLiteral("دليل الحسابات وميزان المراجعة"), this);
    auto* refreshButton = new IconButton(glyph::refresh, QStringLiteral("تحديث الأرصدة"), header);
    refreshButton->setObjectName(QStringLiteral("refreshButton"));
    connect(refreshButton, &QToolButton::clicked, this, &AccountsPage::refresh);
    header->addAction(refreshButton);
    column->addWidget(header);
}

// Creates the widgets that relist(), showDates() and show() use. The filter signals are connected
// while later widgets are still missing; relist() copes because it returns at once until balances
// have been read.
QWidget* AccountsPage::buildContent() {
    auto* content = new QWidget(stack_);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    auto* cards = new QHBoxLayout;
    cards->setSpacing(12);
    debitCard_ = new StatCard(glyph::trendingUp, QStringLiteral("إجمالي المدين"), {}, content);
    creditCard_ = new StatCard(glyph::trendingDown, QStringLiteral("إجمالي الدائن"), {}, content);
    differenceCard_ = new StatCard(glyph::balance, QStringLiteral("الفرق"), {}, content);
    statusCard_ = new StatCard(glyph::check, QStringLiteral("حالة ميزان المراجعة"), {}, content);
    for (StatCard* card : {debitCard_, creditCard_, differenceCard_, statusCard_})
        cards->addWidget(card, 1);
    column->addLayout(cards);

    auto* bar = new QHBoxLayout;
    bar->setSpacing(10);
    search_ = new SearchField(QStringLiteral("ابحث برمز الحساب أو اسمه..."), content);
    search_->setObjectName(QStringLiteral("searchField"));
    connect(search_, &SearchField::searchChanged, this, &AccountsPage::relist);
    bar->addWidget(search_, 1);
    type_ = new QComboBox(content);
    type_->setObjectName(QStringLiteral("typeBox"));
    type_->setAccessibleName(QStringLiteral("نوع الحساب"));
    // Each item carries the stored type word as its data, which relist() reads back, so the
    // visible label can change without affecting the filter. The "all" entry comes first and is
    // therefore the initial choice.
    for (const AccountTypeEntry& entry : accountTypeEntries())
        type_->addItem(entry.label, entry.word);
    // Connected after the items are added, since adding the first one already changes the current
    // index.
    connect(type_, &QComboBox::currentIndexChanged, this, &AccountsPage::relist);
    bar->addWidget(type_);
    fromButton_ = textButton(QStringLiteral("من"), QStringLiteral("fromButton"), content);
    connect(fromButton_, &QPushButton::clicked, this, [this] { pickDate(true); });
    bar->addWidget(fromButton_);
    toButton_ = textButton(QStringLiteral("إلى"), QStringLiteral("toButton"), content);
    connect(toButton_, &QPushButton::clicked, this, [this] { pickDate(false); });
    bar->addWidget(toButton_);
    hideZero_ = new ToggleChip(QStringLiteral("إخفاء الأرصدة الصفرية"), QStringLiteral("hideZero"),
                               content);
    connect(hideZero_, &QPushButton::toggled, this, &AccountsPage::relist);
    bar->addWidget(hideZero_);
    postableOnly_ = new ToggleChip(QStringLiteral("حسابات الحركة فقط"),
                                   QStringLiteral("postableOnly"), content);
    connect(postableOnly_, &QPushButton::toggled, this, &AccountsPage::relist);
    bar->addWidget(postableOnly_);
    clearPeriod_ = textButton(QStringLiteral("مسح الفترة"), QStringLiteral("clearPeriod"), content);
    connect(clearPeriod_, &QPushButton::clicked, this,
            [this] { setPeriod(std::nullopt, std::nullopt); });
    bar->addWidget(clearPeriod_);
    auto* exportButton = new QPushButton(glyphIcon(glyph::download, color::onPrimary),
                                         QStringLiteral("تصدير CSV"), content);
    exportButton->setObjectName(QStringLiteral("exportButton"));
    connect(exportButton, &QPushButton::clicked, this, &AccountsPage::exportRows);
    bar->addWidget(exportButton);
    column->addLayout(bar);

    auto* strip = new QHBoxLayout;
    countLabel_ = new QLabel(content);
    countLabel_->setObjectName(QStringLiteral("accountCount"));
    countLabel_->setProperty("textStyle", "heading");
    strip->addWidget(countLabel_);
    strip->addStretch(1);
    auto* hint = new QLabel(QStringLiteral("اضغط على الحساب لعرض دفتر الأستاذ"), content);
    hint->setProperty("textStyle", "secondary");
    strip->addWidget(hint);
    column->addLayout(strip);

    model_ = new AccountModel(this);
    table_ = new PagedTable(content);
    table_->setObjectName(QStringLiteral("accountsTable"));
    table_->setModel(model_);
    table_->setIdRole(AccountModel::IdRole);
    // The pager is hidden and the only page size is 100000, so the accounts appear as one
    // continuous list up to that many rows.
    table_->setPagerVisible(false);
    table_->setPageSizes({100000}, 100000);
    QTableView* view = table_->view();
    // Room for the account's mark and its one indent step.
    view->setIconSize(QSize(40, 18));
    for (int c : {AccountModel::DebitColumn, AccountModel::CreditColumn})
        view->setItemDelegateForColumn(c, new MoneyDelegate(view));
    auto* balance = new MoneyDelegate(view);
    // Repeats the model's rule for negative balances. The invalid QColor returned for the rest
    // means no colour of its own.
    balance->setColorOf([](qint64 amount) { return amount < 0 ? color::danger : QColor(); });
    view->setItemDelegateForColumn(AccountModel::BalanceColumn, balance);
    auto* book = new IconButtonDelegate(glyph::menuBook, view);
    // The view's row is translated by sourceRow() before use, because showLedger() expects a row
    // of model_.
    connect(book, &IconButtonDelegate::clicked, this,
            [this](const QModelIndex& index) { showLedger(table_->sourceRow(index.row())); });
    view->setItemDelegateForColumn(AccountModel::LedgerColumn, book);
    connect(view, &QTableView::clicked, this, [this](const QModelIndex& index) {
        // A click on the ledger column is handled by its button delegate. Without this test, one
        // click there could open the ledger twice.
        if (index.column() != AccountModel::LedgerColumn)
            showLedger(table_->sourceRow(index.row()));
    });
    view->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Must follow the call above, which sets the mode for all columns; this one then makes the
    // name column take the remaining width.
    view->horizontalHeader()->setSectionResizeMode(AccountModel::NameColumn, QHeaderView::Stretch);
    column->addWidget(table_, 1);
    // Sets the first captions and hides the clear button, which needs all three period buttons to
    // exist.
    showDates();
    return content;
}

LocalPeriod AccountsPage::period() const {
    return dayRange(start_, end_);
}

// The one place where the period changes. The dates are stored first, since both showDates() and
// refresh() read them from the members. An empty optional leaves that side of the period open, and
// passing two of them clears it.
void AccountsPage::setPeriod(const std::optional<QDate>& start, const std::optional<QDate>& end) {
    start_ = start;
    end_ = end;
    showDates();
    refresh();
}

void AccountsPage::showDates() {
    fromButton_->setText(start_ ? QStringLiteral("من ") + dayText(*start_) : QStringLiteral("من"));
    toButton_->setText(end_ ? QStringLiteral("إلى ") + dayText(*end_) : QStringLiteral("إلى"));
    // With either end set there is something to clear, so one date is enough to show the button.
    clearPeriod_->setVisible(start_ || end_);
}

void AccountsPage::pickDate(bool start) {
    // Today comes from the injected clock rather than the system, converted to local time so that
    // the day is the user's. It is only the calendar's starting point when no date is set on that
    // side.
    const QDate today = QDateTime::fromMSecsSinceEpoch(clock_->nowMillis()).toLocalTime().date();
    const std::optional<QDate>& current = start ? start_ : end_;
    const std::optional<QDate> day = pickDay(
        this, start ? QStringLiteral("من") : QStringLiteral("إلى"), current.value_or(today));
    if (!day) return;
    // Only the picked side changes; the other is passed on as it stands.
    if (start)
        setPeriod(day, end_);
    else
        setPeriod(start_, day);
}

// Starts a background read of the balances for the current period. load_ ties successive reads
// together, so that when the period changes quickly the newest request is the one that counts. The
// range is copied into the task, which therefore never reads the page's members while they may be
// changing.
void AccountsPage::refresh() {
    // The previous table (or error) stays until the new read completes.
    const LocalPeriod range = period();
    runLatest(
        this, load_,
        [&operations = operations_, range] {
            return operations.journalReads().accountBalances(range.from, range.to);
        },
        [this](std::vector<AccountBalance> balances) { show(std::move(balances)); },
        [this](const QString& error) {
            // The failure text replaces the whole content, filters included. The header lies
            // outside the stack, so its refresh button remains available for another attempt.
            failure_->setText(QStringLiteral("تعذر تحميل الأرصدة: ") + error);
            stack_->setCurrentIndex(1);
            Q_EMIT loaded();
        });
}

// Takes over a completed read. The vector becomes shared and constant, so the model can hold it
// too, and an older one is freed when its last holder lets go. The cards total all accounts read,
// whatever the filters, so filtering never makes the books look unbalanced. loaded() is emitted
// last, when cards and table already show the new data.
void AccountsPage::show(std::vector<AccountBalance> balances) {
    balances_ = std::make_shared<const std::vector<AccountBalance>>(std::move(balances));
    const AccountCards cards = accountCards(*balances_);
    debitCard_->setValue(moneyText(cards.debitMinor));
    creditCard_->setValue(moneyText(cards.creditMinor));
    differenceCard_->setValue(moneyText(cards.differenceMinor()));
    // An empty style sheet removes the red left by an earlier read that did not balance.
    differenceCard_->setStyleSheet(
        cards.balanced() ? QString()
                         : QStringLiteral("QLabel[textStyle=\"statValue\"] { color: %1; }")
                               .arg(color::danger.name()));
    setStatus(statusCard_, cards.balanced());
    stack_->setCurrentIndex(2);
    relist();
    Q_EMIT loaded();
}

// Applies the current filters to the balances in memory, without a new read. It runs on each
// filter change and at the end of show(), so filters chosen earlier carry over to fresh data.
void AccountsPage::relist() {
    if (!balances_) return;
    // The values are positional and must follow the field order of AccountFilter: search, type,
    // hideZero, postableOnly. The last two are both bool, so swapping them would still compile.
    AccountFilter filter{search_->query(), type_->currentData().toString(), hideZero_->isChecked(),
                         postableOnly_->isChecked()};
    std::vector<int> rows = listedAccounts(*balances_, filter);
    countLabel_->setText(QString::number(rows.size()) + QStringLiteral(" حساب"));
    // The same pointer goes to the model along with the new indexes, which keeps the two in step.
    model_->show(balances_, std::move(rows));
}

void AccountsPage::exportRows() {
    if (!balances_) return;
    AccountFilter filter{search_->query(), type_->currentData().toString(), hideZero_->isChecked(),
                         postableOnly_->isChecked()};
    // The text is built here on the calling thread from the present filters, so the file matches
    // the listed accounts and the task needs only the finished string and the time.
    const QString text = trialBalanceCsv(*balances_, listedAccounts(*balances_, filter));
    const int64_t now = clock_->nowMillis();
    // A failed write or file manager shows nothing on the page.
    runAsync(
        this,
        [text, now] {
            // The path is derived from the time taken at the click, and the file is revealed only
            // after it has been written.
            const QString path = csv::exportPath(QStringLiteral("trial_balance_"), now);
            csv::writeFile(path, text);
            platform::Shell::instance().revealFile(path);
        },
        [] {}, [](const QString&) {});
}

void AccountsPage::showLedger(int row) {
    // A copy, not a reference: the callback below runs later, and by then a refresh may have
    // replaced the model's balances.
    const LocalAccount account = model_->balance(row).account;
    // The page owns the ledger while the first page is being read. Ownership then moves to the
    // dialog, or the failure callback deletes the ledger.
    auto* ledger = new LedgerModel(operations_, account.id, period(), this);
    // Captured for the count below, so that it covers the same period as the lines even if the
    // page's dates change meanwhile.
    const LocalPeriod range = period();
    // A failed read opens no dialog and shows nothing.
    ledger->start(
        [this, ledger, account, range] {
            auto* dialog = new QDialog(this);
            dialog->setAttribute(Qt::WA_DeleteOnClose);
            dialog->setObjectName(QStringLiteral("ledgerDialog"));
            dialog->setWindowTitle(QStringLiteral("دفتر الأستاذ — ") + account.code);
            // From here the dialog owns the model. As the dialog deletes itself on closing, the
            // model goes with it rather than piling up under the page.
            ledger->setParent(dialog);
            auto* column = new QVBoxLayout(dialog);
            auto* title = dialogTitle(
                glyph::menuBook,
                QStringLiteral("دفتر الأستاذ — ") + account.code + u' ' + account.name, dialog);
            auto* count = new QLabel(dialog);
            count->setObjectName(QStringLiteral("lineCount"));
            count->setProperty("textStyle", "secondary");
            title->addWidget(count);
            auto* close = new IconButton(glyph::close, QStringLiteral("إغلاق"), dialog);
            connect(close, &QToolButton::clicked, dialog, &QDialog::accept);
            title->addWidget(close);
            column->addLayout(title);
            // The first page has been read by now, so zero rows means that the period has no
            // lines. No table and no count query are needed then.
            if (ledger->rowCount() == 0) {
                auto* none =
                    new QLabel(QStringLiteral("لا توجد حركات خلال الفترة المحددة."), dialog);
                none->setObjectName(QStringLiteral("noLines"));
                none->setAlignment(Qt::AlignCenter);
                column->addWidget(none, 1);
                count->setText(QStringLiteral("0 حركة"));
            } else {
                auto* view = new QTableView(dialog);
                view->setObjectName(QStringLiteral("ledgerTable"));
                // Attaching the model lets the view ask for further pages through canFetchMore()
                // and fetchMore() as the user scrolls.
                view->setModel(ledger);
                view->verticalHeader()->hide();
                view->setWordWrap(false);
                view->setTextElideMode(Qt::ElideRight);
                view->setSelectionBehavior(QAbstractItemView::SelectRows);
                for (int c : {LedgerModel::DebitColumn, LedgerModel::CreditColumn})
                    view->setItemDelegateForColumn(c, new MoneyDelegate(view));
                view->horizontalHeader()->setSectionResizeMode(LedgerModel::DescriptionColumn,
                                                               QHeaderView::Stretch);
                column->addWidget(view, 1);
                // The count is read apart, so the first page shows without waiting for it.
                runAsync(
                    count,
                    [&operations = operations_, id = account.id, range] {
                        return operations.journalReads().accountLedgerCount(id, range.from,
                                                                            range.to);
                    },
                    [count](int64_t n) {
                        // Until the count arrives the label is blank, and it stays so if that read
                        // fails; the table does not depend on it.
                        count->setText(QString::number(n) + QStringLiteral(" حركة"));
                    },
                    [](const QString&) {});
            }
            dialog->resize(900, 560);
            // open() returns at once, unlike exec(), so the signal below is emitted while the
            // dialog is showing.
            dialog->open();
            Q_EMIT ledgerOpened(dialog);
        },
        [ledger](const QString&) { ledger->deleteLater(); });
}

LedgerModel::LedgerModel(OperationsRepository& operations, QString accountId, LocalPeriod period,
                         QObject* parent)
    : QAbstractTableModel(parent),
      operations_(operations),
      accountId_(std::move(accountId)),
      period_(std::move(period)) {}

// Reads the first page; exactly one of the two callbacks follows. It must be called on a fresh
// model, because readPage() drops the request and both callbacks if a read is running or the
// ledger is complete.
void LedgerModel::start(std::function<void()> ready, std::function<void(const QString&)> failed) {
    readPage(std::move(ready), std::move(failed));
}

// Appends the next page of lines. Each request continues after the last line held, identified by
// entry date and line id, instead of by a row offset. The id separates lines of the same date, and
// lines added earlier in the ledger meanwhile do not shift the next page. On an empty model the
// position is unset, which asks for the start.
void LedgerModel::readPage(std::function<void()> ready,
                           std::function<void(const QString&)> failed) {
    if (reading_ || complete_) return;
    // Set before the task starts, so a second request from the view cannot fetch the same page
    // twice.
    reading_ = true;
    std::optional<LedgerPosition> after;
    if (!lines_.empty())
        after =
            LedgerPosition{lines_.back().entry.entryDate.toSecsSinceEpoch(), lines_.back().line.id};
    runAsync(
        this,
        [&operations = operations_, id = accountId_, period = period_, after] {
            return operations.journalReads().accountLedgerPage(id, period.from, period.to, after,
                                                               kPageSize);
        },
        [this, ready](std::vector<AccountLedgerLine> page) {
            reading_ = false;
            // A page shorter than kPageSize is the last. When the number of lines is an exact
            // multiple, the last full page leaves this false and one more read returns an empty
            // page, which ends the ledger.
            complete_ = page.size() < static_cast<size_t>(kPageSize);
            // An empty page must skip the insertion, as beginInsertRows() needs a last row not
            // before the first.
            if (!page.empty()) {
                const int first = static_cast<int>(lines_.size());
                // The bounds are inclusive: with 200 lines held and 50 arriving, rows 200 to 249
                // are announced.
                beginInsertRows({}, first, first + static_cast<int>(page.size()) - 1);
                for (auto& line : page) lines_.push_back(std::move(line));
                endInsertRows();
            }
            // Called after the rows are in place, so the callback can rely on rowCount(). Pages
            // fetched by scrolling pass no callback, hence the test.
            if (ready) ready();
        },
        [this, failed](const QString& error) {
            reading_ = false;
            // Stops paging after an error, so the view does not keep repeating a failing read.
            // Lines already loaded stay visible.
            complete_ = true;
            if (failed) failed(error);
        });
}

// False during a read as well as at the end, so the view does not ask again while a page is on its
// way.
bool LedgerModel::canFetchMore(const QModelIndex& parent) const {
    return !parent.isValid() && !complete_ && !reading_;
}

void LedgerModel::fetchMore(const QModelIndex& parent) {
    if (!parent.isValid()) readPage({}, {});
}

int LedgerModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(lines_.size());
}

int LedgerModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant LedgerModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const AccountLedgerLine& l = line(index.row());
    switch (index.column()) {
        case DateColumn:
            if (role == Qt::DisplayRole) return dayText(l.entry.entryDate);
            break;
        case NumberColumn:
            if (role == Qt::DisplayRole) return l.entry.entryNumber;
            break;
        case DescriptionColumn:
            if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
                // A line without a description of its own shows that of its journal entry. The
                // tooltip gives the same text in full, since the cell may be cut short.
                return l.line.description.isEmpty() ? l.entry.description : l.line.description;
            }
            break;
        case SourceColumn:
            if (role == Qt::DisplayRole) return journalSourceWords(l.entry.sourceType);
            break;
        case DebitColumn:
            // As in AccountModel, EditRole holds raw minor units and DisplayRole the formatted
            // amount.
            if (role == Qt::EditRole) return qlonglong(l.line.debitMinor);
            if (role == Qt::DisplayRole) return moneyText(l.line.debitMinor);
            break;
        case CreditColumn:
            if (role == Qt::EditRole) return qlonglong(l.line.creditMinor);
            if (role == Qt::DisplayRole) return moneyText(l.line.creditMinor);
            break;
        default:
            break;
    }
    return {};
}

QVariant LedgerModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    // The order must match the columns handled in data(); a section past the end gets an empty
    // title.
    static const QStringList titles{
        QStringLiteral("التاريخ"), QStringLiteral("رقم القيد"), QStringLiteral("البيان"),
        QStringLiteral("المصدر"),  QStringLiteral("مدين"),      QStringLiteral("دائن"),
    };
    return titles.value(section);
}

}  // namespace tavro::back_office
