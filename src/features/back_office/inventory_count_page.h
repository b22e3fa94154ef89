#pragma once

#include "core/async.h"
#include "features/back_office/inventory_list.h"

#include <QWidget>

#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace tavro {
class OperationsRepository;
}

namespace tavro::ui {
class PagedTable;
class SearchField;
class StatCard;
}  // namespace tavro::ui

namespace tavro::back_office {

class InventoryModel;

// Stock of every active product in one warehouse or in all of them, with its counts,
// write-offs, transfers, new warehouses and the export. Reloads after its own writes only.
class InventoryCountPage : public QWidget {
    Q_OBJECT
  public:
    explicit InventoryCountPage(OperationsRepository& operations, QWidget* parent = nullptr);

    // Reads the balances of the chosen warehouse and the warehouses again.
    void reload();

    // For tests: what the table lists now.
    InventoryModel* model() const { return model_; }
    const std::optional<QString>& chosenWarehouse() const { return warehouse_; }

    // The page's own actions on a listed row (the row menu calls them).
    void adjust(int row);
    void writeOff(int row);
    void history(int row);
    void transfer();
    void newWarehouse();
    void exportRows();

  Q_SIGNALS:
    // After each finished load, for tests.
    void loaded();

  private:
    struct Loaded {
        std::shared_ptr<const InventoryList> list;
        std::vector<Warehouse> warehouses;
    };

    void buildHeader(QVBoxLayout* column);
    QWidget* buildContent();
    void showLoaded(Loaded loaded);
    void showFailure(const QString& error);
    void relist();
    void chooseWarehouse(int index);
    QString targetWarehouse() const;

    OperationsRepository& operations_;
    std::optional<QString> warehouse_;
    std::shared_ptr<const InventoryList> list_;
    std::vector<Warehouse> warehouses_;
    LatestRequest load_;

    QComboBox* warehouseBox_;
    QStackedWidget* stack_;
    QLabel* failure_;
    ui::StatCard* countCard_;
    ui::StatCard* valueCard_;
    ui::StatCard* lowCard_;
    ui::StatCard* outCard_;
    ui::StatCard* negativeCard_;
    ui::SearchField* search_;
    QComboBox* filter_;
    QComboBox* sort_;
    QPushButton* export_;
    ui::PagedTable* table_;
    InventoryModel* model_;
};

}  // namespace tavro::back_office
