// What the secondary indexes buy on a shop file of several years: each read or write is timed
// on the generated file (ours) and on a copy of it without the indexes (the reference).
//
// TAVRO_BENCH_FACTOR scales the file (default 0.2: 100k documents with about 400k lines,
// about 600k stock movements and journal lines, 200k audit rows).
#include "bench/support/shop_file_generator.h"
#include "bench/support/summary.h"

#include <QFile>
#include <QFileInfo>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <unistd.h>

#include <cstdio>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace tavro::bench {
namespace {

double factor() {
    bool ok = false;
    const double f = qEnvironmentVariable("TAVRO_BENCH_FACTOR").toDouble(&ok);
    return ok && f > 0 ? f : 0.2;
}

using Param = std::variant<std::monostate, int64_t, std::string>;

class Sqlite {
  public:
    explicit Sqlite(const QString& path) {
        if (sqlite3_open_v2(path.toUtf8().constData(), &db_, SQLITE_OPEN_READWRITE, nullptr) !=
            SQLITE_OK)
            fail();
        // As every opening of the program does.
        exec("PRAGMA foreign_keys = ON");
    }
    ~Sqlite() {
        for (auto& [sql, stmt] : statements_) sqlite3_finalize(stmt);
        sqlite3_close_v2(db_);
    }
    void exec(const char* sql) {
        if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) fail();
    }
    sqlite3_stmt* statement(const std::string& sql) {
        auto it = statements_.find(sql);
        if (it == statements_.end()) {
            sqlite3_stmt* stmt = nullptr;
            if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) fail();
            it = statements_.emplace(sql, stmt).first;
        }
        sqlite3_reset(it->second);
        return it->second;
    }
    // Runs `sql` with bound parameters and returns the number of result rows.
    int64_t run(const std::string& sql, const std::vector<Param>& params) {
        sqlite3_stmt* stmt = statement(sql);
        for (size_t i = 0; i < params.size(); ++i) {
            const int at = static_cast<int>(i) + 1;
            if (const auto* text = std::get_if<std::string>(&params[i]))
                sqlite3_bind_text(stmt, at, text->data(), static_cast<int>(text->size()),
                                  SQLITE_TRANSIENT);
            else if (const auto* number = std::get_if<int64_t>(&params[i]))
                sqlite3_bind_int64(stmt, at, *number);
            else
                sqlite3_bind_null(stmt, at);
        }
        int64_t rows = 0;
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) ++rows;
        if (rc != SQLITE_DONE) fail();
        return rows;
    }
    std::vector<std::string> texts(const std::string& sql) {
        std::vector<std::string> out;
        sqlite3_stmt* stmt = statement(sql);
        while (sqlite3_step(stmt) == SQLITE_ROW)
            out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
        return out;
    }
    // The non-null columns of one row, by name.
    std::vector<std::pair<std::string, Param>> row(const std::string& sql, const std::string& id) {
        sqlite3_stmt* stmt = statement(sql);
        sqlite3_bind_text(stmt, 1, id.data(), static_cast<int>(id.size()), SQLITE_TRANSIENT);
        std::vector<std::pair<std::string, Param>> out;
        if (sqlite3_step(stmt) != SQLITE_ROW) fail();
        for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
            const std::string name = sqlite3_column_name(stmt, i);
            if (sqlite3_column_type(stmt, i) == SQLITE_INTEGER)
                out.emplace_back(name, static_cast<int64_t>(sqlite3_column_int64(stmt, i)));
            else if (sqlite3_column_type(stmt, i) == SQLITE_TEXT)
                out.emplace_back(
                    name, std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, i))));
        }
        sqlite3_reset(stmt);
        return out;
    }
    [[noreturn]] void fail() const {
        throw std::runtime_error(std::string("sqlite: ") + sqlite3_errmsg(db_));
    }

  private:
    sqlite3* db_ = nullptr;
    std::map<std::string, sqlite3_stmt*> statements_;
};

