// The repository itself and its central write, save.
#include "features/products/product_repository.h"

#include "core/errors.h"
#include "features/products/product_repository_images.h"

#include <QSet>

namespace tavro {

namespace {

const QString kNameAndSkuRequired = QStringLiteral("اسم المنتج ورمزه مطلوبان.");
// Also the message for negative stock quantities, which are tested together with the prices and
// the tax.
const QString kBadPriceOrTax = QStringLiteral("السعر أو نسبة الضريبة غير صحيحة.");

QString barcodeTaken(const QString& code) {
    return QStringLiteral("الباركود ") + code + QStringLiteral(" مستخدم لمنتج آخر.");
}

// The list entries trimmed and without blanks, then the row's own barcode; each code once, in
// the place of its first occurrence.
QStringList barcodeList(const std::optional<QStringList>& barcodes,
                        const std::optional<QString>& barcode) {
    QStringList candidates;
    if (barcodes)
        for (const QString& entry : *barcodes)
            if (const QString code = entry.trimmed(); !code.isEmpty()) candidates << code;
    // Comes after the list, so it leads only when the list gives no code. With the list " 111 ",
    // "", "222", "111" and the own code "222", the result is "111", "222".
    if (const auto own = product_images::nullIfEmpty(barcode)) candidates << *own;
    QStringList codes;
    QSet<QString> seen;
    // The set answers whether a code was seen, and the list keeps the order, which matters because
    // write makes the first code primary.
    for (const QString& code : candidates)
        if (!seen.contains(code)) {
            seen.insert(code);
            codes << code;
        }
    return codes;
}

}  // namespace

// A null clock is replaced by the system clock; the uuid generator has no such fallback and write
// calls it for new ids.
ProductRepository::ProductRepository(AppDatabase& database, std::shared_ptr<UuidGenerator> uuid,
                                     const AuthService& auth, std::shared_ptr<Clock> clock)
    : database_(database),
      uuid_(std::move(uuid)),
      auth_(auth),
      clock_(clock ? std::move(clock) : Clock::system()) {}

// Gives one moment both as microseconds and as a UTC date with milliseconds.
ProductRepository::WriteInstant ProductRepository::now() const {
    const int64_t micros = clock_->nowMicros();
    // Rounds down, also before 1970, where C++ division rounds towards zero: -1500 gives -1 with a
    // negative remainder, so 1 is taken off and the result is -2. For 1500 the result is 1.
    const int64_t millis = micros / 1000 - (micros % 1000 < 0 ? 1 : 0);
    return {micros, QDateTime::fromMSecsSinceEpoch(millis, Qt::UTC)};
}

void ProductRepository::save(const ProductSaveArgs& a) {
    // The permission comes first, so a user without it gets that refusal before the input is
    // looked at.
    auth_.require(Permission::ProductsManage);
    const QString sku = a.sku.trimmed();
    const QString name = a.name.trimmed();
    if (sku.isEmpty() || name.isEmpty()) throw InvalidArgument(kNameAndSkuRequired);
    // The tax is in basis points, so 10000 is 100% and still accepted, while 10001 is refused.
    // Zero passes for each of these amounts.
    if (a.salePriceMinor < 0 || a.purchasePriceMinor < 0 || a.taxRateBps < 0 ||
        a.taxRateBps > 10000 || a.minimumStockMilli < 0 || a.initialStockMilli < 0)
        throw InvalidArgument(kBadPriceOrTax);

    const QStringList codes = barcodeList(a.barcodes, a.barcode);
    // The whole save is one job on the database thread: the checks, the stored row, the image
    // and the transaction run there one after another, without a trip back between them.
    database_.run([&](db::Connection&) { write(a, sku, name, codes); });
}

// Checks first, then prepares the image and the row, and then changes the tables in one
// transaction. A taken barcode throws before any of that has started. Expects trimmed texts and a
// code list without duplicates, as save passes them.
void ProductRepository::write(const ProductSaveArgs& a, const QString& sku, const QString& name,
                              const QStringList& codes) {
    const auto& barcodes = database_.productBarcodes();
    for (const QString& code : codes) {
        // Codes of archived products count too: they come back with a restore.
        db::Expr held = barcodes.barcode.equals(code);
        // When editing, the product's own rows are left out of the search; otherwise saving it
        // with unchanged barcodes would report them as taken.
        if (a.id) held = held && !barcodes.productId.equals(*a.id);
        if (!database_.select(barcodes).where(held).limit(1).get().empty())
            throw InvalidArgument(barcodeTaken(code));
    }

    const auto& products = database_.products();
    const QString id = a.id ? *a.id : uuid_->v4();
    std::optional<LocalProduct> stored;
    // An id without a stored row leaves this empty. The save then counts as a creation under the
    // given id, including the opening stock.
    if (a.id) stored = database_.select(products).where(products.id.equals(id)).getSingleOrNull();

    // Prepared before the transaction because the row needs storedPath. What follows depends on
    // the outcome: discard when the transaction throws, commit once it has gone through.
    auto image = product_images::ImageChange::prepare(stored ? stored->imagePath : std::nullopt, id,
                                                      a.imagePath);

    // Read once, so the product, its barcodes, the stock movement and the supplier link carry the
    // same time.
    const WriteInstant at = now();
    // The complete row as it should stand after the save, used for both the upsert and the pending
    // operation. A category or unit missing from the arguments comes from the stored row, then
    // from the seeded default. The creation time and version of a stored product are kept.
    const LocalProduct written{
        .id = id,
        .organizationId = kOrganizationId,
        .categoryId = a.categoryId                   ? a.categoryId
                      : stored && stored->categoryId ? stored->categoryId
                                                     : QString(seeded::kGeneralCategoryId),
        .sku = sku,
        .barcode = product_images::nullIfEmpty(a.barcode),
        .name = name,
        .productType = a.productType,
        .salePriceMinor = a.salePriceMinor,
        .purchasePriceMinor = a.purchasePriceMinor,
        .taxRateBps = a.taxRateBps,
        .unitId = a.unitId                   ? a.unitId
                  : stored && stored->unitId ? stored->unitId
                                             : QString(seeded::kPieceUnitId),
        .trackInventory = a.trackInventory,
        .allowNegativeStock = a.allowNegativeStock,
        .isScaleBarcode = a.isScaleBarcode,
        .minimumStockMilli = a.minimumStockMilli,
        .imagePath = image.storedPath(),
        .description = product_images::nullIfEmpty(a.description),
        .isActive = a.isActive,
        .version = stored ? stored->version : 0,
        .syncStatus = QString(status::kPending),
        .createdAt = stored ? stored->createdAt : at.utc,
        .updatedAt = at.utc,
        // Not written below; the payload carries it, so the save never un-archives elsewhere.
        .deletedAt = stored ? stored->deletedAt : std::nullopt,
    };

    try {
        database_.transaction([&] {
            // Insert-or-update on the id: a replace would delete the row first, taking its
            // barcodes and links with it, and on a taken SKU would remove the other product.
            // Every column but deleted_at is written, so a cleared value is cleared and an
            // archived product stays archived.
            database_.insertOnConflictUpdate(products,
                                             ProductsCompanion{
                                                 .id = written.id,
                                                 .organizationId = written.organizationId,
                                                 .categoryId = written.categoryId,
                                                 .sku = written.sku,
                                                 .barcode = written.barcode,
                                                 .name = written.name,
                                                 .productType = written.productType,
                                                 .salePriceMinor = written.salePriceMinor,
                                                 .purchasePriceMinor = written.purchasePriceMinor,
                                                 .taxRateBps = written.taxRateBps,
                                                 .unitId = written.unitId,
                                                 .trackInventory = written.trackInventory,
                                                 .allowNegativeStock = written.allowNegativeStock,
                                                 .isScaleBarcode = written.isScaleBarcode,
                                                 .minimumStockMilli = written.minimumStockMilli,
                                                 .imagePath = written.imagePath,
                                                 .description = written.description,
                                                 .isActive = written.isActive,
                                                 .version = written.version,
                                                 .syncStatus = written.syncStatus,
                                                 .createdAt = written.createdAt,
                                                 .updatedAt = written.updatedAt,
                                             });

            // The old barcodes go first, so codes that stay can be inserted again without meeting
            // their former rows. An empty list leaves the product without barcodes.
            database_.deleteWhere(barcodes, barcodes.productId.equals(id));
            for (qsizetype i = 0; i < codes.size(); ++i)
                database_.insert(barcodes, LocalProductBarcode{.id = uuid_->v4(),
                                                               .productId = id,
                                                               .barcode = codes[i],
                                                               .isPrimary = i == 0,
                                                               .createdAt = at.utc});

            // Needs a product that was not stored, tracking switched on and a quantity above zero.
            // Saving the same product again therefore does not add its opening stock twice.
            if (!stored && a.trackInventory && a.initialStockMilli > 0) {
                auto opening = StockMovementsCompanion::insert(
                    uuid_->v4(), kOrganizationId, a.warehouseId, id,
                    QString(movement_type::kOpeningBalance), a.initialStockMilli,
                    QString(movement_source::kProductOpening), id, at.utc, at.utc);
                // The opening quantity is valued at the purchase price of this save.
                opening.unitCostMinor = a.purchasePriceMinor;
                database_.insert(database_.stockMovements(), opening);
            }

            const auto& suppliers = database_.productSuppliers();
            // The existing links are removed even when no supplier is given, which is how choosing
            // "no supplier" takes effect.
            database_.deleteWhere(suppliers, suppliers.productId.equals(id));
            if (a.primarySupplierId) {
                auto link = ProductSuppliersCompanion::insert(uuid_->v4(), id, *a.primarySupplierId,
                                                              at.utc, at.utc);
                link.lastPurchasePriceMinor = a.purchasePriceMinor;
                link.isPrimary = true;
                database_.insert(suppliers, link);
            }

            // Stays inside the transaction, so the product and its pending operation are stored
            // together or not at all.
            replacePendingOperation(written, QString(outbox_action::kUpsert), at);
        });
    } catch (...) {
        // Undoes the image preparation after a rollback and passes the original exception on to
        // the caller.
        image.discard();
        throw;
    }
    // Waits for the transaction, because after a rollback the stored row still refers to the
    // previous image.
    image.commit();
}

}  // namespace tavro
