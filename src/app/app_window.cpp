/*
 * Runs the window through its stages: a start-up view while the services open, then a gate that
 * shows the sign-in page or the main frame depending on whether a session exists. Control passes
 * from startUp to the sequence's open half on a worker, back to its start half on the interface
 * thread, and on to rebuild once the user continues. Both the sign-in and sign-out callbacks lead
 * back to rebuild, which reads the session afresh. Every stage goes through showPage, so one page
 * is current at a time.
 */
#include "app/app_window.h"

#include "app/main_frame.h"
#include "app/startup_view.h"
#include "core/async.h"
#include "core/auth/auth_service.h"
#include "core/errors.h"
#include "features/auth/login_page.h"

#include <QCoreApplication>
#include <QVBoxLayout>

#include <memory>

namespace tavro::app {

using namespace ui;

namespace {

const QString kWindowTitle = QStringLiteral("تافرو - النظام المحاسبي");

}  // namespace

AccountingApp::AccountingApp(AuthService& auth, FrameServices services, QWidget* parent)
    : QWidget(parent), auth_(&auth), services_(std::move(services)) {
    setObjectName(QStringLiteral("accountingApp"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    rebuild();
}

AccountingApp::AccountingApp(StartupSequence sequence, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("accountingApp"));
    setWindowTitle(kWindowTitle);
    setLayoutDirection(Qt::RightToLeft);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    startUp(std::move(sequence));
}

void AccountingApp::startUp(StartupSequence sequence) {
    // The view takes its steps here, before the sequence is moved into shared storage below;
    // swapping the two would hand it a moved-from list.
    auto* view = new StartupView(sequence.steps, this);
    showPage(view);
    // Told from the start-up's thread; shown on the view's, and never once it is gone.
    const QPointer<StartupView> guarded(view);
    const StartupReport report{
        .stepStarted =
            [guarded](int step) {
                QMetaObject::invokeMethod(
                    guarded, [guarded, step] { guarded->stepStarted(step); }, Qt::QueuedConnection);
            },
        .backupFailed =
            [guarded](const QString& error) {
                QMetaObject::invokeMethod(
                    guarded,
                    [guarded, error] {
                        guarded->showWarning(
                            QStringLiteral("تعذر إنشاء النسخة الاحتياطية عند التشغيل: ") + error);
                    },
                    Qt::QueuedConnection);
            },
    };
    // Shared because the worker, the success path, the failure path and the later continue handler
    // all need the same sequence, and the last of them runs after this function has returned.
    auto shared = std::make_shared<StartupSequence>(std::move(sequence));
    runAsync(
        view, [shared, report] { shared->open(report); },
        [this, view, shared, report] {
            // What the open half queued reaches the view before the start half's own reports.
            QCoreApplication::sendPostedEvents(view);
            // The start half already runs on the view's thread, so its reports are direct calls
            // and show at once instead of waiting for the event loop.
            const StartupReport here{
                .stepStarted = [view](int step) { view->stepStarted(step); },
                .backupFailed = [view](const QString& error) { view->showWarning(error); },
            };
            AuthService* auth = nullptr;
            try {
                auth = &shared->start(here);
            } catch (...) {
                const QString error = errorText(std::current_exception());
                view->showFailure(error);
                shared->failed(error);
                return;
            }
            // auth_ stays null until the user continues, and rebuild dereferences it, so it is set
            // first. The connection is made before finish() so that a signal raised from there is
            // not missed.
            connect(view, &StartupView::continued, this, [this, auth, shared] {
                auth_ = auth;
                // The services are gathered only now, when both halves have succeeded; a sequence
                // without a provider gives a frame whose service pointers are all null.
                services_ = shared->services ? shared->services() : FrameServices{};
                rebuild();
            });
            view->finish();
        },
        [view, shared](const QString& error) {
            view->showFailure(error);
            shared->failed(error);
        });
}

void AccountingApp::showPage(QWidget* page) {
    // The old page may be the caller (the sign-in page's callback): let it return first.
    if (page_) {
        // deleteLater leaves the frame alive until control is back in the event loop, so it is
        // told first to ignore health answers that land in between.
        if (auto* frame = qobject_cast<MainFrame*>(page_.data())) frame->discard();
        page_->hide();
        page_->deleteLater();
    }
    page_ = page;
    layout()->addWidget(page_);
    page_->show();
    page_->setFocus();
}

void AccountingApp::rebuild() {
    setWindowTitle(kWindowTitle);
    setLayoutDirection(Qt::RightToLeft);
    if (auth_->session()) {
        showPage(new MainFrame(
            *auth_, services_,
            [this] {
                // The session must end before rebuild looks at it, otherwise the gate would open a
                // new main frame for the same user.
                auth_->logout();
                rebuild();
            },
            this));
    } else {
        showPage(new LoginPage(
            *auth_, [this] { rebuild(); }, this));
    }
}

}  // namespace tavro::app
