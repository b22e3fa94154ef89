#pragma once

#include "ui/card.h"

class QLabel;

namespace tavro::ui {

class DirectedLabel;

// One figure of a page: an icon, a grey label and the value in large bold figures. A value
// without Arabic letters (an amount, a count, a time) reads left to right as the tables show
// it, "60.20 ₪", at the reading start of the card; a word or a sentence runs right to left.
class StatCard : public Card {
    Q_OBJECT
  public:
    StatCard(char16_t glyph, const QString& label, const QString& value = {},
             QWidget* parent = nullptr);

    void setValue(const QString& value);
    // The direction the value runs in.
    Qt::LayoutDirection valueDirection() const;
    // An alert card draws its icon in the error colour.
    void setAlert(bool alert);
    bool isAlert() const { return alert_; }
    QString label() const;
    QString value() const;

  private:
    QLabel* label_;
    DirectedLabel* value_;
    QLabel* badge_;
    bool alert_ = false;
};

}  // namespace tavro::ui
