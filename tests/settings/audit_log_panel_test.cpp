/*
 * Checks the audit log from its queries up to the panel that shows it. The query tests write rows
 * straight into the table, read them back in list order and compare each filtered read with a
 * plain in-memory version of the same rule, so that exact ids and their order are tested and not
 * just counts. The panel tests build on the same fixture and data but go through the widgets,
 * waiting for results because the reads run in the background. Both depend on one ordering, newest
 * second first and later-written row first within a second, and on a log emptied before each test.
 */
#include "features/settings/audit_log_panel.h"
#include "core/async.h"
#include "features/operations/operations_repository.h"
#include "features/operations/system/audit_reads.h"
#include "features/operations/system/settings_service.h"
#include "support/auth_screen_fixture.h"
#include "support/case_names.h"

#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QListView>
#include <QStackedWidget>

#include <algorithm>

namespace tavro::test {
namespace {

// 2024-03-10 08:00:00 UTC.
constexpr int64_t kBase = 1710057600;

// Texts with letters of several scripts, some with case and some without.
const QString kDescriptions[] = {
    QStringLiteral("إنشاء فاتورة بيع POS01-S-"),
    QStringLiteral("طباعة الإيصال POS01-S-"),
    QStringLiteral("تحديث إعدادات المنشأة والطباعة"),
    QStringLiteral("Backup FILE tavro-"),
    QStringLiteral("طباعة ملصقات ÉTÉ "),
    QStringLiteral("ΟΔΟΣ ΣΟΦΙΑ МОСКВА STRAẞE 𐐀 "),
    QStringLiteral("فتح وردية الصندوق "),
};
// The lists of 10 actions, 7 descriptions and 3 users are walked in step. Their lengths share no
// factor, so no combination repeats within 210 rows and the 150 inserted ones all differ. Changing
// a length shifts the counts and ids expected below. "archive" and "settle" are actions the panel
// does not offer as a choice.
const QString kActions[] = {"create", "update", "delete",  "print",   "open",
                            "close",  "backup", "restore", "archive", "settle"};
const QString kUsers[] = {QStringLiteral("مدير النظام"), QStringLiteral("Sara Haddad"),
                          QStringLiteral("أحمد علي")};

// Adds an operations repository on top of the base fixture's database and sign-in, with helpers
// that write log rows at chosen times and work out what a read of them must return.
class AuditLogTest : public AuthScreenTest {
  protected:
    void SetUp() override {
        // Each test starts from an empty log of its own.
        QDir(qEnvironmentVariable("APPDATA")).removeRecursively();
        // Runs after the folder is emptied, so that the database is set up in a clean place, and
        // before the repository is built, which needs database() and auth().
        AuthScreenTest::SetUp();
        operations_ = std::make_unique<OperationsRepository>(database(), UuidGenerator::random(),
                                                             auth(), Clock::system());
    }
    // Releases the repository while the base fixture's database and sign-in, from which it was
    // built, still exist.
    void TearDown() override { operations_.reset(); }

    OperationsRepository& operations() { return *operations_; }
    AuditReads& reads() { return operations().auditReads(); }

    // Writes directly to the table, so a test can choose the id and the time. The entity type is
    // fixed to "sale"; without an entity id the column stays NULL.
    void insertRow(const QString& id, const QString& action, const QString& description,
                   const QString& user, int64_t createdAt,
                   std::optional<QString> entityId = std::nullopt) {
        database().insert(database().auditLogs(),
                          LocalAuditLog{.id = id,
                                        .action = action,
                                        .entityType = QStringLiteral("sale"),
                                        .entityId = std::move(entityId),
                                        .description = description,
                                        .userName = user,
                                        .createdAt = QDateTime::fromSecsSinceEpoch(createdAt)});
    }

