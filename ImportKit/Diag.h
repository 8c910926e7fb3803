#pragma once
// The import library's diagnostics log. Each message goes to the system log and, as one line, to
// "diagnostics.log" in the app's data root (chosen by the same guards as the data itself), or, when
// the data root is refused, to the temporary folder's "ZerlDiagnostics-refused-root" folder. The
// file's oldest part is trimmed once it grows past trimThreshold.
//
// The file's location is fixed on first use from the environment at that moment: ZERL_DATA_ROOT,
// HOME and TMPDIR. A test process without ZERL_DATA_ROOT therefore logs into $TMPDIR; a test that
// wants a file of its own sets ZERL_DATA_ROOT to a temporary folder before the first use.
//
// Every function may be called from any thread; none reports an error.

#include "ImportKit/DataRoot.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace Diag {

inline constexpr std::size_t trimThreshold = 4'194'304;  // an append starting past this offset trims
inline constexpr std::size_t keptTail = 1'048'576;       // at most this much old content survives a trim
inline constexpr std::string_view trimMarker = "\u2026 earlier entries trimmed \u2026\n";
inline constexpr std::string_view fileName = "diagnostics.log";
inline constexpr std::string_view refusedRootFolder = "ZerlDiagnostics-refused-root";
inline constexpr std::string_view category = "pipeline";

// Queues message for the system log and its line (stamped now) for the file, and returns without
// waiting for either. Both receive messages in call order. A line that cannot be written is lost.
void log(std::string_view message);

// The log file's location, fixed for the process on first use.
std::filesystem::path logFileURL();

// The log file's location for a data-root outcome: its writable root, or else the temporary folder's
// refusedRootFolder; then fileName.
std::filesystem::path logFileURL(const DataRoot::Resolution& resolution, const std::filesystem::path& temporaryFolder);

// The last maxBytes bytes of the file, after every line logged before this call has been written;
// invalid UTF-8 (such as a character cut at the start) becomes U+FFFD. Empty when there is no file.
std::string readLog(std::size_t maxBytes);

// What a trim keeps of data: all of it when it has at most `keeping` bytes; otherwise its last
// `keeping` bytes, starting after their first line feed when at least one byte follows it.
std::string_view tail(std::string_view data, std::size_t keeping);

// The line log writes for message at a moment (seconds since 1970): local "HH:mm:ss.SSS", two spaces,
// the message unchanged, a line feed.
std::string line(std::string_view message, double secondsSince1970);

}  // namespace Diag
