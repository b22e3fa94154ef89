/*
 * Holds the table that turns a sidebar entry into a page, together with the factories behind it.
 * The main frame picks an entry by index and calls its factory with a context; the factory checks
 * the services its page needs and returns either the page or a placeholder. Repositories are
 * passed on by reference after that check, while the sync engine travels as a pointer because it
 * may be absent. The dashboard is also wired to the frame's connection signal, so its chip and
 * figures follow the server state.
 */
#include "app/modules.h"

#include "app/app_runtime.h"
#include "app/main_frame.h"
#include "app/server_chip.h"
#include "core/clock.h"
#include "core/platform/installation_settings.h"
#include "features/auth/users_page.h"
#include "features/back_office/accounts_page.h"
#include "features/back_office/cash_shifts_page.h"
#include "features/back_office/expenses_page.h"
#include "features/back_office/inventory_count_page.h"
#include "features/back_office/reports_page.h"
#include "features/dashboard/dashboard_page.h"
#include "features/documents/documents_page.h"
#include "features/labels/barcode_labels_page.h"
#include "features/operations/operations_repository.h"
#include "features/parties/parties_page.h"
#include "features/pos/cart_keeper.h"
#include "features/pos/checkout_panel.h"
#include "features/pos/point_of_sale_page.h"
#include "features/products/categories_page.h"
#include "features/products/products_page.h"
#include "features/settings/settings_page.h"
#include "ui/icons.h"
#include "ui/theme.h"

#include <QLabel>
#include <QVBoxLayout>

#include <memory>

