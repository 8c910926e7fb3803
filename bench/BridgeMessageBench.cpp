// Message parsing plus canonical data against a raw simdjson parse of the same bytes, measured in
// the same run; the ratios are printed at the end (absolute times drift on shared machines).
// Before the timed runs, the peak memory of handling one 64 MiB message is measured in a child
// process, so that nothing else the benchmark allocates counts towards it.

#include "RatioReporter.h"
#include "ZerlBridgeKit/BridgeMessage.h"
#include "ZerlBridgeKit/NativeMessageFraming.h"

#include <benchmark/benchmark.h>
#include <simdjson.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <map>
#include <string>

namespace {

constexpr std::size_t MiB = 1 << 20;

void appendEscaped(std::string& out, std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += hex[c >> 4];
          out += hex[c & 0xF];
        } else {
          out += ch;
        }
    }
  }
}

// One record of a captured saved-items API response: quotes, backslashes, URLs, line breaks,
// accented letters, CJK and emoji, as a site's JSON body holds them.
std::string record(std::size_t n) {
  std::string id = std::to_string(1'764'000'000'000'000 + n * 7919);
  return R"({"id":")" + id + R"(","author":{"name":"Zoë Ångström","handle":"@zoe_a","avatar":"https://cdn.example.com/u/)" +
         id + R"(.jpg"},"text":"Saved \"quotes\", a path C:\\Users\\zoë\\Pictures and 日本語のテキスト — “curly” ✓ 😀\n)" +
         R"(second line\twith a tab","url":"https://www.example.com/status/)" + id +
         R"(?ref=home&lang=de","likes":)" + std::to_string(n % 10'000) +
         R"(,"media":[{"type":"photo","url":"https://cdn.example.com/m/)" + id + R"(.jpg","alt":"Ein Bild"}]},)";
}

// A page message whose body holds at most `bodyBytes` of realistic JSON text, built straight into
// a buffer with Json::padding spare capacity, as the framing reader hands messages out. With
// totalBytes set, the message is that size exactly: the body stops short of it if need be, and an
// ignored member fills what is left.
std::string pageMessage(std::size_t bodyBytes, std::size_t totalBytes = 0) {
  std::size_t capacity = totalBytes ? totalBytes : bodyBytes + bodyBytes / 4;
  std::string message;
  message.reserve(capacity + Json::padding);
  message += R"({"type":"page","id":"p-1","site":"x","list":"bookmarks",)"
             R"("requestURL":"https://x.com/i/api/graphql/Bookmarks?variables=%7B%22count%22%3A20%7D&csrf_token=abc",)"
             R"("status":200,"body":"[)";
  std::size_t decoded = 1;
  for (std::size_t n = 0;; ++n) {
    std::string r = record(n);
    if (decoded + r.size() + 1 > bodyBytes || message.size() + 2 * r.size() + 64 > capacity) break;
    appendEscaped(message, r);
    decoded += r.size();
  }
  message += "]\"";
  if (totalBytes) {
    message += R"(,"extra":")";
    message.append(totalBytes - message.size() - 2, 'e');
    message += '"';
  }
  message += '}';
  return message;
}

// A folders message of many small folders: the most nodes per byte a message can carry.
std::string foldersMessage(std::size_t totalBytes) {
  std::string message;
  message.reserve(totalBytes + Json::padding);
  message += R"({"type":"folders","id":"f-1","site":"pinterest","folders":[)";
  for (std::size_t n = 0;; ++n) {
    std::string folder = R"({"id":")" + std::to_string(n) + R"(","name":"Board )" + std::to_string(n) +
                         R"(","kind":"board","secret":false},)";
    if (message.size() + folder.size() + 2 > totalBytes) break;
    message += folder;
  }
  message.back() = ']';
  message += '}';
  return message;
}

std::string padded(std::string message) {
  message.reserve(message.size() + Json::padding);
  return message;
}

