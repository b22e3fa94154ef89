/*
 * Turns benchmark timings into the closing summary lines. A program registers its benchmarks with
 * fiveRepetitions, runs them through runInterleaved into a TimesReporter, then looks up seconds
 * per iteration with at() and hands them to the print functions. The value 0 stands for a
 * benchmark that did not run or failed, and it prints as not measured.
 */
#include "bench/support/summary.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace tavro::bench {

namespace {
// Three significant figures, at most two decimals from 1 on: "412", "12.3", "1.55", "0.00473".
std::string number(double v) {
    char text[32];
    std::snprintf(text, sizeof text,
                  v >= 100  ? "%.0f"
                  : v >= 10 ? "%.1f"
                  : v >= 1  ? "%.2f"
                            : "%.3g",
                  v);
    return text;
}

std::string goalText(double goal) {
    char text[32];
    // %g drops trailing zeros: a goal of 3 prints as 3, where number() would give 3.00.
    std::snprintf(text, sizeof text, "%g", goal);
    return text;
}
}  // namespace

std::string duration(double seconds) {
    if (seconds >= 1) return number(seconds) + "s";
    if (seconds >= 1e-3) return number(seconds * 1e3) + "ms";
    if (seconds >= 1e-6) return number(seconds * 1e6) + "us";
    return number(seconds * 1e9) + "ns";
}

void printRatio(const std::string& name, double ours, double reference, double goal) {
    // Also guards the division below against a zero reference. Times of 0.3 and 0.2 seconds print
    // as 300ms, 200ms and ratio 1.50.
    if (ours <= 0 || reference <= 0) {
        std::printf("%s: not measured (goal <= %s)\n", name.c_str(), goalText(goal).c_str());
        return;
    }
    std::printf("%s: ours %s, reference %s, ratio %s (goal <= %s)\n", name.c_str(),
                duration(ours).c_str(), duration(reference).c_str(),
                number(ours / reference).c_str(), goalText(goal).c_str());
}

void printAbsolute(const std::string& name, double ours, double goalSeconds) {
    if (ours <= 0) {
        std::printf("%s: not measured (goal <= %s)\n", name.c_str(), duration(goalSeconds).c_str());
        return;
    }
    std::printf("%s: ours %s (goal <= %s)\n", name.c_str(), duration(ours).c_str(),
                duration(goalSeconds).c_str());
}

void fiveRepetitions(benchmark::internal::Benchmark* b) {
    b->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true)->ComputeStatistics(
        "min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
}

void TimesReporter::ReportRuns(const std::vector<Run>& runs) {
    for (const auto& run : runs) {
        if (run.iterations <= 0 || run.error_occurred) continue;
        const bool fastest = run.run_type == Run::RT_Aggregate && run.aggregate_name == "min";
        const std::string name = run.run_name.str();
        // The min aggregate replaces whatever is stored, while a plain run is stored only if the
        // name has no entry yet. The accumulated time is in seconds, whatever unit the console
        // shows.
        if (fastest || (run.run_type == Run::RT_Iteration && !perIteration_.count(name)))
            perIteration_[name] = run.real_accumulated_time / static_cast<double>(run.iterations);
    }
    benchmark::ConsoleReporter::ReportRuns(runs);
}

void runInterleaved(int argc, char** argv, TimesReporter& reporter) {
    std::vector<char*> args(argv, argv + argc);
    // args holds only pointers, so this string must outlive Initialize. A caller's own flag, even
    // set to false, keeps it out.
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    if (std::none_of(args.begin(), args.end(), [](const char* a) {
            return std::string(a).rfind("--benchmark_enable_random_interleaving", 0) == 0;
        }))
        args.push_back(interleave.data());
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    benchmark::RunSpecifiedBenchmarks(&reporter);
}

double TimesReporter::at(const std::string& name) const {
    if (const auto it = perIteration_.find(name); it != perIteration_.end()) return it->second;
    // The library appends settings such as /repeats:5 to the name, so the plain name finds no
    // exact entry. The slash keeps BM_PullTwentyPages from matching BM_PullTwentyPagesStatements.
    const std::string prefix = name + "/";
    const auto it = perIteration_.lower_bound(prefix);
    return it == perIteration_.end() || it->first.rfind(prefix, 0) != 0 ? 0.0 : it->second;
}

}  // namespace tavro::bench
