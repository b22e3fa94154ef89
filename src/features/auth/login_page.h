#pragma once

#include <QWidget>

#include <functional>

class QAction;
class QLineEdit;

namespace tavro {
class AuthService;
}

namespace tavro::ui {

class BusyButton;
class ErrorText;

// The sign-in page the window shows while nobody is signed in. An account that must change
// its password is held in a change-password dialog before `onLoggedIn` runs; leaving that
// dialog without a change signs the account out again.
class LoginPage : public QWidget {
    Q_OBJECT
  public:
    LoginPage(AuthService& auth, std::function<void()> onLoggedIn, QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void submit();
    void askForNewPassword();
    void finishSignIn();
    void setBusy(bool busy);
    void setPasswordHidden(bool hidden);

    AuthService& auth_;
    std::function<void()> onLoggedIn_;
    QLineEdit* username_;
    QLineEdit* password_;
    QAction* eye_;
    ErrorText* error_;
    BusyButton* button_;
    bool busy_ = false;
    bool passwordHidden_ = true;
};

}  // namespace tavro::ui
