// Writes beside another process that writes the same file all the time: each transaction waits
// for the other writer instead of failing with "database is locked". The other writer is this
// test binary run again with one test selected.
#include "data_layer/fixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <thread>

namespace tavro::test {
namespace {

using namespace std::chrono_literals;

const char* const kWriterFile = "DATA_LAYER_SECOND_WRITER_FILE";

void mustExec(sqlite3* db, const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        std::fprintf(stderr, "%s: %s\n", sql, error ? error : "?");
        std::fflush(stderr);
        std::_Exit(2);
    }
}

// Every few milliseconds a short write transaction, as a second program or a sqlite3 client
// would make; runs until it is killed.
TEST(SecondWriterChild, WritesUntilKilled) {
    const QByteArray path = qgetenv(kWriterFile);
    if (path.isEmpty()) GTEST_SKIP() << "the writer of WritesWaitForAnotherProcessWriting";
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        std::_Exit(2);
    sqlite3_busy_timeout(db, 5000);
    for (int n = 0;; ++n) {
        mustExec(db, "BEGIN IMMEDIATE");
        mustExec(db, "UPDATE units SET symbol = CAST(random() AS TEXT) WHERE id = 'writer'");
        std::this_thread::sleep_for(2ms);  // holds the write lock a while
        mustExec(db, "COMMIT");
        if (n == 0) {
            std::printf("writing\n");
            std::fflush(stdout);
        }
        std::this_thread::sleep_for(1ms);
    }
}

class SecondWriter : public DataLayerTest {};

TEST_F(SecondWriter, WritesWaitForAnotherProcessWriting) {
    db->insert(db->units(), unit(QStringLiteral("writer"), QStringLiteral("writer")));
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QLatin1String(kWriterFile), databasePath());
    env.insert(QStringLiteral("TMPDIR"), QDir(testRoot()).absoluteFilePath(QStringLiteral("tmp")));
    QDir().mkpath(QDir(testRoot()).absoluteFilePath(QStringLiteral("tmp")));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=SecondWriterChild.WritesUntilKilled")});
    ASSERT_TRUE(child.waitForStarted(10000));
    QByteArray output;
    while (!output.contains("writing") && child.state() == QProcess::Running) {
        child.waitForReadyRead(100);
        output += child.readAllStandardOutput();
    }
    ASSERT_TRUE(output.contains("writing")) << child.readAllStandardError().toStdString();

    // Each transaction reads, lets the other writer commit, then writes: begun deferred, its
    // upgrade to write would find its snapshot stale and fail at once.
    int failed = 0;
    QString firstError;
    for (int i = 0; i < 60; ++i) {
        try {
            db->transaction([&] {
                count(QStringLiteral("units"));
                std::this_thread::sleep_for(4ms);
                db->insert(db->units(),
                           unit(QStringLiteral("t%1").arg(i), QStringLiteral("t%1").arg(i)));
            });
        } catch (const std::exception&) {
            if (failed++ == 0) firstError = errorText(std::current_exception());
        }
    }
    // A read transaction stays deferred: it never waits for the writer.
    const int64_t units = db->readTransaction([&] { return count(QStringLiteral("units")); });

    child.kill();
    child.waitForFinished(10000);
    EXPECT_EQ(failed, 0) << firstError.toStdString();
    EXPECT_EQ(
        rawInteger(databasePath(), QStringLiteral("SELECT COUNT(*) FROM units WHERE id LIKE 't%'")),
        60);
    EXPECT_GE(units, 61);
}

}  // namespace
}  // namespace tavro::test
