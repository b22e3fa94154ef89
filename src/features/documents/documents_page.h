#pragma once

#include "core/async.h"
#include "core/clock.h"
#include "features/documents/document_register.h"

#include <QHash>
#include <QWidget>

#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QPushButton;
class QStackedWidget;

namespace tavro {
class OperationsRepository;
class ProductRepository;
class SyncEngine;
namespace ui {
class PagedTable;
class SearchField;
class StatCard;
}  // namespace ui
namespace db {
template <class T>
class Watch;
}
}  // namespace tavro

namespace tavro::documents {

class DocumentsTableModel;

// The register of the posted sales or purchases: summary cards, filters, one page of the
// documents and their actions. It writes nothing itself; every write goes through the
// operations service and is followed by a sync cycle.
class DocumentsPage : public QWidget {
    Q_OBJECT
  public:
    // `sync` may be null (no server set up); `onNewSale` only in the sales register.
    DocumentsPage(RegisterKind kind, OperationsRepository& operations, ProductRepository& products,
                  SyncEngine* sync, std::function<void()> onNewSale = {},
                  std::shared_ptr<Clock> clock = Clock::system(), QWidget* parent = nullptr);
    ~DocumentsPage() override;

    RegisterKind kind() const { return kind_; }
    const RegisterFilter& filter() const { return filter_; }
    void setFilter(const RegisterFilter& filter, bool keepPage = false);
    // The register as last received, newest first; null until the first emission is indexed.
    const RegisterIndex* registerIndex() const { return index_.get(); }
    DocumentsTableModel* model() const { return model_; }
    ui::PagedTable* table() const { return table_; }
    const RegisterSummary& summary() const { return summary_; }

    // The actions of a row's menu, by the document's id.
    void showDetails(const QString& documentId);
    void printDocument(const QString& documentId);
    void recordPayment(const QString& documentId);
    void returnDocument(const QString& documentId);
    void partialReturn(const QString& documentId);
    void retrySync();
    void newPurchase();
    // The whole filtered list in its order, or the selection newest first.
    void exportCsv(bool onlySelected);

    // The party as the register's dialogs and files write it (no reference fallback).
    QString partyTextOf(const LocalDocument& document) const;
    QString shownNumberOf(const QString& documentId) const;
    OperationsRepository& operations() const { return operations_; }

  Q_SIGNALS:
    // After every redraw of the rows; for tests and benchmarks.
    void rowsShown();

  private:
    QWidget* buildHeader();
    QWidget* buildCards();
    QWidget* buildFilters();
    QWidget* buildTable();
    QComboBox* addFilterMenu(QWidget* bar, const QString& label, const QString& name,
                             const QStringList& options);
    void loadParties();
    void received();
    void showRows();
    void pickCustomPeriod();
    void afterWrite(const QString& message);
    const LocalDocument* find(const QString& documentId) const;
    void showError(const QString& text);

    RegisterKind kind_;
    OperationsRepository& operations_;
    ProductRepository& products_;
    SyncEngine* sync_;
    std::function<void()> onNewSale_;
    std::shared_ptr<Clock> clock_;

    RegisterFilter filter_;
    QHash<QString, QString> parties_;
    std::shared_ptr<const RegisterIndex> index_;
    RegisterSummary summary_;
    LatestRequest indexing_;

    db::Watch<std::vector<LocalDocument>>* watch_ = nullptr;
    QStackedWidget* body_ = nullptr;
    QLabel* emptyText_ = nullptr;
    QPushButton* exportSelected_ = nullptr;
    ui::StatCard* totalCard_ = nullptr;
    ui::StatCard* paidCard_ = nullptr;
    ui::StatCard* remainingCard_ = nullptr;
    ui::StatCard* averageCard_ = nullptr;
    ui::SearchField* search_ = nullptr;
    ui::PagedTable* table_ = nullptr;
    DocumentsTableModel* model_ = nullptr;
};

}  // namespace tavro::documents