namespace tavro::app {

using namespace ui;

namespace {

const QString kPlaceholderLine = QStringLiteral("سيتم بناء هذه الوحدة في المرحلة القادمة");

// The dashboard's figures, or the placeholder where the frame holds no operations service.
QWidget* dashboardContent(const ModuleContext& context, QWidget* parent) {
    // The pointer is copied out because the loader below outlives the context, which ends with the
    // factory call.
    OperationsRepository* operations = context.services.operations;
    if (!operations) return modulePlaceholder(QStringLiteral("لوحة التحكم"));
    auto* page = new DashboardPage(
        [operations](const QDateTime& from, const QDateTime& to) {
            return operations->dashboard().dashboardSummary(from, to);
        },
        Clock::system(), parent);
    // Each new state of the chip asks for the figures again, so a tap on the chip also
    // retries a failed load. A load still running is as fresh as a new one: it is not asked
    // twice, so the first figures at sign-in are not held up by a second read.
    MainFrame* frame = &context.frame;
    // Starts at the frame's present state so that a repeat of it does not count as a change. At
    // sign-in the page is built while the state is checking; the constructor's own checking signal
    // is then ignored, and the first online or offline answer is what can trigger a reload.
    auto shown = std::make_shared<SyncConnectionState>(frame->connection());
    // The page is the connection's context, so the handler goes away with it when another module
    // is selected.
    QObject::connect(frame, &MainFrame::connectionChanged, page,
                     [page, shown](SyncConnectionState state) {
                         // A retry normally passes through checking and then a result, which are
                         // two changes even when the result is the same as before.
                         if (state == *shown) return;
                         *shown = state;
                         if (!page->loading()) page->reload();
                     });
    return page;
}

// The dashboard module: the top bar with the frame's server chip over the dashboard's content.
QWidget* dashboardModule(const ModuleContext& context) {
    // Created without a parent; the frame's content layout adopts it, and deleting it takes the
    // bar, the content and their connections along.
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("dashboardModule"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The chip gets the current state here because signals sent before this point are not repeated
    // for it.
    auto* bar = new TopBar(context.frame.connection(), box);
    column->addWidget(bar);
    MainFrame* frame = &context.frame;
    QObject::connect(frame, &MainFrame::connectionChanged, bar->chip(), &ServerChip::setState);
    // This closes a loop: a tap runs the frame's check, the check raises connectionChanged, and
    // that signal sets the chip. The chip works the same over a placeholder, since it depends on
    // the frame alone.
    QObject::connect(bar->chip(), &ServerChip::retry, frame, &MainFrame::checkServer);
    column->addWidget(dashboardContent(context, box), 1);
    return box;
}

// A register of posted documents; the placeholder where the frame holds no services for it.
QWidget* documentsModule(const ModuleContext& c, documents::RegisterKind kind,
                         const QString& label) {
    // Both repositories are dereferenced below, so either one missing is enough for the
    // placeholder.
    if (!c.services.operations || !c.services.products) return modulePlaceholder(label);
    // Only the sales register is given the new-sale action; purchases get an empty function. For
    // sales it may be empty too, when the user lacks the point-of-sale permission, so the page has
    // to accept both cases.
    return new documents::DocumentsPage(
        kind, *c.services.operations, *c.services.products, c.services.sync,
        kind == documents::RegisterKind::Sale ? c.onNewSale : std::function<void()>());
}

// The customers or the suppliers; the placeholder where the frame holds no operations service.
QWidget* partiesModule(const ModuleContext& c, const QString& kind, const QString& label) {
    // The kind string is handed to the page unchanged and is what separates the two entries that
    // share this factory.
    if (!c.services.operations) return modulePlaceholder(label);
    return new parties::PartiesPage(kind, *c.services.operations, c.services.sync);
}

}  // namespace

// Call this after start-up: the runtime's product and operations getters throw a StateError while
// their service is unset.
FrameServices FrameServices::fromRuntime() {
    FrameServices services;
    services.products = &AppRuntime::products();
    services.operations = &AppRuntime::operations();
    // hasSync is asked first because reading an unset engine throws, and an installation without a
    // sync server is an ordinary case, shown to the pages as null.
    services.sync = AppRuntime::hasSync() ? &AppRuntime::sync() : nullptr;
    // Without settings the three strings stay empty, and the main frame reads an empty base
    // address as having no server to ask.
    if (const auto settings = AppRuntime::installationSettings()) {
        services.baseUrl = settings->syncBaseUrl();
        services.deviceId = settings->deviceId();
        services.deviceToken = settings->deviceToken();
    }
    return services;
}

// Returned without a parent, like every module page, so that the caller's layout can adopt it. The
// stretches above and below keep the group centred vertically.
QWidget* modulePlaceholder(const QString& label) {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("modulePlaceholder"));
    auto* column = new QVBoxLayout(box);
    column->addStretch(1);
    auto* mark = new QLabel(glyphText(glyph::construction), box);
    mark->setFont(iconFont(56));
    mark->setStyleSheet(QStringLiteral("color: %1;").arg(color::primary.name()));
    mark->setAlignment(Qt::AlignCenter);
    column->addWidget(mark);
    auto* title = new QLabel(label, box);
    title->setObjectName(QStringLiteral("placeholderTitle"));
    title->setProperty("textStyle", "title");
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    auto* line = new QLabel(kPlaceholderLine, box);
    line->setObjectName(QStringLiteral("placeholderLine"));
    line->setProperty("textStyle", "secondary");
    line->setAlignment(Qt::AlignCenter);
    column->addWidget(line);
    column->addStretch(1);
    return box;
}

// The table is built on the first call and shared afterwards. Entries 0 and 1 are also reached
// through kDashboardIndex and kPointOfSaleIndex, so moving them means changing those constants.
// kModuleCount must match too: a row too many does not compile, but a row too few leaves a blank
// entry at the end.
const std::array<Module, kModuleCount>& modules() {
    // clang-format off
    static const std::array<Module, kModuleCount> table{{
        {QStringLiteral("لوحة التحكم"), glyph::dashboard, Permission::DashboardView, dashboardModule},
        {QStringLiteral("نقطة البيع"), glyph::pointOfSale, Permission::PosUse,
         [](const ModuleContext& c) -> QWidget* {
             if (!c.services.operations || !c.services.products)
                 return modulePlaceholder(QStringLiteral("نقطة البيع"));
             // The page is constructed first because the checkout panel and the cart keeper are
             // then attached to the existing object.
             auto* page = new pos::PointOfSalePage(*c.services.products, *c.services.operations,
                                                   c.services.sync, c.auth);
             pos::attachCheckoutPanel(*page);
             pos::attachCartKeeper(*page);
             return page;
         }},
        {QStringLiteral("المبيعات"), glyph::receiptLong, Permission::SalesView,
         [](const ModuleContext& c) { return documentsModule(c, documents::RegisterKind::Sale, QStringLiteral("المبيعات")); }},
        {QStringLiteral("المشتريات"), glyph::shoppingCart, Permission::PurchasesView,
         [](const ModuleContext& c) { return documentsModule(c, documents::RegisterKind::Purchase, QStringLiteral("المشتريات")); }},
        {QStringLiteral("المنتجات والمخزون"), glyph::inventory, Permission::ProductsView,
         [](const ModuleContext& c) -> QWidget* {
             if (!c.services.operations || !c.services.products)
                 return modulePlaceholder(QStringLiteral("المنتجات والمخزون"));
             // The repositories arrive as references and must exist, which the test above ensures;
             // sync may be null here.
             return new ProductsPage(*c.services.products, c.services.sync,
                                     *c.services.operations);
         }},
        {QStringLiteral("التصنيفات"), glyph::category, Permission::ProductsManage,
         [](const ModuleContext& c) -> QWidget* {
             // Categories need the product repository alone, so a missing operations service does
             // not bring up the placeholder.
             if (!c.services.products) return modulePlaceholder(QStringLiteral("التصنيفات"));
             return new CategoriesPage(*c.services.products, c.services.sync);
         }},
        {QStringLiteral("العملاء"), glyph::people, Permission::CustomersView,
         [](const ModuleContext& c) { return partiesModule(c, QStringLiteral("customer"), QStringLiteral("العملاء")); }},
        {QStringLiteral("الموردون"), glyph::localShipping, Permission::SuppliersView,
         [](const ModuleContext& c) { return partiesModule(c, QStringLiteral("supplier"), QStringLiteral("الموردون")); }},
        {QStringLiteral("الحسابات والقيود"), glyph::accountBalance, Permission::AccountingView,
         [](const ModuleContext& c) -> QWidget* {
             if (!c.services.operations) return modulePlaceholder(QStringLiteral("الحسابات والقيود"));
             return new back_office::AccountsPage(*c.services.operations);
         }},
        {QStringLiteral("المصروفات"), glyph::payments, Permission::ExpensesView,
         [](const ModuleContext& c) -> QWidget* {
             if (!c.services.operations) return modulePlaceholder(QStringLiteral("المصروفات"));
             return new back_office::ExpensesPage(*c.services.operations, c.services.sync);
         }},
        {QStringLiteral("التقارير"), glyph::barChart, Permission::ReportsView,
         [](const ModuleContext& c) -> QWidget* {
             if (!c.services.operations) return modulePlaceholder(QStringLiteral("التقارير"));
             // The service's address is captured instead of the context, which is gone once the
             // factory returns.
             AuthService* auth = &c.auth;
             // The profit permission is passed as a question, not an answer: each call asks the
             // service again, so the reply follows the grants held at that moment.
             return new back_office::ReportsPage(*c.services.operations, [auth] {
                 return auth->can(Permission::ReportsProfit);
             });
         }},
        {QStringLiteral("الورديات والصندوق"), glyph::pointOfSale, Permission::ShiftsView,
         [](const ModuleContext& c) -> QWidget* {
             if (!c.services.operations) return modulePlaceholder(QStringLiteral("الورديات والصندوق"));
             return new back_office::CashShiftsPage(*c.services.operations);
         }},
        {QStringLiteral("الجرد والتسويات"), glyph::checklist, Permission::InventoryView,
         [](const ModuleContext& c) -> QWidget* {
             if (!c.services.operations) return modulePlaceholder(QStringLiteral("الجرد والتسويات"));
             return new back_office::InventoryCountPage(*c.services.operations);
         }},
        {QStringLiteral("الإعدادات"), glyph::settings, Permission::SettingsManage,
         [](const ModuleContext& c) -> QWidget* {
             if (!c.services.operations) return modulePlaceholder(QStringLiteral("الإعدادات"));
             // A null sync engine does not hide the settings; only the operations service is
             // required.
             return new SettingsPage(*c.services.operations, c.services.sync);
         }},
        {QStringLiteral("ملصقات الباركود"), glyph::qrCode, Permission::LabelsPrint,
         [](const ModuleContext& c) -> QWidget* {
             if (!c.services.operations) return modulePlaceholder(QStringLiteral("ملصقات الباركود"));
             return new labels::BarcodeLabelsPage(*c.services.operations);
         }},
        {QStringLiteral("المستخدمون والصلاحيات"), glyph::adminPanel, Permission::UsersManage,
         [](const ModuleContext& c) -> QWidget* { return new UsersPage(c.auth); }},
    }};
    // clang-format on
    return table;
}

}  // namespace tavro::app
