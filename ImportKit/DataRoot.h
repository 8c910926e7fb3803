#pragma once
// Where the app's data lives, and the guards that keep test processes and QA copies of the app away
// from the owner's real library.
//
// Locations are std::filesystem::path values. A directory location handed out here is absolute and
// lexically standardised, without a trailing separator.

#include "Platform/Environment.h"

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>

// The bundle identifier of the owner's app. The QA copies' identifiers are formed from it.
inline constexpr std::string_view zerlBundleID = "app.zerl.Zerl";

namespace TestProcess {

// Whether this process runs under our test framework: computed once, on first use, from the
// environment at that moment and from whether the test framework is linked in. Thread-safe.
bool isActive();

// True when xctestLoaded, or when the environment has any of "XCTestConfigurationFilePath",
// "XCTestBundlePath", "XCTestSessionIdentifier" (presence alone counts, whatever the value).
bool detect(const Environment::Variables& environment, bool xctestLoaded);

// For callers that must not do `action` in a test process: when isActive, logs
// "test process: refused " + action through Diag and returns true; otherwise returns false.
bool refuses(std::string_view action);

}  // namespace TestProcess

namespace QABuild {

// The bundle identifiers of the two QA copies of the app.
const std::set<std::string, std::less<>>& bundleIdentifiers();

// Whether the app bundle enclosing this executable is a QA copy: computed once, on first use.
// False when the executable is not inside an app bundle with an identifier. Thread-safe.
bool isActive();

}  // namespace QABuild

namespace DataRoot {

// The environment variable that overrides the data root.
inline constexpr std::string_view environmentKey = "ZERL_DATA_ROOT";
inline constexpr std::string_view unsetInQABuild = "not set, and a QA copy may never use the owner's library";
inline constexpr std::string_view unsetInTestProcess = "not set, and a test process may never use the owner's library";
inline constexpr std::string_view notAbsolute = "not an absolute path";
inline constexpr std::string_view ownersLibrary = "the owner's library";
inline constexpr std::string_view insideOwnersLibrary = "inside the owner's library";
inline constexpr std::string_view containsOwnersLibrary = "a folder that contains the owner's library";

// The owner's library: home + "Library/Application Support/Ostrel".
std::filesystem::path library(const std::filesystem::path& home);

// The outcome of resolving the data root; compared by value, case and payloads.
struct Resolution {
  struct Library {
    std::filesystem::path url;
    bool operator==(const Library&) const = default;
  };
  struct Override {
    std::filesystem::path url;
    bool operator==(const Override&) const = default;
  };
  struct Refused {
    std::optional<std::string> value;  // the override exactly as it stood; none when unset
    std::string reason;
    bool operator==(const Refused&) const = default;
  };

  std::variant<Library, Override, Refused> kind;

  static Resolution library(std::filesystem::path url) { return {Library{std::move(url)}}; }
  static Resolution override(std::filesystem::path url) { return {Override{std::move(url)}}; }
  static Resolution refused(std::optional<std::string> value, std::string reason) {
    return {Refused{std::move(value), std::move(reason)}};
  }

  // The root of library or override; none when refused.
  std::optional<std::filesystem::path> writableRoot() const;

  bool operator==(const Resolution&) const = default;
};

// The data root: the override under environmentKey when it is an absolute path that neither is,
// lies inside nor contains the owner's library; without an override, the owner's library unless
// this is a test process or (after that) a QA copy. Never fails; only reads the file system.
Resolution resolve(const Environment::Variables& environment, const std::filesystem::path& home, bool isTestProcess,
                   bool isQABuild);

// Whether a is b or lies inside b. Both are compared with "." and ".." resolved, symbolic links in
// their existing part resolved, and whole components compared without regard to letter case.
bool isSameOrInside(const std::filesystem::path& a, const std::filesystem::path& b);

// Whether either of a and b is the same as or inside the other.
bool overlaps(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace DataRoot