    // 150 rows, two to a second so that ties are ordered by the row written later.
    void insert150() {
        // Row 142, for example, has action 142 % 10 = 2, "delete", description 142 % 7 = 2, user
        // 142 % 3 = 1, "Sara Haddad", and the time kBase + 71, which it shares with row 143.
        for (int i = 0; i < 150; ++i) {
            insertRow(QStringLiteral("doc-id-%1").arg(i), kActions[i % 10],
                      kDescriptions[i % 7] + QString::number(i), kUsers[i % 3], kBase + i / 2,
                      QStringLiteral("doc-id-%1").arg(i));
        }
    }

    // Every row in the list's order, read once for the expectations below.
    std::vector<LocalAuditLog> allRows() {
        std::vector<std::pair<int64_t, LocalAuditLog>> all;
        // The rowid is carried along because LocalAuditLog has no field that tells which of two
        // rows of the same second was written later.
        for (const auto& row :
             database().customSelect(QStringLiteral("SELECT rowid AS r, * FROM audit_logs"))) {
            all.emplace_back(row.integer(QStringLiteral("r")), database().auditLogs().map(row));
        }
        std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) {
            // Newest second first, then the higher rowid: of rows 148 and 149, both at kBase + 74,
            // row 149 comes first.
            return a.second.createdAt != b.second.createdAt
                       ? a.second.createdAt > b.second.createdAt
                       : a.first > b.first;
        });
        std::vector<LocalAuditLog> out;
        for (auto& [rowid, row] : all) out.push_back(std::move(row));
        return out;
    }

    // The rule applied to every row: what each read must give.
    static std::vector<LocalAuditLog> expected(const std::vector<LocalAuditLog>& all,
                                               const AuditLogFilter& filter, int limit = 100) {
        // Trimming makes a search of blanks equal to none. Lowering both sides is what ignores
        // case, here and in the row texts, and it is not full case folding.
        const QString key = filter.search.trimmed().toLower();
        std::vector<LocalAuditLog> out;
        for (const auto& row : all) {
            // The rows arrive newest first, so stopping at the limit drops the oldest matches. The
            // test comes before the filter, which keeps a limit of 0 empty.
            if (int(out.size()) == limit) break;
            if (filter.action && row.action != *filter.action) continue;
            if (key.isEmpty() || row.description.toLower().contains(key) ||
                row.userName.toLower().contains(key))
                out.push_back(row);
        }
        return out;
    }

  private:
    std::unique_ptr<OperationsRepository> operations_;
};

// Comparing ids in order checks both which rows were found and how they are sorted, and prints
// shorter failures than whole rows.
std::vector<QString> ids(const std::vector<LocalAuditLog>& rows) {
    std::vector<QString> out;
    for (const auto& r : rows) out.push_back(r.id);
    return out;
}

// The expected count and first id are fixed by hand, apart from the computed expectation, so that
// a mistake shared by expected() and the query still shows.
struct FilterCase {
    const char* name;
    std::optional<QString> action;
    QString search;
    size_t count;         // rows listed
    const char* firstId;  // the newest of them
};

