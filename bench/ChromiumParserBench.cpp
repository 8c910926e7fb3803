// ChromiumParser::parse of a generated 100,000-bookmark file nested in folders, against a raw
// simdjson parse of the same bytes in the same run. The figure tracked is the ratio.

#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "ImportKit/ChromiumParser.h"

namespace {

// 100 top folders, each with 10 subfolders of 100 bookmarks, give 100 × 10 × 100 = 100,000
// bookmarks; each iteration checks the parsed result against bookmarkCount.
constexpr int topFolders = 100;
constexpr int subFolders = 10;
constexpr int bookmarksPerFolder = 100;
constexpr int bookmarkCount = topFolders * subFolders * bookmarksPerFolder;

std::string guid(int n) {
  char buffer[40];
  // The first group is n times 2654435761 in unsigned arithmetic, wrapping at 32 bits, so
  // neighbouring ids scatter; the last group is n itself in 12 hex digits, which keeps every guid
  // distinct: n = 1 gives "9e3779b1-1c2d-4e5f-8a9b-000000000001".
  std::snprintf(buffer, sizeof buffer, "%08x-1c2d-4e5f-8a9b-%012x", n * 2654435761u, n);
  return buffer;
}

// The shape a browser writes: every node with its date, guid, id, meta data and type.
std::string generatedFile() {
  std::string out = R"({"checksum": "0f1e2d3c4b5a69788796a5b4c3d2e1f0", "roots": {"bookmark_bar": {"children": [)";
  // Ids start above 10 and grow by one per node, so they never meet the root ids 1 to 3 written at
  // the end.
  int id = 10;
  // Each bookmark's date_added is 1,000,003 microseconds after the previous one, so no two dates
  // are equal.
  long long micros = 13300000000000000;
  for (int f = 0; f < topFolders; ++f) {
    if (f) out += ',';
    out += R"({"children": [)";
    for (int s = 0; s < subFolders; ++s) {
      if (s) out += ',';
      out += R"({"children": [)";
      for (int b = 0; b < bookmarksPerFolder; ++b) {
        if (b) out += ',';
        ++id;
        micros += 1000003;
        out += R"({"date_added": ")" + std::to_string(micros) + R"(", "date_last_used": "0", "guid": ")" + guid(id) +
               R"(", "id": ")" + std::to_string(id) + R"(", "meta_info": {"power_bookmark_meta": ""}, "name": "Page )" +
               std::to_string(id) + R"( about something worth reading", "type": "url", "url": "https://www.example.com/articles/)" +
               std::to_string(id) + R"(/a-title-for-the-page?ref=bookmark"})";
      }
      // A folder takes its id only after its children, so it is always higher than theirs.
      ++id;
      out += R"(], "date_added": "13300000000000000", "guid": ")" + guid(id) + R"(", "id": ")" + std::to_string(id) +
             R"(", "name": "Sub )" + std::to_string(s) + R"(", "type": "folder"})";
    }
    ++id;
    out += R"(], "date_added": "13300000000000000", "guid": ")" + guid(id) + R"(", "id": ")" + std::to_string(id) +
           R"(", "name": "Folder )" + std::to_string(f) + R"(", "type": "folder"})";
  }
  // Closes bookmark_bar and adds the empty other and synced roots and the version, completing the
  // file's shape.
  out += R"(], "date_added": "13300000000000000", "guid": "0bc5d13f-2cba-5d74-951f-3f233fe6c908", "id": "1", "name": "Bookmarks bar", "type": "folder"},
    "other": {"children": [], "date_added": "13300000000000000", "guid": "82b081ec-3dd3-529c-8475-ab6c344590dd", "id": "2", "name": "Other bookmarks", "type": "folder"},
    "synced": {"children": [], "date_added": "13300000000000000", "guid": "4cf2e351-0e85-532b-bb37-df045d8f8d0f", "id": "3", "name": "Mobile bookmarks", "type": "folder"}},
    "version": 1})";
  return out;
}

void ChromiumParse(benchmark::State& state) {
  // With spare capacity for the parser's padding, as a file read through FileSystem::readFile has.
  static const std::string data = [] {
    std::string text = generatedFile();
    text.reserve(text.size() + Json::padding);
    return text;
  }();
  // padded_string makes its own copy for simdjson, outside the timed loop.
  simdjson::padded_string padded(data);
  simdjson::dom::parser raw;
  double rawSeconds = 0, parseSeconds = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    auto element = raw.parse(padded);
    benchmark::DoNotOptimize(element.error());
    auto middle = std::chrono::steady_clock::now();
    // ChromiumParser reads the reserved string directly.
    auto snapshot = ChromiumParser::parse(data, BookmarkSource::chrome, "Default");
    auto end = std::chrono::steady_clock::now();
    // A wrong count means the parser dropped or invented nodes, so the run is stopped rather than
    // timed.
    if (!snapshot || snapshot->bookmarks.size() != static_cast<std::size_t>(bookmarkCount)) {
      state.SkipWithError("parse failed or lost bookmarks");
      return;
    }
    benchmark::DoNotOptimize(snapshot->bookmarks.data());
    rawSeconds += std::chrono::duration<double>(middle - start).count();
    parseSeconds += std::chrono::duration<double>(end - middle).count();
    // Only the ChromiumParser time counts as the iteration time; the raw parse feeds only the
    // counters below.
    state.SetIterationTime(std::chrono::duration<double>(end - middle).count());
  }
  state.SetItemsProcessed(state.iterations() * bookmarkCount);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(data.size()));
  state.counters["raw_ms"] = rawSeconds * 1000 / static_cast<double>(state.iterations());
  // The ratio of the sums over all iterations, so a single slow iteration weighs in proportion to
  // its length.
  state.counters["ratio_to_raw_simdjson"] = parseSeconds / rawSeconds;
}
// MinTime applies to the manual time, that is, to parser time alone.
BENCHMARK(ChromiumParse)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  // The parser writes a diagnostics line per call; keep it out of any real data root.
  if (!std::getenv("ZERL_DATA_ROOT")) {
    auto folder = std::filesystem::temp_directory_path() / "zerl-bench-diagnostics";
    std::filesystem::create_directories(folder);
    ::setenv("ZERL_DATA_ROOT", folder.c_str(), 1);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
