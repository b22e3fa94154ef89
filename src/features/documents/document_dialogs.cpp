/*
 * Shows a document's details and the windows reached from them, and runs the forms that record a
 * payment or a partial return. The details window works from a DocumentView filled before it
 * opens; its buttons read the rest on demand through runAsync and show the answer in a further
 * modal dialog. Work functions get the repository pointer and copies of the values they need,
 * while widgets are touched in the callbacks. The forms follow the same split: save turns the
 * fields into plain values and passes submit a task that calls the service.
 */
#include "features/documents/document_dialogs.h"

#include "core/domain/statuses.h"
#include "core/platform/shell.h"
#include "core/text/labels.h"
#include "core/text/money_text.h"
#include "core/text/quantity_text.h"
#include "core/text/typed_amount.h"
#include "features/documents/attachment_files.h"
#include "features/documents/documents_page.h"
#include "features/documents/documents_table_model.h"
#include "features/operations/figures/journal_reads.h"
#include "features/operations/operations_repository.h"
#include "features/operations/parties/customer_payment_service.h"
#include "features/operations/parties/supplier_payment_service.h"
#include "features/operations/parties/supplier_reads.h"
#include "features/operations/trade/document_reads.h"
#include "features/operations/trade/return_service.h"
#include "ui/icons.h"
#include "ui/snack_bar.h"
#include "ui/theme.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavro::documents {

namespace {

QLabel* titleLabel(const QString& text, int points, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPointSize(points);
    font.setBold(true);
    label->setFont(font);
    return label;
}

// A caption in small grey type above its value.
QWidget* detailCell(const QString& caption, const QString& value, QWidget* parent,
                    bool bold = false) {
    // The fixed width makes the cells of a row line up whatever their text is.
    auto* cell = new QWidget(parent);
    cell->setFixedWidth(150);
    auto* column = new QVBoxLayout(cell);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto* top = new QLabel(caption, cell);
    top->setProperty("textStyle", "secondary");
    column->addWidget(top);
    auto* bottom = new QLabel(value, cell);
    bottom->setObjectName(QStringLiteral("detailValue"));
    bottom->setWordWrap(true);
    // Keeps a long wrapped value from stretching the whole row; lines beyond this height are cut
    // off.
    bottom->setMaximumHeight(bold ? 48 : 40);
    QFont font = bottom->font();
    font.setPointSize(bold ? 16 : 13);
    font.setWeight(bold ? QFont::Black : QFont::DemiBold);
    bottom->setFont(font);
    column->addWidget(bottom);
    return cell;
}

QLabel* tagLabel(const QString& text, const QColor& color, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    // The background is the text colour at 10 percent opacity. It has to be written as HexArgb,
    // because the plain name() form leaves out the alpha and would give a solid ground that hides
    // the text.
    QColor ground = color;
    ground.setAlphaF(0.10);
    label->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 12px;"
                                        " padding: 3px 10px; font-size: 11pt; font-weight: bold; }")
                             .arg(color.name(), ground.name(QColor::HexArgb)));
    return label;
}

// One row of a list: a glyph, a title over a subtitle, and a trailing widget.
QWidget* listRow(char16_t glyph, const QString& title, const QString& subtitle, QWidget* trailing,
                 QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(6, 6, 6, 6);
    auto* icon = new QLabel(row);
    // The icon is asked for at the same 24 pixels it is then drawn at.
    icon->setPixmap(ui::glyphIcon(glyph, ui::color::primary, 24).pixmap(24, 24));
    line->addWidget(icon);
    auto* texts = new QVBoxLayout;
    auto* top = new QLabel(title, row);
    QFont font = top->font();
    font.setBold(true);
    top->setFont(font);
    texts->addWidget(top);
    if (!subtitle.isEmpty()) {
        auto* bottom = new QLabel(subtitle, row);
        bottom->setProperty("textStyle", "secondary");
        bottom->setWordWrap(true);
        texts->addWidget(bottom);
    }
    line->addLayout(texts, 1);
    // Callers may create the trailing widget without a parent; the row becomes its owner here and
    // deletes it with itself. A null one leaves the row with just the glyph and the texts.
    if (trailing) {
        trailing->setParent(row);
        line->addWidget(trailing);
    }
    return row;
}

