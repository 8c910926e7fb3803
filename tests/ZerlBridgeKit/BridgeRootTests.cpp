/*
 * Tests BridgeRoot, which decides which data folder the bridge may use. The tests cover three
 * pieces: reading the bundle identifier of the `.app` folder around an executable, reading the
 * per-bundle recorded root file, and `resolve`. `enclosingAppBundleID` and `readRecordedRoot`
 * return optional strings, which match the bundle and record arguments that `resolve` takes
 * together with the home folder and a test flag. Each test builds real files, folders, links or a
 * pipe under a temporary directory, so every case touches the actual file system.
 */
#include "ZerlBridgeKit/BridgeRoot.h"

#include "Platform/FileSystem.h"
#include "Support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <fstream>

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// Wraps the given raw `<key>`/value entries in a complete XML property list whose top level is a
// dictionary.
std::string xmlInfo(const std::string& entries) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n" + entries +
         "</dict>\n</plist>\n";
}

std::string identifierEntry(const std::string& identifier) {
  return "<key>CFBundleIdentifier</key><string>" + identifier + "</string>\n";
}

// Creates any missing parent folders first, so a case can name a deep path in a fresh temporary
// directory.
void writeFile(const fs::path& path, const std::string& content) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

// An app bundle with an executable at Contents/MacOS/zerl_bridge; no Info.plist when info is null.
fs::path makeApp(const fs::path& app, const std::string* info) {
  // The executable must exist because links are followed to their target before the bundle is
  // judged; see the "missing executable" case.
  writeFile(app / "Contents/MacOS/zerl_bridge", "#!/bin/sh\n");
  if (info) writeFile(app / "Contents/Info.plist", *info);
  return app / "Contents/MacOS/zerl_bridge";
}

}  // namespace

TEST(BridgeRoot, EnclosingAppBundleIDComesFromTheBundleThreeLevelsUp) {
  TemporaryDirectory temporary;
  const fs::path t = temporary.path();
  const std::string owner =
      xmlInfo(identifierEntry("app.zerl.Zerl") + "<key>CFBundleShortVersionString</key><string>3.1</string>\n");
  const std::string binary = readFixture("bundle/Info-binary.plist");
  const std::string qaInfo = xmlInfo(identifierEntry("app.zerl.Zerl.QA"));
  const std::string noIdentifier = xmlInfo("<key>CFBundleName</key><string>Zerl</string>\n");
  const std::string numberIdentifier = xmlInfo("<key>CFBundleIdentifier</key><integer>7</integer>\n");
  const std::string corrupt = "<?xml version=\"1.0\"?><plist><dict><key>CFBundle";
  const std::string array =
      "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><string>app.zerl.Zerl</string></array></plist>";
  // A binary list header followed by bytes that do not form a valid list, so only the header looks
  // right.
  const std::string binaryGarbage = std::string("bplist00\x01\x02\xff\xfe", 12) + std::string(40, '\xee');

  struct Case {
    std::string name;
    fs::path executable;
    std::optional<std::string> expected;
  };
  std::vector<Case> cases{
      {"XML", makeApp(t / "Zerl.app", &owner), "app.zerl.Zerl"},
      {"binary", makeApp(t / "Binary.app", &binary), "app.zerl.Zerl"},
      {"QA", makeApp(t / "Zerl QA.app", &qaInfo), "app.zerl.Zerl.QA"},
      {"capital extension", makeApp(t / "Upper.APP", &owner), std::nullopt},
      {"no extension", makeApp(t / "Zerl", &owner), std::nullopt},
      {"no Info.plist", makeApp(t / "Bare.app", nullptr), std::nullopt},
      {"no identifier", makeApp(t / "Nameless.app", &noIdentifier), std::nullopt},
      {"identifier not text", makeApp(t / "Number.app", &numberIdentifier), std::nullopt},
      {"corrupt XML", makeApp(t / "Corrupt.app", &corrupt), std::nullopt},
      {"not a dictionary", makeApp(t / "Array.app", &array), std::nullopt},
      {"corrupt binary", makeApp(t / "Garbage.app", &binaryGarbage), std::nullopt},
      {"missing executable", t / "Zerl.app/Contents/MacOS/gone", std::nullopt},
  };
  // These two files sit one level too deep and one level too shallow. Going three levels up from
  // them lands on `Zerl.app/Contents` and on `t`, and neither is a `.app` folder, so both expect
  // nullopt.
  writeFile(t / "Zerl.app/Contents/MacOS/Helpers/deeper", "");
  writeFile(t / "Zerl.app/Contents/two", "");
  cases.push_back({"four levels", t / "Zerl.app/Contents/MacOS/Helpers/deeper", std::nullopt});
  cases.push_back({"two levels", t / "Zerl.app/Contents/two", std::nullopt});
  // A link is judged by its target's bundle, not by where the link lies.
  fs::create_directories(t / "Links/Contents/MacOS");
  fs::create_symlink(t / "Zerl.app/Contents/MacOS/zerl_bridge", t / "Links/Contents/MacOS/bridge");
  cases.push_back({"link from outside", t / "Links/Contents/MacOS/bridge", "app.zerl.Zerl"});
  writeFile(t / "Outside/Contents/MacOS/zerl_bridge", "");
  // This link lies inside Zerl.app but points to a file under `Outside`, which is not a bundle.
  // Because the target decides, the expected result is nullopt.
  fs::create_symlink(t / "Outside/Contents/MacOS/zerl_bridge", t / "Zerl.app/Contents/MacOS/linked");
  cases.push_back({"link into a bundle", t / "Zerl.app/Contents/MacOS/linked", std::nullopt});
  // A whole bundle folder reached through a link still resolves to the real Zerl.app identifier.
  fs::create_directory_symlink(t / "Zerl.app", t / "Alias.app");
  cases.push_back({"linked bundle folder", t / "Alias.app/Contents/MacOS/zerl_bridge", "app.zerl.Zerl"});

  for (const auto& c : cases) {
    // SCOPED_TRACE labels any failure with the case name, because all cases share one EXPECT line.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(BridgeRoot::enclosingAppBundleID(c.executable), c.expected);
  }
}

