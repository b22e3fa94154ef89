/*
 * Shows the sales or the purchases register and starts the actions on its documents. Each list
 * from the watch goes through received(), which builds a RegisterIndex from it and the party
 * names; showRows() then filters and sums that index and feeds the table and the cards. The filter
 * controls change one field of a copy of filter_ and hand it to setFilter(), which runs showRows()
 * again on the same index. Actions carry a document's id and look it up in index_ when they run.
 * Writes end in a message and a sync request, and do not touch the rows themselves.
 */
#include "features/documents/documents_page.h"

#include "core/platform/shell.h"
#include "core/sync/sync_engine.h"
#include "core/text/money_text.h"
#include "features/documents/document_dialogs.h"
#include "features/documents/document_outputs.h"
#include "features/documents/documents_table_model.h"
#include "features/documents/purchase_dialog.h"
#include "features/operations/operations_repository.h"
#include "features/operations/parties/customer_reads.h"
#include "features/operations/system/sync_repair_service.h"
#include "features/operations/trade/document_reads.h"
#include "features/operations/trade/return_service.h"
#include "ui/icons.h"
#include "ui/paged_table.h"
#include "ui/progress_ring.h"
#include "ui/search_field.h"
#include "ui/snack_bar.h"
#include "ui/stat_card.h"
#include "ui/table_delegates.h"
#include "ui/theme.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavro::documents {

