/*
 * Builds the modal dialogs used on the way to a restore, and a general message box. The chooser
 * turns a list of backup files into clickable rows and ends either accepted with one file or
 * rejected with none. The two free functions put together plain dialogs and differ in ownership:
 * the message box opens and deletes itself, while the confirmation is handed back unopened, so the
 * caller has to connect to it, open it and delete it.
 */
#include "features/settings/restore_dialogs.h"

#include "ui/card.h"
#include "ui/icons.h"
#include "ui/screen_parts.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

namespace tavro::ui {

namespace {

// One backup file as a flat button: icon, name and the size and time under it.
class BackupOption : public QPushButton {
  public:
    // The button has no text or icon of its own; child labels in a layout on top of it draw the
    // content, which allows two lines in different styles.
    BackupOption(const BackupFile& file, QWidget* parent) : QPushButton(parent) {
        setObjectName(QStringLiteral("backupOption"));
        setProperty("variant", "text");
        // Push buttons inside a dialog are auto-default, so without this Enter could pick a
        // backup.
        setAutoDefault(false);
        setCursor(Qt::PointingHandCursor);
        // Assistive tools normally read a button's text, which is empty here, so the file name is
        // given explicitly.
        setAccessibleName(file.name);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(12, 8, 12, 8);
        row->setSpacing(12);
        auto* icon = new QLabel(glyphText(glyph::storage), this);
        icon->setFont(iconFont(24));
        icon->setStyleSheet(QStringLiteral("color: %1;").arg(color::primary.name()));
        // The labels let the mouse through, so hover and clicks on them reach the button beneath.
        icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(icon);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* name = new QLabel(file.name, this);
        name->setObjectName(QStringLiteral("backupName"));
        name->setStyleSheet(
            QStringLiteral("font-weight: 700; color: %1;").arg(color::onSurface.name()));
        auto* line = new QLabel(backupFileLine(file), this);
        line->setObjectName(QStringLiteral("backupLine"));
        line->setProperty("textStyle", "caption");
        // In a right-to-left layout visualAlignment turns AlignLeft into AlignRight, and
        // AlignAbsolute keeps the label from mirroring that a second time.
        for (QLabel* label : {name, line}) {
            // Latin texts that line up at the reading start, read left to right.
            label->setAlignment(QStyle::visualAlignment(layoutDirection(), Qt::AlignLeft) |
                                Qt::AlignAbsolute | Qt::AlignVCenter);
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
            texts->addWidget(label);
        }
        row->addLayout(texts, 1);
        setMinimumHeight(58);
    }
    // QPushButton would work out its size from its own empty text and icon. The layout's hint
    // reserves room for the labels, and the chooser's height calculation depends on it too.
    QSize sizeHint() const override { return layout()->sizeHint(); }
};

}  // namespace

// Options appear in the order of the list passed in; nothing is sorted here. After the move only
// files_ holds the entries, so the body reads that and not the parameter.
RestoreChooser::RestoreChooser(std::vector<BackupFile> files, QWidget* parent)
    : QDialog(parent), files_(std::move(files)) {
    setObjectName(QStringLiteral("restoreChooser"));
    const QString title = QStringLiteral("اختر نسخة للاستعادة");
    setWindowTitle(title);
    setModal(true);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 22, 24, 18);
    outer->setSpacing(12);
    outer->addLayout(dialogTitle(glyph::restore, title, this));

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    // With no files the dialog still opens, but it can only be rejected, and chosen_ stays empty.
    if (files_.empty()) {
        auto* none = new QLabel(QStringLiteral("لا توجد نسخ متاحة."), content);
        none->setObjectName(QStringLiteral("noBackupsText"));
        column->addWidget(none);
    }
    // Each handler keeps its index by value. It goes on naming the right entry because files_ is
    // not changed after construction.
    for (int i = 0; i < int(files_.size()); ++i) {
        auto* option = new BackupOption(files_[i], content);
        connect(option, &QPushButton::clicked, this, [this, i] { choose(i); });
        column->addWidget(option);
    }
    column->addStretch(1);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);
    // Must follow setWidget(), which switches the widget's background filling on.
    content->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setMinimumWidth(480);
    // Measured after the options are added. Content 200 high gives a minimum of 204; content 600
    // high is capped at 420 and scrolls.
    scroll->setMinimumHeight(std::min(content->sizeHint().height() + 4, 420));
    outer->addWidget(scroll, 1);

    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    auto* cancel = textButton(QStringLiteral("إلغاء"), QStringLiteral("cancelButton"), this);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    actions->addWidget(cancel);
    outer->addLayout(actions);
}

// A row outside the list is ignored and leaves the dialog open.
void RestoreChooser::choose(int row) {
    if (row < 0 || row >= int(files_.size())) return;
    // Stored before accept(), which emits finished during the call; a handler reading chosen()
    // there must already find the file.
    chosen_ = files_[row];
    accept();
}

QDialog* showMessage(QWidget* parent, const QString& title, const QString& text) {
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("messageDialog"));
    dialog->setWindowTitle(title);
    dialog->setModal(true);
    // The returned pointer is valid only until the user closes the dialog, so callers should not
    // keep it.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto* column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 22, 24, 18);
    column->setSpacing(14);
    auto* heading = sectionHeading(title, dialog);
    heading->setObjectName(QStringLiteral("messageTitle"));
    column->addWidget(heading);
    auto* body = new QLabel(text, dialog);
    body->setObjectName(QStringLiteral("messageText"));
    body->setWordWrap(true);
    body->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    body->setMinimumWidth(420);
    column->addWidget(body);
    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    auto* ok = new QPushButton(QStringLiteral("حسنًا"), dialog);
    ok->setObjectName(QStringLiteral("okButton"));
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    actions->addWidget(ok);
    column->addLayout(actions);
    dialog->open();
    return dialog;
}

// Neither opens the dialog nor sets delete-on-close; without a deleteLater() from the caller it
// would live as long as its parent.
QDialog* restoreConfirmation(QWidget* parent) {
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("restoreConfirmation"));
    const QString title = QStringLiteral("تأكيد الاستعادة");
    dialog->setWindowTitle(title);
    dialog->setModal(true);
    auto* column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 22, 24, 18);
    column->setSpacing(14);
    column->addWidget(sectionHeading(title, dialog));
    auto* body = new QLabel(
        QStringLiteral("سيُنشئ النظام نسخة احترازية، ثم يغلق البرنامج ويستعيد النسخة ويعيد تشغيله."),
        dialog);
    body->setWordWrap(true);
    body->setMinimumWidth(420);
    column->addWidget(body);
    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    auto* cancel = textButton(QStringLiteral("إلغاء"), QStringLiteral("cancelButton"), dialog);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    actions->addWidget(cancel);
    auto* confirm = new QPushButton(QStringLiteral("استعادة آمنة"), dialog);
    confirm->setObjectName(QStringLiteral("confirmRestoreButton"));
    // Keeps Enter from triggering the restore as an automatic default; it has to be pressed
    // deliberately.
    confirm->setAutoDefault(false);
    QObject::connect(confirm, &QPushButton::clicked, dialog, &QDialog::accept);
    actions->addWidget(confirm);
    column->addLayout(actions);
    return dialog;
}

}  // namespace tavro::ui
