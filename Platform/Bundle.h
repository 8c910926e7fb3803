#pragma once
// Application bundles: a folder "Name.app" whose "Contents/Info.plist" (binary or XML property list)
// describes it.

#include <filesystem>
#include <optional>
#include <string>

namespace Bundle {

// The ".app" folder that encloses an executable at "Name.app/Contents/MacOS/exe": symbolic links in
// the path are resolved, the last three components are removed, and what remains must end in
// exactly ".app" (letter case counts). Only the number of components is checked, not their names,
// and the folder's existence is not. None when the path cannot be resolved.
std::optional<std::filesystem::path> enclosingApp(const std::filesystem::path& executable);

// The bundle around the running executable, as enclosingApp finds it; none when it has none.
std::optional<std::filesystem::path> mainBundle();

// The bundle's "CFBundleIdentifier"; none when the bundle's Info.plist is missing, is not a property
// list, is not a dictionary, or has no non-empty string there.
std::optional<std::string> identifier(const std::filesystem::path& bundle);

// The bundle's "CFBundleShortVersionString", under the same rules.
std::optional<std::string> shortVersion(const std::filesystem::path& bundle);

}  // namespace Bundle
