// The audit list's search index: it only narrows a search to candidates, so it must never drop
// a row that the rule keeps, and it must follow every write to the log, whoever makes it.
#include "core/auth/auth_service.h"
#include "core/database/app_database.h"
#include "core/database/search_indexes.h"
#include "core/platform/environment.h"
#include "features/operations/operations_repository.h"
#include "features/operations/system/audit_reads.h"

#include <QDir>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <stdexcept>

namespace tavro::test {
namespace {

// 2024-03-10 08:00:00 UTC.
constexpr int64_t kBase = 1710057600;

// Each test starts from an emptied data folder and a new database. Tests write a few audit rows,
// bury them under newer bulk rows and compare two answers: foundIds, which asks the repository's
// search, and expectedIds, which applies the matching rule to rows read without it. checkIndex
// adds SQLite's own comparison, and rawExec changes the same file from outside the fixture's
// connection.
class AuditSearchIndexTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The folder goes before the database is opened, since a file left by an earlier test
        // would bring its rows along and change the counts expected below.
        QDir(qEnvironmentVariable("APPDATA")).removeRecursively();
        open();
    }
    void TearDown() override { close(); }

    // The order matters: auth is built on the database, and operations on both. The plain SELECT
    // makes the database answer once before either service is given it.
    void open() {
        database_ = std::make_unique<AppDatabase>(AppDatabase::openConnection());
        database_->customSelect(QStringLiteral("SELECT 1"));
        auth_ = std::make_unique<AuthService>(*database_, UuidGenerator::random(), Clock::system(),
                                              nullptr);
        operations_ = std::make_unique<OperationsRepository>(*database_, UuidGenerator::random(),
                                                             *auth_, Clock::system());
    }
    // Runs in the reverse order of open(), because the repository and auth were handed references
    // to the objects built before them. Destroying the database first could leave them referring
    // to a dead object.
    void close() {
        operations_.reset();
        auth_.reset();
        database_.reset();
    }
    // Closes fully before opening, so that the opening steps run against the file as it now is,
    // changes from rawExec included. References got earlier from database() or reads() dangle
    // after this call.
    void reopenDatabase() {
        close();
        open();
    }

    AppDatabase& database() { return *database_; }
    AuditReads& reads() { return operations_->auditReads(); }

    // The time is in seconds since the epoch, as kBase is. The entity type is fixed and the entity
    // id stays null, so tests vary just the id, the texts, the action and the time.
    static LocalAuditLog row(const QString& id, const QString& action, const QString& description,
                             const QString& user, int64_t createdAt) {
        return LocalAuditLog{.id = id,
                             .action = action,
                             .entityType = QStringLiteral("sale"),
                             .entityId = std::nullopt,
                             .description = description,
                             .userName = user,
                             .createdAt = QDateTime::fromSecsSinceEpoch(createdAt)};
    }
    void insertRow(const QString& id, const QString& action, const QString& description,
                   const QString& user, int64_t createdAt) {
        database().insert(database().auditLogs(), row(id, action, description, user, createdAt));
    }

