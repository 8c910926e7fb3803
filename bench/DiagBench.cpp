// What a caller pays for Diag::log, against logging the same line synchronously: formatting it and
// appending it to the file (the open, write and close the worker performs for each line).
// Run: <build folder>/DiagBench
// The log goes to a throwaway folder (ZERL_DATA_ROOT), never to the home folder.

#include "ImportKit/Diag.h"
#include "Platform/FileAppend.h"
#include "Platform/FileSystem.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

const std::string message = "chromium: profile Default, 1234 bookmarks, 56 folders read";

void synchronousAppend(benchmark::State& state) {
  const auto file = std::filesystem::path(std::getenv("ZERL_DATA_ROOT")) / "baseline.log";
  for (auto _ : state) {
    double now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    benchmark::DoNotOptimize(FileSystem::appendToFile(file, Diag::line(message, now)));
  }
  (void)FileSystem::removeFile(file);
}

void diagLog(benchmark::State& state) {
  (void)Diag::readLog(0);
  for (auto _ : state) Diag::log(message);
  // Timing has stopped with the loop: writing the backlog is not the caller's cost, but it must not
  // spill into the next run.
  (void)Diag::readLog(0);
}

BENCHMARK(synchronousAppend);
BENCHMARK(diagLog);

}  // namespace

int main(int argc, char** argv) {
  std::string root = (std::filesystem::temp_directory_path() / "zerl-diag-bench-XXXXXX").string();
  if (!::mkdtemp(root.data())) return 1;
  ::setenv("ZERL_DATA_ROOT", root.c_str(), 1);
  (void)FileSystem::writeFileAtomically(std::filesystem::path(root) / "baseline.log", "");
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  (void)Diag::readLog(0);
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
  return 0;
}
