/*
 * Builds the account window of one customer, fills it from repository reads and starts the writes
 * its buttons and menus offer. The constructor lays out header, summary and tabs first, because
 * reload then sets busy flags and pages on those widgets. Each read turns its records into text
 * rows for an AccountRowsModel, and payments and cheques also keep the records, so a menu can find
 * one by its row number. Writes go through one helper that raises the refresh counter and reloads
 * on success, or shows the error. Cell texts and action flags travel together, and the delegate
 * draws a button or a dash from the flag.
 */
#include "features/parties/customer_account_dialog.h"

#include "core/domain/statuses.h"
#include "core/sync/sync_engine.h"
#include "core/text/money_text.h"
#include "core/text/typed_amount.h"
#include "features/operations/operations_repository.h"
#include "features/operations/parties/customer_payment_service.h"
#include "features/operations/parties/receivable_service.h"
#include "features/parties/catalog_list.h"
#include "features/parties/customer_catalog_list.h"
#include "features/parties/statement_dialog.h"
#include "ui/card.h"
#include "ui/icon_button.h"
#include "ui/icons.h"
#include "ui/paged_table.h"
#include "ui/screen_parts.h"
#include "ui/snack_bar.h"
#include "ui/stat_card.h"
#include "ui/table_delegates.h"
#include "ui/theme.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <cmath>

namespace tavro::parties {

namespace {

const QString kDash = QStringLiteral("—");
// Seven days of 86,400 seconds, the time from now to the date of a new promise.
constexpr int64_t kWeekSeconds = 604800;
// Thirty days of 86,400 seconds, the time from now to the first due date of a new plan.
constexpr int64_t kThirtyDaysSeconds = 2592000;

// An absent text and a present but empty one both read as the dash, so a cell filled through here
// is not left blank.
QString orDash(const std::optional<QString>& text) {
    return text && !text->isEmpty() ? *text : kDash;
}

// The action cell of a row: the row menu's button where the model offers it, else "—".
class ActionCellDelegate : public ui::RowMenuDelegate {
  public:
    using RowMenuDelegate::RowMenuDelegate;
    // Without an offered action the plain delegate paints the model's display text, which is the
    // dash. With one, that text is empty and the row menu's button is drawn.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        if (index.data(AccountRowsModel::ActionRole).toBool())
            RowMenuDelegate::paint(painter, option, index);
        else
            QStyledItemDelegate::paint(painter, option, index);
    }

  protected:
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override {
        // Returning false leaves the event unhandled, so a click on a dash cell never reaches the
        // base class that handles the row menu. The test must stay the same as the one in paint,
        // or a cell would show a button that does nothing.
        if (!index.data(AccountRowsModel::ActionRole).toBool()) return false;
        return RowMenuDelegate::editorEvent(event, model, option, index);
    }
};

// A small input dialog of labelled fields; the texts as typed, or none when dismissed.
std::optional<QStringList> askTexts(QWidget* parent, const QString& title,
                                    const std::vector<std::pair<QString, QString>>& fields,
                                    const QString& okText) {
    // The dialog lives on the stack and owns its widgets, so they go when this function returns.
    // The line edits may therefore be read only before that, and their texts leave as copies.
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("accountInput"));
    dialog.setWindowTitle(title);
    auto* column = new QVBoxLayout(&dialog);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(10);
    column->addLayout(ui::dialogTitle(0, title, &dialog));
    // Kept in the order of the fields, which is how callers address the answers: the first field
    // comes back at index 0.
    std::vector<QLineEdit*> edits;
    for (const auto& [label, initial] : fields) {
        auto* caption = new QLabel(label, &dialog);
        caption->setProperty("textStyle", "fieldLabel");
        column->addWidget(caption);
        auto* edit = new QLineEdit(initial, &dialog);
        edit->setMinimumWidth(320);
        column->addWidget(edit);
        edits.push_back(edit);
    }
    auto* buttons = new QDialogButtonBox(&dialog);
    buttons->addButton(QStringLiteral("إلغاء"), QDialogButtonBox::RejectRole);
    buttons->addButton(okText, QDialogButtonBox::AcceptRole);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    column->addWidget(buttons);
    // Blocks in a nested event loop until the user answers. Other events, such as the answer of a
    // running read, can still arrive meanwhile.
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    // One text per field, untrimmed and unchecked, so a caller can index up to its own number of
    // fields. An empty field gives an empty string, not a missing entry.
    QStringList out;
    for (auto* edit : edits) out << edit->text();
    return out;
}

}  // namespace