// The file lives under `<home>/Library/Application Support/ZerlBridge/`, and its name is the
// bundle identifier plus `.root`.
TEST(BridgeRoot, RecordedRootFileIsNamedAfterTheBundle) {
  EXPECT_EQ(BridgeRoot::recordedRootFile("app.zerl.Zerl.QA", "/home/someone"),
            fs::path("/home/someone/Library/Application Support/ZerlBridge/app.zerl.Zerl.QA.root"));
}

// The content is returned exactly as stored, with surrounding spaces and the newline kept, and an
// empty file reads as an empty string rather than absent. Content that is not UTF-8, contains a
// NUL byte, or is longer than the limit reads as absent. So does a missing path, a directory or a
// FIFO. The "huge" case is one byte over the limit: a slash plus `maxRecordedRootBytes` letters.
TEST(BridgeRoot, UnusableRecordedRootFilesReadAsAbsent) {
  TemporaryDirectory temporary;
  const fs::path file = temporary.path() / "app.zerl.Zerl.QA.root";
  struct Case {
    std::string name;
    std::string content;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"path", " /data/qa root\n", " /data/qa root\n"},
      {"empty", "", ""},
      {"not UTF-8", "/data/\xff\xfe", std::nullopt},
      {"binary", std::string("/data\0/x", 8), std::nullopt},
      {"huge", "/" + std::string(BridgeRoot::maxRecordedRootBytes, 'a'), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The same file is rewritten for each case, so each read sees only that case's content.
    writeFile(file, c.content);
    EXPECT_EQ(BridgeRoot::readRecordedRoot(file), c.expected);
  }
  EXPECT_EQ(BridgeRoot::readRecordedRoot(temporary.path() / "missing.root"), std::nullopt);
  EXPECT_EQ(BridgeRoot::readRecordedRoot(temporary.path()), std::nullopt);
  // A pipe that nothing writes into is unreadable, not something to wait on at start-up.
  const fs::path pipe = temporary.path() / "pipe.root";
  // mkfifo makes a named pipe with no writer. A plain blocking open of it would wait forever, so a
  // nullopt result also shows the read did not block.
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  EXPECT_EQ(BridgeRoot::readRecordedRoot(pipe), std::nullopt);
}

// A temporary home whose owner's library exists, with a symbolic link to it.
class BridgeRootResolve : public testing::Test {
 protected:
  // The `OwnerLink` link lets cases reach the library through a symbolic link and so test that
  // resolve compares real locations, not spellings.
  void SetUp() override {
    home = home_.path();
    lib = DataRoot::library(home);
    fs::create_directories(lib);
    fs::create_directory_symlink(lib, home / "OwnerLink");
  }

  TemporaryDirectory home_;
  fs::path home, lib;
};

