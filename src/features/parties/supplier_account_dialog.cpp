/*
 * Presents one supplier's account and fills it from three separate reads: the summary totals, the
 * supplier's row of the catalogue, and the merged list of purchases and payments. The constructor
 * builds every widget before starting the reads, because their results are written into labels and
 * a table that must already exist. Each read stores its result, refreshes what depends on it and
 * reports its name through finished(). Recording a payment or placing an order reads what the
 * editor needs, opens the editor, and after acceptance syncs and starts the affected reads again.
 * The card captions double as lookup keys, so they tie the constructor, showFigures() and
 * figureText() together.
 */
#include "features/parties/supplier_account_dialog.h"

#include "core/text/labels.h"
#include "core/text/money_text.h"
#include "features/operations/operations_repository.h"
#include "features/operations/parties/supplier_payment_service.h"
#include "features/operations/trade/purchase_order_service.h"
#include "features/parties/catalog_list.h"
#include "features/parties/party_cells.h"
#include "features/parties/purchase_order_editor.h"
#include "features/parties/statement_dialog.h"
#include "features/parties/statement_pdf.h"
#include "features/parties/supplier_payment_editor.h"
#include "ui/icons.h"
#include "ui/progress_ring.h"
#include "ui/screen_parts.h"
#include "ui/snack_bar.h"
#include "ui/table_delegates.h"
#include "ui/theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace tavro::parties {

namespace {

// These names go out through readFinished() and collect in readsDone(), so changing a text changes
// what listeners have to compare against.
const QString kSummary = QStringLiteral("summary");
const QString kCatalogRow = QStringLiteral("catalogRow");
const QString kTransactions = QStringLiteral("transactions");

QString optionalDate(const std::optional<QDateTime>& time) {
    return time ? statementDateText(*time) : QStringLiteral("—");
}

// The icon colour has to follow the fill: onPrimary is drawn on a filled button, primary on an
// outlined one. The outlined look is requested through the dynamic "variant" property, which is
// set only when `filled` is false.
QPushButton* headerButton(const QString& text, char16_t glyph, const QString& name, bool filled,
                          QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setIcon(ui::glyphIcon(glyph, filled ? ui::color::onPrimary : ui::color::primary));
    if (!filled) b->setProperty("variant", "outlined");
    return b;
}

}  // namespace

// Maps two kinds of record onto one row shape. A purchase's state is derived from its amounts:
// with a total of 10000 and 4000 paid, it shows 6000 as remaining; once the paid amount reaches or
// exceeds the total, it shows as paid. A payment has no such balance, so its state column carries
// the payment method's label instead.
std::vector<SupplierTransaction> supplierTransactions(
    const std::vector<LocalDocument>& purchases,
    const std::vector<LocalSupplierPayment>& payments) {
    std::vector<SupplierTransaction> rows;
    rows.reserve(purchases.size() + payments.size());
    for (const LocalDocument& d : purchases)
        rows.push_back({d.documentDate, QStringLiteral("فاتورة شراء"), d.documentNumber,
                        d.totalMinor,
                        d.paidMinor < d.totalMinor
                            ? QStringLiteral("متبقي ") + moneyText(d.totalMinor - d.paidMinor)
                            : QStringLiteral("مدفوعة")});
    // A payment shows its own reference when there is one; a missing or empty reference falls back
    // to the payment number, so the column still identifies the payment.
    for (const LocalSupplierPayment& p : payments)
        rows.push_back({p.paymentDate, QStringLiteral("دفعة للمورد"),
                        p.reference && !p.reference->isEmpty() ? *p.reference : p.paymentNumber,
                        p.amountMinor,
                        label::text(label::supplierPaymentMethods(), p.paymentMethod)});
    // The sort is stable and compares dates only, so records with equal dates keep the order they
    // were added in: purchases before payments, each in the order received. The comparison must
    // stay strict (>), since >= would break the ordering std::stable_sort requires.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const auto& a, const auto& b) { return a.date > b.date; });
    return rows;
}

