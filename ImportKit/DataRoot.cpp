/*
 * Decides where the app keeps its data and supplies the guards used in that decision. Test-process
 * and QA-build detection are each computed once and cached in function-local statics. resolve
 * takes their results as parameters instead of calling them. Locations are compared as lists of
 * lower-cased components built by comparable, and isPrefix over those lists decides sameness,
 * containment and overlap.
 */
#include "ImportKit/DataRoot.h"

#include "ImportKit/Diag.h"
#include "Platform/Bundle.h"
#include "Platform/FileSystem.h"
#include "Platform/TestFramework.h"
#include "Platform/Text.h"

#include <array>
#include <vector>

namespace TestProcess {

bool isActive() {
  // The environment is read only at the first call, so later changes to it are not seen.
  static const bool active = detect(Environment::variables(), TestFramework::isLoaded());
  return active;
}

bool detect(const Environment::Variables& environment, bool xctestLoaded) {
  if (xctestLoaded) return true;
  static constexpr std::array<std::string_view, 3> keys{"XCTestConfigurationFilePath", "XCTestBundlePath",
                                                        "XCTestSessionIdentifier"};
  for (auto key : keys)
    if (environment.contains(key)) return true;
  return false;
}

bool refuses(std::string_view action) {
  if (!isActive()) return false;
  Diag::log("test process: refused " + std::string(action));
  return true;
}

}  // namespace TestProcess

namespace QABuild {

const std::set<std::string, std::less<>>& bundleIdentifiers() {
  // Both identifiers are built from zerlBundleID.
  static const std::set<std::string, std::less<>> identifiers{std::string(zerlBundleID) + ".QA",
                                                              std::string(zerlBundleID) + ".QA2"};
  return identifiers;
}

bool isActive() {
  // A missing main bundle or identifier counts as not a QA copy.
  static const bool active = [] {
    auto bundle = Bundle::mainBundle();
    if (!bundle) return false;
    auto identifier = Bundle::identifier(*bundle);
    return identifier && bundleIdentifiers().contains(*identifier);
  }();
  return active;
}

}  // namespace QABuild

namespace DataRoot {
namespace {

namespace fs = std::filesystem;

// The form in which two locations are compared: the lexically standardised path with its existing
// part resolved through realpath and its missing trailing components kept as written, as
// lower-cased whole components without the root.
std::vector<std::string> comparable(const fs::path& location) {
  fs::path existing = FileSystem::standardized(location);
  std::vector<fs::path> missing;
  // The loop climbs to the nearest existing ancestor and collects missing names innermost first;
  // they are added back in reverse. For example, if only /H exists, /H/New/Sub gives the resolved
  // /H's components, then "new", "sub".
  while (existing.has_relative_path() && !FileSystem::exists(existing)) {
    missing.push_back(existing.filename());
    existing = existing.parent_path();
  }
  // If realpath fails, the standardized path is used as it is.
  fs::path canonical = FileSystem::realPath(existing).value_or(existing);
  std::vector<std::string> components;
  auto add = [&](const fs::path& component) {
    std::string text = component.string();
    // The "/" root and empty pieces, such as one from a trailing separator, are left out.
    if (text.empty() || text == "/") return;
    components.push_back(Text::lowercased(text));
  };
  for (const auto& component : canonical) add(component);
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) add(*it);
  return components;
}

bool isPrefix(const std::vector<std::string>& prefix, const std::vector<std::string>& of) {
  // An empty prefix, which is the file system root, is a prefix of every list.
  return prefix.size() <= of.size() && std::equal(prefix.begin(), prefix.end(), of.begin());
}

}  // namespace

fs::path library(const fs::path& home) {
  return FileSystem::standardized(home / "Library/Application Support/Ostrel");
}

std::optional<fs::path> Resolution::writableRoot() const {
  if (auto* library = std::get_if<Library>(&kind)) return library->url;
  if (auto* override = std::get_if<Override>(&kind)) return override->url;
  return std::nullopt;
}

// Argument order matters here: a's components must begin with b's.
bool isSameOrInside(const fs::path& a, const fs::path& b) { return isPrefix(comparable(b), comparable(a)); }

bool overlaps(const fs::path& a, const fs::path& b) {
  auto first = comparable(a), second = comparable(b);
  return isPrefix(first, second) || isPrefix(second, first);
}

Resolution resolve(const Environment::Variables& environment, const fs::path& home, bool isTestProcess,
                   bool isQABuild) {
  fs::path lib = library(home);
  // A present key, even with an empty value, takes this branch and never falls back to the
  // library; an empty value fails the absolute-path check.
  if (auto entry = environment.find(environmentKey); entry != environment.end()) {
    const std::string& value = entry->second;
    // A NUL would cut the path short wherever the system is handed it, after the guards had judged
    // the whole text, so such a value is no usable path at all.
    if (!value.starts_with('/') || value.find('\0') != std::string::npos)
      return Resolution::refused(value, std::string(notAbsolute));
    fs::path candidate = FileSystem::standardized(value);
    auto candidateForm = comparable(candidate), libraryForm = comparable(lib);
    // The order of the checks picks the reason. With home /H, the candidate /H/Library/Application
    // Support/Ostrel/x is inside the library, and /H/Library contains it.
    if (candidateForm == libraryForm) return Resolution::refused(value, std::string(ownersLibrary));
    if (isPrefix(libraryForm, candidateForm)) return Resolution::refused(value, std::string(insideOwnersLibrary));
    if (isPrefix(candidateForm, libraryForm)) return Resolution::refused(value, std::string(containsOwnersLibrary));
    // The returned override is the standardized path, not the realpath form used for comparison.
    return Resolution::override(candidate);
  }
  // The test check comes first, so a test process in a QA copy reports unsetInTestProcess.
  if (isTestProcess) return Resolution::refused(std::nullopt, std::string(unsetInTestProcess));
  if (isQABuild) return Resolution::refused(std::nullopt, std::string(unsetInQABuild));
  return Resolution::library(lib);
}

}  // namespace DataRoot
