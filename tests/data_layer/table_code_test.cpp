// Row records, partial rows and table objects: checks, text forms, stored values, reads.
#include "data_layer/fixture.h"
#include "support/case_names.h"

#include <sqlite3.h>

namespace tavro::test {
namespace {

const QString kRequired = QStringLiteral("This value was required, but isn't present");
const QString kNotNullable = QStringLiteral(
    "This column is not nullable and doesn't have a default value. Null fields thus can't be "
    "inserted.");

class TableCode : public DataLayerTest {};

// The check runs over the row's fields before SQLite sees a statement, so the exception is
// InvalidDataException and not SqliteException. One message collects the missing fields instead of
// stopping at the first.
TEST_F(TableCode, InsertMissingRequiredFieldsIsRefusedNamingThemInColumnOrder) {
    // decimalPlaces and rowid stay absent as well, yet the expected list leaves them out: their
    // absence does not stop an insert.
    UnitsCompanion row;
    row.id = QStringLiteral("u-1");
    row.name = QStringLiteral("Box");
    const QString expected =
        QStringLiteral(
            "Sorry, UnitsCompanion(id: Value(u-1), organizationId: Value.absent(), name: "
            "Value(Box), symbol: Value.absent(), decimalPlaces: Value.absent(), createdAt: "
            "Value.absent(), updatedAt: Value.absent(), rowid: Value.absent()) cannot be used for "
            "that because: \n") +
        QStringLiteral("• organizationId: ") + kRequired + QStringLiteral("\n• symbol: ") +
        kRequired + QStringLiteral("\n• createdAt: ") + kRequired +
        QStringLiteral("\n• updatedAt: ") + kRequired + QStringLiteral("\n");
    // Both ways of inserting must apply the same check and give the same text.
    const std::vector<std::pair<const char*, std::function<void()>>> writes = {
        {"insert", [&] { db->insert(db->units(), row); }},
        {"insertOnConflictUpdate", [&] { db->insertOnConflictUpdate(db->units(), row); }},
    };
    for (const auto& [name, write] : writes) {
        SCOPED_TRACE(name);
        try {
            write();
            // Reached when nothing was thrown; without it a write that went through would pass the
            // test unnoticed.
            ADD_FAILURE() << "not refused";
        } catch (const InvalidDataException& e) {
            EXPECT_EQ(e.text(), expected);
        }
        EXPECT_EQ(count(QStringLiteral("units")), 2);  // the seeds only
    }
}

TEST_F(TableCode, NullForANonNullColumnIsRefusedOnUpdateToo) {
    // A partial row's types cannot carry it; a column map can.
    const db::ColumnMap columns{{2, "name", db::SqlValue{}}};
    try {
        // The flag false says that this is not an insert, and the function supplies the row's text
        // for the message. A present NULL is refused even so.
        db->units().validateIntegrity(columns, false, [] { return QStringLiteral("Row()"); });
        ADD_FAILURE() << "not refused";
    } catch (const InvalidDataException& e) {
        EXPECT_EQ(e.text(),
                  QStringLiteral("Sorry, Row() cannot be used for that because: \n• name: ") +
                      kNotNullable + QStringLiteral("\n"));
    }
    // Not inserting, absent required fields pass.
    EXPECT_NO_THROW(
        db->units().validateIntegrity(db::ColumnMap{}, false, [] { return QString(); }));
}

TEST_F(TableCode, TextForms) {
    // The same instant as kNow but in local time. Its text has no Z at the end, and the expected
    // text is formatted from this value, so the test does not depend on the machine's time zone.
    const QDateTime local = QDateTime::fromSecsSinceEpoch(kNow.toSecsSinceEpoch());
    Category category{
        .id = QStringLiteral("c-1"),
        .organizationId = QStringLiteral("o"),
        .parentId = std::nullopt,
        .name = QStringLiteral("عام"),
        .isActive = true,
        .version = -3,
        .syncStatus = QStringLiteral("synced"),
        .createdAt = kNow.addMSecs(250),
        .updatedAt = local,
        .deletedAt = std::nullopt,
    };
    CategoriesCompanion partial;
    // Assigning nullopt makes the field present with a null value, printed as Value(null). A field
    // left alone prints as Value.absent(), and the two have different effects when written.
    partial.parentId = std::nullopt;
    partial.isActive = false;
    partial.updatedAt = kNow;
    const std::pair<QString, QString> cases[] = {
        {unit(QStringLiteral("u-1"), QStringLiteral("Box")).toString(),
         QStringLiteral("Unit(id: u-1, organizationId: ") + kOrganizationId +
             QStringLiteral(", name: Box, symbol: Box, decimalPlaces: 0, createdAt: 2024-03-05 "
                            "10:15:30.000Z, updatedAt: 2024-03-05 10:15:30.000Z)")},
        {category.toString(),
         QStringLiteral("Category(id: c-1, organizationId: o, parentId: null, name: عام, isActive: "
                        "true, version: -3, syncStatus: synced, createdAt: 2024-03-05 "
                        "10:15:30.250Z, updatedAt: ") +
             local.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) +
             QStringLiteral(", deletedAt: null)")},
        {partial.toString(),
         QStringLiteral("CategoriesCompanion(id: Value.absent(), organizationId: Value.absent(), "
                        "parentId: Value(null), name: Value.absent(), isActive: Value(false), "
                        "version: Value.absent(), syncStatus: Value.absent(), createdAt: "
                        "Value.absent(), updatedAt: Value(2024-03-05 10:15:30.000Z), deletedAt: "
                        "Value.absent(), rowid: Value.absent())")},
    };
    for (const auto& [actual, expected] : cases) EXPECT_EQ(actual, expected);
}

TEST_F(TableCode, DateTimesAreStoredAsWholeSecondsAndReadBackInLocalTime) {
    struct Case {
        QDateTime written;
        int64_t stored;
    };
    // The fraction is dropped towards the earlier second. For the last case, half a second before
    // the epoch, that gives -1, where cutting towards zero would give 0.
    const Case cases[] = {
        {QDateTime(QDate(2024, 3, 5), QTime(10, 15, 30, 999), Qt::UTC), 1709633730},
        {QDateTime(QDate(2024, 3, 5), QTime(10, 15, 30, 0), Qt::UTC), 1709633730},
        // Before 1970 the fraction still goes to the earlier second.
        {QDateTime(QDate(1969, 12, 31), QTime(23, 59, 59, 500), Qt::UTC), -1},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written.toString(Qt::ISODateWithMs).toStdString());
        const QString id = QStringLiteral("t-%1").arg(++n);
        Unit row = unit(id, id);
        row.createdAt = c.written;
        db->insert(db->units(), row);

        // Reads the column as the bare integer, past the conversion back to a time that the select
        // below goes through.
        EXPECT_EQ(
            rawInteger(databasePath(),
                       QStringLiteral("SELECT created_at FROM units WHERE id = '%1'").arg(id)),
            c.stored);
        const Unit read = db->select(db->units()).where(db->units().id.equals(id)).getSingle();
        EXPECT_EQ(read.createdAt, QDateTime::fromSecsSinceEpoch(c.stored, Qt::UTC));
        // Two QDateTime values compare equal when they mean the same instant, whatever their time
        // zone, so the local form needs this check of its own.
        EXPECT_EQ(read.createdAt.timeSpec(), Qt::LocalTime);
    }
}

