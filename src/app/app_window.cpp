#include "app/app_window.h"

#include "app/main_frame.h"
#include "core/auth/auth_service.h"
#include "features/auth/login_page.h"

#include <QVBoxLayout>

namespace tavro::app {

using namespace ui;

namespace {

const QString kWindowTitle = QStringLiteral("تافرو - النظام المحاسبي");

}  // namespace

AccountingApp::AccountingApp(AuthService& auth, FrameServices services, QWidget* parent)
    : QWidget(parent), auth_(auth), services_(std::move(services)) {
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
        if (auto* frame = qobject_cast<MainFrame*>(page_.data())) frame->discard();
        page_->hide();
        page_->deleteLater();
    }
    if (auth_.session()) {
        page_ = new MainFrame(
            auth_, services_,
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
