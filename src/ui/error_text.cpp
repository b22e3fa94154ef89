#include "ui/error_text.h"

namespace tavro::ui {

ErrorText::ErrorText(QWidget* parent) : DirectedLabel(QString(), parent) {
    setProperty("role", "errorText");
    setWordWrap(true);
    hide();
}

void ErrorText::showError(const QString& text) {
    setText(text);
    setVisible(!text.isEmpty());
}

void ErrorText::clearError() {
    clear();
    hide();
}

}  // namespace tavro::ui