TEST_F(TableCode, BooleanColumnRefusesOtherValuesThroughItsCheck) {
    for (const char* value : {"2", "-1"}) {
        SCOPED_TRACE(value);
        try {
            // Sent as plain SQL because a bool field could not carry these numbers; the table's
            // own constraint has to stop them.
            db->customStatement(QStringLiteral("UPDATE categories SET is_active = %1").arg(value));
            ADD_FAILURE() << "not refused";
        } catch (const SqliteException& e) {
            // The extended code tells a failed CHECK from other broken constraints, which share
            // the same primary code.
            EXPECT_EQ(e.extendedCode(), SQLITE_CONSTRAINT_CHECK);
        }
    }
    // The seeded category still holds true, so the refused updates changed nothing. getSingle also
    // requires that there is exactly one row.
    EXPECT_TRUE(db->select(db->categories()).getSingle().isActive);
}

TEST_F(TableCode, TwoReadsOfOneRowAreEqualWithEqualHashes) {
    LocalProduct row = product(QStringLiteral("p-1"), QStringLiteral("SKU-1"));
    // Two optional fields are filled in, so that equality and hash are tested on present values
    // and not just on nulls.
    row.description = QStringLiteral("وصف");
    row.deletedAt = kNow.addSecs(60);
    db->insert(db->products(), row);

    const auto first = db->select(db->products()).getSingle();
    const auto second = db->select(db->products()).getSingle();

    EXPECT_EQ(first, second);
    EXPECT_EQ(first.hash(), second.hash());
    // The read row equals the written one although its times come back as local: kNow and the
    // added 60 seconds have no fraction to lose, and equality goes by the instant.
    EXPECT_EQ(first, row);
    // A Value holding nullopt tells copyWith to clear the field; the copy differs from the
    // original in the description alone.
    EXPECT_NE(first,
              first.copyWith({.description = db::Value<std::optional<QString>>(std::nullopt)}));
}

