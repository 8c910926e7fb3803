/*
 * Tests for NativeHostManifest. They check that its JSON text is pretty-printed with sorted keys
 * and escaped slashes, and that both built-in host names keep to the characters a browser accepts.
 * They also check that install writes one copy into each browser folder found under a home's
 * Application Support, in a fixed order, and stops at the first failure. Every install test builds
 * its own throwaway home in a temporary directory, so runs cannot see each other's files.
 */
#include "ZerlBridgeKit/NativeHostManifest.h"

#include "Platform/FileSystem.h"
#include "Support/TemporaryDirectory.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

// Builds a manifest with the given host name, a fixed bridge path and one 32-letter extension ID.
// The host name defaults to the owner's.
NativeHostManifest manifest(std::string_view host = NativeHostManifest::ownerHostName) {
  return {std::string(host), "/Applications/Zerl.app/Contents/MacOS/zerl_bridge", {"abcdefghijklmnopabcdefghijklmnop"}};
}

// The per-user support folder inside the throwaway home, where the install tests create fake
// browser folders.
fs::path support(const TemporaryDirectory& home) { return home.path() / "Library" / "Application Support"; }

}  // namespace

TEST(NativeHostManifest, DataIsPrettySortedWithEscapedSlashes) {
  EXPECT_EQ(manifest().data().value(),
            "{\n"
            "  \"allowed_origins\" : [\n"
            "    \"chrome-extension:\\/\\/abcdefghijklmnopabcdefghijklmnop\\/\"\n"
            "  ],\n"
            "  \"description\" : \"Zerl for Chrome sends your saved posts to Zerl on this Mac.\",\n"
            "  \"name\" : \"app.zerl.bridge\",\n"
            "  \"path\" : \"\\/Applications\\/Zerl.app\\/Contents\\/MacOS\\/zerl_bridge\",\n"
            "  \"type\" : \"stdio\"\n"
            "}");
  // With no extension IDs the key is still written, holding an empty array.
  NativeHostManifest none{"h", "/b", {}};
  EXPECT_NE(none.data().value().find("\"allowed_origins\" : []"), std::string::npos);
  // A path holding the byte 0xFF is not valid UTF-8, so data() gives an error instead of text.
  EXPECT_FALSE(NativeHostManifest({"h", "/b\xFF", {}}).data());
}

TEST(NativeHostManifest, HostNamesFollowTheBrowsersRules) {
  for (std::string_view name : {NativeHostManifest::ownerHostName, NativeHostManifest::qaHostName}) {
    SCOPED_TRACE(name);
    // Only lowercase letters, digits, underscores and dots are accepted.
    for (char c : name) EXPECT_TRUE((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.');
    EXPECT_FALSE(name.starts_with('.') || name.ends_with('.') || name.find("..") != std::string_view::npos);
  }
  EXPECT_TRUE(NativeHostManifest::qaHostName.starts_with(std::string(NativeHostManifest::ownerHostName) + "."));
}

TEST(NativeHostManifest, InstallsIntoPresentBrowsersInOrder) {
  TemporaryDirectory home;
  fs::create_directories(support(home) / "Vivaldi");
  fs::create_directories(support(home) / "Google" / "Chrome");
  // Chromium is a plain file here, not a folder, so install must pass over it. writeFileAtomically
  // returns no error on success, hence ASSERT_FALSE.
  ASSERT_FALSE(FileSystem::writeFileAtomically(support(home) / "Chromium", "not a folder"));

  auto written = manifest().install(home.path());
  ASSERT_TRUE(written);
  const std::vector<fs::path> expected{
      support(home) / "Google/Chrome/NativeMessagingHosts/app.zerl.bridge.json",
      support(home) / "Vivaldi/NativeMessagingHosts/app.zerl.bridge.json",
  };
  // Chrome comes before Vivaldi, and the Chromium file is neither written into nor listed.
  EXPECT_EQ(*written, expected);
  for (const auto& file : expected) EXPECT_EQ(FileSystem::readFile(file).value(), manifest().data().value());

  // Again: same files, replaced; the QA copy lands beside the owner's.
  EXPECT_EQ(manifest().install(home.path()).value(), expected);
  // The second owner install replaces the same two files. The QA install then writes its own file
  // name beside them.
  auto qa = manifest(NativeHostManifest::qaHostName).install(home.path());
  ASSERT_TRUE(qa);
  EXPECT_EQ(qa->front().filename(), "app.zerl.bridge.qa.json");
  // The owner's file is still there after the QA install.
  EXPECT_TRUE(FileSystem::isRegularFile(expected.front()));
}

TEST(NativeHostManifest, NoBrowsersMeansNothingWritten) {
  TemporaryDirectory home;
  // With no browser folders, install returns an empty list and creates nothing in the home at all.
  EXPECT_TRUE(manifest().install(home.path()).value().empty());
  EXPECT_TRUE(fs::is_empty(home.path()));
}

TEST(NativeHostManifest, FirstFailureStopsAndKeepsWhatWasWritten) {
  TemporaryDirectory home;
  fs::create_directories(support(home) / "Google/Chrome");
  fs::create_directories(support(home) / "Chromium");
  fs::create_directories(support(home) / "Vivaldi");
  // Chromium's hosts folder cannot be created: a file stands in its way.
  ASSERT_FALSE(FileSystem::writeFileAtomically(support(home) / "Chromium/NativeMessagingHosts", "x"));
  auto result = manifest().install(home.path());
  ASSERT_FALSE(result);
  // Chrome is handled before Chromium, so its copy stays written even though install fails.
  EXPECT_TRUE(FileSystem::isRegularFile(support(home) / "Google/Chrome/NativeMessagingHosts/app.zerl.bridge.json"));
  // Vivaldi comes after Chromium, so it is never reached.
  EXPECT_FALSE(FileSystem::exists(support(home) / "Vivaldi/NativeMessagingHosts"));
}
