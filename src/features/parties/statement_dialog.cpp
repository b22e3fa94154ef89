/*
 * Shows one party's statement for a period and exports what is shown. Choosing a bound stores it
 * and calls load, which reads in the background and ends in present or showFailure. Those two keep
 * the cards, the table model and shown_ in step, and shown_ is what an export copies.
 * updateButtons derives the state of both export buttons from shown_, failed_ and busy_, so it has
 * to follow each change of them. The widgets must all exist before the first load.
 */
#include "features/parties/statement_dialog.h"

#include "core/text/money_text.h"
#include "features/operations/operations_repository.h"
#include "features/operations/parties/supplier_reads.h"
#include "features/parties/party_form_parts.h"
#include "ui/busy_button.h"
#include "ui/card.h"
#include "ui/icon_button.h"
#include "ui/icons.h"
#include "ui/paged_table.h"
#include "ui/progress_ring.h"
#include "ui/screen_parts.h"
#include "ui/snack_bar.h"
#include "ui/stat_card.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace tavro::parties {

namespace {

constexpr char16_t kCalendarGlyph = 0xe935;

const QString kPreparing = QStringLiteral("جارٍ التجهيز...");
const QString kPrint = QStringLiteral("طباعة التقرير");

}  // namespace

StatementModel::StatementModel(QObject* parent) : QAbstractTableModel(parent) {}

// The reset pair tells attached views to drop their old indexes and row count; swapping the vector
// outside it would leave them with rows that no longer exist.
void StatementModel::setLines(std::vector<CustomerStatementLine> lines) {
    beginResetModel();
    lines_ = std::move(lines);
    endResetModel();
}

int StatementModel::rowCount(const QModelIndex& parent) const {
    // A valid parent is a cell, and cells of a flat table have no children, so both counts are 0
    // there.
    return parent.isValid() ? 0 : int(lines_.size());
}

int StatementModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant StatementModel::data(const QModelIndex& index, int role) const {
    // The row is checked against the current lines because it is used directly as a vector index
    // below.
    if (!index.isValid() || index.row() >= int(lines_.size())) return {};
    const CustomerStatementLine& line = lines_[size_t(index.row())];
    // The comparison relies on the order of the Column enum: Debit, Credit and Balance come last
    // and align left, while Date, Reference and Description align right.
    if (role == Qt::TextAlignmentRole)
        return index.column() >= Debit ? QVariant(Qt::AlignLeft | Qt::AlignVCenter)
                                       : QVariant(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole) return {};
    switch (index.column()) {
        case Date:
            return statementDateText(line.date);
        case Reference:
            return line.reference;
        case Description:
            return line.description;
        case Debit:
            return moneyText(line.debitMinor);
        case Credit:
            return moneyText(line.creditMinor);
        case Balance:
            return moneyText(line.balanceMinor);
    }
    return {};
}

QVariant StatementModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    // The titles stand in the order of the Column enum, since the section number indexes them. A
    // new or moved column has to change here, in the enum and in data together.
    static const QString titles[] = {QStringLiteral("التاريخ"), QStringLiteral("المرجع"),
                                     QStringLiteral("البيان"),  QStringLiteral("مدين"),
                                     QStringLiteral("دائن"),    QStringLiteral("الرصيد")};
    return section >= 0 && section < ColumnCount ? titles[section] : QVariant();
}

StatementDayBounds statementDayBounds(const QDate& today) {
    // The last day is a fixed 365 days on, so 2025-03-07 gives 2026-03-07, while a span holding a
    // 29 February ends one date earlier: 2027-03-10 gives 2028-03-09.
    return {QDate(2000, 1, 1), today.addDays(365)};
}

