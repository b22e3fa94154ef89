/*
 * Carries out the sale page's actions on the cart as a whole: saving and restoring the draft,
 * parking a cart and taking it back, clearing it, and reprinting or returning the last sale. Each
 * action copies what it needs from the page, hands the storage or printing work to runAsync, and
 * changes the page in the completion callbacks. Draft writes are serialised by two flags so that
 * they never overlap. The Done signals mark the end of an operation whether it succeeded or
 * failed; what the user sees is shown through the page.
 */
#include "features/pos/cart_keeper.h"

#include "core/async.h"
#include "core/domain/audit_actions.h"
#include "core/domain/entity_types.h"
#include "core/domain/pos_settings.h"
#include "features/operations/operations_repository.h"
#include "features/operations/system/settings_service.h"
#include "features/operations/trade/document_reads.h"
#include "features/operations/trade/return_service.h"
#include "features/operations/trade/suspended_sale_service.h"
#include "features/pos/cart_dialogs.h"
#include "features/pos/cart_draft.h"
#include "features/pos/point_of_sale_page.h"

#include <QMessageBox>
#include <QPushButton>
#include <QTime>

#include <utility>

namespace tavro::pos {

namespace {

// saveDraft() and restoreDraft() share this key, so there is one stored draft at a time and each
// write replaces it.
const QString kDraftKey = QString(pos_setting::kAutoDraft);

// A question with a refusing and a confirming button; `yes` runs on the confirmation.
void ask(QWidget* parent, const QString& name, const QString& title, const QString& text,
         const QString& no, const QString& yesText, std::function<void()> yes) {
    // open() returns at once and the box deletes itself on closing. `yes` therefore runs after
    // ask() has returned and must capture by value whatever the caller holds locally.
    auto* box = new QMessageBox(parent);
    box->setObjectName(name);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(QMessageBox::Question);
    box->setWindowTitle(title);
    box->setText(text);
    box->addButton(no, QMessageBox::RejectRole)->setObjectName(QStringLiteral("noButton"));
    QPushButton* confirm = box->addButton(yesText, QMessageBox::AcceptRole);
    confirm->setObjectName(QStringLiteral("yesButton"));
    // With the parent as context object, the handler is disconnected when the parent is destroyed.
    // Refusing runs nothing.
    QObject::connect(confirm, &QPushButton::clicked, parent, std::move(yes));
    box->open();
}

}  // namespace

// As a child of the page, the keeper is destroyed along with it, which is what lets it hold the
// page by reference.
CartKeeper::CartKeeper(PointOfSalePage& page, ReceiptSetup receipt)
    : QObject(&page), page_(page), receipt_(std::move(receipt)) {}

// --- the draft ----------------------------------------------------------------------------

void CartKeeper::saveDraft() {
    // While a sale is being saved the draft is put off, not dropped: the page is asked to schedule
    // another attempt, which comes back here.
    if (page_.state().saving) {
        page_.scheduleDraftSave();
        return;
    }
    // At most one write runs at a time. Requests arriving meanwhile only raise a flag, so three of
    // them lead to a single further write, which takes the cart as it is by then.
    if (writing_) {
        writeAgain_ = true;
        return;
    }
    writeDraft();
}

void CartKeeper::writeDraft() {
    writing_ = true;
    // Built before the work starts, so the work owns a finished text and never reads the page's
    // state.
    const QString text = draftText(page_.state().cart, page_.state().invoice);
    SettingsService& settings = page_.operations().settings();
    const auto finished = [this] {
        // The flag must drop before the next write starts, since writeDraft() raises it again; in
        // the opposite order it would be false during that write and a second one could overlap
        // it. The exchange uses up the request, so it is served once.
        writing_ = false;
        if (std::exchange(writeAgain_, false)) writeDraft();
    };
    runAsync(
        this,
        [&settings, text] {
            settings.setSettings({{kDraftKey, text}});
        },
        [this, text, finished] {
            // Emitted before finished(), so the signal for this text comes ahead of any follow-up
            // write. A failed write emits nothing but still runs finished(); otherwise writing_
            // would stay set and block every later save.
            Q_EMIT draftWritten(text);
            finished();
        },
        // Not shown: the next save writes the whole draft again.
        [finished](const QString&) { finished(); });
}

void CartKeeper::restoreDraft() {
    struct Read {
        DraftReading reading;
    };
    OperationsRepository& operations = page_.operations();
    runAsync(
        this,
        [&operations] {
            Read read;
            SettingsService& settings = operations.settings();
            const QString text = settings.getSetting(kDraftKey).value_or(QString());
            // Returns the default reading, Nothing, without loading the products.
            if (text.isEmpty()) return read;
            read.reading = readDraft(text, operations.documentReads().getActiveProducts());
            // Blanked so that the next start does not stumble over the same text. A reading of
            // Nothing leaves the stored draft untouched.
            if (read.reading.kind == DraftReading::Kind::Unreadable)
                settings.setSettings({{kDraftKey, QString()}});
            return read;
        },
        [this](const Read& read) {
            if (read.reading.kind == DraftReading::Kind::Lines) {
                const RestoredDraft& draft = read.reading.draft;
                // Merged, not replaced: products may have been added while the draft was being
                // read, and those the draft does not mention stay in the cart.
                page_.changeCart(
                    [&draft](Cart& cart, InvoiceValues& invoice) {
                        mergeDraft(cart, invoice, draft);
                    },
                    false);
                page_.showMessage(QStringLiteral("تم استعادة سلة البيع المحفوظة تلقائيًا."));
            }
            // Also emitted when there was nothing to restore, so a listener can wait for it in
            // every case.
            Q_EMIT draftRestoreDone();
        },
        [this](const QString&) { Q_EMIT draftRestoreDone(); });
}

// --- parked carts -------------------------------------------------------------------------

void CartKeeper::suspend() {
    auto* dialog = new SuspendDialog(suspensionLabel(QTime::currentTime()), &page_);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::finished, this, [this, dialog](int result) {
        // Focus goes back to the search field whether the dialog was accepted or cancelled.
        // Cancelling ends here, without suspendDone.
        page_.focusSearch();
        if (result != QDialog::Accepted) return;
        const PointOfSaleState& state = page_.state();
        // Taken when the dialog is accepted, not when it was opened. The work receives copies and
        // does not touch the cart.
        const std::vector<SuspendedCartItem> items = suspendedItems(state.cart);
        const std::optional<QString> customer = state.invoice.customerId;
        const QString method = state.invoice.paymentMethod;
        const QString label = dialog->label();
        SuspendedSaleService& sales = page_.operations().suspendedSales();
        runAsync(
            this,
            [&sales, customer, items, label, method] {
                sales.suspendSale(customer, items, label, method);
            },
            [this] {
                // The cart is emptied only after the parked copy was stored, so a failure cannot
                // lose its lines.
                page_.changeCart(
                    [](Cart& cart, InvoiceValues& invoice) {
                        cart.clear();
                        invoice = afterSuspension(invoice);
                    },
                    true);
                Q_EMIT suspendDone();
            },
            // A refusal (an empty cart) leaves the cart as it was, silently.
            [this](const QString&) { Q_EMIT suspendDone(); });
    });
    dialog->open();
}

