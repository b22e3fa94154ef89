/*
 * Declares a page widget that keeps a set of account balances with an optional first and last day,
 * and a table model that collects one account's ledger lines. Both reach their data through an
 * OperationsRepository held by reference, so the repository must outlive them. The page's period
 * can be changed after construction, while the ledger model takes its account and period in the
 * constructor and offers no setter, so another account or period needs another model.
 */
#pragma once

#include "core/async.h"
#include "core/clock.h"
#include "features/back_office/account_list.h"
#include "features/back_office/back_office_periods.h"

#include <QAbstractTableModel>
#include <QDate>
#include <QDialog>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
class QTableView;

namespace tavro {
class OperationsRepository;
}

namespace tavro::ui {
class PagedTable;
class SearchField;
class StatCard;
class ToggleChip;
}  // namespace tavro::ui

namespace tavro::back_office {

class AccountModel;

// The trial balance of a period (all time at first) and each account's ledger.
class AccountsPage : public QWidget {
    Q_OBJECT
  public:
    explicit AccountsPage(OperationsRepository& operations,
                          std::shared_ptr<Clock> clock = Clock::system(),
                          QWidget* parent = nullptr);

    AccountModel* model() const { return model_; }
    // An unset optional stands for no chosen day on that side, so either end can be given without
    // the other.
    void setPeriod(const std::optional<QDate>& start, const std::optional<QDate>& end);
    void refresh();
    void showLedger(int row);
    void exportRows();

  Q_SIGNALS:
    void loaded();
    // The ledger dialog once its first page is shown, for tests.
    void ledgerOpened(QDialog* dialog);

  private:
    void buildHeader(QVBoxLayout* column);
    QWidget* buildContent();
    void show(std::vector<AccountBalance> balances);
    void relist();
    void pickDate(bool start);
    void showDates();
    LocalPeriod period() const;

    OperationsRepository& operations_;
    std::shared_ptr<Clock> clock_;
    std::optional<QDate> start_;
    std::optional<QDate> end_;
    // The list is const and shared: code that copied the pointer keeps a valid, unchanging list
    // even after the page points to a newer one.
    std::shared_ptr<const std::vector<AccountBalance>> balances_;
    LatestRequest load_;

    // The widget pointers have no initializers, so the constructor must assign each one before any
    // method reads it.
    QStackedWidget* stack_;
    QLabel* failure_;
    ui::StatCard* debitCard_;
    ui::StatCard* creditCard_;
    ui::StatCard* differenceCard_;
    ui::StatCard* statusCard_;
    ui::SearchField* search_;
    QComboBox* type_;
    QPushButton* fromButton_;
    QPushButton* toButton_;
    ui::ToggleChip* hideZero_;
    ui::ToggleChip* postableOnly_;
    QPushButton* clearPeriod_;
    QLabel* countLabel_;
    ui::PagedTable* table_;
    AccountModel* model_;
};

// An account's ledger lines, read a page at a time as the table scrolls.
class LedgerModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    enum Column {
        DateColumn,
        NumberColumn,
        DescriptionColumn,
        SourceColumn,
        DebitColumn,
        CreditColumn,
        // Equals 6 because the enumerators count from 0; a new column must go before it to be
        // included.
        ColumnCount
    };
    // At 200 lines a page, a ledger of 450 lines spans three pages, the last with 50.
    static constexpr int kPageSize = 200;

    LedgerModel(OperationsRepository& operations, QString accountId, LocalPeriod period,
                QObject* parent = nullptr);

    // Reads the first page; `ready` runs on this object's thread once it is in.
    void start(std::function<void()> ready, std::function<void(const QString&)> failed);
    // A row outside the lines read so far throws std::out_of_range; a negative row becomes a huge
    // size_t and throws too.
    const AccountLedgerLine& line(int row) const { return lines_.at(static_cast<size_t>(row)); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // Qt views ask this when scrolled to the end of their rows and call fetchMore only if it
    // returns true.
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

  private:
    void readPage(std::function<void()> ready, std::function<void(const QString&)> failed);

    OperationsRepository& operations_;
    QString accountId_;
    LocalPeriod period_;
    std::vector<AccountLedgerLine> lines_;
    bool complete_ = false;
    bool reading_ = false;
};

}  // namespace tavro::back_office
