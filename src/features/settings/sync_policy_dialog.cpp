#include "features/settings/sync_policy_dialog.h"

#include "core/async.h"
#include "core/sync/sync_engine.h"
#include "features/operations/operations_repository.h"
#include "features/operations/system/settings_service.h"
#include "features/settings/settings_parts.h"
#include "ui/error_text.h"
#include "ui/icons.h"
#include "ui/switch_button.h"
#include "ui/theme.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavro::ui {

namespace {
QString flag(bool on) {
    return on ? QStringLiteral("true") : QStringLiteral("false");
}
}  // namespace

const std::vector<SyncIntervalChoice>& syncIntervalChoices() {
    static const std::vector<SyncIntervalChoice> choices{
        {15, QStringLiteral("كل 15 ثانية")},   {30, QStringLiteral("كل 30 ثانية")},
        {60, QStringLiteral("كل دقيقة")},      {300, QStringLiteral("كل 5 دقائق")},
        {900, QStringLiteral("كل 15 دقيقة")},  {1800, QStringLiteral("كل 30 دقيقة")},
        {3600, QStringLiteral("كل ساعة")},     {21600, QStringLiteral("كل 6 ساعات")},
        {86400, QStringLiteral("كل 24 ساعة")},
    };
    return choices;
}

SyncPolicyDialog::SyncPolicyDialog(OperationsRepository& operations, SyncEngine* sync,
                                   const SyncPolicy& policy, QWidget* parent)
    : QDialog(parent),
      operations_(operations),
      sync_(sync),
      intervalSeconds_(policy.interval.count()) {
    setObjectName(QStringLiteral("syncPolicyDialog"));
    const QString title = QStringLiteral("سياسة المزامنة التلقائية");
    setWindowTitle(title);
    setModal(true);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 22, 24, 18);
    outer->setSpacing(14);
    outer->addLayout(dialogTitle(settings_glyph::syncLock, title, this));

    auto* content = new QWidget(this);
    content->setFixedWidth(460);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(14);
    enabled_ = addSwitchRow(column, QStringLiteral("تشغيل المزامنة التلقائية"),
                            QStringLiteral("syncEnabledSwitch"), content,
                            QStringLiteral("تبقى جميع الحركات محفوظة محليًا عند إيقافها."));
    onStart_ = addSwitchRow(column, QStringLiteral("المزامنة عند تشغيل البرنامج"),
                            QStringLiteral("syncOnStartSwitch"), content);
    retryFailed_ = addSwitchRow(column, QStringLiteral("إعادة محاولة العمليات الفاشلة تلقائيًا"),
                                QStringLiteral("syncRetryFailedSwitch"), content);

    auto* intervalLabel = new QLabel(QStringLiteral("الفترة بين محاولات المزامنة"), content);
    intervalLabel->setProperty("textStyle", "fieldLabel");
    column->addWidget(intervalLabel);
    interval_ = new QComboBox(content);
    interval_->setObjectName(QStringLiteral("syncIntervalCombo"));
    interval_->setAccessibleName(intervalLabel->text());
    intervalLabel->setBuddy(interval_);
    int current = -1;
    for (const SyncIntervalChoice& choice : syncIntervalChoices()) {
        if (choice.seconds == intervalSeconds_) current = interval_->count();
        interval_->addItem(choice.label, QVariant::fromValue<qlonglong>(choice.seconds));
    }
    // A stored value that is none of the choices shows no choice and is saved as it is.
    interval_->setCurrentIndex(current);
    connect(interval_, &QComboBox::activated, this,
            [this](int index) { intervalSeconds_ = interval_->itemData(index).toLongLong(); });
    column->addWidget(interval_);
    column->addWidget(infoCard(settings_glyph::info,
                               QStringLiteral("تشمل السياسة المنتجات والتصنيفات والعملاء والموردين "
                                              "والفواتير والدفعات والمخزون والمصروفات والمستخدمين "
                                              "والصلاحيات."),
                               QStringLiteral("syncPolicyInfo"), content));
    outer->addWidget(content);

    error_ = new ErrorText(this);
    error_->setObjectName(QStringLiteral("syncPolicyError"));
    error_->setFixedWidth(460);
    outer->addWidget(error_);

    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    auto* cancel = textButton(QStringLiteral("إلغاء"), QStringLiteral("cancelButton"), this);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    actions->addWidget(cancel);
    auto* save = new QPushButton(QStringLiteral("حفظ وتطبيق"), this);
    save->setObjectName(QStringLiteral("saveButton"));
    save->setIcon(glyphIcon(settings_glyph::save, color::onPrimary, 18));
    save->setDefault(true);
    connect(save, &QPushButton::clicked, this, &SyncPolicyDialog::save);
    actions->addWidget(save);
    outer->addLayout(actions);

    enabled_->setChecked(policy.enabled);
    onStart_->setChecked(policy.syncOnStart);
    retryFailed_->setChecked(policy.retryFailed);
    const auto follow = [this](bool on) {
        for (QWidget* control :
             {static_cast<QWidget*>(onStart_), static_cast<QWidget*>(retryFailed_),
              static_cast<QWidget*>(interval_)})
            control->setEnabled(on);
    };
    follow(policy.enabled);
    connect(enabled_, &SwitchButton::toggled, this, follow);
}

SyncPolicy SyncPolicyDialog::policy() const {
    SyncPolicy policy;
    policy.enabled = enabled_->isChecked();
    policy.syncOnStart = onStart_->isChecked();
    policy.retryFailed = retryFailed_->isChecked();
    policy.interval = std::chrono::seconds(intervalSeconds_);
    return policy;
}

void SyncPolicyDialog::save() {
    const SyncPolicy chosen = policy();
    const SettingValues values{
        {sync_policy_key::kEnabled, flag(chosen.enabled)},
        {sync_policy_key::kOnStart, flag(chosen.syncOnStart)},
        {sync_policy_key::kInterval, QString::number(chosen.interval.count())},
        {sync_policy_key::kRetryFailed, flag(chosen.retryFailed)},
    };
    error_->clearError();
    OperationsRepository* operations = &operations_;
    runAsync(
        this, [operations, values] { operations->settings().setSettings(values); },
        [this, chosen] {
            if (sync_) {
                sync_->configure(chosen.interval, chosen.enabled, chosen.syncOnStart,
                                 chosen.retryFailed);
                // Started, not awaited: a cycle that hangs on the network ends by the
                // client's own time limit, and the policy is applied already.
                if (chosen.enabled) sync_->syncNow(true);
            }
            accept();
        },
        [this](const QString& error) { error_->showError(error); });
}

}  // namespace tavro::ui
