/*
 * Shows one of three stacked pages, a busy ring, an "empty" text or the list of parties, and runs
 * the actions that the list and the title bar start. Rows arrive only through the watch:
 * received() picks the page and passes the parties to the one list that was built. Edits, debts
 * and payments go through modal dialogs and start a sync without waiting for it, while archiving
 * writes and syncs inside one background job. No action touches the list itself.
 */
#include "features/parties/parties_page.h"

#include "core/database/watch.h"
#include "core/domain/party_kinds.h"
#include "core/sync/sync_engine.h"
#include "features/operations/operations_repository.h"
#include "features/operations/parties/customer_reads.h"
#include "features/operations/parties/party_service.h"
#include "features/parties/customer_account_dialog.h"
#include "features/parties/customer_catalog_view.h"
#include "features/parties/debt_editor.h"
#include "features/parties/party_cells.h"
#include "features/parties/party_editor.h"
#include "features/parties/payment_editor.h"
#include "features/parties/supplier_account_dialog.h"
#include "features/parties/supplier_catalog_view.h"
#include "ui/icons.h"
#include "ui/progress_ring.h"
#include "ui/screen_parts.h"
#include "ui/snack_bar.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace tavro::parties {

namespace {

// Every kind other than the customer one is treated as a supplier page, so this test also decides
// the texts and which list is built.
bool isCustomerPage(const QString& kind) {
    return kind == party_kind::kCustomer;
}

QWidget* pageHeader(const QString& title, const QString& button, QWidget* parent,
                    std::function<void()> onButton) {
    auto* bar = new QWidget(parent);
    bar->setObjectName(QStringLiteral("partiesHeader"));
    bar->setFixedHeight(72);
    ui::styleTitleBar(bar);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(20, 0, 20, 0);
    auto* label = new QLabel(title, bar);
    label->setObjectName(QStringLiteral("partiesTitle"));
    QFont font = label->font();
    font.setPointSize(20);
    font.setBold(true);
    label->setFont(font);
    row->addWidget(label);
    row->addStretch(1);
    auto* add = new QPushButton(button, bar);
    add->setObjectName(QStringLiteral("newPartyButton"));
    add->setIcon(ui::glyphIcon(ui::glyph::add, ui::color::onPrimary));
    add->setProperty("buttonStyle", "primary");
    // With the bar as context, the callback is dropped together with the bar.
    QObject::connect(add, &QPushButton::clicked, bar, std::move(onButton));
    row->addWidget(add);
    return bar;
}

}  // namespace

void openCustomerAccount(QWidget* parent, const LocalParty& party, OperationsRepository& operations,
                         SyncEngine* sync) {
    // The dialog lives on the stack and exec() blocks, so the references passed in need to last
    // only until the account is closed.
    CustomerAccountDialog dialog(party, operations, sync, parent);
    dialog.exec();
}

