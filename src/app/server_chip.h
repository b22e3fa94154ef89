#pragma once

#include <QFrame>

class QLabel;

namespace tavro::ui {
class ProgressRing;
}

namespace tavro::app {

// What the main frame's own health check last found; independent of the sync engine's status.
enum class SyncConnectionState { checking, online, offline };

// The server chip: a rounded label in its state's colour. A tap asks for a new check, except
// while one runs.
class ServerChip : public QFrame {
    Q_OBJECT
  public:
    explicit ServerChip(SyncConnectionState state, QWidget* parent = nullptr);

    SyncConnectionState state() const { return state_; }
    void setState(SyncConnectionState state);
    QString text() const;

  Q_SIGNALS:
    void retry();

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    SyncConnectionState state_;
    ui::ProgressRing* ring_;
    QLabel* mark_;
    QLabel* label_;
};

// The dashboard module's top bar: the search field, a gap, the server chip and the
// notifications button.
class TopBar : public QFrame {
    Q_OBJECT
  public:
    explicit TopBar(SyncConnectionState state, QWidget* parent = nullptr);
    ServerChip* chip() const { return chip_; }

  private:
    ServerChip* chip_;
};

}  // namespace tavro::app