namespace {

// The menus for period, payment state, sync state and sort cast the chosen index straight to the
// enum, so these lists must keep the order of Period, PaymentState, SyncState and SortOrder. An
// entry moved here alone would apply another filter than it names.
const QStringList kPeriods{QStringLiteral("كل الفترات"), QStringLiteral("اليوم"),
                           QStringLiteral("هذا الأسبوع"), QStringLiteral("هذا الشهر")};
// The method menu's words, in the order of its texts.
const QStringList kMethodWords{QString(),
                               QStringLiteral("cash"),
                               QStringLiteral("card"),
                               QStringLiteral("check"),
                               QStringLiteral("credit"),
                               QStringLiteral("mixed")};
// Runs parallel to kMethodWords: index 2 shows the card's text and filters by "card". A new method
// needs an entry at the same place in both lists.
const QStringList kMethods{QStringLiteral("كل طرق الدفع"), QStringLiteral("نقدي"),
                           QStringLiteral("بطاقة"),        QStringLiteral("شيك"),
                           QStringLiteral("آجل"),          QStringLiteral("متعدد")};
const QStringList kPaymentStates{QStringLiteral("كل الحالات"), QStringLiteral("مدفوعة"),
                                 QStringLiteral("دفع جزئي"), QStringLiteral("غير مدفوعة")};
const QStringList kSyncStates{QStringLiteral("كل الحالات"), QStringLiteral("متزامنة"),
                              QStringLiteral("بانتظار الإنترنت"), QStringLiteral("فشل")};
const QStringList kSorts{QStringLiteral("الأحدث"), QStringLiteral("الأقدم"),
                         QStringLiteral("أعلى مبلغ"), QStringLiteral("أقل مبلغ")};

// `name` becomes the object name, by which findChild and style sheets can reach the button; the
// tooltip is its only wording, since it shows just an icon.
QToolButton* iconButton(char16_t glyph, const QString& tip, const QString& name, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setIcon(ui::glyphIcon(glyph, ui::color::iconButton, 22));
    b->setIconSize(QSize(22, 22));
    b->setToolTip(tip);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

}  // namespace

// `sync` may be null and `onNewSale` empty; both are tested before use. The repositories are kept
// by reference, so they must outlive the page.
DocumentsPage::DocumentsPage(RegisterKind kind, OperationsRepository& operations,
                             ProductRepository& products, SyncEngine* sync,
                             std::function<void()> onNewSale, std::shared_ptr<Clock> clock,
                             QWidget* parent)
    : QWidget(parent),
      kind_(kind),
      operations_(operations),
      products_(products),
      sync_(sync),
      onNewSale_(std::move(onNewSale)),
      clock_(std::move(clock)) {
    setObjectName(kind == RegisterKind::Sale ? QStringLiteral("salesRegister")
                                             : QStringLiteral("purchasesRegister"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildHeader());

    body_ = new QStackedWidget(this);
    auto* busy = new QWidget(body_);
    auto* busyColumn = new QVBoxLayout(busy);
    auto* ring = new ui::ProgressRing(40, busy);
    ring->setObjectName(QStringLiteral("registerBusy"));
    busyColumn->addWidget(ring, 0, Qt::AlignCenter);
    // The stack's order matters: busy is index 0 and so shows first, the empty text is 1 and the
    // content is 2, the number by which showRows() selects it.
    body_->addWidget(busy);

    emptyText_ = new QLabel(kind == RegisterKind::Sale
                                ? QStringLiteral("لم تُسجل مبيعات بعد. استخدم نقطة البيع.")
                                : QStringLiteral("لم تُسجل مشتريات بعد."),
                            body_);
    emptyText_->setObjectName(QStringLiteral("registerEmpty"));
    emptyText_->setProperty("textStyle", "secondary");
    emptyText_->setAlignment(Qt::AlignCenter);
    body_->addWidget(emptyText_);

    auto* content = new QWidget(body_);
    auto* contentColumn = new QVBoxLayout(content);
    contentColumn->setContentsMargins(20, 16, 20, 16);
    contentColumn->setSpacing(12);
    contentColumn->addWidget(buildCards());
    contentColumn->addWidget(buildFilters());
    contentColumn->addWidget(buildTable(), 1);
    body_->addWidget(content);
    column->addWidget(body_, 1);

    // Comes after the widgets are built, because the names and the documents are delivered to
    // model_, table_ and the cards. Documents and names arrive independently, and received() copes
    // with either being first.
    loadParties();
    watch_ = operations_.documentReads().watchDocuments(kindWord(kind_), this);
    connect(watch_, &db::WatchBase::changed, this, &DocumentsPage::received);
    connect(watch_, &db::WatchBase::failed, this, &DocumentsPage::showError);
}

DocumentsPage::~DocumentsPage() = default;

QWidget* DocumentsPage::buildHeader() {
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("registerHeader"));
    bar->setFixedHeight(76);
    // The id selector confines the border to the bar; a bare rule would be inherited by the labels
    // and buttons in it.
    bar->setStyleSheet(QStringLiteral("#registerHeader { border-bottom: 1px solid %1; }")
                           .arg(ui::color::divider.name()));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(20, 0, 20, 0);
    auto* title = new QLabel(kind_ == RegisterKind::Sale ? QStringLiteral("فواتير المبيعات")
                                                         : QStringLiteral("فواتير المشتريات"),
                             bar);
    title->setObjectName(QStringLiteral("registerTitle"));
    QFont font = title->font();
    font.setPointSize(20);
    font.setBold(true);
    title->setFont(font);
    row->addWidget(title);
    row->addStretch(1);
    if (kind_ == RegisterKind::Sale) {
        auto* newSale = new QPushButton(QStringLiteral("فاتورة بيع جديدة"), bar);
        newSale->setObjectName(QStringLiteral("newSaleButton"));
        newSale->setIcon(ui::glyphIcon(ui::glyph::pointOfSale, ui::color::onPrimary));
        newSale->setProperty("buttonStyle", "primary");
        // Without the point of sale's permission there is nowhere to switch to.
        newSale->setEnabled(static_cast<bool>(onNewSale_));
        connect(newSale, &QPushButton::clicked, this, [this] {
            if (onNewSale_) onNewSale_();
        });
        row->addWidget(newSale);
    }
    exportSelected_ = new QPushButton(QStringLiteral("تصدير (0)"), bar);
    exportSelected_->setObjectName(QStringLiteral("exportSelectedButton"));
    // Nothing is selected at the start; the table's selectionChanged handler later sets both the
    // count in the text and the enabled state.
    exportSelected_->setEnabled(false);
    connect(exportSelected_, &QPushButton::clicked, this, [this] { exportCsv(true); });
    row->addWidget(exportSelected_);
    auto* syncButton = iconButton(ui::glyph::refresh, QStringLiteral("مزامنة الآن"),
                                  QStringLiteral("syncNowButton"), bar);
    // sync_ is tested at the click, so without an engine the button stays enabled and does
    // nothing.
    connect(syncButton, &QToolButton::clicked, this, [this] {
        if (sync_) sync_->syncNow();
    });
    row->addWidget(syncButton);
    if (kind_ == RegisterKind::Purchase) {
        auto* purchase = new QPushButton(QStringLiteral("فاتورة شراء"), bar);
        purchase->setObjectName(QStringLiteral("newPurchaseButton"));
        purchase->setIcon(ui::glyphIcon(ui::glyph::shoppingCart, ui::color::onPrimary));
        purchase->setProperty("buttonStyle", "primary");
        connect(purchase, &QPushButton::clicked, this, &DocumentsPage::newPurchase);
        row->addWidget(purchase);
    }
    return bar;
}

// The cards start with an empty value and are filled by showRows(), so they describe the filtered
// documents and not the whole register.
QWidget* DocumentsPage::buildCards() {
    auto* box = new QWidget(this);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    totalCard_ = new ui::StatCard(ui::glyph::receiptLong, QStringLiteral("الإجمالي"), {}, box);
    totalCard_->setObjectName(QStringLiteral("totalCard"));
    paidCard_ = new ui::StatCard(ui::glyph::payments, QStringLiteral("المدفوع"), {}, box);
    paidCard_->setObjectName(QStringLiteral("paidCard"));
    remainingCard_ = new ui::StatCard(ui::glyph::wallet, QStringLiteral("المتبقي"), {}, box);
    remainingCard_->setObjectName(QStringLiteral("remainingCard"));
    averageCard_ =
        new ui::StatCard(ui::glyph::trendingUp, QStringLiteral("متوسط الفاتورة"), {}, box);
    averageCard_->setObjectName(QStringLiteral("averageCard"));
    // The same stretch of 1 for each card shares the width equally.
    for (auto* card : {totalCard_, paidCard_, remainingCard_, averageCard_})
        row->addWidget(card, 1);
    return box;
}

// `bar` must already have its layout, since the cell is appended to it; the order of the calls is
// therefore the order of the menus on screen. The combo is returned so that the caller can connect
// it.
QComboBox* DocumentsPage::addFilterMenu(QWidget* bar, const QString& label, const QString& name,
                                        const QStringList& options) {
    auto* cell = new QWidget(bar);
    auto* column = new QVBoxLayout(cell);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto* caption = new QLabel(label, cell);
    caption->setProperty("textStyle", "secondary");
    column->addWidget(caption);
    auto* combo = new QComboBox(cell);
    combo->setObjectName(name);
    combo->addItems(options);
    combo->setFixedWidth(145);
    column->addWidget(combo);
    bar->layout()->addWidget(cell);
    return combo;
}

QWidget* DocumentsPage::buildFilters() {
    auto* card = new QFrame(this);
    card->setObjectName(QStringLiteral("filterCard"));
    card->setProperty("surface", "card");
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(10);
    search_ =
        new ui::SearchField(kind_ == RegisterKind::Sale
                                ? QStringLiteral("ابحث برقم الفاتورة أو اسم العميل أو المبلغ...")
                                : QStringLiteral("ابحث برقم الفاتورة أو المورد..."),
                            card);
    search_->setObjectName(QStringLiteral("registerSearch"));
    search_->setMinimumWidth(220);
    row->addWidget(search_, 1);
    // Every control here follows this pattern: copy filter_, change one field and pass the copy
    // on. The other choices stay in force, and setFilter() remains the one place that stores a
    // filter and refreshes the rows.
    connect(search_, &ui::SearchField::searchChanged, this, [this](const QString& q) {
        RegisterFilter f = filter_;
        f.search = q;
        setFilter(f);
    });

    auto* period =
        addFilterMenu(card, QStringLiteral("الفترة"), QStringLiteral("periodMenu"), kPeriods);
    // `activated` fires for a user's choice and not for setCurrentIndex(), so pickCustomPeriod()
    // can reset this menu without running the filter a second time.
    connect(period, &QComboBox::activated, this, [this](int i) {
        RegisterFilter f = filter_;
        f.period = static_cast<Period>(i);
        setFilter(f);
    });
    auto* method =
        addFilterMenu(card, QStringLiteral("الدفع"), QStringLiteral("methodMenu"), kMethods);
    connect(method, &QComboBox::activated, this, [this](int i) {
        RegisterFilter f = filter_;
        // Index 0 stands for every method and must become no value: the empty word at that index
        // would keep only documents whose method is empty.
        f.method = i == 0 ? std::nullopt : std::optional(kMethodWords[i]);
        setFilter(f);
    });
    auto* payment = addFilterMenu(card, QStringLiteral("حالة الدفع"),
                                  QStringLiteral("paymentStateMenu"), kPaymentStates);
    connect(payment, &QComboBox::activated, this, [this](int i) {
        RegisterFilter f = filter_;
        f.payment = static_cast<PaymentState>(i);
        setFilter(f);
    });
    auto* custom = iconButton(ui::glyph::dateRange, QStringLiteral("اختيار فترة مخصصة"),
                              QStringLiteral("customPeriodButton"), card);
    connect(custom, &QToolButton::clicked, this, &DocumentsPage::pickCustomPeriod);
    // Aligned to the bottom so that the button sits level with the combo boxes, which have a
    // caption above them.
    row->addWidget(custom, 0, Qt::AlignBottom);
    auto* syncMenu =
        addFilterMenu(card, QStringLiteral("المزامنة"), QStringLiteral("syncMenu"), kSyncStates);
    connect(syncMenu, &QComboBox::activated, this, [this](int i) {
        RegisterFilter f = filter_;
        f.sync = static_cast<SyncState>(i);
        setFilter(f);
    });
    auto* sort = addFilterMenu(card, QStringLiteral("الترتيب"), QStringLiteral("sortMenu"), kSorts);
    connect(sort, &QComboBox::activated, this, [this](int i) {
        RegisterFilter f = filter_;
        f.sort = static_cast<SortOrder>(i);
        // Sorting does not change which documents pass, so the page number stays valid and is
        // kept; the other filters start again at the first page.
        setFilter(f, true);
    });
    auto* csvButton = iconButton(ui::glyph::download, QStringLiteral("تصدير CSV"),
                                 QStringLiteral("exportCsvButton"), card);
    // Exports everything that passes the filter, over all pages, while the header's button exports
    // the selection.
    connect(csvButton, &QToolButton::clicked, this, [this] { exportCsv(false); });
    row->addWidget(csvButton, 0, Qt::AlignBottom);
    return card;
}

QWidget* DocumentsPage::buildTable() {
    model_ = new DocumentsTableModel(kind_, this);
    table_ = new ui::PagedTable(this);
    table_->setObjectName(QStringLiteral("registerTable"));
    table_->setModel(model_);
    // The selection is read back as document ids, which exportCsv() looks up in the index, so it
    // does not depend on row numbers that change with each filter or sort.
    table_->setIdRole(DocumentsTableModel::IdRole);
    table_->setSelectionEnabled(true);
    table_->setPageSizes({25, 50, 100}, 25);
    table_->setSizeText([](int size) { return QString::number(size) + QStringLiteral(" صف"); });
    table_->setRangeText([](int first, int last, int total) {
        // With no rows the range starts at 0, not 1.
        return QStringLiteral("عرض ") + QString::number(total == 0 ? 0 : first) +
               QStringLiteral("–") + QString::number(last) + QStringLiteral(" من ") +
               QString::number(total);
    });
    table_->setPageText([](int page, int pages) {
        return QStringLiteral("الصفحة ") + QString::number(page) + QStringLiteral(" من ") +
               QString::number(pages);
    });
    QTableView* view = table_->view();
    for (int c : {DocumentsTableModel::TotalColumn, DocumentsTableModel::PaidColumn,
                  DocumentsTableModel::RemainingColumn})
        view->setItemDelegateForColumn(
            c, new ui::MoneyDelegate(view, DocumentsTableModel::AmountRole));
    for (int c : {DocumentsTableModel::MethodColumn, DocumentsTableModel::PaymentColumn,
                  DocumentsTableModel::SyncColumn})
        view->setItemDelegateForColumn(c,
                                       new ui::BadgeDelegate(DocumentsTableModel::ColorRole, view));
    auto* menu = new ui::RowMenuDelegate(view);
    // The builder gets an index of the view, which must be mapped to the model before its row
    // means anything to model_; an index that maps to nothing adds no actions.
    menu->setMenuBuilder([this](QMenu& m, const QModelIndex& at) {
        const QModelIndex source = table_->sourceIndex(at);
        if (!source.isValid()) return;
        // Copied, and the actions capture only the id: the rows can change while the menu is open,
        // and a stored row could then point at another document.
        const LocalDocument d = model_->document(source.row());
        const QString id = d.id;
        m.addAction(QStringLiteral("عرض التفاصيل"), this, [this, id] { showDetails(id); });
        m.addAction(QStringLiteral("طباعة / PDF"), this, [this, id] { printDocument(id); });
        // A payment needs a party to book it on and something left to pay: 400 paid of 1000 offers
        // the action, while a cash sale without a party does not.
        if (d.partyId && d.paidMinor < d.totalMinor)
            m.addAction(QStringLiteral("تسجيل دفعة"), this, [this, id] { recordPayment(id); });
        m.addAction(QStringLiteral("إنشاء مرتجع"), this, [this, id] { returnDocument(id); });
        m.addAction(QStringLiteral("مرتجع جزئي"), this, [this, id] { partialReturn(id); });
        // Offered for each state but "synced", waiting documents included. The action takes no id,
        // because retrySync() retries the failed sync as a whole and not this document alone.
        if (d.syncStatus != QLatin1String("synced"))
            m.addAction(QStringLiteral("إعادة المزامنة"), this, [this] { retrySync(); });
    });
    view->setItemDelegateForColumn(DocumentsTableModel::ActionsColumn, menu);
    QHeaderView* header = view->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Interactive);
    // One stretched column absorbs the width that the others leave, so the table fills its view;
    // the actions column is fixed because it holds just the menu button.
    header->setSectionResizeMode(DocumentsTableModel::PartyColumn, QHeaderView::Stretch);
    header->setSectionResizeMode(DocumentsTableModel::ActionsColumn, QHeaderView::Fixed);
    // Wide enough for the longest text of each column (the 12-hour time, the red sync tag);
    // the party takes what is left.
    const std::pair<int, int> widths[] = {
        {DocumentsTableModel::NumberColumn, 165},    {DocumentsTableModel::DateColumn, 190},
        {DocumentsTableModel::TotalColumn, 110},     {DocumentsTableModel::PaidColumn, 100},
        {DocumentsTableModel::RemainingColumn, 100}, {DocumentsTableModel::MethodColumn, 75},
        {DocumentsTableModel::PaymentColumn, 125},   {DocumentsTableModel::SyncColumn, 150},
        {DocumentsTableModel::ActionsColumn, 56}};
    for (const auto& [column, width] : widths) header->resizeSection(column, width);
    // A single click opens the details only from the number column, which leaves clicks elsewhere
    // free for selecting; activating a row opens them from any column. This handler maps the
    // view's index itself, while rowActivated hands over one that is used directly.
    connect(view, &QTableView::clicked, this, [this](const QModelIndex& at) {
        if (at.column() != DocumentsTableModel::NumberColumn) return;
        const QModelIndex source = table_->sourceIndex(at);
        if (source.isValid()) showDetails(model_->document(source.row()).id);
    });
    connect(table_, &ui::PagedTable::rowActivated, this, [this](const QModelIndex& source) {
        if (source.isValid()) showDetails(model_->document(source.row()).id);
    });
    connect(table_, &ui::PagedTable::selectionChanged, this, [this] {
        // Text and state are both taken from selectedIds(), so the number on the button is the
        // size of the set that exportCsv(true) starts from.
        exportSelected_->setText(QStringLiteral("تصدير (") +
                                 QString::number(table_->selectedIds().size()) + QLatin1Char(')'));
        exportSelected_->setEnabled(!table_->selectedIds().isEmpty());
    });
    return table_;
}

