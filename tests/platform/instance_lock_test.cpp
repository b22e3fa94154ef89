// One program per data folder: a second lock is refused while the first lives, a lock left by a
// killed program is taken over, and a second start of the program itself stops with its message.
#include "core/platform/instance_lock.h"
#include "core/platform/environment.h"
#include "support/temp_profile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <cstdio>
#include <thread>

namespace tavro::platform {
namespace {

// The variable through which the parent test hands its folder to the child process. In an ordinary
// run it is unset.
const char* const kChildFolder = "INSTANCE_LOCK_CHILD_FOLDER";
const QString kAlreadyRunning = QStringLiteral("البرنامج يعمل بالفعل على هذا الجهاز.");

QString folder(const char* name) {
    // Absolute, so the path means the same in a child process.
    return QDir(test::testRoot()).absoluteFilePath(QString::fromUtf8(name));
}

TEST(InstanceLock, ChildHoldsTheLockUntilKilled) {
    const QByteArray path = qgetenv(kChildFolder);
    // This is the child's half of another test, so it skips itself unless a parent has named a
    // folder.
    if (path.isEmpty()) GTEST_SKIP() << "the holder of ALockLeftByAKilledProgramIsTakenOver";
    const auto lock = InstanceLock::acquire(QString::fromUtf8(path));
    std::printf(lock ? "locked\n" : "refused\n");
    // Output to a pipe is buffered and the loop below never ends, so without the flush the parent
    // would wait in vain.
    std::fflush(stdout);
    // Only a kill ends this, so the lock's destructor never runs and its file stays behind.
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}

TEST(InstanceLock, ASecondLockOnTheSameFolderIsRefusedUntilTheFirstEnds) {
    const QString data = folder("same");
    auto first = InstanceLock::acquire(data);
    ASSERT_TRUE(first);
    EXPECT_FALSE(InstanceLock::acquire(data));
    // The lock belongs to the folder and not to the machine. This one is dropped again at the end
    // of the statement.
    EXPECT_TRUE(InstanceLock::acquire(folder("other")));
    // Destroying the object is what releases the lock.
    first.reset();
    EXPECT_TRUE(InstanceLock::acquire(data));
    EXPECT_EQ(InstanceLock::alreadyRunningMessage(), kAlreadyRunning);
}

TEST(InstanceLock, ALockLeftByAKilledProgramIsTakenOver) {
    const QString data = folder("killed");
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QLatin1String(kChildFolder), data);
    // A killed process cleans up nothing, so its temporary files get a folder of their own.
    env.insert(QStringLiteral("TMPDIR"), folder("killed-tmp"));
    ASSERT_TRUE(QDir().mkpath(folder("killed-tmp")));
    child.setProcessEnvironment(env);
    // Runs this same test program again, limited to the one test that holds the lock.
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=InstanceLock.ChildHoldsTheLockUntilKilled")});
    ASSERT_TRUE(child.waitForStarted(10000));
    QByteArray output;
    // Output may arrive in pieces, so it is gathered until the word appears. The loop also ends
    // when the child exits or stays silent for 15 seconds.
    while (!output.contains("locked\n") && child.waitForReadyRead(15000))
        output += child.readAllStandardOutput();
    ASSERT_TRUE(output.contains("\nlocked\n"))
        << output.toStdString() << child.readAllStandardError().toStdString();

    EXPECT_FALSE(InstanceLock::acquire(data));
    child.kill();
    // The process must be gone before the lock is tried again, since a live holder is refused.
    ASSERT_TRUE(child.waitForFinished(10000));
    EXPECT_FALSE(QDir(data).isEmpty());  // the killed holder never removed its file
    EXPECT_TRUE(InstanceLock::acquire(data));
}

TEST(InstanceLock, TheProgramStartedASecondTimeStopsWithItsMessage) {
    const QString program = QStringLiteral(TAVRO_TEST_BINARY_DIR "/tavro_pos");
    ASSERT_TRUE(QFileInfo(program).isExecutable()) << program.toStdString();
    // The test itself plays the running program by holding the lock on the program's data folder.
    const auto running = InstanceLock::acquire(programDataDir());
    ASSERT_TRUE(running);

    QProcess second;
    // The same environment leads the second program to the same data folder, and so to the held
    // lock.
    second.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    second.start(program, {});
    ASSERT_TRUE(second.waitForFinished(30000));
    // An orderly exit with code 1, not a crash.
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 1);
    // Qt may warn before it on the same stream.
    EXPECT_TRUE(QString::fromUtf8(second.readAllStandardError())
                    .split(QLatin1Char('\n'))
                    .contains(kAlreadyRunning));
    // It never reached the database.
    EXPECT_FALSE(QFileInfo::exists(databaseFilePath()));
}

}  // namespace
}  // namespace tavro::platform