TEST_F(AuditLogTest, ListsTheNewestMatchesOfActionAndSearch) {
    insert150();
    const auto all = allRows();
    // The counts follow from the remainders. "print" with "sara" needs i % 10 = 3 and i % 3 = 1,
    // which gives 13, 43, 73, 103 and 133, so 5 rows. "pos01-s-1" needs a description of remainder
    // 0 or 1 and a number starting with 1: row 1, rows 14 and 15, and 14 rows from 105 to 148, so
    // 17.
    const FilterCase cases[] = {
        // Row 149 and row 148 share a second: the later-written row comes first.
        {"every row, capped at 100", std::nullopt, "", 100, "doc-id-149"},
        {"blanks only do not filter", std::nullopt, "   ", 100, "doc-id-149"},
        {"one known action", "delete", "", 15, "doc-id-142"},
        {"a word the drop-down does not offer", "archive", "", 15, "doc-id-148"},
        {"Latin user name in lower case", std::nullopt, "sara", 50, "doc-id-148"},
        {"Latin user name in upper case, with blanks", std::nullopt, "  SARA HAD ", 50,
         "doc-id-148"},
        {"Latin description regardless of case", std::nullopt, "pos01-s-1", 17, "doc-id-148"},
        {"Arabic user name", std::nullopt, "أحمد", 50, "doc-id-149"},
        {"Arabic description exactly", std::nullopt, "فاتورة بيع", 22, "doc-id-147"},
        {"Arabic with a different letter does not match", std::nullopt, "فاتوره", 0, nullptr},
        {"accented capitals", std::nullopt, "été 1", 9, "doc-id-144"},
        {"Greek, Cyrillic and a capital sharp s", std::nullopt, "σοφια москва straße", 21,
         "doc-id-145"},
        {"a letter outside the first plane", std::nullopt, "\U00010428 5", 2, "doc-id-54"},
        {"entity fields are not searched", std::nullopt, "doc-id-7", 0, nullptr},
        {"action and search together", "print", "sara", 5, "doc-id-133"},
        {"more than 100 matches keep the newest", std::nullopt, "ا", 100, "doc-id-149"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const AuditLogFilter filter{.action = c.action, .search = c.search};
        const AuditLogMatches got = reads().latestMatches(filter);
        EXPECT_EQ(ids(got.rows), ids(expected(all, filter)));
        EXPECT_EQ(got.rows.size(), c.count);
        if (c.firstId && !got.rows.empty()) {
            EXPECT_EQ(got.rows.front().id, c.firstId);
        }
        // The predicate for a single row has to agree with the query, since a listed row that
        // fails it would be judged differently in memory and in the log.
        for (const auto& row : got.rows) EXPECT_TRUE(auditRowMatches(row, filter));
        // The cases that list 100 rows all have more matches than that, so a full list here means
        // a cut one.
        EXPECT_EQ(got.complete, c.count < 100);
    }
}

// The rare rows lie at kBase + 100 to kBase + 102 while the bulk runs up to kBase + 10000, which
// puts 29,692 rows ahead of them. A read that gave up after a fixed number of recent rows would
// miss them.
TEST_F(AuditLogTest, RareMatchesDeepInALargeLogAreFoundExactly) {
    // 30,000 rows that match nothing searched below, three to a second, then rare rows among
    // the oldest ones, some sharing a second with each other.
    database().customStatement(
        QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 30000) "
            "INSERT INTO audit_logs (id, action, entity_type, entity_id, description, user_name, "
            "created_at) SELECT 'bulk-' || i, CASE WHEN i % 2 THEN 'create' ELSE 'print' END, "
            "'sale', NULL, 'إنشاء فاتورة بيع POS01-S-' || i, 'مدير النظام', ? + i / 3 FROM n"),
        {db::SqlValue(kBase)});
    // Texts whose lower case is easy to get wrong: a character outside ASCII that lowers into it,
    // one that lowers to two, a sharp s, and the wildcard characters of SQL LIKE.
    const std::pair<const char*, const char*> rare[] = {
        {"create", "مرتجع جزئي 1"},
        {"print", "\u212Aelvin STORE"},      // the Kelvin sign lowers to an ASCII k
        {"create", "\u0130STANBUL branch"},  // lowers to i and a combining dot
        {"create", "مرتجع كامل 2"},
        {"print", "Straße ÉTÉ"},
        {"create", "100% _sale_ مرتجع"},
    };
    int n = 0;
    for (const auto& [action, description] : rare) {
        // Halving n gives the six rows three seconds, two rows each, so ties also occur among the
        // rare rows.
        insertRow(QStringLiteral("rare-%1").arg(n), action, QString::fromUtf8(description),
                  QStringLiteral("Omar Nasser"), kBase + 100 + n / 2);
        ++n;
    }
    const auto all = allRows();
    // Percent and underscore must be taken literally: "0% _s" finds the row with "100% _sale_",
    // while "0%_s" finds nothing, as the blank is missing. "100% " loses its trailing blank before
    // the comparison. The last two cases match no row at all and must still report a complete
    // result.
    const std::pair<std::optional<QString>, QString> cases[] = {
        {std::nullopt, QStringLiteral("مرتجع")},
        {QStringLiteral("create"), QStringLiteral("مرتجع")},
        {std::nullopt, QStringLiteral("kelvin")},
        {std::nullopt, QStringLiteral("KELVIN store")},
        {std::nullopt, QStringLiteral("\u0130stanbul")},
        {std::nullopt, QStringLiteral("istanbul")},  // the dot stands between i and s
        {std::nullopt, QStringLiteral("stanbul BRANCH")},
        {std::nullopt, QStringLiteral("été")},
        {std::nullopt, QStringLiteral("STRASSE")},  // lower case is not case folding
        {std::nullopt, QStringLiteral("0% _s")},
        {std::nullopt, QStringLiteral("0%_s")},
        {std::nullopt, QStringLiteral("100% ")},
        {std::nullopt, QStringLiteral("omar")},
        {QStringLiteral("print"), QStringLiteral("omar")},
        {std::nullopt, QStringLiteral("لا يوجد")},
        {QStringLiteral("restore"), QStringLiteral("")},
    };
    for (const auto& [action, search] : cases) {
        SCOPED_TRACE(search.toStdString());
        const AuditLogFilter filter{.action = action, .search = search};
        const AuditLogMatches got = reads().latestMatches(filter);
        EXPECT_EQ(ids(got.rows), ids(expected(all, filter)));
        // None of these searches reaches the limit of 100, so the whole log has been covered.
        EXPECT_TRUE(got.complete);
    }
    // Fixed numbers beside the computed ones: three descriptions contain the word, and "istanbul"
    // finds nothing because of the combining dot.
    EXPECT_EQ(reads().latestMatches({.action = std::nullopt, .search = "مرتجع"}).rows.size(), 3u);
    EXPECT_TRUE(reads().latestMatches({.action = std::nullopt, .search = "istanbul"}).rows.empty());

    // A search that matches more than the list holds, deep in the log, keeps the newest.
    const AuditLogFilter many{.action = std::nullopt, .search = QStringLiteral("POS01-S-1")};
    // The newest match is bulk row 19999, behind 10,001 rows that do not match. The five rows
    // wanted are 19999 down to 19995, out of more than 11,000 matches.
    const AuditLogMatches got = reads().latestMatches(many, 5);
    EXPECT_EQ(ids(got.rows), ids(expected(all, many, 5)));
    EXPECT_FALSE(got.complete);
}

