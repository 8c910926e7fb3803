/*
 * Tests BridgeSession, which turns one JSON request string into one JSON reply string and files
 * accepted messages through an InboxWriter. A session is built from an optional writer, an
 * optional refusal reason, an app version and two providers: one supplies per-site counts and one
 * hands over the queue of sites waiting to sync. The Providers helper counts calls to each
 * provider so the tests can see when they run. Replies are compared as exact strings, which relies
 * on the session writing keys in sorted order and escaping slashes.
 */
#include "ZerlBridgeKit/BridgeSession.h"

#include "Platform/FileSystem.h"
#include "Support/BridgeProcess.h"
#include "Support/TemporaryDirectory.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

const std::string hello = R"({"type":"hello","id":"h"})";

// `session` captures `this`, so the Providers object must outlive any session it creates.
struct Providers {
  int countsCalls = 0;
  int syncCalls = 0;
  std::optional<std::map<std::string, std::int64_t>> counts;
  std::vector<std::string> pending;

  BridgeSession session(std::unique_ptr<InboxWriter> inbox, std::optional<std::string> refusal = std::nullopt) {
    return BridgeSession(
        std::move(inbox), std::move(refusal), "3.1",
        [this] {
          ++countsCalls;
          return counts;
        },
        [this] {
          ++syncCalls;
          // `std::exchange` empties the pending list as it returns it, so a queued sync is handed
          // out only once.
          return std::exchange(pending, {});
        });
  }
};

}  // namespace

// A refused request gets an error reply without its id, even when the input named one, and nothing
// is written to disk. Empty input is refused as `notJSON`.
TEST(BridgeSession, RefusedMessagesCarryNoId) {
  Providers providers;
  TemporaryDirectory root;
  auto session = providers.session(std::make_unique<InboxWriter>(root.path()));
  EXPECT_EQ(session.handle(R"({"type":"nope","id":"42"})"),
            R"j({"ok":false,"reason":"refused: unknownType(\"nope\")","type":"error"})j");
  EXPECT_EQ(session.handle(""), R"({"ok":false,"reason":"refused: notJSON","type":"error"})");
  EXPECT_TRUE(filesBelow(root.path()).empty());
}

// Null counts and an empty pending list leave out the `counts` and `sync` keys. Both providers run
// on every hello, three times over the three hellos here, even after the sync list has been taken.
TEST(BridgeSession, HelloWhenReady) {
  Providers providers;
  TemporaryDirectory root;
  auto session = providers.session(std::make_unique<InboxWriter>(root.path()));

  // No counts and nothing pending: neither key appears.
  EXPECT_EQ(session.handle(hello),
            R"({"app":"Zerl","appVersion":"3.1","features":["save"],"id":"h","protocol":1,"ready":true,)"
            R"("sites":["x","linkedin","pinterest","instagram","ondesign","dribbble","vimeo"],"type":"hello"})");

  providers.counts = std::map<std::string, std::int64_t>{{"x", 5}};
  providers.pending = {"pinterest", "x"};
  EXPECT_EQ(session.handle(hello),
            R"({"app":"Zerl","appVersion":"3.1","counts":{"x":5},"features":["save"],"id":"h","protocol":1,)"
            R"("ready":true,"sites":["x","linkedin","pinterest","instagram","ondesign","dribbble","vimeo"],)"
            R"("sync":["pinterest","x"],"type":"hello"})");
  EXPECT_EQ(session.handle(hello).find("sync"), std::string::npos);  // taken by the first hello
  EXPECT_EQ(providers.countsCalls, 3);
  EXPECT_EQ(providers.syncCalls, 3);
  EXPECT_TRUE(filesBelow(root.path()).empty());
}

