#pragma once

#include "features/pos/cart.h"

#include <QWidget>

#include <vector>

class QLabel;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace tavro::pos {

// Which of the cart's five tools can be used.
struct CartToolbar {
    bool suspend = false;
    bool restore = true;
    bool clear = false;
    bool reprint = false;
    bool returnLast = false;
    bool operator==(const CartToolbar&) const = default;
};
CartToolbar cartToolbar(bool hasLines, bool hasLastDocument);

// The grey line under a line's name: its unit price and, with a line discount, " • خصم 10.0%".
QString linePriceText(const CartLine& line);
// "3 أصناف".
QString cartCountText(int lines);

// The upper part of the cart side: "الفاتورة الحالية" with the line count, the toolbar
// (suspend, take back, clear, reprint and return the last sale), and one card per line or,
// for an empty cart, the scanner hint. It shows what it is given and reports every press.
class CartPanel : public QWidget {
    Q_OBJECT
  public:
    explicit CartPanel(QWidget* parent = nullptr);

    void show(const Cart& cart, bool hasLastDocument);

  Q_SIGNALS:
    void unitChanged(const QString& productId, int units);
    void editRequested(const QString& productId);
    void suspendRequested();
    void restoreRequested();
    void clearRequested();
    void reprintRequested();
    void returnRequested();

  private:
    QWidget* lineCard(const CartLine& line);

    QLabel* count_;
    QToolButton* suspend_;
    QToolButton* restore_;
    QToolButton* clear_;
    QToolButton* reprint_;
    QToolButton* return_;
    QWidget* empty_;
    QScrollArea* linesArea_;
    QWidget* lines_;
    QVBoxLayout* linesColumn_;
    // The lines the cards show, so that a change of the invoice alone rebuilds none.
    std::vector<CartLine> shown_;
    bool shownOnce_ = false;
};

}  // namespace tavro::pos