// Refusing the decimal comma is the only choice made here; the parsing itself is typedAmount's,
// and the result is in minor units.
int64_t dotOnlyAmountMinor(const QString& text) {
    return typedAmount(text, AmountKind::Money, DecimalComma::Refused);
}

int64_t wholeCount(const QString& text) {
    bool ok = false;
    // Outer spaces are dropped, then the whole text must be a base-10 integer: " 12 " gives 12,
    // while "3.5", an empty text and a number too large for 64 bits give 0. A minus sign parses,
    // so "-2" gives -2.
    const qlonglong n = text.trimmed().toLongLong(&ok, 10);
    return ok ? n : 0;
}

// Decides only whether the row's menu lists the reversal; the receipt is offered whatever the
// status.
bool canReverse(const LocalCustomerPayment& payment) {
    return payment.status == status::kPosted;
}

// Used twice: for the flag that draws the button when rows are built, and again when the menu
// opens. Both must agree, or a button would open an empty menu.
bool offersChequeMenu(const LocalReceivedCheck& check) {
    return check.status == status::kPending;
}

// An actionColumn of -1 means the tab has no action cell, since no valid index has that column.
AccountRowsModel::AccountRowsModel(QStringList headers, int actionColumn, QObject* parent)
    : QAbstractTableModel(parent), headers_(std::move(headers)), actionColumn_(actionColumn) {}

void AccountRowsModel::setRows(std::vector<QStringList> rows, std::vector<bool> actions) {
    // Rows and flags are replaced inside one reset, so a view never pairs new rows with the flags
    // of the old ones. The reset also makes views drop their indexes into the old rows.
    beginResetModel();
    rows_ = std::move(rows);
    actions_ = std::move(actions);
    endResetModel();
}

void AccountRowsModel::clear() {
    // The flags fall back to their empty default, so they are cleared along with the rows.
    setRows({});
}

int AccountRowsModel::rowCount(const QModelIndex& parent) const {
    // A valid parent would be a cell, and cells of a flat table have no children, hence 0. The
    // column count follows the same rule.
    return parent.isValid() ? 0 : int(rows_.size());
}

int AccountRowsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(headers_.size());
}

QVariant AccountRowsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(rows_.size())) return {};
    const bool action = index.column() == actionColumn_;
    // A flag list shorter than the rows, or empty, counts as no action for the rows it does not
    // reach, so tabs without actions need not supply one.
    const bool offered = action && size_t(index.row()) < actions_.size() && actions_[index.row()];
    // Answered before the display role is considered, and for every column; outside the action
    // column it is false.
    if (role == ActionRole) return offered;
    if (role == Qt::ToolTipRole && offered) return QStringLiteral("إجراءات");
    if (role != Qt::DisplayRole) return {};
    // The action cell ignores the row's own text: an offered action returns nothing, leaving the
    // cell to the button, and the rest return the dash.
    if (action) return offered ? QVariant() : QVariant(kDash);
    const QStringList& row = rows_[size_t(index.row())];
    // A row with fewer texts than there are headers shows blanks at its end instead of reading
    // past the list.
    return index.column() < row.size() ? row[index.column()] : QString();
}

QVariant AccountRowsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Vertical headers get no text from the model, so rows are not numbered here.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    return section >= 0 && section < headers_.size() ? headers_[section] : QVariant();
}