// A plain dialog with a title, a scrolling list of rows or a line of text, and "إغلاق".
class ListDialog : public QDialog {
  public:
    ListDialog(const QString& title, int width, QWidget* parent) : QDialog(parent) {
        setWindowTitle(title);
        setMinimumWidth(width);
        column_ = new QVBoxLayout(this);
        column_->addWidget(titleLabel(title, 16, this));
        // The rows get a layout of their own between the title and the button, so that whatever is
        // added after construction still appears above "إغلاق". The stretch of 1 gives them the
        // spare height.
        rows_ = new QVBoxLayout;
        column_->addLayout(rows_, 1);
        auto* close = new QPushButton(QStringLiteral("إغلاق"), this);
        close->setObjectName(QStringLiteral("closeButton"));
        connect(close, &QPushButton::clicked, this, &QDialog::accept);
        column_->addWidget(close, 0, Qt::AlignLeft);
    }
    void addRow(QWidget* row) { rows_->addWidget(row); }
    void addText(const QString& text) {
        auto* label = new QLabel(text, this);
        label->setObjectName(QStringLiteral("emptyText"));
        label->setProperty("textStyle", "secondary");
        label->setAlignment(Qt::AlignCenter);
        rows_->addWidget(label);
    }

  private:
    // Both layouts belong to the dialog through Qt's ownership, directly or nested; the pointers
    // just reach them and are not deleted here.
    QVBoxLayout* column_;
    QVBoxLayout* rows_;
};

QString methodLabel(const QString& method) {
    return label::text(label::paymentMethods(), method);
}

}  // namespace

// ---- details

void openDetailsDialog(DocumentsPage& page, const LocalDocument& document) {
    // Taken before the read starts, so that the work function uses the repository and never the
    // page, which is a widget.
    OperationsRepository* ops = &page.operations();
    // Becomes null when the page is destroyed, which can happen while the lines are still being
    // read; the callback tests it before using the page.
    QPointer<DocumentsPage> guard(&page);
    runAsync(
        &page, [ops, id = document.id] { return ops->documentReads().documentLines(id); },
        [guard, document, ops](std::vector<LocalDocumentLine> lines) {
            if (!guard) return;
            // Gathers what the dialog shows into one value: the document, the number and party
            // text as the page words them, and the lines, which are moved because nobody needs
            // them afterwards.
            DocumentView view{guard->kind(), document, guard->shownNumberOf(document.id),
                              guard->partyTextOf(document), std::move(lines)};
            // The dialog lives on the stack and exec returns when it closes, so it is gone at the
            // end of this callback.
            DetailsDialog dialog(*ops, std::move(view), guard);
            dialog.exec();
        },
        [&page](const QString& error) { ui::SnackBar::show(&page, error); });
}