// Stored values of other types than the column's kind, read through a table of the same name
// without types or checks (a temporary table hides the real one on this connection).
struct StoredValue {
    const char* table;
    const char* column;
    // SQL source, not a value: '42' with its quotes stores text, while 2.9 stores a real number.
    const char* literal;
    QString expected;  // a part of the row's text form; empty when the read fails
};

// googletest finds this function by its name and argument type, and uses it to describe the
// parameter of a failing case.
void PrintTo(const StoredValue& c, std::ostream* os) {
    *os << c.table << "." << c.column << " = " << c.literal;
}

class Read : public DataLayerTest, public ::testing::WithParamInterface<StoredValue> {
  protected:
    // Reads the one row both ways: a select of the table and the mapping of a free select.
    template <class Table>
    std::vector<QString> readBothWays(const Table& table) {
        // Holds two texts, the typed select's first and the mapped free select's second. A read
        // that throws leaves an empty string in its place, so both ways are judged by the same
        // expectation.
        std::vector<QString> out;
        for (int way = 0; way < 2; ++way) {
            try {
                out.push_back(way == 0
                                  ? db->select(table).getSingle().toString()
                                  : table
                                        .map(db->customSelect(QStringLiteral("SELECT * FROM ") +
                                                              table.actualTableName())
                                                 .front())
                                        .toString());
            } catch (const Error&) {
                out.push_back(QString());
            }
        }
        return out;
    }
};

TEST_P(Read, ConvertsByKind) {
    const StoredValue& c = GetParam();
    const bool units = QLatin1String(c.table) == QLatin1String("units");
    QStringList columns, values;
    if (units) {
        // A valid row in the order of the table's columns; the case under test then overwrites one
        // of its values.
        columns = {"id",         "organization_id", "name", "symbol", "decimal_places",
                   "created_at", "updated_at"};
        values = {"'u'", "'o'", "'n'", "'s'", "0", "1709633730", "1709633730"};
    } else {
        columns = {"id",      "organization_id", "parent_id",  "name",       "is_active",
                   "version", "sync_status",     "created_at", "updated_at", "deleted_at"};
        values = {"'c'", "'o'",      "NULL",       "'n'",        "1",
                  "0",   "'synced'", "1709633730", "1709633730", "NULL"};
    }
    // The column named by the case must be in the list above, since indexOf gives -1 otherwise.
    // For decimal_places with '42', the fifth value changes from 0 to '42' and the rest stay
    // valid.
    values[columns.indexOf(QLatin1String(c.column))] = QLatin1String(c.literal);
    // Columns declared without a type have no affinity, so SQLite keeps the values as given. In an
    // INTEGER column the text '42' would be turned into a number before the reader saw it.
    db->customStatement(QStringLiteral("CREATE TEMP TABLE %1 (%2)")
                            .arg(QLatin1String(c.table), columns.join(QStringLiteral(", "))));
    db->customStatement(QStringLiteral("INSERT INTO temp.%1 VALUES (%2)")
                            .arg(QLatin1String(c.table), values.join(QStringLiteral(", "))));

    const auto texts = units ? readBothWays(db->units()) : readBothWays(db->categories());
    // A copy, because the parameter is const and the placeholder for the local time still has to
    // be filled in.
    QString expected = c.expected;
    expected.replace(QStringLiteral("<local>"),
                     db::describe(QDateTime::fromSecsSinceEpoch(1709633730)));
    for (const QString& text : texts) {
        // An empty expectation means that the read must fail, and it has to fail both ways.
        if (expected.isEmpty())
            EXPECT_TRUE(text.isEmpty()) << text.toStdString();
        else
            EXPECT_TRUE(text.contains(expected))
                << text.toStdString() << " lacks " << expected.toStdString();
    }
}

// Stands for the text form of 1709633730 in local time, made once the test runs.
const QString kLocalNow = QStringLiteral("createdAt: <local>");

