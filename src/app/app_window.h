#pragma once

#include "app/app_runtime.h"
#include "app/modules.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>

namespace tavro {
class AuthService;
}

namespace tavro::app {

class StartupView;

// A start-up as the window runs it, the window on screen from its first moment: `open` away
// from the user-interface thread, reporting its steps, then `start` on that thread, which gives
// the authentication service the gate opens over. A failure of either goes to `failed`.
struct StartupSequence {
    QStringList steps;
    std::function<void(const StartupReport&)> open;
    std::function<AuthService&(const StartupReport&)> start;
    std::function<FrameServices()> services;
    std::function<void(const QString& error)> failed;
};

// The application window and its sign-in gate: the sign-in page while the authentication
// service holds no session, the main frame otherwise. It switches only through its two
// callbacks (signed in, signed out), never by itself.
class AccountingApp : public QWidget {
    Q_OBJECT
  public:
    explicit AccountingApp(AuthService& auth, FrameServices services = {},
                           QWidget* parent = nullptr);
    // The start-up's progress view while `sequence` runs, then the gate.
    explicit AccountingApp(StartupSequence sequence, QWidget* parent = nullptr);

    // The page the window shows now.
    QWidget* page() const { return page_; }

  private:
    void startUp(StartupSequence sequence);
    void showPage(QWidget* page);
    void rebuild();

    AuthService* auth_ = nullptr;
    FrameServices services_;
    QPointer<QWidget> page_;
};

}  // namespace tavro::app