// The party is held by value, but the repository is a reference and must outlive the dialog and
// the reads and writes it starts. A null sync is allowed and skips the synchronisation after a
// write; a null clock is replaced by the system one.
CustomerAccountDialog::CustomerAccountDialog(LocalParty party, OperationsRepository& operations,
                                             SyncEngine* sync, QWidget* parent,
                                             std::shared_ptr<Clock> clock,
                                             PaymentReceiptSetup receipt)
    : QDialog(parent),
      party_(std::move(party)),
      operations_(operations),
      sync_(sync),
      clock_(clock ? std::move(clock) : Clock::system()),
      receipt_(std::move(receipt)) {
    setObjectName(QStringLiteral("customerAccountDialog"));
    setWindowTitle(party_.name);
    setModal(true);
    resize(1100, 700);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 18);
    column->setSpacing(14);
    column->addWidget(buildHeader());
    column->addWidget(buildSummary());
    column->addWidget(buildTabs(), 1);
    // Must come after the three build calls, which create the stack, models and tables that it
    // uses. False, as there was no write: every table is marked busy and the refresh counter stays
    // at 0.
    reload(false);
}

QWidget* CustomerAccountDialog::buildHeader() {
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(ui::iconDisc(ui::glyph::person, ui::color::primary, 48, header));
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    auto* name = new QLabel(party_.name, header);
    name->setObjectName(QStringLiteral("customerName"));
    name->setProperty("textStyle", "title");
    names->addWidget(name);
    auto* line = new QLabel(
        party_.code + QStringLiteral(" • ") + party_.phone.value_or(QStringLiteral("دون هاتف")) +
            QStringLiteral(" • ") + party_.address.value_or(QStringLiteral("دون عنوان")),
        header);
    line->setObjectName(QStringLiteral("customerLine"));
    line->setProperty("textStyle", "secondary");
    names->addWidget(line);
    row->addLayout(names, 1);
    auto* statement = new QPushButton(ui::glyphIcon(ui::glyph::print, ui::color::primary),
                                      QStringLiteral("كشف الحساب"), header);
    statement->setObjectName(QStringLiteral("statementButton"));
    statement->setProperty("variant", "outlined");
    connect(statement, &QPushButton::clicked, this, [this] {
        // Gets this dialog's clock, so the statement and the promise and plan dates rest on the
        // same time source. It runs modally, and nothing is read again when it closes.
        CustomerStatementDialog dialog(party_, operations_, false, this, clock_);
        dialog.exec();
    });
    row->addWidget(statement);
    auto* close = new ui::IconButton(ui::glyph::close, QStringLiteral("إغلاق"), header);
    close->setObjectName(QStringLiteral("closeButton"));
    connect(close, &QAbstractButton::clicked, this, &QDialog::reject);
    row->addWidget(close);
    return header;
}

