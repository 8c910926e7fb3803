/*
 * Checks how the app decides where its data lives: detection of a test process, detection of QA
 * builds, and DataRoot::resolve. resolve takes an environment, a home folder and those two flags,
 * and returns the library folder, an accepted override, or a refusal with a reason. Overrides are
 * compared with the owner's library by whole path components, ignoring case, following symbolic
 * links and after removing dot segments. They are refused when they equal the library, lie inside
 * it or contain it.
 */
#include "ImportKit/DataRoot.h"

#include "Support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

// None of the framework's variables is set here, yet isActive is true. Detection must therefore
// also rest on whether the framework is loaded.
TEST(TestProcess, OurTestBinariesAreTestProcessesWithoutAnyVariable) {
  for (const char* key : {"XCTestConfigurationFilePath", "XCTestBundlePath", "XCTestSessionIdentifier"})
    ASSERT_EQ(std::getenv(key), nullptr) << key;
  EXPECT_TRUE(TestProcess::isActive());
}

// A loaded framework alone is enough. Otherwise any of the three exact variable names counts, even
// with an empty value. A shorter name, a different case or an unrelated variable does not.
TEST(TestProcess, DetectsTheFrameworkOrAnyOfItsVariables) {
  struct Case {
    Environment::Variables environment;
    bool loaded;
    bool expected;
  };
  const Case cases[] = {
      {{}, true, true},
      {{}, false, false},
      {{{"XCTestConfigurationFilePath", "/x"}}, false, true},
      {{{"XCTestBundlePath", ""}}, false, true},
      {{{"XCTestSessionIdentifier", "1"}}, false, true},
      {{{"XCTestBundle", "/x"}, {"xctestbundlepath", "/x"}, {"HOME", "/home/a"}}, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.environment));
    EXPECT_EQ(TestProcess::detect(c.environment, c.loaded), c.expected);
  }
}

// Each identifier must be the shared bundle ID, a dot and a non-empty suffix; the bare ID is not
// one of them.
TEST(QABuild, TwoIdentifiersFormedFromTheOwnersAndNoBundleHere) {
  const auto& identifiers = QABuild::bundleIdentifiers();
  EXPECT_EQ(identifiers.size(), 2u);
  for (const auto& identifier : identifiers) {
    EXPECT_TRUE(identifier.starts_with(std::string(zerlBundleID) + ".")) << identifier;
    EXPECT_GT(identifier.size(), zerlBundleID.size() + 1) << identifier;
  }
  EXPECT_FALSE(identifiers.contains(zerlBundleID));
  // A test binary is not inside any app bundle.
  EXPECT_FALSE(QABuild::isActive());
}

// A temporary home whose owner's library exists, with a symbolic link to the library folder.
class DataRootResolve : public testing::Test {
 protected:
  // Builds the library, a sibling Data folder, and LibraryLink pointing at Library, so paths can
  // reach the library by a second name.
  void SetUp() override {
    home = home_.path();
    lib = DataRoot::library(home);
    fs::create_directories(lib);
    fs::create_directories(home / "Data");
    fs::create_directory_symlink(home / "Library", home / "LibraryLink");
  }

  DataRoot::Resolution resolve(const std::string& value) {
    // Both flags are true, yet the overrides below are accepted or refused by path alone. A
    // present override is therefore judged before the test and QA checks.
    return DataRoot::resolve({{std::string(DataRoot::environmentKey), value}}, home, true, true);
  }

  TemporaryDirectory home_;
  fs::path home, lib;
};

TEST_F(DataRootResolve, LibraryIsUnderTheHomeFolder) {
  EXPECT_EQ(lib, home / "Library" / "Application Support" / "Ostrel");
}

// The same folder written with another case, through the link, with a trailing slash, or with dot
// or dot-dot segments gives ownersLibrary. A path below it, even one not yet made, gives
// insideOwnersLibrary. Home, Library and the filesystem root give containsOwnersLibrary. Empty,
// relative, space-prefixed, tilde and NUL-containing values give notAbsolute.
TEST_F(DataRootResolve, RefusesOverridesThatOverlapTheOwnersLibrary) {
  const std::string h = home.string();
  struct Case {
    std::string value;
    std::string_view reason;
  };
  const Case cases[] = {
      {lib.string(), DataRoot::ownersLibrary},
      {h + "/library/application support/OSTREL", DataRoot::ownersLibrary},
      {h + "/LibraryLink/Application Support/Ostrel", DataRoot::ownersLibrary},
      {lib.string() + "/", DataRoot::ownersLibrary},
      {h + "/./Library//Application Support/./Ostrel/", DataRoot::ownersLibrary},
      {h + "/Data/../Library/Application Support/Ostrel", DataRoot::ownersLibrary},
      {lib.string() + "/Inbox", DataRoot::insideOwnersLibrary},
      {h + "/LibraryLink/Application Support/ostrel/not/yet/made", DataRoot::insideOwnersLibrary},
      {h, DataRoot::containsOwnersLibrary},
      {h + "/Library", DataRoot::containsOwnersLibrary},
      {h + "/LIBRARY/", DataRoot::containsOwnersLibrary},
      {"/", DataRoot::containsOwnersLibrary},
      {"//", DataRoot::containsOwnersLibrary},
      {"", DataRoot::notAbsolute},
      {"relative/Data", DataRoot::notAbsolute},
      {" " + h + "/Data", DataRoot::notAbsolute},
      {"~/Data", DataRoot::notAbsolute},
      {h + "/Data" + std::string(1, '\0') + "/x", DataRoot::notAbsolute},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    auto outcome = resolve(c.value);
    // The refusal keeps the value exactly as given, not its standardised form, and offers no
    // writable root.
    EXPECT_EQ(outcome, DataRoot::Resolution::refused(c.value, std::string(c.reason)));
    EXPECT_EQ(outcome.writableRoot(), std::nullopt);
  }
}

