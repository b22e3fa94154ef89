/*
 * Shows the steps of a program start and signals when the user may go on. The page is drawn from
 * current_: -1 before the first step, an index while that step runs, and the number of steps once
 * all are done. New steps, the one-second timer and finish change the state and then redraw
 * through showSteps. The start ends either in finish, which emits continued at once or leaves that
 * to the button when a warning is shown, or in showFailure, which makes the same button close the
 * window.
 */
#include "app/startup_view.h"

#include "ui/card.h"
#include "ui/error_text.h"
#include "ui/icons.h"
#include "ui/progress_ring.h"
#include "ui/theme.h"

#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimerEvent>

#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

namespace tavro::app {

using namespace ui;

namespace {

// Icon-font code points of a step's state.
constexpr char16_t kDoneGlyph = 0xe86c;     // check_circle
constexpr char16_t kPendingGlyph = 0xe836;  // radio_button_unchecked
constexpr int kCardWidth = 520;

}  // namespace

StartupView::StartupView(QStringList steps, QWidget* parent)
    : QWidget(parent), steps_(std::move(steps)) {
    setObjectName(QStringLiteral("startupView"));
    auto* outer = new QVBoxLayout(this);
    // One part of the free height goes above the card and two below: of 300 spare pixels, 100 are
    // above it.
    outer->addStretch(1);
    auto* card = new Card(this);
    card->setFixedWidth(kCardWidth);
    outer->addWidget(card, 0, Qt::AlignHCenter);
    outer->addStretch(2);

    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(32, 28, 32, 28);
    column->setSpacing(14);
    auto* title = new QLabel(QStringLiteral("جارٍ تشغيل تافرو"), card);
    title->setProperty("textStyle", "title");
    column->addWidget(title);
    status_ = new QLabel(card);
    status_->setObjectName(QStringLiteral("startupStatus"));
    status_->setProperty("textStyle", "secondary");
    status_->setWordWrap(true);
    column->addWidget(status_);

    auto* list = new QGridLayout;
    list->setHorizontalSpacing(12);
    list->setVerticalSpacing(10);
    list->setColumnStretch(1, 1);
    // The three vectors grow together, so index i means the same step in each. The loop reads
    // steps_, as the parameter has been moved from.
    for (int i = 0; i < steps_.size(); ++i) {
        auto* mark = new QLabel(card);
        mark->setFont(iconFont(20));
        mark->setFixedWidth(24);
        auto* text = new QLabel(steps_[i], card);
        text->setWordWrap(true);
        auto* ring = new ProgressRing(18, card);
        ring->hide();
        list->addWidget(mark, i, 0, Qt::AlignVCenter);
        list->addWidget(text, i, 1);
        list->addWidget(ring, i, 2, Qt::AlignVCenter);
        marks_.push_back(mark);
        texts_.push_back(text);
        rings_.push_back(ring);
    }
    column->addLayout(list);

    bar_ = new QProgressBar(card);
    bar_->setObjectName(QStringLiteral("startupBar"));
    // The value counts finished steps. An empty list gives the range 0 to 0, which Qt draws as a
    // busy bar.
    bar_->setRange(0, static_cast<int>(steps_.size()));
    bar_->setValue(0);
    bar_->setTextVisible(false);
    bar_->setFixedHeight(8);
    bar_->setStyleSheet(
        QStringLiteral("QProgressBar { background: %1; border: none; border-radius: "
                       "4px; } QProgressBar::chunk { background: %2; "
                       "border-radius: 4px; }")
            .arg(color::outline.name(), color::primary.name()));
    column->addWidget(bar_);

    warning_ = new ErrorText(card);
    warning_->setObjectName(QStringLiteral("startupWarning"));
    column->addWidget(warning_);
    continue_ = new QPushButton(QStringLiteral("متابعة"), card);
    continue_->setObjectName(QStringLiteral("startupContinue"));
    continue_->hide();
    connect(continue_, &QPushButton::clicked, this, [this] {
        // A second click must not emit continued again.
        continue_->setEnabled(false);
        Q_EMIT continued();
    });
    column->addWidget(continue_, 0, Qt::AlignLeft);

    showSteps();
    // Ticks before the first step raise seconds_ too; stepStarted sets it back to 0.
    secondsTimer_ = startTimer(1000);
}

void StartupView::stepStarted(int index) {
    // A repeated report of the running step must not restart its seconds.
    if (index == current_) return;
    current_ = index;
    seconds_ = 0;
    showSteps();
}

void StartupView::showWarning(const QString& text) {
    warning_->showError(text);
}

void StartupView::showFailure(const QString& text) {
    // Stops the ticks first: the next one would call showSteps, which overwrites the failure text
    // and shows the ring again.
    killTimer(secondsTimer_);
    secondsTimer_ = 0;
    // Before the first step (-1) and after the last one (the step count) there is no ring to hide.
    if (current_ >= 0 && current_ < static_cast<int>(rings_.size())) rings_[current_]->hide();
    status_->setText(QStringLiteral("تعذر تشغيل البرنامج."));
    warning_->showError(text);
    continue_->setText(QStringLiteral("إغلاق"));
    // Removes the handler set in the constructor, so that a click closes the window without also
    // emitting continued. This finds it because that connection names this view as its receiver.
    disconnect(continue_, nullptr, this, nullptr);
    connect(continue_, &QPushButton::clicked, this, [this] { window()->close(); });
    continue_->show();
    continue_->setFocus();
}

bool StartupView::hasWarning() const {
    // Asks isHidden and not isVisible, which is also false for a shown warning while the window
    // itself is not on screen.
    return !warning_->isHidden();
}

void StartupView::finish() {
    // An index past the last step makes showSteps mark each step as done and fill the bar.
    current_ = static_cast<int>(steps_.size());
    killTimer(secondsTimer_);
    secondsTimer_ = 0;
    showSteps();
    if (!hasWarning()) {
        Q_EMIT continued();
        return;
    }
    // Comes after showSteps, which has just written the plain text for a finished start.
    status_->setText(QStringLiteral("اكتمل التشغيل، مع ملاحظة أدناه."));
    continue_->show();
    continue_->setFocus();
}

void StartupView::timerEvent(QTimerEvent* event) {
    if (event->timerId() != secondsTimer_) return QWidget::timerEvent(event);
    ++seconds_;
    showSteps();
}

// Redraws the page from current_ and seconds_ alone. With four steps and current_ at 2, steps 0
// and 1 are done, 2 runs, 3 is pending and the bar stands at 2 of 4.
void StartupView::showSteps() {
    const int count = static_cast<int>(steps_.size());
    for (int i = 0; i < count; ++i) {
        const bool done = i < current_, running = i == current_;
        marks_[i]->setText(glyphText(done ? kDoneGlyph : kPendingGlyph));
        marks_[i]->setStyleSheet(QStringLiteral("color: %1;")
                                     .arg((done      ? color::success
                                           : running ? color::primary
                                                     : color::outline)
                                              .name()));
        texts_[i]->setProperty("textStyle", done || running ? "" : "secondary");
        // Qt applies a style rule that depends on a property when it polishes the widget, so a
        // changed property needs a new polish to show.
        texts_[i]->style()->unpolish(texts_[i]);
        texts_[i]->style()->polish(texts_[i]);
        rings_[i]->setVisible(running);
    }
    bar_->setValue(std::clamp(current_, 0, count));
    // The running step shows its seconds from 2 on, so short steps pass without a counter.
    if (current_ < 0) {
        status_->setText(QStringLiteral("يبدأ التشغيل…"));
    } else if (current_ < count) {
        // A long step (a large older file gaining its indexes) shows that it is still at work.
        status_->setText(
            seconds_ < 2 ? steps_[current_] + QStringLiteral("…")
                         : QStringLiteral("%1… (%2 ثانية)").arg(steps_[current_]).arg(seconds_));
    } else {
        status_->setText(QStringLiteral("اكتمل التشغيل."));
    }
}

}  // namespace tavro::app
