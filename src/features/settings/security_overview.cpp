/*
 * Shows the state of the local database and its backups as a row of cards, and loads that state in
 * the background of the page. A reload takes a request number, waits at the shared gate until the
 * database is free, and then fetches the integrity result and the file list as one job. The answer
 * fills the three value cards together, and a failure puts them back to their starting texts. The
 * fourth card is fixed text with the refresh button, which starts the same reload as the
 * constructor.
 */
#include "features/settings/security_overview.h"

#include "core/async.h"
#include "features/operations/operations_repository.h"
#include "features/operations/system/backup_service.h"
#include "features/settings/backup_files.h"
#include "ui/card.h"
#include "ui/icon_button.h"
#include "ui/icons.h"
#include "ui/screen_parts.h"
#include "ui/theme.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace tavro::ui {

namespace {

const QColor kIndigo = QColor::fromRgba(0xFF3F51B5);
const QColor kBlue = QColor::fromRgba(0xFF1E6FD9);

// The whole result of one load, so that the three cards are filled from the same moment.
struct OverviewStatus {
    QString integrity;
    std::vector<BackupFile> files;
};

// A label that cuts its text with an ellipsis when the card is too narrow.
class ElidedLabel : public QLabel {
  public:
    using QLabel::QLabel;
    // The label's own text() may be cut, so the uncut text is kept apart; the tooltip shows it in
    // full.
    void setFullText(const QString& text) {
        full_ = text;
        setToolTip(text);
        relayout();
    }
    QString fullText() const { return full_; }
    // A label without word wrap normally asks for the full width of its text. A minimum of 20 lets
    // the card shrink below that, which is what makes eliding take place.
    QSize minimumSizeHint() const override { return {20, QLabel::minimumSizeHint().height()}; }

  protected:
    // Cuts again from full_ on every resize. Starting from the shown text would never bring back
    // what an earlier, narrower width removed.
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        relayout();
    }

  private:
    // Before the first layout width() is provisional; the resize that follows corrects the cut.
    void relayout() { setText(fontMetrics().elidedText(full_, Qt::ElideRight, width())); }
    QString full_;
};

}  // namespace