// Accepted roots are standardised lexically: dot segments and doubled or trailing slashes are
// removed, and dot-dot is applied even where the target does not exist. The link name stays in the
// result; the link is followed only for the comparison.
TEST_F(DataRootResolve, AcceptsOverridesElsewhereStandardised) {
  const std::string h = home.string();
  struct Case {
    std::string value;
    fs::path root;
  };
  const Case cases[] = {
      {h + "/Data", home / "Data"},
      {h + "/Data/./Fresh//Root/", home / "Data/Fresh/Root"},
      {h + "/Data/../Elsewhere", home / "Elsewhere"},
      // Prefixes are whole components: a sibling with a longer name is elsewhere.
      {lib.string() + "Data", home / "Library/Application Support/OstrelData"},
      {h + "/LibraryLink/Application Support/Ostrel2/root", home / "LibraryLink/Application Support/Ostrel2/root"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    auto outcome = resolve(c.value);
    EXPECT_EQ(outcome, DataRoot::Resolution::override(c.root));
    EXPECT_EQ(outcome.writableRoot(), c.root);
  }
}

// With no library on disk and both flags false, an upper-case LIBRARY still matches. Library/Data
// neither contains nor lies inside the library folder, so it is accepted.
TEST(DataRootGuards, MissingComponentsCompareCaselessly) {
  // Nothing of the library exists yet: the comparison has only the written components to go by.
  TemporaryDirectory temporary;
  const fs::path home = temporary.path() / "home";
  fs::create_directory(home);
  const auto key = std::string(DataRoot::environmentKey);
  auto outcome = DataRoot::resolve({{key, home.string() + "/LIBRARY/Application Support/ostrel"}}, home, false, false);
  EXPECT_EQ(outcome, DataRoot::Resolution::refused(home.string() + "/LIBRARY/Application Support/ostrel",
                                                   std::string(DataRoot::ownersLibrary)));
  outcome = DataRoot::resolve({{key, home.string() + "/Library/Data"}}, home, false, false);
  EXPECT_EQ(outcome, DataRoot::Resolution::override(home / "Library/Data"));
}

// The home is given by a link and the value by the real path. Both lead to the same folder, so the
// override is still refused.
TEST(DataRootGuards, HomeReachedThroughALinkIsStillTheOwners) {
  TemporaryDirectory temporary;
  const fs::path real = temporary.path() / "real", link = temporary.path() / "link";
  fs::create_directories(DataRoot::library(real));
  fs::create_directory_symlink(real, link);
  const auto key = std::string(DataRoot::environmentKey);
  const std::string value = DataRoot::library(real).string();
  EXPECT_EQ(DataRoot::resolve({{key, value}}, link, false, false),
            DataRoot::Resolution::refused(value, std::string(DataRoot::ownersLibrary)));
}

// A variable with another name is not an override. A test process is then refused before the QA
// check, and only with both flags false does the library path come back.
TEST(DataRootGuards, WithoutOverrideTheTestProcessCheckComesFirst) {
  const fs::path home = "/home/someone";
  struct Case {
    bool test, qa;
    DataRoot::Resolution expected;
  };
  const Case cases[] = {
      {true, false, DataRoot::Resolution::refused(std::nullopt, std::string(DataRoot::unsetInTestProcess))},
      {true, true, DataRoot::Resolution::refused(std::nullopt, std::string(DataRoot::unsetInTestProcess))},
      {false, true, DataRoot::Resolution::refused(std::nullopt, std::string(DataRoot::unsetInQABuild))},
      {false, false, DataRoot::Resolution::library("/home/someone/Library/Application Support/Ostrel")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "test " << c.test << " qa " << c.qa);
    auto outcome = DataRoot::resolve({{"ZERL_DATA", "/elsewhere"}}, home, c.test, c.qa);
    EXPECT_EQ(outcome, c.expected);
  }
  // Resolutions compare by kind and value. A library and an override of the same path differ, and
  // a refusal with an empty value differs from one with no value.
  EXPECT_EQ(DataRoot::Resolution::library("/a").writableRoot(), fs::path("/a"));
  EXPECT_NE(DataRoot::Resolution::library("/a"), DataRoot::Resolution::override("/a"));
  EXPECT_NE(DataRoot::Resolution::refused("", "r"), DataRoot::Resolution::refused(std::nullopt, "r"));
}

// isSameOrInside asks whether a equals b or lies below it; overlaps is symmetric and also holds
// when b lies below a. Case is ignored, and a missing tail such as new still compares. OuterMore
// is not inside Outer, and dot-dot is applied before comparing.
TEST(DataRootGuards, ComparesWholeComponentsInEitherDirection) {
  TemporaryDirectory temporary;
  const fs::path t = temporary.path();
  fs::create_directories(t / "Outer/Inner");
  struct Case {
    fs::path a, b;
    bool sameOrInside, overlaps;
  };
  const Case cases[] = {
      {t / "Outer/Inner", t / "Outer", true, true},
      {t / "Outer", t / "Outer/Inner", false, true},
      {t / "outer/INNER/new", t / "OUTER", true, true},
      {t / "Outer", t / "Outer/", true, true},
      {t / "OuterMore", t / "Outer", false, false},
      {t / "Outer/Inner/../Other", t / "Outer/Inner", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.a.string() + " vs " + c.b.string());
    EXPECT_EQ(DataRoot::isSameOrInside(c.a, c.b), c.sameOrInside);
    EXPECT_EQ(DataRoot::overlaps(c.a, c.b), c.overlaps);
    EXPECT_EQ(DataRoot::overlaps(c.b, c.a), c.overlaps);
  }
}
