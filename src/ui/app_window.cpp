/*
 * Keeps one page in the window: the sign-in page while auth_ has no session, the signed-in frame
 * once it has one. rebuild() is the way from one to the other; the sign-in page calls it through
 * its callback, and the sign-out button after auth_.logout(). The frame reads permissions and the
 * user's name while it is built, so changes to them appear after the next rebuild. Inside the
 * frame, each sidebar entry is tied to a page of a stacked layout.
 */
#include "ui/app_window.h"

#include "core/auth/auth_service.h"
#include "features/auth/login_page.h"
#include "features/auth/users_page.h"
#include "ui/card.h"
#include "ui/directed_label.h"
#include "ui/icon_button.h"
#include "ui/icons.h"
#include "ui/theme.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <functional>

namespace tavro::ui {

namespace {

const QString kWindowTitle = QStringLiteral("تافرو - النظام المحاسبي");
const QString kPlaceholderLine = QStringLiteral("سيتم بناء هذه الوحدة في المرحلة القادمة");

QWidget* modulePlaceholder(const QString& label) {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("modulePlaceholder"));
    auto* column = new QVBoxLayout(box);
    column->addStretch(1);
    auto* mark = new QLabel(glyphText(glyph::construction), box);
    mark->setFont(iconFont(56));
    mark->setStyleSheet(QStringLiteral("color: %1;").arg(color::primary.name()));
    mark->setAlignment(Qt::AlignCenter);
    column->addWidget(mark);
    auto* title = new QLabel(label, box);
    title->setProperty("textStyle", "title");
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    auto* line = new QLabel(kPlaceholderLine, box);
    line->setProperty("textStyle", "secondary");
    line->setAlignment(Qt::AlignCenter);
    column->addWidget(line);
    column->addStretch(1);
    return box;
}

// Stands in for the main frame until it exists: the signed-in user, the users module for a
// user who may manage users, a placeholder for the rest, and the sign-out button.
class InterimFrame : public QWidget {
  public:
    InterimFrame(AuthService& auth, std::function<void()> onLogout, QWidget* parent = nullptr)
        : QWidget(parent), auth_(auth) {
        setObjectName(QStringLiteral("mainFrame"));
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);

        auto* sidebar = new QFrame(this);
        sidebar->setObjectName(QStringLiteral("sidebar"));
        sidebar->setFixedWidth(238);
        sidebar->setAttribute(Qt::WA_StyledBackground);
        sidebar->setStyleSheet(QStringLiteral(
            "#sidebar { background-color: #171A35; }"
            "#sidebar QLabel { color: #E8E9F5; }"
            "#sidebar QLabel[textStyle=\"secondary\"] { color: #A9ADCB; }"
            "#sidebar QPushButton { background-color: transparent; color: #D5D7EA;"
            " text-align: left; padding: 0px 14px; border: 1px solid transparent;"
            " border-radius: 12px; font-weight: 500; min-height: 44px; }"
            "#sidebar QPushButton:hover { background-color: rgba(255, 255, 255, 16); }"
            "#sidebar QPushButton:checked { background-color: rgba(99, 91, 255, 90);"
            " color: white; border-color: rgba(255, 255, 255, 40); }"
            "#sidebar QToolButton:hover { background-color: rgba(255, 255, 255, 24); }"));
        auto* side = new QVBoxLayout(sidebar);
        side->setContentsMargins(14, 22, 14, 16);
        side->setSpacing(6);
        auto* product = new QLabel(QStringLiteral("تافرو"), sidebar);
        product->setProperty("textStyle", "title");
        side->addWidget(product);
        auto* subtitle = new QLabel(QStringLiteral("النظام المحاسبي"), sidebar);
        subtitle->setProperty("textStyle", "secondary");
        side->addWidget(subtitle);
        side->addSpacing(18);

