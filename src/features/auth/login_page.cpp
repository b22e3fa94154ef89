/*
 * Signs a user in through AuthService and passes control on by a callback. LoginPage::submit sends
 * the typed name and password; the answer leads to finishSignIn, to a forced password change in
 * ChangePasswordDialog, or to an error message on the card. busy_ covers that whole path,
 * including the time the dialog is open, and is cleared where the path ends, so a second attempt
 * cannot start in between. Page and dialog hold the service by reference, so it must outlive both.
 */
#include "features/auth/login_page.h"

#include "core/async.h"
#include "core/auth/auth_service.h"
#include "core/errors.h"
#include "ui/busy_button.h"
#include "ui/card.h"
#include "ui/error_text.h"
#include "ui/form_dialog.h"
#include "ui/form_field.h"
#include "ui/icons.h"
#include "ui/theme.h"

#include <QAction>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavro::ui {

namespace {

const QString kTitle = QStringLiteral("تسجيل الدخول إلى تافرو");
const QString kSubtitle = QStringLiteral("الحسابات والصلاحيات تعمل محليًا حتى دون إنترنت");
constexpr int kCardWidth = 440;

// Holds a freshly signed-in account until it has replaced its password. Accepted only after a
// successful change; every other way out (Escape, the window's close button) rejects it.
class ChangePasswordDialog : public FormDialog {
  public:
    ChangePasswordDialog(AuthService& auth, QWidget* parent)
        : FormDialog(QStringLiteral("تغيير كلمة المرور الإلزامي"), 0, parent), auth_(auth) {
        setObjectName(QStringLiteral("changePasswordDialog"));
        setBodyWidth(400);
        // The one way on is a new password: no cancel button.
        removeCancel();
        setSaveText(QStringLiteral("حفظ والمتابعة"));
        saveButton()->setObjectName(QStringLiteral("savePasswordButton"));

        auto* line = new QLabel(QStringLiteral("لحماية النظام، عيّن كلمة مرور جديدة قبل المتابعة."),
                                bodyWidget());
        line->setProperty("textStyle", "secondary");
        line->setWordWrap(true);
        body()->addWidget(line);
        current_ =
            addField(QStringLiteral("كلمة المرور الحالية"), QStringLiteral("currentPasswordField"));
        next_ = addField(QStringLiteral("كلمة المرور الجديدة (8 أحرف على الأقل)"),
                         QStringLiteral("newPasswordField"));
        confirm_ =
            addField(QStringLiteral("تأكيد كلمة المرور"), QStringLiteral("confirmPasswordField"));
        for (QLineEdit* field : {current_, next_, confirm_})
            field->setEchoMode(QLineEdit::Password);
        current_->setFocus();
    }

  private:
    // The two new entries are compared here because the service receives just one of them and
    // could not notice a typing slip. On a mismatch nothing is submitted.
    void save() override {
        if (next_->text() != confirm_->text()) {
            showError(errorText(std::make_exception_ptr(
                StateError(QStringLiteral("كلمتا المرور غير متطابقتين.")))));
            return;
        }
        // The task captures a plain pointer to the service and copies of the texts, so it touches
        // neither the dialog nor its fields while it runs.
        AuthService* auth = &auth_;
        const QString current = current_->text();
        const QString next = next_->text();
        submit([auth, current, next] { auth->changeOwnPassword(current, next); });
    }

    AuthService& auth_;
    QLineEdit* current_;
    QLineEdit* next_;
    QLineEdit* confirm_;
};

QLabel* emblem(QWidget* parent) {
    auto* mark = new QLabel(glyphText(glyph::balance), parent);
    mark->setObjectName(QStringLiteral("loginEmblem"));
    mark->setFont(iconFont(38));
    mark->setAlignment(Qt::AlignCenter);
    mark->setFixedSize(76, 76);
    // The radius is half of the fixed 76-pixel side, which turns the square label into a circle;
    // change both together. The selector works through the object name set above.
    mark->setStyleSheet(QStringLiteral("#loginEmblem { background-color: %1; color: white;"
                                       " border-radius: 38px; }")
                            .arg(color::primary.name()));
    return mark;
}

}  // namespace

