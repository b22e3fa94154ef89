/*
 * Gives ids and domain codes as ready-made QString constants, declared inline so that the source
 * files including this header share one object of each instead of building their own copies.
 */
#pragma once

#include "core/database/app_database.h"

#include <QString>

// The domain codes the product repository writes, each named once.
namespace tavro::product_codes {

// Takes its value from the existing constant instead of repeating the text, so the two cannot
// drift apart.
inline const QString kOrganization = kOrganizationId;
inline const QString kGeneralCategory = QStringLiteral("aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa");
inline const QString kPieceUnit = QStringLiteral("bbbbbbbb-bbbb-4bbb-8bbb-bbbbbbbbbbbb");
inline const QString kMainWarehouse = QStringLiteral("cccccccc-cccc-4ccc-8ccc-cccccccccccc");

inline const QString kEntityProduct = QStringLiteral("product");
inline const QString kEntityCategory = QStringLiteral("category");
inline const QString kActionUpsert = QStringLiteral("upsert");
inline const QString kActionDelete = QStringLiteral("delete");

inline const QString kSyncPending = QStringLiteral("pending");

inline const QString kProductTypeStock = QStringLiteral("stock");
inline const QString kMovementOpeningBalance = QStringLiteral("opening_balance");
inline const QString kSourceProductOpening = QStringLiteral("product_opening");

inline const QString kPartySupplier = QStringLiteral("supplier");
inline const QString kPartyBoth = QStringLiteral("both");

}  // namespace tavro::product_codes
