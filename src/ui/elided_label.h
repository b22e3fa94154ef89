#pragma once

#include "ui/directed_label.h"

namespace tavro::ui {

// A one-line label in the window's direction that cuts its text with an ellipsis at the end
// of reading when it does not fit, instead of widening its row.
class ElidedLabel : public DirectedLabel {
    Q_OBJECT
  public:
    explicit ElidedLabel(const QString& text = {}, QWidget* parent = nullptr);

    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace tavro::ui
