// The stock balances of the inventory page on a shop file of several years (50k products,
// about 3M stock movements), beside the one hand-written statement that gives the same
// figures, stepped to its end with every column read:
// - inventoryBalances over every warehouse;
// - inventoryBalances of the main warehouse, which holds nearly all the movements.
// Goal: within 1.5 times the statement.
//
// TAVRO_BENCH_FACTOR scales the file (default 1).
#include "bench/support/shop_file_generator.h"
#include "bench/support/shop_services.h"
#include "bench/support/summary.h"
#include "core/auth/auth_service.h"
#include "core/database/app_database.h"
#include "core/domain/stock_movement_types.h"
#include "features/operations/operations_repository.h"
#include "features/operations/stock/stock_service.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

namespace tavro::bench {
namespace {

struct Shop : ShopServices {
    Shop() : ShopServices(QStringLiteral("stock")) {
        const auto counts =
            db->customSelect(QStringLiteral("SELECT (SELECT count(*) FROM products) AS products, "
                                            "(SELECT count(*) FROM stock_movements) AS movements"));
        std::fprintf(stderr, "products: %lld, stock movements: %lld\n",
                     static_cast<long long>(counts.front().integer(QStringLiteral("products"))),
                     static_cast<long long>(counts.front().integer(QStringLiteral("movements"))));
    }
};

Shop& shop() {
    static Shop s;
    return s;
}

// Steps a statement to its end, reading every column of every row as a reader would.
int64_t stepAll(sqlite3* db, const std::string& sql) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db));
    int64_t rows = 0;
    const int columns = sqlite3_column_count(stmt);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        for (int i = 0; i < columns; ++i) {
            if (sqlite3_column_type(stmt, i) == SQLITE_INTEGER)
                benchmark::DoNotOptimize(sqlite3_column_int64(stmt, i));
            else
                benchmark::DoNotOptimize(sqlite3_column_text(stmt, i));
        }
        ++rows;
    }
    sqlite3_finalize(stmt);
    return rows;
}

// Every live product with its stock, by name: the figures inventoryBalances gives.
std::string balancesStatement(const std::string& warehouseFilter) {
    return "SELECT p.*, COALESCE(s.total, 0) FROM products p LEFT JOIN (SELECT product_id, "
           "SUM(quantity_milli) AS total FROM stock_movements " +
           warehouseFilter +
           " GROUP BY product_id) s ON s.product_id = p.id "
           "WHERE p.is_active = 1 AND p.deleted_at IS NULL ORDER BY p.name";
}

void BM_InventoryBalances(benchmark::State& state) {
    auto& s = shop();
    size_t rows = 0;
    for (auto _ : state) {
        auto balances = s.repo->stock().inventoryBalances();
        rows = balances.size();
        benchmark::DoNotOptimize(balances);
    }
    state.counters["products"] = static_cast<double>(rows);
}
BENCHMARK(BM_InventoryBalances)->Unit(benchmark::kMillisecond);

void BM_InventoryBalancesStatement(benchmark::State& state) {
    auto& s = shop();
    int64_t rows = 0;
    for (auto _ : state) rows = stepAll(s.raw, balancesStatement(""));
    state.counters["products"] = static_cast<double>(rows);
}
BENCHMARK(BM_InventoryBalancesStatement)->Unit(benchmark::kMillisecond);

void BM_MainWarehouseBalances(benchmark::State& state) {
    auto& s = shop();
    for (auto _ : state)
        benchmark::DoNotOptimize(s.repo->stock().inventoryBalances(QString(warehouse::kMainId)));
}
BENCHMARK(BM_MainWarehouseBalances)->Unit(benchmark::kMillisecond);

void BM_MainWarehouseBalancesStatement(benchmark::State& state) {
    auto& s = shop();
    const std::string filter = "WHERE warehouse_id = '" + warehouse::kMainId.toStdString() + "'";
    for (auto _ : state) benchmark::DoNotOptimize(stepAll(s.raw, balancesStatement(filter)));
}
BENCHMARK(BM_MainWarehouseBalancesStatement)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tavro::bench

int main(int argc, char** argv) {
    using namespace tavro::bench;
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    TimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    printRatio("inventoryBalances over every warehouse", reporter.at("BM_InventoryBalances"),
               reporter.at("BM_InventoryBalancesStatement"), 1.5);
    printRatio("inventoryBalances of the main warehouse", reporter.at("BM_MainWarehouseBalances"),
               reporter.at("BM_MainWarehouseBalancesStatement"), 1.5);
    benchmark::Shutdown();
    return 0;
}
