#pragma once

#include "core/async.h"
#include "core/clock.h"
#include "core/database/app_database.h"
#include "features/operations/parties/customer_history_reads.h"
#include "features/operations/parties/customer_reads.h"
#include "features/parties/payment_receipt.h"
#include "features/parties/statement_pdf.h"

#include <QAbstractTableModel>
#include <QDialog>
#include <QStringList>

#include <array>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QMenu;
class QStackedWidget;
class QTabWidget;

namespace tavro {

class OperationsRepository;
class SyncEngine;

namespace ui {
class PagedTable;
class StatCard;
}  // namespace ui

namespace parties {

// The promise and plan amounts: "." only, no "," step; text that is no finite number is 0.
int64_t dotOnlyAmountMinor(const QString& text);
// The plan's count: a whole decimal number, 0 when it does not parse.
int64_t wholeCount(const QString& text);
// A payment can be reversed while "posted"; a cheque decided while "pending".
bool canReverse(const LocalCustomerPayment& payment);
bool offersChequeMenu(const LocalReceivedCheck& check);

// The rows of one tab of the account, as texts, in the read's order.
class AccountRowsModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    // Whether the row's action cell offers its control (else it reads "—").
    static constexpr int ActionRole = Qt::UserRole + 1;

    AccountRowsModel(QStringList headers, int actionColumn, QObject* parent = nullptr);
    // `actions[i]` tells whether row i has its control; empty for none at all.
    void setRows(std::vector<QStringList> rows, std::vector<bool> actions = {});
    void clear();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  private:
    QStringList headers_;
    int actionColumn_;
    std::vector<QStringList> rows_;
    std::vector<bool> actions_;
};

// The account of one customer: his figures and ageing, and seven tabs of what he bought, owes
// and paid; from it promises, instalment plans, cheque decisions, reversals, payment receipts
// and the statement. Each successful write raises the refresh counter and reads again; a
// refusal shows the service's text in a snack bar and reads nothing.
//
//     CustomerAccountDialog dialog(customer, operations, &sync, this);
//     dialog.exec();
class CustomerAccountDialog : public QDialog {
    Q_OBJECT
  public:
    enum Tab { Invoices, Debts, Payments, Cheques, Installments, Promises, Activity, TabCount };

    CustomerAccountDialog(LocalParty party, OperationsRepository& operations, SyncEngine* sync,
                          QWidget* parent = nullptr, std::shared_ptr<Clock> clock = {},
                          PaymentReceiptSetup receipt = {});

    int refreshCount() const { return refresh_; }
    // True once the summary and every tab show the answers of their latest reads.
    bool isLoaded() const;
    AccountRowsModel* rows(Tab tab) const { return models_[tab]; }
    ui::PagedTable* table(Tab tab) const { return tables_[tab]; }
    QWidget* summary() const;
    const std::vector<LocalCustomerPayment>& payments() const { return payments_; }
    const std::vector<CustomerCheckRow>& cheques() const { return cheques_; }

    // What the buttons and menus do once their input is in.
    void addPromise(const QString& amountText);
    void addPlan(const QString& totalText, const QString& countText);
    void decideCheque(const QString& checkId, const QString& status);
    void reversePayment(const QString& paymentId, const QString& reason);
    void printReceipt(const LocalCustomerPayment& payment);

  private:
    QWidget* buildHeader();
    QWidget* buildSummary();
    QWidget* buildTabs();
    void reload(bool afterWrite);
    void showSummary(const std::optional<CustomerCatalogRow>& row);
    // Runs a write, then the refresh; a refusal is shown and nothing is read again.
    template <class Call>
    void write(Call call);
    void askPromise();
    void askPlan();
    void askReversal(const LocalCustomerPayment& payment);
    void chequeMenu(QMenu& menu, int row);
    void paymentMenu(QMenu& menu, int row);

    LocalParty party_;
    OperationsRepository& operations_;
    SyncEngine* sync_;
    std::shared_ptr<Clock> clock_;
    PaymentReceiptSetup receipt_;
    int refresh_ = 0;
    std::vector<LocalCustomerPayment> payments_;
    std::vector<CustomerCheckRow> cheques_;

    QStackedWidget* summaryStack_;
    std::array<ui::StatCard*, 5> cards_{};
    std::array<QLabel*, 5> chips_{};
    std::array<AccountRowsModel*, TabCount> models_{};
    std::array<ui::PagedTable*, TabCount> tables_{};
    std::array<LatestRequest, TabCount + 1> reads_;
};

}  // namespace parties
}  // namespace tavro