QWidget* CustomerAccountDialog::buildSummary() {
    summaryStack_ = new QStackedWidget(this);
    summaryStack_->setObjectName(QStringLiteral("accountSummary"));
    auto* bar = new QProgressBar(summaryStack_);
    bar->setObjectName(QStringLiteral("summaryProgress"));
    // An equal minimum and maximum of 0 turns the bar into a busy indicator without a percentage.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedHeight(4);
    auto* waiting = new QWidget(summaryStack_);
    auto* waitingColumn = new QVBoxLayout(waiting);
    waitingColumn->addWidget(bar);
    waitingColumn->addStretch(1);
    // Added first, so it is page 0 and the one shown at the start. reload returns to page 0 after
    // a write, and showSummary switches to page 1, so the order of the two pages matters.
    summaryStack_->addWidget(waiting);

    auto* figures = new QWidget(summaryStack_);
    auto* column = new QVBoxLayout(figures);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto* cards = new QHBoxLayout;
    cards->setSpacing(12);
    // The order is shared with showSummary, which sets the values by position. One caption is
    // needed for each entry of cards_, as the loop below runs over that array's size.
    const std::pair<char16_t, QString> captions[] = {
        {ui::glyph::accountBalance, QStringLiteral("الرصيد")},
        {ui::glyph::schedule, QStringLiteral("المتأخر")},
        {ui::glyph::creditCard, QStringLiteral("سقف الائتمان")},
        {ui::glyph::wallet, QStringLiteral("المتاح")},
        {ui::glyph::trendingUp, QStringLiteral("المبيعات")}};
    for (size_t i = 0; i < cards_.size(); ++i) {
        cards_[i] = new ui::StatCard(captions[i].first, captions[i].second, {}, figures);
        cards_[i]->setObjectName(QStringLiteral("summaryCard%1").arg(i));
        cards->addWidget(cards_[i], 1);
    }
    column->addLayout(cards);
    auto* chips = new QHBoxLayout;
    chips->setSpacing(10);
    // From not yet due to the oldest debt, in the same order as the buckets in showSummary.
    // Swapping two entries in one place only would put amounts under the wrong age.
    const std::pair<QString, QColor> ageing[] = {
        {QStringLiteral("غير مستحق"), ui::color::ageingCurrent},
        {QStringLiteral("1–30"), ui::color::ageingUpTo30},
        {QStringLiteral("31–60"), ui::color::ageingUpTo60},
        {QStringLiteral("61–90"), ui::color::ageingUpTo90},
        {QStringLiteral("+90 يوم"), ui::color::ageingOver90}};
    for (size_t i = 0; i < chips_.size(); ++i) {
        auto* chip = new QFrame(figures);
        const QColor tint = ageing[i].second;
        chip->setObjectName(QStringLiteral("ageingChip%1").arg(i));
        // The id selector keeps the tint and rounding on the chip itself; a bare rule would also
        // reach the labels inside it. An alpha of 28 out of 255 is about 11 percent.
        chip->setStyleSheet(QStringLiteral("#ageingChip%1 { background: rgba(%2, %3, %4, 28); "
                                           "border-radius: 10px; }")
                                .arg(i)
                                .arg(tint.red())
                                .arg(tint.green())
                                .arg(tint.blue()));
        auto* chipRow = new QHBoxLayout(chip);
        chipRow->setContentsMargins(12, 8, 12, 8);
        chipRow->addWidget(new QLabel(ageing[i].first, chip));
        chipRow->addStretch(1);
        chips_[i] = new QLabel(chip);
        chips_[i]->setObjectName(QStringLiteral("ageingAmount%1").arg(i));
        chips_[i]->setStyleSheet(QStringLiteral("font-weight: bold; color: %1;").arg(tint.name()));
        chipRow->addWidget(chips_[i]);
        chips->addWidget(chip, 1);
    }
    column->addLayout(chips);
    summaryStack_->addWidget(figures);
    return summaryStack_;
}

QWidget* CustomerAccountDialog::summary() const {
    return summaryStack_;
}

