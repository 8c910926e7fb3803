// The bridge executable end to end: started with pipes in a temporary home, as a browser starts it.

#include "ImportKit/DataRoot.h"
#include "Platform/FileSystem.h"
#include "Platform/Json.h"
#include "Support/BridgeProcess.h"
#include "Support/TemporaryDirectory.h"
#include "ZerlBridgeKit/BridgeCounts.h"
#include "ZerlBridgeKit/BridgeRoot.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace fs = std::filesystem;

namespace {

// A hello message carrying protocol 1.
const std::string hello = R"({"type":"hello","id":"h1","protocol":1,"extensionVersion":"0.9"})";
const std::string save = R"({"type":"save","id":"s1","url":"https://example.com/a/b","title":"  A title  "})";
const std::string page =
    R"({"type":"page","id":"p1","site":"x","list":"bookmarks","requestURL":"https://x.com/i/api/graphql/Q/Bookmarks?variables=%7B%7D&csrf_token=secret","status":200,"body":"{\"data\":{}}"})";
// A vimeo capture, which is filed under captures/vimeo/.
const std::string capture =
    R"({"type":"capture","id":"c1","site":"vimeo","list":"likes","requestURL":"https://vimeo.com/me/likes","body":"<html></html>","label":"likes"})";

// The owner's data root in the throwaway home. Filed messages land in its Inbox folder.
fs::path ownerLibrary(const TemporaryDirectory& home) { return home.path() / "Library/Application Support/Ostrel"; }

// Takes the first identifier QABuild lists as the QA copy's bundle ID.
std::string qaBundleID() { return *QABuild::bundleIdentifiers().begin(); }

// Seconds since the epoch as a double, computed the same way as the bridge's own clock, so sync
// requests asked here count as fresh.
double now() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// A reply's members, for checks that do not depend on key order.
struct Reply {
  Json::Document document;
  Json::Value root() const { return document.root(); }
};

Reply parse(const std::string& text) { return {Json::Document::parse(text).value()}; }

}  // namespace

TEST(BridgeProcess, OutsideABundleAnswersButNeverWrites) {
  TemporaryDirectory home;
  // The built executable is run straight from the build tree, outside any app bundle. It still
  // answers every message.
  auto run = runBridge(ZERL_BRIDGE_EXECUTABLE, home.path(), framed(hello) + framed(save));
  EXPECT_EQ(run.exitStatus, 0);
  ASSERT_EQ(run.replies.size(), 2u);
  auto reply = parse(run.replies[0]);
  // Not ready. With no enclosing bundle the version is "unknown", and no counts are sent.
  EXPECT_EQ(reply.root().boolean("ready"), false);
  EXPECT_EQ(reply.root().string("reason"), "not inside Zerl");
  EXPECT_EQ(reply.root().string("appVersion"), "unknown");
  EXPECT_FALSE(reply.root().member("counts"));
  // The save is refused with the same reason. Reply keys come out in sorted order.
  EXPECT_EQ(run.replies[1], R"({"id":"s1","ok":false,"reason":"not inside Zerl","type":"error"})");
  // Nothing at all is created under the home.
  EXPECT_TRUE(filesBelow(home.path()).empty());
}