    // Newer rows than any searched below, more than the list walks newest first before it
    // asks the index, so that the rows searched for are found through it.
    void insertNewerBulk() {
        // The recursion yields 1 to 21000, so the times run from kBase + 1001 to kBase + 22000,
        // later than the rows that tests place within seconds of kBase. The ids run from bulk-1 to
        // bulk-21000, so a second call in one test would repeat them.
        database().customStatement(
            QStringLiteral(
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 21000) "
                "INSERT INTO audit_logs (id, action, entity_type, entity_id, description, "
                "user_name, created_at) SELECT 'bulk-' || i, 'create', 'sale', NULL, "
                "'إنشاء فاتورة بيع POS01-S-' || i, 'مدير النظام', ? + i FROM n"),
            {db::SqlValue(kBase + 1000)});
    }

    // Every row with its place in the list's order, newest first.
    std::vector<LocalAuditLog> allRows() {
        std::vector<std::pair<std::pair<int64_t, int64_t>, LocalAuditLog>> all;
        for (const auto& r :
             database().customSelect(QStringLiteral("SELECT rowid AS r, * FROM audit_logs"))) {
            LocalAuditLog log = database().auditLogs().map(r);
            all.push_back({{log.createdAt.toSecsSinceEpoch(), r.integer(QStringLiteral("r"))},
                           std::move(log)});
        }
        // Places are compared as pairs, first the second of creation and then the rowid, both
        // descending. So (kBase + 1, 2) comes before (kBase, 9), and of two rows from the same
        // second the one with the higher rowid comes first.
        std::sort(all.begin(), all.end(),
                  [](const auto& a, const auto& b) { return a.first > b.first; });
        std::vector<LocalAuditLog> out;
        for (auto& [place, log] : all) out.push_back(std::move(log));
        return out;
    }

    // The ids that the rule keeps, newest first, looked for in every row.
    static std::vector<QString> expectedIds(const std::vector<LocalAuditLog>& all,
                                            const AuditLogFilter& filter) {
        // The input must already be newest first, as allRows returns it. Once kAuditLogListLimit
        // matches are held, later ones are passed over, so another order would keep different
        // rows.
        std::vector<QString> out;
        for (const auto& log : all)
            if (out.size() < size_t(kAuditLogListLimit) && auditRowMatches(log, filter))
                out.push_back(log.id);
        return out;
    }

    // The order of the returned rows is kept, so a comparison with expectedIds checks their order
    // as well as which rows were found.
    std::vector<QString> foundIds(const AuditLogFilter& filter) {
        std::vector<QString> out;
        for (const auto& r : reads().latestMatches(filter).rows) out.push_back(r.id);
        return out;
    }

    // SQLite's own check of the index against the rows it indexes; throws when they differ.
    void checkIndex() {
        const QString index = QString::fromUtf8(db::auditLogsSearch().name);
        // FTS5 takes a command through a column named after the table itself, so this INSERT adds
        // no row. A table name cannot be a bound parameter, hence arg(), which fills both places
        // marked %1.
        database().customStatement(QStringLiteral("INSERT INTO %1(%1, rank) VALUES "
                                                  "('integrity-check', 1)")
                                       .arg(index));
    }

    // Writes through a connection of its own, as another program would.
    static void rawExec(const char* sql) {
        // Going past AppDatabase means that no C++ code of the program sees the write: the index
        // can follow it only through triggers stored in the file.
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(platform::databaseFilePath().toUtf8().constData(), &raw), SQLITE_OK);
        // The fixture's own connection is still open on this file, so a lock is waited for up to 5
        // seconds instead of failing at once with SQLITE_BUSY.
        sqlite3_busy_timeout(raw, 5000);
        char* error = nullptr;
        // Statements separated by semicolons run in turn, and the first error ends the run. An
        // error message is allocated by SQLite and must be given back with sqlite3_free, which
        // accepts null.
        const int rc = sqlite3_exec(raw, sql, nullptr, nullptr, &error);
        EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "");
        sqlite3_free(error);
        sqlite3_close(raw);
    }

  private:
    std::unique_ptr<AppDatabase> database_;
    std::unique_ptr<AuthService> auth_;
    std::unique_ptr<OperationsRepository> operations_;
};

struct SearchCase {
    const char* name;
    std::optional<QString> action;
    QString search;
    // Counted by hand from the rows in the test. Comparing with expectedIds alone would still pass
    // if the search and the rule were wrong in the same way.
    size_t count;
};

