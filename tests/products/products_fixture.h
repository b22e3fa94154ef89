/*
 * Gives the product tests a fresh database, a signed-in administrator and a repository whose ids
 * and times can be predicted. Setting up builds these in order of dependence, and tearing down
 * releases them in reverse. Helpers insert suppliers, warehouses and movements directly into the
 * tables, so a test can create states without going through the repository, and others read the
 * rows back for checking. Printing support for row types makes failed comparisons readable.
 */
#pragma once

#include "core/auth/auth_service.h"
#include "core/database/app_database.h"
#include "core/platform/installation_settings.h"
#include "features/products/product_repository.h"
#include "support/case_names.h"
#include "support/qt_printers.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <ctime>
#include <memory>
#include <optional>
#include <ostream>
#include <vector>

namespace tavro {

// GoogleTest finds this by argument-dependent lookup, so it serves types of this namespace. The
// constraint leaves types without toString() to the default printing, and the result must offer
// toStdString().
template <class T>
requires requires(const T& row) {
    row.toString();
}
void PrintTo(const T& row, std::ostream* os) {
    *os << row.toString().toStdString();
}

// Reaches the repository's private queuing from the tests.
struct ProductRepositoryTestAccess {
    static void queueCategory(ProductRepository& r, const Category& category,
                              const QString& action) {
        // Queues the category without a time of writing.
        r.queueCategory(category, action, std::nullopt);
    }
    static void queueCategoryWrittenNow(ProductRepository& r, const Category& category,
                                        const QString& action) {
        // Read from the repository's own clock, so with the fixed clock the time is known to the
        // test.
        const auto at = r.now();
        r.queueCategory(category, action, at);
    }
};

namespace test {

// 2024-03-10 08:15:30.250123 UTC (10:15:30 in Asia/Jerusalem).
inline constexpr int64_t kStartMicros = 1710058530250123;
// Being inline, these constants are one object shared by the test files that include the header.
inline const QString kSupplierA = QStringLiteral("supplier-a");
inline const QString kSupplierB = QStringLiteral("supplier-b");
inline const QString kBranchWarehouse = QStringLiteral("warehouse-branch");

// A fresh database in this process's APPDATA and the repository over it, with a fixed clock
// and sequential ids (00000000-0000-4000-8000-000000000001, ...).
class ProductsTest : public ::testing::Test {
  public:
    void SetUp() override {
        qputenv("TZ", "Asia/Jerusalem");
        tzset();
        // Remembered so that TearDown can put the variable back if a test points it elsewhere.
        appData = qEnvironmentVariable("APPDATA");
        // Deletes the folder with everything in it, so APPDATA must name a directory meant for
        // this test process alone.
        QDir(appData).removeRecursively();
        QDir(outside()).removeRecursively();
        QDir().mkpath(outside());
        clock = std::make_shared<FixedClock>(kStartMicros);
        uuid = std::make_shared<SequenceUuidGenerator>();
        // The same clock goes to the database, the sign-in service and the repository, so their
        // times agree.
        db = std::make_unique<AppDatabase>(AppDatabase::openConnection(), clock);
        db->customSelect(QStringLiteral("SELECT 1"));
        // The catalogue's writes need "products.manage": the seeded administrator holds it.
        qputenv(platform::InstallationSettings::kInitialAdminPasswordVariable, "Admin-Passw0rd!");
        // The settings are loaded here, after the password variable was set above. The service
        // gets random ids of its own, so seeding does not use up sequential ones and the
        // repository's first id is still idOf(1).
        auth = std::make_unique<AuthService>(*db, UuidGenerator::random(), clock,
                                             platform::InstallationSettings::load());
        // The administrator must exist before the login on the next line can succeed.
        auth->ensureSeeded();
        auth->login(QStringLiteral("admin"), QStringLiteral("Admin-Passw0rd!"));
        db->customStatement(QStringLiteral("DELETE FROM sync_outbox"));  // the seeds' rows
        repo = std::make_unique<ProductRepository>(*db, uuid, *auth, clock);
    }
    void TearDown() override {
        // The repository refers to the service and the database, and the service to the database,
        // so they are released in that order.
        repo.reset();
        auth.reset();
        db.reset();
        qputenv("APPDATA", appData.toUtf8());
    }

    // Pads the number to twelve decimal digits, so 12 ends in 000000000012.
    static QString idOf(int n) {
        return QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0'));
    }

    // The minimal valid arguments of a new product.
    static ProductSaveArgs product(const QString& sku = QStringLiteral("SKU-1"),
                                   const QString& name = QStringLiteral("شاي")) {
        // Designated initialisers must follow the order of the struct's fields. Fields not named
        // keep their defaults. A test that saves two products should pass its own codes, since the
        // default is the same each time.
        return ProductSaveArgs{.name = name,
                               .primarySupplierId = std::nullopt,
                               .purchasePriceMinor = 900,
                               .salePriceMinor = 1250,
                               .sku = sku};
    }

