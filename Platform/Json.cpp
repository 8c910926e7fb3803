#include "Platform/Json.h"

#include <simdjson.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace Json {
namespace {

namespace dom = simdjson::dom;

static_assert(std::is_trivially_copyable_v<dom::element> && sizeof(dom::element) <= sizeof(detail::Handle));
static_assert(std::is_trivially_copyable_v<dom::array::iterator> &&
              sizeof(dom::array::iterator) <= sizeof(detail::Handle));
static_assert(std::is_trivially_copyable_v<dom::object::iterator> &&
              sizeof(dom::object::iterator) <= sizeof(detail::Handle));

template <class T>
detail::Handle wrap(const T& t) {
  detail::Handle h;
  std::memcpy(h.bytes.data(), &t, sizeof t);
  return h;
}

template <class T>
T unwrap(const detail::Handle& h) {
  T t;
  std::memcpy(static_cast<void*>(&t), h.bytes.data(), sizeof t);
  return t;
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
  dom::element root;
};

namespace {

// One parser kept per thread for the next document: making a parser's buffers costs more than
// parsing a small document. Parsers grown for large documents are let go rather than kept, so a
// single huge message does not stay resident for the life of the process.
constexpr std::size_t keptParserCapacity = 8 * 1024 * 1024;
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
    impl->root = result.value_unsafe();
    return Document(std::move(impl));
  } catch (const std::bad_alloc&) {
    return std::unexpected(ParseError::outOfMemory);
  }
}

std::expected<Document, ParseError> Document::parse(std::string_view text) { return parse(text, false); }

std::expected<Document, ParseError> Document::parsePadded(std::string_view text) { return parse(text, true); }

Value Document::root() const {
  Value v;
  v.handle_ = wrap(impl_->root);
  return v;
}

std::string_view withoutByteOrderMark(std::string_view text) {
  constexpr std::string_view bom = "\xEF\xBB\xBF";
  return text.starts_with(bom) ? text.substr(bom.size()) : text;
}

Type Value::type() const {
  switch (unwrap<dom::element>(handle_).type()) {
    case dom::element_type::ARRAY: return Type::array;
    case dom::element_type::OBJECT: return Type::object;
    case dom::element_type::INT64: return Type::integer;
    case dom::element_type::UINT64: return Type::unsignedInteger;
    case dom::element_type::DOUBLE: return Type::floating;
    case dom::element_type::STRING: return Type::string;
    case dom::element_type::BOOL: return Type::boolean;
    case dom::element_type::NULL_VALUE: return Type::null;
  }
  return Type::null;
}

bool Value::isNumber() const {
  auto t = type();
  return t == Type::integer || t == Type::unsignedInteger || t == Type::floating;
}

bool Value::isInteger() const {
  auto t = type();
  return t == Type::integer || t == Type::unsignedInteger;
}

std::optional<std::string_view> Value::asString() const {
  auto e = unwrap<dom::element>(handle_);
  std::string_view s;
  if (e.get_string().get(s)) return std::nullopt;
  return s;
}

std::optional<std::int64_t> Value::asInt64() const {
  auto e = unwrap<dom::element>(handle_);
  if (e.type() != dom::element_type::INT64 && e.type() != dom::element_type::UINT64) return std::nullopt;
  std::int64_t i;
  if (e.get_int64().get(i)) return std::nullopt;  // unsigned beyond int64
  return i;
}

std::optional<double> Value::asDouble() const {
  auto e = unwrap<dom::element>(handle_);
  double d;
  if (e.get_double().get(d)) return std::nullopt;
  return d;
}

std::optional<bool> Value::asBool() const {
  auto e = unwrap<dom::element>(handle_);
  bool b;
  if (e.get_bool().get(b)) return std::nullopt;
  return b;
}

std::optional<Value> Value::member(std::string_view key) const {
  auto e = unwrap<dom::element>(handle_);
  dom::object object;
  if (e.get_object().get(object)) return std::nullopt;
  std::optional<Value> found;
  for (auto field : object) {
    if (field.key == key) {
      Value v;
      v.handle_ = wrap(field.value);
      found = v;
    }
  }
  return found;
}

std::optional<std::string_view> Value::string(std::string_view key) const {
  auto m = member(key);
  return m ? m->asString() : std::nullopt;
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

std::optional<Value> Value::object(std::string_view key) const {
  auto m = member(key);
  return m && m->isObject() ? m : std::nullopt;
}

std::optional<Value> Value::array(std::string_view key) const {
  auto m = member(key);
  return m && m->isArray() ? m : std::nullopt;
}

Range<ElementIterator> Value::elements() const {
  ElementIterator first, last;
  dom::array array;
  if (!unwrap<dom::element>(handle_).get_array().get(array)) {
    first.handle_ = wrap(array.begin());
    last.handle_ = wrap(array.end());
  }
  return {first, last};
}

Range<MemberIterator> Value::members() const {
  MemberIterator first, last;
  dom::object object;
  if (!unwrap<dom::element>(handle_).get_object().get(object)) {
    first.handle_ = wrap(object.begin());
    last.handle_ = wrap(object.end());
  }
  return {first, last};
}

std::size_t Value::size() const {
  auto e = unwrap<dom::element>(handle_);
  dom::array array;
  if (!e.get_array().get(array)) return array.size();
  dom::object object;
  if (!e.get_object().get(object)) return object.size();
  return 0;
}

std::string Value::toJSON() const { return simdjson::minify(unwrap<dom::element>(handle_)); }

Value ElementIterator::operator*() const {
  Value v;
  v.handle_ = wrap(*unwrap<dom::array::iterator>(handle_));
  return v;
}

ElementIterator& ElementIterator::operator++() {
  auto it = unwrap<dom::array::iterator>(handle_);
  ++it;
  handle_ = wrap(it);
  return *this;
}

bool ElementIterator::operator==(const ElementIterator& other) const { return handle_.bytes == other.handle_.bytes; }

Member MemberIterator::operator*() const {
  auto it = unwrap<dom::object::iterator>(handle_);
  Value v;
  v.handle_ = wrap(it.value());
  return {it.key(), v};
}

MemberIterator& MemberIterator::operator++() {
  auto it = unwrap<dom::object::iterator>(handle_);
  ++it;
  handle_ = wrap(it);
  return *this;
}

bool MemberIterator::operator==(const MemberIterator& other) const { return handle_.bytes == other.handle_.bytes; }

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
    if (array.empty()) {
      out_ += "[]";
      return std::nullopt;
    }
    out_ += '[';
    bool first = true;
    for (const Node& element : array) {
      if (!first) out_ += ',';
      first = false;
      newline(depth + 1);
      if (auto error = write(element, depth + 1)) return error;
    }
    newline(depth);
    out_ += ']';
    return std::nullopt;
  }

  std::optional<WriteError> writeValue(const Object& object, int depth) {
    if (object.empty()) {
      out_ += "{}";
      return std::nullopt;
    }
    out_ += '{';
    bool first = true;
    for (const auto& [key, value] : object) {
      if (!first) out_ += ',';
      first = false;
      newline(depth + 1);
      if (auto error = writeString(key)) return error;
      out_ += options_.pretty ? " : " : ":";
      if (auto error = write(value, depth + 1)) return error;
    }
    newline(depth);
    out_ += '}';
    return std::nullopt;
  }

  void newline(int depth) {
    if (!options_.pretty) return;
    out_ += '\n';
    out_.append(static_cast<std::size_t>(depth) * 2, ' ');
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
    if (!simdjson::validate_utf8(s.data(), s.size())) return WriteError::invalidUTF8;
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
