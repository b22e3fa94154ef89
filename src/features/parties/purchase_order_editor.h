#pragma once

#include "core/clock.h"
#include "core/database/app_database.h"
#include "features/operations/trade/purchase_order_service.h"
#include "ui/form_dialog.h"

#include <QDate>

#include <memory>
#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace tavro::parties {

// The line that "إضافة" appends for the chosen product and the typed quantity ("," read as
// "."), or none: no product, or a quantity that does not parse or rounds to no thousandth above
// 0 ("0", "-1", "abc", "0.0004").
std::optional<PurchaseOrderItemInput> orderLine(const std::vector<LocalProduct>& products,
                                                const QString& productId,
                                                const QString& quantityText);
// "الكمية: " and the quantity in units, shortest with one decimal at least: 1500 is "1.5".
QString orderLineQuantityText(int64_t quantityMilli);

// A draft purchase order for one supplier, of his linked products: lines added one by one, an
// expected delivery date, notes. Saved through PurchaseOrderService::createPurchaseOrder.
class PurchaseOrderEditor : public ui::FormDialog {
    Q_OBJECT
  public:
    PurchaseOrderEditor(LocalParty party, std::vector<LocalProduct> products,
                        PurchaseOrderService& orders, std::shared_ptr<Clock> clock,
                        QWidget* parent = nullptr);

    const std::vector<PurchaseOrderItemInput>& lines() const { return lines_; }
    // "إضافة" with the chosen product and the typed quantity.
    void addLine();
    void removeLine(int index);
    // What the date picker does with a chosen day.
    void setExpectedDate(const QDate& day);

  protected:
    void save() override;

  private:
    void showLines();
    void pickDate();

    LocalParty party_;
    std::vector<LocalProduct> products_;
    PurchaseOrderService& orders_;
    std::shared_ptr<Clock> clock_;
    std::vector<PurchaseOrderItemInput> lines_;
    std::optional<QDate> expected_;
    QComboBox* product_;
    QLineEdit* quantity_;
    QWidget* linesBox_;
    QVBoxLayout* linesColumn_;
    QPushButton* dateLine_;
    QLineEdit* notes_;
};

}  // namespace tavro::parties
