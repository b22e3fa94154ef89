/*
 * Shows a board of cards for the chosen range and rebuilds it whole for each answer. choose stores
 * range_ and calls reload, which turns range_ and the clock's day into bounds and runs the fetch
 * through runLatest; the answer ends in showSummary or showFailure. The card builders above the
 * class code are free functions that read the summary and keep no state. Since the range selector
 * is part of the rebuilt content, range_ in the page is what carries the choice from one board to
 * the next. The stacked widget holds loading at index 0, the board at 1 and the failure at 2.
 */
#include "features/dashboard/dashboard_page.h"

#include "core/async.h"
#include "core/clock.h"
#include "core/domain/payment_methods.h"
#include "core/text/date_time_text.h"
#include "core/text/money_text.h"
#include "features/dashboard/sales_trend_chart.h"
#include "ui/card.h"
#include "ui/directed_label.h"
#include "ui/elided_label.h"
#include "ui/icon_button.h"
#include "ui/icons.h"
#include "ui/progress_ring.h"
#include "ui/segmented_control.h"
#include "ui/theme.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace tavro::ui {

namespace {

// The sentences for empty sections; kNoSales serves both the trend card and the top products card.
const QString kFailurePrefix = QStringLiteral("تعذر تحميل لوحة التحكم: ");
const QString kNoSales = QStringLiteral("لا توجد مبيعات خلال الفترة.");
const QString kNoPayments = QStringLiteral("لا توجد دفعات خلال الفترة.");
const QString kNoActivities = QStringLiteral("لا توجد حركات بعد.");

// The values read as alpha, red, green, blue, and the leading FF makes them opaque. kFalling and
// kRed are equal but have separate uses: kFalling colours a change text, kRed an alert line, so
// one can change without the other.
const QColor kRising = QColor::fromRgba(0xFF067647);
const QColor kFalling = QColor::fromRgba(0xFFB42318);
const QColor kRed = QColor::fromRgba(0xFFB42318);
const QColor kOrange = QColor::fromRgba(0xFFD67A18);
const QColor kBlue = QColor::fromRgba(0xFF2962A8);
const QColor kIndigo = QColor::fromRgba(0xFF3538CD);
const QColor kPurple = QColor::fromRgba(0xFF7856A8);

// The card grid shows four cards a row only when it has more than this width.
constexpr int kFourColumnsAbove = 1200;

// Writes a translucent colour for a style sheet. The colour is taken by value, so the caller's
// stays opaque. The alpha is written on the scale of 0 to 255: an opacity of 0.11 becomes 28.
QString tint(QColor c, double opacity) {
    c.setAlphaF(opacity);
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(c.red())
        .arg(c.green())
        .arg(c.blue())
        .arg(c.alpha());
}

// The glyph takes 11/20 of the badge in whole numbers: 44 gives a font size of 24, and 38 gives
// 20. The radius sets the shape: 14 on a badge of 44 is a rounded square, 19 on a badge of 38 is a
// circle.
QLabel* glyphBadge(char16_t glyph, const QColor& color, int size, int radius, QWidget* parent) {
    auto* badge = new QLabel(glyphText(glyph), parent);
    badge->setFont(iconFont(size * 11 / 20));
    badge->setAlignment(Qt::AlignCenter);
    badge->setFixedSize(size, size);
    badge->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: %3px;")
                             .arg(tint(color, 0.11), color.name())
                             .arg(radius));
    return badge;
}

// A null style leaves textStyle unset and an empty name leaves the object unnamed. The object
// names used through this file make the widgets addressable by findChild and by style sheets.
DirectedLabel* label(const QString& text, const char* style, QWidget* parent,
                     const QString& name = QString()) {
    auto* l = new DirectedLabel(text, parent);
    if (style) l->setProperty("textStyle", style);
    if (!name.isEmpty()) l->setObjectName(name);
    return l;
}