// Fills the window once from view_. Payments, journal, stock movements and attachments are not
// read here but when their button is pressed, so opening the window costs no further reads.
DetailsDialog::DetailsDialog(OperationsRepository& operations, DocumentView view, QWidget* parent)
    : QDialog(parent), operations_(operations), view_(std::move(view)) {
    setObjectName(QStringLiteral("documentDetails"));
    setWindowTitle(QStringLiteral("تفاصيل ") + view_.shownNumber);
    resize(760, 650);
    // Refers to the member, since the parameter `view` has already been moved from at this point.
    const LocalDocument& d = view_.document;
    const bool purchase = view_.kind == RegisterKind::Purchase;
    auto* column = new QVBoxLayout(this);
    column->setSpacing(14);

    auto* header = new QHBoxLayout;
    auto* icon = new QLabel(this);
    icon->setPixmap(ui::glyphIcon(ui::glyph::receipt, ui::color::primary, 28).pixmap(28, 28));
    header->addWidget(icon);
    header->addWidget(titleLabel(QStringLiteral("تفاصيل ") + view_.shownNumber, 20, this));
    header->addStretch(1);
    auto* payments = new QPushButton(QStringLiteral("الدفعات"), this);
    payments->setObjectName(QStringLiteral("paymentsButton"));
    connect(payments, &QPushButton::clicked, this, &DetailsDialog::showPayments);
    header->addWidget(payments);
    auto* journal = new QPushButton(QStringLiteral("القيد والمخزون"), this);
    journal->setObjectName(QStringLiteral("journalButton"));
    connect(journal, &QPushButton::clicked, this, &DetailsDialog::showJournalAndStock);
    header->addWidget(journal);
    // Attachments and the supplier's invoice number below are shown for purchases alone.
    if (purchase) {
        auto* attachments = new QPushButton(QStringLiteral("المرفقات"), this);
        attachments->setObjectName(QStringLiteral("attachmentsButton"));
        connect(attachments, &QPushButton::clicked, this, &DetailsDialog::showAttachments);
        header->addWidget(attachments);
    }
    auto* close = new QToolButton(this);
    close->setIcon(ui::glyphIcon(ui::glyph::close, ui::color::iconButton));
    close->setAutoRaise(true);
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    header->addWidget(close);
    column->addLayout(header);

    auto* info = new QHBoxLayout;
    info->addWidget(detailCell(QStringLiteral("الطرف"), view_.partyText, this));
    info->addWidget(detailCell(QStringLiteral("التاريخ"), registerDateTime(d.documentDate), this));
    info->addWidget(detailCell(QStringLiteral("طريقة الدفع"), methodLabel(d.paymentMethod), this));
    info->addWidget(detailCell(QStringLiteral("الرقم الداخلي"), d.documentNumber, this));
    // A reference that is absent and one that is stored empty both read "غير مسجل".
    if (purchase)
        info->addWidget(detailCell(QStringLiteral("رقم فاتورة المورد"),
                                   d.supplierReference && !d.supplierReference->isEmpty()
                                       ? *d.supplierReference
                                       : QStringLiteral("غير مسجل"),
                                   this));
    info->addStretch(1);
    column->addLayout(info);

    // The row count comes from the lines, so the loop below can use the row as an index into them.
    auto* table = new QTableWidget(static_cast<int>(view_.lines.size()), 4, this);
    table->setObjectName(QStringLiteral("linesTable"));
    table->setHorizontalHeaderLabels({QStringLiteral("الصنف"), QStringLiteral("الكمية"),
                                      QStringLiteral("السعر"), QStringLiteral("الإجمالي")});
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // Has to follow the call that stretches all sections, which would otherwise undo it. The
    // description keeps 250 pixels and the other three columns share what is left.
    table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Fixed);
    table->horizontalHeader()->resizeSection(0, 250);
    for (int r = 0; r < table->rowCount(); ++r) {
        const LocalDocumentLine& line = view_.lines[r];
        const QStringList cells{line.description, quantityText(line.quantityMilli),
                                moneyText(line.unitPriceMinor), moneyText(line.lineTotalMinor)};
        // The table takes ownership of each item.
        for (int c = 0; c < 4; ++c) table->setItem(r, c, new QTableWidgetItem(cells[c]));
    }
    column->addWidget(table, 1);

    auto* totals = new QFrame(this);
    totals->setObjectName(QStringLiteral("totalsStrip"));
    totals->setProperty("surface", "card");
    auto* strip = new QHBoxLayout(totals);
    // These amounts are the document's own, not sums of the lines in the table; only the remaining
    // amount is worked out, by remainingMinor.
    strip->addWidget(detailCell(QStringLiteral("قبل الضريبة"), moneyText(d.subtotalMinor), totals));
    strip->addWidget(detailCell(QStringLiteral("الضريبة"), moneyText(d.taxMinor), totals));
    strip->addWidget(detailCell(QStringLiteral("المدفوع"), moneyText(d.paidMinor), totals));
    strip->addWidget(detailCell(QStringLiteral("المتبقي"), moneyText(remainingMinor(d)), totals));
    strip->addWidget(
        detailCell(QStringLiteral("الإجمالي"), moneyText(d.totalMinor), totals, /*bold=*/true));
    column->addWidget(totals);
}

