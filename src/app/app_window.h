#pragma once

#include "app/modules.h"

#include <QPointer>
#include <QWidget>

namespace tavro {
class AuthService;
}

namespace tavro::app {

// The application window and its sign-in gate: the sign-in page while the authentication
// service holds no session, the main frame otherwise. It switches only through its two
// callbacks (signed in, signed out), never by itself.
class AccountingApp : public QWidget {
    Q_OBJECT
  public:
    explicit AccountingApp(AuthService& auth, FrameServices services = {},
                           QWidget* parent = nullptr);

    // The page the window shows now.
    QWidget* page() const { return page_; }

  private:
    void rebuild();

    AuthService& auth_;
    FrameServices services_;
    QPointer<QWidget> page_;
};

}  // namespace tavro::app
