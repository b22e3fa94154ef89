/*
 * Runs product saves against the fixture's repository and its SQLite database, and checks both how
 * the call ends and which rows it leaves behind. Two tables of cases drive the refusals and the
 * barcode list, while single tests cover access, defaults, opening stock, edits, supplier links
 * and a taken SKU. A test typically builds its arguments with product(), changes the fields it is
 * about, saves, and reads the tables back through fixture helpers. Saving again with an id that is
 * already stored turns the call into an edit, and idOf(1) names the first product a test saved.
 */
#include "products_fixture.h"

#include "core/errors.h"
#include "core/json/payload.h"
#include "core/text/iso_time.h"

#include <functional>

namespace tavro::test {
namespace {

struct RefusalCase {
    const char* name;
    // Takes the fixture as well as the arguments, so a case can use what is already stored, such
    // as the id of the seeded product.
    std::function<void(ProductsTest&, ProductSaveArgs&)> arrange;
    QString text;  // the whole error text the screen shows
};
TAVRO_PRINT_CASE(RefusalCase)

const QString kMissingNameOrSku = QStringLiteral("Invalid argument(s): اسم المنتج ورمزه مطلوبان.");
// Shared by the price, tax, minimum stock and opening stock cases, so the text alone does not tell
// which number was refused.
const QString kBadNumber = QStringLiteral("Invalid argument(s): السعر أو نسبة الضريبة غير صحيحة.");

// Takes the parameter through WithParamInterface because ProductsTest already brings in the test
// base class and also serves the plain TEST_F tests.
class SaveRefusalTest : public ProductsTest, public ::testing::WithParamInterface<RefusalCase> {};

// Each refusal names the first failing check and leaves no row, no outbox row and no file.
TEST_P(SaveRefusalTest, RefusesWithTheFirstFailingCheck) {
    // A product of another owner holds the code "HELD" and the SKU "TAKEN".
    repo->save(ProductSaveArgs{.name = QStringLiteral("قائم"),
                               .primarySupplierId = std::nullopt,
                               .purchasePriceMinor = 0,
                               .salePriceMinor = 0,
                               .sku = QStringLiteral("TAKEN"),
                               .barcode = QStringLiteral("HELD")});
    // The snapshots are taken after the seeding save, so its product and outbox row belong to the
    // baseline and any difference comes from the refused save.
    const auto before = products();
    const auto outboxBefore = outbox();
    const auto filesBefore = imageFiles();

    ProductSaveArgs args = product(QStringLiteral("NEW-1"));
    // A readable image is the default, so the cases refused only by the database get past the
    // image check. It lies outside the folder that imageFiles() lists, otherwise writing it here
    // would break the comparison at the end.
    args.imagePath = writeFile(outside() + QStringLiteral("/pic.png"), "png");
    // Runs last, so a case can override anything set above, including the image path.
    GetParam().arrange(*this, args);
    try {
        repo->save(args);
        // FAIL returns from the test body, so a save that wrongly succeeds is reported here and
        // the row checks below are skipped.
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.text(), GetParam().text);
    }
    EXPECT_EQ(products(), before);
    EXPECT_EQ(outbox(), outboxBefore);
    // The one barcode row left is the seeded "HELD".
    EXPECT_EQ(count(QStringLiteral("product_barcodes")), 1);
    EXPECT_EQ(count(QStringLiteral("stock_movements")), 0);
    EXPECT_EQ(imageFiles(), filesBefore);
}

// Cases with two faults pin the order of the checks: name and SKU first, then the numbers, then
// barcodes held by another product, then the image file. What the database itself refuses comes
// after all of these.
INSTANTIATE_TEST_SUITE_P(
    Table, SaveRefusalTest,
    ::testing::Values(
        RefusalCase{"BlankSkuBeforeBadPrice",
                    [](ProductsTest&, ProductSaveArgs& a) {
                        // Only spaces, which count as empty once trimmed.
                        a.sku = QStringLiteral("   ");
                        // A second fault on purpose: the expected text is the one for name and
                        // SKU, so that check has to run before the prices.
                        a.salePriceMinor = -1;
                    },
                    kMissingNameOrSku},
        RefusalCase{"BlankName",
                    [](ProductsTest&, ProductSaveArgs& a) { a.name = QStringLiteral("\t"); },
                    kMissingNameOrSku},
        RefusalCase{"NegativeSalePrice",
                    [](ProductsTest&, ProductSaveArgs& a) {
                        a.salePriceMinor = -1;
                        // Also taken by the seeded product, yet the number error is expected, so
                        // the barcode lookup must come later.
                        a.barcode = QStringLiteral("HELD");
                    },
                    kBadNumber},
        RefusalCase{"NegativePurchasePrice",
                    [](ProductsTest&, ProductSaveArgs& a) { a.purchasePriceMinor = -1; },
                    kBadNumber},
        RefusalCase{"TaxAboveAll", [](ProductsTest&, ProductSaveArgs& a) { a.taxRateBps = 10001; },
                    kBadNumber},
        RefusalCase{"NegativeTax", [](ProductsTest&, ProductSaveArgs& a) { a.taxRateBps = -1; },
                    kBadNumber},
        RefusalCase{"NegativeMinimumStock",
                    [](ProductsTest&, ProductSaveArgs& a) { a.minimumStockMilli = -1; },
                    kBadNumber},
        RefusalCase{"NegativeOpeningStockEvenWhenEditing",
                    [](ProductsTest& t, ProductSaveArgs& a) {
                        // Makes this an edit of the seeded product. An edit adds no opening stock,
                        // but a negative amount is still refused.
                        a.id = t.products().front().id;
                        a.initialStockMilli = -1;
                    },
                    kBadNumber},
        RefusalCase{"CodeOfAnotherProductBeforeMissingImage",
                    [](ProductsTest&, ProductSaveArgs& a) {
                        // "FREE" is unused, so the check must go on past the first entry. " HELD "
                        // matches only after trimming, and the error shows the trimmed code.
                        a.barcodes = QStringList{QStringLiteral("FREE"), QStringLiteral(" HELD ")};
                        a.imagePath = QStringLiteral("/nowhere/pic.png");
                    },
                    QStringLiteral("Invalid argument(s): الباركود HELD مستخدم لمنتج آخر.")},
        RefusalCase{
            "MissingImageFile",
            [](ProductsTest&, ProductSaveArgs& a) {
                a.imagePath = QStringLiteral("/nowhere/pic.png");
            },
            QStringLiteral("Invalid argument(s): ملف صورة المنتج غير موجود. اختر صورة صالحة.")},
        // Inside the transaction: the database's own refusals, the image copy removed again.
        RefusalCase{"SkuTakenByTheDatabase",
                    [](ProductsTest&, ProductSaveArgs& a) { a.sku = QStringLiteral(" TAKEN "); },
                    QStringLiteral("SqliteException(2067): UNIQUE constraint failed: "
                                   "products.organization_id, products.sku")},
        RefusalCase{"UnknownUnit",
                    [](ProductsTest&, ProductSaveArgs& a) {
                        a.unitId = QStringLiteral("no-such-unit");
                        // Asks for opening stock too, so finding no movement afterwards shows that
                        // nothing of the failed save was kept.
                        a.initialStockMilli = 5000;
                    },
                    QStringLiteral("SqliteException(787): FOREIGN KEY constraint failed")}),
    [](const auto& info) { return std::string(info.param.name); });

// Covers save, archive, restore, duplicate and supplier link: each must throw without a logged-in
// user and leave the product and the outbox as they were. The rows they work on are created first,
// while the login still holds.
TEST_F(ProductsTest, EveryWriteNeedsProductsManage) {
    repo->save(product());
    const LocalProduct saved = productRow(idOf(1));
    insertSupplier(kSupplierA, QStringLiteral("مورد"));
    // Counted after the setup and before the logout, so the setup's own outbox rows are not
    // mistaken for a leak.
    const int64_t outboxRows = db->customSelect(QStringLiteral("SELECT COUNT(*) AS n FROM "
                                                               "sync_outbox"))
                                   .front()
                                   .integer(QStringLiteral("n"));
    auth->logout();
    // Wrapped in lambdas so that nothing runs until the loop calls it inside EXPECT_THROW.
    const std::pair<const char*, std::function<void()>> writes[] = {
        {"save", [&] { repo->save(product(QStringLiteral("SKU-2"))); }},
        {"archive", [&] { repo->deleteProduct(saved); }},
        {"restore", [&] { repo->restore(saved); }},
        {"duplicate", [&] { repo->duplicate(saved); }},
        {"link", [&] { repo->linkSupplier(saved, kSupplierA); }},
    };
    for (const auto& [name, write] : writes) {
        // Puts the name of the write into a failure message, since all five share the same
        // assertion.
        SCOPED_TRACE(name);
        EXPECT_THROW(write(), AuthorizationException);
    }
    EXPECT_EQ(productRow(idOf(1)), saved);
    EXPECT_EQ(db->customSelect(QStringLiteral("SELECT COUNT(*) AS n FROM sync_outbox"))
                  .front()
                  .integer(QStringLiteral("n")),
              outboxRows);
}

// The upper bound is inclusive: 10000 basis points, or 100 percent, is stored, while the refusal
// table shows 10001 and -1 being turned away.
TEST_F(ProductsTest, TaxRateOfExactlyAllIsAccepted) {
    ProductSaveArgs args = product();
    args.taxRateBps = 10000;
    repo->save(args);
    EXPECT_EQ(productRow(idOf(1)).taxRateBps, 10000);
}

TEST_F(ProductsTest, NewProductRowTakesTheDefaultsAndTrimmedTexts) {
    ProductSaveArgs args = product(QStringLiteral("  SKU-9 "), QStringLiteral(" شاي أخضر "));
    // A blank description is stored as no value, not as an empty string.
    args.description = QStringLiteral("   ");
    repo->save(args);
    const LocalProduct p = productRow(idOf(1));
    EXPECT_EQ(p.sku, QStringLiteral("SKU-9"));
    EXPECT_EQ(p.name, QStringLiteral("شاي أخضر"));
    // No category or unit is set in this test, so these two ids are the defaults the save fills
    // in.
    EXPECT_EQ(p.categoryId, QStringLiteral("aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa"));
    EXPECT_EQ(p.unitId, QStringLiteral("bbbbbbbb-bbbb-4bbb-8bbb-bbbbbbbbbbbb"));
    EXPECT_EQ(p.productType, QStringLiteral("stock"));
    EXPECT_EQ(p.description, std::nullopt);
    EXPECT_EQ(p.barcode, std::nullopt);
    EXPECT_EQ(p.version, 0);
    EXPECT_EQ(p.syncStatus, QStringLiteral("pending"));
    // The integer division drops the fraction of a second, as the stored times hold whole seconds.
    EXPECT_EQ(p.createdAt, QDateTime::fromSecsSinceEpoch(kStartMicros / 1000000));
    EXPECT_EQ(p.updatedAt, p.createdAt);
    EXPECT_TRUE(p.isActive);
    EXPECT_TRUE(p.trackInventory);
}

// Input and expected result of one barcode save. The list is written first and the single argument
// is added at the end unless already listed: {"  A ", "", "B", "A"} with "C" gives the rows A, B,
// C. The product's own column follows the argument instead, so it holds C although A is the
// primary row.
struct BarcodeCase {
    const char* name;
    std::optional<QStringList> barcodes;
    std::optional<QString> barcode;
    QStringList rows;  // in order; the first is primary
    std::optional<QString> column;
};
TAVRO_PRINT_CASE(BarcodeCase)

class BarcodeListTest : public ProductsTest, public ::testing::WithParamInterface<BarcodeCase> {};

TEST_P(BarcodeListTest, WritesTheListInOrderWithTheFirstPrimary) {
    ProductSaveArgs args = product();
    args.barcodes = GetParam().barcodes;
    args.barcode = GetParam().barcode;
    repo->save(args);
    QStringList codes;
    std::vector<bool> primary;
    for (const auto& b : barcodeRows(idOf(1))) {
        codes << b.barcode;
        primary.push_back(b.isPrimary);
    }
    EXPECT_EQ(codes, GetParam().rows);
    // Exactly the row at index 0 may be primary. With no rows the loop does nothing, and the
    // comparison of codes above carries the case.
    for (size_t i = 0; i < primary.size(); ++i) EXPECT_EQ(primary[i], i == 0) << i;
    // Compared with the trimmed argument, not with the first row: the list A, B with argument B
    // keeps A primary and stores B here, and a list without an argument leaves the column empty.
    EXPECT_EQ(productRow(idOf(1)).barcode, GetParam().column);
    EXPECT_EQ(repo->getBarcodes(idOf(1)), GetParam().rows);
}

INSTANTIATE_TEST_SUITE_P(
    Table, BarcodeListTest,
    ::testing::Values(BarcodeCase{"TrimmedBlanksDroppedRepeatsOnceArgumentLast",
                                  QStringList{QStringLiteral("  A "), QStringLiteral(""),
                                              QStringLiteral("B"), QStringLiteral("A")},
                                  QStringLiteral("C"),
                                  {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")},
                                  QStringLiteral("C")},
                      BarcodeCase{"ArgumentAlone",
                                  std::nullopt,
                                  QStringLiteral("  X  "),
                                  {QStringLiteral("X")},
                                  QStringLiteral("X")},
                      BarcodeCase{"ArgumentAlreadyListedKeepsItsPlace",
                                  QStringList{QStringLiteral("A"), QStringLiteral("B")},
                                  QStringLiteral("B"),
                                  {QStringLiteral("A"), QStringLiteral("B")},
                                  QStringLiteral("B")},
                      BarcodeCase{"ListWithoutArgumentLeavesTheColumnEmpty",
                                  QStringList{QStringLiteral("A"), QStringLiteral("B")},
                                  std::nullopt,
                                  {QStringLiteral("A"), QStringLiteral("B")},
                                  std::nullopt},
                      BarcodeCase{
                          "NothingAtAll", std::nullopt, QStringLiteral("  "), {}, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProductsTest, CodesOfArchivedProductsAreRefusedAndOwnCodesAccepted) {
    ProductSaveArgs first = product(QStringLiteral("SKU-1"));
    // Given as a list with no single argument, so the product's own barcode column stays empty and
    // the codes exist only as barcode rows.
    first.barcodes = QStringList{QStringLiteral("111"), QStringLiteral("222")};
    repo->save(first);
    repo->deleteProduct(productRow(idOf(1)));

    ProductSaveArgs other = product(QStringLiteral("SKU-2"));
    other.barcode = QStringLiteral("222");
    // "222" is the second code of an archived product, so the check has to search all barcode rows
    // and must not skip archived owners.
    EXPECT_THROW(repo->save(other), InvalidArgument);

    // Saving the owner again with its own codes passes the check.
    first.id = idOf(1);
    EXPECT_NO_THROW(repo->save(first));
    QStringList codes;
    for (const auto& b : barcodeRows(idOf(1))) codes << b.barcode;
    // The rows are neither doubled nor reordered by saving the same list twice.
    EXPECT_EQ(codes, (QStringList{QStringLiteral("111"), QStringLiteral("222")}));
}

TEST_F(ProductsTest, OpeningStockOnlyForANewTrackedProduct) {
    insertWarehouse(kBranchWarehouse, QStringLiteral("الفرع"));
    ProductSaveArgs tracked = product(QStringLiteral("T"));
    tracked.initialStockMilli = 5000;
    repo->save(tracked);
    const auto opening = movements(idOf(1));
    // Stops the test on a wrong size, so the indexing below never reads past the end.
    ASSERT_EQ(opening.size(), 1u);
    EXPECT_EQ(opening[0].movementType, QStringLiteral("opening_balance"));
    EXPECT_EQ(opening[0].quantityMilli, 5000);
    EXPECT_EQ(opening[0].unitCostMinor, 900);
    // No warehouse was given, so the movement goes to the default one even though a branch exists.
    EXPECT_EQ(opening[0].warehouseId, QStringLiteral("cccccccc-cccc-4ccc-8ccc-cccccccccccc"));
    EXPECT_EQ(opening[0].sourceType, QStringLiteral("product_opening"));
    EXPECT_EQ(opening[0].sourceId, idOf(1));

    ProductSaveArgs branch = product(QStringLiteral("B"));
    branch.initialStockMilli = 750;
    branch.warehouseId = kBranchWarehouse;
    repo->save(branch);
    // Relies on products() listing the product saved last at the end.
    const QString branchId = products().back().id;
    ASSERT_EQ(movements(branchId).size(), 1u);
    EXPECT_EQ(movements(branchId)[0].warehouseId, kBranchWarehouse);

    ProductSaveArgs untracked = product(QStringLiteral("U"));
    untracked.trackInventory = false;
    // The same amount as for the tracked product, so only the tracking flag can explain the
    // missing movement.
    untracked.initialStockMilli = 5000;
    repo->save(untracked);
    EXPECT_TRUE(movements(products().back().id).empty());

    // Editing a stored product never adds opening stock.
    tracked.id = idOf(1);
    // The arguments still carry the opening stock of 5000, so a save that applied it again would
    // show two movements.
    repo->save(tracked);
    EXPECT_EQ(movements(idOf(1)).size(), 1u);

    // An id given for a product that is not stored yet makes a new one.
    ProductSaveArgs givenId = product(QStringLiteral("G"));
    // What counts is whether a row with this id exists, not whether an id was passed. The new
    // product takes the given id, as its movement is found under it.
    givenId.id = QStringLiteral("given-id");
    givenId.initialStockMilli = 1;
    repo->save(givenId);
    EXPECT_EQ(movements(QStringLiteral("given-id")).size(), 1u);
}

TEST_F(ProductsTest, EditKeepsIdentityFieldsAndClearsWhatIsLeftOut) {
    insertSupplier(kSupplierA, QStringLiteral("مورد أ"));
    ProductSaveArgs args = product();
    args.barcode = QStringLiteral("111");
    args.description = QStringLiteral("وصف");
    args.categoryId = QStringLiteral("cat-x");
    args.unitId = QStringLiteral("dddddddd-dddd-4ddd-8ddd-dddddddddddd");
    args.primarySupplierId = kSupplierA;
    repo->save(args);
    repo->deleteProduct(productRow(idOf(1)));
    // A value a fresh row would not have, so a save that reset the version to 0 or raised it would
    // be noticed.
    db->customStatement(QStringLiteral("UPDATE products SET version = 7"));
    const LocalProduct archived = productRow(idOf(1));

    // Separates the edit from the creation and the archiving; without it, a rewritten creation
    // time would look the same as a kept one.
    clock->advanceSeconds(60);
    // Names no barcode, description, category, unit or supplier. The checks below show that a
    // missing category or unit means keep, while the others mean clear.
    ProductSaveArgs edit = product(QStringLiteral("SKU-1"), QStringLiteral("اسم جديد"));
    edit.id = idOf(1);
    repo->save(edit);

    const LocalProduct p = productRow(idOf(1));
    EXPECT_EQ(p.name, QStringLiteral("اسم جديد"));
    // None keeps the stored category and unit.
    EXPECT_EQ(p.categoryId, QStringLiteral("cat-x"));
    EXPECT_EQ(p.unitId, QStringLiteral("dddddddd-dddd-4ddd-8ddd-dddddddddddd"));
    // Left out, so cleared.
    EXPECT_EQ(p.barcode, std::nullopt);
    EXPECT_EQ(p.description, std::nullopt);
    EXPECT_TRUE(barcodeRows(idOf(1)).empty());
    EXPECT_TRUE(links(idOf(1)).empty());
    // Archived stays archived; version and creation time stand.
    EXPECT_EQ(p.deletedAt, archived.deletedAt);
    EXPECT_EQ(p.version, 7);
    EXPECT_EQ(p.createdAt, archived.createdAt);
    EXPECT_EQ(p.updatedAt, archived.updatedAt.addSecs(60));
    // The save sends the stored mark, so the other devices keep it archived too.
    const auto& outbox = db->syncOutbox();
    const Json payload = parseJson(
        db->select(outbox).where(outbox.entityId.equals(idOf(1))).getSingle().payloadJson);
    // The payload carries the time as ISO text, so the stored time is converted the same way
    // before comparing.
    EXPECT_EQ(payload["deleted_at"], text::isoText(*archived.deletedAt).toStdString());
}

TEST_F(ProductsTest, SupplierLinkIsReplacedByTheOneGiven) {
    insertSupplier(kSupplierA, QStringLiteral("مورد أ"));
    insertSupplier(kSupplierB, QStringLiteral("مورد ب"));
    ProductSaveArgs args = product();
    args.primarySupplierId = kSupplierA;
    repo->save(args);
    // Linking adds a supplier beside the existing one, which gives the next save two links to
    // reduce to one.
    repo->linkSupplier(productRow(idOf(1)), kSupplierB);
    ASSERT_EQ(links(idOf(1)).size(), 2u);

    args.id = idOf(1);
    args.primarySupplierId = kSupplierB;
    // Changed from the first save, so the price on the link must come from this one.
    args.purchasePriceMinor = 1000;
    repo->save(args);
    const auto after = links(idOf(1));
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].supplierId, kSupplierB);
    EXPECT_TRUE(after[0].isPrimary);
    EXPECT_EQ(after[0].lastPurchasePriceMinor, 1000);
    EXPECT_EQ(after[0].supplierSku, std::nullopt);

    // On an edit, no supplier means removing the links, not keeping them.
    args.primarySupplierId = std::nullopt;
    repo->save(args);
    EXPECT_TRUE(links(idOf(1)).empty());
}

// The row is written by insert-or-update on its id. A replace would delete the stored row
// first: its barcodes and links would cascade away, and a taken SKU would remove the other
// product instead of failing.
TEST_F(ProductsTest, TakenSkuFailsAndLeavesTheOtherProductWhole) {
    insertSupplier(kSupplierA, QStringLiteral("مورد أ"));
    ProductSaveArgs owner = product(QStringLiteral("SKU-1"));
    owner.barcode = QStringLiteral("111");
    owner.primarySupplierId = kSupplierA;
    // Creates a stock movement that refers to the product, which the edit at the end must leave in
    // place.
    owner.initialStockMilli = 2000;
    repo->save(owner);
    const auto ownerBefore = productRow(idOf(1));
    const auto barcodesBefore = barcodeRows(idOf(1));
    const auto linksBefore = links(idOf(1));

    ProductSaveArgs second = product(QStringLiteral("SKU-1"), QStringLiteral("آخر"));
    // A free code, so the barcode check passes and the save gets as far as the database's unique
    // rule on the SKU.
    second.barcode = QStringLiteral("222");
    EXPECT_THROW(repo->save(second), SqliteException);

    EXPECT_EQ(products().size(), 1u);
    EXPECT_EQ(productRow(idOf(1)), ownerBefore);
    EXPECT_EQ(barcodeRows(idOf(1)), barcodesBefore);
    EXPECT_EQ(links(idOf(1)), linksBefore);
    // Only the owner's save is queued; the failed one leaves nothing to send.
    EXPECT_EQ(count(QStringLiteral("sync_outbox")), 1);

    // Editing the owner, which has stock movements, updates the row in place.
    const int64_t rowid = db->customSelect(QStringLiteral("SELECT rowid AS r FROM products"))
                              .front()
                              .integer(QStringLiteral("r"));
    owner.id = idOf(1);
    owner.salePriceMinor = 1300;
    repo->save(owner);
    EXPECT_EQ(db->customSelect(QStringLiteral("SELECT rowid AS r FROM products"))
                  .front()
                  .integer(QStringLiteral("r")),
              rowid);
    EXPECT_EQ(productRow(idOf(1)).salePriceMinor, 1300);
    EXPECT_EQ(movements(idOf(1)).size(), 1u);
}

}  // namespace
}  // namespace tavro::test
