/*
 * Builds a window that shows one audit entry as labelled lines of text, one line for each field.
 * The constructor does all the work and copies the row's values into a label, so the dialog keeps
 * no tie to the row it was given.
 */
#include "features/settings/audit_details_dialog.h"

#include "features/settings/audit_log_model.h"
#include "ui/bidi_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavro {

AuditDetailsDialog::AuditDetailsDialog(const LocalAuditLog& row, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("auditDetailsDialog"));
    setWindowTitle(QStringLiteral("تفاصيل حركة التدقيق"));
    // Closing destroys the dialog, so it has to be created with new, and a pointer to it must not
    // be used once it has closed.
    setAttribute(Qt::WA_DeleteOnClose);
    setMinimumWidth(460);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(14);
    auto* title = new QLabel(windowTitle(), this);
    title->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: 700;"));
    column->addWidget(title);
    // An entry without an entity id shows a dash, so the label never stands alone for that reason.
    const QStringList lines{
        QStringLiteral("العملية: ") + auditActionLabel(row.action),
        QStringLiteral("المستخدم: ") + ui::isolateLeftToRightRuns(row.userName),
        QStringLiteral("الوقت: ") + auditTimeText(row.createdAt),
        QStringLiteral("الوصف: ") + ui::isolateLeftToRightRuns(row.description),
        QStringLiteral("الكيان: ") + ui::isolateLeftToRightRuns(row.entityType),
        QStringLiteral("المعرّف: ") +
            ui::isolateLeftToRightRuns(row.entityId.value_or(QStringLiteral("—"))),
    };
    auto* text = new QLabel(lines.join(QLatin1Char('\n')), this);
    text->setObjectName(QStringLiteral("auditDetailsText"));
    // The values come from the log. With Qt's automatic format detection, a description that looks
    // like HTML would be rendered instead of shown as written.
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

}  // namespace tavro
