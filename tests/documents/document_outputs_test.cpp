/*
 * Checks the text and files made from documents: a printable HTML invoice, a CSV register and the
 * wording for a party. The inputs are built in memory, and the two long outputs are compared as
 * whole strings, so a changed separator, tag or line ending fails a test. The tests that write
 * files work in the program data folder and share its print folder, so the one that blocks that
 * folder has to free it again.
 */
#include "features/documents/document_outputs.h"
#include "core/errors.h"
#include "core/platform/environment.h"
#include "support/case_names.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace tavro::documents {
namespace {

using test::u;

// Quantities are in thousandths and money in hundredths: 250 at 4000 means 0.25 × 40.00, which is
// 10.00 or 1000. The total is taken as given and not worked out here.
LocalDocumentLine line(const char* description, int64_t quantityMilli, int64_t price,
                       int64_t total) {
    LocalDocumentLine l;
    l.description = u(description);
    l.quantityMilli = quantityMilli;
    l.unitPriceMinor = price;
    l.lineTotalMinor = total;
    return l;
}

// A file that cannot be opened reads as empty, so a check that some text is absent proves
// something only beside one that other text is present.
QByteArray readAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

TEST(PrintableInvoice, IsThePageWithEveryValueEscaped) {
    // The party holds all five characters that HTML needs escaped. Quantities lose spare zeros but
    // keep one decimal: 2000 prints as 2.0 and 250 as 0.25.
    const InvoicePage page{u("SAL-2025-000007"),
                           u("<b>سامر & \"أولاده\" 'م'</b>"),
                           u("09/03/2025 — 02:05 م"),
                           {line("كيس <i>", 2000, 1250, 2500), line("جبنة", 250, 4000, 1000)},
                           3500};
    EXPECT_EQ(invoiceHtml(page),
              u("<html dir=\"rtl\"><meta charset=\"utf-8\"><style>body{font-family:Arial;"
                "padding:35px}table{width:100%;border-collapse:collapse}td,th{border:1px solid "
                "#ddd;padding:9px}h1{color:#3538cd}</style><body><h1>تافرو — فاتورة</h1>"
                "<h2>SAL-2025-000007</h2><p>الطرف: &lt;b&gt;سامر &amp; &quot;أولاده&quot; "
                "&#39;م&#39;&lt;/b&gt; &nbsp; التاريخ: 09/03/2025 — 02:05 م</p><table><tr>"
                "<th>الصنف</th><th>الكمية</th><th>السعر</th><th>الإجمالي</th></tr>"
                "<tr><td>كيس &lt;i&gt;</td><td>2.0</td><td>12.50 ₪</td><td>25.00 ₪</td></tr>"
                "<tr><td>جبنة</td><td>0.25</td><td>40.00 ₪</td><td>10.00 ₪</td></tr>"
                "</table><h2>الإجمالي: 35.00 ₪</h2><script>window.onload=()=>window.print()"
                "</script></body></html>"));
}

TEST(PrintableInvoice, FileNameKeepsAUuidAndTheFileInsideThePrintFolder) {
    EXPECT_EQ(invoiceFileName(u("3f2b9c1e-7a4d-4e21-9b0a-5c6d7e8f9a0b")),
              u("invoice_3f2b9c1e-7a4d-4e21-9b0a-5c6d7e8f9a0b.html"));
    // Each dot, slash, backslash, colon, star and question mark becomes one underscore. The nine
    // characters before "Windows" give nine, and the underscore after "invoice" makes ten.
    // Letters, digits and the hyphens of a UUID stay.
    const QString hostile = u("../../..\\Windows\\evil.hta:x*?");
    EXPECT_EQ(invoiceFileName(hostile), u("invoice__________Windows_evil_hta_x__.html"));
    const QString path = writeInvoice({u("n"), u("p"), u("d"), {}, 0}, hostile);
    // A canonical path is empty for a folder that does not exist, so this is read after
    // writeInvoice has made the folder.
    const QString folder =
        QFileInfo(platform::joinPath(platform::programDataDir(), u("\\print"))).canonicalFilePath();
    EXPECT_EQ(QFileInfo(path).canonicalPath(), folder);
    EXPECT_TRUE(QFileInfo::exists(path));
}

// The file name comes from the document id, not the invoice number: both calls pass doc-1, so
// SAL-2 lands in the file that held SAL-1.
TEST(PrintableInvoice, PrintingTwiceReplacesTheOneFile) {
    writeInvoice({u("SAL-1"), u("p"), u("d"), {}, 100}, u("doc-1"));
    const QString path = writeInvoice({u("SAL-2"), u("p"), u("d"), {}, 200}, u("doc-1"));
    EXPECT_TRUE(readAll(path).contains("SAL-2"));
    EXPECT_FALSE(readAll(path).contains("SAL-1"));
}

TEST(PrintableInvoice, AFailedWriteThrowsAndLeavesNoFile) {
    // A file where the print folder should be: the folder cannot be made.
    const QString root = platform::programDataDir();
    // Earlier tests may have left a real print folder, and a file cannot be created in its place
    // until it is gone.
    QDir(root + u("/print")).removeRecursively();
    QDir().mkpath(root);
    QFile blocker(root + u("/print"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_THROW(writeInvoice({u("n"), u("p"), u("d"), {}, 0}, u("doc-2")), StateError);
    // Without this, later calls to writeInvoice could not make the folder either.
    QFile::remove(root + u("/print"));
}

LocalDocument document(int64_t total, int64_t paid, const char* method, const char* sync) {
    LocalDocument d;
    d.documentDate = QDateTime(QDate(2025, 3, 9), QTime(14, 5));
    d.totalMinor = total;
    d.paidMinor = paid;
    d.paymentMethod = u(method);
    d.syncStatus = u(sync);
    return d;
}

TEST(RegisterCsv, BomCrLfAfterTheHeaderLfAfterEachLineAndQuotedTexts) {
    // The rows hold pointers to these documents, so both must outlive the call. The first is paid
    // in full, 12.50 of 12.50, and leaves 0.00; the second leaves 1000.00, written without a
    // thousands separator. The method "cash" is translated, while "voucher" goes out as it stands.
    const LocalDocument a = document(1250, 1250, "cash", "synced");
    const LocalDocument b = document(100000, 0, "voucher", "conflict");
    const QString text = registerCsv({{u("PUR-2025-000002"), u("مورد \"الشمال\", فرع 2"), &a},
                                      {u("PUR-2025-000001"), u("—"), &b}});
    // QString::fromUtf8 drops a leading byte-order mark, so it is put in front apart.
    EXPECT_EQ(
        text,
        QChar(0xFEFF) +
            u("رقم الفاتورة,الطرف,التاريخ,الإجمالي,المدفوع,المتبقي,طريقة الدفع,المزامنة"
              "\r\n\"PUR-2025-000002\",\"مورد \"\"الشمال\"\", فرع 2\",\"09/03/2025 — 02:05 م\","
              "12.50,12.50,0.00,\"نقدي\",\"synced\"\n"
              "\"PUR-2025-000001\",\"—\",\"09/03/2025 — 02:05 م\",1000.00,0.00,1000.00,"
              "\"voucher\",\"conflict\"\n"));
}

TEST(RegisterCsv, IsNamedByTypeAndTheClock) {
    EXPECT_EQ(QFileInfo(registerCsvPath(RegisterKind::Purchase, 1735689600000)).fileName(),
              u("purchase_invoices_1735689600000.csv"));
    EXPECT_EQ(QFileInfo(registerCsvPath(RegisterKind::Sale, 5)).fileName(),
              u("sale_invoices_5.csv"));
    const QString path = registerCsvPath(RegisterKind::Purchase, 1735689600000);
    const LocalDocument a = document(1, 0, "credit", "pending");
    writeRegisterCsv(path, {{u("PUR-2025-000001"), u("x"), &a}});
    // Looks at the raw bytes, where the mark is still visible as the three bytes of U+FEFF in
    // UTF-8.
    EXPECT_TRUE(readAll(path).startsWith("\xEF\xBB\xBF"));
}

// A given party name wins over the supplier reference, and the reference is used only when the
// last argument is true. With neither, a sale reads as a cash sale and a purchase as a dash.
TEST(RegisterPartyText, CashSaleReferenceOrDash) {
    LocalDocument d;
    EXPECT_EQ(partyText(RegisterKind::Sale, std::nullopt, d), u("بيع نقدي"));
    EXPECT_EQ(partyText(RegisterKind::Purchase, std::nullopt, d, true), u("—"));
    d.supplierReference = u("INV-77");
    EXPECT_EQ(partyText(RegisterKind::Purchase, std::nullopt, d, true), u("INV-77"));
    EXPECT_EQ(partyText(RegisterKind::Purchase, std::nullopt, d), u("—"));
    EXPECT_EQ(partyText(RegisterKind::Purchase, u("مورد"), d, true), u("مورد"));
}

}  // namespace
}  // namespace tavro::documents
