#pragma once

#include "core/clock.h"
#include "features/parties/catalog_reader.h"
#include "features/parties/supplier_catalog_list.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QComboBox;
class QPushButton;
class QStackedWidget;
class QToolButton;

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

class SupplierCatalogModel;

// What the supplier list hands back to the page, and how it opens a supplier's account (the
// supplier account dialog unless a test puts something else in its place).
struct SupplierActions {
    std::function<void(const LocalParty&)> edit;
    std::function<void(const LocalParty&)> archive;
    // Returns once the account is closed.
    std::function<void(const LocalParty&)> account;
};

// The supplier list of the suppliers page: five cards, the toolbar (search, status, sort,
// export; with a selection the export of the selection, re-sync and archive of the selection),
// one page of the suppliers with their figures, and the row actions.
class SupplierCatalogView : public QWidget {
    Q_OBJECT
  public:
    SupplierCatalogView(OperationsRepository& operations, SyncEngine* sync, SupplierActions actions,
                        std::shared_ptr<Clock> clock = Clock::system(), QWidget* parent = nullptr);
    ~SupplierCatalogView() override;

    // A new emission of the page's list; search, filter, sort, page and selection stay.
    void setParties(std::vector<LocalParty> parties);

    const SupplierListChoice& choice() const { return choice_; }
    void setSearch(const QString& text);
    void setFilter(const QString& key);
    void setSort(const QString& key);

    const SupplierCatalogIndex* catalogIndex() const { return index_.get(); }
    const ListedPage& listed() const { return listed_; }
    const SupplierCards& cards() const { return cards_; }
    SupplierCatalogModel* model() const { return model_; }
    ui::PagedTable* table() const { return table_; }
    int catalogReads() const { return reads_; }

    QStringList actionsFor(const LocalParty& party) const;
    void act(const QString& key, const LocalParty& party);
    void exportRows(bool onlySelected);
    // "أرشفة المحدد": after the question, each listed selected live supplier in list order.
    void archiveSelected();
    // "إعادة مزامنة المحدد".
    void resync();

  Q_SIGNALS:
    void rowsShown();

  private:
    QWidget* buildCards();
    QWidget* buildToolbar();
    QWidget* buildTable();
    void received(SupplierCatalog catalog);
    void reindex();
    void changed();
    void showRows();
    void showSelection();
    void restore(const LocalParty& party);
    void showError(const QString& text);

    OperationsRepository& operations_;
    SyncEngine* sync_;
    SupplierActions actions_;
    std::shared_ptr<Clock> clock_;
    SupplierListChoice choice_;
    std::vector<LocalParty> parties_;
    std::shared_ptr<const SupplierCatalog> catalog_;
    std::shared_ptr<const SupplierCatalogIndex> index_;
    ListedPage listed_;
    SupplierCards cards_;
    CatalogReader<SupplierCatalog> reader_;
    int reads_ = 0;

    QStackedWidget* body_ = nullptr;
    std::vector<ui::StatCard*> cardsShown_;
    ui::SearchField* search_ = nullptr;
    QComboBox* filter_ = nullptr;
    QComboBox* sort_ = nullptr;
    QPushButton* exportSelected_ = nullptr;
    QToolButton* resync_ = nullptr;
    QToolButton* archiveSelected_ = nullptr;
    ui::PagedTable* table_ = nullptr;
    SupplierCatalogModel* model_ = nullptr;
};

}  // namespace tavro::parties
