#pragma once

#include "core/clock.h"
#include "core/database/app_database_g.h"

#include <memory>

namespace tavro {

inline const QString kOrganizationId = QStringLiteral("11111111-1111-4111-8111-111111111111");

// The shop's one local database: the generated tables plus the schema version, the creation,
// upgrade and before-open steps and the seeds.
class AppDatabase : public AppDatabaseBase {
  public:
    static constexpr int schemaVersion = 15;

    explicit AppDatabase(std::unique_ptr<db::Executor> executor,
                         std::shared_ptr<Clock> clock = Clock::system());
    ~AppDatabase() override;

    // The process's connection: opens the APPDATA file on its first statement, on one worker.
    static std::unique_ptr<db::Executor> openConnection();
    // A connection to `path` that runs on the calling thread (the backup check).
    static std::unique_ptr<db::Executor> directConnection(const QString& path);

    // The migration steps, run by the opening.
    void onCreate();
    void onUpgrade(int from, int to);
    void beforeOpen();

  private:
    void open(db::Connection& c);
    void seedProductReferences();
    void seedAccounts();
    void createTable(const db::TableSchema& table);
    // The tables and columns that the definitions date to upgrade block `block`.
    void upgradeTables(int block, int from);

    std::shared_ptr<Clock> clock_;
};

}  // namespace tavro
