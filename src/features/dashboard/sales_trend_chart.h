#pragma once

#include <QDate>
#include <QDateTime>
#include <QWidget>

#include <cstdint>
#include <utility>
#include <vector>

namespace tavro::ui {

// One day's column of the net-sales chart.
struct TrendBar {
    QDateTime day;  // local midnight
    int64_t amountMinor = 0;
    double height = 0;  // logical pixels
};

// |amount| x 105 / the largest |amount| + 6, so the smallest day still shows; 4 when every day
// is 0.
double trendBarHeight(int64_t amountMinor, int64_t largestMagnitude);

// How the texts of every bar fit its column: the largest pixel size from 11 down to 8 at which
// the widest text fits across, else turned upright at the largest size from 10 down to 7 whose
// line fits the column; the bands above and below the bars are as tall as the texts need.
struct TrendLabelFit {
    int pixelSize = 11;
    bool upright = false;
    double amountBand = 18;
    double dayBand = 20;
};

// The days' bars, earliest first, sharing the width on one base line: each with its amount
// above it in the compact form and its day and month below it (every bar, see TrendLabelFit),
// violet for a day of 0 or more and red for a day whose returns exceed its sales. Hovering a bar
// tells its day and amount.
class SalesTrendChart : public QWidget {
    Q_OBJECT
  public:
    explicit SalesTrendChart(const std::vector<std::pair<QDateTime, int64_t>>& days,
                             QWidget* parent = nullptr);

    const std::vector<TrendBar>& bars() const { return bars_; }
    // The bar under a point, or -1.
    int barAt(const QPoint& point) const;
    const TrendLabelFit& labelFit() const { return fit_; }
    static QString dayText(const QDateTime& day);

  protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    QRectF slot(int index) const;
    void fitLabels();

    std::vector<TrendBar> bars_;
    TrendLabelFit fit_;
};

}  // namespace tavro::ui
