/*
 * Carries one sale from a copy of the cart to its receipt as a chain in which the end of each step
 * starts the next. Database reads, the sync and printing run as work given to runAsync, and the
 * callbacks that follow touch the screen. The stored document divides the run: an error before it
 * goes to fail() and stops the sale, while one after it is collected in laterFailures_ and the
 * chain goes on. A run closes through end(), which announces it and lets the object delete itself.
 */
#include "features/pos/checkout.h"

#include "core/async.h"
#include "core/errors.h"
#include "core/sync/sync_engine.h"
#include "features/operations/operations_repository.h"
#include "features/operations/stock/cash_shift_service.h"
#include "features/operations/system/settings_service.h"
#include "features/operations/trade/document_reads.h"
#include "features/operations/trade/document_service.h"
#include "features/pos/checkout_dialogs.h"
#include "features/pos/checkout_rules.h"
#include "ui/snack_bar.h"

#include <QApplication>

namespace tavro::pos {

namespace {

// For failures before the document exists; later ones use afterSaleFailureText, which says first
// that the invoice was saved.
const QString kNotSaved = QStringLiteral("تعذر حفظ الفاتورة: ");

// A failed clearing of the draft travels as a value beside the id. As an exception it would reach
// fail() and report a stored sale as not saved.
struct Stored {
    QString documentId;
    std::optional<QString> draftFailure;
};

// The stock counts only while failure is empty.
struct Refreshed {
    QHash<QString, int64_t> stock;
    std::optional<QString> failure;
};

}  // namespace

QString afterSaleFailureText(const QString& error) {
    return QStringLiteral("حُفظت الفاتورة، لكن تعذر إكمال ما بعدها: ") + error;
}

Checkout* Checkout::start(OperationsRepository& operations, SyncEngine* sync, CheckoutScreen screen,
                          const Cart& cart, const InvoiceValues& invoice, ReceiptSetup receipt) {
    auto* run =
        new Checkout(operations, sync, std::move(screen), cart, invoice, std::move(receipt));
    run->checkShift();
    return run;
}

// The cart and the invoice are copied, so edits on the screen during the run do not reach the
// sale. The repository and the sync engine are only referred to and must outlive the run.
Checkout::Checkout(OperationsRepository& operations, SyncEngine* sync, CheckoutScreen screen,
                   const Cart& cart, const InvoiceValues& invoice, ReceiptSetup receipt)
    : operations_(operations),
      sync_(sync),
      screen_(std::move(screen)),
      cart_(cart),
      invoice_(invoice),
      receipt_(std::move(receipt)) {
    // Not the screen's child: the run outlives a screen that is left.
    totalMinor_ = cartTotals(cart_, invoice_.invoiceDiscountBps).total;
    // Change exists for cash alone: 5000 received for a total of 4500 gives 500, in minor units.
    // For the other methods the sale dialog gets 0.
    changeMinor_ = invoice_.paymentMethod == QLatin1String("cash")
                       ? changeDue(invoice_.receivedMinor, totalMinor_)
                       : 0;
}

void Checkout::message(const QString& text) {
    if (screen_.widget) ui::SnackBar::show(screen_.widget, text);
}

// Comes before any payment is asked for, so that without an open shift nothing is collected or
// stored. The saving state set here is released by fail(), by a cancelled payment dialog or by the
// screen's saleStored.
void Checkout::checkShift() {
    if (screen_.widget && screen_.setSaving) screen_.setSaving(true);
    CashShiftService& cash = operations_.cash();
    runAsync(
        this,
        [&cash] {
            if (!cash.currentCashShift())
                throw StateError(QStringLiteral("يجب فتح وردية صندوق قبل تنفيذ أي عملية بيع."));
        },
        [this] { collectPayments(); }, [this](const QString& error) { fail(error); });
}

// A single method yields its entries from the invoice at once; "mixed" has to ask for the amounts
// first.
void Checkout::collectPayments() {
    if (invoice_.paymentMethod != QLatin1String("mixed")) {
        store(paymentEntries(invoice_, totalMinor_));
        return;
    }
    // With the screen gone nobody can enter the amounts, so the run ends with nothing stored.
    if (!screen_.widget) {
        end();
        return;
    }
    auto* dialog =
        new MixedPaymentDialog(totalMinor_, invoice_.customerId.has_value(), screen_.widget);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Cancelling is no failure: the cart stays, no message shows, and the screen is usable again.
    // The dialog can still be read on acceptance, because WA_DeleteOnClose deletes it later
    // through the event loop.
    connect(dialog, &QDialog::finished, this, [this, dialog](int result) {
        if (result != QDialog::Accepted) {
            if (screen_.widget && screen_.setSaving) screen_.setSaving(false);
            end();
            return;
        }
        store(dialog->entries());
    });
    // open() returns at once; the sale goes on in the handler above.
    dialog->open();
}

// Everything the work needs is copied or bound to locals first, so it reads no member of this
// object.
void Checkout::store(std::vector<DocumentPaymentInput> entries) {
    DocumentService& documents = operations_.documents();
    SettingsService& settings = operations_.settings();
    const auto items = documentItems(cart_, invoice_.invoiceDiscountBps);
    const InvoiceValues invoice = invoice_;
    const int64_t paid = paidAmount(invoice_, totalMinor_);
    runAsync(
        this,
        [&documents, &settings, items, invoice, paid, entries] {
            // The document comes before the clearing of the draft: if createDocument throws, the
            // draft is untouched and the sale can be tried again.
            Stored stored;
            stored.documentId =
                documents.createDocument(items, invoice.notes, paid, invoice.customerId,
                                         documentMethod(invoice.paymentMethod),
                                         QStringLiteral("sale"), {.payments = entries});
            // Here, not on the screen: a sold cart must not come back on the next visit, also
            // when the screen was left meanwhile.
            try {
                settings.setSettings({{QStringLiteral("pos_auto_draft"), QString()}});
            } catch (...) {
                stored.draftFailure = errorText(std::current_exception());
            }
            return stored;
        },
        [this](Stored stored) {
            if (stored.draftFailure) laterFailures_ << *stored.draftFailure;
            afterStore(stored.documentId);
        },
        [this](const QString& error) { fail(error); });
}

void Checkout::afterStore(const QString& documentId) {
    documentId_ = documentId;
    Q_EMIT stored(documentId);
    if (screen_.widget) {
        if (screen_.saleStored) screen_.saleStored(documentId);
        message(QStringLiteral("تم حفظ وترحيل فاتورة البيع محليًا."));
        QApplication::beep();
    }
    SyncEngine* sync = sync_;
    DocumentReads& reads = operations_.documentReads();
    runAsync(
        this,
        [sync, &reads] {
            Refreshed out;
            // Waiting here makes the stock below reflect the finished sync cycle. Since this is
            // outside the try, an exception goes to the error callback, which passes over the
            // stock but still shows the sale dialog.
            if (sync) sync->syncNow().waitForFinished();
            try {
                out.stock = reads.productStockMap();
            } catch (...) {
                out.failure = errorText(std::current_exception());
            }
            return out;
        },
        [this](Refreshed refreshed) {
            if (refreshed.failure) {
                laterFailures_ << *refreshed.failure;
            } else if (screen_.widget && screen_.setStock) {
                screen_.setStock(refreshed.stock);
            }
            showSaleDialog();
        },
        [this](const QString& error) {
            laterFailures_ << error;
            showSaleDialog();
        });
}

void Checkout::showSaleDialog() {
    if (!screen_.widget) {
        printAndEnd();
        return;
    }
    auto* dialog = new SaleDoneDialog(totalMinor_, changeMinor_, screen_.widget);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Listens to finished and not accepted, so closing the dialog with Escape also prints the
    // receipt.
    connect(dialog, &QDialog::finished, this, [this] { printAndEnd(); });
    dialog->open();
    Q_EMIT saleDialogShown(dialog);
}

// printReceipt returns its failure as text. Later failures A and B with a receipt failure R make
// one message of two lines: the saved-invoice text with "A؛ B", then R.
void Checkout::printAndEnd() {
    OperationsRepository& operations = operations_;
    const QString id = documentId_;
    const ReceiptSetup setup = receipt_;
    runAsync(
        this, [&operations, id, setup] { return printReceipt(operations, id, setup); },
        [this](std::optional<QString> receiptFailure) {
            QStringList texts;
            if (!laterFailures_.isEmpty())
                texts << afterSaleFailureText(laterFailures_.join(QStringLiteral("؛ ")));
            if (receiptFailure) texts << *receiptFailure;
            if (!texts.isEmpty()) message(texts.join(QLatin1Char('\n')));
            if (screen_.widget && screen_.focusSearch) screen_.focusSearch();
            end();
        },
        [this](const QString& error) {
            message(QStringLiteral("تعذرت طباعة الإيصال: ") + error);
            end();
        });
}

// Used only while no document is stored. The cart is left as it was for another try.
void Checkout::fail(const QString& error) {
    if (screen_.widget) {
        if (screen_.setSaving) screen_.setSaving(false);
        message(kNotSaved + error);
    }
    end();
}

// Called from this object's own callbacks, so the deletion has to wait for the event loop; a
// direct delete would destroy the object while its code still runs.
void Checkout::end() {
    Q_EMIT finished();
    deleteLater();
}

}  // namespace tavro::pos
