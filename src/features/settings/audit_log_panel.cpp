/*
 * Shows the audit log with a search field and an action filter. Any change of either goes to
 * refresh(), which answers from the last complete result when it can and otherwise starts a read;
 * both ways end in showMatches(). A change of the log itself arrives through the watch, which
 * first discards the kept result. The log version ties a result to the state of the log it was
 * read from.
 */
#include "features/settings/audit_log_panel.h"

#include "core/database/watch.h"
#include "core/text/labels.h"
#include "features/operations/operations_repository.h"
#include "features/settings/audit_details_dialog.h"
#include "features/settings/audit_line_delegate.h"
#include "features/settings/audit_log_model.h"
#include "ui/card.h"
#include "ui/icons.h"
#include "ui/theme.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <utility>

namespace tavro {

namespace {

// The drop-down's first choice: no narrowing by action.
const QString kEveryAction = QStringLiteral("all");

}  // namespace

AuditLogPanel::AuditLogPanel(OperationsRepository& operations, QWidget* parent)
    : QWidget(parent), reads_(operations.auditReads()) {
    setObjectName(QStringLiteral("auditLogPanel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto* heading = new QHBoxLayout;
    heading->setSpacing(12);
    auto* title = new QLabel(QStringLiteral("سجل النشاط والتدقيق"), this);
    title->setObjectName(QStringLiteral("auditTitle"));
    title->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: 700;"));
    heading->addWidget(title, 1);
    search_ = new QLineEdit(this);
    search_->setObjectName(QStringLiteral("auditSearchField"));
    search_->setPlaceholderText(QStringLiteral("ابحث بالوصف أو المستخدم…"));
    search_->addAction(ui::glyphIcon(ui::glyph::search, ui::color::onSurfaceVariant, 18),
                       QLineEdit::LeadingPosition);
    search_->setClearButtonEnabled(true);
    search_->setFixedWidth(280);
    heading->addWidget(search_);
    action_ = new QComboBox(this);
    action_->setObjectName(QStringLiteral("auditActionFilter"));
    action_->addItem(QStringLiteral("كل العمليات"), kEveryAction);
    // The visible text is only a label; the action's word travels as item data, and filter() reads
    // that.
    for (const label::WordLabel& known : label::auditActions().entries)
        action_->addItem(QString::fromUtf8(known.text), QString(known.word));
    action_->setMinimumWidth(170);
    heading->addWidget(action_);
    column->addLayout(heading);

    auto* card = new ui::Card(this);
    card->setMinimumHeight(420);
    auto* cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(4, 8, 4, 8);
    body_ = new QStackedWidget(card);
    empty_ = new QLabel(QStringLiteral("لا توجد حركات مطابقة."), body_);
    empty_->setObjectName(QStringLiteral("auditEmpty"));
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setWordWrap(true);
    empty_->setProperty("textStyle", QStringLiteral("secondary"));
    list_ = new QListView(body_);
    list_->setObjectName(QStringLiteral("auditList"));
    model_ = new AuditLogListModel(list_);
    list_->setModel(model_);
    list_->setItemDelegate(new AuditLineDelegate(list_));
    list_->setUniformItemSizes(true);
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setMouseTracking(true);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    body_->addWidget(empty_);
    body_->addWidget(list_);
    cardLayout->addWidget(body_);
    column->addWidget(card, 1);

    // The model's row is passed by reference, which is enough because the dialog copies its values
    // while it is being built.
    connect(list_, &QListView::clicked, this,
            [this](const QModelIndex& index) { openDetails(model_->row(index.row())); });
    connect(search_, &QLineEdit::textChanged, this, &AuditLogPanel::refresh);
    connect(action_, &QComboBox::currentIndexChanged, this, &AuditLogPanel::refresh);

    // Emits at once, so the first read starts from here.
    watch_ = reads_.watchChanges(this);
    connect(watch_, &db::WatchBase::changed, this, &AuditLogPanel::logChanged);
}

AuditLogPanel::~AuditLogPanel() {
    // Only asks a running read to stop; this call does not wait for it.
    running_.request_stop();
}

AuditLogFilter AuditLogPanel::filter() const {
    const QString action = action_->currentData().toString();
    // The "all" choice becomes an empty optional, so it is never searched for as if it were an
    // action.
    return AuditLogFilter{
        .action = action == kEveryAction ? std::nullopt : std::optional<QString>(action),
        .search = search_->text(),
    };
}

void AuditLogPanel::logChanged() {
    // Raised before the new read starts, so that refresh() captures the new number and an answer
    // from before the change cannot be kept as whole_.
    ++logVersion_;
    whole_.reset();
    refresh();
}

void AuditLogPanel::refresh() {
    const AuditLogFilter wanted = filter();
    // Done on both paths below: whatever the running read would bring was asked for with an older
    // filter or an older log.
    running_.request_stop();
    if (whole_) {
        // An empty result means that the kept answer cannot serve this filter, and the read below
        // takes over.
        if (auto narrowed = narrowedMatches(*whole_, wanted)) {
            // Answered here: a read still on its way must not replace it.
            read_.forget();
            // Copied before the next line moves the rows away. The following narrowing then works
            // on this smaller set.
            whole_ = *narrowed;
            showMatches(std::move(*narrowed));
            return;
        }
    }
    // A stop request cannot be withdrawn, so each read needs a new source; a token from the old
    // one would count as stopped from the beginning.
    running_ = std::stop_source();
    const std::stop_token stop = running_.get_token();
    const uint64_t version = logVersion_;
    // The read's function holds no pointer to the panel: filter and token are copies, and the
    // AuditReads object has to outlive the read.
    AuditReads& reads = reads_;
    runLatest(
        this, read_,
        [&reads, wanted, stop] { return reads.latestMatches(wanted, kAuditLogListLimit, stop); },
        [this, version](AuditLogMatches matches) {
            // Kept only if it is complete and the log has not changed since: a read begun at
            // version 3 that answers at version 4 is not stored.
            if (matches.complete && version == logVersion_) whole_ = matches;
            showMatches(std::move(matches));
        },
        [this](const QString& error) {
            // The old rows are cleared so that they do not pass for the answer to the failed
            // request; the error takes the place of the empty text.
            model_->setRows({});
            empty_->setText(error);
            body_->setCurrentWidget(empty_);
        });
}

void AuditLogPanel::showMatches(AuditLogMatches matches) {
    // Noted first, because the next line moves the rows out.
    const bool none = matches.rows.empty();
    model_->setRows(std::move(matches.rows));
    // Set each time, since a failed read may have left its error in this label.
    empty_->setText(QStringLiteral("لا توجد حركات مطابقة."));
    body_->setCurrentWidget(none ? static_cast<QWidget*>(empty_) : list_);
}

// open() returns at once and the dialog destroys itself on closing, so no pointer to it is kept.
void AuditLogPanel::openDetails(const LocalAuditLog& row) {
    (new AuditDetailsDialog(row, this))->open();
}

}  // namespace tavro
