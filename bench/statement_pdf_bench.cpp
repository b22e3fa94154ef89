// The account statement as an A4 PDF: 5,000 lines laid out over numbered pages, each page with
// its headers, written whole into the reports folder. The lines are the busiest customer's of
// the generated shop file, repeated until there are 5,000 (the PDF, not the read, is measured).
// Goal: under 5 seconds.
//
// TAVRO_BENCH_FACTOR scales the file (default 1).
#include "bench/support/shop_file_generator.h"
#include "bench/support/summary.h"
#include "core/auth/auth_service.h"
#include "core/database/app_database.h"
#include "features/operations/operations_repository.h"
#include "features/operations/parties/customer_history_reads.h"
#include "features/parties/statement_pdf.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <memory>

namespace tavro::bench {
namespace {

constexpr int64_t kNow = 1'735'000'000;
constexpr size_t kLines = 5000;

CustomerStatement statementOf5000Lines() {
    const QString root =
        QDir::tempPath() +
        QStringLiteral("/tavro_statement_bench_%1").arg(QCoreApplication::applicationPid());
    preparePrivateProfile(root, cachedShopFile(factorFromEnvironment()));
    auto clock = std::make_shared<FixedClock>(kNow * 1'000'000);
    CustomerStatement statement;
    {
        AppDatabase db(AppDatabase::openConnection(), clock);
        AuthService auth(db, UuidGenerator::random(), clock, nullptr);
        OperationsRepository repo(db, UuidGenerator::random(), auth, clock);
        const auto& parties = db.parties();
        const LocalParty party =
            db.select(parties).where(parties.id.equals(partyId(0))).getSingle();
        statement = repo.customerHistory().customerStatement(std::nullopt, party, std::nullopt);
    }
    if (statement.lines.empty())
        statement.lines.push_back({QDateTime::fromSecsSinceEpoch(kNow), QStringLiteral("REF"),
                                   QStringLiteral("فاتورة مبيعات"), 1000, 0, 1000});
    const auto seed = statement.lines;
    while (statement.lines.size() < kLines)
        statement.lines.push_back(seed[statement.lines.size() % seed.size()]);
    statement.lines.resize(kLines);
    return statement;
}

const CustomerStatement& statement() {
    static const CustomerStatement s = statementOf5000Lines();
    return s;
}

void BM_StatementPdf5000Lines(benchmark::State& state) {
    const CustomerStatement& s = statement();
    const QDate today = QDateTime::fromSecsSinceEpoch(kNow).date();
    for (auto _ : state) benchmark::DoNotOptimize(parties::exportStatement(s, false, today, false));
}

BENCHMARK(BM_StatementPdf5000Lines)->Apply(fiveRepetitions)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tavro::bench

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    tavro::bench::TimesReporter reporter;
    tavro::bench::runInterleaved(argc, argv, reporter);
    tavro::bench::printAbsolute("statement PDF of 5,000 lines",
                                reporter.at("BM_StatementPdf5000Lines"), 5.0);
    return 0;
}