void DocumentsPage::loadParties() {
    const QString kind =
        kind_ == RegisterKind::Sale ? QStringLiteral("customer") : QStringLiteral("supplier");
    // The work captures this pointer and the word, not the page, so it reads no member of the page
    // while it runs.
    OperationsRepository* ops = &operations_;
    runAsync(
        this, [ops, kind] { return ops->customers().getParties(kind); },
        [this](const std::vector<LocalParty>& parties) {
            QHash<QString, QString> names;
            for (const LocalParty& p : parties) names.insert(p.id, p.name);
            // The page and the model each keep the names: the model for the cells, the page for
            // the search texts and the CSV. Both are set before received(), which copies parties_
            // for the new index.
            parties_ = names;
            model_->setParties(names);
            // The search texts carry the party names: index again with them.
            received();
        },
        [](const QString&) {});
}

// Runs for each new list and again when the names arrive, since a search text is fixed once its
// index is built.
void DocumentsPage::received() {
    // The names can arrive before the first list; there is nothing to index then, and the watch's
    // changed signal brings the page here later.
    if (!watch_->ready()) return;
    // Held through a shared pointer so that the lambda can be copied without copying the
    // documents, and the list can still be moved into the index.
    auto documents = std::make_shared<std::vector<LocalDocument>>(watch_->value());
    const QHash<QString, QString> names = parties_;
    runLatest(
        this, indexing_,
        [documents, names] {
            return std::make_shared<const RegisterIndex>(std::move(*documents), names);
        },
        [this](std::shared_ptr<const RegisterIndex> index) {
            // Replaces the whole index at once. Work that holds the old shared pointer, such as a
            // running export, keeps a complete and unchanged list, but pointers from find() may
            // dangle from here on.
            index_ = std::move(index);
            showRows();
        },
        [this](const QString& error) { showError(error); });
}

