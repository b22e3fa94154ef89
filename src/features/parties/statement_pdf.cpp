/*
 * Turns a statement into PDF bytes and puts them into a file. exportStatement drives the rest: it
 * loads the font, has statementPdf lay out the document, creates the folder, writes the file and
 * opens it on request. The order matters, since nothing touches the disk until the layout has
 * succeeded. Dates go through statementDateText, so the table, the period, the printing date and
 * the file name agree in form.
 */
#include "features/parties/statement_pdf.h"

#include "core/errors.h"
#include "core/pdf/pdf_font.h"
#include "core/pdf/table.h"
#include "core/platform/environment.h"
#include "core/platform/shell.h"
#include "core/text/money_text.h"

#include <QDir>

namespace tavro::parties {

namespace {

constexpr double kMarginPt = 56.69291338582677;  // 2 cm

// A date inside an Arabic line: isolated left to right, or the line's direction would turn
// 2024-03-10 into 10-03-2024.
QString isolated(const QString& text) {
    // U+2066 opens a left-to-right isolate and U+2069 closes it. Without the closing mark the
    // isolate would run on over the text that follows.
    return QChar(0x2066) + text + QChar(0x2069);
}

// An open end is printed as today's date, whereas an open start is printed in words by the caller.
QString periodEnd(const std::optional<QDateTime>& bound, const QDate& today) {
    return isolated(bound ? statementDateText(*bound) : statementDateText(today));
}

}  // namespace

QString statementDateText(const QDate& day) {
    // Without this an invalid date would be printed as zeros, since its year, month and day all
    // read as 0.
    if (!day.isValid()) return {};
    // Month and day are padded to two places with zeros, so 7 March 2025 gives "2025-03-07" and
    // names with such dates sort by day.
    return QStringLiteral("%1-%2-%3")
        .arg(day.year())
        .arg(day.month(), 2, 10, QLatin1Char('0'))
        .arg(day.day(), 2, 10, QLatin1Char('0'));
}

QString statementDateText(const QDateTime& time) {
    return statementDateText(time.date());
}

QString windowsSafeName(const QString& text) {
    static const QString forbidden = QStringLiteral("\\/:*?\"<>|");
    QString out = text;
    // Replaces characters one for one in a copy, so the length stays the same: "A/B: C" becomes
    // "A_B_ C". Arabic letters and spaces pass unchanged.
    for (QChar& ch : out)
        if (ch.unicode() < 0x20 || ch.unicode() == 0x7f || forbidden.contains(ch))
            ch = QLatin1Char('_');
    return out;
}

QString statementFileName(const QString& partyName, const QDate& today) {
    // Only the party name is cleaned; the fixed words, the date and the extension hold no
    // forbidden character. The name has no time in it, so a second export for the party on the
    // same day gets the same file name.
    return QStringLiteral("كشف حساب ") + windowsSafeName(partyName) + QLatin1Char(' ') +
           statementDateText(today) + QStringLiteral(".pdf");
}

QString statementsFolder() {
    const QString base = platform::userProfileDir().value_or(QDir::currentPath());
    return platform::joinPath(base, QStringLiteral("\\Documents\\Tavro Reports"));
}

QByteArray statementPdf(const CustomerStatement& statement, bool isSupplier, const QDate& today,
                        const pdf::PdfFont& font) {
    using pdf::Align;
    const pdf::TextStyle plain{.points = 12};
    pdf::TableDocument doc;
    doc.pageHeader.text(QStringLiteral("تافرو — كشف حساب ") +
                            (isSupplier ? QStringLiteral("مورد") : QStringLiteral("عميل")),
                        {.points = 18, .bold = true});
    // A party without a phone number gets a dash, so the label is not left with nothing after it.
    doc.pageHeader.text((isSupplier ? QStringLiteral("المورد") : QStringLiteral("العميل")) +
                            QStringLiteral(": ") + statement.party.name +
                            QStringLiteral("    الهاتف: ") +
                            statement.party.phone.value_or(QStringLiteral("—")),
                        plain);
    doc.pageHeader.text(QStringLiteral("الفترة: ") +
                            (statement.from ? isolated(statementDateText(*statement.from))
                                            : QStringLiteral("من البداية")) +
                            QStringLiteral(" إلى ") + periodEnd(statement.to, today),
                        plain);
    doc.pageHeader.divider(6, 1);

    doc.before.text(QStringLiteral("الرصيد السابق: ") + moneyText(statement.openingBalanceMinor),
                    plain);
    doc.before.space(10);
    // These six titles set the column order, and each row added below must list its cells in the
    // same order.
    doc.table = pdf::BorderedTable({QStringLiteral("التاريخ"), QStringLiteral("المرجع"),
                                    QStringLiteral("البيان"), QStringLiteral("مدين"),
                                    QStringLiteral("دائن"), QStringLiteral("الرصيد")});
    doc.table.reserve(statement.lines.size());
    for (const auto& line : statement.lines)
        doc.table.addRow({statementDateText(line.date), line.reference, line.description,
                          moneyText(line.debitMinor), moneyText(line.creditMinor),
                          moneyText(line.balanceMinor)});
    doc.after.space(12);
    doc.after.text(QStringLiteral("إجمالي المدين: ") + moneyText(statement.totalDebitMinor()),
                   plain);
    doc.after.text(QStringLiteral("إجمالي الدائن: ") + moneyText(statement.totalCreditMinor()),
                   plain);
    doc.after.text(QStringLiteral("الرصيد النهائي: ") + moneyText(statement.closingBalanceMinor),
                   {.points = 14, .bold = true});
    doc.after.space(20);
    // The date is isolated here because it follows Arabic text in one line; in the table it has a
    // cell to itself and goes in as it is.
    doc.after.text(QStringLiteral("تاريخ الطباعة: ") + isolated(statementDateText(today)), plain);
    // The footer is a function because its text differs from page to page: page 2 of 5 reads "صفحة
    // 2 من 5".
    doc.pageFooter = [](int page, int count) {
        pdf::Column footer;
        footer.space(6);
        footer.text(QStringLiteral("صفحة %1 من %2").arg(page).arg(count),
                    {.points = 10, .align = Align::Center});
        return footer;
    };
    return pdf::writeTableDocument(doc, font, pdf::a4(), kMarginPt,
                                   QStringLiteral("كشف حساب ") + statement.party.name);
}

QString exportStatement(const CustomerStatement& statement, bool isSupplier, const QDate& today,
                        bool print, const StatementSetup& setup) {
    // The font and the bytes are made first, so a failure in either leaves no folder and no file
    // behind.
    const pdf::PdfFont font =
        pdf::loadPdfFont(setup.fontPath.isEmpty() ? pdf::defaultPdfFontPath() : setup.fontPath);
    const QByteArray bytes = statementPdf(statement, isSupplier, today, font);
    const QString folder = setup.folder.value_or(statementsFolder());
    // mkpath creates missing parent folders as well and succeeds when the folder is already there,
    // so only a real failure throws.
    if (!QDir().mkpath(folder))
        throw Error(QStringLiteral("Cannot create the folder %1.").arg(folder));
    const QString path = QDir(folder).filePath(statementFileName(statement.party.name, today));
    pdf::writePdfFile(path, bytes);
    // The file is opened only once it has been written. If opening it throws, the file is still in
    // the folder, but the caller gets the error instead of the path.
    if (print) (setup.shell ? *setup.shell : platform::Shell::instance()).openFile(path);
    // Qt works with forward slashes, while this path is shown to the user, so it goes back in the
    // form Windows uses.
    return QDir::toNativeSeparators(path);
}

}  // namespace tavro::parties