// An absent clock is replaced by the system one, so clock_ can be used without a check. The
// repository is held by reference and also used by the background reads, so it must outlive them
// as well as the dialog.
CustomerStatementDialog::CustomerStatementDialog(LocalParty party, OperationsRepository& operations,
                                                 bool isSupplier, QWidget* parent,
                                                 std::shared_ptr<Clock> clock, StatementSetup setup)
    : QDialog(parent),
      party_(std::move(party)),
      operations_(operations),
      isSupplier_(isSupplier),
      clock_(clock ? std::move(clock) : Clock::system()),
      setup_(std::move(setup)) {
    setObjectName(QStringLiteral("statementDialog"));
    // Reads party_ and not the party parameter, which has been moved from by now.
    const QString title = QStringLiteral("كشف حساب ") +
                          (isSupplier_ ? QStringLiteral("المورد") : QStringLiteral("العميل")) +
                          QStringLiteral(" — ") + party_.name;
    setWindowTitle(title);
    setModal(true);
    resize(1050, 720);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 18);
    column->setSpacing(14);

    auto* top = new QHBoxLayout;
    top->setSpacing(10);
    top->addWidget(ui::iconDisc(ui::glyph::wallet, ui::color::primary, 40, this));
    auto* heading = new QLabel(title, this);
    heading->setObjectName(QStringLiteral("statementTitle"));
    QFont big = heading->font();
    big.setPointSizeF(20);
    big.setBold(true);
    heading->setFont(big);
    top->addWidget(heading, 1);
    fromButton_ = new QPushButton(ui::glyphIcon(ui::glyph::dateRange, ui::color::primary),
                                  QStringLiteral("من البداية"), this);
    fromButton_->setObjectName(QStringLiteral("fromButton"));
    connect(fromButton_, &QPushButton::clicked, this, [this] { pick(true); });
    top->addWidget(fromButton_);
    toButton_ = new QPushButton(ui::glyphIcon(kCalendarGlyph, ui::color::primary),
                                QStringLiteral("حتى اليوم"), this);
    toButton_->setObjectName(QStringLiteral("toButton"));
    connect(toButton_, &QPushButton::clicked, this, [this] { pick(false); });
    top->addWidget(toButton_);
    auto* close = new ui::IconButton(ui::glyph::close, QStringLiteral("إغلاق"), this);
    close->setObjectName(QStringLiteral("closeButton"));
    connect(close, &QAbstractButton::clicked, this, &QDialog::reject);
    top->addWidget(close);
    column->addLayout(top);
    column->addWidget(new ui::Divider(this));

    // The ring until the first statement, then the preview; a failure shows in the table.
    body_ = new QStackedWidget(this);
    auto* waiting = new QWidget(body_);
    auto* waitingColumn = new QVBoxLayout(waiting);
    waitingColumn->addWidget(new ui::ProgressRing(36, waiting), 0, Qt::AlignCenter);
    // The order of the two addWidget calls on body_ matters: the ring becomes page 0 and the
    // preview page 1, and present and showFailure switch to the preview by that number.
    body_->addWidget(waiting);
    auto* preview = new QWidget(body_);
    auto* previewColumn = new QVBoxLayout(preview);
    previewColumn->setContentsMargins(0, 0, 0, 0);
    previewColumn->setSpacing(14);
    auto* cards = new QHBoxLayout;
    cards->setSpacing(12);
    opening_ = new ui::StatCard(ui::glyph::history, QStringLiteral("الرصيد السابق"), {}, preview);
    debit_ = new ui::StatCard(ui::glyph::arrowUpward, QStringLiteral("إجمالي المدين"), {}, preview);
    credit_ =
        new ui::StatCard(ui::glyph::arrowDownward, QStringLiteral("إجمالي الدائن"), {}, preview);
    closing_ = new ui::StatCard(ui::glyph::balance, QStringLiteral("الرصيد النهائي"), {}, preview);
    closing_->setObjectName(QStringLiteral("closingCard"));
    // The rule is tied to the object name, so the background colours the card and does not spread
    // to the labels inside it. Renaming the card means changing the selector too.
    closing_->setStyleSheet(QStringLiteral("#closingCard { background: %1; }")
                                .arg(ui::lightShade(ui::color::success).name()));
    opening_->setObjectName(QStringLiteral("openingCard"));
    debit_->setObjectName(QStringLiteral("debitCard"));
    credit_->setObjectName(QStringLiteral("creditCard"));
    for (auto* card : {opening_, debit_, credit_, closing_}) cards->addWidget(card, 1);
    previewColumn->addLayout(cards);
    model_ = new StatementModel(this);
    table_ = new ui::PagedTable(preview);
    table_->setObjectName(QStringLiteral("statementTable"));
    table_->setModel(model_);
    table_->setPagerVisible(false);
    // One page of 1 << 30 rows (1,073,741,824) keeps the whole statement on a single page, which
    // is why the pager can stay hidden.
    table_->setPageSizes({1 << 30}, 1 << 30);
    table_->setEmptyText(QStringLiteral("لا توجد حركات في هذه الفترة."));
    auto* header = table_->view()->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Stretch);
    header->setSectionResizeMode(StatementModel::Description, QHeaderView::Stretch);
    previewColumn->addWidget(table_, 1);
    body_->addWidget(preview);
    column->addWidget(body_, 1);

    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    save_ = new QPushButton(QStringLiteral("حفظ PDF"), this);
    save_->setObjectName(QStringLiteral("savePdfButton"));
    save_->setProperty("outlined", true);
    connect(save_, &QPushButton::clicked, this, [this] { exportPdf(false); });
    actions->addWidget(save_);
    print_ = new ui::BusyButton(kPrint, ui::glyph::print, this);
    print_->setObjectName(QStringLiteral("printButton"));
    connect(print_, &QPushButton::clicked, this, [this] { exportPdf(true); });
    actions->addWidget(print_);
    column->addLayout(actions);

    // Nothing has been read yet, so this disables both export buttons until present enables them.
    updateButtons();
    // Comes last because its answer fills the cards, the model and the stack built above.
    load();
}