void DocumentsPage::setFilter(const RegisterFilter& filter, bool keepPage) {
    filter_ = filter;
    // Reset before showRows(), which reads the current page and tries to keep it: from page 4, a
    // new search would otherwise show the fourth page of its matches.
    if (!keepPage) table_->setPageIndex(0);
    showRows();
    if (!keepPage) table_->setPageIndex(0);
}

void DocumentsPage::showRows() {
    // Until the first index is built the busy page stays up; a filter set meanwhile is kept in
    // filter_ and applied by the first call that has an index.
    if (!index_) return;
    // Asks about the register, not the filter's result. When the filter keeps nothing, the content
    // stays visible, or its controls would vanish and the filter could not be changed back.
    if (index_->size() == 0) {
        body_->setCurrentWidget(emptyText_);
        model_->setRows(index_, {});
        Q_EMIT rowsShown();
        return;
    }
    body_->setCurrentIndex(2);
    std::vector<int> rows =
        index_->filter(filter_, QDateTime::fromMSecsSinceEpoch(clock_->nowMillis()));
    // Summed before `rows` is moved into the model below.
    summary_ = summarize(*index_, rows);
    // Read before the model takes its new rows, so that the user's page survives whatever the
    // table does on a change of model: on index 4 with 3 pages left, min(4, 2) shows index 2.
    const int page = table_->pageIndex();
    model_->setRows(index_, std::move(rows));
    // A shorter list keeps the page when it still exists, else shows the last one.
    table_->setPageIndex(std::min(page, table_->pageCount() - 1));
    totalCard_->setValue(moneyText(summary_.totalMinor));
    paidCard_->setValue(moneyText(summary_.paidMinor));
    remainingCard_->setValue(moneyText(summary_.remainingMinor));
    averageCard_->setValue(QString::number(summary_.count) + QStringLiteral(" فاتورة • ") +
                           moneyText(summary_.averageMinor));
    Q_EMIT rowsShown();
}