void CartKeeper::takeBack() {
    SuspendedSaleService& sales = page_.operations().suspendedSales();
    runAsync(
        this, [&sales] { return sales.suspendedSales(); },
        [this](std::vector<LocalSuspendedSale> carts) {
            auto* list = new SuspendedCartsDialog(carts, &page_);
            list->setAttribute(Qt::WA_DeleteOnClose);
            connect(list, &QDialog::finished, this, [this, list](int result) {
                // On a pick, load() takes over and emits takeBackDone when it ends; every other
                // way of closing the list emits it here.
                if (result == QDialog::Accepted && list->picked()) {
                    load(*list->picked());
                } else {
                    page_.focusSearch();
                    Q_EMIT takeBackDone();
                }
            });
            list->open();
        },
        [this](const QString&) { Q_EMIT takeBackDone(); });
}

void CartKeeper::load(const LocalSuspendedSale& cart) {
    struct Loaded {
        std::vector<SuspendedCartItem> items;
        std::vector<LocalProduct> products;
    };
    OperationsRepository& operations = page_.operations();
    // `cart` refers to a value inside the dialog, which is deleted after closing. The id is copied
    // for the work, and the callback below likewise captures the whole cart by value.
    const QString id = cart.id;
    runAsync(
        this,
        [&operations, id] {
            Loaded loaded;
            // Both reads finish before the cart is touched, so if either fails the current cart
            // stays as it is.
            loaded.items = operations.suspendedSales().suspendedItems(id);
            loaded.products = operations.documentReads().getActiveProducts();
            return loaded;
        },
        [this, &operations, cart](const Loaded& loaded) {
            const std::vector<CartLine> lines = takenBackLines(loaded.items, loaded.products);
            page_.changeCart(
                [&lines, &cart](Cart& into, InvoiceValues& invoice) {
                    // Unlike the draft, a parked cart replaces the current one. Lines that put()
                    // refuses are left out.
                    into.clear();
                    for (const CartLine& line : lines) into.put(line);
                    // Customer and payment method come from the parked cart; the other invoice
                    // values are not touched here.
                    invoice.customerId = cart.customerId;
                    if (invoice.customerId && invoice.customerId->isEmpty())
                        invoice.customerId.reset();
                    invoice.paymentMethod = knownPaymentMethod(cart.paymentMethod);
                },
                false);
            page_.focusSearch();
            const QString id = cart.id;
            // Deleted only after its lines are in the cart: a failure at this point leaves the
            // parked copy in storage, whereas deleting first could lose it.
            runAsync(
                this, [&operations, id] { operations.suspendedSales().deleteSuspendedSale(id); },
                [this] {
                    page_.scheduleDraftSave();
                    Q_EMIT takeBackDone();
                },
                // The cart is loaded; the parked one stays stored.
                [this](const QString&) { Q_EMIT takeBackDone(); });
        },
        [this](const QString&) { Q_EMIT takeBackDone(); });
}

