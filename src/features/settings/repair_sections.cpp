/*
 * Two lists for repairs by hand: sync operations that failed and card payments awaiting
 * settlement. Both work alike: a watch delivers the current rows, showRows() turns them into list
 * rows, and a click starts an asynchronous job for the row's id. A finished job does not touch the
 * list; its effect shows when the watch reports the changed data. Errors leave through the failed
 * signal.
 */
#include "features/settings/repair_sections.h"

#include "core/async.h"
#include "core/domain/statuses.h"
#include "core/text/date_time_text.h"
#include "core/text/money_text.h"
#include "features/operations/operations_repository.h"
#include "features/operations/system/sync_repair_service.h"
#include "features/operations/trade/card_settlement_service.h"
#include "features/settings/action_list.h"
#include "ui/icons.h"
#include "ui/screen_parts.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavro::ui {

SyncErrorsSection::SyncErrorsSection(OperationsRepository& operations, QWidget* parent)
    : QWidget(parent), operations_(operations) {
    setObjectName(QStringLiteral("syncErrorsSection"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto* heading = new QHBoxLayout;
    heading->addWidget(sectionHeading(QStringLiteral("أخطاء المزامنة"), this));
    heading->addStretch(1);
    auto* retryAll =
        textButton(QStringLiteral("إعادة محاولة الكل"), QStringLiteral("retryAllButton"), this);
    retryAll->setIcon(glyphIcon(glyph::refresh, color::primary, 18));
    // No id means a retry of all failed operations, where a click on a row passes that row's id.
    connect(retryAll, &QPushButton::clicked, this, [this] { retry(std::nullopt); });
    heading->addWidget(retryAll);
    column->addLayout(heading);

    list_ = new ActionList(QStringLiteral("لا توجد أخطاء مزامنة."), this);
    list_->setObjectName(QStringLiteral("syncErrorsList"));
    connect(list_, &ActionList::actionClicked, this, &SyncErrorsSection::act);
    column->addWidget(list_);

    auto* watch = operations_.syncRepair().watchFailedSync(this);
    // The sole way rows reach the list, so retry() and resolve() have no need to reload it.
    connect(watch, &db::WatchBase::changed, this, [this, watch] { showRows(watch->value()); });
}

void SyncErrorsSection::showRows(const std::vector<SyncOperation>& rows) {
    // Kept in the order in which the rows are shown, because act() receives only a row number and
    // looks the operation up here. Both must be replaced together.
    rows_ = rows;
    std::vector<ActionRow> shown;
    shown.reserve(rows_.size());
    for (const SyncOperation& row : rows_) {
        const bool conflict = row.status == status::kConflict;
        // The glyph tells what a click will do: a conflict gets the menu sign and a tool tip, any
        // other failure the replay sign. An operation without an error text shows a general one
        // instead.
        shown.push_back({.key = row.operationId,
                         .glyph = glyph::cloudOff,
                         .glyphColor = color::danger,
                         .title = row.entityType + QStringLiteral(" — ") + row.entityId,
                         .subtitle = row.lastError.value_or(QStringLiteral("خطأ غير محدد")),
                         .actionGlyph = conflict ? glyph::moreVert : glyph::replay,
                         .actionText = {},
                         .actionToolTip = conflict ? QStringLiteral("حل التعارض") : QString()});
    }
    list_->setRows(std::move(shown));
}

void SyncErrorsSection::act(int row, QPoint anchor) {
    // The number comes from the list, so it is checked against the rows held now before it is used
    // as an index.
    if (row < 0 || row >= int(rows_.size())) return;
    const SyncOperation& operation = rows_[row];
    // A copy, because the menu can stay open while showRows() replaces rows_; a reference or a row
    // number could by then mean another operation or none.
    const QString id = operation.operationId;
    // Only a conflict needs a decision between two versions; the rest is simply tried again.
    if (operation.status != status::kConflict) return retry(id);
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("conflictMenu"));
    // popup() returns while the menu is still open, so the menu lives on the heap and is destroyed
    // when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(QStringLiteral("اعتماد النسخة المحلية"), this,
                    [this, id] { resolve(id, true); });
    menu->addAction(QStringLiteral("اعتماد نسخة الخادم"), this, [this, id] { resolve(id, false); });
    menu->popup(anchor);
}

void SyncErrorsSection::retry(std::optional<QString> operationId) {
    // The job captures the repository and the id, not the section, so the repository has to
    // outlive it. Only the error handler uses the section, to emit the signal.
    OperationsRepository* operations = &operations_;
    runAsync(
        this, [operations, operationId] { operations->syncRepair().retryFailedSync(operationId); },
        [] {}, [this](const QString& error) { Q_EMIT failed(error); });
}

// keepLocal is true when the local version wins and false when the server's does, matching the two
// menu entries.
void SyncErrorsSection::resolve(const QString& operationId, bool keepLocal) {
    OperationsRepository* operations = &operations_;
    runAsync(
        this,
        [operations, operationId, keepLocal] {
            operations->syncRepair().resolveConflict(operationId, keepLocal);
        },
        [] {}, [this](const QString& error) { Q_EMIT failed(error); });
}

CardSettlementsSection::CardSettlementsSection(OperationsRepository& operations, QWidget* parent)
    : QWidget(parent), operations_(operations) {
    setObjectName(QStringLiteral("cardSettlementsSection"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(sectionHeading(QStringLiteral("تسوية دفعات البطاقات"), this));
    list_ = new ActionList(QStringLiteral("لا توجد دفعات بطاقة معلقة."), this);
    list_->setObjectName(QStringLiteral("cardSettlementsList"));
    // The click position is not needed, as this action opens no menu. The id is copied out before
    // the job starts, since payments_ may be replaced while it runs.
    connect(list_, &ActionList::actionClicked, this, [this](int row, QPoint) {
        if (row < 0 || row >= int(payments_.size())) return;
        const QString id = payments_[row].id;
        OperationsRepository* operations = &operations_;
        runAsync(
            this, [operations, id] { operations->cardSettlement().settleCardPayment(id); }, [] {},
            [this](const QString& error) { Q_EMIT failed(error); });
    });
    column->addWidget(list_);

    auto* watch = operations_.cardSettlement().watchPendingCardPayments(this);
    connect(watch, &db::WatchBase::changed, this, [this, watch] { showRows(watch->value()); });
}

void CardSettlementsSection::showRows(const std::vector<LocalDocumentPayment>& payments) {
    // Replaced along with the shown rows, so that the row number of a click finds its payment.
    payments_ = payments;
    std::vector<ActionRow> shown;
    shown.reserve(payments_.size());
    for (const LocalDocumentPayment& payment : payments_) {
        // The zero action glyph makes the list draw a filled button with the text instead of a
        // round icon button.
        shown.push_back({.key = payment.id,
                         .glyph = glyph::creditCard,
                         .glyphColor = color::primary,
                         .title = moneyText(payment.amountMinor),
                         .subtitle = longLocalTimeText(payment.createdAt),
                         .actionGlyph = 0,
                         .actionText = QStringLiteral("تم الإيداع بالبنك"),
                         .actionToolTip = {}});
    }
    list_->setRows(std::move(shown));
}

}  // namespace tavro::ui