// The pointer leads into index_ and holds only until the next index replaces it. Callers that open
// a dialog or wait for a result copy the document, or the fields they need, first. Null before the
// first index and for an unknown id.
const LocalDocument* DocumentsPage::find(const QString& documentId) const {
    if (!index_) return nullptr;
    const int at = index_->positionOf(documentId);
    return at < 0 ? nullptr : &index_->documents()[at];
}

// The number depends on the document's place in the current index, so it is looked up by id each
// time and is empty when the id is not found.
QString DocumentsPage::shownNumberOf(const QString& documentId) const {
    if (!index_) return {};
    const int at = index_->positionOf(documentId);
    return at < 0 ? QString() : index_->shownNumber(at);
}

QString DocumentsPage::partyTextOf(const LocalDocument& document) const {
    return model_->partyName(document, false);
}

void DocumentsPage::showError(const QString& text) {
    ui::SnackBar::show(this, text);
}

// Called after a write has succeeded. Without an engine the message still appears.
void DocumentsPage::afterWrite(const QString& message) {
    if (sync_) sync_->syncNow();
    ui::SnackBar::show(this, message);
}

void DocumentsPage::pickCustomPeriod() {
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("customPeriodDialog"));
    dialog.setWindowTitle(QStringLiteral("حدد فترة الفواتير"));
    auto* form = new QFormLayout(&dialog);
    const QDate today = QDateTime::fromMSecsSinceEpoch(clock_->nowMillis()).date();
    const QDate first(today.year() - 5, 1, 1), last(today.year() + 1, 1, 1);
    // Opens on the span already chosen, else on the last week: on 9 March 2025 that is 2 to 9
    // March, within limits of 1 January 2020 and 1 January 2026.
    auto* from = new QDateEdit(filter_.customStart.value_or(today.addDays(-7)), &dialog);
    auto* to = new QDateEdit(filter_.customEnd.value_or(today), &dialog);
    for (QDateEdit* e : {from, to}) {
        e->setCalendarPopup(true);
        e->setDateRange(first, last);
        e->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    }
    from->setObjectName(QStringLiteral("customStart"));
    to->setObjectName(QStringLiteral("customEnd"));
    form->addRow(new QLabel(QStringLiteral("حدد فترة الفواتير"), &dialog));
    form->addRow(QStringLiteral("من"), from);
    form->addRow(QStringLiteral("إلى"), to);
    auto* buttons = new QDialogButtonBox(&dialog);
    buttons->addButton(QStringLiteral("تطبيق"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("إلغاء"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    form->addRow(buttons);
    if (dialog.exec() != QDialog::Accepted) return;
    RegisterFilter f = filter_;
    // The two dates may be entered in either order: 20 March to 10 March becomes 10 to 20 March.
    // customSpan() relies on the start not being after the end.
    f.customStart = std::min(from->date(), to->date());
    f.customEnd = std::max(from->date(), to->date());
    // The filter applies the period and the custom span together, so a period left at Today would
    // cut the chosen days down to today. The menu is set to match, as it would otherwise still
    // show the old choice.
    f.period = Period::All;
    if (auto* period = findChild<QComboBox*>(QStringLiteral("periodMenu")))
        period->setCurrentIndex(0);
    setFilter(f);
}

void DocumentsPage::showDetails(const QString& documentId) {
    if (const LocalDocument* d = find(documentId)) openDetailsDialog(*this, *d);
}

void DocumentsPage::recordPayment(const QString& documentId) {
    const LocalDocument* d = find(documentId);
    // Tested again although the menu hides the action without a party, because the document is
    // looked up afresh and may have changed since the menu was built.
    if (!d || !d->partyId) return;
    // A copy, because the index can be replaced while the payment dialog is open.
    const LocalDocument document = *d;
    // A cancelled dialog returns false, and then there is neither a message nor a sync request.
    if (openPaymentDialog(*this, document))
        afterWrite(QStringLiteral("تم تسجيل الدفعة وتحديث رصيد الفاتورة."));
}

void DocumentsPage::returnDocument(const QString& documentId) {
    const LocalDocument* d = find(documentId);
    if (!d) return;
    // The register may receive a new list while the question is open: keep no pointer into it.
    const LocalDocument document = *d;
    // The question comes before any work starts; declining it leaves the document untouched.
    if (!confirmFullReturn(this, document)) return;
    OperationsRepository* ops = &operations_;
    const QString id = document.id;
    // The success message and the sync request belong to the second lambda, so a return that fails
    // shows just its error.
    runAsync(
        this, [ops, id] { ops->returns().returnDocument(id); },
        [this] { afterWrite(QStringLiteral("تم إنشاء المرتجع وعكس المخزون والقيد.")); },
        [this](const QString& error) { showError(error); });
}

void DocumentsPage::partialReturn(const QString& documentId) {
    const LocalDocument* d = find(documentId);
    if (!d) return;
    const LocalDocument document = *d;
    OperationsRepository* ops = &operations_;
    // The lines are not part of the index and are read first; the dialog opens when they arrive.
    // `document` is captured by value, since the index may have been replaced by then.
    runAsync(
        this, [ops, id = document.id] { return ops->documentReads().documentLines(id); },
        [this, document](const std::vector<LocalDocumentLine>& lines) {
            if (openPartialReturnDialog(*this, document, lines))
                afterWrite(QStringLiteral("تم المرتجع الجزئي وتحديث المخزون والقيد."));
        },
        [this](const QString& error) { showError(error); });
}

// Acts on the failed entries of the whole queue. afterWrite() then asks for a sync, so that they
// need not wait for the next one.
void DocumentsPage::retrySync() {
    OperationsRepository* ops = &operations_;
    runAsync(
        this, [ops] { ops->syncRepair().retryFailedSync(); },
        [this] { afterWrite(QStringLiteral("تمت إعادة محاولة المزامنة.")); },
        [this](const QString& error) { showError(error); });
}

void DocumentsPage::newPurchase() {
    PurchaseDialog dialog(operations_, products_, clock_, this);
    // An accepted dialog triggers a sync but no message from here; the new document reaches the
    // table through the watch like any other.
    if (dialog.exec() == QDialog::Accepted && sync_) sync_->syncNow();
}

void DocumentsPage::printDocument(const QString& documentId) {
    const LocalDocument* d = find(documentId);
    if (!d) return;
    // All that depends on the index is turned into text now, while `d` is valid. The lines stay
    // empty at this point and are filled in by the work below.
    InvoicePage page{shownNumberOf(documentId),
                     partyTextOf(*d),
                     registerDateTime(d->documentDate),
                     {},
                     d->totalMinor};
    OperationsRepository* ops = &operations_;
    // The lambda is mutable because it completes its own copy of the page. writeInvoice() returns
    // the path of the written file, and that path is what the next lambda opens; if reading or
    // writing throws, nothing is opened.
    runAsync(
        this,
        [ops, page, id = d->id]() mutable {
            page.lines = ops->documentReads().documentLines(id);
            return writeInvoice(page, id);
        },
        [](const QString& path) { platform::Shell::instance().openFile(path); },
        [this](const QString& error) { showError(error); });
}

// Does nothing before the first index or when no document qualifies, so no file with a header
// alone is written.
void DocumentsPage::exportCsv(bool onlySelected) {
    if (!index_) return;
    std::vector<int> positions;
    if (onlySelected) {
        const QSet<QString> chosen = table_->selectedIds();
        // Walks the index instead of the set, which gives the rows the register's order, newest
        // first, whatever the table's sort. An id that is no longer in the index drops out, and a
        // selected document counts even if the filter now hides it.
        for (int i = 0; i < index_->size(); ++i)
            if (chosen.contains(index_->documents()[i].id)) positions.push_back(i);
    } else {
        // Runs the filter again at the present time, in the table's sort order. After midnight,
        // "today" can therefore differ from the rows still on screen.
        positions = index_->filter(filter_, QDateTime::fromMSecsSinceEpoch(clock_->nowMillis()));
    }
    if (positions.empty()) return;
    // The work gets its own share of the index, because the CSV rows point into its documents; a
    // new list arriving meanwhile would otherwise free them.
    const std::shared_ptr<const RegisterIndex> index = index_;
    const QString path = registerCsvPath(kind_, clock_->nowMillis());
    const RegisterKind kind = kind_;
    const QHash<QString, QString> names = parties_;
    // Taken now, since `positions` is moved into the work and is no longer usable for the message.
    const int count = static_cast<int>(positions.size());
    runAsync(
        this,
        [index, positions = std::move(positions), path, kind, names] {
            std::vector<CsvDocument> rows;
            rows.reserve(positions.size());
            for (int p : positions) {
                const LocalDocument& d = index->documents()[p];
                std::optional<QString> name;
                // A party id without a known name leaves `name` unset and not empty, so that
                // partyText() can choose its wording for a missing name.
                if (d.partyId && names.contains(*d.partyId)) name = names.value(*d.partyId);
                // `d` refers into the shared index and not to a local copy, so its address stays
                // good until the file is written. The number is that of the full register and
                // equals the one on the printed invoice from the same index.
                rows.push_back({index->shownNumber(p), partyText(kind, name, d), &d});
            }
            writeRegisterCsv(path, rows);
            // Comes after the write: writeRegisterCsv() throws on failure, which skips this line,
            // so the folder is not opened for a file that is not there.
            platform::Shell::instance().revealFile(path);
        },
        [this, count] {
            ui::SnackBar::show(this, QStringLiteral("تم تصدير ") + QString::number(count) +
                                         QStringLiteral(" فاتورة."));
        },
        [this](const QString& error) { showError(error); });
}

}  // namespace tavro::documents
