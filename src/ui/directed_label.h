#pragma once

#include <QLabel>

#include <optional>

namespace tavro::ui {

// A plain-text label whose paragraphs run in the window's direction, whatever letter starts
// them: "Bad state: " followed by an Arabic sentence still reads right to left, and a lone
// figure sits at the reading start. (QLabel takes the direction from the first letter.)
class DirectedLabel : public QLabel {
    Q_OBJECT
  public:
    explicit DirectedLabel(const QString& text = {}, QWidget* parent = nullptr);

    // Runs the text in `direction` while it keeps its place in the window's direction: an
    // amount "-12.50 ₪" reads as written, at the reading start of a right-to-left row.
    void setTextDirection(Qt::LayoutDirection direction);
    Qt::LayoutDirection textDirection() const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::optional<Qt::LayoutDirection> textDirection_;
};

}  // namespace tavro::ui