// Sales and purchases keep their payments in different places, so the read depends on the kind of
// document, and the dialog shows whichever list was filled. The view is copied so that the work
// function does not reach into this window.
void DetailsDialog::showPayments() {
    OperationsRepository* ops = &operations_;
    const DocumentView view = view_;
    // At most one of the two lists is filled: `entries` for a sale, `supplier` for a purchase with
    // a known party. Both stay empty for a purchase without one, which then shows the text for no
    // payments.
    struct Payments {
        std::vector<LocalDocumentPayment> entries;
        std::vector<LocalSupplierPayment> supplier;
    };
    runAsync(
        this,
        [ops, view] {
            Payments p;
            if (view.kind == RegisterKind::Sale) {
                p.entries = ops->documentReads().documentPayments(view.document.id);
            } else if (view.document.partyId) {
                // The read returns payments by supplier, not by document, so the others are
                // dropped here. If a supplier has five payments and two of them name this
                // document, two rows appear.
                for (LocalSupplierPayment& s :
                     ops->suppliers().supplierPayments(*view.document.partyId))
                    if (s.documentId == view.document.id) p.supplier.push_back(std::move(s));
            }
            return p;
        },
        [this](const Payments& p) {
            ListDialog dialog(QStringLiteral("دفعات الفاتورة"), 520, this);
            dialog.setObjectName(QStringLiteral("paymentsDialog"));
            if (p.entries.empty() && p.supplier.empty())
                dialog.addText(QStringLiteral("لا توجد دفعات منفصلة مسجلة."));
            // Gives "method • date", and adds " • reference" when there is a reference that is not
            // empty.
            auto subtitle = [](const QString& method, const QDateTime& at,
                               const std::optional<QString>& reference) {
                QString text = methodLabel(method) + QStringLiteral(" • ") + registerDateTime(at);
                if (reference && !reference->isEmpty()) text += QStringLiteral(" • ") + *reference;
                return text;
            };
            for (const LocalDocumentPayment& e : p.entries) {
                // A status other than kSettled is shown as its stored word, in the warning colour.
                const bool settled = e.status == status::kSettled;
                dialog.addRow(
                    listRow(ui::glyph::payments, moneyText(e.amountMinor),
                            subtitle(e.method, e.createdAt, e.reference),
                            tagLabel(settled ? QStringLiteral("مسددة") : e.status,
                                     settled ? ui::color::success : ui::color::warning, nullptr),
                            &dialog));
            }
            // Supplier payments get the settled tag without a status test, unlike the entries
            // above.
            for (const LocalSupplierPayment& s : p.supplier)
                dialog.addRow(listRow(
                    ui::glyph::payments, moneyText(s.amountMinor),
                    subtitle(s.paymentMethod, s.paymentDate, s.reference),
                    tagLabel(QStringLiteral("مسددة"), ui::color::success, nullptr), &dialog));
            dialog.exec();
        },
        [this](const QString& error) { ui::SnackBar::show(this, error); });
}

