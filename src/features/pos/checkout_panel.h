#pragma once

#include "features/pos/cart.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tavro {
class OperationsRepository;
namespace ui {
class SegmentedControl;
}
}  // namespace tavro

namespace tavro::pos {

class PointOfSalePage;

// What the checkout panel shows; it holds no state of its own.
struct CheckoutView {
    InvoiceValues invoice;
    CartTotals totals;
    bool saving = false;
    bool cartEmpty = true;
    bool mayDiscount = false;
};

// The customer, the payment mode, the amounts, the notes and the invoice discount, the totals
// and "إتمام البيع". Every change goes back through `changed` with the new invoice values; the
// fields follow the values handed in (a sale, a suspension or a restored cart rewrites them).
// The customers and the chosen customer's balance are read again on each show, one read at a
// time: a read asked while one runs waits for it and runs once more.
class CheckoutPanel : public QWidget {
    Q_OBJECT
  public:
    explicit CheckoutPanel(OperationsRepository& operations, QWidget* parent = nullptr);

    void show(const CheckoutView& view);

  Q_SIGNALS:
    void changed(const InvoiceValues& invoice);
    void checkoutRequested();

  private:
    void readCustomers();
    void readBalance();
    void fillCustomers();
    void selectCustomer();
    void emitChange();
    void quickCustomer();

    OperationsRepository& operations_;
    CheckoutView view_;
    std::vector<LocalParty> customers_;
    bool customersReading_ = false;
    bool customersAgain_ = false;
    bool balanceReading_ = false;
    bool balanceAgain_ = false;
    int64_t balanceMinor_ = 0;
    bool filling_ = false;

    QComboBox* customer_;
    QLabel* balance_;
    ui::SegmentedControl* mode_;
    QWidget* paidNowRow_;
    QLineEdit* paidNow_;
    QLineEdit* notes_;
    QLineEdit* discount_;
    QWidget* receivedRow_;
    QLineEdit* received_;
    QLabel* subtotal_;
    QLabel* discountLabel_;
    QLabel* discountValue_;
    QLabel* tax_;
    QLabel* total_;
    QLabel* changeLabel_;
    QLabel* change_;
    QPushButton* checkout_;
};

// Puts the checkout panel under the page's cart and makes it, the page's F8 and its button
// start the checkout.
void attachCheckoutPanel(PointOfSalePage& page);

}  // namespace tavro::pos
