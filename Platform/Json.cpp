#include "Platform/Json.h"

#include <simdjson.h>

#include <algorithm>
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

bool Value::containsString(std::string_view text) const {
  // A value's words, its nested ones included, are contiguous on the tape, and its strings are
  // contiguous in the string buffer (in document order, each after its length), so a plain byte
  // search of that run rules most values out before any string is looked at on its own.
  std::size_t end = tape_->after(index_);
  auto first = firstString(*tape_, index_, end);
  if (!first) return false;
  if (auto next = firstString(*tape_, end, tape_->payload(0))) {
    auto* run = reinterpret_cast<const char*>(tape_->strings + tape_->payload(*first));
    std::size_t runSize = tape_->payload(*next) - tape_->payload(*first);
    if (std::string_view(run, runSize).find(text) == std::string_view::npos) return false;
  }
  for (std::size_t i = *first; i < end; ++i) {
    switch (tape_->kind(i)) {
      case '"':
        if (tape_->string(i) == text) return true;
        break;
      case 'l':
      case 'u':
      case 'd': ++i; break;
      default: break;
    }
  }
  return false;
}

std::string Value::toJSON() const { return simdjson::minify(element(*tape_, index_)); }

Node toNode(const Value& value) {
  switch (value.type()) {
    case Type::null: return nullptr;
    case Type::boolean: return *value.asBool();
    case Type::integer: return *value.asInt64();
    case Type::unsignedInteger:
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

class Writer {
 public:
  Writer(WriteOptions options, std::string& out) : options_(options), out_(out) {}

  std::optional<WriteError> write(const Node& node, int depth) {
    return std::visit([&](const auto& v) { return writeValue(v, depth); }, node.storage());
  }

 private:
  std::optional<WriteError> writeValue(std::nullptr_t, int) {
    out_ += "null";
    return std::nullopt;
  }
  std::optional<WriteError> writeValue(bool b, int) {
    out_ += b ? "true" : "false";
    return std::nullopt;
  }
  std::optional<WriteError> writeValue(std::int64_t i, int) {
    char buffer[24];
    auto end = std::to_chars(buffer, buffer + sizeof buffer, i).ptr;
    out_.append(buffer, end);
    return std::nullopt;
  }
  std::optional<WriteError> writeValue(double d, int) {
    if (!std::isfinite(d)) return WriteError::invalidNumber;
    char buffer[32];
    auto end = std::to_chars(buffer, buffer + sizeof buffer, d).ptr;
    out_.append(buffer, end);
    return std::nullopt;
  }
  std::optional<WriteError> writeValue(const std::string& s, int) { return writeString(s); }

  std::optional<WriteError> writeValue(const Array& array, int depth) {
    return writeContainer('[', ']', array, depth, [&](const Node& element) { return write(element, depth + 1); });
  }

  std::optional<WriteError> writeValue(const Object& object, int depth) {
    return writeContainer('{', '}', object, depth, [&](const auto& member) -> std::optional<WriteError> {
      if (auto error = writeString(member.first)) return error;
      out_ += options_.pretty ? " : " : ":";
      return write(member.second, depth + 1);
    });
  }

  // An array or object: items separated by commas, one per line when pretty; empty ones stay "[]"/"{}".
  template <class Items, class WriteItem>
  std::optional<WriteError> writeContainer(char open, char close, const Items& items, int depth, WriteItem writeItem) {
    out_ += open;
    bool first = true;
    for (const auto& item : items) {
      if (!first) out_ += ',';
      first = false;
      newline(depth + 1);
      if (auto error = writeItem(item)) return error;
    }
    if (!items.empty()) newline(depth);
    out_ += close;
    return std::nullopt;
  }

  void newline(int depth) {
    if (!options_.pretty) return;
    out_ += '\n';
    out_.append(static_cast<std::size_t>(depth) * 2, ' ');
  }

  // Keys and short values are mostly ASCII, where a plain loop beats the vectorised check's set-up.
  static bool isValidUTF8(std::string_view s) {
    if (s.size() <= 64 && std::all_of(s.begin(), s.end(), [](char c) { return (c & 0x80) == 0; })) return true;
    return simdjson::validate_utf8(s.data(), s.size());
  }

  // For each byte: 0 when it is written as it is, else the letter of its short escape ('u' for
  // the \u00XX form).
  using EscapeTable = std::array<char, 256>;
  static EscapeTable makeEscapes(bool slashes) {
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

  std::optional<WriteError> writeString(std::string_view s) {
    if (!isValidUTF8(s)) return WriteError::invalidUTF8;
    static const EscapeTable plain = makeEscapes(false), withSlashes = makeEscapes(true);
    const EscapeTable& escapes = options_.escapeSlashes ? withSlashes : plain;
    out_.reserve(out_.size() + s.size() + s.size() / 8 + 2);
    out_ += '"';
    const char* p = s.data();
    const char* end = p + s.size();
    while (p < end) {
      const char* run = p;
      while (p < end && !escapes[static_cast<unsigned char>(*p)]) ++p;
      out_.append(run, p);
      if (p == end) break;
      auto c = static_cast<unsigned char>(*p++);
      char letter = escapes[c];
      if (letter == 'u') {
        static constexpr char hex[] = "0123456789abcdef";
        const char escaped[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xF]};
        out_.append(escaped, sizeof escaped);
      } else {
        const char escaped[] = {'\\', letter};
        out_.append(escaped, sizeof escaped);
      }
    }
    out_ += '"';
    return std::nullopt;
  }

  WriteOptions options_;
  std::string& out_;
};

}  // namespace

std::expected<std::string, WriteError> write(const Node& node, WriteOptions options) {
  std::string out;
  if (auto error = Writer(options, out).write(node, 0)) return std::unexpected(*error);
  return out;
}

}  // namespace Json