// Fractions are cut towards zero, so 2.9 gives 2 and -2.9 gives -2. Numeric text is converted,
// while other text, a NULL in a required column and 1e300, which no 64-bit integer can hold, make
// the read fail. A number other than 0 reads as true. The comma at the end of an expectation stops
// 2 from matching 2.9 or 20.
INSTANTIATE_TEST_SUITE_P(
    Cases, Read,
    ::testing::Values(StoredValue{"units", "decimal_places", "2.9", "decimalPlaces: 2,"},
                      StoredValue{"units", "decimal_places", "-2.9", "decimalPlaces: -2,"},
                      StoredValue{"units", "decimal_places", "'42'", "decimalPlaces: 42,"},
                      StoredValue{"units", "decimal_places", "'abc'", ""},
                      StoredValue{"units", "decimal_places", "NULL", ""},
                      StoredValue{"units", "decimal_places", "1e300", ""},
                      StoredValue{"units", "name", "12", "name: 12,"},
                      StoredValue{"units", "name", "NULL", ""},
                      StoredValue{"units", "created_at", "1709633730.9", kLocalNow},
                      StoredValue{"units", "created_at", "'1709633730'", kLocalNow},
                      StoredValue{"units", "created_at", "'soon'", ""},
                      StoredValue{"categories", "is_active", "0", "isActive: false"},
                      StoredValue{"categories", "is_active", "1", "isActive: true"},
                      StoredValue{"categories", "is_active", "2", "isActive: true"},
                      StoredValue{"categories", "is_active", "-1", "isActive: true"},
                      StoredValue{"categories", "parent_id", "NULL", "parentId: null"},
                      StoredValue{"categories", "parent_id", "7", "parentId: 7,"},
                      StoredValue{"categories", "deleted_at", "NULL", "deletedAt: null"}));

// The column reader: a row record from any select that holds the table's columns.
class ColumnReading : public DataLayerTest {
  protected:
    // Runs `sql` and reads every row with readers made for its statement.
    template <class Read>
    void eachRow(const QString& sql, Read read) {
        // Stepping happens inside run(), on the connection that it hands over, so the rows have to
        // be turned into records before it returns.
        db->run([&](db::Connection& c) {
            sqlite3_stmt* stmt = c.prepare(sql);
            while (sqlite3_step(stmt) == SQLITE_ROW) read(stmt, db::StatementRow(stmt));
            // Reset without being finalized: the statement can be run again and is not destroyed
            // here.
            sqlite3_reset(stmt);
        });
    }
};

TEST_F(ColumnReading, ReadsTwoTablesOfAJoinFromTheirFirstPositions) {
    db->insert(db->products(), product(QStringLiteral("p-1"), QStringLiteral("SKU-1")));
    const auto& products = db->products();
    const auto& units = db->units();
    // Both tables have columns such as id and name, so names cannot tell them apart in this
    // result. The readers rely on position, which requires that the lists follow each other in
    // this order.
    const QString sql = QStringLiteral("SELECT ") + units.columnList(QStringLiteral("u")) +
                        QStringLiteral(", ") + products.columnList(QStringLiteral("p")) +
                        QStringLiteral(" FROM products p JOIN units u ON u.id = p.unit_id");
    std::vector<std::pair<Unit, LocalProduct>> read;
    eachRow(sql, [&](sqlite3_stmt*, const db::StatementRow& row) {
        const db::ColumnReader unitColumns(units);
        // The products begin where the units end. The units fill positions 0 to 6, so this reader
        // starts at 7; swapping the two lists in the SELECT would need the offset moved to the
        // other reader.
        const db::ColumnReader productColumns(products, static_cast<int>(units.columns().size()));
        read.emplace_back(units.readRow(row, unitColumns), products.readRow(row, productColumns));
    });

    ASSERT_EQ(read.size(), 1u);
    // The joined unit must equal the one that a plain select finds by the product's unitId, which
    // shows that neither reader strayed into the other's columns.
    EXPECT_EQ(read[0].first,
              db->select(units).where(units.id.equals(*read[0].second.unitId)).getSingle());
    EXPECT_EQ(read[0].second, db->select(products).getSingle());
}

TEST_F(ColumnReading, FindsColumnsByNameInAnyOrder) {
    const auto& units = db->units();
    // The first query adds a foreign column and shuffles the rest, so reading by position would
    // mix up the fields. The second one's aliases contain a dot, as a join would use to keep two
    // tables apart.
    const std::pair<const char*, QString> cases[] = {
        {"own names", QStringLiteral("SELECT 0 AS extra, updated_at, symbol, name, id, "
                                     "decimal_places, organization_id, created_at FROM units "
                                     "ORDER BY id")},
        {"prefixed names",
         QStringLiteral(
             "SELECT u.updated_at AS \"u.updated_at\", u.created_at AS \"u.created_at\", "
             "u.decimal_places AS \"u.decimal_places\", u.symbol AS \"u.symbol\", "
             "u.name AS \"u.name\", u.organization_id AS \"u.organization_id\", u.id "
             "AS \"u.id\" FROM units u ORDER BY u.id")},
    };
    for (const auto& [name, sql] : cases) {
        SCOPED_TRACE(name);
        std::vector<Unit> read;
        eachRow(sql, [&](sqlite3_stmt* stmt, const db::StatementRow& row) {
            // Given the statement, the reader looks up positions by column name. The prefix is u
            // where the query uses such aliases and empty otherwise.
            const db::ColumnReader columns(
                units, stmt, sql.contains(QLatin1String("u.id")) ? QStringLiteral("u") : QString());
            read.push_back(units.readRow(row, columns));
        });
        // Both sides are sorted by id, because the vectors are compared in order.
        EXPECT_EQ(read, db->select(units).orderBy({units.id.asc()}).get());
    }
}