QWidget* CustomerAccountDialog::buildTabs() {
    auto* tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("accountTabs"));
    tabs->setUsesScrollButtons(true);
    struct Spec {
        QString title;
        QStringList headers;
        // Index of the action column among the headers, or -1 for none.
        int action;
    };
    // Indexed by Tab, so the entries must follow the enum's order. An action index must match the
    // last header: payments have seven headers and use 6, cheques have six and use 5. Inserting a
    // column means moving the index and the row texts in reload too.
    const Spec specs[TabCount] = {
        {QStringLiteral("الفواتير"),
         {QStringLiteral("الرقم"), QStringLiteral("التاريخ"), QStringLiteral("الاستحقاق"),
          QStringLiteral("الإجمالي"), QStringLiteral("المدفوع"), QStringLiteral("المتبقي")},
         -1},
        {QStringLiteral("الديون"),
         {QStringLiteral("الرقم"), QStringLiteral("البيان"), QStringLiteral("التاريخ"),
          QStringLiteral("الاستحقاق"), QStringLiteral("القيمة"), QStringLiteral("الحالة")},
         -1},
        {QStringLiteral("الدفعات"),
         {QStringLiteral("الإيصال"), QStringLiteral("التاريخ"), QStringLiteral("الطريقة"),
          QStringLiteral("المرجع"), QStringLiteral("القيمة"), QStringLiteral("الحالة"),
          QStringLiteral("إجراء")},
         6},
        {QStringLiteral("الشيكات"),
         {QStringLiteral("رقم الشيك"), QStringLiteral("البنك"), QStringLiteral("الاستحقاق"),
          QStringLiteral("القيمة"), QStringLiteral("الحالة"), QStringLiteral("إجراء")},
         5},
        {QStringLiteral("الأقساط"),
         {QStringLiteral("القسط"), QStringLiteral("الاستحقاق"), QStringLiteral("القيمة"),
          QStringLiteral("المدفوع"), QStringLiteral("الحالة")},
         -1},
        {QStringLiteral("وعود السداد"),
         {QStringLiteral("التاريخ"), QStringLiteral("القيمة"), QStringLiteral("الحالة"),
          QStringLiteral("ملاحظات")},
         -1},
        {QStringLiteral("سجل النشاط"),
         {QStringLiteral("التاريخ"), QStringLiteral("العملية"), QStringLiteral("البيان")},
         -1}};
    for (int t = 0; t < TabCount; ++t) {
        auto* page = new QWidget(tabs);
        auto* column = new QVBoxLayout(page);
        column->setContentsMargins(0, 8, 0, 0);
        if (t == Installments || t == Promises) {
            auto* add = new QPushButton(
                ui::glyphIcon(ui::glyph::add, ui::color::primary),
                t == Installments ? QStringLiteral("خطة أقساط") : QStringLiteral("وعد سداد"), page);
            add->setObjectName(t == Installments ? QStringLiteral("planButton")
                                                 : QStringLiteral("promiseButton"));
            add->setFlat(true);
            // Takes t by value, because the loop variable has moved on by the time the button is
            // clicked.
            connect(add, &QPushButton::clicked, this,
                    [this, t] { t == Installments ? askPlan() : askPromise(); });
            // AlignAbsolute keeps the button at the physical right edge; without it, a
            // right-to-left layout would mirror AlignRight to the left.
            column->addWidget(add, 0, Qt::AlignRight | Qt::AlignAbsolute);
        }
        models_[t] = new AccountRowsModel(specs[t].headers, specs[t].action, this);
        tables_[t] = new ui::PagedTable(page);
        tables_[t]->setObjectName(QStringLiteral("accountTable%1").arg(t));
        tables_[t]->setModel(models_[t]);
        tables_[t]->setPagerVisible(false);
        // With the pager hidden there is no way to turn a page, so the page size is set to
        // 1,073,741,824 rows to keep all of them on the first.
        tables_[t]->setPageSizes({1 << 30}, 1 << 30);
        tables_[t]->setEmptyText(QStringLiteral("لا توجد بيانات."));
        // Numbers and dates as wide as their content; the texts share the rest.
        auto* header = tables_[t]->view()->horizontalHeader();
        // This sets every section at once and would undo a single section's mode, so it comes
        // before the line for column 0. That line needs the section to exist, hence the model is
        // attached earlier.
        header->setSectionResizeMode(QHeaderView::Stretch);
        header->setSectionResizeMode(0, QHeaderView::ResizeToContents);
        if (specs[t].action >= 0) {
            auto* menu = new ActionCellDelegate(tables_[t]->view());
            menu->setMenuBuilder([this, t](QMenu& m, const QModelIndex& index) {
                // The view's index may differ from the model's, so it is mapped back first. The
                // resulting row number is the position in payments_ or cheques_, which are filled
                // in the same order as the rows.
                const int row = tables_[t]->sourceIndex(index).row();
                // Only payments and cheques have an action column, so the other branch is always
                // cheques.
                if (t == Payments)
                    paymentMenu(m, row);
                else
                    chequeMenu(m, row);
            });
            tables_[t]->view()->setItemDelegateForColumn(specs[t].action, menu);
        }
        column->addWidget(tables_[t], 1);
        tabs->addTab(page, specs[t].title);
    }
    tabs->setCurrentIndex(0);
    return tabs;
}

bool CustomerAccountDialog::isLoaded() const {
    // Covers one read per tab plus the summary's, which sits in the extra slot at index TabCount.
    for (const auto& read : reads_)
        if (read.isWaiting()) return false;
    return true;
}