// A complete result holds all matches of its filter, so a stricter filter can be answered by
// sifting its rows without reading the log. The same action with a longer search that contains the
// old one can only remove rows.
TEST_F(AuditLogTest, ANarrowerFilterIsAnsweredFromACompleteResult) {
    insert150();
    const AuditLogMatches deletes = reads().latestMatches({.action = "delete", .search = ""});
    ASSERT_TRUE(deletes.complete);
    const AuditLogFilter narrower{.action = "delete", .search = "SARA"};
    const auto narrowed = narrowedMatches(deletes, narrower);
    ASSERT_TRUE(narrowed);
    // Rows 142, 112, 82, 52 and 22, the deletions by Sara, compared with the rule applied to the
    // whole log.
    EXPECT_EQ(ids(narrowed->rows), ids(expected(allRows(), narrower)));
    EXPECT_TRUE(narrowed->complete);

    // Wider filters, and a capped result, need the log again.
    EXPECT_FALSE(narrowedMatches(deletes, {.action = std::nullopt, .search = "sara"}));
    // "sar" could match rows that "SARA" has already excluded, so the narrowed result cannot
    // answer it.
    EXPECT_FALSE(narrowedMatches(*narrowed, {.action = "delete", .search = "sar"}));
    // The unfiltered read stops at 100 of the 150 rows. Deletions among the oldest 50, such as row
    // 2, are missing from it, so even a stricter filter cannot be answered from it.
    const AuditLogMatches capped = reads().latestMatches({});
    EXPECT_FALSE(narrowedMatches(capped, {.action = "delete", .search = ""}));
}

