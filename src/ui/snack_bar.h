#pragma once

#include <QFrame>
#include <QPointer>

class QLabel;

namespace tavro::ui {

// A short message that floats over the bottom of a window and goes away by itself.
class SnackBar : public QFrame {
    Q_OBJECT
  public:
    static constexpr int kDefaultDurationMs = 4000;

    // Shows `text` over the window of `anchor` (a dialog counts as its own window), replacing
    // the message that window shows now.
    static SnackBar* show(QWidget* anchor, const QString& text,
                          int durationMs = kDefaultDurationMs);
    // The message shown now over the window of `anchor`, or null.
    static SnackBar* current(QWidget* anchor);

    QString text() const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    SnackBar(QWidget* window, const QString& text);
    void place();

    QLabel* label_;
};

}  // namespace tavro::ui
