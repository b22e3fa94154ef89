// What the schema itself enforces, table by table: defaults, keys, references and checks, and
// the delete cascades together with the watchers they reach.
#include "core/database/app_database.h"
#include "schema/schema_files.h"
#include "support/case_names.h"
#include "support/temp_profile.h"

#include <QFile>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <map>

namespace tavro::test {
namespace {

using Row = std::map<std::string, db::SqlValue>;

// Searches the schema list by name and hands back an entry of that list. An unknown name throws,
// so a misspelt parent in a constraint text or in kCascades fails the test that asked for it.
const db::TableSchema& schemaOf(const std::string& name) {
    for (const db::TableSchema* t : AppDatabaseBase::allSchemas())
        if (name == t->name) return *t;
    throw std::invalid_argument(name);
}

struct Reference {
    std::string parent;
    bool cascades;
};

// Reads the reference out of the constraint text by its spaces: "REFERENCES documents (id) ON
// DELETE CASCADE" gives the parent "documents" and cascades = true. The table name must therefore
// be followed by a space, and the cascade must be the last words of the text.
std::optional<Reference> referenceOf(const db::ColumnSchema& c) {
    const QString constraint = QString::fromUtf8(c.constraint ? c.constraint : "");
    if (!constraint.startsWith(QStringLiteral("REFERENCES "))) return std::nullopt;
    return Reference{constraint.section(QLatin1Char(' '), 1, 1).toStdString(),
                     constraint.endsWith(QStringLiteral("ON DELETE CASCADE"))};
}

// Turns the SQL text of a default into the value a new row should hold. No default gives null; a
// quoted literal loses its outer quotes and its doubled ones, so 'it''s' becomes it's; the rest is
// read as a whole number.
db::SqlValue declaredDefault(const db::ColumnSchema& c) {
    if (!c.defaultSql) return {};
    const QString literal = QString::fromUtf8(c.defaultSql);
    if (literal.startsWith(QLatin1Char('\'')))
        return literal.mid(1, literal.size() - 2)
            .replace(QStringLiteral("''"), QStringLiteral("'"));
    return literal.toLongLong();
}

// The extended result code of the SQLite error a statement raises, 0 when it succeeds.
int errorOf(const std::function<void()>& statement) {
    try {
        statement();
    } catch (const SqliteException& e) {
        // The extended code tells the broken rule apart: a primary key gives 1555 and a unique key
        // 2067, where the basic code is 19 for both. Exceptions of other types pass through and
        // fail the test.
        return e.extendedCode();
    }
    return 0;
}

// A new file with foreign keys on, and rows made of fresh values.
class SchemaFile {
  public:
    SchemaFile() : db(AppDatabase::directConnection(path())) {
        db.customSelect(QStringLiteral("SELECT 1"));
    }

    // The counter gives each SchemaFile of the process its own file, constraints-1.sqlite,
    // constraints-2.sqlite and so on. A file of that name left by an earlier run is removed first,
    // so its rows cannot clash with new ones.
    static QString path() {
        static int files = 0;
        const QString p = testRoot() + QStringLiteral("/constraints-%1.sqlite").arg(++files);
        QFile::remove(p);
        return p;
    }

    // Inserts the required columns only (and `given`); a required reference gets a new parent.
    Row insert(const db::TableSchema& t, const Row& given = {}) {
        Row row = given;
        for (const db::ColumnSchema& c : t.columns) {
            // Values in `given` win, even for a required column. Optional columns are left out of
            // the statement altogether, so that SQLite fills in their defaults.
            if (row.count(c.name) || !c.requiredOnInsert()) continue;
            // The parent is written before the row that names it, because foreign keys are on. The
            // call recurses, so a parent gets its own required parents too; it ends only because
            // required references do not lead back to the same table. The parent must have a
            // required "id" column, or at() throws.
            if (const auto ref = referenceOf(c))
                row[c.name] = insert(schemaOf(ref->parent)).at("id");
            else
                row[c.name] = fresh(c.kind);
        }
        QStringList names, marks;
        std::vector<db::SqlValue> values;
        // One pass fills the names, the marks and the values, so the n-th mark is bound to the
        // n-th name.
        for (const auto& [name, value] : row) {
            names << QLatin1Char('"') + QString::fromStdString(name) + QLatin1Char('"');
            marks << QStringLiteral("?");
            values.push_back(value);
        }
        db.customStatement(QStringLiteral("INSERT INTO \"%1\" (%2) VALUES (%3)")
                               .arg(QString::fromUtf8(t.name), names.join(QStringLiteral(", ")),
                                    marks.join(QStringLiteral(", "))),
                           values);
        // Holds the values that were sent, not the defaults SQLite added. Callers take keys from
        // it with at(), which works for required and given columns only.
        return row;
    }

