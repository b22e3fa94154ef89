#include "features/settings/audit_log_panel.h"

#include "core/async.h"
#include "core/database/watch.h"
#include "core/domain/audit_actions.h"
#include "core/text/date_time_text.h"
#include "features/operations/operations_repository.h"
#include "ui/card.h"
#include "ui/icons.h"
#include "ui/theme.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <array>
#include <utility>

namespace tavro {

namespace {

// Material icon code points of the actions' marks.
namespace mark {
constexpr char16_t addCircle = 0xe147;
constexpr char16_t edit = 0xe3c9;
constexpr char16_t archive = 0xe149;
constexpr char16_t print = 0xe8ad;
constexpr char16_t history = 0xe889;
constexpr char16_t backup = 0xe864;
constexpr char16_t restore = 0xe8b3;
}  // namespace mark

struct KnownAction {
    QLatin1String word;
    const char* label;
    char16_t glyph;
};

// In the order of the drop-down.
const std::array<KnownAction, 8> kKnownActions{{
    {audit_action::kCreate, "إنشاء", mark::addCircle},
    {audit_action::kUpdate, "تعديل", mark::edit},
    {audit_action::kDelete, "أرشفة", mark::archive},
    {audit_action::kPrint, "طباعة", mark::print},
    {audit_action::kOpen, "فتح", mark::history},
    {audit_action::kClose, "إغلاق", mark::history},
    {audit_action::kBackup, "نسخ احتياطي", mark::backup},
    {audit_action::kRestore, "استعادة", mark::restore},
}};

const KnownAction* known(const QString& action) {
    for (const auto& k : kKnownActions) {
        if (action == k.word) return &k;
    }
    return nullptr;
}

// The drop-down's first choice: no narrowing by action.
const QString kEveryAction = QStringLiteral("all");

}  // namespace

QString auditActionLabel(const QString& action) {
    const KnownAction* k = known(action);
    return k ? QString::fromUtf8(k->label) : action;
}

char16_t auditActionGlyph(const QString& action) {
    const KnownAction* k = known(action);
    return k ? k->glyph : mark::history;
}

QString auditTimeText(const QDateTime& time) {
    return dateTimeText(time.toLocalTime());
}

// The listed rows: the description as title, user and time below it, the action's chip.
class AuditLogListModel : public QAbstractListModel {
  public:
    using QAbstractListModel::QAbstractListModel;

    void setRows(std::vector<LocalAuditLog> rows) {
        beginResetModel();
        rows_ = std::move(rows);
        endResetModel();
    }
    const LocalAuditLog& row(int n) const { return rows_[size_t(n)]; }

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : int(rows_.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= int(rows_.size())) return {};
        const LocalAuditLog& r = rows_[size_t(index.row())];
        switch (role) {
            case Qt::DisplayRole:
                return r.description;
            case AuditSubtitleRole:
                return r.userName + QStringLiteral("  •  ") + auditTimeText(r.createdAt);
            case AuditChipRole:
                return auditActionLabel(r.action);
            case AuditGlyphRole:
                return int(auditActionGlyph(r.action));
            default:
                return {};
        }
    }

  private:
    std::vector<LocalAuditLog> rows_;
};

namespace {

// One line of the list: the action's icon on a disc at the start, title and subtitle, the chip
// at the end.
class AuditLineDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(64);
        return size;
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem ground = option;
        initStyleOption(&ground, index);
        ground.text.clear();
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &ground, painter, widget);

        const bool rtl = option.direction == Qt::RightToLeft;
        const QRect r = option.rect.adjusted(16, 0, -16, 0);
        auto fromStart = [&](int offset, int width) {
            return rtl ? r.right() - offset - width + 1 : r.left() + offset;
        };
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);

        const int disc = 40;
        const QRect discRect(fromStart(0, disc), r.center().y() - disc / 2 + 1, disc, disc);
        painter->setPen(Qt::NoPen);
        painter->setBrush(ui::color::primaryContainer);
        painter->drawEllipse(discRect);
        painter->setFont(ui::iconFont(22));
        painter->setPen(ui::color::primaryDark);
        painter->drawText(discRect, Qt::AlignCenter,
                          ui::glyphText(char16_t(index.data(AuditGlyphRole).toInt())));

        QFont chipFont = option.font;
        chipFont.setPixelSize(12);
        chipFont.setBold(true);
        const QFontMetrics chipMetrics(chipFont);
        const QString chip = index.data(AuditChipRole).toString();
        const int chipWidth = chipMetrics.horizontalAdvance(chip) + 24;
        const int chipHeight = chipMetrics.height() + 8;
        const QRectF chipRect(rtl ? r.left() : r.right() - chipWidth + 1,
                              r.center().y() - chipHeight / 2.0, chipWidth, chipHeight);
        painter->setPen(QPen(ui::color::outline, 1));
        painter->setBrush(ui::color::chip);
        painter->drawRoundedRect(chipRect, chipHeight / 2.0, chipHeight / 2.0);
        painter->setFont(chipFont);
        painter->setPen(ui::color::primaryDark);
        painter->drawText(chipRect, Qt::AlignCenter, chip);

        const int textStart = disc + 14;
        const int textWidth = r.width() - textStart - chipWidth - 14;
        const QRect textRect(fromStart(textStart, textWidth), r.top() + 10, textWidth,
                             r.height() - 20);
        const Qt::Alignment leading = QStyle::visualAlignment(option.direction, Qt::AlignLeft);
        const int half = textRect.height() / 2;
        QFont titleFont = option.font;
        titleFont.setPixelSize(14);
        titleFont.setWeight(QFont::DemiBold);
        painter->setFont(titleFont);
        painter->setPen(ui::color::onSurface);
        const QRect titleRect = textRect.adjusted(0, 0, 0, -half);
        painter->drawText(titleRect, leading | Qt::AlignVCenter,
                          QFontMetrics(titleFont).elidedText(index.data().toString(),
                                                             Qt::ElideRight, titleRect.width()));
        QFont subtitleFont = option.font;
        subtitleFont.setPixelSize(12);
        painter->setFont(subtitleFont);
        painter->setPen(ui::color::onSurfaceVariant);
        painter->drawText(textRect.adjusted(0, half, 0, 0), leading | Qt::AlignVCenter,
                          index.data(AuditSubtitleRole).toString());
        painter->restore();
    }
};

