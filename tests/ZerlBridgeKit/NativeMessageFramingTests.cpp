/*
 * Tests NativeMessageFraming, where each frame is a 4-byte little-endian unsigned length followed
 * by that many body bytes. encode builds a frame and refuses bodies over maxOutgoing. Reader
 * buffers whatever append() is given, and next() gives one of three answers: an error for a
 * declared length over maxIncoming, an empty optional while a frame is incomplete, or the next
 * body. The tests feed frames whole, split at every offset, one byte at a time and in 4096-byte
 * pieces, and check that bodies come out intact and in order.
 */
#include "ZerlBridgeKit/NativeMessageFraming.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace NativeMessageFraming;

namespace {

// Writes the low byte first. For example, 0x0102 gives the bytes 02 01 00 00.
std::string prefix(std::uint32_t n) {
  std::string p;
  for (int shift = 0; shift < 32; shift += 8) p += static_cast<char>((n >> shift) & 0xFF);
  return p;
}

std::string frame(const std::string& body) { return prefix(static_cast<std::uint32_t>(body.size())) + body; }

// Everything next() hands out until it returns none.
std::vector<std::string> drain(Reader& reader) {
  std::vector<std::string> out;
  while (true) {
    auto next = reader.next();
    EXPECT_TRUE(next.has_value());
    // Stops at the first incomplete frame or at an error. The EXPECT above marks an error as a
    // test failure.
    if (!next || !*next) return out;
    out.push_back(**next);
  }
}

}  // namespace

TEST(NativeMessageFraming, EncodeWritesLittleEndianLengthThenBody) {
  struct Case {
    std::string body;
    std::string expectedPrefix;
  };
  // A body of 0x0102 = 258 bytes must get the prefix 02 01 00 00.
  const Case cases[] = {
      {"", std::string("\0\0\0\0", 4)},
      {"{}", std::string("\x02\0\0\0", 4)},
      {std::string(0x0102, 'a'), std::string("\x02\x01\0\0", 4)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body.size());
    auto encoded = encode(c.body);
    ASSERT_TRUE(encoded);
    EXPECT_EQ(encoded->substr(0, 4), c.expectedPrefix);
    EXPECT_EQ(encoded->substr(4), c.body);
  }
}

TEST(NativeMessageFraming, EncodeAcceptsExactlyMaxOutgoing) {
  EXPECT_TRUE(encode(std::string(maxOutgoing, 'x')));
  // 1'048'577 is maxOutgoing + 1, so the limit is 1 MiB, and the error carries the size that was
  // refused.
  EXPECT_EQ(encode(std::string(maxOutgoing + 1, 'x')).error(), FramingError::replyTooLarge(1'048'577));
}

TEST(NativeMessageFraming, SeveralFramesInOneChunkComeOutInOrder) {
  Reader reader;
  reader.append(frame("one") + frame("") + frame("three"));
  EXPECT_EQ(drain(reader), (std::vector<std::string>{"one", "", "three"}));
  // Every appended byte was consumed, including the empty middle frame's prefix.
  EXPECT_EQ(reader.bufferedBytes(), 0u);
}

TEST(NativeMessageFraming, FrameSplitAnywhereIsHandedOutOnlyWhenComplete) {
  const std::string bytes = frame("hello") + frame("world!");
  // Every split point, including ones inside the 4-byte prefix.
  for (std::size_t split = 0; split <= bytes.size(); ++split) {
    SCOPED_TRACE(split);
    Reader reader;
    // A split inside the prefix leaves the first drain empty, and both frames come out after the
    // second append.
    reader.append(bytes.substr(0, split));
    auto first = drain(reader);
    reader.append(bytes.substr(split));
    auto rest = drain(reader);
    first.insert(first.end(), rest.begin(), rest.end());
    EXPECT_EQ(first, (std::vector<std::string>{"hello", "world!"}));
  }
}

