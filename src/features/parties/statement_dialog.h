#pragma once

#include "core/async.h"
#include "core/clock.h"
#include "core/database/app_database.h"
#include "features/operations/parties/customer_history_reads.h"
#include "features/parties/statement_pdf.h"

#include <QAbstractTableModel>
#include <QDate>
#include <QDialog>

#include <memory>
#include <optional>

class QPushButton;
class QStackedWidget;

namespace tavro {

class OperationsRepository;

namespace ui {
class BusyButton;
class PagedTable;
class StatCard;
}  // namespace ui

namespace parties {

// The lines of one statement, in the service's order.
class StatementModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    enum Column { Date, Reference, Description, Debit, Credit, Balance, ColumnCount };

    explicit StatementModel(QObject* parent = nullptr);
    void setLines(std::vector<CustomerStatementLine> lines);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  private:
    std::vector<CustomerStatementLine> lines_;
};

// The days a statement bound may be picked from: 1 January 2000 to a year after `today`.
struct StatementDayBounds {
    QDate first;
    QDate last;
};
StatementDayBounds statementDayBounds(const QDate& today);

// The account statement of one customer or supplier over a chosen period, saved as an A4 PDF
// and optionally opened for printing. Each change of a bound asks again; only the newest
// answer is shown, and the statement shown last stays while a newer one is read.
//
//     CustomerStatementDialog dialog(party, operations, /*isSupplier=*/false, this);
//     dialog.exec();
class CustomerStatementDialog : public QDialog {
    Q_OBJECT
  public:
    CustomerStatementDialog(LocalParty party, OperationsRepository& operations, bool isSupplier,
                            QWidget* parent = nullptr, std::shared_ptr<Clock> clock = {},
                            StatementSetup setup = {});

    // What the pickers do with a chosen day: sets that bound and asks again.
    void setFrom(const QDate& day);
    void setTo(const QDate& day);
    const std::optional<CustomerStatement>& shown() const { return shown_; }
    bool isBusy() const { return busy_; }

  private:
    void load();
    void present(CustomerStatement statement);
    void showFailure(const QString& error);
    void pick(bool from);
    void exportPdf(bool print);
    void updateButtons();
    QDate today() const;

    LocalParty party_;
    OperationsRepository& operations_;
    bool isSupplier_;
    std::shared_ptr<Clock> clock_;
    StatementSetup setup_;
    std::optional<QDate> from_;
    std::optional<QDate> to_;
    std::optional<CustomerStatement> shown_;
    bool failed_ = false;
    bool busy_ = false;
    LatestRequest load_;

    QPushButton* fromButton_;
    QPushButton* toButton_;
    QStackedWidget* body_;
    ui::StatCard* opening_;
    ui::StatCard* debit_;
    ui::StatCard* credit_;
    ui::StatCard* closing_;
    ui::PagedTable* table_;
    StatementModel* model_;
    QPushButton* save_;
    ui::BusyButton* print_;
};

}  // namespace parties
}  // namespace tavro
