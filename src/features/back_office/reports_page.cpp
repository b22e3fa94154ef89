/*
 * Fills a page with the figures of one period and writes them out as CSV. The period setters store
 * the period, mark its segment and call reload, which reads the summary through runLatest and ends
 * in show or showFailure. show keeps the summary in summary_ and has buildBody make the whole body
 * anew, so no card is updated in place. The stacked widget holds the ring at index 0, the failure
 * text at 1 and the body at 2. exportFigures works from summary_ and period_ without a new read.
 */
#include "features/back_office/reports_page.h"

#include "core/platform/shell.h"
#include "core/text/csv.h"
#include "core/text/labels.h"
#include "core/text/money_text.h"
#include "core/text/quantity_text.h"
#include "features/operations/figures/report_reads.h"
#include "features/operations/operations_repository.h"
#include "ui/card.h"
#include "ui/directed_label.h"
#include "ui/icon_button.h"
#include "ui/icons.h"
#include "ui/page_header.h"
#include "ui/progress_ring.h"
#include "ui/screen_parts.h"
#include "ui/segmented_control.h"
#include "ui/theme.h"

#include <QCalendarWidget>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace tavro::back_office {

using namespace ui;

namespace {

// The order must match the captions given to the segmented control in the constructor, since the
// chosen index is looked up here: index 2 is the third caption and gives Month.
constexpr PeriodWord kSegments[] = {PeriodWord::Today, PeriodWord::Week, PeriodWord::Month,
                                    PeriodWord::Year};

// The inverse of kSegments. A word without a segment, such as Custom, gives -1, the value
// setCustomPeriod also passes to the control. The bound 4 is the length of kSegments and has to
// change with it.
int segmentOf(PeriodWord word) {
    for (int i = 0; i < 4; ++i)
        if (kSegments[i] == word) return i;
    return -1;
}

// A null style leaves the property unset, so a style sheet rule that selects on textStyle does not
// match the label.
QLabel* label(const QString& text, const char* style, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    if (style) l->setProperty("textStyle", style);
    return l;
}

// The same as label() for an amount in minor units, but built on DirectedLabel. Callers get it as
// a plain QLabel, which is enough for setting styles.
QLabel* moneyLabel(int64_t amount, const char* style, QWidget* parent) {
    auto* l = new DirectedLabel(moneyText(amount), parent);
    if (style) l->setProperty("textStyle", style);
    return l;
}

// name() gives "#rrggbb" without alpha, so a translucent colour would come out opaque here.
QString colored(const QColor& color) {
    return QStringLiteral("color: %1;").arg(color.name());
}

// A metric card: label, amount (red below 0), then the change line or the subtitle.
QWidget* metricCard(const QString& title, int64_t amount, std::optional<double> change,
                    bool inverse, const QString& subtitle, QWidget* parent) {
    // The change line wins over the subtitle: a subtitle given together with a change is not
    // shown, and with neither the card ends after the amount.
    auto* card = new Card(parent);
    card->setObjectName(QStringLiteral("metric"));
    card->setAccessibleName(title);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(18, 14, 18, 14);
    column->addWidget(label(title, "secondary", card));
    auto* value = moneyLabel(amount, "statValue", card);
    // The widget's own style sheet is set just for a negative amount; 0 and above keep the look of
    // statValue.
    if (amount < 0) value->setStyleSheet(colored(color::danger));
    column->addWidget(value);
    // This tests whether a change is present, not its value, so a change of 0.0 still gets its
    // line. `inverse` goes on to changeLine, which decides whether the change counts as good.
    if (change) {
        const ChangeLine line = changeLine(*change, inverse);
        auto* text = label(line.text, "caption", card);
        text->setObjectName(QStringLiteral("changeLine"));
        text->setStyleSheet(colored(line.good ? color::success : color::danger));
        column->addWidget(text);
    } else if (!subtitle.isEmpty()) {
        column->addWidget(label(subtitle, "caption", card));
    }
    return card;
}

// A titled section of fixed height.
QVBoxLayout* section(const QString& title, int height, QGridLayout* grid, int row, int col,
                     int span, QWidget* parent) {
    // The height is that of the section's content; its title comes on top.
    auto* card = new Card(parent);
    // The extra 56 covers the 12 above and 12 below from the margins and leaves 32 for the title
    // and the spacing under it. A content height of 230 makes a card of 286, the same for each
    // card of that grid row.
    card->setFixedHeight(height + 56);
    card->setAccessibleName(title);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(18, 12, 18, 12);
    column->addWidget(label(title, "heading", card));
    grid->addWidget(card, row, col, 1, span);
    // The layout belongs to the card, so widgets added to it become the card's children even when
    // they were created with another parent.
    return column;
}

QLabel* centred(const QString& text, QWidget* parent) {
    auto* l = label(text, "secondary", parent);
    l->setAlignment(Qt::AlignCenter);
    return l;
}

// The bars of the period: one per value, the compact amount over it and its day or hour under.
QWidget* salesBars(const std::vector<DashboardDailyValueV2>& values, QWidget* parent) {
    if (values.empty()) return centred(QStringLiteral("لا توجد مبيعات في الفترة."), parent);
    // Starts at 1 rather than 0 so that a period whose values are all zero does not divide by zero
    // below. Refunds count by their size, so a large negative value can set the scale.
    int64_t largest = 1;
    for (const auto& v : values)
        largest = std::max(largest, v.valueMinor < 0 ? -v.valueMinor : v.valueMinor);
    // Made without a parent because the scroll area takes ownership in setWidget.
    auto* row = new QWidget;
    auto* bars = new QHBoxLayout(row);
    bars->setContentsMargins(0, 0, 0, 0);
    bars->setSpacing(2);
    for (const auto& v : values) {
        auto* cell = new QWidget(row);
        cell->setMinimumWidth(40);
        cell->setToolTip(dayText(v.date) + QStringLiteral(" — ") + moneyText(v.valueMinor));
        auto* column = new QVBoxLayout(cell);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(2);
        // The stretch above pushes amount, bar and label to the bottom of the cell, so bars of
        // different height stand on one line.
        column->addStretch(1);
        auto* amount = label(compactMoneyText(v.valueMinor), "caption", cell);
        amount->setAlignment(Qt::AlignCenter);
        column->addWidget(amount);
        auto* bar = new QFrame(cell);
        const int64_t magnitude = v.valueMinor < 0 ? -v.valueMinor : v.valueMinor;
        // Heights run from 5 for a zero value to 160 for the largest. With a largest value of 200,
        // a value of 50 gives 50 * 155 / 200 = 38, plus 5 is 43. The 5 keeps a zero day visible as
        // a stub.
        bar->setFixedSize(22, static_cast<int>(magnitude * 155 / largest) + 5);
        // A negative value also grows upwards, as its height comes from the magnitude; the colour
        // and the amount above it carry the sign.
        bar->setStyleSheet(QStringLiteral("background-color: %1; border-radius: 4px;")
                               .arg((v.valueMinor < 0 ? color::danger : color::primary).name()));
        column->addWidget(bar, 0, Qt::AlignHCenter);
        auto* day = label(barLabel(v.date), "caption", cell);
        day->setAlignment(Qt::AlignCenter);
        column->addWidget(day);
        bars->addWidget(cell, 1);
    }
    auto* scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // 42 is the cell's minimum width of 40 plus the spacing of 2, so 30 values ask for 1260. In a
    // narrower view the row scrolls sideways; in a wider one the resizable scroll area stretches
    // it and the cells share the space equally.
    row->setMinimumWidth(static_cast<int>(values.size()) * 42);
    scroll->setWidget(row);
    return scroll;
}

QWidget* paymentBreakdown(const figures::OrderedSums<QString>& payments, QWidget* parent) {
    if (payments.empty()) return centred(QStringLiteral("لا توجد دفعات في الفترة."), parent);
    // The shares are taken of the sum of the listed amounts, not of the sales figure, so they
    // describe how the payments divide among the methods.
    int64_t total = 0;
    for (const auto& [method, amount] : payments) total += amount;
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    for (const auto& [method, amount] : payments) {
        auto* line = new QHBoxLayout;
        line->addWidget(label(label::text(label::reportPaymentMethods(), method), nullptr, box));
        line->addStretch(1);
        line->addWidget(moneyLabel(amount, nullptr, box));
        // A total of 0 can come from a list that is not empty, for example when amounts cancel
        // out; the share is then 0 instead of a division by zero.
        const double share = total == 0 ? 0.0 : double(amount) * 100.0 / double(total);
        line->addWidget(label(percentText(share), "caption", box));
        column->addLayout(line);
        auto* bar = new QProgressBar(box);
        // The bar counts in tenths of a percent, which lets it show finer steps than whole
        // percents: 2500 of 10000 gives 2500 * 1000 / 10000 = 250, next to a text of 25 percent.
        bar->setRange(0, 1000);
        bar->setValue(total == 0 ? 0 : static_cast<int>(amount * 1000 / total));
        bar->setTextVisible(false);
        bar->setFixedHeight(6);
        column->addWidget(bar);
    }
    column->addStretch(1);
    return box;
}

}  // namespace