// The generated file (state.range(0) == 1) or its copy without secondary indexes (0).
Sqlite& shop(bool indexed) {
    static const QString withIndexes = cachedShopFile(factor());
    static const QString withoutIndexes = [] {
        QString path = withIndexes;
        path.replace(QStringLiteral(".sqlite"), QStringLiteral("_noindex.sqlite"));
        if (!QFileInfo::exists(path)) {
            const QString partial = path + QStringLiteral(".partial");
            QFile::remove(partial);
            if (!QFile::copy(withIndexes, partial))
                throw std::runtime_error("cannot copy the shop file");
            {
                Sqlite copy(partial);
                for (const std::string& name : copy.texts("SELECT name FROM sqlite_master WHERE "
                                                          "type = 'index' AND name LIKE 'idx_%'"))
                    copy.exec(("DROP INDEX \"" + name + "\"").c_str());
            }
            QFile::rename(partial, path);
        }
        return path;
    }();
    static Sqlite with(withIndexes), without(withoutIndexes);
    return indexed ? with : without;
}

// Ids spread over the whole file, so no run hits only the cached pages of one row.
std::vector<std::string> sample(Sqlite& db, const std::string& select) {
    return db.texts(select);
}

const std::vector<std::string>& walkInSales() {
    static const auto ids =
        sample(shop(true),
               "SELECT id FROM documents WHERE document_type = 'sale' AND party_id IS NULL "
               "AND rowid % 997 = 0 LIMIT 64");
    return ids;
}

const std::vector<std::string>& busyCustomers() {
    static const auto ids = sample(shop(true),
                                   "SELECT party_id FROM documents WHERE party_id IS NOT NULL "
                                   "GROUP BY party_id ORDER BY count(*) DESC LIMIT 16");
    return ids;
}

const std::vector<std::string>& products() {
    static const auto ids =
        sample(shop(true), "SELECT id FROM products WHERE rowid % 157 = 1 LIMIT 64");
    return ids;
}

void withRollback(benchmark::State& state, Sqlite& db, const std::function<void()>& write) {
    state.PauseTiming();
    db.exec("BEGIN");
    state.ResumeTiming();
    write();
    state.PauseTiming();
    db.exec("ROLLBACK");
    state.ResumeTiming();
}

// Deleting a document: SQLite looks for rows that refer to it in every child table (the three
// cascades and the four references without a delete rule).
void DeleteDocument(benchmark::State& state) {
    Sqlite& db = shop(state.range(0) == 1);
    size_t n = 0;
    for (auto _ : state) {
        withRollback(state, db, [&] {
            if (db.run("DELETE FROM \"documents\" WHERE \"id\" = ?",
                       {walkInSales()[n++ % walkInSales().size()]}) != 0)
                throw std::logic_error("a delete returns no rows");
        });
    }
}

// Saving a customer as the typed layer does it: an insert-or-update of the whole row on its
// key, the key columns left out of the update part. With the key in the update part (the second
// benchmark) SQLite checks every table that refers to parties for rows of the old key.
void upsertParty(benchmark::State& state, bool updateKey) {
    Sqlite& db = shop(state.range(0) == 1);
    struct Upsert {
        std::string sql;
        std::vector<Param> values;
    };
    std::vector<Upsert> upserts;
    for (const std::string& id : busyCustomers()) {
        Upsert u;
        std::string names, marks, sets;
        for (auto& [name, value] : db.row("SELECT * FROM \"parties\" WHERE \"id\" = ?", id)) {
            if (!names.empty()) {
                names += ", ";
                marks += ", ";
            }
            names += "\"" + name + "\"";
            marks += "?";
            if (name != "id" || updateKey)
                sets +=
                    (sets.empty() ? "" : ", ") + ("\"" + name + "\" = excluded.\"" + name + "\"");
            u.values.push_back(name == "phone" ? Param(std::string("0599999999")) : value);
        }
        u.sql = "INSERT INTO \"parties\" (" + names + ") VALUES (" + marks +
                ") ON CONFLICT (\"id\") DO UPDATE SET " + sets;
        upserts.push_back(std::move(u));
    }
    size_t n = 0;
    for (auto _ : state) {
        const Upsert& u = upserts[n++ % upserts.size()];
        withRollback(state, db, [&] { db.run(u.sql, u.values); });
    }
}