// An amount or a number: written left to right as its text reads ("-12.50 ₪", "-3.5%"), in
// its place of the right-to-left row.
DirectedLabel* figure(const QString& text, const char* style, QWidget* parent,
                      const QString& name) {
    auto* l = label(text, style, parent, name);
    l->setTextDirection(Qt::LeftToRight);
    return l;
}

// The weight comes from the label's own style sheet. A later setStyleSheet on the returned label
// would replace it, so a caller that adds a colour has to repeat the weight.
DirectedLabel* boldFigure(const QString& text, QWidget* parent, const QString& name) {
    auto* l = figure(text, nullptr, parent, name);
    l->setStyleSheet(QStringLiteral("font-weight: 700;"));
    return l;
}

// The centred line a section shows when it has nothing to list.
QLabel* emptyText(const QString& text, int height, QWidget* parent) {
    // The minimum height keeps an empty card from collapsing to one line; each section passes its
    // own.
    auto* l = new QLabel(text, parent);
    l->setObjectName(QStringLiteral("emptyText"));
    l->setProperty("textStyle", "secondary");
    l->setAlignment(Qt::AlignCenter);
    l->setMinimumHeight(height);
    return l;
}

// A titled card; its content goes into the returned layout.
QVBoxLayout* section(Card* card, const QString& title, QWidget* trailing = nullptr) {
    // Installs the card's layout, so it has to be called once per card and before another layout
    // is set on it. The stretch sends `trailing` to the far end of the title row; without it the
    // title stands alone.
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(20, 18, 20, 18);
    column->setSpacing(12);
    auto* head = new QHBoxLayout;
    head->addWidget(label(title, "heading", card, QStringLiteral("sectionTitle")));
    head->addStretch(1);
    if (trailing) head->addWidget(trailing);
    column->addLayout(head);
    return column;
}

// One figure against its previous value.
Card* liveStatCard(const QString& title, int64_t value, int64_t previousValue, char16_t glyph,
                   const QColor& color, QWidget* parent) {
    auto* card = new Card(parent);
    card->setObjectName(QStringLiteral("liveStatCard"));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(20, 18, 20, 18);
    column->setSpacing(6);
    auto* top = new QHBoxLayout;
    top->addWidget(glyphBadge(glyph, color, 44, 14, card));
    top->addStretch(1);
    // changeText gives nothing when the previous value is 0, and the card then has no change text.
    // Equal values other than 0 give a change of zero, which is written with a plus and takes the
    // rising colour.
    if (const auto change = changeText(value, previousValue)) {
        auto* text = figure(*change, nullptr, card, QStringLiteral("cardChange"));
        // The direction is read from the finished text rather than from the two values, so the
        // colour cannot disagree with the sign the reader sees.
        const bool rising = !change->startsWith(QLatin1Char('-'));
        text->setStyleSheet(QStringLiteral("color: %1; font-weight: 700; font-size: 13px;")
                                .arg((rising ? kRising : kFalling).name()));
        top->addWidget(text, 0, Qt::AlignTop);
    }
    column->addLayout(top);
    column->addSpacing(4);
    column->addWidget(label(title, "secondary", card, QStringLiteral("cardTitle")));
    column->addWidget(figure(moneyText(value), "statValue", card, QStringLiteral("cardValue")));
    return card;
}

// The eight cards, two a row, or four once the grid is wide enough.
class CardGrid : public QWidget {
  public:
    // Takes over cards that were created with another parent. They are widgets owned through Qt's
    // parent chain, so the vector holds plain pointers and deletes nothing.
    CardGrid(std::vector<QWidget*> cards, QWidget* parent)
        : QWidget(parent), cards_(std::move(cards)), grid_(new QGridLayout(this)) {
        setObjectName(QStringLiteral("cardGrid"));
        grid_->setContentsMargins(0, 0, 0, 0);
        grid_->setSpacing(16);
        for (QWidget* card : cards_) card->setParent(this);
        // The width is not known yet, so the grid starts with two columns; the first resize event
        // corrects this if there is room for four.
        arrange(2);
    }

