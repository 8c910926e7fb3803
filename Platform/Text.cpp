/*
 * UTF-8 text helpers: grapheme counting and prefixes through a per-thread ICU character break
 * iterator, code point decoding, Unicode-aware trimming, root-locale lowercasing and canonical
 * equivalence through NFD. Most functions first check for pure ASCII and take a byte-wise path,
 * calling ICU only for other text.
 */
#include "Platform/Text.h"

#include <simdjson.h>
#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>

#include <memory>

namespace Text {
namespace {

// BreakIterator is not thread-safe: one per thread.
icu::BreakIterator* characterBreaks() {
  // Created once per thread; if creation fails the pointer stays null, and walkCharacters then
  // reports zero characters.
  thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    return U_SUCCESS(status) ? std::move(it) : nullptr;
  }();
  return iterator.get();
}

bool isASCII(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// Walks the grapheme boundaries of text, stopping after `limit` characters; returns the count
// walked and the byte offset reached.
std::pair<std::size_t, std::size_t> walkCharacters(std::string_view text, std::size_t limit) {
  if (text.empty() || limit == 0) return {0, 0};
  // ASCII without CR LF pairs is one character per byte, the common case for titles and URLs.
  if (isASCII(text) && text.find('\r') == std::string_view::npos) {
    std::size_t n = std::min(limit, text.size());
    return {n, n};
  }
  icu::BreakIterator* it = characterBreaks();
  UErrorCode status = U_ZERO_ERROR;
  UText* ut = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
  if (!it || U_FAILURE(status)) {
    utext_close(ut);
    return {0, 0};
  }
  it->setText(ut, status);
  std::size_t count = 0, offset = 0;
  // Each boundary after the start ends one character: for "e" plus U+0301 plus "x" (4 bytes), the
  // boundaries are 3 and 4, so the count is 2; with limit 1 the offset is 3.
  for (int32_t end = it->next(); end != icu::BreakIterator::DONE && count < limit; end = it->next()) {
    ++count;
    offset = static_cast<std::size_t>(end);
  }
  utext_close(ut);
  return {count, offset};
}

const icu::Normalizer2* nfd() {
  UErrorCode status = U_ZERO_ERROR;
  // Looked up once; if that fails it stays null for the process, and decomposed returns its input
  // unchanged.
  static const icu::Normalizer2* normalizer = icu::Normalizer2::getNFDInstance(status);
  return normalizer;
}

}  // namespace

bool isValidUTF8(std::string_view text) { return simdjson::validate_utf8(text.data(), text.size()); }

std::size_t characterCount(std::string_view text) { return walkCharacters(text, SIZE_MAX).first; }

std::string_view prefix(std::string_view text, std::size_t limit) {
  return text.substr(0, walkCharacters(text, limit).second);
}

char32_t nextCodePoint(std::string_view text, std::size_t& i) {
  UChar32 c;
  // Ill-formed bytes decode as U+FFFD and still advance i, so callers that loop always make
  // progress.
  U8_NEXT_OR_FFFD(reinterpret_cast<const uint8_t*>(text.data()), i, text.size(), c);
  return static_cast<char32_t>(c);
}

bool isWhitespaceOrNewline(char32_t c) {
  if ((c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85) return true;
  if (c < 0x80) return false;
  return (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_Z_MASK) != 0;
}

std::string_view trimmed(std::string_view text) {
  // An ASCII byte decides alone, the usual case at both ends of a text.
  auto asciiSpace = [](unsigned char c) { return (c >= 0x09 && c <= 0x0D) || c == 0x20; };
  std::size_t start = 0;
  while (start < text.size()) {
    auto c = static_cast<unsigned char>(text[start]);
    if (c < 0x80) {
      if (!asciiSpace(c)) break;
      ++start;
      continue;
    }
    std::size_t next = start;
    // A non-ASCII lead byte is decoded as a whole code point, so a two-byte U+00A0 is skipped in
    // one step.
    if (!isWhitespaceOrNewline(nextCodePoint(text, next))) break;
    start = next;
  }
  std::size_t end = text.size();
  while (end > start) {
    auto c = static_cast<unsigned char>(text[end - 1]);
    if (c < 0x80) {
      if (!asciiSpace(c)) break;
      --end;
      continue;
    }
    std::size_t back = end;
    // Steps back to the first byte of the code point ending at end, never before start, then
    // decodes it forward to test it.
    U8_BACK_1(reinterpret_cast<const uint8_t*>(text.data()), start, back);
    std::size_t probe = back;
    if (!isWhitespaceOrNewline(nextCodePoint(text, probe))) break;
    end = back;
  }
  return text.substr(start, end - start);
}

std::string lowercased(std::string_view text) {
  if (isASCII(text)) {
    std::string out(text);
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
  }
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  u.toLower(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

std::string decomposed(std::string_view text) {
  if (isASCII(text)) return std::string(text);
  UErrorCode status = U_ZERO_ERROR;
  std::string out;
  icu::StringByteSink<std::string> sink(&out);
  const icu::Normalizer2* n = nfd();
  if (!n) return std::string(text);
  n->normalizeUTF8(0, icu::StringPiece(text.data(), static_cast<int32_t>(text.size())), sink, nullptr, status);
  return U_SUCCESS(status) ? out : std::string(text);
}

bool canonicallyEquivalent(std::string_view a, std::string_view b) {
  // Equal bytes settle most calls without normalising; U+00E9 and "e" plus U+0301 decompose to
  // identical bytes.
  if (a == b) return true;
  return decomposed(a) == decomposed(b);
}

}  // namespace Text
