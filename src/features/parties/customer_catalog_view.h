#pragma once

#include "core/clock.h"
#include "features/parties/catalog_reader.h"
#include "features/parties/customer_catalog_list.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QComboBox;
class QPushButton;
class QStackedWidget;

namespace tavro {
class OperationsRepository;
class SyncEngine;
namespace ui {
class PagedTable;
class SearchField;
class StatCard;
}  // namespace ui
}  // namespace tavro

namespace tavro::parties {

class CustomerCatalogModel;

// What the customer list hands back to the page (each takes the stored row of the party).
struct CustomerActions {
    std::function<void(const LocalParty&)> edit;
    std::function<void(const LocalParty&)> receivePayment;
    std::function<void(const LocalParty&)> newDebt;
    std::function<void(const LocalParty&)> archive;
    // Opens the customer's account and returns once it is closed.
    std::function<void(const LocalParty&)> account;
};

// The customer list of the customers page: five cards, the toolbar (search, filter, sort,
// export, export of the selection, merge of two customers), one page of the customers with
// their figures, and the row actions. The figures come from the customer catalogue, read again
// on every change; a change redraws at once from the figures on screen.
class CustomerCatalogView : public QWidget {
    Q_OBJECT
  public:
    CustomerCatalogView(OperationsRepository& operations, SyncEngine* sync, CustomerActions actions,
                        std::shared_ptr<Clock> clock = Clock::system(), QWidget* parent = nullptr);
    ~CustomerCatalogView() override;

    // A new emission of the page's list (every customer and "both", archived ones included).
    void setParties(std::vector<LocalParty> parties);

    const CustomerListChoice& choice() const { return choice_; }
    void setSearch(const QString& text);
    void setFilter(const QString& key);
    void setSort(const QString& key);

    // What is drawn now; null until the first catalogue.
    const CustomerCatalogIndex* catalogIndex() const { return index_.get(); }
    const ListedPage& listed() const { return listed_; }
    const CustomerCards& cards() const { return cards_; }
    CustomerCatalogModel* model() const { return model_; }
    ui::PagedTable* table() const { return table_; }
    // Catalogue reads made so far.
    int catalogReads() const { return reads_; }

    // The row menu's choices ("account", "payment", "debt", "edit", "archive", "restore").
    QStringList actionsFor(const LocalParty& party) const;
    void act(const QString& key, const LocalParty& party);
    // Every listed row, or the listed rows that are selected.
    void exportRows(bool onlySelected);
    // The merge of the two selected listed customers, after the choice of the primary one.
    void mergeSelected();

  Q_SIGNALS:
    // After every redraw of the rows; for tests and benchmarks.
    void rowsShown();

  private:
    QWidget* buildCards();
    QWidget* buildToolbar();
    QWidget* buildTable();
    void received(CustomerCatalog catalog);
    void reindex();
    void changed();
    void showRows();
    void showSelection();
    void restore(const LocalParty& party);
    void merge(const QString& sourceId, const QString& targetId);
    void showError(const QString& text);

    OperationsRepository& operations_;
    SyncEngine* sync_;
    CustomerActions actions_;
    std::shared_ptr<Clock> clock_;
    CustomerListChoice choice_;
    std::vector<LocalParty> parties_;
    std::shared_ptr<const CustomerCatalog> catalog_;
    std::shared_ptr<const CustomerCatalogIndex> index_;
    ListedPage listed_;
    CustomerCards cards_;
    CatalogReader<CustomerCatalog> reader_;
    int reads_ = 0;

    QStackedWidget* body_ = nullptr;
    ui::StatCard* countCard_ = nullptr;
    ui::StatCard* balanceCard_ = nullptr;
    ui::StatCard* overdueCard_ = nullptr;
    ui::StatCard* todayCard_ = nullptr;
    ui::StatCard* overLimitCard_ = nullptr;
    ui::SearchField* search_ = nullptr;
    QComboBox* filter_ = nullptr;
    QComboBox* sort_ = nullptr;
    QPushButton* exportSelected_ = nullptr;
    QPushButton* merge_ = nullptr;
    ui::PagedTable* table_ = nullptr;
    CustomerCatalogModel* model_ = nullptr;
};

}  // namespace tavro::parties
