#pragma once

#include "core/async.h"
#include "core/sync/sync_engine.h"
#include "features/operations/system/outbox_reads.h"

#include <QString>
#include <QWidget>

#include <cstdint>

class QLabel;

namespace tavro::ui {

class BusyButton;

// One row of the settings page: the engine's last reported status as a disc, the policy line,
// the outbox counts, read again after every write to the outbox, and "مزامنة الآن". Without an
// engine the disc stays orange and the button disabled; the counts are the outbox's all the same.
class SyncPolicyStatus : public QWidget {
    Q_OBJECT
  public:
    SyncPolicyStatus(OutboxReads& outbox, SyncEngine* sync, QWidget* parent = nullptr);

    // The policy line's interval: "<n> ثانية" below a minute, whole minutes "<n> دقيقة" below an
    // hour, whole hours "<n> ساعة" from then on (remainders dropped).
    static QString intervalLabel(int64_t seconds);

    // Reads the policy line and the counts again.
    void refresh();
    void refreshCounts();
    bool isBusy() const { return busy_; }

  private:
    void showStatus(SyncEngineStatus status);
    void syncNow();

    OutboxReads& outbox_;
    SyncEngine* sync_;
    bool busy_ = false;
    // Only the newest count read may fill the badges.
    LatestRequest counts_;
    QLabel* disc_;
    QLabel* policyLine_;
    QLabel* pending_;
    QLabel* failed_;
    QLabel* conflicts_;
    BusyButton* syncButton_;
};

}  // namespace tavro::ui
