#pragma once

#include "core/async.h"
#include "features/operations/system/audit_reads.h"
#include "features/settings/audit_log_model.h"

#include <QDateTime>
#include <QString>
#include <QWidget>

#include <optional>
#include <stop_token>

class QComboBox;
class QLabel;
class QLineEdit;
class QListView;
class QStackedWidget;

namespace tavro {

class OperationsRepository;

namespace db {
class WatchBase;
}

class AuditLogListModel;

// The settings page's audit log: the newest entries, narrowed by action and a search text, and
// one entry's details in a dialog. It only reads.
class AuditLogPanel : public QWidget {
    Q_OBJECT
  public:
    explicit AuditLogPanel(OperationsRepository& operations, QWidget* parent = nullptr);
    ~AuditLogPanel() override;

    // The filter that the search field and the action drop-down give now.
    AuditLogFilter filter() const;

  private:
    void logChanged();
    void refresh();
    void showMatches(AuditLogMatches matches);
    void openDetails(const LocalAuditLog& row);

    AuditReads& reads_;
    QLineEdit* search_ = nullptr;
    QComboBox* action_ = nullptr;
    QStackedWidget* body_ = nullptr;
    QLabel* empty_ = nullptr;
    QListView* list_ = nullptr;
    AuditLogListModel* model_ = nullptr;
    db::WatchBase* watch_ = nullptr;

    // The answer shown is the latest one asked for; an older read still running is stopped.
    LatestRequest read_;
    std::stop_source running_;
    // The last answer that saw the whole log as it stands: a narrower filter is answered from it.
    std::optional<AuditLogMatches> whole_;
    uint64_t logVersion_ = 0;
};

}  // namespace tavro
