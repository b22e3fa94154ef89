/*
 * Finds the test process's folders by reading environment variables at each call, and offers a
 * polling wait that keeps Qt's event loop running and a blocking shell call.
 */
#include "support/temp_profile.h"

#include <QProcess>
#include <QThread>

namespace tavro::test {

QString testRoot() {
    return qEnvironmentVariable("TAVRO_TEST_ROOT");
}
QString appDataDir() {
    return qEnvironmentVariable("APPDATA");
}
QString userProfileDir() {
    return qEnvironmentVariable("USERPROFILE");
}

// The condition is tested before the clock, so one that already holds succeeds even with a timeout
// of 0. It runs repeatedly on the calling thread.
bool waitUntil(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

QString shell(const QString& command) {
    QProcess p;
    p.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

}  // namespace tavro::test
