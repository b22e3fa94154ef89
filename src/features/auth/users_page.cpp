/*
 * Shows the accounts with their counts, and opens dialogs that edit an account or the permissions
 * of a role. UsersPage::reload fetches users and roles together, showData fills the cards and the
 * table, and the stack then switches from the progress ring to the content. UserDialog gathers its
 * input in save and, once accepted, makes the page reload; RolesDialog keeps its own working set
 * of permission codes and saves as often as wanted. Service calls go through tasks that capture a
 * service pointer and copies of their input, not widgets. The service must outlive the page and
 * its dialogs.
 */
#include "features/auth/users_page.h"

#include "core/async.h"
#include "core/auth/auth_service.h"
#include "features/auth/users_table_model.h"
#include "ui/card.h"
#include "ui/form_dialog.h"
#include "ui/icon_button_delegate.h"
#include "ui/icons.h"
#include "ui/page_header.h"
#include "ui/progress_ring.h"
#include "ui/screen_parts.h"
#include "ui/snack_bar.h"
#include "ui/stat_card.h"
#include "ui/switch_button.h"
#include "ui/theme.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

namespace tavro::ui {

namespace {

// Used both for the table's row height and for the sum in fitTableHeight; the two must agree or
// rows are cut off.
constexpr int kRowHeight = 56;
const QString kSaved = QStringLiteral("حُفظت الصلاحيات");

// Paints the state column as a chip: tinted for an active account, plain for a suspended one.
class StateChipDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Draws in two passes: the style paints the empty cell, then the chip is measured from its
    // text and painted on top.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const QString text = index.data(Qt::DisplayRole).toString();
        const bool active = index.data(UsersTableModel::ActiveRole).toBool();
        // The cell's ground and row line as in every other column, then the chip over it.
        QStyleOptionViewItem ground = option;
        initStyleOption(&ground, index);
        // Without this the style would draw the state text as well, underneath the chip.
        ground.text.clear();
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &ground, painter, widget);
        // The view uses one painter for all its cells, so pen, brush, font and hints are put back
        // at the end.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        QFont font = option.font;
        font.setPixelSize(13);
        font.setBold(true);
        painter->setFont(font);
        const QFontMetrics metrics(font);
        // 14 pixels of padding on either side: a text 40 wide gives a chip 68 wide.
        const int width = metrics.horizontalAdvance(text) + 28;
        const int height = metrics.height() + 10;
        // The chip sits 12 pixels from the edge where reading starts. From right to left, a cell
        // whose right edge is 300 and a chip 68 wide give x = 220.
        const int x = option.direction == Qt::RightToLeft ? option.rect.right() - 12 - width
                                                          : option.rect.left() + 12;
        const QRectF chip(x, option.rect.center().y() - height / 2.0, width, height);
        painter->setPen(QPen(color::outline, 1));
        painter->setBrush(active ? color::chipSelected : color::chip);
        painter->drawRoundedRect(chip, 12, 12);
        painter->setPen(active ? color::success : color::danger);
        painter->drawText(chip, Qt::AlignCenter, text);
        painter->restore();
    }
};

// A compact check-box row with the permission's name as title and its module below it.
class TitledCheckDelegate : public QStyledItemDelegate {
  public:
    // Kept clear of Qt::UserRole itself, which holds the permission code in the same items.
    static constexpr int SubtitleRole = Qt::UserRole + 10;
    using QStyledItemDelegate::QStyledItemDelegate;

    // The base class measures the title and the check box but knows nothing of the subtitle, so
    // the height is raised to at least 50 to fit both lines.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(qMax(size.height(), 50));
        return size;
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // Two options are kept: opt still has the text and the check box, and serves for
        // measuring; ground has neither, and serves for painting the background.
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QString title = opt.text;
        const bool checked = opt.checkState == Qt::Checked;
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        // The row's ground and hover come from the style; the box and texts are drawn here.
        QStyleOptionViewItem ground = opt;
        ground.text.clear();
        // Otherwise the style would paint its own check box under the one drawn below.
        ground.features &= ~QStyleOptionViewItem::HasCheckIndicator;
        style->drawControl(QStyle::CE_ItemViewItem, &ground, painter, widget);

