/*
 * Keeps two small per-bundle JSON files under the user's Application Support: per-site counts and
 * per-site sync request times. Both are read through withObject, which accepts only a top-level
 * object, and both are written whole by writeObject with an atomic replace. take renames the
 * request file away before using it, so a request asked for meanwhile starts a new file.
 */
#include "ZerlBridgeKit/BridgeCounts.h"

#include "Platform/FileSystem.h"
#include "Platform/Json.h"
#include "Platform/UUID.h"

#include <cmath>

namespace {

namespace fs = std::filesystem;

// bundleID and suffix are joined with nothing between them, so "a.b" and ".counts" give
// .../ZerlBridge/a.b.counts.
fs::path bridgeFile(std::string_view bundleID, const fs::path& home, std::string_view suffix) {
  return home / ("Library/Application Support/ZerlBridge/" + std::string(bundleID) + std::string(suffix));
}

// The file's top-level JSON object handed to use; false when there is none.
template <class Use>
bool withObject(const fs::path& file, Use use) {
  // A failed read, or a root that is not an object, returns false without calling use.
  auto text = FileSystem::readFile(file, BridgeCounts::maxFileBytes);
  if (!text) return false;
  auto document = Json::Document::parse(Json::withoutByteOrderMark(*text));
  if (!document || !document->root().isObject()) return false;
  use(document->root());
  return true;
}

std::error_code writeObject(const Json::Object& object, const fs::path& file) {
  if (auto error = FileSystem::createDirectories(file.parent_path())) return error;
  auto data = Json::write(object);
  if (!data) return std::make_error_code(std::errc::illegal_byte_sequence);
  return FileSystem::writeFileAtomically(file, *data);
}

}  // namespace

namespace BridgeCounts {

fs::path countsFile(std::string_view bundleID, const fs::path& home) { return bridgeFile(bundleID, home, ".counts"); }

std::error_code writeCounts(const Counts& counts, const fs::path& file) {
  Json::Object object;
  for (const auto& [site, count] : counts) object.emplace(site, count);
  return writeObject(object, file);
}

// Only keys naming a BridgeSite are read. A value that is not a whole number in 0...maxCount, such
// as 3.5, -1 or NaN, drops that site alone. The result is none only when the file gives no object.
std::optional<Counts> counts(const fs::path& file) {
  Counts result;
  bool usable = withObject(file, [&](Json::Value root) {
    for (BridgeSite site : allCases<BridgeSite>()) {
      auto value = root.member(rawValue(site));
      if (!value || !value->isNumber()) continue;
      auto number = value->asDouble();
      if (!number || *number != std::floor(*number) || *number < 0 || *number > static_cast<double>(maxCount))
        continue;
      result.emplace(std::string(rawValue(site)), static_cast<std::int64_t>(*number));
    }
  });
  if (!usable) return std::nullopt;
  return result;
}

}  // namespace BridgeCounts

namespace BridgeSyncRequests {
namespace {

// A missing or unusable file reads as no requests, so ask starts afresh and take returns nothing.
std::map<std::string, double> read(const fs::path& file) {
  std::map<std::string, double> requests;
  withObject(file, [&](Json::Value root) {
    for (BridgeSite site : allCases<BridgeSite>()) {
      auto value = root.member(rawValue(site));
      if (!value || !value->isNumber()) continue;
      if (auto time = value->asDouble()) requests.emplace(std::string(rawValue(site)), *time);
    }
  });
  return requests;
}

}  // namespace

fs::path file(std::string_view bundleID, const fs::path& home) { return bridgeFile(bundleID, home, ".sync"); }

std::error_code ask(BridgeSite site, double date, const fs::path& file) {
  auto requests = read(file);
  requests[std::string(rawValue(site))] = date;
  Json::Object object;
  for (const auto& [key, time] : requests) object.emplace(key, time);
  return writeObject(object, file);
}

std::vector<std::string> take(const fs::path& file, double now) {
  auto requests = read(file);
  if (requests.empty()) return {};

  // Hidden and not ending in ".json", like every temporary file of ours.
  fs::path taken = file.parent_path() / ("." + file.filename().string() + "." + UUID::randomString() + ".taking");
  // The branch runs when the rename reports no error; if the rename fails, the requests read above
  // are used and the file stays.
  if (!FileSystem::renameFile(file, taken)) {
    // What was moved away may be newer than what was read above; it is what this call consumes.
    requests = read(taken);
    (void)FileSystem::removeFile(taken);
  }

  std::vector<std::string> fresh;
  for (const auto& [site, time] : requests)
    if (now - time <= lifetime && time <= now + allowedFuture) fresh.push_back(site);
  return fresh;  // std::map keeps its keys in ascending order
}

}  // namespace BridgeSyncRequests