    int columns() const { return columns_; }

  protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        // The comparison is strict: a width of 1200 still gives two columns, 1201 gives four.
        arrange(event->size().width() > kFourColumnsAbove ? 4 : 2);
    }

  private:
    // Places the cards again for a new number of columns. The early return matters because this
    // runs on each resize event: without it, dragging the window edge would rebuild the layout at
    // every step.
    void arrange(int columns) {
        if (columns == columns_) return;
        columns_ = columns;
        // removeWidget takes a card out of the layout without hiding or deleting it, so the cards
        // keep their state and can be placed again below.
        for (QWidget* card : cards_) grid_->removeWidget(card);
        // Going back from four columns to two has to clear the stretch of the last two, or the
        // empty columns would keep their share of the width.
        for (int c = 0; c < 4; ++c) grid_->setColumnStretch(c, c < columns ? 1 : 0);
        // The cards fill row by row in list order. The sixth card, index 5, stands in row 2,
        // column 1 with two columns, and in row 1, column 1 with four.
        for (int i = 0; i < static_cast<int>(cards_.size()); ++i)
            grid_->addWidget(cards_[static_cast<std::size_t>(i)], i / columns, i % columns);
    }

    std::vector<QWidget*> cards_;
    QGridLayout* grid_;
    // 0 stands for not arranged yet; it differs from 2 and 4, so the call in the constructor gets
    // past the early return.
    int columns_ = 0;
};

// A thin track filled to a share of the total, from the reading start.
class ShareBar : public QWidget {
  public:
    // `share` is a fraction, where 1 is the whole track. It is stored as given and limited to 0 to
    // 1 when painting, so share() can return a value outside that range.
    ShareBar(double share, QWidget* parent) : QWidget(parent), share_(share) {
        setObjectName(QStringLiteral("shareBar"));
        setFixedHeight(8);
    }
    double share() const { return share_; }

  protected:
    // Paints the track over the full width first and the filled part on top, both with a radius of
    // 4, which rounds the ends fully at the fixed height of 8.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        const QRectF track = rect();
        painter.setBrush(color::primaryContainer);
        painter.drawRoundedRect(track, 4, 4);
        const double width = track.width() * std::clamp(share_, 0.0, 1.0);
        // A share of 0 or less leaves the bare track.
        if (width <= 0) return;
        // In a right-to-left layout the fill begins at the right edge: on a track of 200 a share
        // of 0.25 is 50 wide and starts at 150. QRectF::right() is the true edge, x plus width, so
        // no pixel has to be added as with QRect.
        const double left = layoutDirection() == Qt::RightToLeft ? track.right() - width : 0;
        painter.setBrush(color::primary);
        painter.drawRoundedRect(QRectF(left, 0, width, track.height()), 4, 4);
    }

  private:
    double share_;
};

// The total in the title row is sales less returns, while the line below is drawn from salesByDay
// as delivered. The total also shows when there are no days to draw, next to the sentence for an
// empty period.
Card* trendCard(const DashboardPeriod& period, QWidget* parent) {
    auto* card = new Card(parent);
    card->setObjectName(QStringLiteral("salesTrendCard"));
    auto* total = boldFigure(moneyText(period.salesMinor - period.returnsMinor), card,
                             QStringLiteral("trendTotal"));
    auto* column = section(card, QStringLiteral("اتجاه صافي المبيعات"), total);
    if (period.salesByDay.empty()) {
        column->addWidget(emptyText(kNoSales, 150, card));
    } else {
        column->addWidget(new SalesTrendChart(period.salesByDay, card));
    }
    column->addStretch(1);
    return card;
}

