/*
 * Tests for two platform helpers. Bundle reads an app's identifier and short version from its
 * Info.plist, in binary or XML form, and finds the app that encloses an executable once its path
 * is resolved. SerialQueue runs work items one at a time in submission order. Its sync call waits
 * for everything queued before it, and destroying the queue still runs what is left.
 */
#include "Platform/Bundle.h"
#include "Platform/Environment.h"
#include "Platform/SerialQueue.h"

#include "Support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Creates the parent folders first, because an ofstream on a path whose folder is missing opens
// nothing. The stream is a temporary, so it is closed and flushed before this returns.
void writeFile(const fs::path& path, const std::string& content) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

}  // namespace

TEST(Bundle, ReadsIdentifierAndShortVersionFromBinaryAndXML) {
  TemporaryDirectory temporary;
  // Two bundles, one per plist form, so each reader is checked on its own. The XML one has an
  // empty short version, which is expected to read as absent rather than as an empty string.
  const fs::path binary = temporary.path() / "Binary.app", xml = temporary.path() / "XML.app";
  writeFile(binary / "Contents/Info.plist", readFixture("bundle/Info-binary.plist"));
  writeFile(xml / "Contents/Info.plist",
            "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleIdentifier</key><string>app.zerl.Zerl.QA"
            "</string><key>CFBundleShortVersionString</key><string></string></dict></plist>");
  EXPECT_EQ(Bundle::identifier(binary), "app.zerl.Zerl");
  EXPECT_EQ(Bundle::shortVersion(binary), "2.4.1");
  EXPECT_EQ(Bundle::identifier(xml), "app.zerl.Zerl.QA");
  EXPECT_EQ(Bundle::shortVersion(xml), std::nullopt);
  // A bundle with no Info.plist at all gives no identifier rather than an error.
  EXPECT_EQ(Bundle::identifier(temporary.path() / "Missing.app"), std::nullopt);
}

TEST(Bundle, EnclosingAppIsThreeComponentsAboveTheResolvedExecutable) {
  TemporaryDirectory temporary;
  const fs::path app = temporary.path() / "Zerl.app";
  writeFile(app / "Contents/MacOS/zerl_bridge", "");
  fs::create_symlink(app / "Contents/MacOS/zerl_bridge", temporary.path() / "bridge");
  // The path is resolved before three components are dropped. The direct path, one that goes
  // through "..", and a symlink from outside the bundle must all lead to the same canonical app
  // folder.
  EXPECT_EQ(Bundle::enclosingApp(app / "Contents/MacOS/zerl_bridge"), fs::canonical(app));
  EXPECT_EQ(Bundle::enclosingApp(app / "Contents/MacOS/../MacOS/zerl_bridge"), fs::canonical(app));
  EXPECT_EQ(Bundle::enclosingApp(temporary.path() / "bridge"), fs::canonical(app));
  // The root has no three components above it, so there is no enclosing app.
  EXPECT_EQ(Bundle::enclosingApp("/"), std::nullopt);
  // The test binary itself lies in no bundle.
  EXPECT_EQ(Bundle::mainBundle(), std::nullopt);
  // The executable is still found even though it lies in no bundle.
  auto executable = Environment::executable();
  ASSERT_TRUE(executable);
  EXPECT_EQ(executable->filename(), "BundleTests");
}

TEST(SerialQueue, RunsItemsInOrderAndSyncWaitsForThem) {
  Platform::SerialQueue queue("app.zerl.test.queue");
  std::vector<int> seen;  // touched only on the queue until the sync below
  // The vector has no lock. Every push runs on the queue one after another, and the sync below
  // orders those writes before the checks on this thread.
  for (int i = 0; i < 1000; ++i) queue.async([&seen, i] { seen.push_back(i); });
  // The sync item is queued after all 1000 async ones, so it runs last, giving 1001 entries with
  // the first 1000 in order.
  queue.sync([&] { seen.push_back(-1); });
  ASSERT_EQ(seen.size(), 1001u);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(seen[i], i);

  bool inner = false;
  // A sync issued from inside a queue item must run rather than wait on the item that is already
  // running. Otherwise the test would hang.
  queue.sync([&] { queue.sync([&] { inner = true; }); });
  EXPECT_TRUE(inner);
  // The item throws; drain must still return afterwards.
  queue.async([] { throw 1; });
  queue.drain();
}

TEST(SerialQueue, DestructionRunsWhatIsStillQueued) {
  int ran = 0;
  {
    Platform::SerialQueue queue("drain");
    // Each item yields, so many are still queued when the closing brace destroys the queue. The
    // count shows that none of them was dropped.
    for (int i = 0; i < 100; ++i) queue.async([&ran] {
        std::this_thread::yield();
        ++ran;
      });
  }
  EXPECT_EQ(ran, 100);
}
