#pragma once

#include "core/database/app_database.h"
#include "support/temp_profile.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace tavro::test {

// 2024-03-05 10:15:30 UTC: the time the fixture's clock stands at.
inline const QDateTime kNow = QDateTime(QDate(2024, 3, 5), QTime(10, 15, 30), Qt::UTC);

// The database file of this test process's APPDATA.
QString databasePath();

// Runs one statement on a file through the plain SQLite C API, apart from our layer, and
// returns the first column of its first row (0 when there is none).
int64_t rawInteger(const QString& path, const QString& sql);
void rawExec(const QString& path, const QString& sql);

// Counts the runs of a watched query over `tables`; the first run comes at once.
class RunCounter {
  public:
    RunCounter(db::Database& db, std::vector<QString> tables);
    ~RunCounter();
    int runs() const { return runs_->load(); }

  private:
    std::shared_ptr<std::atomic<int>> runs_ = std::make_shared<std::atomic<int>>(0);
    db::Watch<int>* watch_;
};

// A fresh database in this process's APPDATA, opened by its first statement.
class DataLayerTest : public ::testing::Test {
  protected:
    // Run together in one process, the tests would otherwise share the file.
    DataLayerTest();

    std::shared_ptr<FixedClock> clock = std::make_shared<FixedClock>(kNow);
    std::unique_ptr<AppDatabase> db =
        std::make_unique<AppDatabase>(AppDatabase::openConnection(), clock);

    // Waits until everything queued on the database thread so far, watcher reruns included,
    // has run.
    void settle();

    int64_t count(const QString& table);

  public:
    // Rows that reference the seeded unit and organization.
    static LocalProduct product(const QString& id, const QString& sku);
    static LocalDocument document(const QString& id, const QString& number);
    static Unit unit(const QString& id, const QString& name);
};

}  // namespace tavro::test
