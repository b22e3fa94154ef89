/*
 * Shows cash shifts as summary cards and a filtered table, with dialogs to open a shift, move cash
 * and close a shift. A watch on the shifts feeds received, which sets the action buttons and
 * requests summaries; their arrival triggers redraw, which fills the cards and the table. A filter
 * change goes straight to redraw and works on the summaries already held, with no new read. redraw
 * also stores the filtered list that the export later writes, so screen and file come from the
 * same rows.
 */
#include "features/back_office/cash_shifts_page.h"

#include "core/platform/shell.h"
#include "core/text/csv.h"
#include "core/text/money_text.h"
#include "features/back_office/cash_shifts_page_dialogs.h"
#include "features/back_office/cash_shifts_page_models.h"
#include "features/operations/operations_repository.h"
#include "ui/card.h"
#include "ui/icon_button_delegate.h"
#include "ui/icons.h"
#include "ui/page_header.h"
#include "ui/paged_table.h"
#include "ui/progress_ring.h"
#include "ui/search_field.h"
#include "ui/snack_bar.h"
#include "ui/stat_card.h"
#include "ui/table_delegates.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace tavro::back_office {

CashShiftsPage::CashShiftsPage(OperationsRepository& operations, std::shared_ptr<Clock> clock,
                               QWidget* parent)
    : QWidget(parent), operations_(operations), clock_(std::move(clock)) {
    setObjectName(QStringLiteral("cashShiftsPage"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(16);
    setLayout(column);
    // Each builder appends to layout(), so the layout must be in place before these calls, and
    // their order is the order on screen from top to bottom.
    buildHeader();
    buildCards();
    buildFilters();

    content_ = new QStackedWidget(this);
    ring_ = new ui::ProgressRing(36, content_);
    auto* ringBox = new QWidget(content_);
    auto* ringColumn = new QVBoxLayout(ringBox);
    ringColumn->addWidget(ring_, 0, Qt::AlignCenter);
    // Added first and therefore index 0, which received selects by number; a page added before
    // this one would be shown in place of the ring.
    content_->addWidget(ringBox);
    failure_ = new QLabel(content_);
    failure_->setObjectName(QStringLiteral("loadFailure"));
    failure_->setAlignment(Qt::AlignCenter);
    failure_->setWordWrap(true);
    content_->addWidget(failure_);
    emptyCard_ = new ui::Card(content_);
    emptyCard_->setObjectName(QStringLiteral("noShifts"));
    auto* emptyColumn = new QVBoxLayout(emptyCard_);
    auto* emptyText = new QLabel(QStringLiteral("لا توجد ورديات تطابق الفلاتر."), emptyCard_);
    emptyText->setAlignment(Qt::AlignCenter);
    emptyText->setProperty("textStyle", "secondary");
    emptyColumn->addWidget(emptyText);
    // The stack's page is this box, not the card: the stretch below keeps the card at the top
    // instead of letting it fill the page. Adding the card to the box's layout makes the box its
    // parent, which redraw relies on.
    auto* emptyBox = new QWidget(content_);
    auto* emptyBoxColumn = new QVBoxLayout(emptyBox);
    emptyBoxColumn->setContentsMargins(0, 0, 0, 0);
    emptyBoxColumn->addWidget(emptyCard_);
    emptyBoxColumn->addStretch(1);
    content_->addWidget(emptyBox);

    table_ = new ui::PagedTable(content_);
    table_->setObjectName(QStringLiteral("shiftsTable"));
    model_ = new CashShiftsModel(this);
    table_->setModel(model_);
    table_->setPageSizes({25, 50, 100}, 25);
    QTableView* view = table_->view();
    view->setWordWrap(true);
    // Wrapped text needs rows sized to their contents, or the extra lines would be cut off.
    view->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    view->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Must follow the call for the whole header, which sets every section and would overwrite this
    // one.
    view->horizontalHeader()->setSectionResizeMode(CashShiftsModel::Cashier, QHeaderView::Stretch);
    view->setItemDelegateForColumn(CashShiftsModel::Status,
                                   new ui::BadgeDelegate(CashShiftsModel::ColorRole, view));
    auto* eye = new ui::IconButtonDelegate(ui::glyph::visibility, view);
    view->setItemDelegateForColumn(CashShiftsModel::Details, eye);
    // Makes Qt repaint the viewport when the mouse enters or leaves, which painting that depends
    // on hovering needs.
    view->viewport()->setAttribute(Qt::WA_Hover);
    // The index counts rows in the view, while openReport expects a row of model_, so sourceRow
    // translates between them.
    connect(eye, &ui::IconButtonDelegate::clicked, this,
            [this](const QModelIndex& index) { openReport(table_->sourceRow(index.row())); });
    content_->addWidget(table_);
    column->addWidget(content_, 1);

    // Connected last because received uses the buttons, the stack and the filters built above.
    auto* watch = operations_.cash().watchCashShifts(this);
    // A change without a current value counts as an empty list, which leaves only the open button
    // enabled.
    connect(watch, &db::WatchBase::changed, this,
            [this, watch] { received(watch->current().value_or(std::vector<LocalCashShift>{})); });
    // The message stays until a later redraw switches to the table or the empty card, or until
    // received shows the ring again before a first load.
    connect(watch, &db::WatchBase::failed, this, [this](const QString& error) {
        failure_->setText(QStringLiteral("تعذر تحميل الورديات: ") + error);
        content_->setCurrentWidget(failure_);
    });
    // The watch may already hold a value, for which no further signal need come; without this call
    // the page would wait for the next change.
    if (watch->current()) received(*watch->current());
}

void CashShiftsPage::buildHeader() {
    auto* header = new ui::PageHeader(QStringLiteral("الورديات والصندوق"), this);
    open_ = new QPushButton(QStringLiteral("فتح وردية"), header);
    open_->setObjectName(QStringLiteral("openShiftButton"));
    open_->setProperty("variant", "primary");
    movement_ = new QPushButton(QStringLiteral("سحب / إيداع"), header);
    movement_->setObjectName(QStringLiteral("movementButton"));
    close_ = new QPushButton(QStringLiteral("إغلاق ومطابقة"), header);
    close_->setObjectName(QStringLiteral("closeShiftButton"));
    // All three start disabled because whether a shift is open is unknown until received gets the
    // first list.
    for (QPushButton* b : {open_, movement_, close_}) {
        b->setEnabled(false);
        header->addAction(b);
    }
    // The lambdas capture the service itself by reference, so the repository behind it must
    // outlive the page.
    CashShiftService& cash = operations_.cash();
    connect(open_, &QPushButton::clicked, this, [this, &cash] {
        auto* d = new OpenShiftDialog(cash, this);
        // open() returns at once, so the dialog lives on the heap and deletes itself when closed;
        // as its parent, the page deletes it if the page goes first.
        d->setAttribute(Qt::WA_DeleteOnClose);
        d->open();
    });
    connect(movement_, &QPushButton::clicked, this, [this, &cash] {
        auto* d = new CashMovementDialog(cash, this);
        d->setAttribute(Qt::WA_DeleteOnClose);
        d->open();
    });
    connect(close_, &QPushButton::clicked, this, [this, &cash] {
        auto* d = new CloseShiftDialog(cash, this);
        d->setAttribute(Qt::WA_DeleteOnClose);
        d->open();
    });
    layout()->addWidget(header);
}

void CashShiftsPage::buildCards() {
    auto* grid = new QGridLayout;
    grid->setSpacing(12);
    state_ = new ui::StatCard(ui::glyph::pointOfSale, QStringLiteral("حالة الصندوق"), {}, this);
    expected_ = new ui::StatCard(ui::glyph::wallet, QStringLiteral("النقد المتوقع الآن"), {}, this);
    today_ =
        new ui::StatCard(ui::glyph::trendingUp, QStringLiteral("مبيعات نقدية اليوم"), {}, this);
    differences_ =
        new ui::StatCard(ui::glyph::balance, QStringLiteral("إجمالي الفروقات"), {}, this);
    count_ = new ui::StatCard(ui::glyph::history, QStringLiteral("عدد الورديات"), {}, this);
    // Gives both the object name and the grid column, from card0 for state_ to card4 for count_;
    // reordering the list renames the cards.
    int at = 0;
    for (ui::StatCard* card : {state_, expected_, today_, differences_, count_}) {
        card->setObjectName(QStringLiteral("card%1").arg(at));
        grid->addWidget(card, 0, at++);
    }
    // addLayout is not part of QLayout; the cast holds because the constructor installed a
    // QVBoxLayout.
    static_cast<QVBoxLayout*>(layout())->addLayout(grid);
}

void CashShiftsPage::buildFilters() {
    auto* bar = new QHBoxLayout;
    bar->setSpacing(10);
    search_ = new ui::SearchField(QStringLiteral("ابحث باسم الكاشير أو رمز نقطة البيع..."), this);
    search_->setObjectName(QStringLiteral("shiftSearch"));
    connect(search_, &ui::SearchField::searchChanged, this, [this](const QString& query) {
        filters_.search = query;
        redraw();
    });
    bar->addWidget(search_, 1);
    // Builds one captioned combo box and binds it to one string of filters_. Each entry is a value
    // and its label: the label is displayed, while the value is kept as item data and written to
    // the filter. The member pointer lets the same code serve both status and period.
    auto combo = [this, bar](const QString& label, const QString& name,
                             const std::vector<std::pair<QString, QString>>& entries,
                             const QString& initial, QString ShiftFilters::*field) {
        auto* caption = new QLabel(label, this);
        caption->setProperty("textStyle", "secondary");
        bar->addWidget(caption);
        auto* box = new QComboBox(this);
        box->setObjectName(name);
        for (const auto& [value, text] : entries) box->addItem(text, value);
        // Set before the signal is connected, so the initial choice causes no redraw. A value
        // missing from the entries gives index -1 and an empty box.
        box->setCurrentIndex(box->findData(initial));
        connect(box, &QComboBox::currentIndexChanged, this, [this, box, field] {
            filters_.*field = box->currentData().toString();
            redraw();
        });
        bar->addWidget(box);
        return box;
    };
    status_ = combo(QStringLiteral("الحالة"), QStringLiteral("statusFilter"),
                    {{QStringLiteral("all"), QStringLiteral("كل الحالات")},
                     {QStringLiteral("open"), QStringLiteral("مفتوحة")},
                     {QStringLiteral("closed"), QStringLiteral("مغلقة")}},
                    filters_.status, &ShiftFilters::status);
    period_ = combo(QStringLiteral("الفترة"), QStringLiteral("periodFilter"),
                    {{QStringLiteral("all"), QStringLiteral("كل الفترات")},
                     {QStringLiteral("today"), QStringLiteral("اليوم")},
                     {QStringLiteral("week"), QStringLiteral("آخر 7 أيام")},
                     {QStringLiteral("month"), QStringLiteral("هذا الشهر")}},
                    filters_.period, &ShiftFilters::period);
    export_ = new QPushButton(QStringLiteral("تصدير"), this);
    export_->setObjectName(QStringLiteral("exportButton"));
    // Stays disabled until redraw has at least one row to export.
    export_->setEnabled(false);
    connect(export_, &QPushButton::clicked, this, [this] { exportListed(); });
    bar->addWidget(export_);
    static_cast<QVBoxLayout*>(layout())->addLayout(bar);
}

// Reads the page's own clock rather than the system time, so everything that depends on today
// follows the clock passed in.
QDateTime CashShiftsPage::nowLocal() const {
    return QDateTime::fromMSecsSinceEpoch(clock_->nowMillis()).toLocalTime();
}

void CashShiftsPage::received(const std::vector<LocalCashShift>& shifts) {
    // The buttons follow the list at once; the figures when the summaries come.
    const bool open = std::any_of(shifts.begin(), shifts.end(), [](const LocalCashShift& s) {
        return s.status == QLatin1String("open");
    });
    // Opening excludes the other two actions. If one of three shifts is open, only movement and
    // close are enabled; if none is, or the list is empty, only open is.
    open_->setEnabled(!open);
    movement_->setEnabled(open);
    close_->setEnabled(open);
    // The ring is shown only before the first successful load; later updates leave the current
    // content in place until new summaries arrive.
    if (!loaded_) content_->setCurrentIndex(0);
    CashShiftService& cash = operations_.cash();
    // The list is copied into the request because the parameter is only a reference and may be
    // gone when the work runs.
    runLatest(
        this, summariesRequest_,
        [&cash, shifts] {
            return cash.cashShiftSummaries(shifts, CashShiftService::Movements::Counted);
        },
        [this](std::vector<CashShiftSummary> summaries) {
            summaries_ = std::move(summaries);
            // Must be set before redraw, which returns early without it. shiftsShown is emitted
            // last, when cards and table already hold the new figures.
            loaded_ = true;
            redraw();
            Q_EMIT shiftsShown();
        },
        [this](const QString& error) {
            // summaries_ and loaded_ keep their values, so after an earlier success a filter
            // change can still redraw the older figures.
            failure_->setText(QStringLiteral("تعذر تحميل الورديات: ") + error);
            content_->setCurrentWidget(failure_);
        });
}

void CashShiftsPage::redraw() {
    // Filters can change before any summaries arrive; without this check the page would claim that
    // no shifts match.
    if (!loaded_) return;
    // Read once so that the cards and the period filter agree on what today is, even around
    // midnight.
    const QDateTime now = nowLocal();
    // The cards are computed from all summaries, so the search and the filters change the table
    // but not these figures.
    const ShiftCards cards = shiftCards(summaries_, now);
    state_->setValue(cards.shiftOpen ? QStringLiteral("وردية مفتوحة")
                                     : QStringLiteral("لا توجد وردية مفتوحة"));
    state_->setAlert(!cards.shiftOpen);
    expected_->setValue(moneyText(cards.expectedNowMinor));
    today_->setValue(moneyText(cards.cashSalesTodayMinor));
    differences_->setValue(moneyText(cards.differencesMinor));
    // Only a total above zero raises the alert: 500 does, 0 and -500 do not.
    differences_->setAlert(cards.differencesMinor > 0);
    count_->setValue(QString::number(cards.shiftCount));

    listed_ = listedShifts(summaries_, filters_, now);
    export_->setEnabled(!listed_.empty());
    model_->setShifts(listed_);
    // The card sits inside a box, and setCurrentWidget accepts only a direct page of the stack,
    // hence the parent.
    content_->setCurrentWidget(listed_.empty() ? emptyCard_->parentWidget() : table_);
}

void CashShiftsPage::openReport(int row) {
    // A row outside the model, such as -1, opens nothing, so shiftAt is called only with a row
    // that exists.
    if (row < 0 || row >= model_->rowCount()) return;
    auto* dialog = new ShiftReportDialog(operations_.cash(), model_->shiftAt(row), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

// Writes every listed shift, including those on table pages not in view, and returns the file's
// path. On an exception it shows the error and returns an empty string.
QString CashShiftsPage::exportListed() {
    csv::CsvText out(shiftCsvHeader());
    for (const auto& summary : listed_) out.addLine(shiftCsvCells(summary));
    try {
        const QString path = csv::exportPath(QStringLiteral("cash_shifts_"), clock_->nowMillis());
        csv::writeFile(path, out.text());
        // Reached only once writeFile has returned, so the folder is not opened for a failed
        // write. An exception from here is also caught below and gives an empty result.
        platform::Shell::instance().revealFile(path);
        return path;
    } catch (const std::exception&) {
        // A failed write leaves no file under the export's name; the cashier sees why.
        ui::SnackBar::show(this, errorText(std::current_exception()));
        return {};
    }
}

}  // namespace tavro::back_office
