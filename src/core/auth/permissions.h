#pragma once

#include <QLatin1String>
#include <QStringView>

#include <array>
#include <optional>

namespace tavro {

// Every permission of the program, in the order they are seeded. Checks take one of these, so a
// misspelt permission does not compile; permissionCode gives the code as stored.
enum class Permission {
    DashboardView,
    PosUse,
    SalesView,
    SalesCreate,
    SalesReturn,
    SalesDiscount,
    SalesCreditOverride,
    PurchasesView,
    PurchasesManage,
    ProductsView,
    ProductsManage,
    InventoryView,
    InventoryAdjust,
    CustomersView,
    CustomersManage,
    SuppliersView,
    SuppliersManage,
    AccountingView,
    AccountingManage,
    ExpensesView,
    ExpensesCreate,
    ReportsView,
    ReportsProfit,
    ShiftsView,
    ShiftsManage,
    LabelsPrint,
    SettingsManage,
    UsersManage,
    BackupsManage,
    SyncManage,
};

namespace detail {
// Indexed by Permission.
inline constexpr std::array<QLatin1String, 30> kPermissionCodes{{
    QLatin1String("dashboard.view"),
    QLatin1String("pos.use"),
    QLatin1String("sales.view"),
    QLatin1String("sales.create"),
    QLatin1String("sales.return"),
    QLatin1String("sales.discount"),
    QLatin1String("sales.credit_override"),
    QLatin1String("purchases.view"),
    QLatin1String("purchases.manage"),
    QLatin1String("products.view"),
    QLatin1String("products.manage"),
    QLatin1String("inventory.view"),
    QLatin1String("inventory.adjust"),
    QLatin1String("customers.view"),
    QLatin1String("customers.manage"),
    QLatin1String("suppliers.view"),
    QLatin1String("suppliers.manage"),
    QLatin1String("accounting.view"),
    QLatin1String("accounting.manage"),
    QLatin1String("expenses.view"),
    QLatin1String("expenses.create"),
    QLatin1String("reports.view"),
    QLatin1String("reports.profit"),
    QLatin1String("shifts.view"),
    QLatin1String("shifts.manage"),
    QLatin1String("labels.print"),
    QLatin1String("settings.manage"),
    QLatin1String("users.manage"),
    QLatin1String("backups.manage"),
    QLatin1String("sync.manage"),
}};
}  // namespace detail

inline constexpr size_t kPermissionCount = detail::kPermissionCodes.size();
static_assert(static_cast<size_t>(Permission::SyncManage) + 1 == kPermissionCount);

// The code as stored ("pos.use").
constexpr QLatin1String permissionCode(Permission permission) {
    return detail::kPermissionCodes[static_cast<size_t>(permission)];
}

// Every permission in seed order.
constexpr std::array<Permission, kPermissionCount> allPermissions() {
    std::array<Permission, kPermissionCount> out{};
    for (size_t i = 0; i < kPermissionCount; ++i) out[i] = static_cast<Permission>(i);
    return out;
}

// The permission whose code is exactly `code`; none for any other text.
std::optional<Permission> permissionFromCode(QStringView code);

}  // namespace tavro
