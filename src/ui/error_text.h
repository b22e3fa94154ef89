#pragma once

#include "ui/directed_label.h"

namespace tavro::ui {

// The red text under a form that tells why its last action failed; hidden while empty.
class ErrorText : public DirectedLabel {
    Q_OBJECT
  public:
    explicit ErrorText(QWidget* parent = nullptr);

    void showError(const QString& text);
    void clearError();
};

}  // namespace tavro::ui
