#pragma once
// Where the bridge writes: the data root of the app copy whose bundle encloses the bridge
// executable, or the reason there is none. Pure functions apart from reading the file system; the
// entry calls them once per process.

#include "ImportKit/DataRoot.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace BridgeRoot {

inline constexpr std::string_view zerlBundleID = ::zerlBundleID;

// Reason texts a refusal carries besides those of DataRoot::resolve.
inline constexpr std::string_view notInsideZerl = "not inside Zerl";
inline constexpr std::string_view notZerl = "not Zerl";
inline constexpr std::string_view qaRootNotRecorded = "the QA copy has not recorded a data root";
inline constexpr std::string_view qaMayNotUseLibrary = "a QA copy may never use the owner's library";
inline constexpr std::string_view testMayNotUseLibrary = "a test process may never use the owner's library";

// Recorded root files larger than this are treated as unreadable; no usable path comes near it.
inline constexpr std::size_t maxRecordedRootBytes = 65'536;

// The decision: a data-root folder, or why there is none. Compared by value.
struct Resolution {
  struct Root {
    std::filesystem::path url;  // absolute, standardised, no trailing separator
    bool operator==(const Root&) const = default;
  };
  struct Refused {
    std::string reason;
    bool operator==(const Refused&) const = default;
  };

  std::variant<Root, Refused> kind;

  static Resolution root(std::filesystem::path url) { return {Root{std::move(url)}}; }
  static Resolution refused(std::string reason) { return {Refused{std::move(reason)}}; }

  // The root's folder; none when refused.
  std::optional<std::filesystem::path> url() const;
  // The refusal's reason; none for a root.
  std::optional<std::string> refusal() const;

  bool operator==(const Resolution&) const = default;
};

// The identifier of the ".app" bundle three components above the executable once its symbolic
// links are resolved (extension exactly "app"), read from the bundle's Contents/Info.plist; none
// when there is no such bundle, its Info.plist is missing or unreadable, or it has no identifier.
std::optional<std::string> enclosingAppBundleID(const std::filesystem::path& executable);

// home + "Library/Application Support/ZerlBridge/" + bundleID + ".root", the identifier inserted
// as it is.
std::filesystem::path recordedRootFile(std::string_view bundleID, const std::filesystem::path& home);

// The recorded root file's text; none when it is missing, unreadable, larger than
// maxRecordedRootBytes, not UTF-8 or holds a NUL byte.
std::optional<std::string> readRecordedRoot(const std::filesystem::path& file);

// The decision, first match wins: no identifier -> "not inside Zerl"; a QA copy -> its recorded root
// (trimmed) under DataRoot's guards, whatever isTestProcess says; the owner's app -> its library,
// unless isTestProcess; anything else -> "not Zerl". Never fails; only reads the file system.
Resolution resolve(const std::optional<std::string>& appBundleID, const std::optional<std::string>& recordedRoot,
                   const std::filesystem::path& home, bool isTestProcess);

}  // namespace BridgeRoot
