#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;

namespace tavro::ui {

// A text field with its label above it.
class FormField : public QWidget {
    Q_OBJECT
  public:
    // `objectName` names the line edit, which tests and the form filling look for.
    FormField(const QString& label, const QString& objectName, QWidget* parent = nullptr);

    QLineEdit* edit() const { return edit_; }
    QString label() const;
    void setLabel(const QString& label);
    // Hides the text as "•" per character.
    void setTextHidden(bool hidden);
    // An icon at the reading start of the field.
    void setLeadingIcon(char16_t glyph);

  private:
    QLabel* label_;
    QLineEdit* edit_;
};

}  // namespace tavro::ui