TEST_F(ColumnReading, AMissingOrTwiceNamedColumnIsRefused) {
    // The first result lacks several columns, and the message names organization_id, the first one
    // missing in the table's order. The second returns id from both sides of the join, and
    // choosing either silently could read the wrong table.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("SELECT id, name FROM units"),
         QStringLiteral("The result has no column organization_id.")},
        {QStringLiteral("SELECT u.*, v.* FROM units u JOIN units v ON v.id = u.id"),
         QStringLiteral("The result holds the column id twice.")},
    };
    for (const auto& [sql, message] : cases) {
        SCOPED_TRACE(sql.toStdString());
        db->run([&](db::Connection& c) {
            try {
                // Building the reader is enough to fail: names are checked before a row is
                // stepped, so the mistake shows even on an empty table.
                db::ColumnReader(db->units(), c.prepare(sql));
                ADD_FAILURE() << "not refused";
            } catch (const StateError& e) {
                EXPECT_EQ(e.what(), ("Bad state: " + message).toStdString());
            }
        });
    }
}

// One reader converts many rows' times; each row keeps its own.
TEST_F(ColumnReading, EachRowKeepsItsOwnTimes) {
    // Neighbouring rows repeat one time and change the other. From {100, 100} to {100, 200}, for
    // instance, a conversion reused for the wrong column would read 100 where 200 is stored. The
    // -1 adds a time before the epoch.
    const int64_t seconds[][2] = {{100, 100}, {100, 200}, {200, 200}, {-1, 300}, {300, 300}};
    int n = 0;
    for (const auto& [created, updated] : seconds) {
        Unit u = unit(QStringLiteral("t-%1").arg(n++), QStringLiteral("x"));
        u.createdAt = QDateTime::fromSecsSinceEpoch(created, Qt::UTC);
        u.updatedAt = QDateTime::fromSecsSinceEpoch(updated, Qt::UTC);
        db->insert(db->units(), u);
    }
    const auto& units = db->units();
    std::vector<std::pair<int64_t, int64_t>> read;
    db->run([&](db::Connection& c) {
        // Built once, outside the row callback, so that whatever it keeps from one row is still
        // there for the next. A reader made anew for each row could not show a mix-up.
        const db::ColumnReader columns(units);
        // The pattern leaves out the seeded units, and the one-digit ids sort as text in the order
        // of insertion.
        c.query(units.selectAllSql() + QStringLiteral(" WHERE id LIKE 't-%' ORDER BY id"), {},
                [&](sqlite3_stmt* stmt) {
                    const Unit u = units.readRow(db::StatementRow(stmt), columns);
                    EXPECT_EQ(u.createdAt.timeSpec(), Qt::LocalTime);
                    read.emplace_back(u.createdAt.toSecsSinceEpoch(),
                                      u.updatedAt.toSecsSinceEpoch());
                });
    });
    EXPECT_EQ(read, (std::vector<std::pair<int64_t, int64_t>>{
                        {100, 100}, {100, 200}, {200, 200}, {-1, 300}, {300, 300}}));
}