// The typical save: a URL, a title and a short excerpt the user selected.
const std::string& saveMessage() {
  static const std::string message = padded(
      R"({"type":"save","id":"s-42","url":"https://www.example.com/articles/2024/06/a-long-article-title?utm_source=newsletter",)"
      R"("title":"  An article title — with “quotes” and Ünïcödé  ",)"
      R"("text":"A short excerpt of the article that the user selected when saving it, a sentence or two long."})");
  return message;
}

// A save with every optional member: the page it was saved from and a picture, three URLs to check.
const std::string& fullSaveMessage() {
  static const std::string message = padded(
      R"({"type":"save","id":"s-42","url":"https://www.example.com/articles/2024/06/a-long-article-title?utm_source=newsletter",)"
      R"("pageURL":"https://news.example.org/today","title":"  An article title — with “quotes” and Ünïcödé  ",)"
      R"("mediaURL":"https://cdn.example.com/img/abc123.jpg",)"
      R"("text":"A short excerpt of the article that the user selected when saving it, a sentence or two long."})");
  return message;
}

const std::string& largePage() {
  static const std::string message = pageMessage(BridgeMessage::maxBodyBytes);
  return message;
}

void rawParse(benchmark::State& state, const std::string& message) {
  simdjson::dom::parser parser;
  for (auto _ : state) {
    auto result = parser.parse(message.data(), message.size(), /*realloc_if_needed=*/false);
    if (result.error()) {
      state.SkipWithError("simdjson refused the message");
      break;
    }
    benchmark::DoNotOptimize(result.value_unsafe());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * message.size()));
}

void parseAndCanonical(benchmark::State& state, const std::string& message) {
  for (auto _ : state) {
    auto parsed = BridgeMessage::parse(message);
    if (!parsed) {
      state.SkipWithError(parsed.error().reason().c_str());
      break;
    }
    auto data = parsed->canonicalData();
    if (!data) {
      state.SkipWithError("canonical data failed");
      break;
    }
    benchmark::DoNotOptimize(data->data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * message.size()));
}

// Where the time goes: the Platform JSON document alone (a fresh parser per message), parsing
// without canonical data, and canonical data alone.
void documentParse(benchmark::State& state, const std::string& message) {
  for (auto _ : state) {
    auto document = Json::Document::parsePadded(message);
    benchmark::DoNotOptimize(document);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * message.size()));
}

void parseOnly(benchmark::State& state, const std::string& message) {
  for (auto _ : state) {
    auto parsed = BridgeMessage::parse(message);
    benchmark::DoNotOptimize(parsed);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * message.size()));
}

void canonicalOnly(benchmark::State& state, const std::string& message) {
  auto parsed = BridgeMessage::parse(message);
  if (!parsed) {
    state.SkipWithError(parsed.error().reason().c_str());
    return;
  }
  for (auto _ : state) {
    auto data = parsed->canonicalData();
    benchmark::DoNotOptimize(data);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * message.size()));
}

void BM_RawSimdjson_Page16MiB(benchmark::State& state) { rawParse(state, largePage()); }
void BM_JsonDocument_Page16MiB(benchmark::State& state) { documentParse(state, largePage()); }
void BM_ParseOnly_Page16MiB(benchmark::State& state) { parseOnly(state, largePage()); }
void BM_JsonDocument_Save(benchmark::State& state) { documentParse(state, saveMessage()); }
void BM_ParseOnly_Save(benchmark::State& state) { parseOnly(state, saveMessage()); }
void BM_CanonicalOnly_Save(benchmark::State& state) { canonicalOnly(state, saveMessage()); }
void BM_ParseCanonical_Page16MiB(benchmark::State& state) { parseAndCanonical(state, largePage()); }
void BM_RawSimdjson_Save(benchmark::State& state) { rawParse(state, saveMessage()); }
void BM_ParseCanonical_Save(benchmark::State& state) { parseAndCanonical(state, saveMessage()); }
void BM_RawSimdjson_FullSave(benchmark::State& state) { rawParse(state, fullSaveMessage()); }
void BM_ParseCanonical_FullSave(benchmark::State& state) { parseAndCanonical(state, fullSaveMessage()); }

