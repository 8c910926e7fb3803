// A real browser as the bridge's client: headless Chromium loads a small test extension whose
// service worker talks to the bridge through native messaging. The manifest that lets Chromium
// find the bridge is written by our own installer, so this also proves the installation.

#include "ImportKit/DataRoot.h"
#include "Platform/ChildProcess.h"
#include "Platform/FileSystem.h"
#include "Support/BridgeProcess.h"
#include "Support/TemporaryDirectory.h"
#include "ZerlBridgeKit/NativeHostManifest.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Fixed by the "key" in the test extension's manifest.
constexpr std::string_view extensionID = "oenbncangehehgiahlbdijkboeakeajh";
// The test fails straight away if no browser is installed at this path.
constexpr std::string_view chromium = "/usr/bin/chromium";

// The replies the extension logged, in order, once it logged that it is done (or failed).
std::vector<std::string> loggedReplies(const std::string& log, bool& finished) {
  std::vector<std::string> replies;
  // Either marker counts as finished, so a failing extension ends the wait early.
  finished = log.find("ZERL-DONE") != std::string::npos || log.find("ZERL-ERROR") != std::string::npos;
  // Each reply sits inside a quoted console message, between this marker and the text `",
  // source:`.
  const std::string marker = "\"ZERL-REPLY ";
  // Searching from at + 1 moves past each match.
  for (auto at = log.find(marker); at != std::string::npos; at = log.find(marker, at + 1)) {
    auto start = at + marker.size();
    auto end = log.find("\", source:", start);
    // A reply whose line is not fully logged yet stops the scan, and the next poll picks it up.
    if (end == std::string::npos) break;
    replies.push_back(log.substr(start, end - start));
  }
  return replies;
}

}  // namespace

TEST(BrowserClient, ChromiumTalksToTheInstalledBridge) {
  ASSERT_TRUE(FileSystem::exists(std::string(chromium))) << "scripts/setup installs Debian's chromium";
  TemporaryDirectory home;
  const auto bridge = installBridge(home.path(), "Zerl", std::string(zerlBundleID));
  // Chromium's user data folder is also the one folder the installer looks for, so exactly one
  // manifest is written.
  const fs::path userData = home.path() / "Library/Application Support/Chromium";
  ASSERT_FALSE(FileSystem::createDirectories(userData));

  NativeHostManifest manifest{std::string(NativeHostManifest::ownerHostName), bridge.string(),
                              {std::string(extensionID)}};
  auto installed = manifest.install(home.path());
  ASSERT_TRUE(installed);
  ASSERT_EQ(installed->size(), 1u);
  // The installer's path must be where Chromium looks for native-messaging hosts in this user data
  // folder.
  EXPECT_EQ(installed->front(), userData / "NativeMessagingHosts/app.zerl.bridge.json");

  const fs::path log = home.path() / "chromium.log";
  // Headless, with logging sent to standard error, which goes into the log file polled below. The
  // fixture extension is loaded from the test data folder.
  auto browser = ChildProcess::start(
      std::string(chromium),
      {std::string(chromium), "--headless=new", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
       "--disable-background-networking", "--disable-component-update", "--disable-sync", "--enable-logging=stderr",
       "--v=0", "--user-data-dir=" + userData.string(),
       "--load-extension=" + (fs::path(ZERL_FIXTURES_DIR) / "extension").string(), "about:blank"},
      std::map<std::string, std::string>{{"HOME", home.path().string()}, {"PATH", "/usr/bin:/bin"}}, log);
  ASSERT_TRUE(browser);

  std::vector<std::string> replies;
  bool finished = false;
  // The whole log is re-read every 200 ms for up to 90 seconds, until a done or error marker
  // appears.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  while (!finished && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    replies = loggedReplies(FileSystem::readFile(log).value_or(""), finished);
  }
  // The browser is stopped whether or not the extension finished.
  browser->terminate();

  // On failure the log is printed to explain why.
  ASSERT_TRUE(finished) << FileSystem::readFile(log).value_or("no log");
  ASSERT_EQ(replies.size(), 4u) << FileSystem::readFile(log).value_or("no log");
  EXPECT_NE(replies[0].find(R"("appVersion":"1.2.3")"), std::string::npos);
  EXPECT_NE(replies[0].find(R"("ready":true)"), std::string::npos);
  EXPECT_EQ(replies[1], R"({"id":"s1","ok":true,"type":"ack"})");
  EXPECT_EQ(replies[2], R"({"id":"p1","ok":true,"type":"ack"})");
  // The fourth message is refused because it carries sign-in data, which is why only two files are
  // expected below.
  EXPECT_EQ(replies[3], R"({"ok":false,"reason":"refused: carriesSignIn","type":"error"})");

  const fs::path inbox = home.path() / "Library/Application Support/Ostrel/Inbox";
  auto files = filesBelow(inbox);
  ASSERT_EQ(files.size(), 2u);
  EXPECT_TRUE(files[0].starts_with("saves/"));
  EXPECT_TRUE(files[1].starts_with("x/"));
  auto page = FileSystem::readFile(inbox / files[1]).value();
  // The stored page carries no auth_token.
  EXPECT_EQ(page.find("auth_token"), std::string::npos);
}