// "settle" and "archive" show how an action without a label of its own is treated: its stored word
// is shown unchanged, with the icon that "open" and "close" use as well.
TEST(AuditActionTexts, LabelsAndIconsOfTheActions) {
    const std::tuple<const char*, const char*, char16_t> cases[] = {
        {"create", "إنشاء", 0xe147},       {"update", "تعديل", 0xe3c9},
        {"delete", "أرشفة", 0xe149},       {"print", "طباعة", 0xe8ad},
        {"open", "فتح", 0xe889},           {"close", "إغلاق", 0xe889},
        {"backup", "نسخ احتياطي", 0xe864}, {"restore", "استعادة", 0xe8b3},
        {"settle", "settle", 0xe889},      {"archive", "archive", 0xe889},
    };
    for (const auto& [action, label, glyph] : cases) {
        EXPECT_EQ(auditActionLabel(action), QString::fromUtf8(label)) << action;
        EXPECT_EQ(auditActionGlyph(action), glyph) << action;
    }
    // Local time (Asia/Jerusalem in tests) from a UTC time.
    EXPECT_EQ(auditTimeText(QDateTime::fromSecsSinceEpoch(kBase, Qt::UTC)),
              QStringLiteral("10/03/2024 10:00"));
}

TEST(AuditLogListModelTest, IsASoundListModelAndIsolatesPathsInItsTexts) {
    AuditLogListModel model;
    // The tester follows the model's signals and aborts on an inconsistent one. It is declared
    // after the model, so it is destroyed first.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    const auto row = [](const char* id, const char* description) {
        return LocalAuditLog{.id = QString::fromLatin1(id),
                             .action = QStringLiteral("backup"),
                             .entityType = QStringLiteral("backup"),
                             .entityId = std::nullopt,
                             .description = QString::fromUtf8(description),
                             .userName = QStringLiteral("admin"),
                             .createdAt = QDateTime::fromSecsSinceEpoch(kBase)};
    };
    // The calls take the model through filling, shrinking, emptying and filling again, so that the
    // tester sees each kind of change.
    model.setRows({row("a", "نسخة احتياطية: /home/shop/b.sqlite"), row("b", "تعديل")});
    model.setRows({row("c", "استعادة")});
    model.setRows({});
    model.setRows({row("a", "نسخة احتياطية: /home/shop/b.sqlite")});
    EXPECT_EQ(model.rowCount(), 1);
    // The path is wrapped in a first-strong isolate and its closing mark. Without them the slashes
    // and Latin parts could be reordered on screen inside the right-to-left sentence.
    EXPECT_EQ(model.index(0, 0).data().toString(),
              QStringLiteral("نسخة احتياطية: ") + QChar(0x2068) +
                  QStringLiteral("/home/shop/b.sqlite") + QChar(0x2069));
}

// Shows a real panel on the log of the base fixture. Rows that a test wants in the first list are
// inserted before open().
class AuditLogPanelTest : public AuditLogTest {
  protected:
    void open() {
        panel_ = std::make_unique<AuditLogPanel>(operations());
        panel_->resize(900, 600);
        panel_->show();
        // Clicks and visibility checks need a window that is really on screen. ASSERT_TRUE works
        // here because the method returns void.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel_.get()));
    }
    void TearDown() override {
        // The order matters: the panel goes first so that it starts no further read, then the
        // running ones are waited for, and the repository they use is released last by the base
        // class.
        panel_.reset();
        // A read the panel started may still run; it uses the repository.
        servicePool().waitForDone();
        AuditLogTest::TearDown();
    }

