#include "features/settings/company_dialog.h"

#include "core/async.h"
#include "features/operations/operations_repository.h"
#include "features/operations/system/settings_service.h"
#include "features/settings/settings_parts.h"
#include "ui/error_text.h"
#include "ui/form_field.h"
#include "ui/switch_button.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavro::ui {

namespace {

const QString kCompanyName = QStringLiteral("company_name");
const QString kTaxNumber = QStringLiteral("tax_number");
const QString kCompanyAddress = QStringLiteral("company_address");
const QString kPrinterName = QStringLiteral("printer_name");
const QString kDirectPrint = QStringLiteral("direct_print");
const QString kOpenCashDrawer = QStringLiteral("open_cash_drawer");
const QString kCutPaper = QStringLiteral("cut_paper");

QString flag(bool on) {
    return on ? QStringLiteral("true") : QStringLiteral("false");
}

QLineEdit* addField(QVBoxLayout* column, const QString& label, const QString& name,
                    const QString& text, QWidget* parent) {
    auto* field = new FormField(label, name, parent);
    field->edit()->setText(text);
    column->addWidget(field);
    return field->edit();
}

}  // namespace

CompanySettings CompanySettings::read(SettingsService& settings) {
    CompanySettings out;
    out.companyName = settings.getSetting(kCompanyName).value_or(QStringLiteral("تافرو POS"));
    out.taxNumber = settings.getSetting(kTaxNumber).value_or(QString());
    out.companyAddress = settings.getSetting(kCompanyAddress).value_or(QString());
    out.printerName = settings.getSetting(kPrinterName).value_or(QString());
    out.directPrint = settings.getSetting(kDirectPrint) == QStringLiteral("true");
    out.openCashDrawer = settings.getSetting(kOpenCashDrawer) == QStringLiteral("true");
    out.cutPaper = settings.getSetting(kCutPaper) == QStringLiteral("true");
    return out;
}

CompanyDialog::CompanyDialog(OperationsRepository& operations, const CompanySettings& settings,
                             const QStringList& printers, QWidget* parent)
    : QDialog(parent), operations_(operations) {
    setObjectName(QStringLiteral("companyDialog"));
    const QString title = QStringLiteral("بيانات المنشأة والطابعة");
    setWindowTitle(title);
    setModal(true);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 22, 24, 18);
    outer->setSpacing(14);
    outer->addLayout(dialogTitle(settings_glyph::store, title, this));

    auto* content = new QWidget(this);
    content->setFixedWidth(460);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(14);
    companyName_ = addField(column, QStringLiteral("اسم المنشأة"),
                            QStringLiteral("companyNameField"), settings.companyName, content);
    taxNumber_ = addField(column, QStringLiteral("الرقم الضريبي"), QStringLiteral("taxNumberField"),
                          settings.taxNumber, content);
    companyAddress_ =
        addField(column, QStringLiteral("العنوان"), QStringLiteral("companyAddressField"),
                 settings.companyAddress, content);

    auto* printerLabel = new QLabel(QStringLiteral("اسم طابعة Windows"), content);
    printerLabel->setProperty("textStyle", "fieldLabel");
    column->addWidget(printerLabel);
    printer_ = new QComboBox(content);
    printer_->setObjectName(QStringLiteral("printerNameCombo"));
    printer_->setEditable(true);
    printer_->setInsertPolicy(QComboBox::NoInsert);
    printer_->addItems(printers);
    printer_->setEditText(settings.printerName);
    printer_->lineEdit()->setObjectName(QStringLiteral("printerNameField"));
    printer_->setAccessibleName(printerLabel->text());
    printerLabel->setBuddy(printer_);
    column->addWidget(printer_);

    directPrint_ = addSwitchRow(column, QStringLiteral("طباعة مباشرة بعد البيع"),
                                QStringLiteral("directPrintSwitch"), content);
    openCashDrawer_ = addSwitchRow(column, QStringLiteral("فتح درج النقد بعد الطباعة"),
                                   QStringLiteral("openCashDrawerSwitch"), content);
    cutPaper_ = addSwitchRow(column, QStringLiteral("قص الورق تلقائيًا (ESC/POS)"),
                             QStringLiteral("cutPaperSwitch"), content);
    directPrint_->setChecked(settings.directPrint);
    openCashDrawer_->setChecked(settings.openCashDrawer);
    cutPaper_->setChecked(settings.cutPaper);
    outer->addWidget(content);

    error_ = new ErrorText(this);
    error_->setObjectName(QStringLiteral("companyError"));
    error_->setFixedWidth(460);
    outer->addWidget(error_);

    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    auto* cancel = textButton(QStringLiteral("إلغاء"), QStringLiteral("cancelButton"), this);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    actions->addWidget(cancel);
    auto* save = new QPushButton(QStringLiteral("حفظ"), this);
    save->setObjectName(QStringLiteral("saveButton"));
    save->setDefault(true);
    connect(save, &QPushButton::clicked, this, &CompanyDialog::save);
    actions->addWidget(save);
    outer->addLayout(actions);
    companyName_->setFocus();
}

void CompanyDialog::save() {
    const SettingValues values{
        {kCompanyName, companyName_->text().trimmed()},
        {kTaxNumber, taxNumber_->text().trimmed()},
        {kCompanyAddress, companyAddress_->text().trimmed()},
        {kPrinterName, printer_->currentText().trimmed()},
        {kDirectPrint, flag(directPrint_->isChecked())},
        {kOpenCashDrawer, flag(openCashDrawer_->isChecked())},
        {kCutPaper, flag(cutPaper_->isChecked())},
    };
    error_->clearError();
    OperationsRepository* operations = &operations_;
    runAsync(
        this, [operations, values] { operations->settings().setSettings(values); },
        [this] { accept(); }, [this](const QString& error) { error_->showError(error); });
}

}  // namespace tavro::ui
