/*
 * Backs the data layer tests with a fresh database and a second way of looking at it. A statement
 * sent through the fixture's database opens and creates the file, while the raw helpers open the
 * same file with a SQLite handle of their own, so a check of stored values does not depend on the
 * layer being tested. The row builders give complete records that a test alters before writing.
 * The raw helpers report an SQLite error as a test failure and then return, so the test goes on
 * after it.
 */
#include "data_layer/fixture.h"

#include <QDir>

#include <future>

#include <sqlite3.h>

namespace tavro::test {

QString databasePath() {
    return QDir(appDataDir()).absoluteFilePath(QStringLiteral("TavroPOS/tavro_pos.sqlite"));
}

namespace {
struct RawDb {
    explicit RawDb(const QString& path) {
        if (sqlite3_open_v2(path.toUtf8().constData(), &handle,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
            ADD_FAILURE() << "cannot open " << path.toStdString();
    }
    // SQLite hands out a handle even for most failed openings, so it is closed on both paths;
    // closing a null handle does nothing.
    ~RawDb() { sqlite3_close_v2(handle); }
    sqlite3* handle = nullptr;
};
}  // namespace

int64_t rawInteger(const QString& path, const QString& sql) {
    RawDb raw(path);
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(raw.handle, sql.toUtf8().constData(), -1, &stmt, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << sqlite3_errmsg(raw.handle);
        return 0;
    }
    int64_t value = 0;
    // A result without rows leaves 0, which reads the same as a stored 0 or NULL.
    if (sqlite3_step(stmt) == SQLITE_ROW) value = sqlite3_column_int64(stmt, 0);
    sqlite3_finalize(stmt);
    return value;
}

void rawExec(const QString& path, const QString& sql) {
    RawDb raw(path);
    char* error = nullptr;
    if (sqlite3_exec(raw.handle, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
        ADD_FAILURE() << error;
        // The message was allocated by SQLite, so it has to go back through its own free function,
        // after the stream has copied the text.
        sqlite3_free(error);
    }
}

RunCounter::RunCounter(db::Database& db, std::vector<QString> tables) {
    // The query's function holds its own share of the counter, so a run that overlaps the end of
    // this object still increments live memory.
    watch_ = db.watch<int>(std::move(tables), [runs = runs_] { return ++*runs; });
}

RunCounter::~RunCounter() {
    delete watch_;
}

DataLayerTest::DataLayerTest() {
    // The members are initialized before this body runs, so the database object already exists
    // here. That works because it opens its file on the first statement, not when it is built.
    QDir(QDir(appDataDir()).absoluteFilePath(QStringLiteral("TavroPOS"))).removeRecursively();
}

void DataLayerTest::settle() {
    // Posted work runs in order, so this runs after every rerun queued before it.
    std::promise<void> done;
    db->executor().post([&] { done.set_value(); });
    // The posted function refers to a local promise, so this must block until it has run. Called
    // on the database thread itself, it would wait for work queued behind it.
    done.get_future().wait();
}

LocalProduct DataLayerTest::product(const QString& id, const QString& sku) {
    // Foreign keys are enforced, so the unit id has to be one that the creation step seeds.
    return LocalProduct{
        .id = id,
        .organizationId = kOrganizationId,
        .categoryId = std::nullopt,
        .sku = sku,
        .barcode = std::nullopt,
        .name = QStringLiteral("منتج ") + sku,
        .productType = QStringLiteral("stock"),
        .salePriceMinor = 1500,
        .purchasePriceMinor = 1000,
        .taxRateBps = 1600,
        .unitId = QStringLiteral("bbbbbbbb-bbbb-4bbb-8bbb-bbbbbbbbbbbb"),
        .trackInventory = true,
        .allowNegativeStock = false,
        .isScaleBarcode = false,
        .minimumStockMilli = 0,
        .imagePath = std::nullopt,
        .description = std::nullopt,
        .isActive = true,
        .version = 0,
        .syncStatus = QStringLiteral("pending"),
        .createdAt = kNow,
        .updatedAt = kNow,
        .deletedAt = std::nullopt,
    };
}

LocalDocument DataLayerTest::document(const QString& id, const QString& number) {
    // The amounts agree with one another: 1000 plus tax of 160 gives 1160, paid in full.
    return LocalDocument{
        .id = id,
        .organizationId = kOrganizationId,
        .documentType = QStringLiteral("sale"),
        .documentNumber = number,
        .partyId = std::nullopt,
        .supplierReference = std::nullopt,
        .documentDate = kNow,
        .dueDate = std::nullopt,
        .status = QStringLiteral("posted"),
        .subtotalMinor = 1000,
        .taxMinor = 160,
        .totalMinor = 1160,
        .paidMinor = 1160,
        .paymentMethod = QStringLiteral("cash"),
        .notes = std::nullopt,
        .version = 0,
        .syncStatus = QStringLiteral("pending"),
        .createdAt = kNow,
        .updatedAt = kNow,
        .deletedAt = std::nullopt,
    };
}

Unit DataLayerTest::unit(const QString& id, const QString& name) {
    return Unit{
        .id = id,
        .organizationId = kOrganizationId,
        .name = name,
        .symbol = name,
        .decimalPlaces = 0,
        .createdAt = kNow,
        .updatedAt = kNow,
    };
}

int64_t DataLayerTest::count(const QString& table) {
    // The table name becomes part of the SQL text, so callers pass plain names. COUNT(*) yields
    // one row even for an empty table, which is why front() needs no check.
    return db->customSelect(QStringLiteral("SELECT COUNT(*) AS n FROM ") + table)
        .front()
        .integer(QStringLiteral("n"));
}

}  // namespace tavro::test