// Reads the journal and the stock movements in a single task, so the dialog opens when both are
// there and its tabs need no waiting state of their own.
void DetailsDialog::showJournalAndStock() {
    OperationsRepository* ops = &operations_;
    const QString id = view_.document.id;
    struct Effect {
        DocumentJournal journal;
        std::vector<LocalStockMovement> movements;
    };
    runAsync(
        this,
        [ops, id] {
            Effect e;
            e.journal = ops->journalReads().documentJournal(id);
            e.movements = ops->documentReads().documentStockMovements(id);
            return e;
        },
        [this](const Effect& e) {
            // Everything below is a child of this local dialog and is deleted with it when exec
            // has returned.
            QDialog dialog(this);
            dialog.setObjectName(QStringLiteral("journalStockDialog"));
            dialog.setWindowTitle(QStringLiteral("الأثر المحاسبي والمخزني"));
            dialog.resize(650, 480);
            auto* column = new QVBoxLayout(&dialog);
            column->addWidget(titleLabel(QStringLiteral("الأثر المحاسبي والمخزني"), 16, &dialog));
            auto* tabs = new QTabWidget(&dialog);
            auto* journal = new QListWidget(tabs);
            journal->setObjectName(QStringLiteral("journalList"));
            // The entry is optional. Without one, the list holds a single line saying so and the
            // journal lines are not looked at.
            if (!e.journal.entry) {
                journal->addItem(QStringLiteral("لا يوجد قيد مرتبط."));
            } else {
                journal->addItem(e.journal.entry->description + QLatin1Char('\n') +
                                 registerDateTime(e.journal.entry->entryDate));
                // Debit and credit are both written for each line, also when one of them is 0.
                for (const LocalJournalLine& l : e.journal.lines)
                    journal->addItem(QStringLiteral("الحساب ") + l.accountId + QLatin1Char('\n') +
                                     l.description + QStringLiteral("\nمدين ") +
                                     moneyText(l.debitMinor) + QStringLiteral(" — دائن ") +
                                     moneyText(l.creditMinor));
            }
            tabs->addTab(journal, QStringLiteral("القيد المحاسبي"));
            auto* stock = new QListWidget(tabs);
            stock->setObjectName(QStringLiteral("stockList"));
            if (e.movements.empty()) stock->addItem(QStringLiteral("لا توجد حركة مخزون مرتبطة."));
            for (const LocalStockMovement& m : e.movements) {
                // The sign decides the look: -2000 gets the remove glyph in the error colour,
                // while 2000 and also 0 get the add glyph in the success colour.
                auto* item = new QListWidgetItem(
                    ui::glyphIcon(m.quantityMilli < 0 ? ui::glyph::removeBox : ui::glyph::addBox,
                                  m.quantityMilli < 0 ? ui::color::error : ui::color::success),
                    m.movementType + QLatin1Char('\n') + registerDateTime(m.occurredAt) +
                        QStringLiteral("   ") + quantityText(m.quantityMilli));
                stock->addItem(item);
            }
            tabs->addTab(stock, QStringLiteral("حركة المخزون"));
            auto* syncTab = new QWidget(tabs);
            auto* syncColumn = new QVBoxLayout(syncTab);
            auto* cloud = new QLabel(syncTab);
            cloud->setPixmap(
                ui::glyphIcon(ui::glyph::cloudSync, ui::color::primary, 64).pixmap(64, 64));
            syncColumn->addWidget(cloud, 0, Qt::AlignCenter);
            // The sync state and the update time come from the document held in view_, not from
            // the read above, so they are as old as this window's copy.
            const Tag tag = syncTag(view_.document.syncStatus);
            syncColumn->addWidget(tagLabel(tag.text, toneColor(tag.tone), syncTab), 0,
                                  Qt::AlignCenter);
            syncColumn->addWidget(new QLabel(QStringLiteral("آخر تحديث: ") +
                                                 registerDateTime(view_.document.updatedAt),
                                             syncTab),
                                  0, Qt::AlignCenter);
            syncColumn->addStretch(1);
            tabs->addTab(syncTab, QStringLiteral("المزامنة"));
            column->addWidget(tabs, 1);
            auto* close = new QPushButton(QStringLiteral("إغلاق"), &dialog);
            connect(close, &QPushButton::clicked, &dialog, &QDialog::accept);
            column->addWidget(close, 0, Qt::AlignLeft);
            dialog.exec();
        },
        [this](const QString& error) { ui::SnackBar::show(this, error); });
}

// Reads on every press, so opening the list again shows the attachments stored at that moment. The
// id is copied into the task, which then does not depend on this window.
void DetailsDialog::showAttachments() {
    OperationsRepository* ops = &operations_;
    runAsync(
        this,
        [ops, id = view_.document.id] { return ops->documentReads().documentAttachments(id); },
        [this](const std::vector<LocalDocumentAttachment>& attachments) {
            AttachmentsDialog dialog(attachments, this);
            dialog.exec();
        },
        [this](const QString& error) { ui::SnackBar::show(this, error); });
}

AttachmentsDialog::AttachmentsDialog(const std::vector<LocalDocumentAttachment>& attachments,
                                     QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("attachmentsDialog"));
    setWindowTitle(QStringLiteral("مرفقات فاتورة المورد"));
    setMinimumWidth(540);
    auto* column = new QVBoxLayout(this);
    column->addWidget(titleLabel(QStringLiteral("مرفقات فاتورة المورد"), 16, this));
    if (attachments.empty()) {
        auto* none = new QLabel(QStringLiteral("لا توجد صور أو ملفات مرفقة."), this);
        none->setProperty("textStyle", "secondary");
        column->addWidget(none);
    }
    for (const LocalDocumentAttachment& a : attachments) {
        // Created without a parent because listRow takes it over as the trailing widget of its
        // row.
        auto* open = new QToolButton;
        open->setObjectName(QStringLiteral("openAttachment"));
        open->setIcon(ui::glyphIcon(ui::glyph::openInNew, ui::color::iconButton));
        open->setToolTip(QStringLiteral("فتح الملف"));
        open->setAutoRaise(true);
        // A file that canOpenAttachment refuses, for example one missing from the disk, stays in
        // the list with its name and size; just its button is disabled.
        open->setEnabled(canOpenAttachment(a.localPath));
        // The click comes later than this loop, so the handler gets its own copy of the path
        // instead of a reference into the caller's vector.
        const QString path = a.localPath;
        connect(open, &QToolButton::clicked, this, [this, path] {
            // Qt does not support exceptions that leave a slot, so a failure to open is caught
            // here and shown as text.
            try {
                platform::Shell::instance().openFile(path);
            } catch (...) {
                ui::SnackBar::show(this, errorText(std::current_exception()));
            }
        });
        // The size is divided as a real number to keep its decimal: 1536 bytes give "1.5 KB".
        column->addWidget(listRow(ui::glyph::description, a.fileName,
                                  QString::number(double(a.fileSize) / 1024.0, 'f', 1) +
                                      QStringLiteral(" KB • ") + a.syncStatus,
                                  open, this));
    }
    column->addStretch(1);
    auto* close = new QPushButton(QStringLiteral("إغلاق"), this);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    column->addWidget(close, 0, Qt::AlignLeft);
}

