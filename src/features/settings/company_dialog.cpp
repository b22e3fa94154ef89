/*
 * Loads the company and printer settings into a plain struct, shows them in a form and writes them
 * back. read() fills the struct, the constructor copies it into the fields, and save() gathers the
 * fields again and hands them to a job. Reading and saving share the key constants and the texts
 * for on and off, so both sides have to change together.
 */
#include "features/settings/company_dialog.h"

#include "features/operations/operations_repository.h"
#include "features/operations/system/settings_service.h"
#include "ui/icons.h"
#include "ui/switch_button.h"

#include <QComboBox>
#include <QLineEdit>

namespace tavro::ui {

namespace {

// Stored values are found by these texts. With a changed key, read() would miss what was saved
// before and fall back to its default.
const QString kCompanyName = QStringLiteral("company_name");
const QString kTaxNumber = QStringLiteral("tax_number");
const QString kCompanyAddress = QStringLiteral("company_address");
const QString kPrinterName = QStringLiteral("printer_name");
const QString kDirectPrint = QStringLiteral("direct_print");
const QString kOpenCashDrawer = QStringLiteral("open_cash_drawer");
const QString kCutPaper = QStringLiteral("cut_paper");

// Writes exactly the texts that read() compares with.
QString flag(bool on) {
    return on ? QStringLiteral("true") : QStringLiteral("false");
}

}  // namespace

CompanySettings CompanySettings::read(SettingsService& settings) {
    CompanySettings out;
    out.companyName = settings.getSetting(kCompanyName).value_or(QStringLiteral("تافرو POS"));
    out.taxNumber = settings.getSetting(kTaxNumber).value_or(QString());
    out.companyAddress = settings.getSetting(kCompanyAddress).value_or(QString());
    out.printerName = settings.getSetting(kPrinterName).value_or(QString());
    // Compares an optional with a text: an absent key is equal to no text, so the switch is off,
    // as it is for "1" or "TRUE".
    out.directPrint = settings.getSetting(kDirectPrint) == QStringLiteral("true");
    out.openCashDrawer = settings.getSetting(kOpenCashDrawer) == QStringLiteral("true");
    out.cutPaper = settings.getSetting(kCutPaper) == QStringLiteral("true");
    return out;
}

CompanyDialog::CompanyDialog(OperationsRepository& operations, const CompanySettings& settings,
                             const QStringList& printers, QWidget* parent)
    : FormDialog(QStringLiteral("بيانات المنشأة والطابعة"), glyph::store, parent),
      operations_(operations) {
    setObjectName(QStringLiteral("companyDialog"));
    companyName_ = addField(QStringLiteral("اسم المنشأة"), QStringLiteral("companyNameField"),
                            settings.companyName);
    taxNumber_ = addField(QStringLiteral("الرقم الضريبي"), QStringLiteral("taxNumberField"),
                          settings.taxNumber);
    companyAddress_ = addField(QStringLiteral("العنوان"), QStringLiteral("companyAddressField"),
                               settings.companyAddress);
    printer_ = addCombo(QStringLiteral("اسم طابعة Windows"), QStringLiteral("printerNameCombo"));
    printer_->setEditable(true);
    // Without this, pressing Enter in the field would add the typed name to the list of printers.
    printer_->setInsertPolicy(QComboBox::NoInsert);
    printer_->addItems(printers);
    // Must follow addItems(): filling an empty combo box selects its first entry, which would
    // replace the saved name with the first printer, even when the saved name is empty.
    printer_->setEditText(settings.printerName);
    // The line edit exists only because the combo box was made editable above.
    printer_->lineEdit()->setObjectName(QStringLiteral("printerNameField"));

    directPrint_ =
        addSwitch(QStringLiteral("طباعة مباشرة بعد البيع"), QStringLiteral("directPrintSwitch"));
    openCashDrawer_ = addSwitch(QStringLiteral("فتح درج النقد بعد الطباعة"),
                                QStringLiteral("openCashDrawerSwitch"));
    cutPaper_ =
        addSwitch(QStringLiteral("قص الورق تلقائيًا (ESC/POS)"), QStringLiteral("cutPaperSwitch"));
    directPrint_->setChecked(settings.directPrint);
    openCashDrawer_->setChecked(settings.openCashDrawer);
    cutPaper_->setChecked(settings.cutPaper);
    companyName_->setFocus();
}

void CompanyDialog::save() {
    // All seven values are written, changed or not, and are read from the widgets before the job
    // starts. Names lose their outer spaces, so "  Shop " is saved as "Shop". A cleared company
    // name is stored as an empty text, and read() then returns that and not its default. The combo
    // box's current text includes a name typed by hand.
    const SettingValues values{
        {kCompanyName, companyName_->text().trimmed()},
        {kTaxNumber, taxNumber_->text().trimmed()},
        {kCompanyAddress, companyAddress_->text().trimmed()},
        {kPrinterName, printer_->currentText().trimmed()},
        {kDirectPrint, flag(directPrint_->isChecked())},
        {kOpenCashDrawer, flag(openCashDrawer_->isChecked())},
        {kCutPaper, flag(cutPaper_->isChecked())},
    };
    // The job gets a pointer to the repository and a copy of the values, so it touches neither the
    // dialog nor its widgets; the repository must outlive it.
    OperationsRepository* operations = &operations_;
    submit([operations, values] { operations->settings().setSettings(values); });
}

}  // namespace tavro::ui