void CustomerAccountDialog::reload(bool afterWrite) {
    OperationsRepository& ops = operations_;
    const QString id = party_.id;
    // The summary and the tabs bound to the counter start again from their loading state; the
    // others keep their rows until the new ones arrive.
    if (afterWrite) {
        summaryStack_->setCurrentIndex(0);
        // Rows of these tabs are removed at once, so no menu can be opened on a payment or cheque
        // that the write has just changed. Invoices, debts and activity are read again too, but
        // without a busy mark.
        for (Tab t : {Payments, Cheques, Installments, Promises}) {
            models_[t]->clear();
            tables_[t]->setBusy(true);
        }
    } else {
        for (auto* table : tables_) table->setBusy(true);
    }
    // A failed read shows no message and changes nothing on screen: a busy table stays busy and
    // the summary stays on its progress bar.
    auto failedLeavesLoading = [](const QString&) {};
    runLatest(
        this, reads_[TabCount],
        // His row alone: the same figures as the whole catalogue's, without the others.
        [&ops, id] { return ops.customers().customerCatalogRow(id); },
        [this](const std::optional<CustomerCatalogRow>& row) { showSummary(row); },
        failedLeavesLoading);
    // Shared path of the tabs: fetch the records, turn them into rows, fill the model, then lift
    // the busy mark. The inner lambdas copy call, rowsOf and the id because they run after reload
    // has returned; only the repository is held by reference.
    auto read = [&](Tab tab, auto call, auto rowsOf) {
        runLatest(
            this, reads_[tab], [&ops, id, call] { return call(ops, id); },
            [this, tab, rowsOf](auto records) {
                auto [rows, actions] = rowsOf(records);
                models_[tab]->setRows(std::move(rows), std::move(actions));
                tables_[tab]->setBusy(false);
            },
            failedLeavesLoading);
    };
    using Rows = std::pair<std::vector<QStringList>, std::vector<bool>>;
    // The last column is computed, not read: a total of 5000 and 2000 paid leaves 3000 minor
    // units. No flags are filled, as this tab has no action column.
    read(
        Invoices,
        [](OperationsRepository& o, const QString& p) {
            return o.customerHistory().customerDocuments(p);
        },
        [](const std::vector<LocalDocument>& docs) {
            Rows out;
            for (const auto& d : docs)
                out.first.push_back({d.documentNumber, accountDateText(d.documentDate),
                                     accountDateText(d.dueDate), moneyText(d.totalMinor),
                                     moneyText(d.paidMinor),
                                     moneyText(d.totalMinor - d.paidMinor)});
            return out;
        });
    read(
        Debts,
        [](OperationsRepository& o, const QString& p) {
            return o.customerHistory().customerDebtHistory(p);
        },
        [](const std::vector<LocalCustomerDebt>& debts) {
            Rows out;
            for (const auto& d : debts)
                out.first.push_back({d.debtNumber, d.description, accountDateText(d.debtDate),
                                     accountDateText(d.dueDate), moneyText(d.amountMinor),
                                     d.status});
            return out;
        });
    read(
        Payments,
        [](OperationsRepository& o, const QString& p) {
            return o.customerHistory().customerPaymentHistory(p);
        },
        [this](const std::vector<LocalCustomerPayment>& payments) {
            // Stored in the same step that builds the rows, so row n of the table and payments_[n]
            // are the same payment. Sorting or filtering one without the other would open the menu
            // of a different payment.
            payments_ = payments;
            Rows out;
            for (const auto& p : payments) {
                out.first.push_back({p.paymentNumber, accountDateText(p.paymentDate),
                                     p.paymentMethod, orDash(p.reference), moneyText(p.amountMinor),
                                     p.status, QString()});
                // Every payment prints its receipt; the menu is always there.
                out.second.push_back(true);
            }
            return out;
        });
    read(
        Cheques,
        [](OperationsRepository& o, const QString& p) {
            return o.customerHistory().customerChecks(p);
        },
        [this](const std::vector<CustomerCheckRow>& cheques) {
            // Kept for chequeMenu under the same row-for-row rule as the payments.
            cheques_ = cheques;
            Rows out;
            for (const auto& c : cheques) {
                // The amount comes from the payment the cheque belongs to; the other texts come
                // from the cheque. The empty last text only holds the action column's place.
                out.first.push_back({c.check.checkNumber, c.check.bankName,
                                     accountDateText(c.check.dueDate),
                                     moneyText(c.payment.amountMinor), c.check.status, QString()});
                out.second.push_back(offersChequeMenu(c.check));
            }
            return out;
        });
    read(
        Installments,
        [](OperationsRepository& o, const QString& p) {
            return o.customerHistory().customerInstallments(p);
        },
        [](const std::vector<LocalCustomerInstallment>& rows) {
            Rows out;
            for (const auto& i : rows)
                out.first.push_back({QString::number(i.installmentNumber),
                                     accountDateText(i.dueDate), moneyText(i.amountMinor),
                                     moneyText(i.paidMinor), i.status});
            return out;
        });
    // The notes are optional and read as a dash when absent or empty.
    read(
        Promises,
        [](OperationsRepository& o, const QString& p) {
            return o.customerHistory().collectionPromises(p);
        },
        [](const std::vector<LocalCollectionPromise>& rows) {
            Rows out;
            for (const auto& p : rows)
                out.first.push_back({accountDateText(p.promisedDate),
                                     moneyText(p.promisedAmountMinor), p.status, orDash(p.notes)});
            return out;
        });
    read(
        Activity,
        [](OperationsRepository& o, const QString& p) {
            return o.customerHistory().customerActivity(p);
        },
        [](const std::vector<LocalAuditLog>& rows) {
            Rows out;
            for (const auto& a : rows)
                out.first.push_back({accountDateText(a.createdAt), a.action, a.description});
            return out;
        });
}