// The reset calls must bracket the replacement, so that attached views drop their old indexes and
// ask for the row count again.
void SupplierTransactionsModel::setRows(std::vector<SupplierTransaction> rows) {
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

// The table is flat: a valid parent means a cell is being asked for children, and it has none.
int SupplierTransactionsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int SupplierTransactionsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

// Serves display text for every column and, for the amount column alone, also the raw number under
// EditRole. A delegate or other consumer can therefore work with the unformatted minor amount
// instead of parsing the money text. An invalid index or a row past the end gives an empty
// QVariant.
QVariant SupplierTransactionsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const SupplierTransaction& t = rows_[static_cast<size_t>(index.row())];
    if (index.column() == AmountColumn && role == Qt::EditRole) return qlonglong(t.amountMinor);
    if (role != Qt::DisplayRole) return {};
    switch (index.column()) {
        case DateColumn:
            return statementDateText(t.date);
        case TypeColumn:
            return t.type;
        case ReferenceColumn:
            return t.reference;
        case AmountColumn:
            return moneyText(t.amountMinor);
        case StateColumn:
            return t.state;
        default:
            return {};
    }
}

// The captions are looked up by section number, so their order must match the Column enum, and
// adding a column means adding a caption here too. The list is static, so it is built once, on the
// first call.
QVariant SupplierTransactionsModel::headerData(int section, Qt::Orientation orientation,
                                               int role) const {
    static const QStringList headers{QStringLiteral("التاريخ"), QStringLiteral("النوع"),
                                     QStringLiteral("الرقم / المرجع"), QStringLiteral("المبلغ"),
                                     QStringLiteral("الحالة")};
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= ColumnCount)
        return {};
    return headers.at(section);
}

// The dialog lives on the stack and exec() blocks until it closes, so `party` and `operations`
// need to stay valid only for the duration of this call.
void openSupplierStatement(QWidget* parent, const LocalParty& party,
                           OperationsRepository& operations) {
    CustomerStatementDialog dialog(party, operations, true, parent);
    dialog.exec();
}