// ---- full return

bool confirmFullReturn(QWidget* parent, const LocalDocument& document) {
    // Only asks the question; carrying out the return is left to the caller when this gives true.
    QMessageBox box(parent);
    box.setObjectName(QStringLiteral("confirmReturn"));
    box.setWindowTitle(QStringLiteral("تأكيد المرتجع"));
    box.setText(QStringLiteral("سيتم إرجاع كامل الفاتورة ") + document.documentNumber +
                QStringLiteral(" وعكس المخزون والقيد المالي."));
    QPushButton* yes = box.addButton(QStringLiteral("تنفيذ المرتجع"), QMessageBox::AcceptRole);
    box.addButton(QStringLiteral("إلغاء"), QMessageBox::RejectRole);
    box.exec();
    // The answer is read from the button, because exec's return value has no defined meaning for
    // buttons added this way. Cancelling or closing the box gives false.
    return box.clickedButton() == yes;
}

// ---- payment

PaymentDialog::PaymentDialog(RegisterKind kind, OperationsRepository& operations,
                             const LocalDocument& document, QWidget* parent)
    : ui::FormDialog(kind == RegisterKind::Sale ? QStringLiteral("تسجيل دفعة من العميل")
                                                : QStringLiteral("تسجيل دفعة للمورد"),
                     ui::glyph::payments, parent),
      kind_(kind),
      operations_(operations),
      document_(document) {
    setObjectName(QStringLiteral("paymentDialog"));
    setBodyWidth(380);
    // Starts with what is still owed: a total of 15000 minor units with 5000 paid offers 10000.
    amount_ = addField(QStringLiteral("المبلغ (₪)"), QStringLiteral("amountField"),
                       plainAmount(document.totalMinor - document.paidMinor));
    amount_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    method_ = addCombo(QStringLiteral("طريقة الدفع"), QStringLiteral("methodField"));
    // The Arabic text is for the user; the second argument is the word that save reads back and
    // sends to the service. A new method needs both.
    method_->addItem(QStringLiteral("نقدي"), QStringLiteral("cash"));
    method_->addItem(QStringLiteral("بطاقة"), QStringLiteral("card"));
    reference_ = addField(QStringLiteral("المرجع أو رقم العملية (اختياري)"),
                          QStringLiteral("referenceField"));
    setSaveText(QStringLiteral("حفظ الدفعة"));
    amount_->setFocus();
    // With the whole amount selected, typing replaces it at once, while saving straight away pays
    // the full remainder.
    amount_->selectAll();
}

// Reads all fields before calling submit, so that the task holds plain copies and touches no
// widget. The kind chosen at construction decides which service records the payment.
void PaymentDialog::save() {
    // "." only here: "12,50" is unreadable and counts as 0, which the service refuses.
    const int64_t amount = typedAmount(amount_->text(), AmountKind::Money, DecimalComma::Refused);
    const QString method = method_->currentData().toString();
    const QString reference = reference_->text();
    OperationsRepository* ops = &operations_;
    const LocalDocument d = document_;
    if (kind_ == RegisterKind::Sale) {
        // The text of the reference field travels as the notes of a customer payment. A document
        // without a party sends an empty party id.
        submit([ops, d, amount, method, reference] {
            CustomerPaymentInput input;
            input.amountMinor = amount;
            input.documentId = d.id;
            input.notes = reference;
            input.partyId = d.partyId.value_or(QString());
            input.paymentMethod = method;
            ops->customerPayments().recordCustomerPayment(input);
        });
    } else {
        // The same values go by position here: amount, document, method, reference, party. Four of
        // the five are strings, so the compiler would not notice two of them swapped.
        submit([ops, d, amount, method, reference] {
            ops->supplierPayments().recordSupplierPayment(amount, d.id, method, reference,
                                                          d.partyId.value_or(QString()));
        });
    }
}