        // Measured with opt, as ground no longer has a check indicator. The base delegate tests
        // clicks against this same rectangle, so the drawn box has to stay inside it for clicks to
        // match what is seen.
        const QRect box =
            style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, widget);
        // A gap between the box and the texts, on the box's side.
        const int gap = 10;
        const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget)
                                   .adjusted(opt.direction == Qt::RightToLeft ? 0 : gap, 0,
                                             opt.direction == Qt::RightToLeft ? -gap : 0, 0);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // The inset leaves room for the 1.5-pixel outline, half of which falls outside the path. A
        // box 20 wide gives a square 17 wide.
        const QRectF square = QRectF(box).adjusted(1.5, 1.5, -1.5, -1.5);
        painter->setPen(QPen(checked ? color::primary : color::onSurfaceVariant, 1.5));
        painter->setBrush(checked ? color::primary : color::base);
        painter->drawRoundedRect(square, 4, 4);
        if (checked) {
            QPen tick(color::onPrimary, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
            painter->setPen(tick);
            const QPointF c = square.center();
            // The tick is scaled from the square. At a width of 17, s is 4.25, so the stroke runs
            // from 5.95 left of the centre to about 6.4 right of it, inside the half width of 8.5.
            const qreal s = square.width() / 4;
            const QPointF points[] = {{c.x() - 1.4 * s, c.y()},
                                      {c.x() - 0.4 * s, c.y() + s},
                                      {c.x() + 1.5 * s, c.y() - 1.1 * s}};
            painter->drawPolyline(points, 3);
        }

        const Qt::Alignment leading = QStyle::visualAlignment(opt.direction, Qt::AlignLeft);
        // The title rests on the bottom of the upper half and the subtitle hangs from the top of
        // the lower one. With a height of 50 the halves meet at 25 and the subtitle starts at 27,
        // leaving a small gap.
        const int half = textRect.height() / 2;
        painter->setFont(opt.font);
        painter->setPen(color::onSurface);
        painter->drawText(textRect.adjusted(0, 0, 0, -half), leading | Qt::AlignBottom, title);
        QFont subtitleFont = opt.font;
        subtitleFont.setPixelSize(12);
        painter->setFont(subtitleFont);
        painter->setPen(color::onSurfaceVariant);
        painter->drawText(textRect.adjusted(0, half + 2, 0, 0), leading | Qt::AlignTop,
                          index.data(SubtitleRole).toString());
        painter->restore();
    }
};

// Creates an account, or edits one: name, user name, password, roles and the active flag.
class UserDialog : public FormDialog {
  public:
    UserDialog(AuthService& auth, std::optional<LocalAppUser> account,
               const std::vector<LocalRole>& roles, QStringList roleIds, QWidget* parent)
        : FormDialog(account ? QStringLiteral("تعديل المستخدم") : QStringLiteral("إضافة مستخدم"), 0,
                     parent),
          auth_(auth),
          account_(std::move(account)),
          selected_(std::move(roleIds)) {
        setObjectName(QStringLiteral("userDialog"));
        // Keeps the first of any repeated id and the order of the rest, so that no role is sent
        // twice on saving.
        selected_.removeDuplicates();
        setBodyWidth(480);

        name_ = addField(QStringLiteral("الاسم الظاهر"), QStringLiteral("displayNameField"));
        username_ = addField(QStringLiteral("اسم المستخدم"), QStringLiteral("usernameField"));
        password_ = addField(
            account_ ? QStringLiteral("كلمة مرور جديدة (اختياري)") : QStringLiteral("كلمة المرور"),
            QStringLiteral("passwordField"));
        password_->setEchoMode(QLineEdit::Password);
        // The password field stays empty when editing; save reads an empty field as no change of
        // password.
        if (account_) {
            name_->setText(account_->displayName);
            username_->setText(account_->username);
        }

        // roleRow takes the first check state from selected_, so the list must be filled before
        // this loop.
        for (const LocalRole& role : roles) body()->addWidget(roleRow(role, bodyWidget()));

        auto* activeRow = new QHBoxLayout;
        auto* activeLabel = new QLabel(QStringLiteral("الحساب نشط"), bodyWidget());
        active_ = new SwitchButton(bodyWidget());
        active_->setObjectName(QStringLiteral("activeSwitch"));
        active_->setAccessibleName(activeLabel->text());
        // A new account starts out active.
        active_->setChecked(account_ ? account_->isActive : true);
        activeRow->addWidget(activeLabel);
        activeRow->addStretch(1);
        activeRow->addWidget(active_);
        body()->addLayout(activeRow);
        setBodyScrolls(560);
        name_->setFocus();
    }

