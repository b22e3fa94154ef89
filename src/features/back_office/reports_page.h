#pragma once

#include "core/async.h"
#include "core/clock.h"
#include "features/back_office/report_view.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace tavro {
class OperationsRepository;
}

namespace tavro::ui {
class SegmentedControl;
}

namespace tavro::back_office {

// The period's financial and operating figures, compared with the period before, and their
// export. Cost and profit figures only for a user who may see them.
class ReportsPage : public QWidget {
    Q_OBJECT
  public:
    // `canSeeProfit` answers whether the signed-in user holds the profit right.
    ReportsPage(OperationsRepository& operations, std::function<bool()> canSeeProfit,
                std::shared_ptr<Clock> clock = Clock::system(), QWidget* parent = nullptr);

    void setPeriod(PeriodWord word);
    void setCustomPeriod(const QDate& firstDay, const QDate& lastDay);
    void reload();
    void exportFigures();

    PeriodWord periodWord() const { return word_; }
    const ReportPeriod& period() const { return period_; }
    const std::optional<DashboardSummaryV2>& summary() const { return summary_; }

  Q_SIGNALS:
    void loaded();

  private:
    void pickCustomPeriod();
    void show(const DashboardSummaryV2& summary);
    void showFailure(const QString& error);
    QWidget* buildBody(const DashboardSummaryV2& summary);
    QDate today() const;

    OperationsRepository& operations_;
    std::function<bool()> canSeeProfit_;
    std::shared_ptr<Clock> clock_;
    PeriodWord word_ = PeriodWord::Month;
    ReportPeriod period_;
    std::optional<DashboardSummaryV2> summary_;
    LatestRequest load_;

    ui::SegmentedControl* segments_;
    QStackedWidget* stack_;
    QLabel* failure_;
    QScrollArea* scroll_;
};

}  // namespace tavro::back_office