// Lists the payment methods in the order they are delivered, each with its amount and its share of
// the listed sum. The counts at the foot come from the period itself and show even when there are
// no payments.
Card* paymentCard(const DashboardPeriod& period, QWidget* parent) {
    auto* card = new Card(parent);
    card->setObjectName(QStringLiteral("paymentSplitCard"));
    auto* column = section(card, QStringLiteral("توزيع طرق الدفع"));
    if (period.paymentsByMethod.empty()) {
        column->addWidget(emptyText(kNoPayments, 96, card));
    } else {
        // Summed in a pass of its own, because the first bar already needs the full total.
        int64_t total = 0;
        for (const auto& [method, amount] : period.paymentsByMethod) total += amount;
        for (const auto& [method, amount] : period.paymentsByMethod) {
            auto* item = new QWidget(card);
            item->setObjectName(QStringLiteral("paymentItem"));
            auto* lines = new QVBoxLayout(item);
            lines->setContentsMargins(0, 0, 0, 0);
            lines->setSpacing(6);
            auto* row = new QHBoxLayout;
            row->addWidget(
                label(paymentMethodLabel(method), nullptr, item, QStringLiteral("paymentMethod")));
            row->addStretch(1);
            row->addWidget(boldFigure(moneyText(amount), item, QStringLiteral("paymentAmount")));
            lines->addLayout(row);
            // A fraction for ShareBar, not a percentage: 2500 of 10000 is 0.25. Amounts that
            // cancel out to 0 would divide by zero, so each bar is then left empty.
            const double share =
                total == 0 ? 0.0 : static_cast<double>(amount) / static_cast<double>(total);
            lines->addWidget(new ShareBar(share, item));
            column->addWidget(item);
        }
    }
    // The stretch takes up spare height, so the divider and the counts stay at the foot of the
    // card when its neighbour in the row is taller.
    column->addStretch(1);
    column->addWidget(new Divider(card));
    auto* counts = new QHBoxLayout;
    counts->addWidget(label(QString::number(period.saleCount) + QStringLiteral(" فاتورة"),
                            "secondary", card, QStringLiteral("saleCount")));
    counts->addStretch(1);
    counts->addWidget(label(QStringLiteral("المتوسط ") + moneyText(period.averageInvoiceMinor()),
                            "secondary", card, QStringLiteral("averageInvoice")));
    column->addLayout(counts);
    return card;
}

// With no activities the sentence stands in and the loop simply does not run. The order is that of
// the list, with no sorting here.
Card* activitiesCard(const std::vector<DashboardActivity>& activities, QWidget* parent) {
    auto* card = new Card(parent);
    card->setObjectName(QStringLiteral("activitiesCard"));
    auto* column = section(card, QStringLiteral("أحدث الحركات"));
    if (activities.empty()) column->addWidget(emptyText(kNoActivities, 120, card));
    for (const DashboardActivity& activity : activities) {
        auto* line = new QWidget(card);
        line->setObjectName(QStringLiteral("activityLine"));
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(12);
        row->addWidget(glyphBadge(glyph::receipt, color::primary, 38, 19, line));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(1);
        auto* title = new ElidedLabel(
            activity.documentNumber + QStringLiteral(" • ") + activity.partyName, line);
        title->setObjectName(QStringLiteral("activityTitle"));
        texts->addWidget(title);
        texts->addWidget(label(dateTimeText(activity.documentDate), "caption", line,
                               QStringLiteral("activityDate")));
        // The texts get the spare width while badge and amount keep theirs, so a long party name
        // gives way before the amount does.
        row->addLayout(texts, 1);
        row->addWidget(
            boldFigure(moneyText(activity.totalMinor), line, QStringLiteral("activityTotal")));
        column->addWidget(line);
    }
    column->addStretch(1);
    return card;
}

