#pragma once

#include "core/clock.h"
#include "core/database/app_database.h"

#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QStackedWidget;

namespace tavro {
class OperationsRepository;
class SyncEngine;
namespace db {
template <class T>
class Watch;
}
}  // namespace tavro

namespace tavro::parties {

class CustomerCatalogView;
class SupplierCatalogView;

// The page of the customers module (kind "customer") or the suppliers module ("supplier"): the
// title bar and the live list of the parties of its kind (and "both"), shown by the customer or
// the supplier list. The page owns the four party actions the lists start: add or edit,
// archive, a payment and a debt; each successful write is followed by a sync cycle.
class PartiesPage : public QWidget {
    Q_OBJECT
  public:
    // `sync` may be null (no server set up).
    PartiesPage(const QString& kind, OperationsRepository& operations, SyncEngine* sync,
                std::shared_ptr<Clock> clock = Clock::system(), QWidget* parent = nullptr);
    ~PartiesPage() override;

    const QString& kind() const { return kind_; }
    // The list shown, by kind; null for the other kind and before the first emission.
    CustomerCatalogView* customerView() const { return customers_; }
    SupplierCatalogView* supplierView() const { return suppliers_; }
    bool listReceived() const;

    // The page's actions, as the lists and the title bar start them.
    void edit(const std::optional<LocalParty>& party);
    void archive(const LocalParty& party);
    void newDebt(const LocalParty& party);
    void receivePayment(const LocalParty& party);

  private:
    void received();
    void afterWrite();
    void showError(const QString& text);

    QString kind_;
    OperationsRepository& operations_;
    SyncEngine* sync_;
    std::shared_ptr<Clock> clock_;
    db::Watch<std::vector<LocalParty>>* watch_ = nullptr;
    QStackedWidget* body_ = nullptr;
    QLabel* emptyText_ = nullptr;
    CustomerCatalogView* customers_ = nullptr;
    SupplierCatalogView* suppliers_ = nullptr;
};

// Opens the customer's account and returns once it is closed.
void openCustomerAccount(QWidget* parent, const LocalParty& party, OperationsRepository& operations,
                         SyncEngine* sync);

}  // namespace tavro::parties
