#pragma once

#include "core/sync/sync_policy.h"
#include "ui/form_dialog.h"

#include <QString>

#include <cstdint>
#include <vector>

class QComboBox;

namespace tavro {
class OperationsRepository;
class SyncEngine;
}  // namespace tavro

namespace tavro::ui {

class SwitchButton;

struct SyncIntervalChoice {
    int64_t seconds;
    QString label;
};

// The nine intervals the dialog offers, shortest first.
const std::vector<SyncIntervalChoice>& syncIntervalChoices();

// Edits the four sync settings and applies them to the running engine (none when the
// installation names no sync server: the settings are still saved).
class SyncPolicyDialog : public FormDialog {
    Q_OBJECT
  public:
    SyncPolicyDialog(OperationsRepository& operations, SyncEngine* sync, const SyncPolicy& policy,
                     QWidget* parent = nullptr);

    // The working values as the controls hold them now.
    SyncPolicy policy() const;

  private:
    void save() override;

    OperationsRepository& operations_;
    SyncEngine* sync_;
    // A stored interval that is none of the choices, kept while no choice is made.
    int64_t intervalSeconds_;
    SwitchButton* enabled_;
    SwitchButton* onStart_;
    SwitchButton* retryFailed_;
    QComboBox* interval_;
};

}  // namespace tavro::ui
