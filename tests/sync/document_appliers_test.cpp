/*
 * Checks how pulled documents, orders, suspended carts and stock movements land in the database,
 * and how attachments land on disk. The fixture seeds the products and parties that payloads refer
 * to and builds the JSON for lines, documents and attachments; the tests pull these as pages and
 * compare rows and files. The later tests concentrate on attachments: file names derived from ids,
 * refused ids and sizes, and files left as they were when their change is not applied.
 */
#include "applier_fixture.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace tavro::test {
namespace {

// Has the form of a UUID because a document's attachments get files only under such an id; the
// cases below that use "doc-1" expect none.
const QString kDoc = QStringLiteral("6f1c2a9e-3b4d-4c5e-8f60-718293a4b5c6");

class DocumentAppliersTest : public AppliersTest {
  protected:
    // Lines and parties in the payloads refer to these rows. A change naming a product outside
    // this set, such as "missing" further down, is left out.
    void SetUp() override {
        AppliersTest::SetUp();
        for (const char* id : {"p1", "p2"})
            insertRow(QStringLiteral("products"), QString::fromLatin1(id));
        for (const char* id : {"sup-a", "sup-b"})
            insertRow(QStringLiteral("parties"), QString::fromLatin1(id));
    }
    // A quantity of 1000 thousandths is one unit and the tax rate is 0, so subtotal and total both
    // equal the price: a price of 500 gives 500, 0 and 500.
    static Json line(const char* id, int64_t number, const char* product, int64_t price) {
        return {{"id", id},
                {"line_number", number},
                {"product_id", product},
                {"description", "item"},
                {"quantity_milli", 1000},
                {"unit_price_minor", price},
                {"tax_rate_bps", 0},
                {"line_subtotal_minor", price},
                {"line_tax_minor", 0},
                {"line_total_minor", price}};
    }
    // The header amounts stay at 1000 whatever lines are passed; purchase P-1 below, for instance,
    // has lines of 700 and 650. Tests that look at amounts should therefore read the lines.
    // Without a party the key is absent rather than null.
    static Json document(const char* type, const char* number, Json lines,
                         const char* party = nullptr) {
        Json d{{"document_type", type},
               {"document_number", number},
               {"document_date", "2024-03-01T10:00:00"},
               {"status", "posted"},
               {"subtotal_minor", 1000},
               {"tax_minor", 0},
               {"total_minor", 1000},
               {"paid_minor", 0},
               {"payment_method", "cash"},
               {"lines", std::move(lines)}};
        if (party) d["party_id"] = party;
        return d;
    }
    // No body means no "content_base64" key and a size of 0, which is an attachment known by its
    // description alone. An empty body would still send the key.
    static Json attachment(const char* id, const QString& name,
                           const std::optional<QByteArray>& body) {
        Json a{{"id", id},
               {"file_name", name.toStdString()},
               {"mime_type", "text/plain"},
               {"file_size", body ? body->size() : 0}};
        if (body) a["content_base64"] = body->toBase64().toStdString();
        return a;
    }
    QString appData() const { return qEnvironmentVariable("APPDATA"); }
    // Every file of the test profile outside the document's folder, the database's own aside.
    QStringList filesOutsideFolder() {
        // The slash appended in the comparison below keeps a sibling folder whose name merely
        // begins with the document id from counting as inside.
        const QString folder = QFileInfo(sync::documentFolder(kDoc)).absoluteFilePath();
        QStringList out;
        // Starts at the parent of APPDATA, which is the whole test profile, so a file that climbed
        // out of the application's data is found too. Hidden and system files are included for the
        // same reason.
        QDirIterator it(QFileInfo(appData()).absolutePath(),
                        QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = QFileInfo(it.next()).absoluteFilePath();
            if (path.startsWith(folder + QLatin1Char('/'))) continue;
            // Matching anywhere in the path also covers the files SQLite puts beside the database,
            // such as those ending in -wal and -shm.
            if (path.contains(QLatin1String("tavro_pos.sqlite")) ||
                path.endsWith(QLatin1String(".log")))
                continue;
            out << path;
        }
        return out;
    }
};

TEST_F(DocumentAppliersTest, SaleReplacesItsChildrenAlsoOnDelete) {
    Json sale = document("sale", "S-1", {line("l1", 1, "p1", 500), line("l2", 2, "p2", 500)});
    sale["payments"] = {{{"id", "pay1"},
                         {"method", "cash"},
                         {"amount_minor", 1000},
                         {"tendered_minor", 1000},
                         {"status", "settled"}}};
    pull({change("sale", kDoc, 1, sale)});
    EXPECT_EQ(count(QStringLiteral("document_lines")), 2);
    EXPECT_EQ(count(QStringLiteral("document_payments")), 1);

    // Without "payments" the earlier entries go; a delete archives and still replaces.
    Json later = document("sale", "S-1", {line("l3", 1, "p1", 1000)});
    // Version 2 brings the single line l3 and no payments, so the counts go from 2 lines and 1
    // payment to 1 and 0, while the document row itself stays.
    pull({change("sale", kDoc, 2, later, "delete")});
    const auto row = db->select(db->documents()).getSingle();
    // The payload carries no deletion time; the applier takes it from the clock.
    EXPECT_EQ(row.deletedAt, clock->nowUtc());
    EXPECT_EQ(row.version, 2);
    EXPECT_EQ(count(QStringLiteral("document_lines")), 1);
    EXPECT_EQ(count(QStringLiteral("document_payments")), 0);

    // The same version again is passed over with its children.
    pull({change("sale", kDoc, 2, document("sale", "S-1", Json::array()))});
    // The repeated change has an empty line list, so applying it would have brought this count to
    // 0.
    EXPECT_EQ(count(QStringLiteral("document_lines")), 1);
}

TEST_F(DocumentAppliersTest, PurchasesKeepSupplierLinksCurrent) {
    // Three documents in one page, applied in order: sup-a sells p1 at 700 and then 650 within one
    // purchase, sup-b sells p1 at 900, and a return to sup-a names p2, which no purchase has
    // linked.
    pull({change("purchase", QStringLiteral("d1"), 1,
                 document("purchase", "P-1", {line("l1", 1, "p1", 700), line("l2", 2, "p1", 650)},
                          "sup-a")),
          change("purchase", QStringLiteral("d2"), 1,
                 document("purchase", "P-2", {line("l3", 1, "p1", 900)}, "sup-b")),
          change("purchase_return", QStringLiteral("d3"), 1,
                 document("purchase_return", "PR-1", {line("l4", 1, "p2", 100)}, "sup-a"))});
    const auto& t = db->productSuppliers();
    const auto a = db->select(t).where(t.supplierId.equals(QStringLiteral("sup-a"))).getSingle();
    EXPECT_EQ(a.productId, QStringLiteral("p1"));
    EXPECT_EQ(a.lastPurchasePriceMinor, 650);  // the last line's price
    // The first supplier linked to p1 becomes its primary one; sup-b comes second and does not
    // take over, as the check below shows.
    EXPECT_TRUE(a.isPrimary);
    const auto b = db->select(t).where(t.supplierId.equals(QStringLiteral("sup-b"))).getSingle();
    EXPECT_FALSE(b.isPrimary);
    // Two lines for the same product and supplier share one link. The rows are p1 with sup-a and
    // p1 with sup-b; a link made by the return would be a third, for p2.
    EXPECT_EQ(count(QStringLiteral("product_suppliers")), 2);  // the return touched none
}

TEST_F(DocumentAppliersTest, OrdersSuspendedCartsAndMovements) {
    // The stock movement below names this warehouse, which the fixture does not seed.
    insertRow(QStringLiteral("warehouses"), QStringLiteral("wh"));
    const Json order{{"supplier_id", "sup-a"},
                     {"order_number", "PO-1"},
                     {"status", "open"},
                     {"order_date", "2024-03-01"},
                     {"items",
                      {{{"id", "i1"},
                        {"product_id", "p1"},
                        {"description", "x"},
                        {"quantity_milli", 1000},
                        {"unit_cost_minor", 5}}}}};
    // The delete of "s-missing" aims at a cart the database does not hold; it must pass quietly
    // and not hinder the changes around it.
    pull({change("purchase_order", QStringLiteral("o1"), 1, order, "delete"),
          change("suspended_sale", QStringLiteral("s1"), 0,
                 {{"label", "A"},
                  {"payment_method", "cash"},
                  {"cart_json", "{\"lines\":[]}"},
                  {"created_at", "2024-03-01T10:00:00"}}),
          change("suspended_sale", QStringLiteral("s-missing"), 0, Json::object(), "delete"),
          change("stock_movement", QStringLiteral("m1"), 0,
                 {{"organization_id", "org-x"},
                  {"warehouse_id", "wh"},
                  {"product_id", "p1"},
                  {"movement_type", "adjust"},
                  {"source_type", "manual"},
                  {"source_id", "x"},
                  {"quantity_milli", -500},
                  {"unit_cost_minor", 0},
                  {"occurred_at", "2024-03-01T10:00:00"}})});
    EXPECT_EQ(count(QStringLiteral("purchase_orders")), 1);  // a delete is stored as an upsert
    EXPECT_EQ(count(QStringLiteral("purchase_order_items")), 1);
    EXPECT_EQ(db->select(db->suspendedSales()).getSingle().cartJson,
              QStringLiteral("{\"lines\":[]}"));
    // The organization comes from the payload and is not replaced by a local one.
    EXPECT_EQ(db->select(db->stockMovements()).getSingle().organizationId, QStringLiteral("org-x"));

    // Unlike a purchase order, a suspended cart is really removed by a delete, and its payload may
    // then be empty.
    pull({change("suspended_sale", QStringLiteral("s1"), 0, Json::object(), "delete")});
    EXPECT_EQ(count(QStringLiteral("suspended_sales")), 0);

    // An order without the "items" key is refused as a whole, so no header row appears. The audit
    // list holds o2 alone, which also shows that the two pulls before it, "s-missing" included,
    // left nothing out.
    Json noItems = order;
    noItems.erase("items");
    pull({change("purchase_order", QStringLiteral("o2"), 1, noItems)});
    EXPECT_FALSE(holds(QStringLiteral("purchase_orders"), QStringLiteral("o2")));
    EXPECT_EQ(leftOut(), std::vector<QString>{QStringLiteral("o2")});
}

// An attachment id as the program makes them.
QString att(int n) {
    // Pads the number with zeros to twelve digits, so att(1) ends in 000000000001 and the result
    // keeps the form of a UUID that attachment files require.
    return QStringLiteral("7a000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0'));
}

TEST_F(DocumentAppliersTest, EachAttachmentGetsAFileOfItsOwn) {
    Json sale = document("sale", "S-1", {line("l1", 1, "p1", 1000)});
    // Same names, the same final component, and one name too long for any file system.
    const QString longName = QString(300, u'n') + QStringLiteral(".PDF");
    // Stored by their own names, the first and third would overwrite each other, and the second
    // too if its folder were dropped. Distinct contents reveal such a mix-up.
    const std::vector<std::pair<QString, QByteArray>> items{
        {QStringLiteral("invoice.pdf"), "first"},
        {QStringLiteral("scans/invoice.pdf"), "second"},
        {QStringLiteral("invoice.pdf"), "third"},
        {longName, "fourth"}};
    sale["attachments"] = Json::array();
    for (size_t i = 0; i < items.size(); ++i)
        sale["attachments"].push_back(
            attachment(att(int(i) + 1).toStdString().c_str(), items[i].first, items[i].second));
    sale["attachments"].push_back(
        attachment(att(9).toStdString().c_str(), QStringLiteral("note.txt"), std::nullopt));
    pull({change("sale", kDoc, 1, sale)});

    const QString folder = sync::documentFolder(kDoc);
    EXPECT_TRUE(folder.endsWith(QStringLiteral("TavroPOS/documents/") + kDoc));
    const auto& t = db->documentAttachments();
    for (size_t i = 0; i < items.size(); ++i) {
        const auto row = db->select(t).where(t.id.equals(att(int(i) + 1))).getSingle();
        // The row keeps the sender's name unchanged, folder part and length included, while the
        // path on disk is built from the attachment's id.
        EXPECT_EQ(row.fileName, items[i].first);
        // One expected extension serves the whole list, since the ".PDF" of the long name is
        // stored in lower case.
        EXPECT_EQ(row.localPath, QDir(folder).filePath(att(int(i) + 1) + QStringLiteral(".pdf")));
        QFile written(row.localPath);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly)) << i;
        EXPECT_EQ(written.readAll(), items[i].second);
#ifndef Q_OS_WIN
        // The file must not be readable by group or others. The check is for POSIX permission bits
        // and is skipped on Windows.
        EXPECT_EQ(written.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
#endif
    }
    const auto note = db->select(t).where(t.id.equals(att(9))).getSingle();
    // The path is filled in although no bytes arrived, so a path in the row does not mean that the
    // file exists.
    EXPECT_EQ(note.localPath, QDir(folder).filePath(att(9) + QStringLiteral(".txt")));
    EXPECT_FALSE(QFile::exists(note.localPath));  // no content, no file
}

// Whatever the name, the file is the attachment's id with at most a plain extension, inside
// the document's folder.
TEST_F(DocumentAppliersTest, NamesNeverReachTheDisk) {
    // One sender's file name and the ending expected after the attachment's id; an empty ending
    // means the bare id.
    struct Case {
        QString fileName;
        QString stored;  // after the id
    };
    // The last extension alone survives, and just when it is short and plain: "a.tar.gz" gives
    // ".gz", while the space in "p df" and the 17 letters of "verylongextension" lead to no
    // extension. Device names are harmless as stems because the id replaces them, so "lpt1.txt"
    // still keeps ".txt".
    const Case cases[] = {
        {QStringLiteral("../"), QString()},
        {QStringLiteral("x\\.."), QString()},
        {QStringLiteral("."), QString()},
        {QString(), QString()},
        {QStringLiteral("C:x"), QString()},
        {QStringLiteral("CON"), QString()},
        {QStringLiteral("lpt1.txt"), QStringLiteral(".txt")},
        {QStringLiteral("a\nb.txt"), QStringLiteral(".txt")},
        {QStringLiteral("../x.sh"), QStringLiteral(".sh")},
        {QStringLiteral("/etc/passwd"), QString()},
        {QStringLiteral("a.tar.gz"), QStringLiteral(".gz")},
        {QStringLiteral("a.p df"), QString()},
        {QStringLiteral("a.verylongextension"), QString()},
    };
    for (const Case& c : cases) {
        const auto name = sync::attachmentFileName(kDoc, att(1), c.fileName);
        EXPECT_EQ(name.name, att(1) + c.stored) << c.fileName.toStdString();
    }
    // Without a well-formed id on both sides there is no name at all: first the attachment's id is
    // wrong, then the document's.
    EXPECT_FALSE(sync::attachmentFileName(kDoc, QStringLiteral("../x"), QStringLiteral("a")).name);
    EXPECT_FALSE(
        sync::attachmentFileName(QStringLiteral("doc-1"), att(1), QStringLiteral("a")).name);
}

// One attachment that must not get a file, because of its document's id, its own id or its size.
// The name becomes part of the test's name, so it has to be letters and digits without spaces.
struct HostileCase {
    const char* name;
    QString documentId;
    QString attachmentId;
    qsizetype bodyBytes;
};
TAVRO_PRINT_CASE(HostileCase)

class HostileAttachmentTest : public DocumentAppliersTest,
                              public ::testing::WithParamInterface<HostileCase> {};

// A hostile item is kept as a row without a file, nothing lands outside the folder, and the
// page still commits.
TEST_P(HostileAttachmentTest, StoredWithoutAFile) {
    const auto& c = GetParam();
    Json sale = document("sale", "S-1", {line("l1", 1, "p1", 1000)});
    // The refused attachment travels with an ordinary one, to show that it does not take its
    // neighbour or the sale down with it.
    sale["attachments"] = {
        attachment(c.attachmentId.toStdString().c_str(), QStringLiteral("bad.txt"),
                   QByteArray(c.bodyBytes, 'x')),
        attachment(att(2).toStdString().c_str(), QStringLiteral("fine.txt"), QByteArray("ok"))};
    pull({change("sale", c.documentId, 1, sale)});

    const auto& t = db->documentAttachments();
    const auto bad = db->select(t).where(t.id.equals(c.attachmentId)).getSingle();
    // An empty path marks a refused attachment, in contrast to one that came without content,
    // which has a path but no file.
    EXPECT_EQ(bad.localPath, QString());
    EXPECT_EQ(syncState().pullCursor, QStringLiteral("c1"));
    // This search spares the folder of kDoc alone, so in the cases with another document id it
    // also proves that "fine.txt" was not written.
    EXPECT_EQ(filesOutsideFolder(), QStringList());
    // With a usable document id the neighbour must still get its file, and nothing of the refused
    // one, hidden files included, may remain beside it.
    if (c.documentId == kDoc) {
        const QStringList inside =
            QDir(sync::documentFolder(kDoc)).entryList(QDir::Files | QDir::Hidden | QDir::System);
        EXPECT_EQ(inside, QStringList{att(2) + QStringLiteral(".txt")});
    }
}

// Each case breaks one condition and keeps the others valid. The bodies are 3 bytes long where an
// id is at fault, and the size case, 30 * 1024 * 1024 = 31457280 bytes, uses two good ids, so a
// failure points to a single rule.
INSTANTIATE_TEST_SUITE_P(
    Attachments, HostileAttachmentTest,
    ::testing::Values(HostileCase{"AttachmentIdClimbsOut", kDoc, QStringLiteral("../x"), 3},
                      HostileCase{"AttachmentIdIsADevice", kDoc, QStringLiteral("CON"), 3},
                      HostileCase{"AboveTheCap", kDoc, att(1), 30 * 1024 * 1024},
                      HostileCase{"IdClimbsOut", QStringLiteral("../../x"), att(1), 3},
                      HostileCase{"IdWithBackslashes", QStringLiteral("..\\..\\x"), att(1), 3},
                      HostileCase{"IdNotAUuid", QStringLiteral("doc-1"), att(1), 3}),
    [](const auto& info) { return std::string(info.param.name); });

// A change that cannot be applied leaves no file behind, and keeps the file an earlier
// version wrote as it was.
TEST_F(DocumentAppliersTest, AChangeLeftOutLeavesTheFilesAsTheyWere) {
    Json first = document("sale", "S-1", {line("l1", 1, "p1", 1000)});
    first["attachments"] = {
        attachment(att(1).toStdString().c_str(), QStringLiteral("a.txt"), QByteArray("old"))};
    pull({change("sale", kDoc, 1, first)});

    // Version 2 rewrites that file and adds one, but a line names a product the device does
    // not hold; a third document's second attachment is no Base64.
    Json second = document("sale", "S-1", {line("l2", 1, "missing", 1000)});
    second["attachments"] = {
        attachment(att(1).toStdString().c_str(), QStringLiteral("a.txt"), QByteArray("new")),
        attachment(att(2).toStdString().c_str(), QStringLiteral("b.txt"), QByteArray("added"))};
    const QString other = QStringLiteral("6f1c2a9e-3b4d-4c5e-8f60-000000000002");
    Json third = document("sale", "S-2", {line("l3", 1, "p1", 1000)});
    // Built without a body and given its content by hand, because the helper would encode it
    // properly; the asterisk is outside the Base64 alphabet.
    Json loose = attachment(att(4).toStdString().c_str(), QStringLiteral("d.txt"), std::nullopt);
    loose["content_base64"] = "aGVsbG8*";
    third["attachments"] = {
        attachment(att(3).toStdString().c_str(), QStringLiteral("c.txt"), QByteArray("c")), loose};
    // Both failing changes share a page with a new cursor, so the checks below can tell that the
    // page was committed although neither change was applied.
    pull({change("sale", kDoc, 2, second), change("sale", other, 1, third)}, QStringLiteral("c2"));

    EXPECT_EQ(leftOut(), (std::vector<QString>{kDoc, other}));
    EXPECT_EQ(syncState().pullCursor, QStringLiteral("c2"));
    // The stored sale stays at version 1, so the row and its file still belong together.
    EXPECT_EQ(db->select(db->documents()).getSingle().version, 1);
    QStringList inside = QDir(sync::documentFolder(kDoc)).entryList(QDir::Files | QDir::Hidden);
    // The added attachment att(2) has left no file, nor has any temporary or hidden one stayed
    // behind.
    EXPECT_EQ(inside, QStringList{att(1) + QStringLiteral(".txt")});
    QFile kept(QDir(sync::documentFolder(kDoc)).filePath(inside.value(0)));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // The name is the same in both versions, so the content has to be read to show that "new" did
    // not replace "old".
    EXPECT_EQ(kept.readAll(), QByteArray("old"));
    // The attachment att(3) was valid by itself, yet it must not stay once its neighbour makes the
    // whole change fail. A folder that does not exist also lists as empty.
    EXPECT_TRUE(QDir(sync::documentFolder(other)).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

}  // namespace
}  // namespace tavro::test