// The bundle is checked first: "no bundle" carries a record and is still refused. The owner
// identifier must match exactly, including case, and the owner always gets the library and ignores
// any record, except under test, where it is refused. A QA copy needs a non-blank record, which is
// trimmed and normalised, so `./` and a trailing slash drop away. It must be absolute and may not
// be the library, lie inside it, or contain it. Spellings that differ only in case, pass through a
// link or use `..` count as the library. `lib + " QA"` is accepted, which shows the match is by
// path component, not string prefix.
TEST_F(BridgeRootResolve, DecidesByTheEnclosingBundle) {
  using R = BridgeRoot::Resolution;
  const std::string h = home.string();
  const std::string qa = "app.zerl.Zerl.QA", qa2 = "app.zerl.Zerl.QA2";
  // Without these checks, the QA cases could fail with "not Zerl" and would no longer test the QA
  // rules.
  ASSERT_TRUE(QABuild::bundleIdentifiers().contains(qa));
  ASSERT_TRUE(QABuild::bundleIdentifiers().contains(qa2));
  struct Case {
    std::string name;
    std::optional<std::string> bundle;
    std::optional<std::string> recorded;
    bool test;
    R expected;
  };
  const Case cases[] = {
      {"no bundle", std::nullopt, h + "/QA", false, R::refused("not inside Zerl")},
      {"another app", "com.example.Other", std::nullopt, false, R::refused("not Zerl")},
      {"owner in other case", "APP.ZERL.ZERL", std::nullopt, false, R::refused("not Zerl")},
      {"owner", "app.zerl.Zerl", std::nullopt, false, R::root(lib)},
      {"owner ignores a recorded root", "app.zerl.Zerl", h + "/QA", false, R::root(lib)},
      {"owner under test", "app.zerl.Zerl", h + "/QA", true,
       R::refused("a test process may never use the owner's library")},
      {"QA without record", qa, std::nullopt, false, R::refused("the QA copy has not recorded a data root")},
      {"QA with blank record", qa2, " \t\r\n \n", false, R::refused("the QA copy has not recorded a data root")},
      {"QA trimmed", qa, "  " + h + "/QA Data/./root/\n", false, R::root(home / "QA Data/root")},
      {"QA under test", qa2, h + "/QA", true, R::root(home / "QA")},
      {"QA sibling of the library", qa, lib.string() + " QA", true, R::root(lib.string() + " QA")},
      {"QA relative", qa, "QA/root", false, R::refused("not an absolute path")},
      {"QA owner's library", qa, lib.string(), false, R::refused("the owner's library")},
      {"QA owner's library, other case", qa, h + "/LIBRARY/application support/Ostrel", false,
       R::refused("the owner's library")},
      {"QA owner's library, trailing slash", qa, lib.string() + "/\n", false, R::refused("the owner's library")},
      {"QA owner's library, through a link", qa, h + "/OwnerLink", false, R::refused("the owner's library")},
      {"QA owner's library, with dot-dot", qa, h + "/QA/../Library/Application Support/Ostrel", false,
       R::refused("the owner's library")},
      {"QA inside the library", qa, h + "/OwnerLink/Inbox", false, R::refused("inside the owner's library")},
      {"QA home", qa, h, false, R::refused("a folder that contains the owner's library")},
      {"QA root folder", qa, "/", false, R::refused("a folder that contains the owner's library")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto outcome = BridgeRoot::resolve(c.bundle, c.recorded, home, c.test);
    EXPECT_EQ(outcome, c.expected);
    // `url()` must be present exactly when the expected outcome is a Root and absent for every
    // refusal.
    EXPECT_EQ(outcome.url().has_value(), std::holds_alternative<R::Root>(c.expected.kind));
  }
}

// Resolutions compare equal only when both the kind and the payload (the path or the refusal text)
// match. `url()` and `refusal()` expose whichever payload is present.
TEST(BridgeRootResolution, ComparesByValue) {
  using R = BridgeRoot::Resolution;
  EXPECT_EQ(R::root("/a/b"), R::root("/a/b"));
  EXPECT_NE(R::root("/a/b"), R::root("/a/c"));
  EXPECT_EQ(R::refused("not Zerl"), R::refused("not Zerl"));
  EXPECT_NE(R::refused("not Zerl"), R::refused("not inside Zerl"));
  EXPECT_EQ(R::root("/a").url(), fs::path("/a"));
  EXPECT_EQ(R::refused("not Zerl").url(), std::nullopt);
  EXPECT_EQ(R::refused("not Zerl").refusal(), "not Zerl");
}