TEST_F(AuditSearchIndexTest, TheIndexNeverLosesARowTheRuleKeeps) {
    const std::pair<const char*, const char*> rows[] = {
        {"create", "مرتجع جزئي للفاتورة POS01-SR-17"},
        {"print", "\u212Aelvin STORE"},         // the Kelvin sign lowers to an ASCII k
        {"create", "\u0130STANBUL branch"},     // lowers to i and a combining dot
        {"create", "Customer BAK\u0130"},       // the same letter at the end of a word
        {"update", "Straße ÉTÉ Δελτίο ΣΟΦΙΑ"},  // letters SQLite folds through its own table
        {"create", "100% _sale_ مرتجع"},
        {"print", "MiXeD CaSe Ticket 9"},
        {"create", "a\"quoted\" note"},
        {"print", "Note\uFEFFMark"},  // a zero-width no-break space between two words
    };
    int n = 0;
    for (const auto& [action, description] : rows) {
        // Rows 1, 3, 5 and 7 belong to Omar, which gives the 4 for "omar nasser". Of these just
        // row 1 is a print, which gives the 1 for that action with "omar".
        insertRow(QStringLiteral("rare-%1").arg(n), action, QString::fromUtf8(description),
                  n % 2 ? QStringLiteral("Omar NASSER") : QStringLiteral("أحمد علي"), kBase + n);
        ++n;
    }
    insertNewerBulk();
    // Read once for all cases, since none of them writes to the log.
    const auto all = allRows();
    // The single Kelvin sign lowers to k, which occurs in Kelvin, BAK, Ticket and Mark, hence 4.
    // "0%_s" finds nothing because the text has a space between the percent and the underscore;
    // read as LIKE wildcards, the same key would match it.
    const SearchCase cases[] = {
        {"Arabic", std::nullopt, "مرتجع", 2},
        {"Arabic across words", std::nullopt, "جزئي للفا", 1},
        {"Latin of mixed case", std::nullopt, "mixed CASE", 1},
        {"a user name", std::nullopt, "omar nasser", 4},
        {"an ASCII k for the Kelvin sign", std::nullopt, "KELVIN store", 1},
        {"the Kelvin sign itself", std::nullopt, "\u212Aelvin", 1},
        {"the dotted capital I", std::nullopt, "\u0130stanbul", 1},
        {"an i that is not the dotted capital's", std::nullopt, "istanbul", 0},
        {"past the dotted capital", std::nullopt, "stanbul BRANCH", 1},
        {"a key ending at the dotted capital's i", std::nullopt, "r baki", 1},
        {"accents SQLite would not fold", std::nullopt, "été δελτίο", 1},
        {"Greek capitals", std::nullopt, "σοφια", 1},
        {"lower case is not case folding", std::nullopt, "strasse", 0},
        {"LIKE's percent", std::nullopt, "100% _s", 1},
        {"LIKE's underscore", std::nullopt, "_sale_", 1},
        {"percent and underscore as letters only", std::nullopt, "0%_s", 0},
        {"a double quote", std::nullopt, "a\"quoted\"", 1},
        {"a zero-width no-break space is kept", std::nullopt, "notemark", 0},
        {"a key that starts with one", std::nullopt, "\uFEFFmark", 1},
        {"one letter", std::nullopt, "\u212A", 4},
        {"two letters", std::nullopt, "ée", 0},
        {"two letters that match", std::nullopt, "ΣΟ", 1},
        {"the action with a key", QStringLiteral("print"), "omar", 1},
        {"the action with a key of another action", QStringLiteral("update"), "kelvin", 0},
        {"absent", std::nullopt, "zzq", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const AuditLogFilter filter{.action = c.action, .search = c.search};
        const AuditLogMatches got = reads().latestMatches(filter);
        EXPECT_EQ(foundIds(filter), expectedIds(all, filter));
        EXPECT_EQ(got.rows.size(), c.count);
        EXPECT_TRUE(got.complete);
    }
}

TEST_F(AuditSearchIndexTest, TheIndexFollowsEveryWriteToTheLog) {
    insertRow(QStringLiteral("a-1"), QStringLiteral("create"), QStringLiteral("فاتورة Alpha"),
              QStringLiteral("Sara"), kBase);
    insertRow(QStringLiteral("a-2"), QStringLiteral("print"), QStringLiteral("طباعة Beta"),
              QStringLiteral("Sara"), kBase + 1);
    insertRow(QStringLiteral("a-3"), QStringLiteral("update"), QStringLiteral("Gamma settings"),
              QStringLiteral("Sara"), kBase + 2);
    insertNewerBulk();
    auto find = [&](const char* key) { return foundIds({.action = std::nullopt, .search = key}); };
    using Ids = std::vector<QString>;
    EXPECT_EQ(find("alpha"), Ids{"a-1"});
    checkIndex();

    // The steps share one database and each starts from what the last one left, so reordering them
    // changes the ids to expect. The writes run in the loop below, not while the table is built.
    const struct {
        const char* name;
        std::function<void()> write;
        const char* key;
        Ids ids;
    } steps[] = {
        {"a sync that changes a row's description",
         [&] {
             // The id a-1 exists already, so this takes the update path of the upsert. The index
             // must gain the new words and lose the old ones; the next step writes nothing and
             // checks the loss.
             database().insertOnConflictUpdate(
                 database().auditLogs(),
                 row(QStringLiteral("a-1"), QStringLiteral("create"),
                     QStringLiteral("فاتورة Delta"), QStringLiteral("Sara"), kBase));
         },
         "delta", Ids{"a-1"}},
        {"the old description is gone", [] {}, "alpha", Ids{}},
        {"a sync that applies the same row again",
         [&] {
             // Nothing in the row changes here, and the search must still give a-1 exactly once.
             database().insertOnConflictUpdate(
                 database().auditLogs(),
                 row(QStringLiteral("a-1"), QStringLiteral("create"),
                     QStringLiteral("فاتورة Delta"), QStringLiteral("Sara"), kBase));
         },
         "delta", Ids{"a-1"}},
        {"a delete",
         [&] {
             database().customStatement(QStringLiteral("DELETE FROM audit_logs WHERE id = 'a-2'"));
         },
         "beta", Ids{}},
        {"an insert rolled back",
         [&] {
             // The exception has to reach the caller after undoing the insert, and whatever the
             // insert put in the index must vanish with the row.
             EXPECT_THROW(database().transaction([&] {
                 insertRow(QStringLiteral("a-4"), QStringLiteral("create"),
                           QStringLiteral("Epsilon"), QStringLiteral("Sara"), kBase + 3);
                 throw std::runtime_error("abandoned");
             }),
                          std::runtime_error);
         },
         "epsilon", Ids{}},
        {"another program's insert",
         [&] {
             rawExec(
                 "INSERT INTO audit_logs (id, action, entity_type, description, user_name, "
                 "created_at) VALUES ('a-5', 'create', 'sale', 'Zeta من برنامج آخر', "
                 "'Omar', 1710057604)");
         },
         "zeta", Ids{"a-5"}},
        {"another program's change of a user name",
         [&] { rawExec("UPDATE audit_logs SET user_name = 'Theta Ops' WHERE id = 'a-3'"); },
         "theta ops", Ids{"a-3"}},
        {"another program's delete", [&] { rawExec("DELETE FROM audit_logs WHERE id = 'a-5'"); },
         "zeta", Ids{}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.write();
        // The ids written by hand fix the right answer, and the scan after them must agree. It
        // reads the rows afresh in each step, because the step may have changed them.
        EXPECT_EQ(find(step.key), step.ids);
        EXPECT_EQ(find(step.key),
                  expectedIds(allRows(), {.action = std::nullopt, .search = step.key}));
        checkIndex();
    }
}

// Both cases damage the same file in turn, so the second one starts from the index that the first
// reopening rebuilt.
TEST_F(AuditSearchIndexTest, AFileWithoutTheIndexGetsItAtItsOpening) {
    insertRow(QStringLiteral("old-1"), QStringLiteral("create"), QStringLiteral("مرتجع Omega"),
              QStringLiteral("Sara"), kBase);
    insertNewerBulk();
    const auto objects = db::auditLogsSearch().objects();
    const struct {
        const char* name;
        const char* sql;
    } files[] = {
        // A file of the program before the index.
        {"no index at all",
         "DROP TRIGGER audit_logs_search_insert; DROP TRIGGER audit_logs_search_delete; "
         "DROP TRIGGER audit_logs_search_update; DROP TABLE audit_logs_search;"},
        // Rows written while a trigger was missing are indexed again as well.
        {"a trigger missing",
         "DROP TRIGGER audit_logs_search_insert; INSERT INTO audit_logs (id, action, "
         "entity_type, description, user_name, created_at) VALUES ('old-2', 'create', 'sale', "
         "'Omega while unindexed', 'Sara', 1710057601)"},
    };
    for (const auto& file : files) {
        SCOPED_TRACE(file.name);
        rawExec(file.sql);
        reopenDatabase();
        // sqlite_master has at most one entry for a type and name, so each query adds 0 or 1, and
        // the sum reaches objects.size() only when every object is back.
        int64_t present = 0;
        for (const auto& [type, name] : objects)
            present += database()
                           .customSelect(QStringLiteral("SELECT count(*) AS n FROM sqlite_master "
                                                        "WHERE type = ? AND name = ?"),
                                         {type, name})
                           .front()
                           .integer(QStringLiteral("n"));
        EXPECT_EQ(present, int64_t(objects.size()));
        // Bringing back the trigger alone would not be enough in the second case: old-2 was
        // written without it, so the index would lack a row and this check would throw.
        checkIndex();
        const AuditLogFilter filter{.action = std::nullopt, .search = QStringLiteral("omega")};
        EXPECT_EQ(foundIds(filter), expectedIds(allRows(), filter));
    }
    // One row is old-1 from the start, the other old-2 from the second case. The fixed number
    // shows that the comparisons in the loop were not between two empty lists.
    EXPECT_EQ(foundIds({.action = std::nullopt, .search = QStringLiteral("omega")}).size(), 2u);
}

}  // namespace
}  // namespace tavro::test
