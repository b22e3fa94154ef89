#pragma once

#include <QBasicTimer>
#include <QIcon>
#include <QPushButton>

namespace tavro::ui {

// A filled button whose icon turns into a small spinning ring, and which stays disabled,
// while the work it started runs.
class BusyButton : public QPushButton {
    Q_OBJECT
  public:
    BusyButton(const QString& text, char16_t glyph, QWidget* parent = nullptr);

    void setBusy(bool busy);
    bool isBusy() const { return busy_; }

  protected:
    void timerEvent(QTimerEvent* event) override;

  private:
    QIcon idleIcon_;
    bool busy_ = false;
    int angle_ = 0;
    QBasicTimer timer_;
};

}  // namespace tavro::ui