// Takes the party by value and moves it into party_, so the body must read party_ and not the
// emptied parameter. The repository is kept as a reference and the sync engine as a plain pointer;
// neither is owned here, and the repository must outlive the dialog.
SupplierAccountDialog::SupplierAccountDialog(LocalParty party, OperationsRepository& operations,
                                             SyncEngine* sync, std::shared_ptr<Clock> clock,
                                             QWidget* parent)
    : QDialog(parent),
      party_(std::move(party)),
      operations_(operations),
      sync_(sync),
      clock_(std::move(clock)) {
    setObjectName(QStringLiteral("supplierAccountDialog"));
    setWindowTitle(party_.name);
    resize(1000, 680);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(14);

    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    auto* icon = ui::iconDisc(ui::glyph::store, ui::color::primary, 44, this);
    header->addWidget(icon);
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    auto* name = new QLabel(party_.name, this);
    name->setObjectName(QStringLiteral("supplierName"));
    QFont big = name->font();
    big.setPointSize(18);
    big.setBold(true);
    name->setFont(big);
    names->addWidget(name);
    // Each placeholder replaces only an absent value; a contact name or phone that is present but
    // empty is shown as it is.
    auto* line = new QLabel(party_.contactName.value_or(QStringLiteral("لا توجد جهة اتصال")) +
                                QStringLiteral(" • ") +
                                party_.phone.value_or(QStringLiteral("لا يوجد هاتف")),
                            this);
    line->setObjectName(QStringLiteral("supplierContactLine"));
    line->setProperty("textStyle", "secondary");
    names->addWidget(line);
    header->addLayout(names, 1);
    auto* statement = headerButton(QStringLiteral("كشف الحساب"), ui::glyph::print,
                                   QStringLiteral("statementButton"), false, this);
    connect(statement, &QPushButton::clicked, this, &SupplierAccountDialog::openStatement);
    header->addWidget(statement);
    auto* order = headerButton(QStringLiteral("طلب شراء جديد"), ui::glyph::shoppingCart,
                               QStringLiteral("newOrderButton"), false, this);
    connect(order, &QPushButton::clicked, this, &SupplierAccountDialog::newOrder);
    header->addWidget(order);
    auto* pay = headerButton(QStringLiteral("تسجيل دفعة"), ui::glyph::payments,
                             QStringLiteral("recordPaymentButton"), true, this);
    connect(pay, &QPushButton::clicked, this, &SupplierAccountDialog::recordPayment);
    header->addWidget(pay);
    auto* close = toolIconButton(ui::glyph::close, QStringLiteral("إغلاق"),
                                 QStringLiteral("closeButton"), this);
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    header->addWidget(close);
    column->addLayout(header);

    // Builds one figure card and registers its value label under the caption. A glyph of 0 omits
    // the icon, and an invalid colour, which is what {} yields, selects the plain card ground with
    // no tint. Captions must be unique: inserting the same one twice would replace the first label
    // in figures_, and that card would never receive a value again.
    const auto addCard = [&](QHBoxLayout* row, const QString& caption, char16_t glyph,
                             const QColor& tint, int valueSize) {
        auto* card = new QFrame(this);
        card->setObjectName(QStringLiteral("figureCard"));
        QColor ground = tint.isValid() ? tint : ui::color::card;
        if (tint.isValid()) ground.setAlphaF(0.10);
        // The selector names the card's object name because QLabel is itself a QFrame: a bare
        // QFrame rule would also draw borders around the labels inside. HexArgb keeps the 10%
        // alpha of a tinted ground, which QColor::name() omits by default.
        card->setStyleSheet(QStringLiteral("QFrame#figureCard { background: %1; border: 1px solid "
                                           "%2; border-radius: 12px; }")
                                .arg(ground.name(QColor::HexArgb), ui::color::outline.name()));
        auto* cardColumn = new QVBoxLayout(card);
        cardColumn->setContentsMargins(14, 10, 14, 10);
        auto* top = new QHBoxLayout;
        if (glyph) {
            auto* mark = new QLabel(card);
            mark->setPixmap(ui::glyphIcon(glyph, tint.isValid() ? tint : ui::color::primary, 18)
                                .pixmap(18, 18));
            top->addWidget(mark);
        }
        auto* label = new QLabel(caption, card);
        label->setProperty("textStyle", "secondary");
        top->addWidget(label, 1);
        cardColumn->addLayout(top);
        auto* value = new QLabel(card);
        QFont font = value->font();
        font.setPointSize(valueSize);
        font.setBold(true);
        value->setFont(font);
        value->setTextFormat(Qt::PlainText);
        cardColumn->addWidget(value);
        figures_.insert(caption, value);
        row->addWidget(card, 1);
    };
    auto* totals = new QHBoxLayout;
    totals->setSpacing(12);
    addCard(totals, QStringLiteral("إجمالي المشتريات"), 0, {}, 18);
    addCard(totals, QStringLiteral("إجمالي المدفوعات"), 0, {}, 18);
    addCard(totals, QStringLiteral("المبلغ المستحق"), 0, ui::color::orange, 18);
    addCard(totals, QStringLiteral("متوسط الفاتورة"), 0, {}, 18);
    column->addLayout(totals);
    auto* details = new QHBoxLayout;
    details->setSpacing(12);
    addCard(details, QStringLiteral("المبلغ المتأخر"), ui::glyph::errorOutline, ui::color::red, 13);
    addCard(details, QStringLiteral("الاستحقاق القادم"), ui::glyph::schedule, ui::color::amber, 13);
    addCard(details, QStringLiteral("آخر دفعة"), ui::glyph::payments, ui::color::green, 13);
    addCard(details, QStringLiteral("المنتجات المرتبطة"), ui::glyph::inventory, ui::color::blue,
            13);
    addCard(details, QStringLiteral("طلبات الشراء المفتوحة"), ui::glyph::shoppingCart,
            ui::color::purple, 13);
    column->addLayout(details);

    // The first widget added to a QStackedWidget becomes the current one, so the progress ring
    // shows until readTransactions() switches to the table.
    tableStack_ = new QStackedWidget(this);
    auto* busy = new QWidget(tableStack_);
    auto* busyColumn = new QVBoxLayout(busy);
    busyColumn->addWidget(new ui::ProgressRing(36, busy), 0, Qt::AlignCenter);
    tableStack_->addWidget(busy);
    transactions_ = new SupplierTransactionsModel(this);
    table_ = new QTableView(tableStack_);
    table_->setObjectName(QStringLiteral("supplierTransactions"));
    table_->setModel(transactions_);
    table_->verticalHeader()->hide();
    table_->setShowGrid(false);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionMode(QAbstractItemView::NoSelection);
    // The order matters: the call without a section applies to all columns, so the exception for
    // the reference column has to come after it. The model must also be set by now, because a mode
    // can be given only to a section that exists.
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table_->horizontalHeader()->setSectionResizeMode(SupplierTransactionsModel::ReferenceColumn,
                                                     QHeaderView::ResizeToContents);
    // AlignAbsolute keeps the captions on the right; without it, Qt mirrors AlignRight to the left
    // in a right-to-left layout.
    table_->horizontalHeader()->setDefaultAlignment(Qt::AlignRight | Qt::AlignAbsolute |
                                                    Qt::AlignVCenter);
    // A view does not take ownership of its delegates, so the delegate is parented to the table to
    // be deleted with it.
    table_->setItemDelegateForColumn(SupplierTransactionsModel::AmountColumn,
                                     new ui::MoneyDelegate(table_));
    tableStack_->addWidget(table_);
    column->addWidget(tableStack_, 1);

    // Fills the cards with default values first, so that none is blank while the reads are
    // pending. The three reads do not depend on each other and may finish in any order.
    showFigures();
    readSummary();
    readCatalogRow();
    readTransactions();
}

