#include "app/app_runtime.h"
#include "app/app_window.h"
#include "core/errors.h"
#include "core/platform/instance_lock.h"
#include "ui/file_dialog_picker.h"
#include "ui/theme.h"

#include <QApplication>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace {

// TAVRO_EXIT_WHEN_SHOWN: the start-up benchmark's end point. The process ends right after the
// window's first frame is painted.
class QuitAfterFirstPaint : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !quitting_) {
            quitting_ = true;
            // After the whole frame is painted and flushed.
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    bool quitting_ = false;
};

}  // namespace

int main(int argc, char** argv) {
#ifndef Q_OS_WIN
    // Without TZ the C library re-reads /etc/localtime for every local time it converts.
    if (qEnvironmentVariableIsEmpty("TZ")) qputenv("TZ", ":/etc/localtime");
#endif
    QApplication app(argc, argv);
    tavro::ui::applyApplicationStyle(app);
    tavro::ui::installFileDialogPicker();
    std::unique_ptr<tavro::platform::InstanceLock> instance;
    try {
        instance = tavro::platform::InstanceLock::acquire();
        if (instance) tavro::AppRuntime::initialize();
    } catch (...) {
        // No window: a failed start-up ends here with its error.
        std::fprintf(stderr, "%s\n",
                     tavro::errorText(std::current_exception()).toUtf8().constData());
        return 1;
    }
    if (!instance) {
        const QString text = tavro::platform::InstanceLock::alreadyRunningMessage();
        std::fprintf(stderr, "%s\n", text.toUtf8().constData());
        // Without a screen (offscreen, minimal) a message box would wait for nobody.
        if (!QStringList{QStringLiteral("offscreen"), QStringLiteral("minimal")}.contains(
                QGuiApplication::platformName()))
            QMessageBox::warning(nullptr, QStringLiteral("Tavro POS"), text);
        return 1;
    }
    tavro::app::AccountingApp window(tavro::AppRuntime::auth(),
                                     tavro::app::FrameServices::fromRuntime());
    if (const QScreen* screen = app.primaryScreen()) {
        const QSize available = screen->availableSize();
        window.resize(qMin(1366, available.width()), qMin(800, available.height()));
    }
    if (qEnvironmentVariableIsSet("TAVRO_EXIT_WHEN_SHOWN"))
        window.installEventFilter(new QuitAfterFirstPaint(&window));
    window.showMaximized();
    return app.exec();
}