// One reader hands a column's repeated text to row after row; every row must still read what
// it stores, whatever came before it.
TEST_F(ColumnReading, EachRowKeepsItsOwnTexts) {
    // name, parent_id: repeats, same length with other bytes, a longer or shorter neighbour,
    // Arabic, empty, NULL, and a number stored in a text column.
    const std::pair<const char*, const char*> stored[] = {
        {"'sale'", "'p-1'"},   {"'sale'", "'p-1'"}, {"'sold'", "NULL"},  {"'sale'", "'p-1'"},
        {"'sales'", "'p-10'"}, {"'sale'", "'p-1'"}, {"'عام'", "'عام'"},  {"'عام'", "'عام'"},
        {"'عاد'", "'p-1'"},    {"''", "''"},        {"''", "''"},        {"'sale'", "NULL"},
        {"12", "12"},          {"'12'", "'12'"},    {"'12'", "12"},      {"'sale'", "'p-1'"},
        {"'Sale'", "'p-1'"},   {"'salé'", "'p-1'"}, {"'salé'", "'p-1'"}, {"'sale'", "'p-1'"},
    };
    // The columns have no types, so 12 stays a number beside the text '12'; the real table's text
    // column would store both as text.
    db->customStatement(QStringLiteral(
        "CREATE TEMP TABLE categories (id, organization_id, parent_id, name, is_active, version, "
        "sync_status, created_at, updated_at, deleted_at)"));
    int n = 0;
    for (const auto& [name, parent] : stored)
        db->customStatement(QStringLiteral("INSERT INTO temp.categories VALUES ('c-%1', 'o', %2, "
                                           "%3, 1, 0, 'synced', 1709633730, 1709633730, NULL)")
                                .arg(n++, 2, 10, QLatin1Char('0'))
                                .arg(QString::fromUtf8(parent), QString::fromUtf8(name)));

    const auto& categories = db->categories();
    // Not const, as the end of the test changes two of these rows in place.
    auto rows = db->select(categories).orderBy({categories.id.asc()}).get();
    // Each value on its own, through the free select's conversions.
    const auto values =
        db->customSelect(QStringLiteral("SELECT name, parent_id FROM categories ORDER BY id"));
    // The sizes are asserted before the loop, which indexes both lists with the same number.
    ASSERT_EQ(rows.size(), std::size(stored));
    ASSERT_EQ(values.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        const QString name = values[i].text(QStringLiteral("name"));
        const auto parent = values[i].nullableText(QStringLiteral("parent_id"));
        EXPECT_EQ(rows[i].name, name);
        // QString treats a null string and an empty one as equal, so the comparison above cannot
        // tell them apart; this one can.
        EXPECT_EQ(rows[i].name.isNull(), name.isNull());
        EXPECT_EQ(rows[i].parentId, parent);
        // The inner string exists only for a stored value; for NULL both optionals are empty, and
        // the comparison above has settled it.
        if (parent) {
            EXPECT_EQ(rows[i].parentId->isNull(), parent->isNull());
        }
    }
    // A row changed afterwards leaves the rows that read the same text alone.
    rows[0].name.append(QStringLiteral("-changed"));
    // Rows 0, 1 and 3 read the same 'sale' and 'p-1'. Even if they share one buffer, an append has
    // to give the changed row its own copy, so row 1 keeps its name and rows 0 and 3 keep their
    // parent.
    rows[1].parentId->append(QLatin1Char('x'));
    EXPECT_EQ(rows[1].name, QStringLiteral("sale"));
    EXPECT_EQ(rows[0].parentId, QStringLiteral("p-1"));
    EXPECT_EQ(rows[3].parentId, QStringLiteral("p-1"));
}

// Writing a product whose stored description is "old" and whose name is "Old".
struct OverwriteCase {
    const char* name;
    // Receives the complete new record and decides how to write it: whole, as a partial row, or by
    // an update.
    std::function<void(AppDatabase&, const LocalProduct&)> write;
    // The description expected after the write; nullopt means that it was cleared.
    std::optional<QString> description;
};

TAVRO_PRINT_CASE(OverwriteCase)

class Overwrite : public DataLayerTest, public ::testing::WithParamInterface<OverwriteCase> {};

TEST_P(Overwrite, KeepsOrClearsTheStoredValue) {
    LocalProduct stored = product(QStringLiteral("p-1"), QStringLiteral("SKU-1"));
    stored.name = QStringLiteral("Old");
    stored.description = QStringLiteral("old");
    db->insert(db->products(), stored);
    // The same id with a new name and a null description, so the name shows that the write took
    // place and the description shows how that kind of write treats a null or absent field.
    LocalProduct next = stored;
    next.name = QStringLiteral("New");
    next.description = std::nullopt;

    GetParam().write(*db, next);

    const auto rows = db->select(db->products()).get();
    // One row means that the write changed the stored product and did not add a second.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows.front().name, QStringLiteral("New"));
    EXPECT_EQ(rows.front().description, GetParam().description);
}