TEST(NativeMessageFraming, ByteAtATimeDelivery) {
  Reader reader;
  std::vector<std::string> got;
  for (char c : frame("abc") + frame("de")) {
    reader.append(std::string(1, c));
    auto more = drain(reader);
    got.insert(got.end(), more.begin(), more.end());
  }
  EXPECT_EQ(got, (std::vector<std::string>{"abc", "de"}));
}

TEST(NativeMessageFraming, DeclaredLengthLimits) {
  struct Case {
    std::string prefixBytes;
    bool tooLarge;
    std::int64_t declared;
  };
  const Case cases[] = {
      {prefix(maxIncoming), false, maxIncoming},                    // waited for
      {prefix(maxIncoming + 1), true, 67'108'865},                  // refused before any body
      {std::string("\x05\0\0\0", 4), false, 5},                     // little-endian 5
      {std::string("\0\0\0\x05", 4), true, 83'886'080},             // big-endian reading would be 5
      {std::string("\xff\xff\xff\xff", 4), true, 4'294'967'295},    // unsigned, not -1
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.declared);
    Reader reader;
    reader.append(c.prefixBytes);
    auto next = reader.next();
    if (c.tooLarge) {
      ASSERT_FALSE(next);
      EXPECT_EQ(next.error(), FramingError::messageTooLarge(c.declared));
      // The buffer is left as it was, so asking again gives the same answer.
      EXPECT_EQ(reader.next().error(), FramingError::messageTooLarge(c.declared));
      // The four prefix bytes stay buffered, so the error repeats.
      EXPECT_EQ(reader.bufferedBytes(), 4u);
    } else {
      ASSERT_TRUE(next);
      EXPECT_FALSE(*next);
    }
  }
}

TEST(NativeMessageFraming, OversizedPrefixAfterGoodFramesStopsThere) {
  Reader reader;
  reader.append(frame("ok") + prefix(maxIncoming + 1) + frame("never"));
  auto first = reader.next();
  ASSERT_TRUE(first && *first);
  EXPECT_EQ(**first, "ok");
  // The oversized prefix gives an error, and the frame after it is never handed out.
  EXPECT_FALSE(reader.next());
}

TEST(NativeMessageFraming, MessagesCarryParsingPadding) {
  Reader reader;
  // Two frames in one chunk (copied out) and then a frame that fills the buffer alone (handed over).
  reader.append(frame("{\"a\":1}") + frame("{}"));
  for (std::string expected : {"{\"a\":1}", "{}"}) {
    auto message = reader.next();
    ASSERT_TRUE(message && *message);
    EXPECT_EQ(**message, expected);
    // At least 64 bytes of spare capacity follow each body, whether it was copied out of a shared
    // chunk or handed over whole.
    EXPECT_GE((*message)->capacity() - (*message)->size(), 64u);
  }
  reader.append(frame("{\"only\":true}"));
  auto only = reader.next();
  ASSERT_TRUE(only && *only);
  EXPECT_EQ(**only, "{\"only\":true}");
  EXPECT_GE((*only)->capacity() - (*only)->size(), 64u);
}

TEST(NativeMessageFraming, LargeFrameInSmallChunksSurvivesIntact) {
  std::string body(3 * 1024 * 1024 + 17, '\0');
  // A repeating pattern of 251 byte values, so a misplaced or lost chunk changes the body.
  for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 131 % 251);
  const std::string bytes = frame(body) + frame("tail");
  Reader reader;
  std::vector<std::string> got;
  // 4096-byte pieces, so both frames straddle many appends.
  for (std::size_t at = 0; at < bytes.size(); at += 4096) {
    reader.append(std::string_view(bytes).substr(at, 4096));
    auto more = drain(reader);
    got.insert(got.end(), more.begin(), more.end());
  }
  ASSERT_EQ(got.size(), 2u);
  // EXPECT_TRUE rather than EXPECT_EQ, so a failure does not print a 3 MiB body.
  EXPECT_TRUE(got[0] == body);
  EXPECT_EQ(got[1], "tail");
}
