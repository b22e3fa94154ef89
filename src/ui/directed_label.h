#pragma once

#include <QLabel>

namespace tavro::ui {

// A plain-text label whose paragraphs run in the window's direction, whatever letter starts
// them: "Bad state: " followed by an Arabic sentence still reads right to left, and a lone
// figure sits at the reading start. (QLabel takes the direction from the first letter.)
class DirectedLabel : public QLabel {
    Q_OBJECT
  public:
    explicit DirectedLabel(const QString& text = {}, QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace tavro::ui
