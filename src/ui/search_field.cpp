/*
 * Turns edits of a line edit into searchChanged signals: a text change reaches emitQuery at once
 * when the interval is 0, otherwise through a single-shot timer that each further change restarts.
 */
#include "ui/search_field.h"

#include "ui/icons.h"
#include "ui/theme.h"

#include <QAction>

namespace tavro::ui {

SearchField::SearchField(const QString& hint, QWidget* parent) : QLineEdit(parent) {
    setObjectName(QStringLiteral("searchField"));
    setPlaceholderText(hint);
    setAccessibleName(hint);
    setClearButtonEnabled(true);
    addAction(new QAction(glyphIcon(glyph::search, color::onSurfaceVariant, 20), QString(), this),
              QLineEdit::LeadingPosition);
    timer_.setSingleShot(true);
    timer_.setInterval(0);
    connect(&timer_, &QTimer::timeout, this, &SearchField::emitQuery);
    connect(this, &QLineEdit::textChanged, this, [this] {
        if (timer_.interval() == 0) return emitQuery();
        timer_.start();
    });
}

void SearchField::setDelay(int delayMs) {
    timer_.setInterval(delayMs);
}

void SearchField::emitQuery() {
    const QString now = query();
    // Blanks typed at the ends change nothing that the search would find.
    if (now == last_) return;
    // Stored before the signal, so a slot that changes the text again is compared with this query
    // and not the previous one.
    last_ = now;
    Q_EMIT searchChanged(now);
}

}  // namespace tavro::ui