    QListView* list() { return child<QListView>(panel_.get(), QStringLiteral("auditList")); }
    // Reads the model's display texts, which are the descriptions, as the list holds them at this
    // moment.
    std::vector<QString> titles() {
        std::vector<QString> out;
        auto* model = list()->model();
        for (int i = 0; i < model->rowCount(); ++i)
            out.push_back(model->index(i, 0).data().toString());
        return out;
    }
    // The panel fills its list from a background read, so a count is waited for and not checked
    // once.
    bool waitForTitles(size_t count) {
        return waitUntil([&] { return titles().size() == count; });
    }
    bool emptyShown() {
        auto* empty = child<QLabel>(panel_.get(), QStringLiteral("auditEmpty"));
        return empty->isVisible() && empty->text() == QStringLiteral("لا توجد حركات مطابقة.");
    }
    void chooseAction(const QString& label) {
        auto* combo = child<QComboBox>(panel_.get(), QStringLiteral("auditActionFilter"));
        // The entries are found by the visible label. An unknown label gives index -1, which
        // leaves the combo box with no choice.
        combo->setCurrentIndex(combo->findText(label));
    }

    std::unique_ptr<AuditLogPanel> panel_;
};

// Narrows step by step and then widens again: 100 rows, 15 deletions, the 5 of them by Sara, none,
// and back to the capped list.
TEST_F(AuditLogPanelTest, SearchAndActionChoiceNarrowTheList) {
    insert150();
    open();
    ASSERT_TRUE(waitForTitles(100));
    EXPECT_EQ(titles().front(), kDescriptions[149 % 7] + QStringLiteral("149"));
    auto* combo = child<QComboBox>(panel_.get(), QStringLiteral("auditActionFilter"));
    QStringList offered;
    // "settle" and "archive" occur in the data but must not be offered; the choices are "all" and
    // the eight labelled actions.
    for (int i = 0; i < combo->count(); ++i) offered << combo->itemText(i);
    EXPECT_EQ(offered, (QStringList{"كل العمليات", "إنشاء", "تعديل", "أرشفة", "طباعة", "فتح",
                                    "إغلاق", "نسخ احتياطي", "استعادة"}));

    chooseAction(QStringLiteral("أرشفة"));
    ASSERT_TRUE(waitForTitles(15));
    const auto* model = list()->model();
    EXPECT_EQ(model->index(0, 0).data(AuditChipRole).toString(), QStringLiteral("أرشفة"));
    // The newest deletion is row 142, so its user is 142 % 3 = 1 and its time kBase + 142 / 2 =
    // kBase + 71.
    EXPECT_EQ(model->index(0, 0).data(AuditSubtitleRole).toString(),
              kUsers[142 % 3] + QStringLiteral("  •  ") +
                  auditTimeText(QDateTime::fromSecsSinceEpoch(kBase + 71)));

    // The chosen action stays in force while searching. Sara has 50 rows in the log, but just 5 of
    // them are deletions.
    typeInto(panel_.get(), QStringLiteral("auditSearchField"), QStringLiteral("SARA"));
    ASSERT_TRUE(waitForTitles(5));
    typeInto(panel_.get(), QStringLiteral("auditSearchField"), QStringLiteral("لا يوجد"));
    ASSERT_TRUE(waitUntil([&] { return emptyShown(); }));

    // Both filters have to be lifted to get the full list back, and a search of blanks counts as
    // lifted.
    chooseAction(QStringLiteral("كل العمليات"));
    typeInto(panel_.get(), QStringLiteral("auditSearchField"), QStringLiteral("   "));
    ASSERT_TRUE(waitForTitles(100));
}

