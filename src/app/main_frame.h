#pragma once

#include "app/modules.h"
#include "app/server_chip.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace tavro {
class AuthService;
class SyncApi;
}  // namespace tavro

namespace tavro::app {

// The frame that fills the window after sign-in: the sidebar with the modules the user may
// open and, beside it, the selected module's page. It also owns the server chip's state and a
// sync client of its own for the chip's health check. Made anew at every sign-in.
class MainFrame : public QWidget {
    Q_OBJECT
  public:
    MainFrame(AuthService& auth, FrameServices services, std::function<void()> onLogout,
              QWidget* parent = nullptr);
    ~MainFrame() override;

    int selectedIndex() const { return selectedIndex_; }
    SyncConnectionState connection() const { return connection_; }
    // The page shown now; null when the content area is empty.
    QWidget* page() const { return page_; }
    // The sidebar entry of a module (hidden when the user may not open it).
    QPushButton* entry(int index) const { return entries_[static_cast<std::size_t>(index)]; }

    // Shows the module of `index`: a fresh page for another entry, the same page for the
    // selected one. The sidebar reads the grants anew.
    void select(int index);
    // One health check: checking, then online or offline. The answer is dropped when the frame
    // is no longer shown.
    void checkServer();
    // Called when the frame is let go (sign-out): answers that arrive later are dropped.
    void discard() { discarded_ = true; }

  Q_SIGNALS:
    void connectionChanged(tavro::app::SyncConnectionState state);

  private:
    void refreshSidebar();
    void setConnection(SyncConnectionState state);
    QWidget* buildPage(int index);

    AuthService& auth_;
    FrameServices services_;
    std::function<void()> onLogout_;
    std::unique_ptr<SyncApi> api_;  // null when no usable server address is set
    int selectedIndex_ = kDashboardIndex;
    SyncConnectionState connection_ = SyncConnectionState::checking;
    std::array<QPushButton*, kModuleCount> entries_{};
    QVBoxLayout* content_ = nullptr;
    QPointer<QWidget> page_;
    bool discarded_ = false;
};

// The first user-perceived character of `name`; empty for an empty name.
QString firstGrapheme(const QString& name);

}  // namespace tavro::app
