#include "app/app_window.h"

#include "core/auth/auth_service.h"
#include "core/auth/permissions.h"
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
#include <QVBoxLayout>

#include <functional>
#include <vector>

namespace tavro::app {

using namespace ui;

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

// One line a module: the sidebar entry, the permission that offers it and its page.
struct Module {
    char16_t glyph;
    QString label;
    Permission permission;
    std::function<QWidget*(AuthService&)> page;
};

const std::vector<Module>& modules() {
    static const std::vector<Module> table = {
        {glyph::dashboard, QStringLiteral("لوحة التحكم"), Permission::DashboardView,
         [](AuthService&) { return modulePlaceholder(QStringLiteral("لوحة التحكم")); }},
        {glyph::adminPanel, QStringLiteral("المستخدمون والصلاحيات"), Permission::UsersManage,
         [](AuthService& auth) { return new UsersPage(auth); }},
    };
    return table;
}

// Stands in for the main frame until it exists: the signed-in user, the modules the user may
// open (the dashboard first), and the sign-out button.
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
        sidebar->setStyleSheet(sidebarStyleSheet());
        row->addWidget(sidebar);
        content_ = new QVBoxLayout;
        content_->setContentsMargins(0, 0, 0, 0);
        row->addLayout(content_, 1);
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

        auto* entries = new QButtonGroup(this);
        for (const Module& module : modules()) {
            if (!auth_.can(module.permission)) continue;
            auto* entry = new QPushButton(module.label, sidebar);
            entry->setObjectName(QStringLiteral("moduleEntry"));
            entry->setCheckable(true);
            entry->setIcon(glyphIcon(module.glyph, color::sidebarEntry, 20));
            entries->addButton(entry);
            side->addWidget(entry);
            connect(entry, &QPushButton::clicked, this, [this, &module] { open(module); });
            if (&module == &modules().front()) {
                entry->setChecked(true);
                open(module);
            }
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
        logout->setIcon(glyphIcon(glyph::logout, color::sidebarEntry, 20));
        connect(logout, &QToolButton::clicked, this, [onLogout] { onLogout(); });
        footer->addWidget(logout);
        side->addLayout(footer);
    }

  private:
    // Builds the module's page afresh, so that it opens in its initial state; choosing the
    // module that is shown keeps it as it is.
    void open(const Module& module) {
        if (shown_ == &module) return;
        shown_ = &module;
        if (page_) {
            page_->hide();
            page_->deleteLater();
        }
        page_ = module.page(auth_);
        content_->addWidget(page_);
        page_->show();
    }

    AuthService& auth_;
    QVBoxLayout* content_;
    const Module* shown_ = nullptr;
    QPointer<QWidget> page_;
};

}  // namespace

AccountingApp::AccountingApp(AuthService& auth, QWidget* parent) : QWidget(parent), auth_(auth) {
    setObjectName(QStringLiteral("accountingApp"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    rebuild();
}

void AccountingApp::rebuild() {
    setWindowTitle(kWindowTitle);
    setLayoutDirection(Qt::RightToLeft);
    // The old page may be the caller (the sign-in page's callback): let it return first.
    if (page_) {
        page_->hide();
        page_->deleteLater();
    }
    if (auth_.session()) {
        page_ = new InterimFrame(
            auth_,
            [this] {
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

}  // namespace tavro::app
