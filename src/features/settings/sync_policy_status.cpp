/*
 * Shows the state of syncing in one row and starts a sync on demand. Three sources feed it: the
 * engine's statusStream signal sets the disc, its enabled flag and interval give the policy line,
 * and the outbox's queue summary fills the badges. Changes in the outbox re-read the counts alone;
 * nothing here watches the engine's policy, so refresh() has to be called after the policy
 * changes. syncNow() holds the button busy until the engine's future finishes and then refreshes
 * both.
 */
#include "features/settings/sync_policy_status.h"

#include "core/async.h"
#include "ui/busy_button.h"
#include "ui/card.h"
#include "ui/icons.h"
#include "ui/screen_parts.h"
#include "ui/theme.h"

#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace tavro::ui {

namespace {

// A count on a coloured disc beside its label; returns the count's label.
QLabel* addBadge(QHBoxLayout* row, const QString& label, const QColor& color, const QString& name,
                 QWidget* parent) {
    auto* badge = new QWidget(parent);
    auto* layout = new QHBoxLayout(badge);
    layout->setContentsMargins(10, 4, 10, 4);
    layout->setSpacing(8);
    auto* count = new QLabel(QStringLiteral("0"), badge);
    count->setObjectName(name);
    count->setAlignment(Qt::AlignCenter);
    count->setMinimumSize(28, 28);
    count->setStyleSheet(QStringLiteral("background-color: %1; color: %2; border-radius: 14px; "
                                        "font-weight: 700; padding: 0px 6px;")
                             .arg(color.name(), color::onPrimary.name()));
    layout->addWidget(count);
    auto* text = new QLabel(label, badge);
    layout->addWidget(text);
    row->addWidget(badge);
    return count;
}

}  // namespace

// 90 gets past the first test and gives 90 / 60 = 1 minute; 5400 gets past both and gives 5400 /
// 3600 = 1 hour.
QString SyncPolicyStatus::intervalLabel(int64_t seconds) {
    if (seconds < 60) return QString::number(seconds) + QStringLiteral(" ثانية");
    if (seconds < 3600) return QString::number(seconds / 60) + QStringLiteral(" دقيقة");
    return QString::number(seconds / 3600) + QStringLiteral(" ساعة");
}

SyncPolicyStatus::SyncPolicyStatus(OutboxReads& outbox, SyncEngine* sync, QWidget* parent)
    : QWidget(parent), outbox_(outbox), sync_(sync) {
    setObjectName(QStringLiteral("syncStatusCard"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* card = new Card(this);
    outer->addWidget(card);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(20, 16, 20, 16);
    row->setSpacing(16);

    disc_ = new QLabel(card);
    disc_->setObjectName(QStringLiteral("syncStatusDisc"));
    row->addWidget(disc_, 0, Qt::AlignVCenter);
    // Without an engine this call alone sets the disc's look; with one it lasts until the first
    // statusStream signal.
    showStatus(SyncEngineStatus::idle);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* title = new QLabel(QStringLiteral("المزامنة الشاملة"), card);
    title->setStyleSheet(QStringLiteral("font-weight: 700;"));
    texts->addWidget(title);
    policyLine_ = new QLabel(card);
    policyLine_->setObjectName(QStringLiteral("syncPolicyLine"));
    policyLine_->setProperty("textStyle", "secondary");
    texts->addWidget(policyLine_);
    row->addLayout(texts, 1);

    pending_ = addBadge(row, QStringLiteral("قيد الإرسال"), color::brightBlue,
                        QStringLiteral("pendingCount"), card);
    failed_ =
        addBadge(row, QStringLiteral("فاشلة"), color::danger, QStringLiteral("failedCount"), card);
    conflicts_ = addBadge(row, QStringLiteral("تعارض"), color::warning,
                          QStringLiteral("conflictCount"), card);

    syncButton_ = new BusyButton(QStringLiteral("مزامنة الآن"), glyph::sync, card);
    syncButton_->setObjectName(QStringLiteral("syncNowButton"));
    connect(syncButton_, &QPushButton::clicked, this, &SyncPolicyStatus::syncNow);
    row->addWidget(syncButton_, 0, Qt::AlignVCenter);

    // Only what the engine reports from now on counts: it keeps no status for newcomers here.
    if (sync_) connect(sync_, &SyncEngine::statusStream, this, &SyncPolicyStatus::showStatus);
    syncButton_->setEnabled(sync_ != nullptr);
    // Needs policyLine_ and the three badges, so it stays after their creation.
    refresh();
    // Any writer's outbox row, or the sync's, changes the counts.
    connect(outbox_.watchChanges(this), &db::WatchBase::changed, this,
            &SyncPolicyStatus::refreshCounts);
}

void SyncPolicyStatus::showStatus(SyncEngineStatus status) {
    // Green stands for online alone; every other status, idle included, gets the orange cloud.
    const bool online = status == SyncEngineStatus::online;
    const QColor color = online ? color::success : color::warning;
    disc_->setText(glyphText(online ? glyph::cloudDone : glyph::cloudSync));
    disc_->setProperty("online", online);
    disc_->setFont(iconFont(26));
    disc_->setAlignment(Qt::AlignCenter);
    disc_->setFixedSize(52, 52);
    // The shade carries its own alpha, which QColor::name() would leave out, so the four channels
    // are written separately.
    const QColor ground = lightShade(color);
    disc_->setStyleSheet(QStringLiteral("background-color: rgba(%1, %2, %3, %4); color: %5; "
                                        "border-radius: 26px;")
                             .arg(ground.red())
                             .arg(ground.green())
                             .arg(ground.blue())
                             .arg(ground.alpha())
                             .arg(color.name()));
}

void SyncPolicyStatus::refresh() {
    // A missing engine and a switched-off one give the same line; the null test has to come first.
    if (!sync_ || !sync_->enabled()) {
        policyLine_->setText(QStringLiteral("متوقفة — الحركات محفوظة محليًا"));
    } else {
        policyLine_->setText(QStringLiteral("تلقائية كل ") +
                             SyncPolicyStatus::intervalLabel(sync_->interval().count()));
    }
    refreshCounts();
}

void SyncPolicyStatus::refreshCounts() {
    // The read captures the outbox pointer, not the widget, so it touches no label.
    OutboxReads* outbox = &outbox_;
    const auto show = [this](const QueueSummary& summary) {
        pending_->setText(QString::number(summary.pending));
        failed_->setText(QString::number(summary.failed));
        conflicts_->setText(QString::number(summary.conflicts));
    };
    // On an error the badges take the counts of an empty summary instead of keeping the earlier
    // ones.
    runLatest(
        this, counts_, [outbox] { return outbox->queueSummary(); }, show,
        [show](const QString&) { show(QueueSummary{}); });
}

void SyncPolicyStatus::syncNow() {
    if (busy_ || !sync_) return;
    busy_ = true;
    syncButton_->setBusy(true);
    // As a child of this widget the watcher goes when the widget does, so the callback cannot
    // reach a destroyed status row.
    auto* watcher = new QFutureWatcher<void>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        // The watcher is still delivering its signal here, so it must not be deleted at once.
        watcher->deleteLater();
        busy_ = false;
        syncButton_->setBusy(false);
        refresh();
    });
    // Set after the connection, so that a future that finishes at once is still noticed. Its
    // result is not looked at: a cancelled one releases the button as well.
    watcher->setFuture(sync_->syncNow(true));
}

}  // namespace tavro::ui