// The number in the circle is the place in the delivered list, counted from 1, so that list has to
// come already ranked. Quantities are in thousandths and go through quantityText.
Card* topProductsCard(const std::vector<DashboardTopProduct>& products, QWidget* parent) {
    auto* card = new Card(parent);
    card->setObjectName(QStringLiteral("topProductsCard"));
    auto* column = section(card, QStringLiteral("الأصناف الأكثر مبيعًا"));
    if (products.empty()) column->addWidget(emptyText(kNoSales, 120, card));
    int rank = 0;
    for (const DashboardTopProduct& product : products) {
        auto* line = new QWidget(card);
        line->setObjectName(QStringLiteral("topProductLine"));
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(0, 4, 0, 4);
        row->setSpacing(12);
        auto* place = new QLabel(QString::number(++rank), line);
        place->setAlignment(Qt::AlignCenter);
        // A square of 28 with the radius of 14 set below makes a circle; the two have to change
        // together.
        place->setFixedSize(28, 28);
        place->setStyleSheet(
            QStringLiteral("background: %1; color: %2; border-radius: 14px; font-weight: 700;")
                .arg(color::primaryContainer.name(), color::primaryDark.name()));
        row->addWidget(place);
        auto* name = new ElidedLabel(product.name, line);
        name->setObjectName(QStringLiteral("topProductName"));
        row->addWidget(name, 1);
        row->addWidget(boldFigure(quantityText(product.quantityMilli), line,
                                  QStringLiteral("topProductQuantity")));
        column->addWidget(line);
    }
    column->addStretch(1);
    return card;
}

// Shows its six lines whatever the counts are, so a count of 0 stays visible in the colour of its
// line. The customer and supplier lines are plain totals in the same shape as the alerts.
Card* alertsCard(const DashboardSummary& summary, QWidget* parent) {
    struct Alert {
        QString title;
        int64_t count;
        char16_t glyph;
        QColor color;
    };
    // Title, count, glyph and colour stay together in one row of this table; a further line on the
    // card needs just a further entry, since the loop below takes its widgets from it.
    const Alert alerts[] = {
        {QStringLiteral("مخزون منخفض أو نافد"), summary.lowStockCount, glyph::inventory, kRed},
        {QStringLiteral("منتجات دون باركود"), summary.missingBarcodeCount, glyph::qrCode, kOrange},
        {QStringLiteral("فواتير معلقة"), summary.suspendedSaleCount, glyph::pauseCircle, kBlue},
        {QStringLiteral("أخطاء مزامنة"), summary.syncErrorCount, glyph::syncProblem, kRed},
        {QStringLiteral("العملاء"), summary.customerCount, glyph::people, kIndigo},
        {QStringLiteral("الموردون"), summary.supplierCount, glyph::localShipping, kPurple},
    };
    auto* card = new Card(parent);
    card->setObjectName(QStringLiteral("alertsCard"));
    auto* column = section(card, QStringLiteral("التنبيهات والمؤشرات"));
    for (const Alert& alert : alerts) {
        auto* line = new QWidget(card);
        line->setObjectName(QStringLiteral("alertLine"));
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(0, 2, 0, 2);
        row->setSpacing(12);
        auto* mark = new QLabel(glyphText(alert.glyph), line);
        mark->setFont(iconFont(22));
        mark->setStyleSheet(QStringLiteral("color: %1;").arg(alert.color.name()));
        row->addWidget(mark);
        row->addWidget(label(alert.title, nullptr, line, QStringLiteral("alertTitle")), 1);
        auto* count = new QLabel(QString::number(alert.count), line);
        count->setObjectName(QStringLiteral("alertCount"));
        count->setAlignment(Qt::AlignCenter);
        count->setMinimumWidth(36);
        count->setStyleSheet(QStringLiteral("background: %1; color: %2; font-weight: 700; "
                                            "border-radius: 10px; padding: 2px 10px;")
                                 .arg(tint(alert.color, 0.10), alert.color.name()));
        row->addWidget(count);
        column->addWidget(line);
    }
    return card;
}

