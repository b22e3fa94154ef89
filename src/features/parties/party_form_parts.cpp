/*
 * Supplies small stateless helpers for the party forms: a date range, a day-to-time conversion,
 * styled fields and a modal calendar. The widgets they create belong to the parent passed in,
 * except in pickDay, whose dialog lives on the stack and is gone when the function returns.
 */
#include "features/parties/party_form_parts.h"

#include "ui/icons.h"
#include "ui/theme.h"

#include <QCalendarWidget>
#include <QDateTime>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavro::parties {

// These are day counts, not calendar years, so leap days shift the ends: for 2024-03-10 the range
// runs from 2023-03-11 to 2034-03-08.
DayBounds dueDateBounds(const QDate& today) {
    return {today.addDays(-365), today.addDays(3650)};
}

// Where a clock change skips midnight, startOfDay() gives the first moment that exists on that
// day.
QDateTime startOfLocalDay(const QDate& day) {
    return day.startOfDay();
}

QLineEdit* decimalField(QLineEdit* field) {
    field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // Qt mirrors AlignRight in a right-to-left widget, so the direction is fixed to keep the
    // number at the right edge.
    field->setLayoutDirection(Qt::LeftToRight);
    field->setAlignment(Qt::AlignRight);
    return field;
}

QPlainTextEdit* notesBox(QVBoxLayout* column, QWidget* parent, const QString& label,
                         const QString& name, int lines) {
    auto* caption = new QLabel(label, parent);
    caption->setProperty("textStyle", "fieldLabel");
    column->addWidget(caption);
    auto* edit = new QPlainTextEdit(parent);
    edit->setObjectName(name);
    edit->setAccessibleName(label);
    // Tab moves on to the next field instead of typing a tab into the notes.
    edit->setTabChangesFocus(true);
    // The height follows the font: 3 lines at a spacing of 16 give 3 * 16 + 20 = 68 pixels.
    edit->setFixedHeight(lines * edit->fontMetrics().lineSpacing() + 20);
    column->addWidget(edit);
    return edit;
}

QPushButton* dateLine(const QString& placeholder, const QString& name, QWidget* parent) {
    auto* button = new QPushButton(ui::glyphIcon(ui::glyph::dateRange, ui::color::onSurfaceVariant),
                                   placeholder, parent);
    button->setObjectName(name);
    button->setProperty("dateLine", true);
    button->setStyleSheet(QStringLiteral("QPushButton { text-align: right; padding: 8px 12px; }"));
    return button;
}

std::optional<QDate> pickDay(QWidget* parent, const QString& title, const QDate& start,
                             const DayBounds& bounds) {
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("dayPicker"));
    dialog.setWindowTitle(title);
    auto* column = new QVBoxLayout(&dialog);
    auto* calendar = new QCalendarWidget(&dialog);
    calendar->setObjectName(QStringLiteral("calendar"));
    // The range is set before the selection, so `start` is applied against the final bounds.
    calendar->setDateRange(bounds.first, bounds.last);
    calendar->setSelectedDate(start);
    column->addWidget(calendar);
    // A double click or Enter on a day accepts at once; a single click just selects it and waits
    // for OK.
    QObject::connect(calendar, &QCalendarWidget::activated, &dialog, &QDialog::accept);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    column->addWidget(buttons);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return calendar->selectedDate();
}

}  // namespace tavro::parties