// An unknown caption finds a null label and gives an empty string.
QString SupplierAccountDialog::figureText(const QString& caption) const {
    const QLabel* label = figures_.value(caption);
    return label ? label->text() : QString();
}

// Rewrites all nine cards from whatever is stored at the moment: four from summary_, five from
// catalogRow_. A part not yet read is shown from a default-constructed value, so either read can
// call this without waiting for the other. The captions must match those given to addCard()
// exactly, because the labels found here are used without a null check.
void SupplierAccountDialog::showFigures() {
    const SupplierAccountSummary s = summary_.value_or(SupplierAccountSummary{});
    figures_.value(QStringLiteral("إجمالي المشتريات"))->setText(moneyText(s.purchasesMinor));
    figures_.value(QStringLiteral("إجمالي المدفوعات"))->setText(moneyText(s.paidMinor));
    figures_.value(QStringLiteral("المبلغ المستحق"))->setText(moneyText(s.dueMinor));
    figures_.value(QStringLiteral("متوسط الفاتورة"))->setText(moneyText(s.averageInvoiceMinor));
    const SupplierCatalogRow r = catalogRow_.value_or(SupplierCatalogRow{});
    figures_.value(QStringLiteral("المبلغ المتأخر"))->setText(moneyText(r.overdueMinor));
    figures_.value(QStringLiteral("الاستحقاق القادم"))->setText(optionalDate(r.nextDueDate));
    figures_.value(QStringLiteral("آخر دفعة"))->setText(optionalDate(r.lastPaymentDate));
    figures_.value(QStringLiteral("المنتجات المرتبطة"))
        ->setText(QString::number(r.linkedProductCount));
    figures_.value(QStringLiteral("طلبات الشراء المفتوحة"))
        ->setText(QString::number(r.openOrderCount));
}

// Called after failed reads as well as successful ones, so a name means the read has ended, not
// that it delivered data. The name is recorded before the signal, so a slot already finds it in
// readsDone(). Names accumulate: once the refresh after a payment has ended, "summary" is listed
// twice.
void SupplierAccountDialog::finished(const QString& what) {
    readsDone_ << what;
    Q_EMIT readFinished(what);
}

// The work step captures the repository pointer and a copy of the id rather than `this`, so it
// touches no dialog members. Only the callbacks write to the dialog. The other reads follow the
// same pattern.
void SupplierAccountDialog::readSummary() {
    OperationsRepository* ops = &operations_;
    runAsync(
        this, [ops, id = party_.id] { return ops->suppliers().supplierSummary(id); },
        [this](const SupplierAccountSummary& s) {
            summary_ = s;
            showFigures();
            finished(kSummary);
        },
        // A failed read leaves the zeros on screen.
        [this](const QString&) { finished(kSummary); });
}

