#pragma once
// Raw standard input and a private frame channel for a process whose standard output carries a
// binary protocol.

#include <cstddef>
#include <expected>
#include <string_view>
#include <system_error>

namespace StandardStreams {

// Moves the real standard output to a private descriptor and returns it; descriptors 1 and 2 then
// point at /dev/null, so a stray print from any library can never corrupt the channel, and a
// vanished reader no longer kills the process with SIGPIPE (writes fail with EPIPE instead).
// A standard descriptor that was closed at start is left open on /dev/null too, so no file opened
// later takes its number. Returns -1 when standard output was not open.
int takeStandardOutput();

// Reads what is available on standard input (blocking until at least one byte or end of input);
// 0 at end of input. Interrupted reads are retried; a non-blocking standard input is waited on.
std::expected<std::size_t, std::error_code> readInput(char* buffer, std::size_t capacity);

// Writes all of bytes to any descriptor, looping on short and interrupted writes and waiting
// while a non-blocking descriptor is full.
std::error_code writeAll(int fd, std::string_view bytes);

}  // namespace StandardStreams