// --- clearing, reprint, return ------------------------------------------------------------

void CartKeeper::clearCart() {
    // The id and texts only set up the question; the lines are cleared in the callback, once the
    // user confirms.
    ask(&page_, QStringLiteral("clearCartDialog"), QStringLiteral("تفريغ السلة"),
        QStringLiteral("هل تريد حذف جميع الأصناف من السلة الحالية؟"), QStringLiteral("لا"),
        QStringLiteral("نعم، حذف"), [this] {
            page_.clearLines();
            page_.focusSearch();
            SettingsService& settings = page_.operations().settings();
            // The audit entry is written on the side: the cart is already cleared, and neither
            // success nor failure of the entry is reported.
            runAsync(
                this,
                [&settings] {
                    settings.audit(audit_action::kClear, QString(entity_type::kSaleCart),
                                   std::nullopt, QStringLiteral("تفريغ سلة نقطة البيع"));
                },
                [] {}, [](const QString&) {});
        });
}

void CartKeeper::reprint() {
    const std::optional<QString> id = page_.state().lastDocumentId;
    // Without a last sale nothing happens, and reprintDone is not emitted either.
    if (!id) return;
    OperationsRepository& operations = page_.operations();
    // Setup and id are copied so that the work needs nothing from the keeper while it runs.
    const ReceiptSetup setup = receipt_;
    const QString documentId = *id;
    runAsync(
        this,
        [&operations, documentId, setup] { return printReceipt(operations, documentId, setup); },
        [this](const std::optional<QString>& failure) {
            // Printing can fail in two ways: a returned message is shown as it stands, while an
            // error raised by the work arrives in the second callback and gets a prefix.
            if (failure) page_.showMessage(*failure);
            Q_EMIT reprintDone();
        },
        [this](const QString& error) {
            page_.showMessage(QStringLiteral("تعذرت طباعة الإيصال: ") + error);
            Q_EMIT reprintDone();
        });
}

void CartKeeper::returnLast() {
    const std::optional<QString> id = page_.state().lastDocumentId;
    if (!id) return;
    // Fixed before the question opens, so confirming returns the sale the question was asked
    // about, even if another one has been completed since.
    const QString documentId = *id;
    ask(&page_, QStringLiteral("returnLastDialog"), QStringLiteral("إرجاع آخر فاتورة"),
        QStringLiteral("سيتم إنشاء مرتجع كامل، وإعادة الكميات إلى المخزون وعكس القيد "
                       "المحاسبي. هل تريد المتابعة؟"),
        QStringLiteral("إلغاء"), QStringLiteral("تنفيذ الإرجاع"), [this, documentId] {
            ReturnService& returns = page_.operations().returns();
            runAsync(
                this, [&returns, documentId] { returns.returnDocument(documentId); },
                [this, documentId] {
                    page_.refreshStock();
                    // A sale made meanwhile stays the last one.
                    if (page_.state().lastDocumentId == documentId)
                        page_.setLastDocumentId(std::nullopt);
                    page_.showMessage(
                        QStringLiteral("تم إنشاء مرتجع الفاتورة وتحديث المخزون والحسابات."));
                    Q_EMIT returnDone();
                },
                [this](const QString& error) {
                    // The last document id is kept on failure, so the return can be tried again.
                    page_.showMessage(QStringLiteral("تعذر تنفيذ الإرجاع: ") + error);
                    Q_EMIT returnDone();
                });
        });
}

// Creates the keeper and wires it into the page. The page owns the result, so callers must not
// delete it; the raw pointer captured by the actions relies on the same ownership.
CartKeeper* attachCartKeeper(PointOfSalePage& page, ReceiptSetup receipt) {
    auto* keeper = new CartKeeper(page, std::move(receipt));
    // Starts from the page's current actions, so those not assigned below keep their handlers.
    PointOfSalePage::Actions actions = page.actions();
    actions.saveDraft = [keeper] { keeper->saveDraft(); };
    actions.suspend = [keeper] { keeper->suspend(); };
    actions.restoreSuspended = [keeper] { keeper->takeBack(); };
    actions.clear = [keeper] { keeper->clearCart(); };
    actions.reprint = [keeper] { keeper->reprint(); };
    actions.returnLast = [keeper] { keeper->returnLast(); };
    page.setActions(std::move(actions));
    // Comes after the actions are set, so a draft save requested while the cart is being restored
    // already reaches the keeper.
    keeper->restoreDraft();
    return keeper;
}

}  // namespace tavro::pos
