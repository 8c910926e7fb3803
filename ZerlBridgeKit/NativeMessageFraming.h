#pragma once
// The native-messaging wire format: each message is a 4-byte little-endian length followed by
// exactly that many bytes. The reader cuts an incoming byte stream into messages; encode wraps one
// reply into a frame. Messages are opaque bytes here.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace NativeMessageFraming {

inline constexpr std::uint32_t maxIncoming = 67'108'864;  // 64 MiB, the largest accepted prefix
inline constexpr std::uint32_t maxOutgoing = 1'048'576;   // 1 MiB, the largest reply body sent

struct FramingError {
  enum class Kind { replyTooLarge, messageTooLarge };
  Kind kind;
  std::int64_t size;  // the reply's byte count, or the declared incoming length

  static FramingError replyTooLarge(std::int64_t n) { return {Kind::replyTooLarge, n}; }
  static FramingError messageTooLarge(std::int64_t n) { return {Kind::messageTooLarge, n}; }
  bool operator==(const FramingError&) const = default;
};

// The frame of one reply body; replyTooLarge when the body exceeds maxOutgoing.
std::expected<std::string, FramingError> encode(std::string_view body);

// Accumulates received bytes and hands out whole messages in arrival order. A declared length is
// only waited for, never allocated up front. Taking a message costs time proportional to that
// message, not to what is buffered behind it. Not thread-safe.
class Reader {
 public:
  Reader() = default;

  void append(std::string_view bytes);

  // The next complete message, or none when its frame has not fully arrived. messageTooLarge as
  // soon as a prefix above maxIncoming is buffered (the buffer is left unchanged). A returned
  // message has Json::padding spare bytes of capacity, so it can be parsed in place.
  std::expected<std::optional<std::string>, FramingError> next();

  std::size_t bufferedBytes() const { return buffer_.size() - start_; }

 private:
  std::string buffer_;
  std::size_t start_ = 0;  // bytes before start_ were already handed out
};

}  // namespace NativeMessageFraming