void CustomerAccountDialog::showSummary(const std::optional<CustomerCatalogRow>& row) {
    // A customer missing from the catalogue keeps the progress bar.
    if (!row) return;
    // The limit belongs to the party given at construction, while the other figures come from the
    // row just read. The available credit combines both.
    const int64_t limit = party_.creditLimitMinor;
    cards_[0]->setValue(moneyText(row->balanceMinor));
    cards_[1]->setValue(moneyText(row->overdueMinor));
    cards_[2]->setValue(moneyText(limit));
    cards_[3]->setValue(availableCreditText(limit, row->balanceMinor));
    cards_[4]->setValue(moneyText(row->salesMinor));
    const int64_t buckets[] = {row->currentMinor, row->overdue1To30Minor, row->overdue31To60Minor,
                               row->overdue61To90Minor, row->overdueOver90Minor};
    for (size_t i = 0; i < chips_.size(); ++i) chips_[i]->setText(moneyText(buckets[i]));
    // Last, so the figures appear only once every card and chip has its new value.
    summaryStack_->setCurrentIndex(1);
}

template <class Call>
void CustomerAccountDialog::write(Call call) {
    // The call runs after this function has returned, so callers capture ids, texts and amounts by
    // value. The counter goes up before the reload, so it already counts this write while the new
    // reads are still waiting.
    runAsync(
        this, std::move(call),
        [this] {
            ++refresh_;
            reload(true);
        },
        [this](const QString& error) { ui::SnackBar::show(this, error); });
}

void CustomerAccountDialog::addPromise(const QString& amountText) {
    // Text that is no number arrives as 0 and is still passed on; the amount is not checked here.
    const int64_t amount = dotOnlyAmountMinor(amountText);
    const QDateTime due =
        QDateTime::fromSecsSinceEpoch(clock_->nowUtc().toSecsSinceEpoch() + kWeekSeconds)
            .toLocalTime();
    write([&ops = operations_, amount, due, id = party_.id] {
        ops.receivables().createCollectionPromise(
            {.amountMinor = amount, .promisedDate = due, .partyId = id});
    });
}

void CustomerAccountDialog::addPlan(const QString& totalText, const QString& countText) {
    // The total is for the whole plan, not for one instalment. Total and count go on as parsed, 0
    // included.
    const int64_t total = dotOnlyAmountMinor(totalText);
    const int64_t count = wholeCount(countText);
    // Only the first due date is worked out here; the later ones are left to
    // createInstallmentPlan.
    const QDateTime first =
        QDateTime::fromSecsSinceEpoch(clock_->nowUtc().toSecsSinceEpoch() + kThirtyDaysSeconds)
            .toLocalTime();
    write([&ops = operations_, total, count, first, id = party_.id] {
        ops.receivables().createInstallmentPlan(
            {.count = count, .firstDueDate = first, .partyId = id, .totalMinor = total});
    });
}

void CustomerAccountDialog::decideCheque(const QString& checkId, const QString& status) {
    write([&ops = operations_, sync = sync_, checkId, status] {
        ops.receivables().updateReceivedCheckStatus(checkId, status);
        // Waiting inside the write delays the reload until the synchronisation has finished, so
        // the new reads come after it. If the status update throws, this line is not reached.
        if (sync) sync->syncNow().waitForFinished();
    });
}