// Sets the id, the other fields copied here and nothing else, so the description is absent, not
// null. The cases below depend on that difference.
ProductsCompanion partialOf(const LocalProduct& p) {
    return ProductsCompanion{.id = p.id,
                             .organizationId = p.organizationId,
                             .sku = p.sku,
                             .name = p.name,
                             .createdAt = p.createdAt,
                             .updatedAt = p.updatedAt};
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Overwrite,
    ::testing::Values(OverwriteCase{"UpsertOfARecordKeepsIt",
                                    [](AppDatabase& db, const LocalProduct& p) {
                                        // On conflict a full record's null field counts as not
                                        // given, so the stored "old" survives even though the
                                        // record says null.
                                        db.insertOnConflictUpdate(db.products(), p);
                                    },
                                    QStringLiteral("old")},
                      OverwriteCase{"ReplaceClearsIt",
                                    [](AppDatabase& db, const LocalProduct& p) {
                                        // Unlike the upsert, a replace writes the nulls of the
                                        // record too. It returns true because a row with this id
                                        // exists.
                                        EXPECT_TRUE(db.replace(db.products(), p));
                                    },
                                    std::nullopt},
                      OverwriteCase{"UpsertOfAPartialRowWithTheFieldAbsentKeepsIt",
                                    [](AppDatabase& db, const LocalProduct& p) {
                                        db.insertOnConflictUpdate(db.products(), partialOf(p));
                                    },
                                    QStringLiteral("old")},
                      OverwriteCase{"UpsertOfAPartialRowWithTheFieldNullClearsIt",
                                    [](AppDatabase& db, const LocalProduct& p) {
                                        ProductsCompanion row = partialOf(p);
                                        // Turns the absent field into a present null, the one
                                        // change from the case before, and the stored text is
                                        // cleared.
                                        row.description = std::nullopt;
                                        db.insertOnConflictUpdate(db.products(), row);
                                    },
                                    std::nullopt},
                      OverwriteCase{"UpdateWithTheFieldAbsentKeepsIt",
                                    [](AppDatabase& db, const LocalProduct& p) {
                                        ProductsCompanion row;
                                        row.name = p.name;
                                        // The result is the number of rows changed; columns absent
                                        // from the partial row are left out of the update.
                                        EXPECT_EQ(db.update(db.products(), row,
                                                            db.products().id.equals(p.id)),
                                                  1);
                                    },
                                    QStringLiteral("old")}),
    [](const auto& info) { return info.param.name; });

TEST_F(TableCode, UpsertReusingAnotherRowsUniqueKeyFails) {
    db->insert(db->products(), product(QStringLiteral("p-1"), QStringLiteral("SKU-1")));
    try {
        // The id p-2 is new, so the upsert finds no row to update and goes on to insert. The SKU
        // already belongs to p-1, and that conflict must surface as an error and not overwrite the
        // other product.
        db->insertOnConflictUpdate(db->products(),
                                   product(QStringLiteral("p-2"), QStringLiteral("SKU-1")));
        ADD_FAILURE() << "not refused";
    } catch (const SqliteException& e) {
        EXPECT_EQ(e.extendedCode(), SQLITE_CONSTRAINT_UNIQUE);
    }
    EXPECT_EQ(count(QStringLiteral("products")), 1);
}

TEST_F(TableCode, ReplaceOfATableWithOnlyKeyColumnsFindsTheRow) {
    // Neither the user u nor the role r exists, so the insert below would break the foreign keys
    // if they were enforced.
    db->customStatement(QStringLiteral("PRAGMA foreign_keys = OFF"));
    db->insert(db->userRoles(),
               UserRolesCompanion::insert(QStringLiteral("u"), QStringLiteral("r")));

    // With key columns alone there is nothing to set, yet the answer still has to say whether the
    // row exists: the pair u and r does, the pair u and x does not.
    EXPECT_TRUE(db->replace(db->userRoles(), UserRole{QStringLiteral("u"), QStringLiteral("r")}));
    EXPECT_FALSE(db->replace(db->userRoles(), UserRole{QStringLiteral("u"), QStringLiteral("x")}));
}

TEST_F(TableCode, UpdateWithNoPresentFieldSendsNothing) {
    // Opens the database first; otherwise the statements of the creation step would be counted as
    // well.
    db->customSelect(QStringLiteral("SELECT 1"));
    int statements = 0;
    using Trace = int (*)(unsigned, void*, void*, void*);
    const Trace countStatement = [](unsigned, void* n, void*, void*) {
        // SQLite passes back the pointer given at registration as the second argument, here the
        // address of statements.
        ++*static_cast<int*>(n);
        return 0;
    };
    auto traced = [&](bool on) {
        db->run([&](db::Connection& c) {
            // A mask of 0 with a null callback removes the trace. It has to be removed before the
            // test ends, as the callback writes to a local variable.
            sqlite3_trace_v2(c.handle(), on ? SQLITE_TRACE_STMT : 0, on ? countStatement : nullptr,
                             &statements);
        });
    };
    traced(true);
    // The filter matches every row, so a result of 0 comes from the empty partial row and not from
    // a filter that found nothing.
    const int64_t changed = db->update(db->units(), UnitsCompanion{}, db::always());
    traced(false);

    EXPECT_EQ(changed, 0);
    // The result alone would not show this: an update that was sent but changed no row would also
    // return 0.
    EXPECT_EQ(statements, 0);
}