// The repository is held by reference and must outlive the page. `canSeeProfit` is kept as a
// function and asked again for each body and each export, so a change of the signed-in user's
// right counts from the next one.
ReportsPage::ReportsPage(OperationsRepository& operations, std::function<bool()> canSeeProfit,
                         std::shared_ptr<Clock> clock, QWidget* parent)
    : QWidget(parent),
      operations_(operations),
      canSeeProfit_(std::move(canSeeProfit)),
      clock_(std::move(clock)) {
    setObjectName(QStringLiteral("reportsPage"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(16);
    auto* header = new PageHeader(QStringLiteral("التقارير المالية والتشغيلية"), this);
    // The four captions stand in the order of kSegments, and the start selection agrees with the
    // setPeriod call at the end of the constructor.
    segments_ = new SegmentedControl({QStringLiteral("اليوم"), QStringLiteral("7 أيام"),
                                      QStringLiteral("الشهر"), QStringLiteral("السنة")},
                                     segmentOf(PeriodWord::Month), header);
    segments_->setObjectName(QStringLiteral("periodSegments"));
    connect(segments_, &SegmentedControl::chosen, this,
            [this](int index) { setPeriod(kSegments[index]); });
    header->addAction(segments_);
    auto* custom = new IconButton(glyph::dateRange, QStringLiteral("فترة مخصصة"), header);
    custom->setObjectName(QStringLiteral("customPeriodButton"));
    connect(custom, &QToolButton::clicked, this, &ReportsPage::pickCustomPeriod);
    header->addAction(custom);
    auto* refresh = new IconButton(glyph::refresh, QStringLiteral("تحديث"), header);
    refresh->setObjectName(QStringLiteral("refreshButton"));
    connect(refresh, &QToolButton::clicked, this, &ReportsPage::reload);
    header->addAction(refresh);
    column->addWidget(header);

    // The order of the addWidget calls fixes the indexes that reload, showFailure and show use as
    // plain numbers: ring 0, failure 1, body 2. A page inserted between them would shift those
    // numbers.
    stack_ = new QStackedWidget(this);
    stack_->addWidget(new ProgressRing(36, stack_));
    failure_ = new QLabel(stack_);
    failure_->setObjectName(QStringLiteral("loadFailure"));
    failure_->setAlignment(Qt::AlignCenter);
    failure_->setWordWrap(true);
    stack_->addWidget(failure_);
    // The empty widget is a placeholder that the first show() takes out and replaces.
    scroll_ = scrollColumn(new QWidget, stack_);
    stack_->addWidget(scroll_);
    column->addWidget(stack_, 1);
    // This has to come last: it sets the segment and starts the first read, which need segments_
    // and stack_ to exist.
    setPeriod(PeriodWord::Month);
}

// The day comes from the injected clock in local time, so the period words and the calendar limit
// follow the same source and a test clock moves both.
QDate ReportsPage::today() const {
    return QDateTime::fromMSecsSinceEpoch(clock_->nowMillis()).toLocalTime().date();
}

// For the words that have a segment; Custom has no period of its own and goes through
// setCustomPeriod. The bounds are worked out here and stay until the next choice, while reload
// reads them as they are stored. period_ has to be set before reload, which copies it.
void ReportsPage::setPeriod(PeriodWord word) {
    word_ = word;
    period_ = reportPeriod(word, today());
    segments_->setSelected(segmentOf(word));
    reload();
}

// Expects the earlier day first; pickCustomPeriod puts its two dates in order before calling. No
// segment stands for a custom period, so the control is given -1.
void ReportsPage::setCustomPeriod(const QDate& firstDay, const QDate& lastDay) {
    word_ = PeriodWord::Custom;
    period_ = customReportPeriod(firstDay, lastDay);
    segments_->setSelected(-1);
    reload();
}

// Runs a modal dialog that starts from the current period, whether that came from a segment or an
// earlier custom choice. Cancelling returns before any member changes, so period, figures and
// segment stay as they were.
void ReportsPage::pickCustomPeriod() {
    QDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("فترة مخصصة"));
    auto* column = new QVBoxLayout(&dialog);
    auto* row = new QHBoxLayout;
    auto* first = new QCalendarWidget(&dialog);
    auto* last = new QCalendarWidget(&dialog);
    const QDate now = today();
    // Both calendars end at today, so a period in the future cannot be picked.
    for (QCalendarWidget* c : {first, last}) c->setDateRange(QDate(2020, 1, 1), now);
    first->setSelectedDate(period_.from.toLocalTime().date());
    // `to` is the midnight after the last day, so its own date would be one day too late: a period
    // up to midnight of the 1st shows the last day of the month before.
    last->setSelectedDate(lastReportDay(period_));
    row->addWidget(label(QStringLiteral("من"), "fieldLabel", &dialog));
    row->addWidget(first);
    row->addWidget(label(QStringLiteral("إلى"), "fieldLabel", &dialog));
    row->addWidget(last);
    column->addLayout(row);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    column->addWidget(buttons);
    if (dialog.exec() != QDialog::Accepted) return;
    const QDate a = first->selectedDate();
    const QDate b = last->selectedDate();
    // The two calendars do not limit each other, so the dates may come in reverse: from the 20th
    // to the 3rd becomes the 3rd to the 20th. The same day in both is a period of one day.
    setCustomPeriod(std::min(a, b), std::max(a, b));
}

// The ring appears just when there is neither a summary nor an error on display. After a failure
// the error text therefore stays during the retry instead of flickering to the ring and back.
void ReportsPage::reload() {
    // The figures (or the error) on screen stay until the new read completes.
    if (!summary_ && stack_->currentIndex() != 1) stack_->setCurrentIndex(0);
    const ReportPeriod period = period_;
    runLatest(
        this, load_,
        [&operations = operations_, period] {
            // The read has its own copy of the period, so choosing another one meanwhile cannot
            // change the bounds of a read already under way. It uses the repository by reference
            // and no member of the page.
            return operations.reports().dashboardSummaryV2(period.from, period.to);
        },
        [this](const DashboardSummaryV2& summary) { show(summary); },
        [this](const QString& error) { showFailure(error); });
}

// Dropping the summary makes exportFigures do nothing while the error shows. loaded() is emitted
// here too, so a listener has to look at summary() to tell success from failure.
void ReportsPage::showFailure(const QString& error) {
    summary_.reset();
    failure_->setText(QStringLiteral("تعذر إعداد التقرير: ") + error);
    stack_->setCurrentIndex(1);
    Q_EMIT loaded();
}

// The summary is stored before the signal goes out, so a slot on loaded() already finds it through
// summary().
void ReportsPage::show(const DashboardSummaryV2& summary) {
    summary_ = summary;
    // setWidget would delete the previous body on the spot. Taking it out first and using
    // deleteLater leaves it alive until control is back in the event loop.
    QWidget* old = scroll_->takeWidget();
    if (old) old->deleteLater();
    scroll_->setWidget(buildBody(summary));
    // QScrollArea::setWidget turns the background fill on, so it has to be turned off after that
    // call, not before.
    scroll_->widget()->setAutoFillBackground(false);
    stack_->setCurrentIndex(2);
    Q_EMIT loaded();
}

// Returns a body without a parent; show() hands it to the scroll area. The profit right is asked
// once and used for the whole body, so cards, ratios, product details and stock value agree. An
// empty function counts as not having the right.
QWidget* ReportsPage::buildBody(const DashboardSummaryV2& s) {
    const bool profit = canSeeProfit_ && canSeeProfit_();
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    auto* periodRow = new QHBoxLayout;
    auto* periodLine = label(QStringLiteral("الفترة: ") + dayText(period_.from) +
                                 QStringLiteral(" — ") + dayText(lastReportDay(period_)),
                             "heading", body);
    periodLine->setObjectName(QStringLiteral("periodLine"));
    periodRow->addWidget(periodLine);
    periodRow->addStretch(1);
    auto* exportButton = new QPushButton(glyphIcon(glyph::download, color::onPrimary),
                                         QStringLiteral("تصدير التقرير"), body);
    exportButton->setObjectName(QStringLiteral("exportButton"));
    connect(exportButton, &QPushButton::clicked, this, &ReportsPage::exportFigures);
    periodRow->addWidget(exportButton);
    column->addLayout(periodRow);

    auto* first = new QHBoxLayout;
    first->addWidget(metricCard(QStringLiteral("صافي المبيعات"), s.netSalesMinor,
                                s.salesChangePercent, false, {}, body));
    // Without the right the cards are not built at all, rather than shown empty: this row then has
    // two cards instead of four, and the next one three instead of four.
    if (profit) {
        first->addWidget(metricCard(QStringLiteral("مجمل الربح"), s.grossProfitMinor, std::nullopt,
                                    false, {}, body));
        first->addWidget(metricCard(QStringLiteral("صافي الربح"), s.netProfitMinor,
                                    s.netProfitChangePercent, false, {}, body));
    }
    // The one card built as inverse, because a rise in expenses is the unfavourable direction.
    first->addWidget(metricCard(QStringLiteral("المصروفات"), s.expensesMinor,
                                s.expensesChangePercent, true, {}, body));
    column->addLayout(first);
    auto* second = new QHBoxLayout;
    second->addWidget(metricCard(QStringLiteral("المشتريات"), s.purchasesMinor, std::nullopt, false,
                                 QString::number(s.purchaseCount) + QStringLiteral(" فاتورة شراء"),
                                 body));
    if (profit)
        second->addWidget(metricCard(QStringLiteral("تكلفة البضاعة"), s.costMinor, std::nullopt,
                                     false, {}, body));
    second->addWidget(metricCard(QStringLiteral("مرتجعات المبيعات"), s.returnsMinor, std::nullopt,
                                 false, {}, body));
    second->addWidget(
        metricCard(QStringLiteral("متوسط الفاتورة"), s.averageInvoiceMinor, std::nullopt, false,
                   QString::number(s.saleCount) + QStringLiteral(" فاتورة بيع"), body));
    column->addLayout(second);

    auto* strip = new Card(body);
    strip->setObjectName(QStringLiteral("analysisStrip"));
    auto* ratios = new QHBoxLayout(strip);
    ratios->setContentsMargins(18, 12, 18, 12);
    // reportRatios leaves out the cost and profit ratios itself, and the equal stretch lets the
    // remaining cells fill the strip.
    for (const Ratio& r : reportRatios(s, profit)) {
        auto* cell = new QVBoxLayout;
        cell->addWidget(label(r.label, "caption", strip));
        auto* value = label(percentText(r.percent), "heading", strip);
        value->setAccessibleName(r.label);
        cell->addWidget(value);
        ratios->addLayout(cell, 1);
    }
    column->addWidget(strip);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(16);
    // Six equal columns let both rows share one grid: the first is split 4 + 2, the second 2 + 2 +
    // 2.
    for (int c = 0; c < 6; ++c) grid->setColumnStretch(c, 1);
    section(QStringLiteral("اتجاه صافي المبيعات"), 230, grid, 0, 0, 4, body)
        ->addWidget(salesBars(s.dailyValues, body), 1);
    section(QStringLiteral("طرق تحصيل المبيعات"), 230, grid, 0, 4, 2, body)
        ->addWidget(paymentBreakdown(s.paymentsByMethod, body), 1);

    QVBoxLayout* best = section(QStringLiteral("أفضل المنتجات مبيعًا"), 235, grid, 1, 0, 2, body);
    if (s.topProducts.empty()) {
        best->addWidget(centred(QStringLiteral("لا توجد مبيعات في الفترة."), body), 1);
    } else {
        // The rank is the place in the list as the summary delivers it; nothing is sorted here.
        // The increment comes before use, so the first product shows 1.
        int position = 0;
        for (const auto& p : s.topProducts) {
            auto* line = new QHBoxLayout;
            auto* rank = label(QString::number(++position), "caption", body);
            rank->setFixedSize(22, 22);
            rank->setAlignment(Qt::AlignCenter);
            rank->setStyleSheet(QStringLiteral("background-color: %1; border-radius: 11px;")
                                    .arg(color::primaryContainer.name()));
            line->addWidget(rank);
            auto* texts = new QVBoxLayout;
            texts->setSpacing(0);
            texts->addWidget(label(p.name, nullptr, body));
            QString detail = QStringLiteral("الكمية ") + quantityText(p.quantityMilli);
            // Profit is sales less cost of the product: 5000 and 3200 give 1800 minor units. It
            // would reveal the cost, so it follows the profit right.
            if (profit)
                detail += QStringLiteral(" • الربح ") + moneyText(p.salesMinor - p.costMinor);
            texts->addWidget(label(detail, "caption", body));
            line->addLayout(texts, 1);
            auto* sales = moneyLabel(p.salesMinor, "heading", body);
            line->addWidget(sales);
            best->addLayout(line);
        }
        best->addStretch(1);
    }

    QVBoxLayout* position =
        section(QStringLiteral("المركز المالي الحالي"), 235, grid, 1, 2, 2, body);
    std::vector<std::pair<QString, int64_t>> lines{
        {QStringLiteral("الصندوق"), s.cashMinor},
        {QStringLiteral("ذمم العملاء"), s.receivablesMinor},
        {QStringLiteral("ذمم الموردين"), s.payablesMinor},
    };
    // Stock valued at cost is a cost figure, hence the right; the three balances above show for
    // everyone.
    if (profit) lines.push_back({QStringLiteral("قيمة المخزون بالتكلفة"), s.stockValueMinor});
    for (const auto& [name, amount] : lines) {
        auto* line = new QHBoxLayout;
        line->addWidget(label(name, nullptr, body));
        line->addStretch(1);
        line->addWidget(moneyLabel(amount, "heading", body));
        position->addLayout(line);
    }
    position->addStretch(1);

    QVBoxLayout* indicators =
        section(QStringLiteral("مؤشرات التشغيل والتنبيهات"), 235, grid, 1, 4, 2, body);
    const std::pair<QString, int64_t> counts[] = {
        {QStringLiteral("منخفض المخزون"), s.lowStockCount},
        {QStringLiteral("نافد من المخزون"), s.outOfStockCount},
        {QStringLiteral("مبيعات معلقة"), s.suspendedSaleCount},
        {QStringLiteral("عمليات بانتظار المزامنة"), s.unsyncedDocumentCount},
    };
    for (const auto& [name, count] : counts) {
        // A count of 0 keeps the muted tone and its line stays in place; from 1 on, icon and badge
        // turn to the warning colour.
        const QColor tone = count < 1 ? color::onSurfaceVariant : color::warning;
        auto* line = new QHBoxLayout;
        auto* icon = new QLabel(glyphText(glyph::notifications), body);
        icon->setFont(iconFont(18));
        icon->setStyleSheet(colored(tone));
        line->addWidget(icon);
        line->addWidget(label(name, nullptr, body), 1);
        auto* badge = label(QString::number(count), "caption", body);
        badge->setAlignment(Qt::AlignCenter);
        badge->setMinimumWidth(32);
        // The background is written as HexArgb because the plain name() would lose the alpha of
        // the light shade.
        badge->setStyleSheet(QStringLiteral("color: %1; background-color: %2; border-radius: 10px; "
                                            "padding: 2px 8px; font-weight: 700;")
                                 .arg(tone.name(), lightShade(tone).name(QColor::HexArgb)));
        line->addWidget(badge);
        indicators->addLayout(line);
    }
    indicators->addStretch(1);
    column->addLayout(grid);
    column->addStretch(1);
    return body;
}

// Does nothing before the first summary and after a failure. The CSV text and the time are made
// here, before the task starts, so the task works on copies and never touches the page. The profit
// right is asked again, so the file follows the right held at the click.
void ReportsPage::exportFigures() {
    if (!summary_) return;
    const QString text = reportCsv(*summary_, period_, canSeeProfit_ && canSeeProfit_());
    const int64_t now = clock_->nowMillis();
    // A failed write or file manager shows nothing and leaves the page as it was.
    runAsync(
        this,
        [text, now] {
            // The file is written before it is revealed; if the write throws, the reveal is
            // skipped.
            const QString path = csv::exportPath(QStringLiteral("business_report_"), now);
            csv::writeFile(path, text);
            platform::Shell::instance().revealFile(path);
        },
        [] {}, [](const QString&) {});
}

}  // namespace tavro::back_office