        content_ = new QStackedLayout;
        // The group is exclusive, so checking one entry unchecks the other. A click on the checked
        // entry still emits clicked.
        auto* entries = new QButtonGroup(this);
        // `onOpen` runs when the entry is chosen while another one is shown.
        const auto addEntry = [&](char16_t glyph, const QString& label, QWidget* page,
                                  std::function<void()> onOpen = {}) {
            auto* entry = new QPushButton(label, sidebar);
            entry->setObjectName(QStringLiteral("moduleEntry"));
            entry->setCheckable(true);
            entry->setIcon(glyphIcon(glyph, QColor(0xD5, 0xD7, 0xEA), 20));
            entries->addButton(entry);
            side->addWidget(entry);
            content_->addWidget(page);
            connect(entry, &QPushButton::clicked, this, [this, page, onOpen] {
                // A click on the entry already shown stops here, so its page is not built again
                // and keeps what the user has entered.
                if (content_->currentWidget() == page) return;
                // Runs before the switch, so the new content is in place when the page appears.
                if (onOpen) onOpen();
                content_->setCurrentWidget(page);
            });
            return entry;
        };
        const QString dashboard = QStringLiteral("لوحة التحكم");
        if (auth_.can(Permission::DashboardView)) {
            // The first page added to the stack becomes its current one, so the checked entry
            // matches it. setChecked() emits no clicked signal, so the handler above does not run.
            addEntry(glyph::dashboard, dashboard, modulePlaceholder(dashboard))->setChecked(true);
        } else {
            // Takes the first place in the stack for a user without the dashboard. Otherwise the
            // users holder would be current from the start, and the first click on its entry would
            // return early and leave it empty.
            content_->addWidget(new QWidget);
        }
        if (auth_.can(Permission::UsersManage)) {
            // Built when chosen, so that it opens in its initial state.
            auto* holder = new QWidget;
            auto* holderLayout = new QVBoxLayout(holder);
            holderLayout->setContentsMargins(0, 0, 0, 0);
            addEntry(glyph::adminPanel, QStringLiteral("المستخدمون والصلاحيات"), holder,
                     [this, holderLayout, holder] {
                         // Null on the first opening. Later the old page and its layout item are
                         // deleted separately, because deleting the item does not delete its
                         // widget.
                         if (QLayoutItem* old = holderLayout->takeAt(0)) {
                             delete old->widget();
                             delete old;
                         }
                         holderLayout->addWidget(new UsersPage(auth_, holder));
                     });
        }
        side->addStretch(1);
        side->addWidget(new Divider(sidebar));

        auto* footer = new QHBoxLayout;
        footer->setSpacing(10);
        const auto session = auth_.session();
        const QString name = session ? session->user.displayName : QString();
        auto* names = new QVBoxLayout;
        names->setSpacing(0);
        auto* userName = new DirectedLabel(name, sidebar);
        userName->setObjectName(QStringLiteral("signedInUser"));
        names->addWidget(userName);
        auto* branch = new QLabel(QStringLiteral("الفرع الرئيسي"), sidebar);
        branch->setProperty("textStyle", "secondary");
        names->addWidget(branch);
        footer->addLayout(names, 1);
        auto* logout = new IconButton(glyph::logout, QStringLiteral("تسجيل الخروج"), sidebar);
        logout->setObjectName(QStringLiteral("logoutButton"));
        logout->setIcon(glyphIcon(glyph::logout, QColor(0xD5, 0xD7, 0xEA), 20));
        // onLogout is called without a check, unlike onOpen, so the frame needs a real function.
        // It leads to rebuild(), which disposes of this frame with deleteLater() and so lets the
        // click handler return.
        connect(logout, &QToolButton::clicked, this, [onLogout] { onLogout(); });
        footer->addWidget(logout);
        side->addLayout(footer);

        // In the right-to-left direction inherited from AccountingApp the first widget of the row
        // stands on the right.
        row->addWidget(sidebar);
        // content_ had no parent until here; adding it makes the pages children of this frame,
        // which then deletes them.
        row->addLayout(content_, 1);
    }

  private:
    AuthService& auth_;
    QStackedLayout* content_;
};

}  // namespace

AccountingApp::AccountingApp(AuthService& auth, QWidget* parent) : QWidget(parent), auth_(auth) {
    setObjectName(QStringLiteral("accountingApp"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Needs the layout above, since it adds the page to layout().
    rebuild();
}

void AccountingApp::rebuild() {
    setWindowTitle(kWindowTitle);
    setLayoutDirection(Qt::RightToLeft);
    // The old page may be the caller (the sign-in page's callback): let it return first.
    if (page_) {
        // Hidden at once, because a hidden widget takes no room in the layout and both pages exist
        // until the event loop deletes the old one.
        page_->hide();
        page_->deleteLater();
    }
    if (auth_.session()) {
        page_ = new InterimFrame(
            auth_,
            [this] {
                // The session has to end first: rebuild() looks at auth_.session() and would
                // otherwise build the frame again.
                auth_.logout();
                rebuild();
            },
            this);
    } else {
        page_ = new LoginPage(
            auth_, [this] { rebuild(); }, this);
    }
    layout()->addWidget(page_);
    page_->show();
    page_->setFocus();
}

}  // namespace tavro::ui
