#include "ZerlBridgeKit/NativeMessageFraming.h"

#include "Platform/Json.h"

#include <algorithm>
#include <cstring>

namespace NativeMessageFraming {
namespace {

constexpr std::size_t prefixSize = 4;

std::uint32_t readLength(const char* p) {
  auto b = [p](int i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(p[i])); };
  return b(0) | b(1) << 8 | b(2) << 16 | b(3) << 24;
}

}  // namespace

std::expected<std::string, FramingError> encode(std::string_view body) {
  if (body.size() > maxOutgoing) return std::unexpected(FramingError::replyTooLarge(static_cast<std::int64_t>(body.size())));
  auto n = static_cast<std::uint32_t>(body.size());
  std::string frame;
  frame.reserve(prefixSize + body.size());
  for (int shift = 0; shift < 32; shift += 8) frame += static_cast<char>((n >> shift) & 0xFF);
  frame.append(body);
  return frame;
}

void Reader::append(std::string_view bytes) {
  if (bytes.empty()) return;
  // Drop handed-out bytes once they make up most of the buffer, so each byte moves at most a
  // bounded number of times however many frames one chunk held.
  if (start_ > 0 && start_ >= buffer_.size() - start_) {
    buffer_.erase(0, start_);
    start_ = 0;
  }
  std::size_t needed = buffer_.size() + bytes.size() + Json::padding;
  if (buffer_.capacity() < needed) buffer_.reserve(std::max(needed, buffer_.capacity() * 2));
  buffer_.append(bytes);
}

std::expected<std::optional<std::string>, FramingError> Reader::next() {
  std::size_t available = buffer_.size() - start_;
  if (available < prefixSize) return std::nullopt;
  std::uint32_t length = readLength(buffer_.data() + start_);
  if (length > maxIncoming) return std::unexpected(FramingError::messageTooLarge(length));
  if (available < prefixSize + length) return std::nullopt;

  std::string message;
  if (start_ == 0 && available == prefixSize + length) {
    // The buffer holds exactly this frame: hand the buffer itself over instead of copying it, so
    // a large message is never held twice.
    message = std::move(buffer_);
    std::memmove(message.data(), message.data() + prefixSize, length);
    message.resize(length);
    buffer_ = std::string();
  } else {
    message.reserve(length + Json::padding);
    message.assign(buffer_.data() + start_ + prefixSize, length);
    start_ += prefixSize + length;
    if (start_ == buffer_.size()) {
      buffer_.clear();
      start_ = 0;
    }
  }
  return message;
}

}  // namespace NativeMessageFraming
