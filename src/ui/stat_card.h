#pragma once

#include "ui/card.h"

class QLabel;

namespace tavro::ui {

// One figure of a page: an icon, a grey label and the value in large bold figures.
class StatCard : public Card {
    Q_OBJECT
  public:
    StatCard(char16_t glyph, const QString& label, const QString& value = {},
             QWidget* parent = nullptr);

    void setValue(const QString& value);
    // An alert card draws its icon in the error colour.
    void setAlert(bool alert);
    bool isAlert() const { return alert_; }
    QString label() const;
    QString value() const;

  private:
    QLabel* label_;
    QLabel* value_;
    QLabel* badge_;
    bool alert_ = false;
};

}  // namespace tavro::ui
