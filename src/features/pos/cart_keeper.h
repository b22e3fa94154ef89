#pragma once

#include "core/database/app_database.h"
#include "features/pos/receipt.h"

#include <QObject>
#include <QString>

namespace tavro::pos {

class PointOfSalePage;

// The cart beyond one visit of the screen: the automatic draft (written 350 ms after the last
// change of the lines, read back when the screen opens), the parked carts (suspend, take back),
// clearing the cart, and the reprint and the full return of the screen's last sale. It lives
// as the page's child and plugs into the page's actions and the cart panel's tools.
class CartKeeper : public QObject {
    Q_OBJECT
  public:
    explicit CartKeeper(PointOfSalePage& page, ReceiptSetup receipt = {});

    // The timer's end: the draft of the cart as it stands. One write runs at a time; a save
    // asked meanwhile writes the newest draft after it. While a checkout runs the save waits,
    // so that a draft of the cart being sold cannot land after the sale cleared it.
    void saveDraft();
    // At start-up.
    void restoreDraft();
    void suspend();
    void takeBack();
    void clearCart();
    void reprint();
    void returnLast();

  Q_SIGNALS:
    // For tests: the end of each step that runs off the screen.
    void draftWritten(const QString& text);
    void draftRestoreDone();
    void suspendDone();
    void takeBackDone();
    void returnDone();
    void reprintDone();

  private:
    void writeDraft();
    void load(const LocalSuspendedSale& cart);

    PointOfSalePage& page_;
    ReceiptSetup receipt_;
    bool writing_ = false;
    bool writeAgain_ = false;
};

// Makes a keeper for the page and starts the draft's restore.
CartKeeper* attachCartKeeper(PointOfSalePage& page, ReceiptSetup receipt = {});

}  // namespace tavro::pos
