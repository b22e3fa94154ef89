#pragma once

#include "core/async.h"
#include "core/clock.h"
#include "features/back_office/cash_shifts_page_logic.h"

#include <QWidget>

#include <memory>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;
class QStackedWidget;

namespace tavro {
class OperationsRepository;
namespace ui {
class PagedTable;
class ProgressRing;
class SearchField;
class StatCard;
}  // namespace ui
}  // namespace tavro

namespace tavro::back_office {

class CashShiftsModel;

// The module "الورديات والصندوق": the register's shifts, live, with the five cards, the filters,
// the table, the open, close and movement dialogs, one shift's report and the CSV export.
class CashShiftsPage : public QWidget {
    Q_OBJECT
  public:
    explicit CashShiftsPage(OperationsRepository& operations,
                            std::shared_ptr<Clock> clock = Clock::system(),
                            QWidget* parent = nullptr);

    const ShiftFilters& filters() const { return filters_; }
    CashShiftsModel* model() const { return model_; }
    // The summaries of every shift as last drawn.
    const std::vector<CashShiftSummary>& summaries() const { return summaries_; }
    // Whether the first summaries have been drawn.
    bool loaded() const { return loaded_; }

    // The path of the file written, for tests; the folder is revealed.
    QString exportListed();

  Q_SIGNALS:
    // After each drawing of new summaries.
    void shiftsShown();

  private:
    void buildHeader();
    void buildCards();
    void buildFilters();
    void received(const std::vector<LocalCashShift>& shifts);
    void redraw();
    void openReport(int row);
    QDateTime nowLocal() const;

    OperationsRepository& operations_;
    std::shared_ptr<Clock> clock_;
    ShiftFilters filters_;
    std::vector<CashShiftSummary> summaries_;
    std::vector<CashShiftSummary> listed_;
    bool loaded_ = false;
    LatestRequest summariesRequest_;

    QPushButton* open_ = nullptr;
    QPushButton* movement_ = nullptr;
    QPushButton* close_ = nullptr;
    ui::StatCard* state_ = nullptr;
    ui::StatCard* expected_ = nullptr;
    ui::StatCard* today_ = nullptr;
    ui::StatCard* differences_ = nullptr;
    ui::StatCard* count_ = nullptr;
    ui::SearchField* search_ = nullptr;
    QComboBox* status_ = nullptr;
    QComboBox* period_ = nullptr;
    QPushButton* export_ = nullptr;
    QStackedWidget* content_ = nullptr;
    ui::ProgressRing* ring_ = nullptr;
    QLabel* failure_ = nullptr;
    QWidget* emptyCard_ = nullptr;
    ui::PagedTable* table_ = nullptr;
    CashShiftsModel* model_ = nullptr;
};

}  // namespace tavro::back_office
