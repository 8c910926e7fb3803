/*
 * Decides which data-root folder the bridge may write to, from the enclosing app's bundle
 * identifier and, for QA copies, a recorded root read from a small file. enclosingAppBundleID and
 * readRecordedRoot gather the inputs and resolve turns them into a Resolution holding either a
 * folder or a reason text. QA copies are routed through DataRoot's own resolution.
 */
#include "ZerlBridgeKit/BridgeRoot.h"

#include "Platform/Bundle.h"
#include "Platform/FileSystem.h"
#include "Platform/Text.h"

namespace BridgeRoot {

namespace fs = std::filesystem;

std::optional<fs::path> Resolution::url() const {
  if (auto* root = std::get_if<Root>(&kind)) return root->url;
  return std::nullopt;
}

std::optional<std::string> Resolution::refusal() const {
  if (auto* refused = std::get_if<Refused>(&kind)) return refused->reason;
  return std::nullopt;
}

std::optional<std::string> enclosingAppBundleID(const fs::path& executable) {
  auto bundle = Bundle::enclosingApp(executable);
  if (!bundle) return std::nullopt;
  return Bundle::identifier(*bundle);
}

fs::path recordedRootFile(std::string_view bundleID, const fs::path& home) {
  return home / ("Library/Application Support/ZerlBridge/" + std::string(bundleID) + ".root");
}

std::optional<std::string> readRecordedRoot(const fs::path& file) {
  // The size cap is passed to readFile, so an oversized file reads as none like any other
  // unreadable one.
  auto text = FileSystem::readFile(file, maxRecordedRootBytes);
  if (!text || !Text::isValidUTF8(*text)) return std::nullopt;
  // A NUL would cut the path short wherever the system is handed it, after the guards had judged
  // the whole text.
  if (text->find('\0') != std::string::npos) return std::nullopt;
  return std::move(*text);
}

Resolution resolve(const std::optional<std::string>& appBundleID, const std::optional<std::string>& recordedRoot,
                   const fs::path& home, bool isTestProcess) {
  if (!appBundleID) return Resolution::refused(std::string(notInsideZerl));

  if (QABuild::bundleIdentifiers().contains(*appBundleID)) {
    // A missing recorded root and one that is only whitespace are both refused as not recorded.
    std::string_view recorded = recordedRoot ? Text::trimmed(*recordedRoot) : std::string_view();
    if (recorded.empty()) return Resolution::refused(std::string(qaRootNotRecorded));
    // The recorded path is handed over as if it were DataRoot's environment override, so it passes
    // DataRoot's guards.
    Environment::Variables environment{{std::string(DataRoot::environmentKey), std::string(recorded)}};
    auto decision = DataRoot::resolve(environment, home, false, true);
    if (auto* override = std::get_if<DataRoot::Resolution::Override>(&decision.kind))
      return Resolution::root(override->url);
    if (auto* refused = std::get_if<DataRoot::Resolution::Refused>(&decision.kind))
      return Resolution::refused(refused->reason);
    // Any DataRoot outcome other than an override or a refusal is refused, so a QA copy never
    // lands in the library.
    return Resolution::refused(std::string(qaMayNotUseLibrary));
  }

  // The QA check runs first, so a QA identifier is never treated as the owner's app; only the
  // owner's app gets the library, and only outside tests.
  if (*appBundleID == zerlBundleID) {
    if (isTestProcess) return Resolution::refused(std::string(testMayNotUseLibrary));
    return Resolution::root(DataRoot::library(home));
  }

  return Resolution::refused(std::string(notZerl));
}

}  // namespace BridgeRoot