    // Finds the row again by its primary key, which may span several columns, and returns nothing
    // when it has gone. The key columns must be present in `row`.
    std::optional<db::ResultRow> stored(const db::TableSchema& t, const Row& row) {
        QStringList where;
        std::vector<db::SqlValue> values;
        for (int k : t.primaryKey) {
            where << QStringLiteral("\"%1\" = ?").arg(QString::fromUtf8(t.columns[k].name));
            values.push_back(row.at(t.columns[k].name));
        }
        auto rows = db.customSelect(
            QStringLiteral("SELECT * FROM \"%1\" WHERE %2")
                .arg(QString::fromUtf8(t.name), where.join(QStringLiteral(" AND "))),
            values);
        if (rows.empty()) return std::nullopt;
        return rows.front();
    }

    int64_t count(const std::string& table) {
        return db
            .customSelect(QStringLiteral("SELECT count(*) AS n FROM \"%1\"")
                              .arg(QString::fromStdString(table)))
            .at(0)
            .integer(QStringLiteral("n"));
    }

    AppDatabase db;

  private:
    // The counter moves on with each call whatever the kind, so texts, dates and numbers do not
    // repeat within a file: a third call gives "v3", 1700000003 or 3. A row made to break one key
    // therefore collides on nothing else. Booleans are 1, which their check accepts.
    db::SqlValue fresh(db::ColumnKind kind) {
        ++next_;
        switch (kind) {
            case db::ColumnKind::Text:
                return QStringLiteral("v%1").arg(next_);
            case db::ColumnKind::Boolean:
                return int64_t{1};
            case db::ColumnKind::DateTime:
                return int64_t{1'700'000'000} + next_;
            default:
                return next_;
        }
    }
    int64_t next_ = 0;
};

struct TableCase {
    std::string name;
};
TAVRO_PRINT_CASE(TableCase)

std::vector<TableCase> everyTable() {
    // The cases come from the schema list itself, so a table added there is tested without a
    // change here.
    std::vector<TableCase> out;
    for (const db::TableSchema* t : AppDatabaseBase::allSchemas()) out.push_back({t->name});
    return out;
}

class SchemaConstraints : public ::testing::TestWithParam<TableCase> {};

// All the steps share one file, and rows of earlier steps stay in it. That works because each
// insert makes new values for the required columns it is not given.
TEST_P(SchemaConstraints, DefaultsKeysReferencesAndChecksHold) {
    SchemaFile file;
    const db::TableSchema& t = schemaOf(GetParam().name);

    // The required columns alone make a row; every other column takes its default or NULL.
    const Row minimal = file.insert(t);
    const auto stored = file.stored(t, minimal);
    ASSERT_TRUE(stored);
    for (const db::ColumnSchema& c : t.columns) {
        if (minimal.count(c.name)) continue;
        // valueText keeps the type in the text, so a number 0 ("i:0") does not pass for a text 0
        // ("t:'0'").
        EXPECT_EQ(valueText(stored->value(QString::fromUtf8(c.name))),
                  valueText(declaredDefault(c)))
            << c.name;
    }

    Row samePrimaryKey;
    // Only the key is copied from the first row and the other required values are new, so the
    // primary key is the one rule the insert can break.
    for (int k : t.primaryKey) samePrimaryKey[t.columns[k].name] = minimal.at(t.columns[k].name);
    EXPECT_EQ(errorOf([&] { file.insert(t, samePrimaryKey); }), SQLITE_CONSTRAINT_PRIMARYKEY);

    std::vector<std::vector<int>> uniqueKeys = t.uniqueKeys;
    // A unique rule stands either in the table's key list or as the bare constraint "UNIQUE" on a
    // column; the second form is added as a key of one column. qstrcmp accepts the null constraint
    // of a plain column.
    for (int i = 0; i < static_cast<int>(t.columns.size()); ++i)
        if (qstrcmp(t.columns[i].constraint, "UNIQUE") == 0) uniqueKeys.push_back({i});
    for (const auto& key : uniqueKeys) {
        Row sameKey;
        // SQLite treats NULLs in a unique key as different from each other, so each key column
        // needs a value to provoke the error. at() throws if one of them was not written in the
        // first row.
        for (int k : key) sameKey[t.columns[k].name] = minimal.at(t.columns[k].name);
        EXPECT_EQ(errorOf([&] { file.insert(t, sameKey); }), SQLITE_CONSTRAINT_UNIQUE)
            << t.columns[key[0]].name;
    }

    for (const db::ColumnSchema& c : t.columns) {
        if (c.kind == db::ColumnKind::Boolean) {
            EXPECT_EQ(errorOf([&] {
                          file.insert(t, {{c.name, int64_t{2}}});
                      }),
                      SQLITE_CONSTRAINT_CHECK)
                << c.name;
        }

        const auto ref = referenceOf(c);
        if (!ref) continue;
        EXPECT_EQ(errorOf([&] {
                      // Generated ids have the form v1, v2, so no parent can be called "missing".
                      file.insert(t, {{c.name, QStringLiteral("missing")}});
                  }),
                  SQLITE_CONSTRAINT_FOREIGNKEY)
            << c.name;

        // Deleting a parent that a row names takes the row with it, or is refused.
        const db::TableSchema& parent = schemaOf(ref->parent);
        // The parent is new and only `child` names it, so the outcome of the delete depends on
        // this one reference.
        const Row parentRow = file.insert(parent);
        const Row child = file.insert(t, {{c.name, parentRow.at("id")}});
        const int deleted = errorOf([&] {
            // Plain SQL, not the typed delete, so that the answer comes from the schema's own
            // rule.
            file.db.customStatement(QStringLiteral("DELETE FROM \"%1\" WHERE id = ?")
                                        .arg(QString::fromUtf8(parent.name)),
                                    {parentRow.at("id")});
        });
        if (ref->cascades) {
            EXPECT_EQ(deleted, 0) << c.name;
            EXPECT_FALSE(file.stored(t, child)) << c.name;
        } else {
            // A refused delete must leave both rows in place, not just report the error.
            EXPECT_EQ(deleted, SQLITE_CONSTRAINT_FOREIGNKEY) << c.name;
            EXPECT_TRUE(file.stored(parent, parentRow)) << c.name;
            EXPECT_TRUE(file.stored(t, child)) << c.name;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Table, SchemaConstraints, ::testing::ValuesIn(everyTable()));

// ---------------------------------------------------------------------------------------------

// A delete through the typed layer, which tells the watchers.
template <auto table>
int64_t deleteById(AppDatabase& db, const QString& id) {
    // The template argument is a pointer to the member function that returns the table. Each
    // instantiation is then an ordinary function of one signature, which is what lets kCascades
    // store it as a plain pointer.
    const auto& t = (db.*table)();
    return db.deleteWhere(t, t.id.equals(id));
}

// One delete cascade: `column` of `child` names a row of `parent`, and deleteParent removes such a
// row by id.
struct Cascade {
    const char* parent;
    const char* child;
    const char* column;
    int64_t (*deleteParent)(AppDatabase&, const QString&);
};

// The order counts, because the test below compares it with that of deleteRules(). A child may
// appear under two parents, as product_suppliers does through product_id and supplier_id.
const Cascade kCascades[] = {
    {"documents", "document_lines", "document_id", deleteById<&AppDatabase::documents>},
    {"products", "product_barcodes", "product_id", deleteById<&AppDatabase::products>},
    {"products", "product_suppliers", "product_id", deleteById<&AppDatabase::products>},
    {"parties", "product_suppliers", "supplier_id", deleteById<&AppDatabase::parties>},
    {"customer_payments", "received_checks", "payment_id",
     deleteById<&AppDatabase::customerPayments>},
    {"customer_payments", "payment_allocations", "payment_id",
     deleteById<&AppDatabase::customerPayments>},
    {"purchase_orders", "purchase_order_items", "purchase_order_id",
     deleteById<&AppDatabase::purchaseOrders>},
    {"documents", "document_attachments", "document_id", deleteById<&AppDatabase::documents>},
    {"journal_entries", "journal_lines", "journal_entry_id",
     deleteById<&AppDatabase::journalEntries>},
    {"documents", "document_payments", "document_id", deleteById<&AppDatabase::documents>},
};

// GoogleTest finds this by argument type and prints "documents-document_lines" for a case instead
// of the bytes of the struct.
void PrintTo(const Cascade& c, std::ostream* os) {
    *os << c.parent << "-" << c.child;
}

// The list above is held against two sources: the constraint texts of the columns, and the rules
// that the database object returns. A new cascade has to be entered in all three places.
TEST(SchemaCascades, SchemaAndWatcherRulesNameTheSameTenLinks) {
    std::set<std::string> expected, declared;
    for (const Cascade& c : kCascades)
        expected.insert(std::string(c.parent) + " -> " + c.child + "." + c.column);
    for (const db::TableSchema* t : AppDatabaseBase::allSchemas())
        for (const db::ColumnSchema& c : t->columns)
            if (const auto ref = referenceOf(c); ref && ref->cascades)
                declared.insert(ref->parent + " -> " + t->name + "." + c.name);
    EXPECT_EQ(difference(expected, declared), "");

    SchemaFile file;
    std::vector<std::string> ordered, expectedOrder;
    for (const db::DeleteRule& r : file.db.deleteRules())
        ordered.push_back(std::string(r.parent) + " -> " + r.child);
    for (const Cascade& c : kCascades)
        expectedOrder.push_back(std::string(c.parent) + " -> " + c.child);
    // Compared as lists, so order and repeats matter here, while the columns were already covered
    // by the set comparison above.
    EXPECT_EQ(ordered, expectedOrder);
}

class SchemaCascade : public ::testing::TestWithParam<Cascade> {};

// Two parents with one child each take the count of children from 2 to 1. The second pair shows
// that the delete stops at the children of the parent it was given.
TEST_P(SchemaCascade, DeletingTheParentDeletesItsChildrenAndTellsTheirWatchers) {
    const Cascade& c = GetParam();
    SchemaFile file;
    const Row parent = file.insert(schemaOf(c.parent));
    const Row other = file.insert(schemaOf(c.parent));
    const Row child = file.insert(schemaOf(c.child), {{c.column, parent.at("id")}});
    const Row kept = file.insert(schemaOf(c.child), {{c.column, other.at("id")}});

    // The watch names the child table alone, while the delete is issued on the parent, so the
    // query runs again only if the cascade is announced for the child. It captures `file` by
    // reference and is declared after it, so it is destroyed first.
    std::unique_ptr<db::Watch<int64_t>> watch(
        file.db.watch<int64_t>({QString::fromUtf8(c.child)}, [&] { return file.count(c.child); }));
    // The first result arrives later, so the starting value is read only once the watch is ready.
    ASSERT_TRUE(waitUntil([&] { return watch->ready(); }));
    ASSERT_EQ(watch->value(), 2);

    // The expected 1 is the parent alone; the child removed by the cascade is not counted.
    EXPECT_EQ(c.deleteParent(file.db, std::get<QString>(parent.at("id"))), 1);
    EXPECT_TRUE(waitUntil([&] { return watch->value() == 1; }))
        << "the watcher of " << c.child << " did not run";
    EXPECT_FALSE(file.stored(schemaOf(c.child), child));
    EXPECT_TRUE(file.stored(schemaOf(c.child), kept));
}

INSTANTIATE_TEST_SUITE_P(Rule, SchemaCascade, ::testing::ValuesIn(kCascades));

}  // namespace
}  // namespace tavro::test
