#pragma once

#include <QToolButton>

namespace tavro::ui {

// A round, flat button that shows only an icon; its tooltip names what it does.
class IconButton : public QToolButton {
    Q_OBJECT
  public:
    IconButton(char16_t glyph, const QString& toolTip, QWidget* parent = nullptr);
    void setGlyph(char16_t glyph);
};

}  // namespace tavro::ui
