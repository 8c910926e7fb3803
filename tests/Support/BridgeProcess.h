#pragma once
// Runs the real bridge executable the way a browser does: inside an app bundle laid out in a
// temporary home, with pipes for its standard input and output.

#include "Platform/ChildProcess.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// Lays out home/Applications/<name>.app with an Info.plist naming bundleID (and version, when
// given) and a copy of the built bridge at Contents/MacOS/zerl_bridge; returns the bridge's path.
std::filesystem::path installBridge(const std::filesystem::path& home, const std::string& name,
                                    const std::optional<std::string>& bundleID,
                                    const std::optional<std::string>& version = "1.2.3");

// One frame around body.
std::string framed(const std::string& body);

struct BridgeRun {
  std::vector<std::string> replies;  // every reply frame's body, in order
  std::string trailing;              // bytes after the last whole frame (should be none)
  int exitStatus = -1;
};

// Starts the bridge with HOME set to home and the given input, closes its input and collects
// everything it writes until it exits.
BridgeRun runBridge(const std::filesystem::path& bridge, const std::filesystem::path& home, const std::string& input);

// Regular files below folder, as paths relative to it, sorted.
std::vector<std::string> filesBelow(const std::filesystem::path& folder);
