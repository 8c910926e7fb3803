/*
 * Finds the ".app" folder around an executable and reads string entries from that folder's
 * Info.plist through libplist. enclosingApp resolves the path and strips three components, and
 * mainBundle applies it to the running executable. identifier and shortVersion both go through
 * infoString, which reads the file with a size cap, checks that the root is a dictionary and the
 * entry is a string, then copies the text out.
 */
#include "Platform/Bundle.h"

#include "Platform/Environment.h"
#include "Platform/FileSystem.h"

#include <cstdlib>
#include <memory>
#include <plist/plist.h>

namespace Bundle {
namespace {

namespace fs = std::filesystem;

// Information dictionaries are a few kilobytes; anything far larger is not one.
constexpr std::size_t maxInfoBytes = 8 * 1024 * 1024;

std::optional<std::string> infoString(const fs::path& bundle, const char* key) {
  auto data = FileSystem::readFile(bundle / "Contents" / "Info.plist", maxInfoBytes);
  if (!data || data->empty()) return std::nullopt;
  plist_t root = nullptr;  // the XML reader keeps a non-null value it was given
  plist_from_memory(data->data(), static_cast<uint32_t>(data->size()), &root);
  if (!root) return std::nullopt;
  // From here on, every return frees the parsed tree, including those that reject a non-dictionary
  // root or a missing entry.
  std::unique_ptr<void, decltype(&plist_free)> owner(root, &plist_free);
  if (plist_get_node_type(root) != PLIST_DICT) return std::nullopt;
  plist_t item = plist_dict_get_item(root, key);
  if (!item || plist_get_node_type(item) != PLIST_STRING) return std::nullopt;
  char* value = nullptr;
  plist_get_string_val(item, &value);
  if (!value) return std::nullopt;
  // The string handed back was allocated for the caller, so it is copied first and then released
  // with free.
  std::string text(value);
  std::free(value);
  if (text.empty()) return std::nullopt;
  return text;
}

}  // namespace

std::optional<fs::path> enclosingApp(const fs::path& executable) {
  auto resolved = FileSystem::realPath(executable);
  if (!resolved) return std::nullopt;
  fs::path folder = *resolved;
  // For example, "/Applications/Foo.app/Contents/MacOS/foo" loses "foo", "MacOS" and "Contents"
  // and leaves "/Applications/Foo.app"; a path that reaches the root first, such as "/a/b", gives
  // none.
  for (int i = 0; i < 3; ++i) {
    if (folder == folder.root_path()) return std::nullopt;
    folder = folder.parent_path();
  }
  if (folder.extension() != ".app" || folder.stem().empty()) return std::nullopt;
  return folder;
}

std::optional<fs::path> mainBundle() {
  auto executable = Environment::executable();
  if (!executable) return std::nullopt;
  return enclosingApp(*executable);
}

std::optional<std::string> identifier(const fs::path& bundle) { return infoString(bundle, "CFBundleIdentifier"); }

std::optional<std::string> shortVersion(const fs::path& bundle) {
  return infoString(bundle, "CFBundleShortVersionString");
}

}  // namespace Bundle