// The repository and the gate are held by reference and must outlive this widget. The row layout
// has to exist before addIndicator() is called, because that method adds its card to layout().
SecurityOverview::SecurityOverview(OperationsRepository& operations, DatabaseJobGate& gate,
                                   QWidget* parent)
    : QWidget(parent), operations_(operations), gate_(gate) {
    setObjectName(QStringLiteral("securityOverview"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    integrity_ = addIndicator(glyph::storage, QStringLiteral("سلامة SQLite"),
                              QStringLiteral("integrityValue"));
    lastBackup_ = addIndicator(glyph::backup, QStringLiteral("آخر نسخة احتياطية"),
                               QStringLiteral("lastBackupValue"));
    count_ = addIndicator(glyph::inventory, QStringLiteral("عدد النسخ المحفوظة"),
                          QStringLiteral("backupCountValue"));

    auto* policy = new Card(this);
    auto* policyRow = new QHBoxLayout(policy);
    policyRow->setContentsMargins(16, 14, 12, 14);
    policyRow->setSpacing(12);
    policyRow->addWidget(iconDisc(glyph::shield, color::success, 44, policy), 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* grey = new QLabel(QStringLiteral("سياسة الحماية"), policy);
    grey->setProperty("textStyle", "secondary");
    auto* bold = new QLabel(QStringLiteral("نسخ يومي + فحص قبل الاستعادة"), policy);
    bold->setStyleSheet(QStringLiteral("font-weight: 700;"));
    bold->setWordWrap(true);
    texts->addWidget(grey);
    texts->addWidget(bold);
    policyRow->addLayout(texts, 1);
    auto* refresh = new IconButton(glyph::refresh, QStringLiteral("تحديث المؤشرات"), policy);
    refresh->setObjectName(QStringLiteral("refreshOverviewButton"));
    connect(refresh, &IconButton::clicked, this, &SecurityOverview::reload);
    policyRow->addWidget(refresh, 0, Qt::AlignVCenter);
    row->addWidget(policy, 1);

    // reload() does not touch the cards until it has an answer, so these texts stand during the
    // first check.
    setIndicator(integrity_, QStringLiteral("جارٍ الفحص…"), color::warning);
    setIndicator(lastBackup_, QStringLiteral("لا توجد نسخة"), color::warning);
    setIndicator(count_, QStringLiteral("0 نسخة"), kBlue);
    reload();
}

// The value label is created as an ElidedLabel but stored as a QLabel, since its type is known
// only in this source file. setIndicator() and the text getters cast it back unchecked, so an
// Indicator must come from here.
SecurityOverview::Indicator SecurityOverview::addIndicator(char16_t glyph, const QString& title,
                                                           const QString& name) {
    auto* card = new Card(this);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(16, 14, 16, 14);
    row->setSpacing(12);
    auto* disc = iconDisc(glyph, color::primary, 44, card);
    row->addWidget(disc, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* label = new QLabel(title, card);
    label->setProperty("textStyle", "secondary");
    auto* value = new ElidedLabel(card);
    value->setObjectName(name);
    value->setStyleSheet(QStringLiteral("font-weight: 700; font-size: 15px;"));
    texts->addWidget(label);
    texts->addWidget(value);
    row->addLayout(texts, 1);
    static_cast<QHBoxLayout*>(layout())->addWidget(card, 1);
    return {disc, value};
}

// Colors the disc's glyph with the given color and its ground with a light shade of it. The ground
// is written as rgba because QColor::name() would drop the alpha. The radius is half the width, so
// a disc 44 wide gets 22 and is round.
void SecurityOverview::setIndicator(const Indicator& indicator, const QString& value,
                                    const QColor& color) {
    static_cast<ElidedLabel*>(indicator.value)->setFullText(value);
    const QColor ground = lightShade(color);
    indicator.disc->setStyleSheet(QStringLiteral("background-color: rgba(%1, %2, %3, %4); "
                                                 "color: %5; border-radius: %6px;")
                                      .arg(ground.red())
                                      .arg(ground.green())
                                      .arg(ground.blue())
                                      .arg(ground.alpha())
                                      .arg(color.name())
                                      .arg(indicator.disc->width() / 2));
}

// The failure path of reload(): values from an earlier load are replaced and do not stay on as if
// they were current.
void SecurityOverview::showMissing() {
    setIndicator(integrity_, QStringLiteral("جارٍ الفحص…"), color::warning);
    setIndicator(lastBackup_, QStringLiteral("لا توجد نسخة"), color::warning);
    setIndicator(count_, QStringLiteral("0 نسخة"), kBlue);
}

void SecurityOverview::reload() {
    // The number is taken when the reload is asked for, not when the gate opens. If two requests
    // waiting at the gate hold numbers 4 and 5, the callback with 4 finds itself outdated and
    // returns, and only 5 starts a check.
    const uint64_t asked = load_.next();
    // The job captures this pointer and not the widget, so it touches no user interface state.
    OperationsRepository* operations = &operations_;
    gate_.whenFree([this, asked, operations] {
        // Reloads asked while the database was busy: only the newest one checks.
        if (!load_.isNewest(asked)) return;
        runLatest(
            this, load_,
            [operations] {
                OverviewStatus status;
                status.integrity = operations->backup().checkLocalIntegrity();
                status.files = describeBackupFiles(operations->backup().backupFiles());
                return status;
            },
            [this](const OverviewStatus& status) {
                // SQLite reports "ok" for a sound database; any other text, an empty one included,
                // shows the warning.
                const bool sound = status.integrity == QLatin1String("ok");
                setIndicator(integrity_,
                             sound ? QStringLiteral("سليمة") : QStringLiteral("تحتاج مراجعة"),
                             sound ? color::success : color::warning);
                // The empty case needs its own branch: max_element would return end(), which must
                // not be dereferenced.
                if (status.files.empty()) {
                    setIndicator(lastBackup_, QStringLiteral("لا توجد نسخة"), color::warning);
                } else {
                    // Picks the latest by modification time, so the card does not depend on the
                    // order of the list.
                    const auto latest = std::max_element(
                        status.files.begin(), status.files.end(), [](const auto& a, const auto& b) {
                            return a.modifiedMicros < b.modifiedMicros;
                        });
                    setIndicator(lastBackup_, SecurityOverview::date(latest->modifiedMicros),
                                 kIndigo);
                }
                setIndicator(count_, QString::number(status.files.size()) + QStringLiteral(" نسخة"),
                             kBlue);
            },
            [this](const QString&) { showMissing(); });
    });
}

// Microseconds since the epoch are cut to milliseconds before the conversion. For example,
// 1700000000000000 becomes 1700000000000 ms and reads "14/11/2023  22:13" where local time is UTC.
QString SecurityOverview::date(int64_t micros) {
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(micros / 1000).toLocalTime();
    return local.toString(QStringLiteral("dd/MM/")) + QString::number(local.date().year()) +
           QStringLiteral("  ") + local.toString(QStringLiteral("HH:mm"));
}

// This getter and the two below return the uncut text, so their result does not vary with the
// card's width.
QString SecurityOverview::integrityText() const {
    return static_cast<ElidedLabel*>(integrity_.value)->fullText();
}
QString SecurityOverview::lastBackupText() const {
    return static_cast<ElidedLabel*>(lastBackup_.value)->fullText();
}
QString SecurityOverview::backupCountText() const {
    return static_cast<ElidedLabel*>(count_.value)->fullText();
}

}  // namespace tavro::ui
