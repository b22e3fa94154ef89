/*
 * Shows one passing message per window as a child frame laid over its content. show() retires the
 * message that current() finds, then places, shows and raises a new bar whose timer hides and
 * deletes it. No layout manages the bar, so it filters its window's events and calls place() again
 * on a resize.
 */
#include "ui/snack_bar.h"

#include "ui/directed_label.h"
#include "ui/theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>

namespace tavro::ui {

namespace {
constexpr int kMargin = 24;
constexpr int kMaxWidth = 620;
}  // namespace

SnackBar::SnackBar(QWidget* window, const QString& text) : QFrame(window) {
    setObjectName(QStringLiteral("snackBar"));
    setAttribute(Qt::WA_StyledBackground);
    // It only informs: clicks reach the buttons under it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setStyleSheet(QStringLiteral("#snackBar { background-color: %1; border-radius: 10px; }"
                                 "#snackBar QLabel { color: %2; font-size: 14px; }")
                      .arg(color::snackBar.name(), color::onSnackBar.name()));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(18, 12, 18, 12);
    label_ = new DirectedLabel(text, this);
    label_->setWordWrap(true);
    layout->addWidget(label_);
    window->installEventFilter(this);
}

SnackBar* SnackBar::show(QWidget* anchor, const QString& text, int durationMs) {
    QWidget* window = anchor->window();
    if (SnackBar* previous = current(anchor)) {
        // Hidden at once because deleteLater waits for the event loop; until then current() must
        // not find the old bar.
        previous->hide();
        previous->deleteLater();
    }
    auto* bar = new SnackBar(window, text);
    bar->place();
    // Qualified, because the static show() hides the inherited one.
    bar->QFrame::show();
    bar->raise();
    // Precise: a coarse timer may end the message up to 5 % early.
    QTimer::singleShot(durationMs, Qt::PreciseTimer, bar, [bar] {
        bar->hide();
        bar->deleteLater();
    });
    return bar;
}

SnackBar* SnackBar::current(QWidget* anchor) {
    QWidget* window = anchor->window();
    const auto bars = window->findChildren<SnackBar*>(Qt::FindDirectChildrenOnly);
    for (SnackBar* bar : bars) {
        // isHidden() looks at the bar's own state, so a bar in a window not yet on screen still
        // counts.
        if (!bar->isHidden()) return bar;
    }
    return nullptr;
}

QString SnackBar::text() const {
    return label_->text();
}

bool SnackBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parent() && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        place();
    return QFrame::eventFilter(watched, event);
}

void SnackBar::place() {
    const QWidget* window = parentWidget();
    // A window 1000 wide gives 620 at x = 190; one 400 wide gives 400 - 48 = 352 at x = 24.
    const int width = qMin(kMaxWidth, window->width() - 2 * kMargin);
    // 36 is the layout's left and right margin, 18 each.
    label_->setMaximumWidth(width - 36);
    const int height = heightForWidth(width) > 0 ? heightForWidth(width) : sizeHint().height();
    setGeometry((window->width() - width) / 2, window->height() - height - kMargin, width, height);
}

}  // namespace tavro::ui
