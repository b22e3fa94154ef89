// The cash shifts of three years on the generated shop file (one shift a day, about 300 cash
// movements each):
// - cashShiftSummaries of every shift, against one hand-written grouped statement that sums
//   the same five figures per shift and counts its movements; goal: within 1.5 times it;
// - the cash shifts page, offscreen, from its construction to its first rows drawn; goal:
//   under 300 ms.
//
// TAVRO_BENCH_FACTOR scales the file (default 1).
#include "bench/support/shop_file_generator.h"
#include "bench/support/shop_services.h"
#include "bench/support/summary.h"
#include "features/back_office/cash_shifts_page.h"
#include "features/back_office/cash_shifts_page_models.h"
#include "features/operations/stock/cash_shift_service.h"
#include "ui/theme.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <stdexcept>
#include <string>

namespace tavro::bench {
namespace {

// Three years of 365 days. The label that main prints carries 1095 as text, so a change here has
// to be repeated there.
constexpr int kShifts = 1095;
// A multiple of ten, the number of entries in kinds, so each shift gets the same mix: 30 rounds
// through the list.
constexpr int kMovementsPerShift = 300;

// The message is copied into a string before sqlite3_free releases it, because the exception is
// built afterwards. SQLite can leave the pointer null, and then "?" stands in the text.
void exec(sqlite3* db, const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string text = error ? error : "?";
        sqlite3_free(error);
        throw std::runtime_error(text + " in " + sql);
    }
}

// Shifts of a day each, the newest still open, with movements of every kind the page sums.
void addShifts(const QString& path) {
    sqlite3* w = nullptr;
    if (sqlite3_open(path.toUtf8().constData(), &w) != SQLITE_OK)
        throw std::runtime_error("cannot open the shop file");
    // One transaction holds the deletes and all 328,500 movement inserts. Without it each insert
    // would commit by itself and the setup would take far longer.
    exec(w, "BEGIN");
    // Movements go before the shifts they point to, so no movement is left referring to a deleted
    // shift at any step.
    exec(w, "DELETE FROM cash_movements");
    exec(w, "DELETE FROM cash_shifts");
    sqlite3_stmt* shift = nullptr;
    sqlite3_stmt* movement = nullptr;
    // The organization is borrowed from a product row, so the file needs at least one product:
    // with none, the SELECT yields nothing and the step still ends in SQLITE_DONE without adding a
    // shift.
    sqlite3_prepare_v2(w,
                       "INSERT INTO cash_shifts (id, organization_id, register_code, cashier_name, "
                       "opened_at, closed_at, opening_cash_minor, expected_cash_minor, "
                       "counted_cash_minor, difference_minor, status, notes) SELECT ?1, "
                       "organization_id, 'POS01', 'كاشير ' || ?2, ?3, ?4, 10000, 50000, ?5, ?6, "
                       "?7, NULL FROM products LIMIT 1",
                       -1, &shift, nullptr);
    sqlite3_prepare_v2(w,
                       "INSERT INTO cash_movements (id, shift_id, movement_type, amount_minor, "
                       "description, source_type, source_id, occurred_at) VALUES (?1, ?2, ?3, ?4, "
                       "'حركة', ?5, NULL, ?6)",
                       -1, &movement, nullptr);
    // Four sales in ten, the other six kinds once each. The position matters: 5 and 6 are the
    // deposit and the withdrawal, which the movement loop tests by index. A sale_return enters the
    // count of the hand-written statement but none of its five sums.
    static const char* const kinds[] = {
        "sale",    "sale",       "sale",    "sale",     "customer_payment",
        "deposit", "withdrawal", "expense", "purchase", "sale_return"};
    const int64_t start = 1'640'995'200;  // 2022-01-01
    for (int s = 0; s < kShifts; ++s) {
        const std::string id = "shift-" + std::to_string(s);
        // Each shift opens at 08:00 UTC and closes ten hours later. Shift 1, for example, opens at
        // 1640995200 + 86400 + 28800 = 1641110400.
        const int64_t opened = start + int64_t(s) * 86400 + 8 * 3600;
        const bool open = s == kShifts - 1;
        sqlite3_bind_text(shift, 1, id.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(shift, 2, s % 7);
        sqlite3_bind_int64(shift, 3, opened);
        // Bindings survive sqlite3_reset, so the open shift must bind null explicitly; otherwise
        // it would inherit the closing time of the shift before it.
        if (open)
            sqlite3_bind_null(shift, 4);
        else
            sqlite3_bind_int64(shift, 4, opened + 10 * 3600);
        if (open)
            sqlite3_bind_null(shift, 5);
        else
            sqlite3_bind_int64(shift, 5, 50000 + (s % 5) - 2);
        // The difference is counted minus expected cash and runs from -2 to 2. Shift 3 counts
        // 50001 against the expected 50000, which gives 1; the open shift has no count and gets 0.
        sqlite3_bind_int64(shift, 6, open ? 0 : (s % 5) - 2);
        sqlite3_bind_text(shift, 7, open ? "open" : "closed", -1, SQLITE_STATIC);
        if (sqlite3_step(shift) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(w));
        sqlite3_reset(shift);
        for (int m = 0; m < kMovementsPerShift; ++m) {
            const std::string mid = id + "-" + std::to_string(m);
            const char* kind = kinds[m % 10];
            // SQLITE_TRANSIENT makes SQLite copy the text: mid is destroyed at the end of the
            // iteration while its binding is still in place. The kind strings are static, so they
            // need no copy.
            sqlite3_bind_text(movement, 1, mid.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(movement, 2, id.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(movement, 3, kind, -1, SQLITE_STATIC);
            // Spreads the amounts between 100 and 9099 and repeats them identically in each shift.
            // For m = 299, 11063 % 9000 = 2063, so the amount is 2163.
            sqlite3_bind_int64(movement, 4, 100 + (m * 37) % 9000);
            if (m % 10 == 5 || m % 10 == 6)
                sqlite3_bind_null(movement, 5);
            else
                sqlite3_bind_text(movement, 5, kind, -1, SQLITE_STATIC);
            // Movements are 100 seconds apart, so the last one comes 29,900 seconds after opening,
            // well before the ten-hour closing time.
            sqlite3_bind_int64(movement, 6, opened + m * 100);
            if (sqlite3_step(movement) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(w));
            sqlite3_reset(movement);
        }
    }
    // Both statements are finalized before the close, since sqlite3_close refuses a connection
    // that still has unfinalized statements.
    sqlite3_finalize(shift);
    sqlite3_finalize(movement);
    exec(w, "COMMIT");
    sqlite3_close(w);
}

// The base constructor runs first, so live and db are ready when the body replaces the shifts
// through a connection of its own. The list is read after that commit and kept newest first, so
// loading it is not part of the summaries timing.
struct Shop : ShopServices {
    std::vector<LocalCashShift> shifts;
    Shop() : ShopServices(QStringLiteral("cash_shifts")) {
        addShifts(live);
        const auto& table = db->cashShifts();
        shifts = db->select(table).orderBy({table.openedAt.desc()}).get();
        std::fprintf(stderr, "shifts: %zu\n", shifts.size());
    }
};

// Built on the first call and shared by the three benchmarks. Each of them calls it before its
// timed loop, which keeps the setup out of the measurements.
Shop& shop() {
    static Shop s;
    return s;
}

void BM_CashShiftSummaries(benchmark::State& state) {
    auto& s = shop();
    for (auto _ : state)
        benchmark::DoNotOptimize(
            s.repo->cash().cashShiftSummaries(s.shifts, CashShiftService::Movements::Counted));
}
BENCHMARK(BM_CashShiftSummaries)->Unit(benchmark::kMillisecond)->Apply(fiveRepetitions);

// The five sums and the count per shift, newest shift first, stepped with every column read.
void BM_CashShiftSummariesStatement(benchmark::State& state) {
    auto& s = shop();
    sqlite3_stmt* stmt = nullptr;
    // The LEFT JOIN keeps shifts without movements, for which count gives 0 and total gives 0.0
    // rather than null. Each generated shift has 30 deposits and no purchase_return, so its third
    // sum is 115500.
    sqlite3_prepare_v2(
        s.raw,
        "SELECT sh.*, count(m.id), "
        "total(CASE WHEN m.movement_type = 'sale' THEN m.amount_minor END), "
        "total(CASE WHEN m.movement_type = 'customer_payment' THEN m.amount_minor END), "
        "total(CASE WHEN m.movement_type IN ('deposit', 'purchase_return') THEN m.amount_minor "
        "END), "
        "total(CASE WHEN m.movement_type = 'withdrawal' THEN m.amount_minor END), "
        "total(CASE WHEN m.movement_type IN ('expense', 'purchase', 'supplier_payment') THEN "
        "m.amount_minor END) "
        "FROM cash_shifts sh LEFT JOIN cash_movements m ON m.shift_id = sh.id "
        "GROUP BY sh.id ORDER BY sh.opened_at DESC",
        -1, &stmt, nullptr);
    for (auto _ : state) {
        const int columns = sqlite3_column_count(stmt);
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            for (int i = 0; i < columns; ++i) {
                // Text is fetched as text and everything else as an integer; the floating-point
                // results of total() are converted and a null reads as 0.
                if (sqlite3_column_type(stmt, i) == SQLITE_TEXT)
                    benchmark::DoNotOptimize(sqlite3_column_text(stmt, i));
                else
                    benchmark::DoNotOptimize(sqlite3_column_int64(stmt, i));
            }
        }
        // Rewinds the statement for the next iteration. It is prepared once before the loop, so
        // parsing and planning are not timed.
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
}
BENCHMARK(BM_CashShiftSummariesStatement)->Unit(benchmark::kMillisecond)->Apply(fiveRepetitions);

void BM_CashShiftsPageFirstRows(benchmark::State& state) {
    auto& s = shop();
    for (auto _ : state) {
        // A new page per iteration, so construction is timed, and so is its destruction at the end
        // of the loop body.
        back_office::CashShiftsPage page(*s.repo, s.clock);
        page.resize(1366, 768);
        page.show();
        QEventLoop loop;
        QObject::connect(&page, &back_office::CashShiftsPage::shiftsShown, &loop,
                         &QEventLoop::quit);
        // Ends the wait after two minutes if the signal never comes. The loop is the timer's
        // context object, so destroying it cancels the timer and nothing fires into a later
        // iteration.
        QTimer::singleShot(120000, &loop, &QEventLoop::quit);
        // If the rows arrived before the connection was made, the signal has already passed and
        // waiting for it would last until the timeout.
        if (!page.loaded()) loop.exec();
        // The rows painted.
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(page.model()->rowCount());
    }
}
BENCHMARK(BM_CashShiftsPageFirstRows)->Unit(benchmark::kMillisecond)->Apply(fiveRepetitions);

}  // namespace
}  // namespace tavro::bench

int main(int argc, char** argv) {
    using namespace tavro::bench;
    // Must come before QApplication, which picks its platform plugin during construction. A value
    // set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    tavro::ui::applyApplicationStyle(app);
    // Takes the library's own flags out of argc and argv before the rest is handed to
    // runInterleaved.
    benchmark::Initialize(&argc, argv);
    TimesReporter reporter;
    runInterleaved(argc, argv, reporter);
    std::printf("\n");
    // The names passed to at() are those of the registered functions, so renaming a benchmark
    // means changing them here too. A missed goal does not alter the exit code, which is 0 either
    // way.
    printRatio("cashShiftSummaries of 1095 shifts", reporter.at("BM_CashShiftSummaries"),
               reporter.at("BM_CashShiftSummariesStatement"), 1.5);
    printAbsolute("the cash shifts page to its first rows",
                  reporter.at("BM_CashShiftsPageFirstRows"), 0.300);
    benchmark::Shutdown();
    return 0;
}