// Two cards side by side, three fifths and two fifths of the width.
QHBoxLayout* splitRow(QWidget* wide, QWidget* narrow) {
    auto* row = new QHBoxLayout;
    row->setSpacing(16);
    // Ignored makes the layout disregard the cards' preferred widths, so the stretch factors alone
    // divide the row. At a width of 1016 the spacing of 16 leaves 1000, which becomes 600 and 400.
    // With the usual policy a card with wide content would shift that split.
    for (QWidget* w : {wide, narrow})
        w->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(wide, 3);
    row->addWidget(narrow, 2);
    return row;
}

// Relies on the enumerators counting from 0 in the order of the selector's captions: today, week,
// month. The selector's handler in showSummary casts back the other way, so both depend on that
// order.
int rangeIndex(DashboardRange range) {
    return static_cast<int>(range);
}

}  // namespace

// Gives the start of the first day and the start of the day after the last one. Today and week end
// with today, while month runs to the start of the next month and so includes days still to come.
DashboardBounds dashboardBounds(DashboardRange range, const QDate& today) {
    QDate first = today;
    QDate end = today.addDays(1);
    switch (range) {
        case DashboardRange::today:
            break;
        case DashboardRange::week:
            // Steps back to the Monday of the current week: on Wednesday the 14th, day 3, this
            // adds 1 - 3 = -2 days and gives Monday the 12th. On a Monday it adds 0.
            first = today.addDays(1 - today.dayOfWeek());  // Monday is day 1
            break;
        case DashboardRange::month:
            first = QDate(today.year(), today.month(), 1);
            // Adding a month to the 1st lands on the 1st of the next month whatever the length of
            // this one, and carries December over into the new year.
            end = first.addMonths(1);
            break;
    }
    // startOfDay gives the first moment that exists on the day, which matters in time zones where
    // the clock change skips midnight.
    return {first.startOfDay(), end.startOfDay()};
}

// The change in percent with its sign, or nothing when the previous value is 0, as there is no
// percentage of zero. Going from 200 to 250 gives 50 * 100 / 200, a rise of 25.
std::optional<QString> changeText(int64_t value, int64_t previousValue) {
    if (previousValue == 0) return std::nullopt;
    // Exact in 128 bits, so no pair of amounts overflows before the division.
    const __int128 difference = (static_cast<__int128>(value) - previousValue) * 100;
    // Dividing by the size of the previous value keeps the sign true to the direction: from -200
    // to -100 is 10000 / 200, a rise of 50, where a negative divisor would show a fall. The value
    // is widened before it is negated, because the lowest 64-bit number has no positive
    // counterpart.
    const __int128 divisor = previousValue < 0 ? -static_cast<__int128>(previousValue)
                                               : static_cast<__int128>(previousValue);
    const double change = static_cast<double>(difference) / static_cast<double>(divisor);
    // Only the plus has to be added, for 0 as well; a negative number brings its own minus, which
    // liveStatCard looks for.
    return (change >= 0 ? QStringLiteral("+") : QString()) + oneDecimalText(change) +
           QLatin1Char('%');
}

// The quantity is held in thousandths of a unit: 1500 is 1.5.
QString quantityText(int64_t quantityMilli) {
    return oneDecimalText(static_cast<double>(quantityMilli) / 1000.0);
}

// A method outside the four known ones is shown by its stored code, so its amount still appears
// with something to identify it.
QString paymentMethodLabel(const QString& method) {
    if (method == payment_method::kCash) return QStringLiteral("نقدي");
    if (method == payment_method::kCard) return QStringLiteral("بطاقة");
    if (method == payment_method::kCheck) return QStringLiteral("شيك");
    if (method == payment_method::kCredit) return QStringLiteral("دين");
    return method;
}