  private:
    // Builds one role's check box and description, and keeps selected_ in step with the box.
    // Ticking appends: with [a, b], clearing a and ticking it again gives [b, a].
    QWidget* roleRow(const LocalRole& role, QWidget* parent) {
        auto* row = new QWidget(parent);
        auto* column = new QVBoxLayout(row);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        auto* check = new QCheckBox(role.name, row);
        check->setObjectName(QStringLiteral("roleCheck"));
        check->setProperty("roleId", role.id);
        // Set before the signal is connected, so the initial state does not run the handler.
        check->setChecked(selected_.contains(role.id));
        auto* subtitle = new QLabel(role.description.value_or(QString()), row);
        subtitle->setProperty("textStyle", "caption");
        column->addWidget(check);
        // Indented under the check box's text, on the reading side.
        auto* indented = new QHBoxLayout;
        indented->addSpacing(30);
        indented->addWidget(subtitle, 1);
        column->addLayout(indented);
        // role refers to an element of the caller's vector, which is gone by the time the box is
        // toggled; the handler needs its own copy of the id.
        const QString id = role.id;
        connect(check, &QCheckBox::toggled, this, [this, id](bool on) {
            if (on && !selected_.contains(id)) selected_.append(id);
            if (!on) selected_.removeAll(id);
        });
        return row;
    }

    // Collects the fields into one value and hands a copy to the task. The id is set just for an
    // existing account, which tells an edit from a creation, and the password just when something
    // was typed.
    void save() override {
        SaveUserInput input;
        if (account_) input.id = account_->id;
        input.username = username_->text();
        input.displayName = name_->text();
        if (!password_->text().isEmpty()) input.password = password_->text();
        input.isActive = active_->isChecked();
        // Starts from the ids given to the dialog, so an id without a row in the list is sent back
        // unchanged.
        input.roleIds = selected_;
        AuthService* auth = &auth_;
        submit([auth, input] { auth->saveUser(input); });
    }

    AuthService& auth_;
    std::optional<LocalAppUser> account_;
    // Insertion-ordered: the order of the saved links.
    QStringList selected_;
    QLineEdit* name_;
    QLineEdit* username_;
    QLineEdit* password_;
    SwitchButton* active_;
};

