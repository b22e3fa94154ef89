#include "core/database/app_database.h"

#include "core/accounting/chart.h"
#include "core/database/running_totals.h"
#include "core/database/search_indexes.h"
#include "core/domain/seeded_ids.h"
#include "core/platform/environment.h"

#include <QDir>

#include <sqlite3.h>

namespace tavro {

namespace {

struct AccountSeed {
    QLatin1String id;
    QLatin1String parentId;  // null for a top account
    const char* code;
    const char* name;
    const char* type;
    const char* normalBalance;
    bool postable;
};

// Parents before their children, so every parent_id names a written row.
constexpr AccountSeed kAccounts[] = {
    {chart::kAssets, {}, "1", "الأصول", "asset", "debit", false},
    {chart::kCurrentAssets, chart::kAssets, "11", "الأصول المتداولة", "asset", "debit", false},
    {chart::kCashBox, chart::kCurrentAssets, "111", "الصندوق", "asset", "debit", true},
    {chart::kCardClearing, chart::kCurrentAssets, "112", "بطاقات قيد التسوية", "asset", "debit",
     true},
    {chart::kReceivables, chart::kCurrentAssets, "113", "العملاء", "asset", "debit", true},
    {chart::kInventory, chart::kCurrentAssets, "114", "المخزون", "asset", "debit", true},
    {chart::kChequesForCollection, chart::kCurrentAssets, "115", "شيكات برسم التحصيل", "asset",
     "debit", true},
    {chart::kBank, chart::kCurrentAssets, "116", "الحساب البنكي", "asset", "debit", true},
    {chart::kLiabilities, {}, "2", "الخصوم", "liability", "credit", false},
    {chart::kPayables, chart::kLiabilities, "21", "الموردون", "liability", "credit", true},
    {chart::kTaxPayable, chart::kLiabilities, "22", "ضريبة مستحقة", "liability", "credit", true},
    {chart::kRevenue, {}, "4", "الإيرادات", "revenue", "credit", false},
    {chart::kSales, chart::kRevenue, "41", "المبيعات", "revenue", "credit", true},
    {chart::kCostOfSales, {}, "5", "تكلفة المبيعات", "cost_of_sales", "debit", false},
    {chart::kCostOfGoodsSold, chart::kCostOfSales, "51", "تكلفة البضاعة المباعة", "cost_of_sales",
     "debit", true},
    {chart::kExpenses, {}, "6", "المصروفات", "expense", "debit", false},
    {chart::kOperatingExpenses, chart::kExpenses, "61", "مصروفات تشغيلية", "expense", "debit",
     true},
};

int64_t userVersion(db::Connection& c) {
    int64_t version = 0;
    c.query(QStringLiteral("PRAGMA user_version;"), {}, [&](sqlite3_stmt* stmt) {
        version = std::get<int64_t>(db::Connection::columnValue(stmt, 0));
    });
    return version;
}

// A file of ours records a version from its creation on, in the same transaction as its
// tables; a file at version 0 that holds anything belongs to another program.
void refuseForeignFile(db::Connection& c) {
    int64_t objects = 0;
    c.query(QStringLiteral("SELECT COUNT(*) FROM sqlite_schema"), {}, [&](sqlite3_stmt* stmt) {
        objects = std::get<int64_t>(db::Connection::columnValue(stmt, 0));
    });
    if (objects > 0)
        throw StateError(QStringLiteral("The file %1 holds another program's data, not this "
                                        "program's database. Move it away and start again.")
                             .arg(QString::fromUtf8(sqlite3_db_filename(c.handle(), "main"))));
}

// A search index that lacks a piece (an older file, a trigger dropped by hand) is made again
// from the rows, in one transaction, so that an interrupted build leaves no half of one.
void ensureSearchIndex(AppDatabase& db, const db::SearchIndexSchema& index) {
    const auto objects = index.objects();
    int64_t present = 0;
    for (const auto& [type, name] : objects)
        present += db.customSelect(QStringLiteral("SELECT count(*) AS n FROM sqlite_master "
                                                  "WHERE type = ? AND name = ?"),
                                   {type, name})
                       .front()
                       .integer(QStringLiteral("n"));
    if (present == int64_t(objects.size())) return;
    db.transaction([&] {
        for (const auto& [type, name] : objects)
            db.customStatement((type == QLatin1String("table")
                                    ? QStringLiteral("DROP TABLE IF EXISTS \"")
                                    : QStringLiteral("DROP TRIGGER IF EXISTS \"")) +
                               name + QLatin1Char('"'));
        for (const QString& statement : index.createStatements()) db.customStatement(statement);
    });
}

}  // namespace

// A block that no upgrade runs would leave old files without its tables and columns.
static_assert(AppDatabase::schemaVersion >= AppDatabaseBase::latestSchemaBlock);

AppDatabase::AppDatabase(std::unique_ptr<db::Executor> executor, std::shared_ptr<Clock> clock)
    : AppDatabaseBase(std::move(executor)), clock_(std::move(clock)) {
    this->executor().onOpen = [this](db::Connection& c) { open(c); };
}

AppDatabase::~AppDatabase() {
    close();
}

std::unique_ptr<db::Executor> AppDatabase::openConnection() {
    return std::make_unique<db::WorkerExecutor>([] {
        const QString folder = platform::programDataDir();
        platform::makePrivateFolder(folder);
        const QString path = platform::databaseFilePath();
        // SQLite gives the -wal and -shm it creates the mode of the main file; older ones are
        // restricted here.
        platform::createPrivateFile(path);
        for (const char* suffix : {"-wal", "-shm"})
            platform::restrictToOwner(path + QLatin1String(suffix));
        return path;
    });
}

std::unique_ptr<db::Executor> AppDatabase::directConnection(const QString& path) {
    return std::make_unique<db::DirectExecutor>(path);
}

void AppDatabase::open(db::Connection& c) {
    const int64_t recorded = userVersion(c);
    if (recorded == 0) refuseForeignFile(c);
    if (recorded != schemaVersion) {
        // One transaction with the version write: a failed step leaves the file as it was, and
        // the next opening runs it again.
        transaction([&] {
            if (recorded == 0)
                onCreate();
            else
                onUpgrade(static_cast<int>(recorded), schemaVersion);
            c.execute(QStringLiteral("PRAGMA user_version = %1;").arg(schemaVersion));
        });
    }
    beforeOpen();
}

void AppDatabase::createTable(const db::TableSchema& table) {
    customStatement(table.createTableStatement());
}

void AppDatabase::onCreate() {
    for (const db::TableInfo* table : allSchemaEntities()) createTable(table->schema());
    insert(syncStates(), SyncStatesCompanion::insert(kOrganizationId, clock_->nowUtc()));
    seedProductReferences();
    seedAccounts();
}

void AppDatabase::onUpgrade(int from, int to) {
    (void)to;
    for (int block = from + 1; block <= schemaVersion; ++block) {
        upgradeTables(block, from);
        // The seeds that a block writes again over the rows the file holds.
        if (block == 3 || block == 5) seedProductReferences();
        if (block == 10) seedAccounts();
        // Account names changed with this block: a renamed "acc-61" gets its name back.
        if (block == 13) seedAccounts();
    }
}

void AppDatabase::upgradeTables(int block, int from) {
    for (const db::TableSchema* table : allSchemas()) {
        if (table->createdIn == block) {
            createTable(*table);
        } else if (table->createdIn <= from) {
            // Only a table the file held before: one created in this run has every column.
            for (int i = 0; i < static_cast<int>(table->columns.size()); ++i)
                if (table->columns[i].addedIn == block)
                    customStatement(table->addColumnStatement(i));
        }
    }
}

void AppDatabase::beforeOpen() {
    customStatement(QStringLiteral("PRAGMA foreign_keys = ON"));
    customStatement(QStringLiteral("PRAGMA journal_mode = WAL"));
    // The savepoints nested in a write (outbox rows, journal, cash) keep the pages they change
    // in a statement journal; on disk that is a temporary file made, written and deleted by
    // every sale.
    customStatement(QStringLiteral("PRAGMA temp_store = MEMORY"));
    // Look-up indexes: not part of the recorded schema, so new and old files both get them.
    for (const db::TableSchema* schema : allSchemas())
        for (const QString& statement : schema->createIndexStatements()) customStatement(statement);
    // Derived the same way: summed from the rows when the file lacks them.
    running_totals::ensure(*this);
    for (const db::SearchIndexSchema& index : db::allSearchIndexes())
        ensureSearchIndex(*this, index);
}

void AppDatabase::seedProductReferences() {
    const QDateTime now = clock_->nowUtc();
    insertOnConflictUpdate(categories(), CategoriesCompanion::insert(
                                             QString(seeded::kGeneralCategoryId), kOrganizationId,
                                             QStringLiteral("عام"), now, now));
    insertOnConflictUpdate(
        units(), UnitsCompanion::insert(QString(seeded::kPieceUnitId), kOrganizationId,
                                        QStringLiteral("قطعة"), QStringLiteral("قطعة"), now, now));
    auto kilogram =
        UnitsCompanion::insert(QString(seeded::kKilogramUnitId), kOrganizationId,
                               QStringLiteral("كيلوغرام"), QStringLiteral("كغم"), now, now);
    kilogram.decimalPlaces = int64_t{3};
    insertOnConflictUpdate(units(), kilogram);
    insertOnConflictUpdate(warehouses(),
                           WarehousesCompanion::insert(QString(seeded::kMainWarehouseId),
                                                       kOrganizationId, QStringLiteral("MAIN"),
                                                       QStringLiteral("المخزن الرئيسي"), now, now));
}

void AppDatabase::seedAccounts() {
    const QDateTime now = clock_->nowUtc();
    for (const AccountSeed& a : kAccounts) {
        LocalAccount row{
            .id = a.id,
            .organizationId = kOrganizationId,
            .parentId = a.parentId.isNull() ? std::nullopt : std::optional<QString>(a.parentId),
            .code = QString::fromUtf8(a.code),
            .name = QString::fromUtf8(a.name),
            .accountType = QString::fromUtf8(a.type),
            .normalBalance = QString::fromUtf8(a.normalBalance),
            .isPostable = a.postable,
            .isSystem = true,
            .createdAt = now,
            .updatedAt = now,
        };
        insertOnConflictUpdate(accounts(), row);
    }
}

}  // namespace tavro
