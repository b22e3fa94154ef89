#pragma once

#include <QBasicTimer>
#include <QIcon>
#include <QPushButton>

namespace tavro::ui {

// A filled button whose icon turns into a small spinning ring, and which stays disabled,
// while the work it started runs: setBusy(true) when the work starts, false when it ends.
// Glyph 0 shows no icon while idle; the ring then takes the icon's place beside the text.
class BusyButton : public QPushButton {
    Q_OBJECT
  public:
    BusyButton(const QString& text, char16_t glyph, QWidget* parent = nullptr);

    void setBusy(bool busy);
    void setGlyph(char16_t glyph);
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
