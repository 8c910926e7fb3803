#pragma once
// The native-messaging host manifest that lets a Chromium-family browser start the bridge, and
// its installation into every supported browser found in the user's application-support folder.

#include <array>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

struct NativeHostManifest {
  // The owner app's host name, and the QA copy's (the owner's with one more label), so the two
  // copies' manifests lie side by side.
  static constexpr std::string_view ownerHostName = "app.zerl.bridge";
  static constexpr std::string_view qaHostName = "app.zerl.bridge.qa";

  static constexpr std::string_view description = "Zerl for Chrome sends your saved posts to Zerl on this Mac.";

  // Browser data folders below "Library/Application Support", in installation order.
  static constexpr std::array<std::string_view, 8> browserFolders{
      "Google/Chrome", "Google/Chrome Beta", "Google/Chrome Canary", "Chromium",
      "BraveSoftware/Brave-Browser", "Microsoft Edge", "Arc/User Data", "Vivaldi",
  };

  std::string hostName;
  std::string bridgePath;
  std::vector<std::string> extensionIDs;

  bool operator==(const NativeHostManifest&) const = default;

  // The manifest JSON: pretty-printed, keys sorted, slashes escaped. Fails only when a field is
  // not valid UTF-8.
  std::expected<std::string, std::error_code> data() const;

  // Writes <browser>/NativeMessagingHosts/<hostName>.json atomically for every browser folder that
  // exists as a folder under home/Library/Application Support, creating "NativeMessagingHosts"
  // when missing; returns the files written in browserFolders order. The first failure stops the
  // installation and is returned; manifests already written stay in place.
  std::expected<std::vector<std::filesystem::path>, std::error_code> install(const std::filesystem::path& home) const;
};
