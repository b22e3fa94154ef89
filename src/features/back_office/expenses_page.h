/*
 * Declares a page that keeps the latest snapshot of the watched expenses and redraws its cards and
 * table from it. Emissions enter through takeEmission(), while user filters enter through
 * redraw(), which both paths share.
 */
#pragma once

#include "core/clock.h"
#include "core/database/app_database.h"
#include "features/back_office/expense_list.h"

#include <QWidget>

#include <memory>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace tavro {
class OperationsRepository;
class SyncEngine;
}  // namespace tavro

namespace tavro::ui {
class PagedTable;
class SearchField;
class StatCard;
}  // namespace tavro::ui

namespace tavro::back_office {

class ExpenseModel;

// The recorded expenses, live: cards, filters, pages, details, a new expense and the export.
class ExpensesPage : public QWidget {
    Q_OBJECT
  public:
    // The repository is held by reference and has to outlive the page. The sync engine may be
    // null, in which case a saved expense triggers no sync.
    ExpensesPage(OperationsRepository& operations, SyncEngine* sync,
                 std::shared_ptr<Clock> clock = Clock::system(), QWidget* parent = nullptr);

    ExpenseModel* model() const { return model_; }
    ui::PagedTable* table() const { return table_; }

    void addExpense();
    // The row counts within the model, across its pages; convert a view row first.
    void showDetails(int row);
    void exportRows();

  Q_SIGNALS:
    // After each emission of the watched expenses is drawn, for tests.
    void shown();

  private:
    void buildHeader(QVBoxLayout* column);
    QWidget* buildContent();
    void takeEmission();
    // Pass true when the user changed what is listed, and false for new data, to keep the reader's
    // page.
    void redraw(bool resetPage);
    ExpenseFilter filter() const;
    QDate today() const;

    OperationsRepository& operations_;
    SyncEngine* sync_;
    std::shared_ptr<Clock> clock_;
    // Null until the first emission, which redraw() and exportRows() check. The model shares
    // ownership of the same vector.
    std::shared_ptr<const std::vector<LocalExpense>> expenses_;
    QStringList categories_;

    QPushButton* export_;
    QStackedWidget* stack_;
    QLabel* failure_;
    // Filled in display order and later updated by position.
    std::vector<ui::StatCard*> cards_;
    ui::SearchField* search_;
    QComboBox* period_;
    QComboBox* category_;
    QComboBox* payment_;
    ui::PagedTable* table_;
    ExpenseModel* model_;
};

}  // namespace tavro::back_office
