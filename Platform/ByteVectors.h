#pragma once
// Sixteen bytes at a time through the compiler's vector extension, so that the same code serves any
// processor: the few steps the JSON writer's and the URL splitter's scans share.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace ByteVectors {

using Bytes = std::uint8_t __attribute__((vector_size(16)));
using Signed = std::int8_t __attribute__((vector_size(16)));
using Words = std::uint64_t __attribute__((vector_size(16)));

// The caller guarantees sixteen readable bytes at p.
[[gnu::always_inline]] inline Bytes load16(const char* p) {
  Bytes bytes;
  std::memcpy(&bytes, p, sizeof bytes);
  return bytes;
}

// Whether any lane of a comparison's result is marked.
[[gnu::always_inline]] inline bool anyLane(Bytes lanes) {
  Words words = (Words)lanes;  // a bit-for-bit vector conversion
  return (words[0] | words[1]) != 0;
}

// The index of the first marked lane; lanes must not all be clear.
[[gnu::always_inline]] inline std::size_t firstLane(Bytes lanes) {
  Words words = (Words)lanes;
  return static_cast<std::size_t>(words[0] ? std::countr_zero(words[0]) / 8 : 8 + std::countr_zero(words[1]) / 8);
}

}  // namespace ByteVectors
