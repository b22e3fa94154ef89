#include "core/database/app_database.h"

#include "core/platform/environment.h"

#include <QDir>

#include <sqlite3.h>

namespace tavro {

namespace {

struct AccountSeed {
    const char* id;
    const char* parentId;
    const char* code;
    const char* name;
    const char* type;
    const char* normalBalance;
    bool postable;
};

// Parents before their children, so every parent_id names a written row.
const AccountSeed kAccounts[] = {
    {"acc-1", nullptr, "1", "الأصول", "asset", "debit", false},
    {"acc-11", "acc-1", "11", "الأصول المتداولة", "asset", "debit", false},
    {"acc-111", "acc-11", "111", "الصندوق", "asset", "debit", true},
    {"acc-112", "acc-11", "112", "بطاقات قيد التسوية", "asset", "debit", true},
    {"acc-113", "acc-11", "113", "العملاء", "asset", "debit", true},
    {"acc-114", "acc-11", "114", "المخزون", "asset", "debit", true},
    {"acc-115", "acc-11", "115", "شيكات برسم التحصيل", "asset", "debit", true},
    {"acc-116", "acc-11", "116", "الحساب البنكي", "asset", "debit", true},
    {"acc-2", nullptr, "2", "الخصوم", "liability", "credit", false},
    {"acc-21", "acc-2", "21", "الموردون", "liability", "credit", true},
    {"acc-22", "acc-2", "22", "ضريبة مستحقة", "liability", "credit", true},
    {"acc-4", nullptr, "4", "الإيرادات", "revenue", "credit", false},
    {"acc-41", "acc-4", "41", "المبيعات", "revenue", "credit", true},
    {"acc-5", nullptr, "5", "تكلفة المبيعات", "cost_of_sales", "debit", false},
    {"acc-51", "acc-5", "51", "تكلفة البضاعة المباعة", "cost_of_sales", "debit", true},
    {"acc-6", nullptr, "6", "المصروفات", "expense", "debit", false},
    {"acc-61", "acc-6", "61", "مصروفات تشغيلية", "expense", "debit", true},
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

}  // namespace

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
        const QString path = QDir(folder).absoluteFilePath(QStringLiteral("tavro_pos.sqlite"));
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

void AppDatabase::createTable(const db::TableInfo& table) {
    customStatement(table.schema().createTableStatement());
}

void AppDatabase::addColumns(const db::TableInfo& table, int block, int from) {
    const auto& schema = table.schema();
    for (int i = 0; i < static_cast<int>(schema.columns.size()); ++i) {
        const auto& column = schema.columns[i];
        if (column.addedIn == block && from >= column.addedIfFrom)
            customStatement(schema.addColumnStatement(i));
    }
}

void AppDatabase::onCreate() {
    for (const db::TableInfo* table : allSchemaEntities()) createTable(*table);
    insert(syncStates(), SyncStatesCompanion::insert(kOrganizationId, clock_->nowUtc()));
    seedProductReferences();
    seedAccounts();
}

void AppDatabase::onUpgrade(int from, int to) {
    (void)to;
    if (from < 2) {
        createTable(parties());
        createTable(documents());
        createTable(documentLines());
        createTable(expenses());
    }
    if (from < 3) {
        createTable(categories());
        createTable(units());
        createTable(warehouses());
        addColumns(products(), 3, from);
        createTable(productBarcodes());
        createTable(stockMovements());
        seedProductReferences();
    }
    if (from < 4) createTable(productSuppliers());
    if (from < 5) {
        if (from >= 3) addColumns(categories(), 5, from);
        seedProductReferences();
    }
    if (from < 6) {
        if (from >= 2) addColumns(parties(), 6, from);
        createTable(customerPayments());
    }
    if (from < 7) {
        createTable(customerDebts());
        createTable(receivedChecks());
        createTable(paymentAllocations());
    }
    if (from < 8) {
        if (from >= 2) addColumns(parties(), 8, from);
        createTable(purchaseOrders());
        createTable(purchaseOrderItems());
        createTable(supplierPayments());
    }
    if (from < 9) {
        if (from >= 2) addColumns(documents(), 9, from);
        createTable(documentAttachments());
    }
    if (from < 10) {
        if (from >= 2) addColumns(documentLines(), 10, from);
        createTable(accounts());
        createTable(journalEntries());
        createTable(journalLines());
        seedAccounts();
    }
    if (from < 11) {
        createTable(cashShifts());
        createTable(cashMovements());
        createTable(auditLogs());
    }
    if (from < 12) createTable(suspendedSales());
    if (from < 13) {
        createTable(documentPayments());
        createTable(appSettings());
        seedAccounts();
    }
    if (from < 14) {
        if (from >= 2) addColumns(documents(), 14, from);
        if (from >= 6) addColumns(customerPayments(), 14, from);
        if (from >= 7) addColumns(receivedChecks(), 14, from);
        createTable(customerInstallments());
        createTable(collectionPromises());
    }
    if (from < 15) {
        createTable(appUsers());
        createTable(roles());
        createTable(permissions());
        createTable(userRoles());
        createTable(rolePermissions());
    }
}

void AppDatabase::beforeOpen() {
    customStatement(QStringLiteral("PRAGMA foreign_keys = ON"));
    customStatement(QStringLiteral("PRAGMA journal_mode = WAL"));
    // Look-up indexes: not part of the recorded schema, so new and old files both get them.
    for (const db::TableSchema* schema : allSchemas())
        for (const QString& statement : schema->createIndexStatements()) customStatement(statement);
}

void AppDatabase::seedProductReferences() {
    const QDateTime now = clock_->nowUtc();
    insertOnConflictUpdate(categories(), CategoriesCompanion::insert(
                                             QStringLiteral("aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa"),
                                             kOrganizationId, QStringLiteral("عام"), now, now));
    insertOnConflictUpdate(
        units(), UnitsCompanion::insert(QStringLiteral("bbbbbbbb-bbbb-4bbb-8bbb-bbbbbbbbbbbb"),
                                        kOrganizationId, QStringLiteral("قطعة"),
                                        QStringLiteral("قطعة"), now, now));
    auto kilogram = UnitsCompanion::insert(QStringLiteral("dddddddd-dddd-4ddd-8ddd-dddddddddddd"),
                                           kOrganizationId, QStringLiteral("كيلوغرام"),
                                           QStringLiteral("كغم"), now, now);
    kilogram.decimalPlaces = int64_t{3};
    insertOnConflictUpdate(units(), kilogram);
    insertOnConflictUpdate(
        warehouses(), WarehousesCompanion::insert(
                          QStringLiteral("cccccccc-cccc-4ccc-8ccc-cccccccccccc"), kOrganizationId,
                          QStringLiteral("MAIN"), QStringLiteral("المخزن الرئيسي"), now, now));
}

void AppDatabase::seedAccounts() {
    const QDateTime now = clock_->nowUtc();
    for (const AccountSeed& a : kAccounts) {
        LocalAccount row{
            .id = QString::fromUtf8(a.id),
            .organizationId = kOrganizationId,
            .parentId =
                a.parentId ? std::optional<QString>(QString::fromUtf8(a.parentId)) : std::nullopt,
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