void UpsertParty(benchmark::State& state) {
    upsertParty(state, false);
}
void UpsertPartyUpdatingKey(benchmark::State& state) {
    upsertParty(state, true);
}

void ProductStock(benchmark::State& state) {
    Sqlite& db = shop(state.range(0) == 1);
    size_t n = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            db.run("SELECT coalesce(sum(\"quantity_milli\"), 0) FROM \"stock_movements\" "
                   "WHERE \"product_id\" = ?",
                   {products()[n++ % products().size()]}));
}

// A document's journal entry, as the document register's journal tab reads it.
void DocumentJournalEntry(benchmark::State& state) {
    Sqlite& db = shop(state.range(0) == 1);
    size_t n = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(db.run("SELECT * FROM \"journal_entries\" WHERE \"source_id\" = ?",
                                        {walkInSales()[n++ % walkInSales().size()]}));
}

// The audit rows of one record.
void RecordAuditRows(benchmark::State& state) {
    Sqlite& db = shop(state.range(0) == 1);
    size_t n = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            db.run("SELECT * FROM \"audit_logs\" WHERE \"entity_type\" = ? AND \"entity_id\" = ? "
                   "ORDER BY \"created_at\" DESC",
                   {"sale", walkInSales()[n++ % walkInSales().size()]}));
}

// The account balances of a month (December 2024): its posted entries as one range of the
// (status, date) index, each entry's lines with their accounts and amounts from their index.
void MonthBalances(benchmark::State& state) {
    Sqlite& db = shop(state.range(0) == 1);
    for (auto _ : state)
        benchmark::DoNotOptimize(db.run(
            "SELECT l.\"account_id\", SUM(l.\"debit_minor\"), SUM(l.\"credit_minor\") FROM "
            "\"journal_entries\" e CROSS JOIN \"journal_lines\" l ON l.\"journal_entry_id\" = "
            "e.\"id\" WHERE e.\"status\" = 'posted' AND e.\"entry_date\" >= 1733011200 AND "
            "e.\"entry_date\" < 1735689600 GROUP BY l.\"account_id\"",
            {}));
}

#define TAVRO_INDEX_BENCHMARK(name) \
    BENCHMARK(name)->ArgName("indexed")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)

TAVRO_INDEX_BENCHMARK(DeleteDocument);
TAVRO_INDEX_BENCHMARK(UpsertParty);
TAVRO_INDEX_BENCHMARK(UpsertPartyUpdatingKey);
TAVRO_INDEX_BENCHMARK(ProductStock);
TAVRO_INDEX_BENCHMARK(DocumentJournalEntry);
TAVRO_INDEX_BENCHMARK(RecordAuditRows);
TAVRO_INDEX_BENCHMARK(MonthBalances);

}  // namespace
}  // namespace tavro::bench

int main(int argc, char** argv) {
    using namespace tavro::bench;
    benchmark::Initialize(&argc, argv);
    shop(true);
    shop(false);
    TimesReporter reporter(isatty(fileno(stdout)) ? benchmark::ConsoleReporter::OO_Defaults
                                                  : benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);

    // Ours is the file with the indexes, the reference the same file without them. A read or a
    // delete that an index serves must be ten times faster for the index to stay; the plain
    // save of a customer must not become slower by the indexes it maintains.
    struct Figure {
        const char* benchmark;
        const char* name;
        double goal;
    };
    const Figure figures[] = {
        {"DeleteDocument", "delete a document", 0.1},
        {"UpsertParty", "save a customer", 1.2},
        {"UpsertPartyUpdatingKey", "save a customer, key in the update", 0.1},
        {"ProductStock", "stock of a product", 0.1},
        {"DocumentJournalEntry", "journal entry of a document", 0.1},
        {"RecordAuditRows", "audit rows of a record", 0.1},
        {"MonthBalances", "account balances of a month", 0.1},
    };
    std::printf("\nSecondary indexes, shop file of factor %g:\n", factor());
    for (const Figure& f : figures) {
        const std::string name = f.benchmark;
        printRatio(f.name, reporter.at(name + "/indexed:1"), reporter.at(name + "/indexed:0"),
                   f.goal);
    }
    benchmark::Shutdown();
    return 0;
}