QDate CustomerStatementDialog::today() const {
    // Converts to local time before taking the date. At 22:30 UTC in a zone three hours ahead it
    // is already 01:30 of the next day, and that later day is the one wanted.
    return clock_->nowUtc().toLocalTime().date();
}

// The button's caption becomes the chosen day, replacing the text for an open start. The caption
// changes at once, the table only when the new answer arrives.
void CustomerStatementDialog::setFrom(const QDate& day) {
    from_ = day;
    fromButton_->setText(statementDateText(day));
    load();
}

void CustomerStatementDialog::setTo(const QDate& day) {
    to_ = day;
    toButton_->setText(statementDateText(day));
    load();
}

void CustomerStatementDialog::pick(bool from) {
    // The picker starts on the bound's current day, or on today while that bound is still open.
    const QDate start = (from ? from_ : to_).value_or(today());
    const auto bounds = statementDayBounds(today());
    const auto day = pickDay(this, from ? QStringLiteral("من") : QStringLiteral("إلى"), start,
                             {bounds.first, bounds.last});
    // A cancelled picker keeps the old bound and starts no new read.
    if (!day) return;
    if (from)
        setFrom(*day);
    else
        setTo(*day);
}

void CustomerStatementDialog::load() {
    // The service reads a bound as its whole local day.
    const std::optional<QDateTime> from = from_ ? std::optional(from_->startOfDay()) : std::nullopt;
    // A bound that was never chosen stays empty and is passed on as an open end of the period.
    const std::optional<QDateTime> to = to_ ? std::optional(to_->startOfDay()) : std::nullopt;
    OperationsRepository& operations = operations_;
    // The read captures copies of the party, the kind and the bounds, so later picks cannot alter
    // one that is under way. load_ ties the successive requests together, so the answer to an
    // earlier pick does not overwrite a later one.
    runLatest(
        this, load_,
        [&operations, party = party_, supplier = isSupplier_, from, to] {
            return supplier ? operations.suppliers().supplierStatement(from, party, to)
                            : operations.customerHistory().customerStatement(from, party, to);
        },
        [this](CustomerStatement statement) { present(std::move(statement)); },
        [this](const QString& error) { showFailure(error); });
}

// The steps clear any earlier failure first, then fill the cards and rows from the same statement,
// so totals and lines belong together.
void CustomerStatementDialog::present(CustomerStatement statement) {
    failed_ = false;
    opening_->setValue(moneyText(statement.openingBalanceMinor));
    debit_->setValue(moneyText(statement.totalDebitMinor()));
    credit_->setValue(moneyText(statement.totalCreditMinor()));
    closing_->setValue(moneyText(statement.closingBalanceMinor));
    table_->clearFailure();
    // The rows are copied because the whole statement is moved into shown_ on the next step, where
    // an export needs its lines again.
    model_->setLines(statement.lines);
    shown_ = std::move(statement);
    body_->setCurrentIndex(1);
    updateButtons();
}

void CustomerStatementDialog::showFailure(const QString& error) {
    // Nothing that was shown can be exported any more: the period it answered is gone.
    failed_ = true;
    shown_.reset();
    model_->setLines({});
    for (auto* card : {opening_, debit_, credit_, closing_}) card->setValue({});
    table_->showFailure(error);
    // A failure of the very first read also has to leave the ring page, or the error text in the
    // table would stay hidden behind it.
    body_->setCurrentIndex(1);
    updateButtons();
}

void CustomerStatementDialog::updateButtons() {
    // Both buttons share one condition, so saving and printing cannot overlap. A load that fails
    // during an export leaves them disabled afterwards too, because shown_ is then empty.
    const bool ready = shown_.has_value() && !failed_ && !busy_;
    save_->setEnabled(ready);
    print_->setText(busy_ ? kPreparing : kPrint);
    print_->setEnabled(ready);
}

void CustomerStatementDialog::exportPdf(bool print) {
    // Checked again here because the statement is dereferenced below and a second export must not
    // start during the first.
    if (!shown_ || busy_) return;
    busy_ = true;
    updateButtons();
    runAsync(
        this,
        [statement = *shown_, supplier = isSupplier_, day = today(), print, setup = setup_] {
            return exportStatement(statement, supplier, day, print, setup);
        },
        [this, print](const QString& path) {
            busy_ = false;
            updateButtons();
            ui::SnackBar::show(this,
                               print ? QStringLiteral("تم فتح التقرير؛ اختر الطباعة من عارض PDF.")
                                     : QStringLiteral("تم حفظ التقرير في: ") + path);
        },
        [this](const QString& error) {
            busy_ = false;
            updateButtons();
            ui::SnackBar::show(this, QStringLiteral("تعذر إنشاء التقرير: ") + error);
        });
}

}  // namespace tavro::parties
