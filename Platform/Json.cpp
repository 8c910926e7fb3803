#include "Platform/Json.h"

#include "Platform/ByteVectors.h"

#include <simdjson.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

namespace Json {
namespace {

namespace dom = simdjson::dom;

// Values read simdjson's tape directly (see detail::Tape); an element is rebuilt from its position
// only for what simdjson itself writes.
static_assert(sizeof(dom::element) == sizeof(simdjson::internal::tape_ref) &&
              std::is_trivially_copyable_v<dom::element> &&
              std::is_trivially_copyable_v<simdjson::internal::tape_ref>);

dom::element element(const detail::Tape& tape, std::size_t index) {
  simdjson::internal::tape_ref ref(static_cast<const dom::document*>(tape.document), index);
  dom::element e;
  std::memcpy(static_cast<void*>(&e), &ref, sizeof e);
  return e;
}

ParseError toParseError(simdjson::error_code code) {
  switch (code) {
    case simdjson::EMPTY: return ParseError::empty;
    case simdjson::UTF8_ERROR: return ParseError::invalidUTF8;
    case simdjson::DEPTH_ERROR: return ParseError::tooDeep;
    case simdjson::NUMBER_ERROR:
    case simdjson::NUMBER_OUT_OF_RANGE: return ParseError::invalidNumber;
    case simdjson::STRING_ERROR:
    case simdjson::UNESCAPED_CHARS:
    case simdjson::UNCLOSED_STRING: return ParseError::invalidString;
    case simdjson::MEMALLOC:
    case simdjson::CAPACITY: return ParseError::outOfMemory;
    default: return ParseError::invalidSyntax;
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Reading

struct Document::Impl {
  dom::parser parser;
  detail::Tape tape;
};

namespace {

// One parser kept per thread for the next document: making a parser's buffers (and faulting their
// pages in) costs more than parsing a small document, and is a large part of parsing a captured
// page. Parsers big enough for a full 16 MiB page or a large bookmark file are kept; ones grown
// for anything bigger are let go, so a single huge message does not stay resident for the life
// of the process.
constexpr std::size_t keptParserCapacity = 32 * 1024 * 1024;
// Walks that keep a bit per open container (Value::anyKey) rely on this bound.
static_assert(simdjson::DEFAULT_MAX_DEPTH == maxDepth);
thread_local std::unique_ptr<Document::Impl> spareImpl;

}  // namespace

Document::Document(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Document::Document(Document&&) noexcept = default;
Document& Document::operator=(Document&&) noexcept = default;

Document::~Document() {
  if (impl_ && !spareImpl && impl_->parser.capacity() <= keptParserCapacity) spareImpl = std::move(impl_);
}


std::expected<Document, ParseError> Document::parse(std::string_view text, bool padded) {
  if (text.empty()) return std::unexpected(ParseError::empty);
  try {
    auto impl = spareImpl ? std::move(spareImpl) : std::make_unique<Impl>();
    auto result = impl->parser.parse(text.data(), text.size(), /*realloc_if_needed=*/!padded);
    if (result.error()) return std::unexpected(toParseError(result.error()));
    const dom::document& document = impl->parser.doc;
    impl->tape = {document.tape.get(), document.string_buf.get(), &document};
    return Document(std::move(impl));
  } catch (const std::bad_alloc&) {
    return std::unexpected(ParseError::outOfMemory);
  }
}

std::expected<Document, ParseError> Document::parse(std::string_view text) { return parse(text, false); }

std::expected<Document, ParseError> Document::parsePadded(std::string_view text) { return parse(text, true); }

// The root value is the tape's second word; the first and last words enclose the document.
Value Document::root() const { return Value(&impl_->tape, 1); }

std::string_view withoutByteOrderMark(std::string_view text) {
  constexpr std::string_view bom = "\xEF\xBB\xBF";
  return text.starts_with(bom) ? text.substr(bom.size()) : text;
}

Type Value::type() const {
  switch (kind()) {
    case '[': return Type::array;
    case '{': return Type::object;
    case 'l': return Type::integer;
    case 'u': return Type::unsignedInteger;
    case 'd': return Type::floating;
    case '"': return Type::string;
    case 't':
    case 'f': return Type::boolean;
    default: return Type::null;
  }
}

bool Value::isNumber() const {
  char k = kind();
  return k == 'l' || k == 'u' || k == 'd';
}

bool Value::isInteger() const {
  char k = kind();
  return k == 'l' || k == 'u';
}

std::optional<std::int64_t> Value::asInt64() const {
  switch (kind()) {
    case 'l': return tape_->bits<std::int64_t>(index_);
    case 'u': {
      auto u = tape_->bits<std::uint64_t>(index_);
      if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
      return static_cast<std::int64_t>(u);
    }
    default: return std::nullopt;
  }
}

std::optional<std::uint64_t> Value::asUInt64() const {
  switch (kind()) {
    case 'l': {
      auto i = tape_->bits<std::int64_t>(index_);
      if (i < 0) return std::nullopt;
      return static_cast<std::uint64_t>(i);
    }
    case 'u': return tape_->bits<std::uint64_t>(index_);
    default: return std::nullopt;
  }
}

std::optional<double> Value::asDouble() const {
  switch (kind()) {
    case 'l': return static_cast<double>(tape_->bits<std::int64_t>(index_));
    case 'u': return static_cast<double>(tape_->bits<std::uint64_t>(index_));
    case 'd': return tape_->bits<double>(index_);
    default: return std::nullopt;
  }
}

std::optional<bool> Value::asBool() const {
  switch (kind()) {
    case 't': return true;
    case 'f': return false;
    default: return std::nullopt;
  }
}

std::optional<std::int64_t> Value::int64(std::string_view key) const {
  auto m = member(key);
  return m ? m->asInt64() : std::nullopt;
}

std::optional<double> Value::number(std::string_view key) const {
  auto m = member(key);
  return m ? m->asDouble() : std::nullopt;
}

std::optional<bool> Value::boolean(std::string_view key) const {
  auto m = member(key);
  return m ? m->asBool() : std::nullopt;
}

std::size_t Value::size() const {
  if (!isArray() && !isObject()) return 0;
  return static_cast<std::size_t>((tape_->words[index_] >> 32) & simdjson::internal::JSON_COUNT_MASK);
}

namespace {

// The first string word from `i` on, before `limit`. A number's second word holds arbitrary bits
// and is stepped over, never read as a kind.
std::optional<std::size_t> firstString(const detail::Tape& tape, std::size_t i, std::size_t limit) {
  for (; i < limit; ++i) {
    char k = tape.kind(i);
    if (k == '"') return i;
    if (k == 'l' || k == 'u' || k == 'd') ++i;
  }
  return std::nullopt;
}

}  // namespace

std::string_view Value::textRun() const {
  // A value's words, its nested ones included, are contiguous on the tape, and its strings are
  // contiguous in the string buffer: the run ends where the next string after the value begins,
  // or, for the document's last strings, at the end of the value's last one.
  std::size_t end = tape_->after(index_);
  auto first = firstString(*tape_, index_, end);
  if (!first) return {};
  const char* begin = reinterpret_cast<const char*>(tape_->strings + tape_->payload(*first));
  if (auto next = firstString(*tape_, end, tape_->payload(0)))
    return {begin, static_cast<std::size_t>(tape_->payload(*next) - tape_->payload(*first))};
  std::size_t last = *first;
  for (auto i = first; i; i = firstString(*tape_, *i + 1, end)) last = *i;
  std::string_view lastString = tape_->string(last);
  return {begin, static_cast<std::size_t>(lastString.data() + lastString.size() - begin)};
}

bool Value::containsString(std::string_view text) const {
  // A plain byte search of the value's text rules most values out before any string is looked at
  // on its own.
  if (textRun().find(text) == std::string_view::npos) return false;
  std::size_t end = tape_->after(index_);
  for (auto i = firstString(*tape_, index_, end); i; i = firstString(*tape_, *i + 1, end))
    if (tape_->string(*i) == text) return true;
  return false;
}

std::string Value::toJSON() const { return simdjson::minify(element(*tape_, index_)); }

Node toNode(const Value& value) {
  switch (value.type()) {
    case Type::null: return nullptr;
    case Type::boolean: return *value.asBool();
    case Type::integer: return *value.asInt64();
    case Type::unsignedInteger: return *value.asUInt64();
    case Type::floating: return *value.asDouble();
    case Type::string: return std::string(*value.asString());
    case Type::array: {
      Array array;
      array.reserve(value.size());
      for (Value element : value.elements()) array.push_back(toNode(element));
      return array;
    }
    case Type::object: {
      Object object;
      for (Member m : value.members()) object.insert_or_assign(std::string(m.key), toNode(m.value));
      return object;
    }
  }
  return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Writing

namespace {

using Output = detail::WriterOutput;

// For each byte: 0 when it is written as it is, else the letter of its short escape ('u' for
// the \u00XX form).
using EscapeTable = std::array<char, 256>;
constexpr EscapeTable makeEscapes(bool slashes) {
  EscapeTable table{};
  for (int c = 0; c < 0x20; ++c) table[c] = 'u';
  table['\b'] = 'b';
  table['\f'] = 'f';
  table['\n'] = 'n';
  table['\r'] = 'r';
  table['\t'] = 't';
  table['"'] = '"';
  table['\\'] = '\\';
  if (slashes) table['/'] = '/';
  return table;
}
constexpr EscapeTable plainEscapes = makeEscapes(false), slashEscapes = makeEscapes(true);

using namespace ByteVectors;

// 0xFF in each lane whose byte must be escaped: a control character, a quote, a backslash, or a
// slash when those are escaped.
[[gnu::always_inline]] inline Bytes escapeLanes(Bytes bytes, bool slashes) {
  Bytes found = Bytes(bytes < 0x20) | Bytes(bytes == '"') | Bytes(bytes == '\\');
  if (slashes) found |= Bytes(bytes == '/');
  return found;
}

// The same test on eight bytes in a word. Each term marks the lowest matching byte exactly (a
// borrow can only mark bytes above a match), which is all firstEscape needs.
[[gnu::always_inline]] inline std::uint64_t escapeBits(std::uint64_t word, bool slashes) {
  constexpr std::uint64_t ones = 0x0101010101010101, highs = 0x8080808080808080;
  auto zeroBytes = [](std::uint64_t w) { return (w - ones) & ~w & highs; };
  std::uint64_t found = ((word - 0x20 * ones) & ~word & highs) | zeroBytes(word ^ ('"' * ones)) |
                        zeroBytes(word ^ ('\\' * ones));
  if (slashes) found |= zeroBytes(word ^ ('/' * ones));
  return found;
}

std::uint64_t load64(const char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

std::uint32_t load32(const char* p) {
  std::uint32_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

// Where [p, end) first needs an escape, or end. When it needs none, nonASCII tells whether any
// byte is 0x80 or above (and so has to be checked as UTF-8). Text is read 32 bytes at a time,
// then 16, or as two words of 8 or 4 bytes; the last piece shorter than the step is read as a step
// that ends at end and overlaps bytes already passed, which hold no escape. So only a text under
// four bytes is read a byte at a time, and nothing past end is read.
template <bool slashes>
const char* firstEscape(const char* p, const char* end, bool& nonASCII) {
  std::size_t size = static_cast<std::size_t>(end - p);
  if (size >= 16) {
    Bytes seen{};
    for (; end - p >= 32; p += 32) {
      Bytes first = load16(p), second = load16(p + 16);
      Bytes inFirst = escapeLanes(first, slashes), inSecond = escapeLanes(second, slashes);
      if (anyLane(inFirst | inSecond))
        return anyLane(inFirst) ? p + firstLane(inFirst) : p + 16 + firstLane(inSecond);
      seen |= first | second;
    }
    for (const char* last = end - 16;; p = last) {
      if (p > last) p = last;
      Bytes bytes = load16(p);
      Bytes found = escapeLanes(bytes, slashes);
      if (anyLane(found)) return p + firstLane(found);
      seen |= bytes;
      if (p == last) break;
    }
    Words high = (Words)seen;
    nonASCII = ((high[0] | high[1]) & 0x8080808080808080) != 0;
    return end;
  }
  std::uint64_t first, second;
  if (size >= 8) {
    first = load64(p);
    second = load64(end - 8);
  } else if (size >= 4) {
    // Two overlapping halves; the upper half of each word is a harmless letter.
    constexpr std::uint64_t letters = 0x6161616100000000;
    first = load32(p) | letters;
    second = load32(end - 4) | letters;
  } else {
    for (const char* q = p; q < end; ++q) {
      auto c = static_cast<unsigned char>(*q);
      if ((slashes ? slashEscapes : plainEscapes)[c]) return q;
      nonASCII |= c >= 0x80;
    }
    return end;
  }
  if (std::uint64_t found = escapeBits(first, slashes)) return p + std::countr_zero(found) / 8;
  if (std::uint64_t found = escapeBits(second, slashes)) {
    std::size_t step = size >= 8 ? 8 : 4;
    return end - step + std::countr_zero(found) / 8;
  }
  nonASCII = ((first | second) & 0x8080808080808080) != 0;
  return end;
}

// The first byte at or after p that needs an escape or, while the text has not been checked as
// UTF-8, that is not ASCII; for the escaping path, where both stop the copy.
template <bool stopAtNonASCII>
const char* skipPlain(const char* p, const char* end, const EscapeTable& escapes, bool slashes) {
  for (; end - p >= 16; p += 16) {
    Bytes bytes = load16(p);
    // As signed bytes, everything from 0x80 up is negative, so one comparison finds control
    // characters and non-ASCII together.
    Bytes found = stopAtNonASCII ? Bytes((Signed)bytes < 0x20) | Bytes(bytes == '"') | Bytes(bytes == '\\')
                                 : escapeLanes(bytes, false);
    if (slashes) found |= Bytes(bytes == '/');
    if (anyLane(found)) return p + firstLane(found);
  }
  for (; p < end; ++p) {
    auto c = static_cast<unsigned char>(*p);
    if (escapes[c] || (stopAtNonASCII && c >= 0x80)) break;
  }
  return p;
}

// Makes room for at least `bound` more bytes past what is written.
void grow(Output& out, std::size_t bound) {
  std::size_t size = std::max(out.used + bound, out.text.size() * 2);
  // The bytes past `used` are scratch, so none needs a value yet.
  out.text.resize_and_overwrite(size, [](char*, std::size_t n) { return n; });
}

// Appends through a pointer: write(p) gets room for `bound` bytes at p and returns the end of what
// it wrote.
template <class Write>
void appendUpTo(Output& out, std::size_t bound, Write write) {
  if (out.text.size() - out.used < bound) grow(out, bound);
  char* base = out.text.data();
  out.used = static_cast<std::size_t>(write(base + out.used) - base);
}

void appendText(Output& out, std::string_view text) {
  appendUpTo(out, text.size(), [&](char* p) { return std::copy(text.begin(), text.end(), p); });
}

// Whether [p, end) is valid UTF-8 (RFC 3629: no overlong forms, no surrogates, nothing past
// U+10FFFF). simdjson's vectorised check is the quicker one here even for a title of a few dozen
// bytes.
bool isValidUTF8(const char* p, const char* end) {
  return simdjson::validate_utf8(p, static_cast<std::size_t>(end - p));
}

// Whether s is written as it is between its quotes: it needs no escape and is valid UTF-8.
bool isVerbatim(std::string_view s, bool slashes) {
  const char* end = s.data() + s.size();
  bool nonASCII = false;
  const char* stop = slashes ? firstEscape<true>(s.data(), end, nonASCII) : firstEscape<false>(s.data(), end, nonASCII);
  return stop == end && (!nonASCII || isValidUTF8(s.data(), end));
}

// Appends s as a quoted JSON string; false (appending nothing) when s is not valid UTF-8. Most
// text needs no escape and is copied whole. Otherwise the UTF-8 check starts at the first
// non-ASCII byte, and room is asked for the text plus an eighth for escapes; text that needs more
// goes on in further rounds.
bool appendString(Output& out, std::string_view s, bool slashes) {
  constexpr std::ptrdiff_t longestEscape = 6;
  if (isVerbatim(s, slashes)) {
    appendUpTo(out, s.size() + 2, [&](char* to) {
      *to = '"';
      to = std::copy(s.begin(), s.end(), to + 1);
      *to = '"';
      return to + 1;
    });
    return true;
  }
  const EscapeTable& escapes = slashes ? slashEscapes : plainEscapes;
  std::size_t start = out.used;
  const char* p = s.data();
  const char* end = p + s.size();
  bool opened = false, finished = false, valid = true;
  bool checked = false;  // whether the rest of s is known to be valid UTF-8
  while (!finished) {
    std::size_t remaining = static_cast<std::size_t>(end - p);
    std::size_t bound = remaining + remaining / 8 + 64;
    appendUpTo(out, bound, [&](char* to) {
      // Past `limit` a plain run stops; one escape and the closing quote still fit.
      char* limit = to + bound - longestEscape - 1;
      if (!opened) *to++ = '"';
      opened = true;
      while (true) {
        if (p == end) {
          *to++ = '"';
          finished = true;
          return to;
        }
        if (to >= limit) return to;
        const char* stop = p + std::min(end - p, limit - to);
        const char* run = p;
        p = checked ? skipPlain<false>(p, stop, escapes, slashes) : skipPlain<true>(p, stop, escapes, slashes);
        to = std::copy(run, p, to);
        if (p == stop) continue;
        auto c = static_cast<unsigned char>(*p);
        if (c >= 0x80) {
          if (!isValidUTF8(p, end)) {
            valid = false;
            finished = true;
            return to;
          }
          checked = true;
          continue;
        }
        ++p;
        char letter = escapes[c];
        *to++ = '\\';
        if (letter == 'u') {
          static constexpr char hex[] = "0123456789abcdef";
          *to++ = 'u';
          *to++ = '0';
          *to++ = '0';
          *to++ = hex[c >> 4];
          *to++ = hex[c & 0xF];
        } else {
          *to++ = letter;
        }
      }
    });
  }
  if (!valid) out.used = start;
  return valid;
}

// Byte order, as std::string compares; inline, since keys are short and a call to memcmp is not.
bool less(std::string_view a, std::string_view b) {
  for (std::size_t i = 0, n = std::min(a.size(), b.size()); i < n; ++i)
    if (a[i] != b[i]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]);
  return a.size() < b.size();
}

// The text of a string appendString wrote (without its quotes) as it was before escaping.
std::string unescaped(std::string_view written) {
  auto hexValue = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };  // lower-case, as written
  std::string out;
  for (std::size_t i = 0; i < written.size(); ++i) {
    if (written[i] != '\\') {
      out += written[i];
      continue;
    }
    char letter = written[++i];
    switch (letter) {
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'u':  // only \u00XX is written
        out += static_cast<char>(hexValue(written[i + 3]) * 16 + hexValue(written[i + 4]));
        i += 4;
        break;
      default: out += letter;  // a quote, backslash or slash
    }
  }
  return out;
}

// A tree is written through the stream writer; std::map hands its keys out in the order it wants.
struct NodeWriter {
  StreamWriter& out;

  void operator()(std::nullptr_t) const { out.null(); }
  void operator()(bool b) const { out.boolean(b); }
  void operator()(std::int64_t i) const { out.integer(i); }
  void operator()(std::uint64_t u) const { out.unsignedInteger(u); }
  void operator()(double d) const { out.number(d); }
  void operator()(const std::string& s) const { out.string(s); }
  void operator()(const Array& array) const {
    out.beginArray();
    for (const Node& element : array) write(element);
    out.endArray();
  }
  void operator()(const Object& object) const {
    out.beginObject();
    for (const auto& [key, value] : object) {
      out.key(key);
      write(value);
    }
    out.endObject();
  }
  void write(const Node& node) const { std::visit(*this, node.storage()); }
};

}  // namespace

StreamWriter::StreamWriter(WriteOptions options, std::size_t expectedBytes) : options_(options) {
  if (expectedBytes > 0) grow(out_, expectedBytes);
}

void StreamWriter::newline(std::size_t depth) {
  if (!options_.pretty) return;
  appendUpTo(out_, 1 + depth * 2, [&](char* p) { return std::fill_n(std::fill_n(p, 1, '\n'), depth * 2, ' '); });
}

void StreamWriter::put(char c) {
  appendUpTo(out_, 1, [c](char* p) {
    *p = c;
    return p + 1;
  });
}

void StreamWriter::push(Level level) {
  if (depth_ < shallow_.size())
    shallow_[depth_] = level;
  else
    deep_.push_back(level);
  ++depth_;
}

void StreamWriter::pop() {
  if (depth_ > shallow_.size()) deep_.pop_back();
  --depth_;
}

std::string StreamWriter::lastKey(const Level& level) const {
  std::string_view written(out_.text.data() + level.keyOffset, level.keyLength);
  return level.keyVerbatim ? std::string(written) : unescaped(written);
}

bool StreamWriter::beforeValue() {
  if (error_) return false;
  if (depth_ == 0) {
    if (done_) fail(WriteError::misuse);  // a second top-level value
    return !done_;
  }
  Level& level = top();
  if (level.isObject) {
    // The key wrote the separator.
    if (!level.expectsValue) fail(WriteError::misuse);
    level.expectsValue = false;
    return !error_;
  }
  if (!level.empty) put(',');
  level.empty = false;
  newline(depth_);
  return true;
}

void StreamWriter::open(char bracket, bool isObject) {
  if (!beforeValue()) return;
  put(bracket);
  push({.isObject = isObject});
}

void StreamWriter::close(char bracket, bool isObject) {
  if (error_) return;
  if (depth_ == 0 || top().isObject != isObject || top().expectsValue) return fail(WriteError::misuse);
  bool empty = top().empty;
  pop();
  if (!empty) newline(depth_);
  put(bracket);
  afterValue();
}

void StreamWriter::beginObject() { open('{', true); }
void StreamWriter::endObject() { close('}', true); }
void StreamWriter::beginArray() { open('[', false); }
void StreamWriter::endArray() { close(']', false); }

bool StreamWriter::follows(const Level& level, std::string_view key) const {
  if (level.empty) return true;
  // The previous key is read back from the output rather than kept in a copy.
  return level.keyVerbatim ? less(std::string_view(out_.text.data() + level.keyOffset, level.keyLength), key)
                           : less(lastKey(level), key);
}

void StreamWriter::putVerbatimKey(Level& level, std::string_view key, std::optional<std::string_view> text) {
  bool comma = !level.empty;
  level.empty = false;
  level.keyOffset = static_cast<std::uint32_t>(out_.used + comma + 1);
  level.keyLength = static_cast<std::uint32_t>(key.size());
  level.keyVerbatim = true;
  level.expectsValue = !text;
  appendUpTo(out_, key.size() + (text ? text->size() + 2 : 0) + 4, [&](char* to) {
    if (comma) *to++ = ',';
    *to = '"';
    to = std::copy(key.begin(), key.end(), to + 1);
    *to++ = '"';
    *to++ = ':';
    if (!text) return to;
    *to = '"';
    to = std::copy(text->begin(), text->end(), to + 1);
    *to = '"';
    return to + 1;
  });
}

void StreamWriter::key(std::string_view key) {
  if (error_) return;
  if (depth_ == 0 || !top().isObject || top().expectsValue) return fail(WriteError::misuse);
  Level& level = top();
  if (!follows(level, key)) return fail(WriteError::misuse);
  if (!options_.pretty && isVerbatim(key, options_.escapeSlashes)) return putVerbatimKey(level, key, std::nullopt);
  if (!level.empty) put(',');
  level.empty = false;
  newline(depth_);
  std::size_t quote = out_.used;
  if (!appendString(out_, key, options_.escapeSlashes)) return fail(WriteError::invalidUTF8);
  level.keyOffset = static_cast<std::uint32_t>(quote + 1);
  level.keyLength = static_cast<std::uint32_t>(out_.used - quote - 2);
  level.keyVerbatim = level.keyLength == key.size();
  appendText(out_, options_.pretty ? " : " : ":");
  level.expectsValue = true;
}

void StreamWriter::member(std::string_view key, std::string_view text) {
  // The usual case, a key and a text that both go out as they are, in one step; anything else
  // (an escape, a key out of order, misuse) takes the two general steps.
  bool slashes = options_.escapeSlashes;
  if (!error_ && depth_ > 0 && !options_.pretty) {
    Level& level = top();
    if (level.isObject && !level.expectsValue && follows(level, key) && isVerbatim(key, slashes) &&
        isVerbatim(text, slashes))
      return putVerbatimKey(level, key, text);
  }
  this->key(key);
  string(text);
}

void StreamWriter::string(std::string_view text) {
  if (!beforeValue()) return;
  if (!appendString(out_, text, options_.escapeSlashes)) return fail(WriteError::invalidUTF8);
  afterValue();
}

void StreamWriter::integer(std::int64_t number) {
  if (!beforeValue()) return;
  appendUpTo(out_, 24, [&](char* p) { return std::to_chars(p, p + 24, number).ptr; });
  afterValue();
}

void StreamWriter::unsignedInteger(std::uint64_t number) {
  if (!beforeValue()) return;
  appendUpTo(out_, 24, [&](char* p) { return std::to_chars(p, p + 24, number).ptr; });
  afterValue();
}

void StreamWriter::number(double number) {
  if (!beforeValue()) return;
  if (!std::isfinite(number)) return fail(WriteError::invalidNumber);
  appendUpTo(out_, 32, [&](char* p) { return std::to_chars(p, p + 32, number).ptr; });
  afterValue();
}

void StreamWriter::boolean(bool value) {
  if (!beforeValue()) return;
  appendText(out_, value ? "true" : "false");
  afterValue();
}

void StreamWriter::null() {
  if (!beforeValue()) return;
  appendText(out_, "null");
  afterValue();
}

std::expected<std::string, WriteError> StreamWriter::finish() && {
  if (!error_ && (depth_ != 0 || !done_)) error_ = WriteError::misuse;
  if (error_) return std::unexpected(*error_);
  out_.text.resize(out_.used);
  return std::move(out_.text);
}

std::expected<std::string, WriteError> write(const Node& node, WriteOptions options) {
  StreamWriter out(options);
  NodeWriter{out}.write(node);
  return std::move(out).finish();
}

}  // namespace Json
