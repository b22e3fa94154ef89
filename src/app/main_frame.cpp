/*
 * Lays out the signed-in view, a sidebar of modules beside one content page, and tracks whether
 * the sync server answers. A click on an entry goes to select, which swaps the page through
 * buildPage and then brings visibility and check marks up to date in refreshSidebar. Separately,
 * checkServer asks the health client and passes each result through setConnection, whose signal
 * the dashboard listens to. The constructor has to create the entries and the content layout
 * before it builds the first page, since the later calls use both.
 */
#include "app/main_frame.h"

#include "core/auth/auth_service.h"
#include "core/sync/sync_api.h"
#include "ui/card.h"
#include "ui/directed_label.h"
#include "ui/icon_button.h"
#include "ui/icons.h"
#include "ui/theme.h"

#include <QButtonGroup>
#include <QFuture>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTextBoundaryFinder>
#include <QTimer>
#include <QVBoxLayout>

namespace tavro::app {

using namespace ui;

namespace {

// Null stands for both an unset address and one the client's constructor throws on, so checkServer
// has a single case to test.
std::unique_ptr<SyncApi> healthClient(const FrameServices& services) {
    if (services.baseUrl.isEmpty()) return nullptr;
    try {
        return std::make_unique<SyncApi>(services.baseUrl, services.deviceId, services.deviceToken);
    } catch (const std::exception&) {
        // An address the client refuses cannot be reached: the chip shows offline.
        return nullptr;
    }
}

// The radius of 20 is half the fixed 40-pixel side, which makes the label a circle; change the two
// together. An empty name gives an empty circle.
QLabel* avatar(const QString& name, QWidget* parent) {
    auto* label = new QLabel(firstGrapheme(name), parent);
    label->setObjectName(QStringLiteral("userAvatar"));
    label->setFixedSize(40, 40);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 20px; "
                                        "font-weight: 700; font-size: 16px;")
                             .arg(color::primary.name(), color::onPrimary.name()));
    return label;
}

QLabel* emblem(QWidget* parent) {
    auto* label = new QLabel(glyphText(glyph::balance), parent);
    label->setFont(iconFont(24));
    label->setFixedSize(44, 44);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 22px;")
                             .arg(color::primary.name(), color::onPrimary.name()));
    return label;
}

}  // namespace

QString firstGrapheme(const QString& name) {
    if (name.isEmpty()) return {};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, name);
    // The boundary is counted in UTF-16 units, so a letter followed by one combining mark gives 2
    // and both are kept, where taking one QChar would drop the mark. With no boundary found the
    // finder returns -1 and the whole name is used.
    const qsizetype end = finder.toNextBoundary();
    return name.left(end > 0 ? end : name.size());
}

// api_ is built from the member services_, not from the parameter, which has been moved from by
// then. This relies on services_ being declared before api_ in the class, because members are
// initialised in declaration order.
MainFrame::MainFrame(AuthService& auth, FrameServices services, std::function<void()> onLogout,
                     QWidget* parent)
    : QWidget(parent),
      auth_(auth),
      services_(std::move(services)),
      onLogout_(std::move(onLogout)),
      api_(healthClient(services_)) {
    setObjectName(QStringLiteral("mainFrame"));
    // A plain QWidget subclass does not paint a style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#mainFrame { background: qlineargradient(x1:0, y1:0, x2:1, "
                                 "y2:1, stop:0 %1, stop:1 %2); }")
                      .arg(color::surface.name(), color::background.name()));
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
    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    header->addWidget(emblem(sidebar));
    auto* names = new QVBoxLayout;
    names->setSpacing(0);
    auto* product = new QLabel(QStringLiteral("تافرو"), sidebar);
    product->setProperty("textStyle", "title");
    names->addWidget(product);
    auto* subtitle = new QLabel(QStringLiteral("النظام المحاسبي"), sidebar);
    subtitle->setProperty("textStyle", "secondary");
    names->addWidget(subtitle);
    header->addLayout(names, 1);
    side->addLayout(header);
    side->addSpacing(18);

    // The entry list scrolls when the window is too short for it.
    auto* scroll = new QScrollArea(sidebar);
    scroll->setObjectName(QStringLiteral("moduleList"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(
        QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget "
                       "{ background: transparent; }"));
    auto* list = new QWidget;
    auto* listColumn = new QVBoxLayout(list);
    listColumn->setContentsMargins(0, 0, 0, 0);
    listColumn->setSpacing(6);
    // A button group is exclusive by default, so checking one entry unchecks the previous one.
    auto* group = new QButtonGroup(this);
    for (std::size_t i = 0; i < kModuleCount; ++i) {
        const Module& module = modules()[i];
        auto* button = new QPushButton(module.label, list);
        button->setObjectName(QStringLiteral("moduleEntry"));
        button->setProperty("moduleIndex", static_cast<int>(i));
        button->setCheckable(true);
        button->setIcon(glyphIcon(module.glyph, color::sidebarEntry, 20));
        group->addButton(button);
        listColumn->addWidget(button);
        // The index is captured by value, since the loop variable is gone when the click comes. A
        // click on the selected entry keeps its page and only refreshes the sidebar.
        connect(button, &QPushButton::clicked, this, [this, i] { select(static_cast<int>(i)); });
        entries_[i] = button;
    }
    listColumn->addStretch(1);
    scroll->setWidget(list);
    side->addWidget(scroll, 1);
    side->addWidget(new Divider(sidebar));

    auto* footer = new QHBoxLayout;
    footer->setSpacing(10);
    // Without a session the name is empty, and the avatar and the name label are simply blank.
    const auto session = auth_.session();
    const QString name = session ? session->user.displayName.trimmed() : QString();
    footer->addWidget(avatar(name, sidebar));
    auto* userNames = new QVBoxLayout;
    userNames->setSpacing(0);
    auto* userName = new DirectedLabel(name, sidebar);
    userName->setObjectName(QStringLiteral("signedInUser"));
    userNames->addWidget(userName);
    auto* branch = new QLabel(QStringLiteral("الفرع الرئيسي"), sidebar);
    branch->setProperty("textStyle", "secondary");
    userNames->addWidget(branch);
    footer->addLayout(userNames, 1);
    auto* logout = new IconButton(glyph::logout, QStringLiteral("تسجيل الخروج"), sidebar);
    logout->setObjectName(QStringLiteral("logoutButton"));
    logout->setIcon(glyphIcon(glyph::logout, color::sidebarEntry, 20));
    connect(logout, &QToolButton::clicked, this, [this] { onLogout_(); });
    footer->addWidget(logout);
    side->addLayout(footer);

    // The page is built before the first health check, so a dashboard has connected to the signal
    // by the time checkServer raises it.
    page_ = buildPage(selectedIndex_);
    if (page_) content_->addWidget(page_);
    refreshSidebar();
    checkServer();
}

