#include "app/app_runtime.h"
#include "app/app_window.h"
#include "core/errors.h"
#include "core/platform/instance_lock.h"
#include "ui/theme.h"

#include <QApplication>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace {

// TAVRO_EXIT_WHEN_SHOWN: the start-up benchmark's end point. The process ends right after the
// first frame of the window is painted, or with "sign-in" after that of the sign-in page.
class QuitAfterFirstPaint : public QObject {
  public:
    explicit QuitAfterFirstPaint(QString objectName, QObject* parent)
        : QObject(parent), objectName_(std::move(objectName)) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !quitting_ &&
            (objectName_.isEmpty() || watched->objectName() == objectName_)) {
            quitting_ = true;
            // After the whole frame is painted and flushed.
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    QString objectName_;
    bool quitting_ = false;
};

void printError(const QString& text) {
    std::fprintf(stderr, "%s\n", text.toUtf8().constData());
}

}  // namespace

int main(int argc, char** argv) {
#ifndef Q_OS_WIN
    // Without TZ the C library re-reads /etc/localtime for every local time it converts.
    if (qEnvironmentVariableIsEmpty("TZ")) qputenv("TZ", ":/etc/localtime");
#endif
    QApplication app(argc, argv);
    tavro::ui::applyApplicationStyle(app);
    std::unique_ptr<tavro::platform::InstanceLock> instance;
    try {
        instance = tavro::platform::InstanceLock::acquire();
    } catch (...) {
        printError(tavro::errorText(std::current_exception()));
        return 1;
    }
    if (!instance) {
        const QString text = tavro::platform::InstanceLock::alreadyRunningMessage();
        printError(text);
        // Without a screen (offscreen, minimal) a message box would wait for nobody.
        if (!QStringList{QStringLiteral("offscreen"), QStringLiteral("minimal")}.contains(
                QGuiApplication::platformName()))
            QMessageBox::warning(nullptr, QStringLiteral("Tavro POS"), text);
        return 1;
    }
    using tavro::AppRuntime;
    bool failed = false;
    // The window comes first and shows the start-up as it runs; the sign-in page follows.
    tavro::app::AccountingApp window(tavro::app::StartupSequence{
        .steps = AppRuntime::startupSteps(),
        .open =
            [](const tavro::StartupReport& report) {
                tavro::StartupReport logged = report;
                logged.backupFailed = [report](const QString& error) {
                    printError(error);
                    report.backupFailed(error);
                };
                AppRuntime::openServices(logged);
            },
        .start = [](const tavro::StartupReport& report) -> tavro::AuthService& {
            AppRuntime::startServices(report);
            return AppRuntime::auth();
        },
        .services = [] { return tavro::app::FrameServices::fromRuntime(); },
        // A failed start-up ends with its error, once the user has read it on the window; at
        // once where no one sees one.
        .failed =
            [&failed](const QString& error) {
                failed = true;
                printError(error);
                if (QStringList{QStringLiteral("offscreen"), QStringLiteral("minimal")}.contains(
                        QGuiApplication::platformName()))
                    QCoreApplication::exit(1);
            },
    });
    if (const QScreen* screen = app.primaryScreen()) {
        const QSize available = screen->availableSize();
        window.resize(qMin(1366, available.width()), qMin(800, available.height()));
    }
    if (qEnvironmentVariableIsSet("TAVRO_EXIT_WHEN_SHOWN")) {
        const QString until = qEnvironmentVariable("TAVRO_EXIT_WHEN_SHOWN");
        if (until == QLatin1String("sign-in"))
            app.installEventFilter(new QuitAfterFirstPaint(QStringLiteral("loginPage"), &app));
        else
            window.installEventFilter(new QuitAfterFirstPaint(QString(), &window));
    }
    window.showMaximized();
    const int code = app.exec();
    return failed ? 1 : code;
}