// Loads the whole catalogue and picks out this supplier's row. The row is returned as a copy
// because find() gives a pointer tied to the local catalogue, which is gone when the lambda
// returns.
void SupplierAccountDialog::readCatalogRow() {
    OperationsRepository* ops = &operations_;
    runAsync(
        this,
        [ops, id = party_.id]() -> std::optional<SupplierCatalogRow> {
            const SupplierCatalog catalog = ops->suppliers().supplierCatalog();
            const SupplierCatalogRow* row = catalog.find(id);
            return row ? std::optional(*row) : std::nullopt;
        },
        [this](const std::optional<SupplierCatalogRow>& row) {
            // A supplier absent from the catalogue arrives here as nullopt and clears the earlier
            // figures, whereas a failed read leaves catalogRow_ unchanged.
            catalogRow_ = row;
            showFigures();
            finished(kCatalogRow);
        },
        [this](const QString&) { finished(kCatalogRow); });
}

// Fetches both lists and merges them in the work step, leaving only the model update to the
// callback. The rows are set before the table is made current, so it appears already filled. A
// failed refresh keeps the rows loaded earlier.
void SupplierAccountDialog::readTransactions() {
    OperationsRepository* ops = &operations_;
    runAsync(
        this,
        [ops, id = party_.id] {
            const auto purchases = ops->suppliers().supplierPurchases(id);
            const auto payments = ops->suppliers().supplierPayments(id);
            return supplierTransactions(purchases, payments);
        },
        [this](std::vector<SupplierTransaction> rows) {
            transactions_->setRows(std::move(rows));
            tableStack_->setCurrentWidget(table_);
            finished(kTransactions);
        },
        [this](const QString&) { finished(kTransactions); });
}

// Runs in stages: read the unpaid invoices, let the user edit, sync, then read again. The editor
// is created only in the success callback, since it needs the invoices; a failed read shows the
// error and opens nothing. Cancelling the editor ends the chain with no sync.
void SupplierAccountDialog::recordPayment() {
    OperationsRepository* ops = &operations_;
    runAsync(
        this, [ops, id = party_.id] { return ops->suppliers().outstandingSupplierInvoices(id); },
        [this](std::vector<LocalDocument> invoices) {
            SupplierPaymentEditor editor(party_, std::move(invoices),
                                         operations_.supplierPayments(), this);
            if (editor.exec() != QDialog::Accepted) return;
            // Copied to a local so that the work lambda can capture the pointer alone, without
            // `this`.
            SyncEngine* sync = sync_;
            runAsync(
                this, [sync] { syncAndWait(sync); },
                [this] {
                    // A payment affects the totals, the due figures with the last payment date,
                    // and the list, so all three reads are repeated.
                    readSummary();
                    readCatalogRow();
                    readTransactions();
                },
                [](const QString&) {});
        },
        [this](const QString& error) { showError(error); });
}

// Follows the stages of recordPayment(), but starts from the supplier's products and hands the
// editor the dialog's clock.
void SupplierAccountDialog::newOrder() {
    OperationsRepository* ops = &operations_;
    runAsync(
        this, [ops, id = party_.id] { return ops->suppliers().getProductsForSupplier(id); },
        [this](std::vector<LocalProduct> products) {
            PurchaseOrderEditor editor(party_, std::move(products), operations_.purchaseOrders(),
                                       clock_, this);
            if (editor.exec() != QDialog::Accepted) return;
            SyncEngine* sync = sync_;
            runAsync(
                this, [sync] { syncAndWait(sync); },
                [this] {
                    // The open order count comes from the catalogue row, so that is read again
                    // together with the list. The summary is not, so the four cards fed by it keep
                    // their values.
                    readCatalogRow();
                    readTransactions();
                },
                [](const QString&) {});
        },
        [this](const QString& error) { showError(error); });
}

void SupplierAccountDialog::openStatement() {
    openSupplierStatement(this, party_, operations_);
}

void SupplierAccountDialog::showError(const QString& text) {
    ui::SnackBar::show(this, text);
}

}  // namespace tavro::parties