MainFrame::~MainFrame() = default;

void MainFrame::select(int index) {
    // Accepts 0 to 15 with the present 16 modules; anything else leaves the page and the sidebar
    // as they are.
    if (index < 0 || index >= static_cast<int>(kModuleCount)) return;
    // The null test lets the selected entry be tried again: a dashboard refused at creation is
    // built on a later select(0) if the grant has been given since.
    if (index != selectedIndex_ || !page_) {
        selectedIndex_ = index;
        // The old page may be the caller (a page's own callback): let it return first.
        if (page_) {
            page_->hide();
            page_->deleteLater();
        }
        page_ = buildPage(index);
        if (page_) {
            content_->addWidget(page_);
            page_->show();
        }
    }
    refreshSidebar();
}

// Expects an index already checked by select or taken from selectedIndex_. The result has no
// parent yet; adding it to the content layout gives it one.
QWidget* MainFrame::buildPage(int index) {
    const Module& module = modules()[static_cast<std::size_t>(index)];
    // Entry 0 is selected at creation whatever the grants: without them the area stays empty.
    if (index == kDashboardIndex && !auth_.can(module.permission)) return nullptr;
    if (!module.page) return modulePlaceholder(module.label);
    // This context lives only for the factory call. Pages must copy out what they keep, such as
    // onNewSale or a service pointer, and not hold a reference to the context itself.
    ModuleContext context{auth_, services_, *this, {}};
    // Calling this from a page replaces that very page, which is why select defers the deletion.
    if (auth_.can(Permission::PosUse)) context.onNewSale = [this] { select(kPointOfSaleIndex); };
    return module.page(context);
}

void MainFrame::refreshSidebar() {
    for (std::size_t i = 0; i < kModuleCount; ++i) {
        entries_[i]->setVisible(auth_.can(modules()[i].permission));
        // An exclusive group ignores an attempt to uncheck its checked button. Moving from entry 1
        // to 5, the call for 1 has no effect and the later call for 5 unchecks it.
        entries_[i]->setChecked(static_cast<int>(i) == selectedIndex_);
    }
}

void MainFrame::setConnection(SyncConnectionState state) {
    // Stored before the signal, so a listener that calls connection() sees the new state. The
    // signal goes out even when the state is unchanged; listeners that care must compare.
    connection_ = state;
    Q_EMIT connectionChanged(state);
}

void MainFrame::checkServer() {
    if (discarded_) return;
    setConnection(SyncConnectionState::checking);
    if (!api_) {
        // Offline is reported on a later turn of the event loop, so the checking state is seen
        // first, as it is with a real request, and the constructor has finished by then.
        QTimer::singleShot(0, this, [this] {
            if (!discarded_) setConnection(SyncConnectionState::offline);
        });
        return;
    }
    // Passing the frame as context runs the continuation on the frame's thread, where it may touch
    // widgets.
    api_->health().then(this, [this](bool healthy) {
        // A frame let go at sign-out takes no late answer.
        if (discarded_) return;
        setConnection(healthy ? SyncConnectionState::online : SyncConnectionState::offline);
    });
}

}  // namespace tavro::app