// One entry's details as selectable text, with one button that closes the dialog.
class AuditDetailsDialog : public QDialog {
  public:
    AuditDetailsDialog(const LocalAuditLog& row, QWidget* parent) : QDialog(parent) {
        setObjectName(QStringLiteral("auditDetailsDialog"));
        setWindowTitle(QStringLiteral("تفاصيل حركة التدقيق"));
        setAttribute(Qt::WA_DeleteOnClose);
        setMinimumWidth(460);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(24, 20, 24, 16);
        column->setSpacing(14);
        auto* title = new QLabel(windowTitle(), this);
        title->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: 700;"));
        column->addWidget(title);
        const QStringList lines{
            QStringLiteral("العملية: ") + auditActionLabel(row.action),
            QStringLiteral("المستخدم: ") + row.userName,
            QStringLiteral("الوقت: ") + auditTimeText(row.createdAt),
            QStringLiteral("الوصف: ") + row.description,
            QStringLiteral("الكيان: ") + row.entityType,
            QStringLiteral("المعرّف: ") + row.entityId.value_or(QStringLiteral("—")),
        };
        auto* text = new QLabel(lines.join(QLatin1Char('\n')), this);
        text->setObjectName(QStringLiteral("auditDetailsText"));
        text->setTextFormat(Qt::PlainText);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        text->setWordWrap(true);
        text->setStyleSheet(QStringLiteral("line-height: 150%; font-size: 14px;"));
        column->addWidget(text);
        auto* buttons = new QHBoxLayout;
        buttons->addStretch(1);
        auto* close = new QPushButton(QStringLiteral("إغلاق"), this);
        close->setObjectName(QStringLiteral("auditDetailsClose"));
        close->setProperty("variant", QStringLiteral("text"));
        connect(close, &QPushButton::clicked, this, &QDialog::accept);
        buttons->addWidget(close);
        column->addLayout(buttons);
    }
};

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
    for (const auto& k : kKnownActions)
        action_->addItem(QString::fromUtf8(k.label), QString(k.word));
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

    connect(list_, &QListView::clicked, this,
            [this](const QModelIndex& index) { openDetails(model_->row(index.row())); });
    connect(search_, &QLineEdit::textChanged, this, &AuditLogPanel::refresh);
    connect(action_, &QComboBox::currentIndexChanged, this, &AuditLogPanel::refresh);

    // Emits at once, so the first read starts from here.
    watch_ = reads_.watchChanges(this);
    connect(watch_, &db::WatchBase::changed, this, &AuditLogPanel::logChanged);
}

AuditLogPanel::~AuditLogPanel() {
    running_.request_stop();
}

AuditLogFilter AuditLogPanel::filter() const {
    const QString action = action_->currentData().toString();
    return AuditLogFilter{
        .action = action == kEveryAction ? std::nullopt : std::optional<QString>(action),
        .search = search_->text(),
    };
}

void AuditLogPanel::logChanged() {
    ++logVersion_;
    whole_.reset();
    refresh();
}

void AuditLogPanel::refresh() {
    const AuditLogFilter wanted = filter();
    const uint64_t ask = ++asked_;
    running_.request_stop();
    if (whole_) {
        if (auto narrowed = narrowedMatches(*whole_, wanted)) {
            whole_ = *narrowed;
            showMatches(std::move(*narrowed));
            return;
        }
    }
    running_ = std::stop_source();
    const std::stop_token stop = running_.get_token();
    const uint64_t version = logVersion_;
    AuditReads& reads = reads_;
    runAsync(
        this,
        [&reads, wanted, stop] { return reads.latestMatches(wanted, kAuditLogListLimit, stop); },
        [this, ask, version](AuditLogMatches matches) {
            if (ask != asked_) return;
            if (matches.complete && version == logVersion_) whole_ = matches;
            showMatches(std::move(matches));
        },
        [this, ask](const QString& error) {
            if (ask != asked_) return;
            model_->setRows({});
            empty_->setText(error);
            body_->setCurrentWidget(empty_);
        });
}

void AuditLogPanel::showMatches(AuditLogMatches matches) {
    const bool none = matches.rows.empty();
    model_->setRows(std::move(matches.rows));
    empty_->setText(QStringLiteral("لا توجد حركات مطابقة."));
    body_->setCurrentWidget(none ? static_cast<QWidget*>(empty_) : list_);
}

void AuditLogPanel::openDetails(const LocalAuditLog& row) {
    (new AuditDetailsDialog(row, this))->open();
}

}  // namespace tavro