void CustomerAccountDialog::reversePayment(const QString& paymentId, const QString& reason) {
    write([&ops = operations_, sync = sync_, paymentId, reason] {
        // The reason goes on as typed, even when empty. Update, synchronisation and reload follow
        // the same order as for a cheque.
        ops.customerPayments().reverseCustomerPayment(paymentId, reason);
        if (sync) sync->syncNow().waitForFinished();
    });
}

void CustomerAccountDialog::printReceipt(const LocalCustomerPayment& payment) {
    // Does not go through write, as nothing in the account changes: no counter, no reload.
    // Payment, party and setup are copied, so a later reload cannot alter the receipt being
    // written. Success is silent, and a failure shows its text.
    runAsync(
        this,
        [payment, party = party_, setup = receipt_] {
            return writePaymentReceipt(payment, party, setup);
        },
        [](const QString&) {}, [this](const QString& error) { ui::SnackBar::show(this, error); });
}

void CustomerAccountDialog::askPromise() {
    // Dismissing the input gives no texts, so nothing is written; the same holds for the plan and
    // the reversal.
    if (const auto texts = askTexts(this, QStringLiteral("وعد سداد"),
                                    {{QStringLiteral("المبلغ"), QString()}}, QStringLiteral("حفظ")))
        addPromise(texts->at(0));
}

void CustomerAccountDialog::askPlan() {
    // The order of the fields fixes the order of the arguments: total first, then the count, which
    // starts at 3 and can be edited.
    if (const auto texts = askTexts(this, QStringLiteral("خطة أقساط"),
                                    {{QStringLiteral("إجمالي الخطة"), QString()},
                                     {QStringLiteral("عدد الأقساط"), QStringLiteral("3")}},
                                    QStringLiteral("إنشاء")))
        addPlan(texts->at(0), texts->at(1));
}

void CustomerAccountDialog::askReversal(const LocalCustomerPayment& payment) {
    if (const auto texts = askTexts(this, QStringLiteral("عكس الدفعة"),
                                    {{QStringLiteral("سبب العكس *"), QString()}},
                                    QStringLiteral("عكس بقيد محاسبي")))
        reversePayment(payment.id, texts->at(0));
}

void CustomerAccountDialog::paymentMenu(QMenu& menu, int row) {
    // A row that maps to nothing, or lies past the stored payments, leaves the menu empty.
    if (row < 0 || size_t(row) >= payments_.size()) return;
    // A copy, because the action runs later and a reload may have replaced payments_ by then. It
    // also stays valid while the reversal dialog waits for its reason.
    const LocalCustomerPayment payment = payments_[size_t(row)];
    menu.addAction(ui::glyphIcon(ui::glyph::print, ui::color::onSurfaceVariant),
                   QStringLiteral("طباعة إيصال القبض"), this,
                   [this, payment] { printReceipt(payment); });
    if (canReverse(payment))
        menu.addAction(QStringLiteral("عكس"), this, [this, payment] { askReversal(payment); });
}

void CustomerAccountDialog::chequeMenu(QMenu& menu, int row) {
    // The status is tested again on the stored cheque, so the menu does not rely on the button
    // alone.
    if (row < 0 || size_t(row) >= cheques_.size() || !offersChequeMenu(cheques_[size_t(row)].check))
        return;
    const QString id = cheques_[size_t(row)].check.id;
    // The label is for the user and the second text is the status passed to the service. The last
    // choice cancels the cheque; it does not just close the menu.
    const std::pair<QString, QString> choices[] = {
        {QStringLiteral("تحصيل"), QStringLiteral("collected")},
        {QStringLiteral("مرتجع"), QStringLiteral("bounced")},
        {QStringLiteral("إلغاء"), QStringLiteral("cancelled")}};
    // The id and status are captured by value, since this array is gone when an action is
    // triggered.
    for (const auto& [label, status] : choices)
        menu.addAction(label, this, [this, id, status] { decideCheque(id, status); });
}

}  // namespace tavro::parties
