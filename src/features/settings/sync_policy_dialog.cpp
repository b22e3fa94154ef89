/*
 * Edits the automatic sync policy in a form, stores it as text settings and hands the same values
 * to the sync engine. The constructor copies a SyncPolicy into the controls, policy() reads them
 * back, and save() takes one snapshot for both the write and the engine. The switches hold their
 * own values, while the interval lives in intervalSeconds_, so that a stored value the list does
 * not offer survives. The engine's update is passed to submit() as the callback after the write.
 */
#include "features/settings/sync_policy_dialog.h"

#include "core/sync/sync_engine.h"
#include "features/operations/operations_repository.h"
#include "features/operations/system/settings_service.h"
#include "ui/icons.h"
#include "ui/screen_parts.h"
#include "ui/switch_button.h"

#include <QComboBox>
#include <QVBoxLayout>

namespace tavro::ui {

namespace {
QString flag(bool on) {
    return on ? QStringLiteral("true") : QStringLiteral("false");
}
}  // namespace

const std::vector<SyncIntervalChoice>& syncIntervalChoices() {
    // Built on the first call and kept for the rest of the run, so callers may hold the reference.
    // The combo box lists the entries in this order and keeps the seconds as item data, so a label
    // can be reworded without touching stored values.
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
    : FormDialog(QStringLiteral("سياسة المزامنة التلقائية"), glyph::syncLock, parent),
      operations_(operations),
      sync_(sync),
      intervalSeconds_(policy.interval.count()) {
    setObjectName(QStringLiteral("syncPolicyDialog"));
    setSaveText(QStringLiteral("حفظ وتطبيق"), glyph::save);
    enabled_ =
        addSwitch(QStringLiteral("تشغيل المزامنة التلقائية"), QStringLiteral("syncEnabledSwitch"),
                  QStringLiteral("تبقى جميع الحركات محفوظة محليًا عند إيقافها."));
    onStart_ = addSwitch(QStringLiteral("المزامنة عند تشغيل البرنامج"),
                         QStringLiteral("syncOnStartSwitch"));
    retryFailed_ = addSwitch(QStringLiteral("إعادة محاولة العمليات الفاشلة تلقائيًا"),
                             QStringLiteral("syncRetryFailedSwitch"));

    interval_ = addCombo(QStringLiteral("الفترة بين محاولات المزامنة"),
                         QStringLiteral("syncIntervalCombo"));
    int current = -1;
    for (const SyncIntervalChoice& choice : syncIntervalChoices()) {
        // count() before addItem() is the index the entry is about to get: for a stored 300 three
        // entries are already there, so current becomes 3. With 45 nothing matches and it stays
        // -1.
        if (choice.seconds == intervalSeconds_) current = interval_->count();
        interval_->addItem(choice.label, QVariant::fromValue<qlonglong>(choice.seconds));
    }
    // A stored value that is none of the choices shows no choice and is saved as it is.
    interval_->setCurrentIndex(current);
    // activated comes from a user's choice, not from setCurrentIndex(), so filling the list leaves
    // intervalSeconds_ as stored.
    connect(interval_, &QComboBox::activated, this,
            [this](int index) { intervalSeconds_ = interval_->itemData(index).toLongLong(); });
    body()->addWidget(infoCard(glyph::info,
                               QStringLiteral("تشمل السياسة المنتجات والتصنيفات والعملاء والموردين "
                                              "والفواتير والدفعات والمخزون والمصروفات والمستخدمين "
                                              "والصلاحيات."),
                               QStringLiteral("syncPolicyInfo"), bodyWidget()));

    enabled_->setChecked(policy.enabled);
    onStart_->setChecked(policy.syncOnStart);
    retryFailed_->setChecked(policy.retryFailed);
    const auto follow = [this](bool on) {
        for (QWidget* control :
             {static_cast<QWidget*>(onStart_), static_cast<QWidget*>(retryFailed_),
              static_cast<QWidget*>(interval_)})
            control->setEnabled(on);
    };
    // The switches were set before the connection below, so the first state has to be applied by
    // hand. Disabled controls keep their values, and policy() still reads them.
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
    // The write captures the repository and a copy of the values, not the dialog, so it reads no
    // control. The repository must outlive it.
    OperationsRepository* operations = &operations_;
    submit([operations, values] { operations->settings().setSettings(values); },
           [this, chosen] {
               if (!sync_) return;
               // The engine takes the interval first and then three flags in a row; swapping two
               // of them would still compile.
               sync_->configure(chosen.interval, chosen.enabled, chosen.syncOnStart,
                                chosen.retryFailed);
               // Started, not awaited: a cycle that hangs on the network ends by the client's
               // own time limit, and the policy is applied already.
               if (chosen.enabled) sync_->syncNow(true);
           });
}

}  // namespace tavro::ui
