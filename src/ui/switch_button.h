#pragma once

#include <QAbstractButton>

namespace tavro::ui {

// An on/off switch; on puts the thumb at the reading end.
class SwitchButton : public QAbstractButton {
    Q_OBJECT
  public:
    explicit SwitchButton(QWidget* parent = nullptr);
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;
};

}  // namespace tavro::ui
