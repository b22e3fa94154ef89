/*
 * Runs the Linux restore hand-off for real, with a sleeping child as the program to wait for and a
 * script as the program to restart. The fixture lays out the files and starts the child; a test
 * calls handOffRestore, ends the child before or after that, and polls for the marker the script
 * leaves. Since the work goes on outside the test process, results are awaited with a time limit.
 * The tests cover a complete restore and one whose backup is gone.
 */
#include "core/platform/shell.h"
#include "support/case_names.h"
#include "support/temp_profile.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace tavro::platform {
namespace {

using test::u;

// A missing file reads as empty, so the polling conditions can call this before the file exists.
QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// Whether a "pwned" file, which the folder names try to create, exists anywhere.
bool injectedFileExists() {
    // A relative name is created in the working directory of the shell that runs it, which may lie
    // outside the test root.
    if (QFileInfo::exists(QDir::currentPath() + u("/pwned"))) return true;
    QDirIterator it(test::testRoot(), {u("pwned")}, QDir::Files, QDirIterator::Subdirectories);
    return it.hasNext();
}

// The live database with its log files, a backup and a program to restart, all under folders
// whose names would break a command they were spliced into. "The program" is a sleeping child.
class RestoreHandOffTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(case_.isValid());
        const QString root = case_.path();
        const QString live = root + u("/AppData 'x' \"y\" $HOME `id` ; $(touch pwned) ‘ع’");
        const QString backups = root + u("/Tavro Backups it's $(id) `touch pwned` ;");
        const QString program = root + u("/Program Files $PATH; ’q‘");
        for (const QString& folder : {live, backups, program}) ASSERT_TRUE(QDir().mkpath(folder));
        database_ = live + u("/tavro_pos $x.sqlite");
        errorLog_ = live + u("/tavro_pos $y.stderr.log");
        backup_ = backups + u("/tavro-20250101-093000 'a' \"b\".sqlite");
        executable_ = program + u("/tavro pos;`x`$(y).sh");
        write(database_, "live database");
        write(database_ + u("-wal"), "old log");
        write(database_ + u("-shm"), "old index");
        write(backup_, "restored backup");
        // The script reports on its error stream first and then writes the marker next to itself
        // through $0, so the marker also proves that the odd path arrived whole.
        write(executable_,
              "#!/bin/sh\nprintf 'cannot open the display\\n' >&2\nprintf restarted > "
              "\"$0.marker\"\n");
        QFile(executable_).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        // Sixty seconds outlasts the waits in the tests, so the child ends only when it is killed.
        program_.start(QStringLiteral("/bin/sleep"), {QStringLiteral("60")});
        ASSERT_TRUE(program_.waitForStarted());
        pid_ = program_.processId();
    }

    void TearDown() override {
        // This also runs after endProgram, where there is no process left to kill.
        program_.kill();
        program_.waitForFinished();
    }

    // Ends the program and reaps it, so that its id no longer answers kill -0.
    void endProgram() {
        program_.kill();
        ASSERT_TRUE(program_.waitForFinished());
    }

    bool restarted() const { return contents(executable_ + u(".marker")) == "restarted"; }

    // QTemporaryDir replaces the X characters with a unique ending and removes the folder when the
    // fixture is destroyed.
    QTemporaryDir case_{test::testRoot() + u("/case-XXXXXX")};
    QString database_;
    QString backup_;
    QString executable_;
    QString errorLog_;
    QProcess program_;
    qint64 pid_ = 0;
};

TEST_F(RestoreHandOffTest, WaitsForTheProgramThenReplacesTheFileAndRestartsIt) {
    write(errorLog_, "an earlier start\n");
    // The call must return while the child still runs, since the test itself ends the child
    // further down.
    LinuxShell().handOffRestore(pid_, backup_, database_, executable_, errorLog_);

    // Long enough for a hand-off that failed to wait to show itself: the database would be
    // replaced or the marker written by now.
    QThread::msleep(800);
    EXPECT_EQ(contents(database_), "live database");
    EXPECT_TRUE(QFileInfo::exists(database_ + u("-wal")));
    EXPECT_FALSE(restarted());

    endProgram();
    EXPECT_TRUE(test::waitUntil([&] { return restarted(); }, 5000));
    // By the time the program restarts the copy must be complete, so this needs no polling of its
    // own.
    EXPECT_EQ(contents(database_), "restored backup");
    // The old -wal and -shm files belong to the replaced database. Left in place, SQLite could
    // apply the old log to the restored file.
    EXPECT_FALSE(QFileInfo::exists(database_ + u("-wal")));
    EXPECT_FALSE(QFileInfo::exists(database_ + u("-shm")));
    // The backup is copied, not moved, and stays usable for another restore.
    EXPECT_EQ(contents(backup_), "restored backup");
    EXPECT_FALSE(injectedFileExists());
    // What the restarted program reports is kept, after what was there.
    EXPECT_TRUE(test::waitUntil(
        [&] { return contents(errorLog_) == "an earlier start\ncannot open the display\n"; }, 5000))
        << contents(errorLog_).toStdString();
}

TEST_F(RestoreHandOffTest, AMissingBackupLeavesTheLiveFileAndItsLogAndStillRestarts) {
    QFile::remove(backup_);
    // The child is already gone here, so the hand-off has nothing to wait for.
    endProgram();
    LinuxShell().handOffRestore(pid_, backup_, database_, executable_, errorLog_);

    EXPECT_TRUE(test::waitUntil([&] { return restarted(); }, 5000));
    EXPECT_TRUE(
        test::waitUntil([&] { return contents(errorLog_) == "cannot open the display\n"; }, 5000));
    // No log existed before, so the hand-off created it, and it must be readable and writable by
    // the owner alone.
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(errorLog_).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(contents(database_), "live database");
    // The live database stays in use, and its log may hold commits not yet in the main file, so
    // both side files must survive a failed copy.
    EXPECT_EQ(contents(database_ + u("-wal")), "old log");
    EXPECT_EQ(contents(database_ + u("-shm")), "old index");
    // No half-made copy may remain under the temporary name either.
    EXPECT_FALSE(QFileInfo::exists(database_ + u(".restoring")));
}

}  // namespace
}  // namespace tavro::platform