LoginPage::LoginPage(AuthService& auth, std::function<void()> onLoggedIn, QWidget* parent)
    : QWidget(parent), auth_(auth), onLoggedIn_(std::move(onLoggedIn)) {
    setObjectName(QStringLiteral("loginPage"));

    // Equal stretches above and below the card keep it centred vertically.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 24, 24, 24);
    outer->addStretch(1);
    auto* card = new Card(this);
    card->setObjectName(QStringLiteral("loginCard"));
    card->setFixedWidth(kCardWidth);
    // With Maximum the card's size hint is its upper limit, so spare height goes to the stretches
    // and not into the card.
    card->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Maximum);
    outer->addWidget(card, 0, Qt::AlignHCenter);
    outer->addStretch(1);

    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(36, 36, 36, 32);
    column->setSpacing(14);
    column->addWidget(emblem(card), 0, Qt::AlignHCenter);
    column->addSpacing(4);

    auto* title = new QLabel(kTitle, card);
    title->setObjectName(QStringLiteral("loginTitle"));
    title->setProperty("textStyle", "title");
    title->setAlignment(Qt::AlignCenter);
    title->setWordWrap(true);
    column->addWidget(title);
    auto* subtitle = new QLabel(kSubtitle, card);
    subtitle->setObjectName(QStringLiteral("loginSubtitle"));
    subtitle->setProperty("textStyle", "secondary");
    subtitle->setAlignment(Qt::AlignCenter);
    subtitle->setWordWrap(true);
    column->addWidget(subtitle);
    column->addSpacing(10);

    auto* userField =
        new FormField(QStringLiteral("اسم المستخدم"), QStringLiteral("usernameField"), card);
    userField->setLeadingIcon(glyph::person);
    username_ = userField->edit();
    username_->setText(QStringLiteral("admin"));
    column->addWidget(userField);

    auto* passwordField =
        new FormField(QStringLiteral("كلمة المرور"), QStringLiteral("passwordField"), card);
    passwordField->setLeadingIcon(glyph::lock);
    password_ = passwordField->edit();
    // Owned by the password field. It must exist before setPasswordHidden runs below, because that
    // sets its icon.
    eye_ = new QAction(password_);
    eye_->setObjectName(QStringLiteral("togglePasswordVisibility"));
    password_->addAction(eye_, QLineEdit::TrailingPosition);
    connect(eye_, &QAction::triggered, this, [this] { setPasswordHidden(!passwordHidden_); });
    setPasswordHidden(true);
    // Enter and the button both lead to submit, so the guard against a double start sits in submit
    // and not in the button alone.
    connect(password_, &QLineEdit::returnPressed, this, &LoginPage::submit);
    column->addWidget(passwordField);

    error_ = new ErrorText(card);
    error_->setObjectName(QStringLiteral("loginError"));
    column->addWidget(error_);

    column->addSpacing(6);
    button_ = new BusyButton(QStringLiteral("دخول"), glyph::login, card);
    button_->setObjectName(QStringLiteral("loginButton"));
    button_->setMinimumHeight(46);
    connect(button_, &QPushButton::clicked, this, &LoginPage::submit);
    column->addWidget(button_);

    // Focus given to the page lands in the password field, as the user name is already filled in.
    setFocusProxy(password_);
}

void LoginPage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QLinearGradient ground(rect().topRight(), rect().bottomLeft());
    ground.setColorAt(0.0, QColor::fromRgba(0xFF0F1133));
    ground.setColorAt(0.55, QColor::fromRgba(0xFF1E1A5C));
    ground.setColorAt(1.0, QColor::fromRgba(0xFF3B33A6));
    painter.fillRect(rect(), ground);
}

// The one place that changes the flag, the echo mode and the icon, so the three cannot drift
// apart. The constructor calls it too, to set the first state.
void LoginPage::setPasswordHidden(bool hidden) {
    passwordHidden_ = hidden;
    password_->setEchoMode(hidden ? QLineEdit::Password : QLineEdit::Normal);
    // The open eye offers to show the hidden text; the crossed-out eye offers to hide it.
    eye_->setIcon(
        glyphIcon(hidden ? glyph::visibility : glyph::visibilityOff, color::onSurfaceVariant));
    eye_->setProperty("passwordHidden", hidden);
}

void LoginPage::setBusy(bool busy) {
    busy_ = busy;
    button_->setBusy(busy);
}

// Starts one sign-in at a time: busy_ is set before the task starts, and a further Enter or click
// returns at once. An earlier error is cleared so that it does not stand beside the new attempt.
void LoginPage::submit() {
    if (busy_) return;
    setBusy(true);
    error_->clearError();
    AuthService* auth = &auth_;
    const QString username = username_->text();
    const QString password = password_->text();
    runAsync(
        this, [auth, username, password] { return auth->login(username, password); },
        [this](const std::shared_ptr<const AuthSession>& session) {
            // Login has succeeded in both branches, so a session exists already. The page stays
            // busy here; finishSignIn or the dialog's handler ends that.
            if (session->user.mustChangePassword) {
                askForNewPassword();
            } else {
                finishSignIn();
            }
        },
        [this](const QString& error) {
            error_->showError(error);
            setBusy(false);
        });
}

void LoginPage::askForNewPassword() {
    auto* dialog = new ChangePasswordDialog(auth_, this);
    // finished fires for acceptance and rejection alike, so this one handler covers each way out.
    // The dialog is still emitting the signal at that point, hence deleteLater and not delete.
    connect(dialog, &QDialog::finished, this, [this, dialog](int result) {
        dialog->deleteLater();
        if (result != QDialog::Accepted) {
            // The login before the dialog already opened a session; without this the account would
            // stay signed in with its old password.
            auth_.logout();
            setBusy(false);
            return;
        }
        finishSignIn();
    });
    dialog->open();
}

void LoginPage::finishSignIn() {
    // The callback may destroy this page, for instance by replacing it in the window. The QPointer
    // then turns null and setBusy is not called on a deleted object.
    const QPointer<LoginPage> self(this);
    if (onLoggedIn_) onLoggedIn_();
    if (self) setBusy(false);
}

}  // namespace tavro::ui
