#pragma once

#include "features/products/product_repository.h"
#include "ui/form_dialog.h"

#include <QDialog>
#include <QPixmap>

#include <vector>

class QLineEdit;

namespace tavro {

// The texts of a product's details, stock history and stock count.
namespace product_stock {

// The history's label of a movement type; a type without one is shown as stored.
QString movementName(const QString& movementType);
// "yyyy-MM-dd HH:mm • source" in local time.
QString movementLine(const LocalStockMovement& movement);
// "+" for 0 or more, then the quantity in units with three decimals.
QString movementQuantity(int64_t quantityMilli);
// The counted quantity as typed: "," as ".", unreadable text is 0, in thousandths.
int64_t countedQuantity(const QString& typed);
// The stock of the main warehouse, the one a count replaces.
int64_t mainWarehouseStock(const std::vector<LocalStockMovement>& movements);

struct DetailItem {
    QString label;
    QString value;
    bool operator==(const DetailItem&) const = default;
};
// The twelve cells of the details, in order.
std::vector<DetailItem> detailItems(const LocalProduct& product, int64_t stockMilli,
                                    const QStringList& barcodes,
                                    const std::optional<QString>& primarySupplierId,
                                    const ProductCatalogOverview& overview);

}  // namespace product_stock

// A product's details, read only; "تعديل المنتج" asks the page for the editor above it.
class ProductDetailsDialog : public QDialog {
    Q_OBJECT
  public:
    ProductDetailsDialog(const LocalProduct& product, const QPixmap& image,
                         const std::vector<product_stock::DetailItem>& items,
                         QWidget* parent = nullptr);

  Q_SIGNALS:
    void editRequested();
};

// Every stock movement of a product, newest first.
class StockHistoryDialog : public QDialog {
    Q_OBJECT
  public:
    StockHistoryDialog(const LocalProduct& product, std::vector<LocalStockMovement> movements,
                       QWidget* parent = nullptr);
};

// The counted quantity and the reason of a stock count; closing with "حفظ التسوية" accepts.
class StockAdjustDialog : public ui::FormDialog {
    Q_OBJECT
  public:
    StockAdjustDialog(const LocalProduct& product, int64_t prefillMilli, QWidget* parent = nullptr);

    QLineEdit* quantityField() const { return quantity_; }
    QLineEdit* reasonField() const { return reason_; }

  protected:
    void save() override { accept(); }

  private:
    QLineEdit* quantity_;
    QLineEdit* reason_;
};

}  // namespace tavro
