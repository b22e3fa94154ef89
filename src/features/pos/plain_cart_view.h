#pragma once

#include "features/pos/cart.h"

#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace tavro::pos {

// The cart side until the cart and checkout panels stand there: the heading with the line
// count, one row per line (name, quantity, amount, one unit less or more) or the empty hint,
// and the totals.
class PlainCartView : public QWidget {
    Q_OBJECT
  public:
    explicit PlainCartView(QWidget* parent = nullptr);

    void showCart(const Cart& cart, const CartTotals& totals);

  Q_SIGNALS:
    void unitChanged(const QString& productId, int units);

  private:
    QLabel* count_;
    QWidget* empty_;
    QWidget* lines_;
    QWidget* linesArea_;
    QVBoxLayout* linesColumn_;
    QLabel* subtotal_;
    QLabel* discountLabel_;
    QLabel* discount_;
    QLabel* tax_;
    QLabel* total_;
};

}  // namespace tavro::pos