// Edits which permissions a role grants; stays open after each save.
class RolesDialog : public QDialog {
  public:
    RolesDialog(AuthService& auth, std::vector<LocalRole> roles, QWidget* parent)
        : QDialog(parent), auth_(auth), roles_(std::move(roles)) {
        setObjectName(QStringLiteral("rolesDialog"));
        const QString title = QStringLiteral("صلاحيات الأدوار");
        setWindowTitle(title);
        setModal(true);

        auto* outer = new QVBoxLayout(this);
        outer->setContentsMargins(24, 22, 24, 18);
        outer->setSpacing(12);
        auto* heading = new QLabel(title, this);
        heading->setProperty("textStyle", "heading");
        outer->addWidget(heading);

        auto* content = new QWidget(this);
        content->setFixedSize(720, 560);
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(10);
        auto* roleLabel = new QLabel(QStringLiteral("الدور"), content);
        roleLabel->setProperty("textStyle", "fieldLabel");
        column->addWidget(roleLabel);
        combo_ = new QComboBox(content);
        combo_->setObjectName(QStringLiteral("roleCombo"));
        combo_->setAccessibleName(roleLabel->text());
        for (const LocalRole& role : roles_) combo_->addItem(role.name, role.id);
        roleLabel->setBuddy(combo_);
        // activated reports a choice made by the user and not setCurrentIndex, so showGrants can
        // move the combo box without starting another load.
        connect(combo_, &QComboBox::activated, this, [this](int index) {
            const QString id = combo_->itemData(index).toString();
            for (const LocalRole& role : roles_) {
                if (role.id == id) return load(role);
            }
        });
        column->addWidget(combo_);

        list_ = new QListView(content);
        list_->setObjectName(QStringLiteral("permissionsList"));
        // A view does not take ownership of its delegate; the parent given here deletes it with
        // the list.
        list_->setItemDelegate(new TitledCheckDelegate(list_));
        // Stops text editors from opening. Check boxes still toggle, because the delegate handles
        // those clicks before the triggers are looked at.
        list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
        list_->setSelectionMode(QAbstractItemView::SingleSelection);
        // The list measures one row and uses its size for the rest, which holds because the
        // delegate gives the rows a common minimum height and the titles share one font.
        list_->setUniformItemSizes(true);
        list_->viewport()->setAutoFillBackground(false);
        model_ = new QStandardItemModel(list_);
        list_->setModel(model_);
        // Carries each tick into codes_, which is what save sends. itemChanged also fires for
        // changes made in code, so showGrants blocks it while it fills the model.
        connect(model_, &QStandardItemModel::itemChanged, this, [this](QStandardItem* item) {
            const QString code = item->data(Qt::UserRole).toString();
            if (item->checkState() == Qt::Checked) {
                codes_.insert(code);
            } else {
                codes_.remove(code);
            }
        });
        auto* listCard = new Card(content);
        // Drops any effect the card has set on itself. Qt renders a widget's effect together with
        // its children, so the list would be drawn through it on each repaint.
        listCard->setGraphicsEffect(nullptr);
        auto* listLayout = new QVBoxLayout(listCard);
        listLayout->setContentsMargins(6, 6, 6, 6);
        listLayout->addWidget(list_);
        column->addWidget(listCard, 1);
        outer->addWidget(content);

        auto* actions = new QHBoxLayout;
        actions->addStretch(1);
        auto* close = textButton(QStringLiteral("إغلاق"), QStringLiteral("closeButton"), this);
        connect(close, &QPushButton::clicked, this, &QDialog::reject);
        actions->addWidget(close);
        save_ = new QPushButton(QStringLiteral("حفظ الصلاحيات"), this);
        save_->setObjectName(QStringLiteral("savePermissionsButton"));
        // Buttons in a QDialog are auto-default unless told otherwise, and Enter could then save
        // the permissions unasked.
        save_->setAutoDefault(false);
        // Stays off until showGrants has run once; before that there is no role to save for.
        save_->setEnabled(false);
        connect(save_, &QPushButton::clicked, this, &RolesDialog::save);
        actions->addWidget(save_);
        outer->addLayout(actions);

        // With no roles nothing is loaded, the list stays empty and saving stays off.
        if (!roles_.empty()) load(roles_.front());
    }

  private:
    // The result of one load: the permissions that exist, and the codes among them that the role
    // holds. Fetching both in one task lets showGrants fill the list in a single step.
    struct Grants {
        std::vector<LocalPermission> permissions;
        QStringList codes;
    };

    // Fetches a role's grants and shows them. The reply handler keeps its own copy of the role, so
    // it does not depend on the reference passed in.
    void load(const LocalRole& role) {
        AuthService* auth = &auth_;
        const QString id = role.id;
        runLatest(
            this, load_,
            [auth, id] {
                return Grants{auth->permissions(), auth->rolePermissionCodes(id)};
            },
            [this, role](const Grants& grants) { showGrants(role, grants); },
            [this](const QString& error) { SnackBar::show(this, error); });
    }