// True only if the dialog ends as accepted; cancelling or closing it gives false.
bool openPaymentDialog(DocumentsPage& page, const LocalDocument& document) {
    PaymentDialog dialog(page.kind(), page.operations(), document, &page);
    return dialog.exec() == QDialog::Accepted;
}

// ---- partial return

PartialReturnDialog::PartialReturnDialog(OperationsRepository& operations,
                                         const LocalDocument& document,
                                         std::vector<LocalDocumentLine> lines, QWidget* parent)
    : ui::FormDialog(QStringLiteral("مرتجع جزئي من الفاتورة"), ui::glyph::undo, parent),
      operations_(operations),
      document_(document),
      lines_(std::move(lines)) {
    setObjectName(QStringLiteral("partialReturnDialog"));
    setBodyWidth(620);
    auto* intro = new QLabel(
        QStringLiteral("أدخل كمية كل صنف تريد إرجاعها؛ سيُعاد للمخزون ويُعكس قيده المالي."),
        bodyWidget());
    intro->setWordWrap(true);
    body()->addWidget(intro);
    // Runs over the member because the parameter `lines` has been moved into it. Each line gets a
    // row with its description and sold quantity, also when its product was listed before.
    for (const LocalDocumentLine& line : lines_) {
        auto* row = new QWidget(bodyWidget());
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* texts = new QVBoxLayout;
        texts->addWidget(new QLabel(line.description, row));
        auto* sold = new QLabel(QStringLiteral("المباع: ") + quantityText(line.quantityMilli), row);
        sold->setProperty("textStyle", "secondary");
        texts->addWidget(sold);
        layout->addLayout(texts, 1);
        // Lines of one product share its field; it is shown on the first of them.
        if (!fields_.contains(line.productId)) {
            // Starts at 0, so a product the user leaves alone is not part of the return.
            auto* field = new QLineEdit(QStringLiteral("0"), row);
            field->setObjectName(QStringLiteral("returnQuantity"));
            field->setPlaceholderText(QStringLiteral("المرتجع"));
            field->setFixedWidth(125);
            // Keyed by product, which is how save finds the text again. The row owns the field;
            // the map merely points to it.
            fields_.insert(line.productId, field);
            layout->addWidget(field);
        } else {
            // As wide as the field, so the texts of this row end where those of the other rows do.
            layout->addSpacing(125);
        }
        body()->addWidget(row);
    }
    reason_ = addField(QStringLiteral("سبب المرتجع *"), QStringLiteral("reasonField"));
    setSaveText(QStringLiteral("تنفيذ المرتجع"));
}

// Null for a product that is not on the document.
QLineEdit* PartialReturnDialog::quantityField(const QString& productId) const {
    return fields_.value(productId);
}

void PartialReturnDialog::save() {
    std::vector<PartialReturnItem> items;
    for (const LocalDocumentLine& line : lines_) {
        // The lookup cannot miss, because the constructor made a field for the product of every
        // line in lines_. A decimal comma is accepted here, unlike in the amount of a payment.
        const int64_t q = typedAmount(fields_.value(line.productId)->text(), AmountKind::Quantity,
                                      DecimalComma::Accepted);
        // Quantities of 0 or less are left out. If none remains, the empty list still goes to the
        // return service, since nothing is refused here.
        if (q > 0) items.push_back({line.productId, q});
    }
    OperationsRepository* ops = &operations_;
    // The id, the items and the reason are copied into the task now, so later changes to the
    // fields do not affect it. The service's result is passed back to submit.
    submit([ops, id = document_.id, items, reason = reason_->text()] {
        return ops->returns().returnDocumentPartially(id, items, reason);
    });
}

bool openPartialReturnDialog(DocumentsPage& page, const LocalDocument& document,
                             const std::vector<LocalDocumentLine>& lines) {
    // The dialog takes its lines by value, so this copies them and leaves the caller's list as it
    // was.
    PartialReturnDialog dialog(page.operations(), document, lines, &page);
    return dialog.exec() == QDialog::Accepted;
}

}  // namespace tavro::documents
