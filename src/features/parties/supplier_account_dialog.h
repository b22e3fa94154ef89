#pragma once

#include "core/clock.h"
#include "core/database/app_database.h"
#include "features/operations/parties/supplier_reads.h"

#include <QAbstractTableModel>
#include <QDialog>

#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QStackedWidget;
class QTableView;

namespace tavro {
class OperationsRepository;
class SyncEngine;
}  // namespace tavro

namespace tavro::parties {

// One line of the supplier's account: a purchase or a payment, as the table shows it.
struct SupplierTransaction {
    QDateTime date;
    QString type;
    QString reference;
    int64_t amountMinor = 0;
    QString state;
    bool operator==(const SupplierTransaction&) const = default;
};
// The purchases and then the payments in one list, latest date first.
std::vector<SupplierTransaction> supplierTransactions(
    const std::vector<LocalDocument>& purchases, const std::vector<LocalSupplierPayment>& payments);

class SupplierTransactionsModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    enum Column { DateColumn, TypeColumn, ReferenceColumn, AmountColumn, StateColumn, ColumnCount };
    using QAbstractTableModel::QAbstractTableModel;
    void setRows(std::vector<SupplierTransaction> rows);
    const std::vector<SupplierTransaction>& rows() const { return rows_; }
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  private:
    std::vector<SupplierTransaction> rows_;
};

// The account of one supplier: his totals, what is overdue and when, his linked products and
// open orders, and his purchases and payments; from it a payment to him, a purchase order of
// his products and his statement.
class SupplierAccountDialog : public QDialog {
    Q_OBJECT
  public:
    SupplierAccountDialog(LocalParty party, OperationsRepository& operations, SyncEngine* sync,
                          std::shared_ptr<Clock> clock = Clock::system(),
                          QWidget* parent = nullptr);

    // What is shown now; none until read (or when the read failed).
    const std::optional<SupplierAccountSummary>& summary() const { return summary_; }
    const std::optional<SupplierCatalogRow>& catalogRow() const { return catalogRow_; }
    SupplierTransactionsModel* transactions() const { return transactions_; }
    // Each finished read, for tests: "summary", "catalogRow", "transactions".
    const QStringList& readsDone() const { return readsDone_; }
    // The value shown under a caption of the totals or the details.
    QString figureText(const QString& caption) const;

    // The header's buttons.
    void recordPayment();
    void newOrder();
    void openStatement();

  Q_SIGNALS:
    void readFinished(const QString& what);

  private:
    void readSummary();
    void readCatalogRow();
    void readTransactions();
    void showFigures();
    void finished(const QString& what);
    void showError(const QString& text);

    LocalParty party_;
    OperationsRepository& operations_;
    SyncEngine* sync_;
    std::shared_ptr<Clock> clock_;
    std::optional<SupplierAccountSummary> summary_;
    std::optional<SupplierCatalogRow> catalogRow_;
    QStringList readsDone_;
    QHash<QString, QLabel*> figures_;
    QStackedWidget* tableStack_ = nullptr;
    QTableView* table_ = nullptr;
    SupplierTransactionsModel* transactions_ = nullptr;
};

// Opens the supplier's statement over `parent` and returns once it is closed.
void openSupplierStatement(QWidget* parent, const LocalParty& party,
                           OperationsRepository& operations);

}  // namespace tavro::parties