TEST_F(AuditLogPanelTest, DetailsDialogShowsTheSixLines) {
    // One hour after kBase is 09:00 UTC, shown as 11:00 in the tests' time zone. The second row is
    // a minute older, so it is listed below and shows 10:59.
    const int64_t at = kBase + 3600;
    insertRow(QStringLiteral("a1"), QStringLiteral("settle"), QStringLiteral("تسوية دفعة بطاقة"),
              QStringLiteral("Sara Haddad"), at);
    insertRow(QStringLiteral("a2"), QStringLiteral("delete"), QStringLiteral("أرشفة عميل"),
              QStringLiteral("مدير النظام"), at - 60, QStringLiteral("party-7"));
    open();
    ASSERT_TRUE(waitForTitles(2));
    EXPECT_EQ(list()->model()->index(0, 0).data(AuditChipRole).toString(),
              QStringLiteral("settle"));

    // The two rows cover the variants of the text: an action without a label beside one with a
    // label, and a missing entity id, shown as a dash, beside a real one.
    const std::pair<int, QString> cases[] = {
        {0, QStringLiteral("العملية: settle\nالمستخدم: Sara Haddad\nالوقت: 10/03/2024 "
                           "11:00\nالوصف: تسوية دفعة بطاقة\nالكيان: sale\nالمعرّف: —")},
        {1, QStringLiteral("العملية: أرشفة\nالمستخدم: مدير النظام\nالوقت: 10/03/2024 "
                           "10:59\nالوصف: أرشفة عميل\nالكيان: sale\nالمعرّف: party-7")},
    };
    for (const auto& [line, text] : cases) {
        // The row's rectangle is in viewport coordinates, so the click goes to the viewport and
        // not to the list itself.
        const QRect rect = list()->visualRect(list()->model()->index(line, 0));
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, rect.center());
        QDialog* dialog = waitForDialog(panel_.get(), QStringLiteral("auditDetailsDialog"));
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("تفاصيل حركة التدقيق"));
        EXPECT_EQ(child<QLabel>(dialog, QStringLiteral("auditDetailsText"))->text(), text);
        auto* close = child<QPushButton>(dialog, QStringLiteral("auditDetailsClose"));
        EXPECT_EQ(close->text(), QStringLiteral("إغلاق"));
        close->click();
        // The dialog has to be gone before the next row is clicked, or the next search by name
        // could find this one again.
        EXPECT_TRUE(waitClosed(dialog));
    }
}

// The panel must pick up new log rows by itself, with the search still applied to them: nothing is
// typed or chosen after the first row is found.
TEST_F(AuditLogPanelTest, FollowsTheLogWhileOpen) {
    insertRow(QStringLiteral("old"), QStringLiteral("backup"), QStringLiteral("نسخ احتياطي قديم"),
              QStringLiteral("مدير النظام"), kBase);
    open();
    ASSERT_TRUE(waitForTitles(1));
    typeInto(panel_.get(), QStringLiteral("auditSearchField"), QStringLiteral("نسخ"));
    ASSERT_TRUE(waitForTitles(1));

    // Written through the repository, as a backup or a settings save writes its row.
    operations().settings().audit(audit_action::kBackup, QStringLiteral("database"), std::nullopt,
                                  QStringLiteral("نسخ احتياطي جديد"));
    ASSERT_TRUE(waitForTitles(2));
    // The new row takes its time from the system clock given to the repository, far later than
    // kBase, so it goes to the top.
    EXPECT_EQ(titles().front(), QStringLiteral("نسخ احتياطي جديد"));

    // A row the search does not match stays out.
    operations().settings().audit(audit_action::kUpdate, QStringLiteral("settings"), std::nullopt,
                                  QStringLiteral("تحديث إعدادات المنشأة والطباعة"));
    // A row that must not appear gives nothing to wait for, so the panel gets a fixed time to
    // react before the list is checked.
    QTest::qWait(300);
    EXPECT_EQ(titles(), (std::vector<QString>{QStringLiteral("نسخ احتياطي جديد"),
                                              QStringLiteral("نسخ احتياطي قديم")}));
}

}  // namespace
}  // namespace tavro::test
