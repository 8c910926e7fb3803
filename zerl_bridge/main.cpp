// The bridge executable, started by the browser as a native-messaging host. It works out once where
// the enclosing app keeps its data (or why it may not write there), then answers every framed
// message on standard input with one framed reply on standard output until the input ends.
// Arguments passed by the browser are ignored.

#include "ImportKit/DataRoot.h"
#include "Platform/Bundle.h"
#include "Platform/Environment.h"
#include "Platform/FileSystem.h"
#include "Platform/ProcessMemory.h"
#include "Platform/StandardStreams.h"
#include "ZerlBridgeKit/BridgeCounts.h"
#include "ZerlBridgeKit/BridgeRoot.h"
#include "ZerlBridgeKit/BridgeSession.h"
#include "ZerlBridgeKit/NativeMessageFraming.h"

#include <chrono>
#include <memory>
#include <vector>

namespace fs = std::filesystem;

namespace {

double now() {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

fs::path executablePath(const char* argv0) {
  if (auto path = Environment::executable()) return FileSystem::standardized(*path);
  return FileSystem::standardized(argv0 ? fs::path(argv0) : fs::path());
}

// The short version of the bundle three levels above the executable, or "unknown".
std::string appVersion(const fs::path& executable) {
  fs::path app = executable.parent_path().parent_path().parent_path();
  return Bundle::shortVersion(app).value_or("unknown");
}

BridgeSession makeSession(const char* argv0) {
  const fs::path home = Environment::home();
  const fs::path executable = executablePath(argv0);
  const auto bundleID = BridgeRoot::enclosingAppBundleID(executable);
  std::optional<std::string> recorded;
  if (bundleID) recorded = BridgeRoot::readRecordedRoot(BridgeRoot::recordedRootFile(*bundleID, home));
  const auto resolution = BridgeRoot::resolve(bundleID, recorded, home, TestProcess::isActive());

  std::unique_ptr<InboxWriter> inbox;
  if (auto root = resolution.url()) inbox = std::make_unique<InboxWriter>(*root);

  BridgeSession::CountsProvider counts = [bundleID, home]() -> std::optional<BridgeCounts::Counts> {
    if (!bundleID) return std::nullopt;
    return BridgeCounts::counts(BridgeCounts::countsFile(*bundleID, home));
  };
  BridgeSession::SyncRequestsProvider sync = [bundleID, home]() -> std::vector<std::string> {
    if (!bundleID) return {};
    return BridgeSyncRequests::take(BridgeSyncRequests::file(*bundleID, home), now());
  };
  return BridgeSession(std::move(inbox), resolution.refusal(), appVersion(executable), std::move(counts),
                       std::move(sync));
}

}  // namespace

int main(int, char** argv) {
  const int output = StandardStreams::takeStandardOutput();
  // Captured pages of up to 16 MiB come one after another; reusing their memory spares the page
  // faults of fresh memory for each one.
  ProcessMemory::keepFreedMemoryForReuse(256 * 1024 * 1024);
  const BridgeSession session = makeSession(argv[0]);
  NativeMessageFraming::Reader reader;
  std::vector<char> chunk(1 << 20);

  while (true) {
    auto n = StandardStreams::readInput(chunk.data(), chunk.size());
    if (!n || *n == 0) return 0;
    reader.append(std::string_view(chunk.data(), *n));
    while (true) {
      auto message = reader.next();
      if (!message) return 0;  // an oversized frame ends the conversation
      if (!*message) break;
      auto frame = NativeMessageFraming::encode(session.handle(**message));
      if (!frame) continue;  // a reply too large to send is dropped
      // The browser has gone when its end of the channel is closed: nothing left to do.
      if (StandardStreams::writeAll(output, *frame)) return 0;
    }
  }
}
