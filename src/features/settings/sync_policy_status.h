#pragma once

#include "core/async.h"
#include "core/sync/sync_engine.h"

#include <QString>
#include <QWidget>

#include <cstdint>

class QLabel;

namespace tavro::ui {

class BusyButton;

// One row of the settings page: the engine's last reported status as a disc, the policy line,
// the outbox counts and "مزامنة الآن". Without an engine the disc stays orange, the counts 0 and
// the button disabled.
class SyncPolicyStatus : public QWidget {
    Q_OBJECT
  public:
    explicit SyncPolicyStatus(SyncEngine* sync, QWidget* parent = nullptr);

    // The policy line's interval: "<n> ثانية" below a minute, whole minutes "<n> دقيقة" below an
    // hour, whole hours "<n> ساعة" from then on (remainders dropped).
    static QString intervalLabel(int64_t seconds);

    // Reads the policy line and the counts again.
    void refresh();
    bool isBusy() const { return busy_; }

  private:
    void showStatus(SyncEngineStatus status);
    void syncNow();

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
