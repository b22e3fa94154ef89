#pragma once

#include "core/async.h"
#include "features/operations/figures/dashboard_reads.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QScrollArea;
class QStackedWidget;

namespace tavro {
class Clock;
}

namespace tavro::ui {

class DirectedLabel;

enum class DashboardRange { today, week, month };

struct DashboardBounds {
    QDateTime from;
    QDateTime to;
};

// [from, to) of `range` in local calendar days around the local day `today`: today alone, the
// week from Monday up to the end of today, or the whole month. Each bound is the start of its
// local day, so a day across a daylight-saving change holds its 23 or 25 hours.
DashboardBounds dashboardBounds(DashboardRange range, const QDate& today);

// A card's change against its previous value: "+" for 0 or more, the percent with one decimal
// (halves away from zero) and "%": "+25.0%", "-0.0%". None when the previous value is 0.
std::optional<QString> changeText(int64_t value, int64_t previousValue);

// Thousandths as a number with one decimal, without a unit: 2500 gives "2.5".
QString quantityText(int64_t quantityMilli);

// The payment method's word as the split lists it; an unknown word stays as it is.
QString paymentMethodLabel(const QString& method);

// The dashboard: the financial figures of today, this week or this month against the period
// before, the balances, the net-sales trend, the payment split, the latest documents, the
// best-selling products and the alerts. Every reload asks for a new summary off the interface
// thread; until the first answer a ring spins, later the board (or the failure text) stays
// until the newest request answers, and an older answer that arrives after it is dropped.
class DashboardPage : public QWidget {
    Q_OBJECT
  public:
    using Fetch = std::function<DashboardSummary(const QDateTime& from, const QDateTime& to)>;

    // `clock` gives today's date at each reload.
    DashboardPage(Fetch fetch, std::shared_ptr<const Clock> clock, QWidget* parent = nullptr);

    DashboardRange range() const { return range_; }
    void reload();
    // True from a reload until its answer (or failure) arrives.
    bool loading() const { return load_.isWaiting(); }

  private:
    void choose(DashboardRange range);
    void showSummary(const DashboardSummary& summary);
    void showFailure(const QString& error);

    Fetch fetch_;
    std::shared_ptr<const Clock> clock_;
    DashboardRange range_ = DashboardRange::today;
    LatestRequest load_;
    QStackedWidget* stack_ = nullptr;
    QScrollArea* board_ = nullptr;
    DirectedLabel* failure_ = nullptr;
};

}  // namespace tavro::ui
