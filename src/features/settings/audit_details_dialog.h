#pragma once

#include "core/database/app_database.h"

#include <QDialog>

namespace tavro {

// One audit entry's details as selectable text, with one button that closes the dialog; it
// deletes itself when closed.
class AuditDetailsDialog : public QDialog {
    Q_OBJECT
  public:
    AuditDetailsDialog(const LocalAuditLog& row, QWidget* parent);
};

}  // namespace tavro
