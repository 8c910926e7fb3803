/*
 * Builds the native-messaging manifest JSON and installs it. data serializes hostName, bridgePath
 * and one allowed origin per extension ID. install then writes those bytes to
 * NativeMessagingHosts/<hostName>.json inside each listed browser folder that exists under the
 * user's home.
 */
#include "ZerlBridgeKit/NativeHostManifest.h"

#include "Platform/FileSystem.h"
#include "Platform/Json.h"

namespace {

// Manifests are read by the browser, not private to the user like the inbox.
constexpr unsigned manifestMode = 0644;
// The folders are world-readable and traversable, so the browser can reach the manifest.
constexpr unsigned manifestFolderMode = 0755;

}  // namespace

std::expected<std::string, std::error_code> NativeHostManifest::data() const {
  Json::Array origins;
  for (const auto& id : extensionIDs) origins.emplace_back("chrome-extension://" + id + "/");
  Json::Node manifest = Json::Object{
      {"name", hostName},
      {"description", std::string(description)},
      {"path", bridgePath},
      {"type", "stdio"},
      {"allowed_origins", std::move(origins)},
  };
  auto bytes = Json::write(manifest, {.pretty = true, .escapeSlashes = true});
  // A serialization failure is reported as illegal_byte_sequence.
  if (!bytes) return std::unexpected(std::make_error_code(std::errc::illegal_byte_sequence));
  return std::move(*bytes);
}

std::expected<std::vector<std::filesystem::path>, std::error_code> NativeHostManifest::install(
    const std::filesystem::path& home) const {
  // The bytes are built once before the loop, so a serialization failure writes nothing at all.
  auto bytes = data();
  if (!bytes) return std::unexpected(bytes.error());
  const auto base = home / "Library" / "Application Support";
  std::vector<std::filesystem::path> written;
  for (std::string_view folder : browserFolders) {
    const auto browser = base / folder;
    // A missing browser is skipped, not treated as an error. When no browser is present, the
    // result is an empty list.
    if (!FileSystem::isDirectory(browser)) continue;  // browser not installed
    const auto hosts = browser / "NativeMessagingHosts";
    // The first error ends the loop at once. Manifests written for earlier browsers are not
    // removed.
    if (auto error = FileSystem::createDirectories(hosts, manifestFolderMode)) return std::unexpected(error);
    const auto file = hosts / (hostName + ".json");
    if (auto error = FileSystem::writeFileAtomically(file, *bytes, manifestMode)) return std::unexpected(error);
    written.push_back(file);
  }
  return written;
}
