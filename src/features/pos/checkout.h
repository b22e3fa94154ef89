#pragma once

#include "features/pos/cart.h"
#include "features/pos/receipt.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace tavro {
class OperationsRepository;
class SyncEngine;
}  // namespace tavro

namespace tavro::pos {

// What the checkout changes on its screen. The screen may be left at any step: `widget`
// then turns null, and the checkout goes on without it (the draft is cleared, the sync and
// the receipt still run; nothing is shown).
struct CheckoutScreen {
    QPointer<QWidget> widget;
    std::function<void(bool saving)> setSaving;
    // The sale is stored: empty the cart, reset the invoice values, keep the id as the last
    // document and clear `saving`.
    std::function<void(const QString& documentId)> saleStored;
    // The main warehouse's stock read after the sale.
    std::function<void(const QHash<QString, int64_t>& stock)> setStock;
    std::function<void()> focusSearch;
};

// The sale of the cart as it stands when it starts: the open shift, the payment entries (the
// mixed-payment dialog for "mixed"), the document, the draft cleared, a sync cycle, the stock,
// the sale dialog and the receipt. A failure before the document is stored shows
// "تعذر حفظ الفاتورة: " and leaves the cart; a later one never does: the sale dialog and the
// receipt follow and the failure shows after them in its own words.
class Checkout : public QObject {
    Q_OBJECT
  public:
    // Starts at once; the object deletes itself at the end. `sync` may be null.
    static Checkout* start(OperationsRepository& operations, SyncEngine* sync,
                           CheckoutScreen screen, const Cart& cart, const InvoiceValues& invoice,
                           ReceiptSetup receipt = {});

  Q_SIGNALS:
    // The sale's id once stored; then the end of the run (stored or not).
    void stored(const QString& documentId);
    void finished();
    // The sale dialog just shown, for tests.
    void saleDialogShown(QDialog* dialog);

  private:
    Checkout(OperationsRepository& operations, SyncEngine* sync, CheckoutScreen screen,
             const Cart& cart, const InvoiceValues& invoice, ReceiptSetup receipt);

    void checkShift();
    void collectPayments();
    void store(std::vector<DocumentPaymentInput> entries);
    void afterStore(const QString& documentId);
    void showSaleDialog();
    void printAndEnd();
    void fail(const QString& error);
    void end();
    void message(const QString& text);

    OperationsRepository& operations_;
    SyncEngine* sync_;
    CheckoutScreen screen_;
    Cart cart_;
    InvoiceValues invoice_;
    ReceiptSetup receipt_;
    int64_t totalMinor_ = 0;
    int64_t changeMinor_ = 0;
    QString documentId_;
    // What failed after the store, shown after the sale dialog.
    QStringList laterFailures_;
};

// The text of a failure after the sale was stored.
QString afterSaleFailureText(const QString& error);

}  // namespace tavro::pos