// Builds the three pages of the stack and starts the first read. The order of the addWidget calls
// fixes the indexes used later: loading 0, board 1, failure 2. The first page added is the current
// one, so the ring shows until an answer or an error arrives.
DashboardPage::DashboardPage(Fetch fetch, std::shared_ptr<const Clock> clock, QWidget* parent)
    : QWidget(parent), fetch_(std::move(fetch)), clock_(std::move(clock)) {
    setObjectName(QStringLiteral("dashboardPage"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    stack_ = new QStackedWidget(this);
    outer->addWidget(stack_);

    auto* loading = new QWidget(stack_);
    auto* loadingColumn = new QVBoxLayout(loading);
    auto* ring = new ProgressRing(40, loading);
    ring->setObjectName(QStringLiteral("dashboardLoading"));
    loadingColumn->addWidget(ring, 0, Qt::AlignCenter);
    stack_->addWidget(loading);

    board_ = new QScrollArea(stack_);
    board_->setObjectName(QStringLiteral("dashboardBoard"));
    board_->setWidgetResizable(true);
    board_->setFrameShape(QFrame::NoFrame);
    // The content is resized to the width of the view, so there is vertical scrolling only;
    // CardGrid reacts to the width it gets by changing its columns.
    board_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    board_->viewport()->setAutoFillBackground(false);
    stack_->addWidget(board_);

    auto* failed = new QWidget(stack_);
    auto* failedColumn = new QVBoxLayout(failed);
    failedColumn->setContentsMargins(48, 24, 48, 24);
    failure_ = new DirectedLabel(QString(), failed);
    failure_->setObjectName(QStringLiteral("dashboardFailure"));
    failure_->setProperty("role", "errorText");
    failure_->setAlignment(Qt::AlignCenter);
    failure_->setWordWrap(true);
    failedColumn->addWidget(failure_, 0, Qt::AlignCenter);
    stack_->addWidget(failed);

    // Comes after the pages are built, because the handlers of the read write to board_, failure_
    // and stack_.
    reload();
}

// The day is taken from the clock on each call, so a refresh after midnight moves to the new day's
// bounds. The stack is left alone: the old board or the error stays on screen until the result is
// in.
void DashboardPage::reload() {
    const QDate today = QDateTime::fromMSecsSinceEpoch(clock_->nowMillis()).date();
    const DashboardBounds bounds = dashboardBounds(range_, today);
    // The task carries its own copies of the fetch function and the bounds and does not touch the
    // page, so range_ may change while it runs.
    runLatest(
        this, load_, [fetch = fetch_, bounds] { return fetch(bounds.from, bounds.to); },
        [this](DashboardSummary summary) { showSummary(summary); },
        [this](const QString& error) { showFailure(error); });
}

// range_ has to be stored first: reload works out its bounds from it, and the next board sets its
// selector by it.
void DashboardPage::choose(DashboardRange range) {
    range_ = range;
    reload();
}

// Only switches the visible page. The last board stays in the scroll area behind it until the next
// summary replaces it.
void DashboardPage::showFailure(const QString& error) {
    failure_->setText(kFailurePrefix + error);
    stack_->setCurrentIndex(2);
}

// Builds the new board completely before it touches the old one. The content has no parent until
// board_ takes it over in setWidget.
void DashboardPage::showSummary(const DashboardSummary& summary) {
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("dashboardContent"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 22, 24, 28);
    column->setSpacing(18);

    // The title with the time of the figures, and at the far end the range and refresh.
    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(label(QStringLiteral("لوحة الأداء المالي"), "title", content,
                            QStringLiteral("dashboardTitle")));
    titles->addWidget(label(QStringLiteral("بيانات فعلية حتى ") + dateTimeText(summary.generatedAt),
                            "secondary", content, QStringLiteral("generatedAt")));
    header->addLayout(titles);
    header->addStretch(1);
    // The selector is new on each board, so it has to be told the current range; otherwise it
    // would fall out of step with the figures after the first choice.
    auto* ranges = new SegmentedControl(
        {QStringLiteral("اليوم"), QStringLiteral("الأسبوع"), QStringLiteral("الشهر")},
        rangeIndex(range_), content);
    ranges->setObjectName(QStringLiteral("rangeSelector"));
    connect(ranges, &SegmentedControl::chosen, this,
            [this](int index) { choose(static_cast<DashboardRange>(index)); });
    header->addWidget(ranges, 0, Qt::AlignVCenter);
    auto* refresh = new IconButton(glyph::refresh, QStringLiteral("تحديث البيانات"), content);
    refresh->setObjectName(QStringLiteral("refreshButton"));
    connect(refresh, &QToolButton::clicked, this, &DashboardPage::reload);
    header->addWidget(refresh, 0, Qt::AlignVCenter);
    column->addLayout(header);

    const DashboardPeriod& now = summary.current;
    const DashboardPeriod& before = summary.previous;
    // Net sales are sales less returns on both sides, so the percentage compares like with like.
    // The list order is the reading order: with four columns the figures of the period fill the
    // first row and the balances of the moment the second.
    column->addWidget(new CardGrid(
        {
            liveStatCard(QStringLiteral("صافي المبيعات"), now.salesMinor - now.returnsMinor,
                         before.salesMinor - before.returnsMinor, glyph::trendingUp,
                         QColor::fromRgba(0xFF635BFF), content),
            liveStatCard(QStringLiteral("صافي الربح"), now.netProfitMinor(),
                         before.netProfitMinor(), glyph::wallet, QColor::fromRgba(0xFF2962A8),
                         content),
            liveStatCard(QStringLiteral("المصروفات"), now.expensesMinor, before.expensesMinor,
                         glyph::payments, QColor::fromRgba(0xFFD67A18), content),
            liveStatCard(QStringLiteral("تكلفة البضاعة"), now.costMinor, before.costMinor,
                         glyph::inventory, QColor::fromRgba(0xFF7856A8), content),
            // Balances of the moment: their own value stands as the previous one.
            liveStatCard(QStringLiteral("النقد والصندوق"), summary.cashMinor, summary.cashMinor,
                         glyph::pointOfSale, QColor::fromRgba(0xFF0F8B8D), content),
            liveStatCard(QStringLiteral("ذمم العملاء"), summary.receivablesMinor,
                         summary.receivablesMinor, glyph::people, QColor::fromRgba(0xFFB54708),
                         content),
            liveStatCard(QStringLiteral("مستحقات الموردين"), summary.payablesMinor,
                         summary.payablesMinor, glyph::localShipping, QColor::fromRgba(0xFFB42318),
                         content),
            liveStatCard(QStringLiteral("قيمة المخزون"), summary.stockValueMinor,
                         summary.stockValueMinor, glyph::warehouse, QColor::fromRgba(0xFF3538CD),
                         content),
        },
        content));
    column->addLayout(splitRow(trendCard(now, content), paymentCard(now, content)));
    column->addLayout(splitRow(activitiesCard(summary.activities, content),
                               topProductsCard(summary.topProducts, content)));
    column->addWidget(alertsCard(summary, content));
    column->addStretch(1);

    // A new answer replaces the board in place, where the reader had scrolled to.
    QScrollBar* bar = board_->verticalScrollBar();
    // Has to be read before setWidget, which deletes the old content and sets the scroll bars back
    // to the start.
    const int position = bar->value();
    board_->setWidget(content);
    // setWidget turns on the background fill of its widget, so this has to follow it.
    content->setAutoFillBackground(false);
    stack_->setCurrentIndex(1);
    // The new content is not laid out yet, and setValue limits the position to the bar's current
    // range, so restoring waits for the next turn of the event loop. On a shorter board the bar
    // stops at its new end. With `bar` as the context, the call is dropped if the bar is destroyed
    // first. A position of 0 needs no restoring.
    if (position > 0) QTimer::singleShot(0, bar, [bar, position] { bar->setValue(position); });
}

}  // namespace tavro::ui
