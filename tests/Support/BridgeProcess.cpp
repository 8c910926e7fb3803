#include "Support/BridgeProcess.h"

#include "Platform/FileSystem.h"

#include <algorithm>
#include <thread>

namespace fs = std::filesystem;

fs::path installBridge(const fs::path& home, const std::string& name, const std::optional<std::string>& bundleID,
                       const std::optional<std::string>& version) {
  const fs::path app = home / "Applications" / (name + ".app");
  fs::create_directories(app / "Contents" / "MacOS");
  std::string plist =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
      "<plist version=\"1.0\"><dict>\n";
  if (bundleID) plist += "<key>CFBundleIdentifier</key><string>" + *bundleID + "</string>\n";
  if (version) plist += "<key>CFBundleShortVersionString</key><string>" + *version + "</string>\n";
  plist += "</dict></plist>\n";
  (void)FileSystem::writeFileAtomically(app / "Contents" / "Info.plist", plist, 0644);
  const fs::path bridge = app / "Contents" / "MacOS" / "zerl_bridge";
  fs::copy_file(ZERL_BRIDGE_EXECUTABLE, bridge, fs::copy_options::overwrite_existing);
  return bridge;
}

std::string framed(const std::string& body) {
  std::string frame(4, '\0');
  for (int b = 0; b < 4; ++b) frame[b] = static_cast<char>((body.size() >> (8 * b)) & 0xFF);
  return frame + body;
}

BridgeRun runBridge(const fs::path& bridge, const fs::path& home, const std::string& input) {
  BridgeRun run;
  auto child = ChildProcess::start(bridge, {bridge.string(), "chrome-extension://test/"},
                                   std::map<std::string, std::string>{{"HOME", home.string()}, {"PATH", "/usr/bin:/bin"}});
  if (!child) return run;
  // Write from a second thread so a bridge that answers while we still write never blocks us both.
  std::thread writer([&] {
    (void)child->write(input);
    child->closeInput();
  });
  std::string output = child->readToEnd();
  writer.join();
  run.exitStatus = child->wait();
  std::size_t at = 0;
  while (output.size() - at >= 4) {
    std::uint32_t n = 0;
    for (int b = 3; b >= 0; --b) n = n << 8 | static_cast<unsigned char>(output[at + b]);
    if (output.size() - at - 4 < n) break;
    run.replies.push_back(output.substr(at + 4, n));
    at += 4 + n;
  }
  run.trailing = output.substr(at);
  return run;
}

std::vector<std::string> filesBelow(const fs::path& folder) {
  std::vector<std::string> files;
  std::error_code ignored;
  for (auto it = fs::recursive_directory_iterator(folder, ignored); it != fs::recursive_directory_iterator();
       it.increment(ignored))
    if (it->is_regular_file()) files.push_back(fs::relative(it->path(), folder).string());
  std::sort(files.begin(), files.end());
  return files;
}