TEST(BridgeProcess, OwnerAppFilesEveryAcceptedMessage) {
  TemporaryDirectory home;
  // installBridge places the bridge inside an app named Zerl that carries the owner's bundle ID.
  auto bridge = installBridge(home.path(), "Zerl", std::string(zerlBundleID));
  auto run = runBridge(bridge, home.path(), framed(hello) + framed(save) + framed(page) + framed(capture));
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_TRUE(run.trailing.empty());
  ASSERT_EQ(run.replies.size(), 4u);
  // The hello reply reports version 1.2.3 from the installed bundle, accepts only "save", and
  // lists the sites in a fixed order.
  EXPECT_EQ(run.replies[0],
            R"({"app":"Zerl","appVersion":"1.2.3","features":["save"],"id":"h1","protocol":1,"ready":true,)"
            R"("sites":["x","linkedin","pinterest","instagram","ondesign","dribbble","vimeo"],"type":"hello"})");
  EXPECT_EQ(run.replies[1], R"({"id":"s1","ok":true,"type":"ack"})");
  EXPECT_EQ(run.replies[2], R"({"id":"p1","ok":true,"type":"ack"})");
  EXPECT_EQ(run.replies[3], R"({"id":"c1","ok":true,"type":"ack"})");

  // Hello is answered but not filed, so three files are expected, listed as captures, saves, x.
  auto files = filesBelow(ownerLibrary(home) / "Inbox");
  ASSERT_EQ(files.size(), 3u);
  // Each file name records the message type that produced it.
  EXPECT_TRUE(files[0].starts_with("captures/vimeo/") && files[0].find("-capture-") != std::string::npos);
  EXPECT_TRUE(files[1].starts_with("saves/") && files[1].find("-save-") != std::string::npos);
  EXPECT_TRUE(files[2].starts_with("x/") && files[2].find("-page-") != std::string::npos);

  // The stored save holds sorted keys and the trimmed title, and nothing beyond those four fields.
  EXPECT_EQ(FileSystem::readFile(ownerLibrary(home) / "Inbox" / files[1]).value(),
            R"({"id":"s1","title":"A title","type":"save","url":"https://example.com/a/b"})");
  auto stored = FileSystem::readFile(ownerLibrary(home) / "Inbox" / files[2]).value();
  EXPECT_NE(stored.find(R"("requestURL":"https://x.com/i/api/graphql/Q/Bookmarks?variables=%7B%7D")"),
            std::string::npos);
  // The csrf_token parameter is removed while the rest of the URL is kept.
  EXPECT_EQ(stored.find("csrf"), std::string::npos);
}

TEST(BridgeProcess, QACopyUsesOnlyItsRecordedRoot) {
  TemporaryDirectory home;
  // A QA copy with no recorded root file yet.
  auto bridge = installBridge(home.path(), "Zerl QA", qaBundleID());

  auto unrecorded = runBridge(bridge, home.path(), framed(hello) + framed(save));
  ASSERT_EQ(unrecorded.replies.size(), 2u);
  // Both hello and save carry the refusal reason.
  EXPECT_EQ(parse(unrecorded.replies[0]).root().string("reason"), "the QA copy has not recorded a data root");
  EXPECT_EQ(parse(unrecorded.replies[1]).root().string("reason"), "the QA copy has not recorded a data root");

  const fs::path qaRoot = home.path() / "QA Data";
  auto recordFile = BridgeRoot::recordedRootFile(qaBundleID(), home.path());
  ASSERT_FALSE(FileSystem::createDirectories(recordFile.parent_path()));
  // Padding spaces and a trailing newline around the recorded path are accepted, and the root is
  // used.
  ASSERT_FALSE(FileSystem::writeFileAtomically(recordFile, "  " + qaRoot.string() + "\n"));
  auto recorded = runBridge(bridge, home.path(), framed(hello) + framed(save));
  ASSERT_EQ(recorded.replies.size(), 2u);
  EXPECT_EQ(parse(recorded.replies[0]).root().boolean("ready"), true);
  EXPECT_EQ(recorded.replies[1], R"({"id":"s1","ok":true,"type":"ack"})");
  EXPECT_EQ(filesBelow(qaRoot / "Inbox").size(), 1u);
  // The QA copy never creates the owner's library.
  EXPECT_FALSE(fs::exists(ownerLibrary(home)));

  // A recorded root that is the owner's library is refused.
  ASSERT_FALSE(FileSystem::writeFileAtomically(recordFile, ownerLibrary(home).string() + "/"));
  auto owners = runBridge(bridge, home.path(), framed(hello));
  ASSERT_EQ(owners.replies.size(), 1u);
  EXPECT_EQ(parse(owners.replies[0]).root().string("reason"), "the owner's library");
}

TEST(BridgeProcess, StreamEdgeCases) {
  TemporaryDirectory home;
  auto bridge = installBridge(home.path(), "Zerl", std::string(zerlBundleID));
  // Little-endian 0x04000001 is one byte over the 64 MiB incoming limit.
  std::string oversizedPrefix("\x01\x00\x00\x04", 4);  // 64 MiB + 1
  // The error reply for this type would echo over 1 MiB of text, which exceeds the outgoing limit.
  std::string hugeType = R"({"type":")" + std::string(1 << 20, 't') + R"("})";
  struct Case {
    std::string name;
    std::string input;
    std::vector<std::string> replies;
  };
  const Case cases[] = {
      {"empty input", "", {}},
      {"three frames in one write",
       framed(R"({"type":"ping","id":"1"})") + framed(R"({"id":"2"})") + framed(""),
       {R"j({"ok":false,"reason":"refused: unknownType(\"ping\")","type":"error"})j",
        R"j({"ok":false,"reason":"refused: missing(\"type\")","type":"error"})j",
        R"j({"ok":false,"reason":"refused: notJSON","type":"error"})j"}},
      {"not JSON, then more", framed("hello there") + framed(R"({"type":"status","id":"st","site":"x","state":""})"),
       {R"j({"ok":false,"reason":"refused: notJSON","type":"error"})j", R"({"id":"st","ok":true,"type":"ack"})"}},
      {"oversized frame ends everything", oversizedPrefix + framed(hello) + framed(save), {}},
      {"a reply over 1 MiB is dropped", framed(hugeType) + framed(R"({"type":"ping"})"),
       {R"j({"ok":false,"reason":"refused: unknownType(\"ping\")","type":"error"})j"}},
      {"a partial frame at the end is ignored", framed(R"({"type":"ping"})") + std::string("\x10\0\0\0{", 5),
       {R"j({"ok":false,"reason":"refused: unknownType(\"ping\")","type":"error"})j"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto run = runBridge(bridge, home.path(), c.input);
    // Every case ends with exit status 0 and leaves no bytes after the last whole reply.
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.replies, c.replies);
    EXPECT_TRUE(run.trailing.empty());
  }
  // Only the one status message was filed.
  EXPECT_EQ(filesBelow(ownerLibrary(home) / "Inbox").size(), 1u);
}

TEST(BridgeProcess, HelloCarriesCountsAndTakesSyncRequestsOnce) {
  TemporaryDirectory home;
  auto bridge = installBridge(home.path(), "Zerl", std::string(zerlBundleID));
  const std::string id(zerlBundleID);
  // Counts for two sites are written where the bridge reads them before it starts.
  ASSERT_FALSE(BridgeCounts::writeCounts({{"x", 12}, {"vimeo", 3}}, BridgeCounts::countsFile(id, home.path())));
  // A pending sync request for pinterest, asked just now.
  ASSERT_FALSE(BridgeSyncRequests::ask(BridgeSite::pinterest, now(), BridgeSyncRequests::file(id, home.path())));

  auto run = runBridge(bridge, home.path(), framed(hello) + framed(hello));
  ASSERT_EQ(run.replies.size(), 2u);
  auto first = parse(run.replies[0]);
  EXPECT_EQ(first.root().object("counts")->int64("x"), 12);
  EXPECT_EQ(first.root().object("counts")->int64("vimeo"), 3);
  ASSERT_TRUE(first.root().array("sync"));
  // The first hello hands the pending request over.
  EXPECT_EQ((*first.root().array("sync")->elements().begin()).asString(), "pinterest");
  auto second = parse(run.replies[1]);
  EXPECT_TRUE(second.root().object("counts"));
  // The second hello has counts but no sync member, because the request was taken once and is
  // gone.
  EXPECT_FALSE(second.root().member("sync"));
  // In the reply text "counts" comes before "features", as sorted key order puts it.
  EXPECT_LT(run.replies[0].find("\"counts\""), run.replies[0].find("\"features\""));
}

TEST(BridgeProcess, UnreadyBridgeLeavesSyncRequestsPending) {
  TemporaryDirectory home;
  auto bridge = installBridge(home.path(), "Zerl QA", qaBundleID());  // no recorded root: not ready
  auto file = BridgeSyncRequests::file(qaBundleID(), home.path());
  ASSERT_FALSE(BridgeSyncRequests::ask(BridgeSite::x, now(), file));
  auto run = runBridge(bridge, home.path(), framed(hello));
  ASSERT_EQ(run.replies.size(), 1u);
  // A bridge that is not ready does not take the request: it is neither sent nor removed.
  EXPECT_FALSE(parse(run.replies[0]).root().member("sync"));
  EXPECT_TRUE(FileSystem::exists(file));
}

TEST(BridgeProcess, WritesNothingToStandardErrorAndEndsQuietlyWhenTheBrowserHasGone) {
  // The child starts with SIGPIPE at its default action, as under a browser: only the bridge's own
  // handling keeps a vanished reader from killing it.
  TemporaryDirectory home;
  auto bridge = installBridge(home.path(), "Zerl", std::string(zerlBundleID));
  struct Case {
    std::string name;
    bool readerGoneFirst;
  };
  const Case cases[] = {{"browser listening", false}, {"browser gone", true}};
  std::string input;
  // 200 pairs give 400 replies, more than a pipe can hold unread.
  for (int i = 0; i < 200; ++i) input += framed(hello) + framed(R"({"type":"ping"})");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path errors = home.path() / "stderr.txt";
    // Started as a browser would, with one origin argument and HOME set to the throwaway home.
    // Standard error goes to a file that must stay empty.
    auto child = ChildProcess::start(bridge, {bridge.string(), "chrome-extension://test/"},
                                     std::map<std::string, std::string>{{"HOME", home.path().string()},
                                                                        {"PATH", "/usr/bin:/bin"}},
                                     errors);
    ASSERT_TRUE(child);
    // With its reader closed first, the bridge's first reply write fails, and the bridge must exit
    // 0 rather than die on SIGPIPE.
    if (c.readerGoneFirst) child->closeOutput();
    std::thread writer([&] {
      (void)child->write(input);  // fails once a bridge that saw its reader go has ended
      child->closeInput();
    });
    // When the reader stays, all replies are read so the bridge never blocks on a full pipe.
    std::string output = c.readerGoneFirst ? std::string() : child->readToEnd();
    writer.join();
    EXPECT_EQ(child->wait(), 0);
    // In both cases the bridge exits 0 and writes nothing to standard error.
    EXPECT_EQ(FileSystem::readFile(errors).value_or("<unreadable>"), "");
    if (!c.readerGoneFirst) {
      // 400 replies, each with a 4-byte prefix, exceed 1600 bytes.
      EXPECT_GT(output.size(), 400u * 4);
    }
  }
}
