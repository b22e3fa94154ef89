// A writer killed at random moments leaves a sound file in which every transaction is wholly
// there or wholly absent. The writer is this test binary run again with one test selected.
#include "data_layer/fixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cstdio>
#include <set>
#include <thread>

namespace tavro::test {
namespace {

constexpr int kRowsPerTransaction = 6;
// Unset or empty makes the writer skip, so an ordinary run of all tests never enters its endless
// loop.
const char* const kChildFolder = "DATA_LAYER_CRASH_APPDATA";

// Rows of a transaction share their tag; long names spread one transaction over several pages.
Unit taggedRow(int64_t tag, int row) {
    // Tag 7, row 2 gives the id crash-7-2. The name is 3000 two-byte characters, so six rows carry
    // about 36,000 bytes.
    Unit u = DataLayerTest::unit(QStringLiteral("crash-%1-%2").arg(tag).arg(row),
                                 QString(3000, QChar(u'ش')));
    u.symbol = QString::number(tag);
    return u;
}

TEST(Crash, ChildWritesUntilKilled) {
    const QByteArray folder = qgetenv(kChildFolder);
    if (folder.isEmpty()) GTEST_SKIP() << "the writer of KilledWriterLeavesWholeTransactions";
    qputenv("APPDATA", folder);
    AppDatabase db(AppDatabase::openConnection());
    // The file outlives each round, so numbering resumes after the highest stored tag: 41 gives
    // 42, an empty table gives 1. Restarting at 1 would repeat primary keys. The cast makes 10
    // rank above 9, which text order would not.
    int64_t tag = db.customSelect(QStringLiteral("SELECT COALESCE(MAX(CAST(symbol AS INTEGER)), 0) "
                                                 "AS n FROM units WHERE id LIKE 'crash-%'"))
                      .front()
                      .integer(QStringLiteral("n"));
    for (;;) {
        ++tag;
        db.transaction([&] {
            for (int row = 0; row < kRowsPerTransaction; ++row)
                db.insert(db.units(), taggedRow(tag, row));
        });
        // Printed only once the transaction call has returned. A kill between the two leaves a
        // transaction stored but unannounced, which the parent accepts.
        std::printf("committed %lld\n", static_cast<long long>(tag));
        // Output to a pipe is buffered in blocks, and a killed process loses whatever it has not
        // flushed.
        std::fflush(stdout);
    }
}

TEST(Crash, KilledWriterLeavesWholeTransactions) {
    const QString appData = QDir(testRoot()).absoluteFilePath(QStringLiteral("crash"));
    const QString path =
        QDir(appData).absoluteFilePath(QStringLiteral("TavroPOS/tavro_pos.sqlite"));
    const QString childTemp = QDir(testRoot()).absoluteFilePath(QStringLiteral("crash-tmp"));
    ASSERT_TRUE(QDir().mkpath(childTemp));
    const QRegularExpression committed(QStringLiteral("^committed (\\d+)$"),
                                       QRegularExpression::MultilineOption);
    // Kept across rounds, so each check also covers transactions announced before earlier kills.
    std::set<int64_t> announced;
    QElapsedTimer elapsed;
    elapsed.start();
    int rounds = 0;
    while (rounds < 10 && elapsed.elapsed() < 8000) {
        ++rounds;
        SCOPED_TRACE(testing::Message() << "round " << rounds);
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QLatin1String(kChildFolder), appData);
        env.insert(QStringLiteral("TMPDIR"), childTemp);  // the child's own profile lands here
        child.setProcessEnvironment(env);
        // The filter keeps the child from running the parent test and starting children of its
        // own.
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=Crash.ChildWritesUntilKilled")});
        ASSERT_TRUE(child.waitForStarted(10000));
        QByteArray output;
        QElapsedTimer wait;
        wait.start();
        // The kill waits for a first commit, so slow startup cannot use up the random delay.
        // Output may arrive in pieces, hence the match on all of it so far.
        while (!committed.match(QString::fromUtf8(output)).hasMatch() && wait.elapsed() < 15000) {
            child.waitForReadyRead(100);
            output += child.readAllStandardOutput();
        }
        ASSERT_TRUE(committed.match(QString::fromUtf8(output)).hasMatch())
            << output.toStdString() << child.readAllStandardError().toStdString();
        std::this_thread::sleep_for(
            std::chrono::milliseconds(QRandomGenerator::global()->bounded(10, 400)));
        child.kill();
        ASSERT_TRUE(child.waitForFinished(10000));
        // Picks up lines printed during the sleep; without them those commits would go unchecked.
        output += child.readAllStandardOutput();
        for (auto it = committed.globalMatch(QString::fromUtf8(output)); it.hasNext();)
            announced.insert(it.next().captured(1).toLongLong());

        // Opened only after the writer has exited. SQLite discards its uncommitted changes when
        // the file is next read.
        AppDatabase check(AppDatabase::directConnection(path));
        const auto integrity = check.customSelect(QStringLiteral("PRAGMA integrity_check"));
        ASSERT_EQ(integrity.size(), 1u);
        EXPECT_EQ(integrity.front().at(0), db::SqlValue(QStringLiteral("ok")));
        std::set<int64_t> present;
        // A transaction cut to four rows forms a group of 4 and fails; a wholly absent one forms
        // no group and passes.
        for (const auto& row : check.customSelect(
                 QStringLiteral("SELECT CAST(symbol AS INTEGER) AS tag, COUNT(*) AS n FROM units "
                                "WHERE id LIKE 'crash-%' GROUP BY symbol"))) {
            EXPECT_EQ(row.integer(QStringLiteral("n")), kRowsPerTransaction)
                << "transaction " << row.integer(QStringLiteral("tag"));
            present.insert(row.integer(QStringLiteral("tag")));
        }
        for (int64_t tag : announced) EXPECT_TRUE(present.count(tag)) << "lost transaction " << tag;
        check.close();
        if (HasFailure()) break;
    }
    // Fails a run too slow to fit three kills into the eight seconds, rather than passing on
    // little evidence.
    EXPECT_GE(rounds, 3);
    EXPECT_FALSE(announced.empty());
}

}  // namespace
}  // namespace tavro::test
