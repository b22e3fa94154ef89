#pragma once

#include <QLatin1String>
#include <QString>

// Cash movement type words as stored. The type alone gives a movement's direction.
namespace tavro::cash_movement_type {

inline constexpr QLatin1String kSale{"sale"};
inline constexpr QLatin1String kPurchase{"purchase"};
inline constexpr QLatin1String kSaleReturn{"sale_return"};
inline constexpr QLatin1String kPurchaseReturn{"purchase_return"};
inline constexpr QLatin1String kExpense{"expense"};
inline constexpr QLatin1String kDeposit{"deposit"};
inline constexpr QLatin1String kWithdrawal{"withdrawal"};
// Written only on other devices; they arrive by sync.
inline constexpr QLatin1String kCustomerPayment{"customer_payment"};
inline constexpr QLatin1String kSupplierPayment{"supplier_payment"};

// Money into the drawer; every other type takes money out.
inline bool addsCash(const QString& type) {
    return type == kSale || type == kDeposit || type == kCustomerPayment || type == kPurchaseReturn;
}

}  // namespace tavro::cash_movement_type
