#include "ImportKit/Diag.h"

#include "Platform/Environment.h"
#include "Platform/FileAppend.h"
#include "Platform/FileSystem.h"
#include "Platform/LocalTime.h"
#include "Platform/SerialQueue.h"
#include "Platform/SystemLog.h"

#include <chrono>
#include <cstdlib>
#include <system_error>

namespace Diag {
namespace {

namespace fs = std::filesystem;

struct State {
  fs::path file;
  Platform::SystemLog systemLog;
  Platform::SerialQueue queue;
};

void flushAtExit();

// Created once and never destroyed, so that a line logged while the process winds down (from a
// static destructor or another thread) still finds its queue; lines queued before exit are written
// by flushAtExit.
State& state() {
  static State* const shared = [] {
    fs::path file = logFileURL(DataRoot::resolve(Environment::variables(), Environment::home(),
                                                 TestProcess::isActive(), QABuild::isActive()),
                               Environment::temporaryDirectory());
    auto* created = new State{std::move(file), Platform::SystemLog(std::string(zerlBundleID), std::string(category)),
                              Platform::SerialQueue(std::string(zerlBundleID) + ".diag")};
    std::atexit(flushAtExit);
    return created;
  }();
  return *shared;
}

void flushAtExit() { state().queue.drain(); }

void rotate(const fs::path& file) {
  auto content = FileSystem::readFile(file);
  if (!content) return;
  std::string_view kept = tail(*content, keptTail);
  if (kept.size() >= content->size()) return;
  std::string trimmed;
  trimmed.reserve(trimMarker.size() + kept.size());
  trimmed.append(trimMarker).append(kept);
  (void)FileSystem::writeFileAtomically(file, trimmed);
}

void append(const fs::path& file, const std::string& text) {
  (void)FileSystem::createDirectories(file.parent_path());
  auto offset = FileSystem::appendToFile(file, text);
  if (offset) {
    if (*offset > trimThreshold) rotate(file);
    return;
  }
  // Only a missing file is created; an existing one we may not write to is left as it is rather
  // than replaced.
  if (offset.error() == std::errc::no_such_file_or_directory) (void)FileSystem::writeFileAtomically(file, text);
}

struct SequenceShape {
  std::size_t length;  // 0 for a byte that cannot begin a sequence
  unsigned char low, high;  // the range of the second byte
};

SequenceShape shape(unsigned char lead) {
  if (lead < 0x80) return {1, 0, 0};
  if (lead >= 0xC2 && lead <= 0xDF) return {2, 0x80, 0xBF};
  if (lead == 0xE0) return {3, 0xA0, 0xBF};
  if (lead == 0xED) return {3, 0x80, 0x9F};
  if (lead >= 0xE1 && lead <= 0xEF) return {3, 0x80, 0xBF};
  if (lead == 0xF0) return {4, 0x90, 0xBF};
  if (lead == 0xF4) return {4, 0x80, 0x8F};
  if (lead >= 0xF1 && lead <= 0xF3) return {4, 0x80, 0xBF};
  return {0, 0, 0};
}

// How many bytes at text[i] belong to the sequence their lead byte begins, as far as they are
// well formed: the whole sequence when valid, otherwise its maximal valid prefix (at least 1).
std::size_t wellFormedLength(std::string_view text, std::size_t i) {
  SequenceShape s = shape(static_cast<unsigned char>(text[i]));
  if (s.length <= 1) return 1;
  std::size_t k = 1;
  for (; k < s.length && i + k < text.size(); ++k) {
    auto c = static_cast<unsigned char>(text[i + k]);
    if (c < (k == 1 ? s.low : 0x80) || c > (k == 1 ? s.high : 0xBF)) break;
  }
  return k;
}

// Each maximal ill-formed part becomes one U+FFFD, as the Unicode standard recommends.
std::string decodingReplacingInvalid(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    std::size_t n = wellFormedLength(bytes, i);
    if (n == shape(static_cast<unsigned char>(bytes[i])).length)
      text.append(bytes.substr(i, n));
    else
      text.append("\uFFFD");
    i += n;
  }
  return text;
}

}  // namespace

fs::path logFileURL(const DataRoot::Resolution& resolution, const fs::path& temporaryFolder) {
  fs::path folder = resolution.writableRoot().value_or(temporaryFolder / refusedRootFolder);
  return folder / fileName;
}

fs::path logFileURL() { return state().file; }

std::string line(std::string_view message, double secondsSince1970) {
  std::string text = LocalTime::timeOfDay(secondsSince1970);
  text.append("  ").append(message).push_back('\n');
  return text;
}

void log(std::string_view message) {
  State& shared = state();
  double now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  // syslog talks to a socket that may block (or, without a daemon, costs a connect per call), so it
  // is sent from the queue too; the system log still gets the messages in call order.
  shared.queue.async([&shared, text = line(message, now), message = std::string(message)] {
    shared.systemLog.log(message);
    append(shared.file, text);
  });
}

std::string readLog(std::size_t maxBytes) {
  State& shared = state();
  shared.queue.drain();
  auto content = FileSystem::readFile(shared.file);
  if (!content || content->empty()) return {};
  std::string_view kept = *content;
  if (kept.size() > maxBytes) kept.remove_prefix(kept.size() - maxBytes);
  return decodingReplacingInvalid(kept);
}

std::string_view tail(std::string_view data, std::size_t keeping) {
  if (data.size() <= keeping) return data;
  std::string_view last = data.substr(data.size() - keeping);
  auto lineFeed = last.find('\n');
  if (lineFeed != std::string_view::npos && lineFeed + 1 < last.size()) return last.substr(lineFeed + 1);
  return last;
}

}  // namespace Diag
