#pragma once

#include <QBasicTimer>
#include <QColor>
#include <QPixmap>
#include <QWidget>

namespace tavro::ui {

// An endless spinning ring: the sign that something is loading.
class ProgressRing : public QWidget {
    Q_OBJECT
  public:
    explicit ProgressRing(int diameter = 36, QWidget* parent = nullptr);

    void setColor(const QColor& color);
    QSize sizeHint() const override;
    bool isSpinning() const { return timer_.isActive(); }

    // One frame of the ring, for places that show it as an icon: a square pixmap of `size` with
    // the ring `margin` inside its edges.
    static QPixmap frame(int size, const QColor& color, int angle, int margin = 0);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

  private:
    int diameter_;
    QColor color_;
    int angle_ = 0;
    QBasicTimer timer_;
};

}  // namespace tavro::ui