TEST(BridgeSession, UnreadySessionReportsItsRefusalAndLeavesRequestsPending) {
  // The session is built without a writer. With no refusal text the reason falls back to "no data
  // folder"; with one, that text is the reason.
  for (std::optional<std::string> refusal : {std::optional<std::string>("not Zerl"), std::optional<std::string>()}) {
    const std::string reason = refusal.value_or("no data folder");
    SCOPED_TRACE(reason);
    Providers providers;
    providers.counts = std::map<std::string, std::int64_t>{{"vimeo", 1}};
    providers.pending = {"x"};
    auto session = providers.session(nullptr, refusal);
    auto reply = session.handle(hello);
    EXPECT_NE(reply.find(R"("ready":false,"reason":")" + reason + "\""), std::string::npos);
    EXPECT_NE(reply.find(R"("counts":{"vimeo":1})"), std::string::npos);
    // A session that is not ready never calls the sync provider, so queued sites stay pending for
    // a session that can write. Counts are still reported.
    EXPECT_EQ(reply.find("sync"), std::string::npos);
    EXPECT_EQ(providers.syncCalls, 0);
    EXPECT_EQ(session.handle(R"({"type":"save","id":"s","url":"https://example.com/"})"),
              R"({"id":"s","ok":false,"reason":")" + reason + R"(","type":"error"})");
    // A status message without an id is answered with an empty id.
    EXPECT_EQ(session.handle(R"({"type":"status","site":"x","state":"idle"})"),
              R"({"id":"","ok":false,"reason":")" + reason + R"(","type":"error"})");
  }
}

// A capture goes to `Inbox/captures/<site>`, a save to `Inbox/saves`, and every other kind to
// `Inbox/<site>`. Each accepted message adds exactly one file, and the file's name contains
// `-<kind>-`.
TEST(BridgeSession, FilesEachKindWhereTheAppLooks) {
  Providers providers;
  TemporaryDirectory root;
  auto session = providers.session(std::make_unique<InboxWriter>(root.path()));
  struct Case {
    std::string message;
    std::string folder;
    std::string kind;
  };
  const Case cases[] = {
      {R"({"type":"folders","id":"1","site":"pinterest","folders":[]})", "pinterest", "folders"},
      {R"({"type":"page","id":"2","site":"x","list":"b","requestURL":"https://x.com/i/b","body":""})", "x", "page"},
      {R"({"type":"membership","id":"3","site":"vimeo","folderID":"f","itemIDs":["a"]})", "vimeo", "membership"},
      {R"({"type":"status","id":"4","site":"instagram","state":"done"})", "instagram", "status"},
      {R"({"type":"capture","id":"5","site":"x","list":"b","requestURL":"https://x.com/i/b","body":""})",
       "captures/x", "capture"},
      {R"({"type":"save","id":"6","url":"https://example.com/"})", "saves", "save"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    auto before = filesBelow(root.path() / "Inbox" / c.folder).size();
    auto reply = session.handle(c.message);
    EXPECT_NE(reply.find(R"("ok":true,"type":"ack")"), std::string::npos) << reply;
    auto files = filesBelow(root.path() / "Inbox" / c.folder);
    ASSERT_EQ(files.size(), before + 1);
    EXPECT_NE(files.back().find("-" + c.kind + "-"), std::string::npos);
  }
}

TEST(BridgeSession, WriteFailureIsCouldNotSave) {
  Providers providers;
  TemporaryDirectory home;
  const fs::path root = home.path() / "root";
  // A falsy result means the write worked. A plain file now occupies the root path, so the writer
  // cannot create its folders there.
  ASSERT_FALSE(FileSystem::writeFileAtomically(root, "a file where the root folder should be"));
  auto session = providers.session(std::make_unique<InboxWriter>(root));
  EXPECT_EQ(session.handle(R"({"type":"save","id":"s","url":"https://example.com/"})"),
            R"({"id":"s","ok":false,"reason":"could not save","type":"error"})");
  // When writing fails, both kinds of message report "could not save" and keep their id.
  EXPECT_EQ(session.handle(R"({"type":"status","id":"t","site":"x","state":""})"),
            R"({"id":"t","ok":false,"reason":"could not save","type":"error"})");
}

TEST(BridgeSession, RepliesEscapeSlashes) {
  Providers providers;
  auto session = providers.session(nullptr, "see /var/folders");
  // The refusal text is echoed in the reply with each `/` written as `\/`.
  EXPECT_NE(session.handle(hello).find(R"("reason":"see \/var\/folders")"), std::string::npos);
}