PartiesPage::PartiesPage(const QString& kind, OperationsRepository& operations, SyncEngine* sync,
                         std::shared_ptr<Clock> clock, QWidget* parent)
    : QWidget(parent), kind_(kind), operations_(operations), sync_(sync), clock_(std::move(clock)) {
    const bool customers = isCustomerPage(kind_);
    setObjectName(customers ? QStringLiteral("customersPage") : QStringLiteral("suppliersPage"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(
        pageHeader(customers ? QStringLiteral("العملاء") : QStringLiteral("الموردون"),
                   customers ? QStringLiteral("عميل جديد") : QStringLiteral("مورد جديد"), this,
                   [this] { edit(std::nullopt); }));
    // The busy ring is added first, and a stacked widget shows its first page by default, so it
    // stays up until received() switches away from it.
    body_ = new QStackedWidget(this);
    body_->addWidget(busyPage(QStringLiteral("partiesBusy"), body_));
    emptyText_ = new QLabel(QStringLiteral("لا يوجد ") +
                                (customers ? QStringLiteral("عملاء") : QStringLiteral("موردون")) +
                                QStringLiteral(" بعد."),
                            body_);
    emptyText_->setObjectName(QStringLiteral("partiesEmpty"));
    emptyText_->setProperty("textStyle", "secondary");
    emptyText_->setAlignment(Qt::AlignCenter);
    body_->addWidget(emptyText_);
    // Just one of customers_ and suppliers_ is created; the other stays null, and received()
    // relies on that to tell which list to fill.
    if (customers) {
        CustomerActions actions;
        actions.edit = [this](const LocalParty& p) { edit(p); };
        actions.receivePayment = [this](const LocalParty& p) { receivePayment(p); };
        actions.newDebt = [this](const LocalParty& p) { newDebt(p); };
        actions.archive = [this](const LocalParty& p) { archive(p); };
        actions.account = [this](const LocalParty& p) {
            openCustomerAccount(this, p, operations_, sync_);
        };
        customers_ = new CustomerCatalogView(operations_, sync_, std::move(actions), clock_, body_);
        body_->addWidget(customers_);
    } else {
        SupplierActions actions;
        actions.edit = [this](const LocalParty& p) { edit(p); };
        actions.archive = [this](const LocalParty& p) { archive(p); };
        actions.account = [this](const LocalParty& p) {
            SupplierAccountDialog dialog(p, operations_, sync_, clock_, this);
            dialog.exec();
        };
        suppliers_ = new SupplierCatalogView(operations_, sync_, std::move(actions), clock_, body_);
        body_->addWidget(suppliers_);
    }
    column->addWidget(body_, 1);
    // Connected last, because received() uses the stack, the empty text and the list built above.
    watch_ = operations_.customers().watchPartyCatalog(kind_, this);
    connect(watch_, &db::WatchBase::changed, this, &PartiesPage::received);
    connect(watch_, &db::WatchBase::failed, this, &PartiesPage::showError);
}

PartiesPage::~PartiesPage() = default;

bool PartiesPage::listReceived() const {
    return watch_->ready();
}

void PartiesPage::received() {
    // Without a value there is nothing to show, so the page on screen stays.
    if (!watch_->ready()) return;
    const std::vector<LocalParty>& parties = watch_->value();
    if (parties.empty()) {
        body_->setCurrentWidget(emptyText_);
    } else if (customers_) {
        body_->setCurrentWidget(customers_);
    } else {
        body_->setCurrentWidget(suppliers_);
    }
    // The list gets an empty emission too, although the empty text covers it, so that it is told
    // when its last party is gone.
    if (customers_) customers_->setParties(parties);
    if (suppliers_) suppliers_->setParties(parties);
}

// Without a party the editor adds a new one of this page's kind; with one it edits that party. A
// cancelled dialog starts no sync.
void PartiesPage::edit(const std::optional<LocalParty>& party) {
    PartyEditor editor(kind_, operations_.parties(), party, this);
    if (editor.exec() == QDialog::Accepted) afterWrite();
}

void PartiesPage::archive(const LocalParty& party) {
    const bool customers = isCustomerPage(kind_);
    if (!confirmAction(this, QStringLiteral("archivePartyDialog"),
                       QStringLiteral("أرشفة ") +
                           (customers ? QStringLiteral("العميل") : QStringLiteral("المورد")),
                       QStringLiteral("هل تريد أرشفة ") + party.name +
                           QStringLiteral("؟ سيبقى سجل الفواتير والحركات محفوظًا."),
                       QStringLiteral("أرشفة")))
        return;
    // The job captures these pointers and a copy of the party rather than the page, so the
    // repository and the engine must outlive it.
    OperationsRepository* ops = &operations_;
    SyncEngine* sync = sync_;
    runAsync(
        this,
        [ops, sync, party] {
            // The write comes first so that the sync cycle can include it; if it throws, the sync
            // is skipped and the error callback shows the text. Success needs no callback, since
            // the list is refreshed through the watch.
            ops->parties().deleteParty(party);
            syncAndWait(sync);
        },
        [] {}, [this](const QString& error) { showError(error); });
}

void PartiesPage::newDebt(const LocalParty& party) {
    DebtEditor editor(party, operations_.receivables(), this);
    if (editor.exec() == QDialog::Accepted) afterWrite();
}

void PartiesPage::receivePayment(const LocalParty& party) {
    // Carries both reads out of one job, so the editor opens only when the invoices and the debts
    // are both there.
    struct Open {
        std::vector<LocalDocument> invoices;
        std::vector<LocalCustomerDebt> debts;
    };
    OperationsRepository* ops = &operations_;
    // The reads run in the background and the editor opens in the callback, as widgets belong to
    // the interface thread. The party is captured by value because the caller's reference may be
    // gone by then. If a read fails, no editor opens and the error is shown instead.
    runAsync(
        this,
        [ops, id = party.id] {
            Open open;
            open.invoices = ops->customers().outstandingCustomerInvoices(id);
            open.debts = ops->customers().outstandingCustomerDebts(id);
            return open;
        },
        [this, party](Open open) {
            PaymentEditor editor(party, std::move(open.invoices), std::move(open.debts),
                                 operations_.customerPayments(), this);
            if (editor.exec() == QDialog::Accepted) afterWrite();
        },
        [this](const QString& error) { showError(error); });
}

void PartiesPage::afterWrite() {
    // The returned future is dropped on purpose: waiting here would freeze the window. Without an
    // engine the write simply stays local.
    if (sync_) (void)sync_->syncNow();
}

void PartiesPage::showError(const QString& text) {
    ui::SnackBar::show(this, text);
}

}  // namespace tavro::parties