    void showGrants(const LocalRole& role, const Grants& grants) {
        selected_ = role;
        // The working set starts as the saved grants and includes codes that have no row in the
        // list; those are saved back as they were.
        codes_ = QSet<QString>(grants.codes.begin(), grants.codes.end());
        // Creating and ticking items would otherwise run the itemChanged handler. The blocker
        // silences all of the model's signals, those to the view included, until the method
        // returns.
        const QSignalBlocker blocker(model_);
        model_->clear();
        for (const LocalPermission& permission : grants.permissions) {
            auto* item = new QStandardItem(permission.name);
            item->setCheckable(true);
            item->setEditable(false);
            item->setData(permission.code, Qt::UserRole);
            item->setData(permission.module, TitledCheckDelegate::SubtitleRole);
            item->setCheckState(codes_.contains(permission.code) ? Qt::Checked : Qt::Unchecked);
            model_->appendRow(item);
        }
        // The view heard nothing of the rows removed and added while signals were blocked, so it
        // is told to start afresh; without this it would go on with its old rows.
        list_->reset();
        // Looks up the id stored with each entry, not the name, so two roles of the same name are
        // kept apart. -1 means no entry has it, and the choice is left alone.
        const int index = combo_->findData(role.id);
        if (index >= 0) combo_->setCurrentIndex(index);
        save_->setEnabled(true);
    }

    // Saves for the role whose grants fill the list. The codes are copied when the button is
    // clicked, so a tick changed while the task runs waits for the next save.
    void save() {
        if (!selected_) return;
        AuthService* auth = &auth_;
        const QString id = selected_->id;
        const QSet<QString> codes = codes_;
        runAsync(
            this, [auth, id, codes] { auth->saveRolePermissions(id, codes); },
            [this] { SnackBar::show(this, kSaved); },
            [this](const QString& error) { SnackBar::show(this, error); });
    }

    AuthService& auth_;
    std::vector<LocalRole> roles_;
    // The role on show, empty until the first load succeeds.
    std::optional<LocalRole> selected_;
    // The codes ticked at the moment; written by showGrants and the itemChanged handler.
    QSet<QString> codes_;
    QComboBox* combo_;
    QListView* list_;
    QStandardItemModel* model_;
    QPushButton* save_;
    // Only the newest choice of role may fill the list.
    LatestRequest load_;
};

}  // namespace

