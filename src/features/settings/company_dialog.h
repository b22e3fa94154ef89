#pragma once

#include "ui/form_dialog.h"

#include <QString>
#include <QStringList>

class QComboBox;
class QLineEdit;

namespace tavro {
class OperationsRepository;
class SettingsService;
}  // namespace tavro

namespace tavro::ui {

class SwitchButton;

// The seven settings the receipts and the printer use, as the dialog shows them.
struct CompanySettings {
    QString companyName;
    QString taxNumber;
    QString companyAddress;
    QString printerName;
    bool directPrint = false;
    bool openCashDrawer = false;
    bool cutPaper = false;
    bool operator==(const CompanySettings&) const = default;

    // Reads the keys one after the other; an absent key takes its default, a stored empty text
    // stays empty, and a switch is on only for the exact text "true".
    static CompanySettings read(SettingsService& settings);
};

// "بيانات المنشأة والطابعة": edits the company and printer settings. The printer field offers
// the system's printers and takes any name typed in.
class CompanyDialog : public FormDialog {
    Q_OBJECT
  public:
    CompanyDialog(OperationsRepository& operations, const CompanySettings& settings,
                  const QStringList& printers, QWidget* parent = nullptr);

  private:
    void save() override;

    OperationsRepository& operations_;
    QLineEdit* companyName_;
    QLineEdit* taxNumber_;
    QLineEdit* companyAddress_;
    QComboBox* printer_;
    SwitchButton* directPrint_;
    SwitchButton* openCashDrawer_;
    SwitchButton* cutPaper_;
};

}  // namespace tavro::ui
