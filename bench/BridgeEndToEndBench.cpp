// End-to-end harness: pipes framed messages into the real bridge executable (inside an app bundle
// in a throwaway home) and compares, in the same run, with a baseline loop that makes the same
// durable file writes (temporary file, write, fsync, rename) of the same bytes with no parsing.
//
//   build/bench/BridgeEndToEndBench [save-count]
//
// Prints each figure with its ratio to the baseline (fastest of three rounds each); the peak resident memory of the bridge for
// one 64 MiB message (read before the bridge ends) is reported against the message size.

#include "Platform/ChildProcess.h"
#include "Platform/FileSystem.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

std::string framed(const std::string& body) {
  std::string frame(4, '\0');
  for (int b = 0; b < 4; ++b) frame[b] = static_cast<char>((body.size() >> (8 * b)) & 0xFF);
  return frame + body;
}

fs::path installBridge(const fs::path& home) {
  const fs::path app = home / "Applications/Zerl.app";
  fs::create_directories(app / "Contents/MacOS");
  (void)FileSystem::writeFileAtomically(
      app / "Contents/Info.plist",
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
      "<key>CFBundleIdentifier</key><string>app.zerl.Zerl</string></dict></plist>\n",
      0644);
  fs::copy_file(ZERL_BRIDGE_EXECUTABLE, app / "Contents/MacOS/zerl_bridge", fs::copy_options::overwrite_existing);
  return app / "Contents/MacOS/zerl_bridge";
}

struct Run {
  double seconds;
  std::size_t replyBytes;
};

template <class MakeInput>
Run runBridge(const fs::path& bridge, const fs::path& home, MakeInput makeInput) {
  auto child = ChildProcess::start(bridge, {bridge.string()},
                                   std::map<std::string, std::string>{{"HOME", home.string()}});
  if (!child) {
    std::fprintf(stderr, "cannot start the bridge\n");
    std::exit(1);
  }
  const std::string input = makeInput();
  auto start = Clock::now();
  std::thread writer([&] {
    (void)child->write(input);
    child->closeInput();
  });
  std::size_t replyBytes = child->readToEnd().size();
  writer.join();
  child->wait();
  return {std::chrono::duration<double>(Clock::now() - start).count(), replyBytes};
}

// The same durable writes the inbox makes, of the same bytes, with nothing else.
double baseline(const fs::path& folder, const std::vector<std::string>& files) {
  fs::create_directories(folder);
  auto start = Clock::now();
  std::size_t i = 0;
  for (const auto& bytes : files) {
    if (FileSystem::writeFileAtomically(folder / ("file-" + std::to_string(i++) + ".json"), bytes)) std::exit(1);
  }
  return std::chrono::duration<double>(Clock::now() - start).count();
}

std::vector<std::string> storedFiles(const fs::path& inbox) {
  std::vector<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(inbox))
    if (entry.is_regular_file()) files.push_back(FileSystem::readFile(entry.path()).value());
  return files;
}

void report(const char* name, std::size_t count, double bridge, double base, double target) {
  std::printf("%-34s bridge %8.3f s  baseline %8.3f s  %9.0f msg/s  ratio %5.2f  (target <= %.2f)\n", name, bridge,
              base, static_cast<double>(count) / bridge, bridge / base, target);
}

std::string pageBody(std::size_t bytes) {
  // Realistic page text: JSON with quotes, backslashes and non-ASCII, as a captured response is.
  const std::string piece = R"({\"text\":\"Caf\u00e9 \\\"quoted\\\" — ü ✓\",\"url\":\"https:\/\/example.com\/a\"},)";
  std::string body;
  body.reserve(bytes + piece.size());
  while (body.size() + piece.size() <= bytes) body += piece;
  body.append(bytes - body.size(), 'x');
  return body;
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t saves = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 10'000;
  const fs::path work = fs::temp_directory_path() / ("zerl-bench-" + std::to_string(::getpid()));
  fs::create_directories(work);

  // Durable writes vary a lot from one moment to the next, so the bridge and the baseline take
  // turns, a few rounds each, and the fastest of each side is compared.
  constexpr int rounds = 3;
  auto compare = [&](const char* name, std::size_t count, double target, const std::string& input) {
    double bridgeBest = 1e30, baselineBest = 1e30;
    for (int round = 0; round < rounds; ++round) {
      const fs::path home = work / ("home-" + std::to_string(round));
      const auto bridge = installBridge(home);
      auto run = runBridge(bridge, home, [&] { return input; });
      auto files = storedFiles(home / "Library/Application Support/Ostrel/Inbox");
      if (files.size() != count) std::fprintf(stderr, "expected %zu files, found %zu\n", count, files.size());
      bridgeBest = std::min(bridgeBest, run.seconds);
      baselineBest = std::min(baselineBest, baseline(work / ("baseline-" + std::to_string(round)), files));
      fs::remove_all(home);
      fs::remove_all(work / ("baseline-" + std::to_string(round)));
    }
    report(name, count, bridgeBest, baselineBest, target);
  };

  {  // Many small saves.
    std::string input;
    for (std::size_t i = 0; i < saves; ++i)
      input += framed(R"({"type":"save","id":")" + std::to_string(i) + R"(","url":"https://example.com/articles/)" +
                      std::to_string(i) + R"(","title":"An article worth keeping","text":"A short note about why."})");
    compare("save messages", saves, 1.25, input);
  }

  {  // Large captured pages.
    const std::string body = pageBody(16 * 1024 * 1024 - 1024);
    std::string input;
    for (int i = 0; i < 20; ++i)
      input += framed(R"({"type":"page","id":")" + std::to_string(i) +
                      R"(","site":"x","list":"bookmarks","requestURL":"https://x.com/i/api/graphql/Q/Bookmarks","body":")" +
                      body + R"("})");
    compare("page messages, 16 MiB bodies", 20, 2.0, input);
  }

  {  // Peak memory for one 64 MiB message, read while the bridge still runs.
    const fs::path home = work / "memory";
    const auto bridge = installBridge(home);
    auto child = ChildProcess::start(bridge, {bridge.string()},
                                     std::map<std::string, std::string>{{"HOME", home.string()}});
    if (!child) return 1;
    const std::size_t size = 64 * 1024 * 1024;
    const std::string prefix =
        R"({"type":"page","id":"m","site":"x","list":"l","requestURL":"https://x.com/i/b","body":")";
    const std::string suffix = R"("})";
    std::string frame = framed(prefix + pageBody(size - prefix.size() - suffix.size()) + suffix);
    std::thread writer([&] { (void)child->write(frame); });
    auto length = child->read(4);
    writer.join();
    std::uint32_t n = 0;
    for (int b = 3; length && b >= 0; --b) n = n << 8 | static_cast<unsigned char>((*length)[b]);
    auto reply = child->read(n);
    const long peak = child->peakResidentBytes();
    child->closeInput();
    child->wait();
    std::printf("%-34s peak resident %7.1f MiB for a %5.1f MiB message  ratio %5.2f  (target <= 3.50)  reply %s\n",
                "one 64 MiB message", static_cast<double>(peak) / (1 << 20), static_cast<double>(size) / (1 << 20),
                static_cast<double>(peak) / static_cast<double>(size), reply ? reply->c_str() : "none");
  }

  fs::remove_all(work);
}
