#pragma once

#include "features/settings/backup_files.h"

#include <QDialog>
#include <QString>

#include <optional>
#include <vector>

class QListWidget;

namespace tavro::ui {

// "اختر نسخة للاستعادة": one option per backup file, newest first; choosing one closes the
// dialog with it.
class RestoreChooser : public QDialog {
    Q_OBJECT
  public:
    RestoreChooser(std::vector<BackupFile> files, QWidget* parent = nullptr);

    const std::optional<BackupFile>& chosen() const { return chosen_; }
    // Chooses the option at `row` as a click would.
    void choose(int row);

  private:
    std::vector<BackupFile> files_;
    std::optional<BackupFile> chosen_;
};

// A dialog with a title, a selectable text and "حسنًا"; opened at once, deleted when closed.
QDialog* showMessage(QWidget* parent, const QString& title, const QString& text);

// "تأكيد الاستعادة" with "إلغاء" and "استعادة آمنة"; accepted only by the latter.
QDialog* restoreConfirmation(QWidget* parent);

}  // namespace tavro::ui