    // Written straight to the table, so a test can also create archived, inactive or differently
    // typed parties. The id serves as the code too.
    void insertSupplier(const QString& id, const QString& name,
                        const QString& kind = QStringLiteral("supplier"),
                        std::optional<QDateTime> deletedAt = std::nullopt, bool active = true) {
        const QDateTime now = clock->nowUtc();
        LocalParty party;
        party.id = id;
        party.organizationId = kOrganizationId;
        party.kind = kind;
        party.code = id;
        party.name = name;
        party.isActive = active;
        party.syncStatus = QStringLiteral("synced");
        party.createdAt = now;
        party.updatedAt = now;
        party.deletedAt = deletedAt;
        db->insert(db->parties(), party);
    }
    void insertWarehouse(const QString& id, const QString& name, bool active = true) {
        const QDateTime now = clock->nowUtc();
        db->insert(db->warehouses(), Warehouse{.id = id,
                                               .organizationId = kOrganizationId,
                                               .code = id,
                                               .name = name,
                                               .isActive = active,
                                               .createdAt = now,
                                               .updatedAt = now});
    }
    void insertMovement(
        const QString& id, const QString& productId, const QString& type, int64_t quantityMilli,
        const QString& warehouseId = QStringLiteral("cccccccc-cccc-4ccc-8ccc-cccccccccccc")) {
        // The source id is made from the movement's id, so movements with different ids also have
        // different sources. Both times are the fixed clock's present.
        auto m = StockMovementsCompanion::insert(id, kOrganizationId, warehouseId, productId, type,
                                                 quantityMilli, type, QStringLiteral("src-") + id,
                                                 clock->nowUtc(), clock->nowUtc());
        db->insert(db->stockMovements(), m);
    }

    LocalProduct productRow(const QString& id) {
        const auto& p = db->products();
        return db->select(p).where(p.id.equals(id)).getSingle();
    }
    // Ordered by rowid, which follows the order of insertion, and not filtered, so archived and
    // inactive products are included.
    std::vector<LocalProduct> products() {
        const auto& p = db->products();
        return db->select(p).orderBy({{QStringLiteral("rowid")}}).get();
    }
    std::vector<LocalProductBarcode> barcodeRows(const QString& productId) {
        const auto& b = db->productBarcodes();
        return db->select(b).where(b.productId.equals(productId)).get();
    }
    std::vector<LocalProductSupplier> links(const QString& productId) {
        const auto& s = db->productSuppliers();
        return db->select(s).where(s.productId.equals(productId)).get();
    }
    std::vector<LocalStockMovement> movements(const QString& productId) {
        const auto& m = db->stockMovements();
        return db->select(m).where(m.productId.equals(productId)).get();
    }
    // The rowid order shows the operations in the order they were queued.
    std::vector<SyncOperation> outbox() {
        const auto& o = db->syncOutbox();
        return db->select(o).orderBy({{QStringLiteral("rowid")}}).get();
    }
    // The name is joined into the SQL because a table cannot be a bound parameter, so pass a fixed
    // table name.
    int64_t count(const QString& table) {
        return db->customSelect(QStringLiteral("SELECT count(*) AS n FROM ") + table)
            .front()
            .integer(QStringLiteral("n"));
    }

    // The managed image folder and a folder outside it.
    QString imagesFolder() const { return appData + QStringLiteral("/TavroPOS/products"); }
    // Cleaning the path resolves the "..", which makes this a sibling of the APPDATA folder and
    // not a part of it.
    QString outside() const { return QDir::cleanPath(appData + QStringLiteral("/../outside")); }
    static QString writeFile(const QString& path, const QByteArray& bytes) {
        QFile f(path);
        // A failed open is recorded without ending the test, because the fatal assertions need a
        // function that returns void. The folder must already exist, and an existing file is
        // overwritten.
        if (!f.open(QIODevice::WriteOnly)) ADD_FAILURE() << "cannot write " << path.toStdString();
        f.write(bytes);
        return path;
    }
    static QByteArray readFile(const QString& path) {
        QFile f(path);
        // A missing file gives the same empty result as an empty one.
        if (!f.open(QIODevice::ReadOnly)) return {};
        return f.readAll();
    }
    QStringList imageFiles() const {
        // Hidden files are listed as well, so a leftover temporary file would be noticed. A folder
        // that does not exist gives an empty list.
        return QDir(imagesFolder()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

    QString appData;
    std::shared_ptr<FixedClock> clock;
    std::shared_ptr<SequenceUuidGenerator> uuid;
    // Declared before the database, so plain member destruction would release the database first;
    // the resets in TearDown keep the right order.
    std::unique_ptr<AuthService> auth;
    std::unique_ptr<AppDatabase> db;
    std::unique_ptr<ProductRepository> repo;
};

}  // namespace test
}  // namespace tavro
