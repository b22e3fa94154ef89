#pragma once

#include <QDate>
#include <QString>

#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;
class QWidget;

// Pieces the party, debt and payment editors share: the amount field, the notes box, the date
// line with its picker, and the bounds of that picker.
namespace tavro::parties {

// The days a due date may be picked from: a year back to ten years ahead of `today`.
struct DayBounds {
    QDate first;
    QDate last;
};
DayBounds dueDateBounds(const QDate& today);

// The local midnight that starts `day`: a picked day handed to a service as a time.
QDateTime startOfLocalDay(const QDate& day);

// A line edit for a typed amount: digits read left to right, the decimal keyboard.
QLineEdit* decimalField(QLineEdit* field);

// A labelled multi-line text box of `lines` lines added to `column`.
QPlainTextEdit* notesBox(QVBoxLayout* column, QWidget* parent, const QString& label,
                         const QString& name, int lines);

// A flat button that reads as a field: `placeholder` until a day is set, then the day as
// year-month-day, with a calendar icon.
QPushButton* dateLine(const QString& placeholder, const QString& name, QWidget* parent);

// A calendar starting on `start`, limited to `bounds`; none when dismissed.
std::optional<QDate> pickDay(QWidget* parent, const QString& title, const QDate& start,
                             const DayBounds& bounds);

}  // namespace tavro::parties
