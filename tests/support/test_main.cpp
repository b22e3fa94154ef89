// One main for every test binary: a QApplication (offscreen) and a private APPDATA and
// USERPROFILE for this process, removed at the end.
#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ctime>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Local time must differ from UTC, so a test that mixes them up fails.
    if (qEnvironmentVariableIsEmpty("TZ")) {
        qputenv("TZ", "Asia/Jerusalem");
        tzset();
    }
    QTemporaryDir profile;
    if (!profile.isValid()) return 2;
    qputenv("APPDATA", (profile.path() + QStringLiteral("/AppData")).toUtf8());
    qputenv("USERPROFILE", (profile.path() + QStringLiteral("/User")).toUtf8());
    qputenv("TAVRO_TEST_ROOT", profile.path().toUtf8());
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
