// The summary lines every benchmark program ends with, one per figure, for readers and scripts:
//   name: ours X, reference Y, ratio R (goal <= G)
//   name: ours X (goal <= G)
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace tavro::bench {

// Seconds as three significant figures in the largest unit that keeps them at 1 or more:
// "412us", "12.3ms", "1.52s".
std::string duration(double seconds);

// Both in seconds; a figure that was not measured (0) prints as such instead of a ratio.
void printRatio(const std::string& name, double ours, double reference, double goal);
void printAbsolute(const std::string& name, double ours, double goalSeconds);

// Five repetitions of real time, aggregates only, with the "min" aggregate that TimesReporter
// reads: the fastest repetition is the one least disturbed by other work on the machine.
void fiveRepetitions(benchmark::internal::Benchmark* b);

// The console output, keeping each benchmark's real time per iteration in seconds: the fastest
// repetition (the "min" aggregate) when it has repetitions, the one run otherwise.
class TimesReporter : public benchmark::ConsoleReporter {
  public:
    using benchmark::ConsoleReporter::ConsoleReporter;
    void ReportRuns(const std::vector<Run>& runs) override;

    // The benchmark named `name`, or else the first whose name begins with `name` + "/";
    // 0 when none ran.
    double at(const std::string& name) const;

  private:
    std::map<std::string, double> perIteration_;
};

// Reads benchmark's flags and runs the chosen benchmarks into `reporter`. Repetitions of ours
// and of the reference take turns, unless the caller says otherwise, so that a spell of other
// work on the machine does not fall on one side only.
void runInterleaved(int argc, char** argv, TimesReporter& reporter);

}  // namespace tavro::bench