BENCHMARK(BM_RawSimdjson_Page16MiB)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(false);
BENCHMARK(BM_ParseCanonical_Page16MiB)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(false);
BENCHMARK(BM_JsonDocument_Page16MiB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseOnly_Page16MiB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonDocument_Save)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_ParseOnly_Save)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_CanonicalOnly_Save)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_RawSimdjson_Save)->Unit(benchmark::kNanosecond)->Repetitions(3)->ReportAggregatesOnly(false);
BENCHMARK(BM_ParseCanonical_Save)->Unit(benchmark::kNanosecond)->Repetitions(3)->ReportAggregatesOnly(false);
BENCHMARK(BM_RawSimdjson_FullSave)->Unit(benchmark::kNanosecond)->Repetitions(3)->ReportAggregatesOnly(false);
BENCHMARK(BM_ParseCanonical_FullSave)->Unit(benchmark::kNanosecond)->Repetitions(3)->ReportAggregatesOnly(false);

const std::vector<Ratio> ratios = {
    {"16 MiB page, parse + canonical data vs raw simdjson parse", "BM_ParseCanonical_Page16MiB",
     "BM_RawSimdjson_Page16MiB", 2.5},
    {"typical save, parse + canonical data vs raw simdjson parse", "BM_ParseCanonical_Save", "BM_RawSimdjson_Save",
     4.0},
    {"save with page and media URLs, same ratio", "BM_ParseCanonical_FullSave", "BM_RawSimdjson_FullSave", 0},
};

std::size_t peakResidentBytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<std::size_t>(usage.ru_maxrss) * 1024;  // Linux reports KiB
}

// Handles one message in a fresh child process and prints the child's peak resident memory as a
// multiple of the message size.
template <class MakeMessage>
void reportPeakMemory(const char* name, MakeMessage makeMessage, double target) {
  std::fflush(stdout);
  pid_t child = fork();
  if (child < 0) return;
  if (child == 0) {
    std::string message = makeMessage();
    std::size_t beforeParse = peakResidentBytes();
    auto parsed = BridgeMessage::parse(message);
    std::size_t stored = 0;
    if (parsed)
      if (auto data = parsed->canonicalData()) stored = data->size();
    double ratio = static_cast<double>(peakResidentBytes()) / static_cast<double>(message.size());
    double beyond = static_cast<double>(peakResidentBytes() - beforeParse) / static_cast<double>(message.size());
    std::printf("  %-44s %s, peak %.2fx the message (%.2fx beyond holding it), stored %.1f MiB",
                name, parsed ? "accepted" : parsed.error().reason().c_str(), ratio, beyond,
                static_cast<double>(stored) / MiB);
    if (target > 0) std::printf("  (target <= %.1f) %s", target, ratio <= target ? "ok" : "OVER");
    std::printf("\n");
    std::fflush(stdout);
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
}

}  // namespace

int main(int argc, char** argv) {
  // --no_peak_memory skips the child-process measurement (when profiling the timed runs, say).
  bool peakMemory = true;
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) != "--no_peak_memory") continue;
    peakMemory = false;
    std::copy(argv + i + 1, argv + argc, argv + i);
    --argc;
    break;
  }
  if (peakMemory) {
    constexpr std::size_t largest = NativeMessageFraming::maxIncoming;
    std::printf("Peak memory for one %zu MiB message (parse + canonical data, child process):\n", largest / MiB);
    reportPeakMemory("page, 16 MiB body + ignored member",
                     [] { return pageMessage(BridgeMessage::maxBodyBytes, largest); }, 3.5);
    reportPeakMemory("page, body filling the message (tooLarge)",
                     [] { return pageMessage(std::numeric_limits<std::size_t>::max(), largest); }, 3.5);
    reportPeakMemory("folders, ~1.4M small folders (worst case)", [] { return foldersMessage(largest); }, 0);
  }

  return runWithRatios(argc, argv, ratios);
}