// One read: how many rows match the filter, the limit put on the query if there is one, and the
// outcome expected from the two single-row calls.
struct Single {
    int matching;
    std::optional<int64_t> limit;
    // What getSingle and getSingleOrNull give: a row count, or -1 for a state error.
    int single;
    int singleOrNull;
};

TEST_F(TableCode, SingleRowReads) {
    // No match fails getSingle but gives getSingleOrNull nothing, hence -1 and 0. Two matches fail
    // both, unless a limit of 1 cuts the result down to one row. A limit of 5 over three matches
    // still leaves too many.
    const Single cases[] = {
        {0, std::nullopt, -1, 0}, {1, std::nullopt, 1, 1}, {2, std::nullopt, -1, -1}, {2, 1, 1, 1},
        {3, 5, -1, -1},
    };
    const std::vector<QString> ids = {QStringLiteral("x-0"), QStringLiteral("x-1"),
                                      QStringLiteral("x-2")};
    for (const QString& id : ids) db->insert(db->units(), unit(id, QStringLiteral("x")));
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.matching << " matching, limit " << c.limit.value_or(0));
        // Filters on the first ids of the list, as many as the case asks for. With 0 the list is
        // empty and nothing matches; the seeded units are left out in any case.
        auto query = db->select(db->units())
                         .where(db->units().id.isIn(std::vector<QString>(
                             ids.begin(), ids.begin() + std::min(c.matching, 3))));
        if (c.limit) query = query.limit(*c.limit);
        auto outcome = [](const std::function<int()>& read) {
            try {
                return read();
            } catch (const StateError&) {
                return -1;
            }
        };
        // The inserted units are all named x, so a successful read gives 1, which is also the
        // count expected of it.
        EXPECT_EQ(outcome([&] { return query.getSingle().name.size() > 0 ? 1 : 0; }), c.single);
        EXPECT_EQ(outcome([&] { return query.getSingleOrNull() ? 1 : 0; }), c.singleOrNull);
    }
}

TEST_F(TableCode, FiltersBindTheirValues) {
    const auto& t = db->units();
    const QString names[] = {"O'Brien", "alpha", "Beta", "gamma"};
    int i = 0;
    for (const QString& name : names) {
        Unit u = unit(QStringLiteral("f-%1").arg(i), name);
        // The index serves as the id's suffix first and is advanced here, so f-0 has 0 decimal
        // places and f-3 has 3. That makes the column usable both for comparisons and as the sort
        // order below.
        u.decimalPlaces = i++;
        db->insert(t, u);
    }
    // The seeded units share the table, so filters on decimal places also test the id's prefix.
    // The quote in O'Brien would break SQL built by pasting values in. An empty list matches
    // nothing instead of giving a syntax error. The names alpha, Beta and gamma end in a, so
    // excluding that pattern leaves O'Brien alone.
    const std::pair<db::Expr, QStringList> cases[] = {
        {t.name.equals(QStringLiteral("O'Brien")), {"O'Brien"}},
        {t.name.equalsLower(QStringLiteral("beta")), {"Beta"}},
        {t.name.isIn({QStringLiteral("alpha"), QStringLiteral("gamma")}), {"alpha", "gamma"}},
        {t.name.isIn({}), {}},
        {t.decimalPlaces.lessThan(1) && t.id.like(QStringLiteral("f-%")), {"O'Brien"}},
        {t.decimalPlaces.lessOrEqual(1) && t.id.like(QStringLiteral("f-%")), {"O'Brien", "alpha"}},
        {t.name.equals(QStringLiteral("alpha")) || t.name.equals(QStringLiteral("gamma")),
         {"alpha", "gamma"}},
        {!t.id.like(QStringLiteral("f-%")) && t.decimalPlaces.equals(2), {}},
        {t.id.like(QStringLiteral("f-%")) && !t.name.like(QStringLiteral("%a")), {"O'Brien"}},
        {t.name.isNull(), {}},
    };
    for (const auto& [filter, expected] : cases) {
        SCOPED_TRACE(filter.sql.toStdString());
        QStringList found;
        // Sorted by decimal places, which follow the order of insertion, so that found names line
        // up with the expected list.
        for (const Unit& u : db->select(t).where(filter).orderBy({t.decimalPlaces.asc()}).get())
            found << u.name;
        EXPECT_EQ(found, expected);
    }
}

}  // namespace
}  // namespace tavro::test