// Builds the header and a stack of two pages, the ring and the content, then starts the first
// load. reload comes last because it and its reply use the stack, the cards, the model and the
// table.
UsersPage::UsersPage(AuthService& auth, QWidget* parent) : QWidget(parent), auth_(auth) {
    setObjectName(QStringLiteral("usersPage"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(28, 24, 28, 24);
    outer->setSpacing(20);

    auto* header = new PageHeader(QStringLiteral("المستخدمون والصلاحيات"), this);
    auto* rolesButton = new QPushButton(QStringLiteral("صلاحيات الأدوار"), header);
    rolesButton->setObjectName(QStringLiteral("rolesButton"));
    rolesButton->setProperty("variant", "outlined");
    rolesButton->setIcon(glyphIcon(glyph::security, color::primary, 18));
    connect(rolesButton, &QPushButton::clicked, this, &UsersPage::openRoles);
    header->addAction(rolesButton);
    auto* newButton = new QPushButton(QStringLiteral("مستخدم جديد"), header);
    newButton->setObjectName(QStringLiteral("newUserButton"));
    newButton->setIcon(glyphIcon(glyph::personAdd, color::onPrimary, 18));
    connect(newButton, &QPushButton::clicked, this, [this] { edit(std::nullopt); });
    header->addAction(newButton);
    outer->addWidget(header);

    stack_ = new QStackedWidget(this);
    // Added first and so page 0, the index reload switches to.
    auto* loadingBox = new QWidget(stack_);
    auto* loadingLayout = new QVBoxLayout(loadingBox);
    loading_ = new ProgressRing(40, loadingBox);
    loading_->setObjectName(QStringLiteral("usersLoading"));
    loadingLayout->addWidget(loading_, 0, Qt::AlignCenter);
    stack_->addWidget(loadingBox);

    auto* column = new QWidget;
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(20);
    auto* stats = new QHBoxLayout;
    stats->setSpacing(16);
    usersStat_ = new StatCard(glyph::group, QStringLiteral("المستخدمون"), {}, column);
    usersStat_->setObjectName(QStringLiteral("usersStat"));
    activeStat_ = new StatCard(glyph::verifiedUser, QStringLiteral("النشطون"), {}, column);
    activeStat_->setObjectName(QStringLiteral("activeUsersStat"));
    rolesStat_ = new StatCard(glyph::badge, QStringLiteral("الأدوار"), {}, column);
    rolesStat_->setObjectName(QStringLiteral("rolesStat"));
    for (StatCard* card : {usersStat_, activeStat_, rolesStat_}) stats->addWidget(card, 1);
    columnLayout->addLayout(stats);

    auto* tableCard = new Card(column);
    auto* tableLayout = new QVBoxLayout(tableCard);
    tableLayout->setContentsMargins(8, 8, 8, 8);
    table_ = new QTableView(tableCard);
    table_->setObjectName(QStringLiteral("usersTable"));
    model_ = new UsersTableModel(table_);
    table_->setModel(model_);
    // The table does not own its delegates, so both are given it as parent and go when it goes.
    table_->setItemDelegateForColumn(UsersTableModel::StateColumn, new StateChipDelegate(table_));
    auto* editButtons = new IconButtonDelegate(glyph::edit, table_);
    table_->setItemDelegateForColumn(UsersTableModel::ActionColumn, editButtons);
    // The account is looked up by row at the moment of the click, so it comes from the model's
    // present contents.
    connect(editButtons, &IconButtonDelegate::clicked, this,
            [this](const QModelIndex& index) { edit(model_->account(index.row())); });
    // Makes the viewport repaint as the pointer enters and leaves.
    table_->viewport()->setAttribute(Qt::WA_Hover);
    table_->verticalHeader()->hide();
    table_->verticalHeader()->setDefaultSectionSize(kRowHeight);
    table_->setShowGrid(false);
    table_->setSelectionMode(QAbstractItemView::NoSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setFocusPolicy(Qt::NoFocus);
    // Not needed, since fitTableHeight makes the table as tall as its rows and the surrounding
    // column does the scrolling.
    table_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table_->setWordWrap(false);
    table_->viewport()->setAutoFillBackground(false);
    QHeaderView* columns = table_->horizontalHeader();
    columns->setHighlightSections(false);
    columns->setSectionsClickable(false);
    // The header does not mirror its alignment, so name the reading side itself.
    columns->setDefaultAlignment((layoutDirection() == Qt::RightToLeft
                                      ? Qt::AlignRight | Qt::AlignAbsolute
                                      : Qt::AlignLeft) |
                                 Qt::AlignVCenter);
    // Sets every column at once, so it has to come before the Fixed calls or it would undo them.
    // The calls for single columns need the model to be set already, as the header has no sections
    // until then. The remaining columns share the width left over.
    columns->setSectionResizeMode(QHeaderView::Stretch);
    columns->setSectionResizeMode(UsersTableModel::StateColumn, QHeaderView::Fixed);
    columns->setSectionResizeMode(UsersTableModel::LastLoginColumn, QHeaderView::Fixed);
    columns->setSectionResizeMode(UsersTableModel::ActionColumn, QHeaderView::Fixed);
    columns->resizeSection(UsersTableModel::StateColumn, 120);
    columns->resizeSection(UsersTableModel::LastLoginColumn, 170);
    columns->resizeSection(UsersTableModel::ActionColumn, 90);
    tableLayout->addWidget(table_);
    columnLayout->addWidget(tableCard);
    columnLayout->addStretch(1);

    content_ = scrollColumn(column, stack_);
    stack_->addWidget(content_);
    outer->addWidget(stack_, 1);

    reload();
}

// Shows the ring and fetches users and roles in one task, so the cards and the table reflect the
// same load. Requests go through load_, so when reloads overlap the newest one counts.
void UsersPage::reload() {
    stack_->setCurrentIndex(0);
    AuthService* auth = &auth_;
    runLatest(
        this, load_, [auth] { return std::make_pair(auth->usersWithRoleNames(), auth->roles()); },
        [this](std::pair<std::vector<UserWithRoleNames>, std::vector<LocalRole>> data) {
            showData(std::move(data.first), std::move(data.second));
        },
        // A failed load leaves the ring in place; the header stays usable.
        [](const QString&) {});
}

// Order matters: the counts are read before the users are moved into the model, the model is
// filled before the height is computed from its rows, and the content appears last, already
// complete.
void UsersPage::showData(std::vector<UserWithRoleNames> users, std::vector<LocalRole> roles) {
    const auto active =
        std::count_if(users.begin(), users.end(), [](const auto& u) { return u.user.isActive; });
    usersStat_->setValue(QString::number(users.size()));
    activeStat_->setValue(QString::number(active));
    rolesStat_->setValue(QString::number(roles.size()));
    model_->setAccounts(std::move(users));
    fitTableHeight();
    stack_->setCurrentWidget(content_);
}

void UsersPage::fitTableHeight() {
    // The page scrolls as a whole, so the table shows every row.
    const int rows = model_->rowCount();
    // The size hint is available before the page has been laid out, when the header's actual
    // height may still be a default.
    const int header = table_->horizontalHeader()->sizeHint().height();
    // Header, rows, both frame edges and 2 spare pixels. A header of 40, three rows and a frame of
    // 1 give 40 + 168 + 2 + 2 = 212. With no rows the header alone remains.
    table_->setFixedHeight(header + rows * kRowHeight + 2 * table_->frameWidth() + 2);
}

// Opens the dialog for a new account when given none, otherwise for the one passed. Roles and the
// account's role ids are fetched first, because the dialog builds its check boxes in its
// constructor; if that fails, a message appears and no dialog opens.
void UsersPage::edit(std::optional<LocalAppUser> account) {
    AuthService* auth = &auth_;
    const std::optional<QString> id = account ? std::optional(account->id) : std::nullopt;
    runAsync(
        this,
        [auth, id] {
            std::vector<LocalRole> roles = auth->roles();
            // A new account has no id to ask about and starts with no roles.
            QStringList roleIds = id ? auth->userRoleIds(*id) : QStringList();
            return std::make_pair(std::move(roles), std::move(roleIds));
        },
        [this, account](std::pair<std::vector<LocalRole>, QStringList> data) {
            // account is a copy held by the reply handler, so a reload that replaces the model's
            // rows in the meantime does not affect it.
            auto* dialog = new UserDialog(auth_, account, data.first, data.second, this);
            connect(dialog, &QDialog::finished, this, [this, dialog](int result) {
                dialog->deleteLater();
                // A dismissed dialog changed nothing, so the table is fetched again after a
                // successful save and not otherwise.
                if (result == QDialog::Accepted) reload();
            });
            dialog->open();
        },
        [this](const QString& error) { SnackBar::show(this, error); });
}

// Fetches the roles anew for the dialog. No reload follows when it closes: it edits the
// permissions of roles, and the page shows just their names and number.
void UsersPage::openRoles() {
    AuthService* auth = &auth_;
    runAsync(
        this, [auth] { return auth->roles(); },
        [this](std::vector<LocalRole> roles) {
            auto* dialog = new RolesDialog(auth_, std::move(roles), this);
            connect(dialog, &QDialog::finished, dialog, &QObject::deleteLater);
            dialog->open();
        },
        [this](const QString& error) { SnackBar::show(this, error); });
}

}  // namespace tavro::ui
