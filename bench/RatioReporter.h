#pragma once
// Google Benchmark's console output, followed by each tracked figure as a ratio of CPU times: the
// fastest repetition of the measured benchmark against the fastest of its baseline, both from the
// same run, since absolute times drift while other work shares the machine.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <algorithm>
#include <map>
#include <string>
#include <string_view>
#include <vector>

struct Ratio {
  const char* name;
  const char* measured;  // benchmark function names
  const char* baseline;
  double target;  // 0: reported without a target
};

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  explicit RatioReporter(std::vector<Ratio> ratios) : ratios_(std::move(ratios)) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      auto [it, inserted] = fastest_.try_emplace(run.run_name.function_name, run.GetAdjustedCPUTime());
      if (!inserted) it->second = std::min(it->second, run.GetAdjustedCPUTime());
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\nRatios of CPU time (fastest repetition of each):\n");
    for (const Ratio& ratio : ratios_) {
      auto measured = fastest_.find(ratio.measured), baseline = fastest_.find(ratio.baseline);
      if (measured == fastest_.end() || baseline == fastest_.end() || baseline->second <= 0) continue;
      double value = measured->second / baseline->second;
      if (ratio.target > 0)
        std::printf("  %-62s %5.2f  (target <= %.1f) %s\n", ratio.name, value, ratio.target,
                    value <= ratio.target ? "ok" : "OVER");
      else
        std::printf("  %-62s %5.2f\n", ratio.name, value);
    }
    std::fflush(stdout);
  }

 private:
  std::vector<Ratio> ratios_;
  std::map<std::string, double> fastest_;
};

// Runs the registered benchmarks with a RatioReporter; the body of a benchmark program's main.
// Repetitions of different benchmarks take turns in a random order unless the command line says
// otherwise, so that a slow spell of a shared machine does not fall on one side of a ratio.
inline int runWithRatios(int argc, char** argv, std::vector<Ratio> ratios) {
  std::vector<char*> arguments(argv, argv + argc);
  std::string interleave = "--benchmark_enable_random_interleaving=true";
  if (std::none_of(argv + 1, argv + argc, [](const char* argument) {
        return std::string_view(argument).starts_with("--benchmark_enable_random_interleaving");
      }))
    arguments.insert(arguments.begin() + 1, interleave.data());
  argc = static_cast<int>(arguments.size());
  argv = arguments.data();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter(std::move(ratios));
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
