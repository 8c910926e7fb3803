#pragma once
// JSON in both directions.
//
// Reading: Json::Document parses UTF-8 text (strictly: RFC 8259, valid UTF-8, nesting up to 1024)
// and hands out Json::Value views into it. A Value is a small copyable handle; it and every
// string_view it returns stay valid as long as the Document it came from lives. Member look-ups
// answer "this member as a string / integer / boolean / object / array, or absent", so a reader
// never has to tell "missing" from "of another kind" unless it wants to.
//
// Writing: build a Json::Node tree and write it. Object keys are always written in ascending byte
// order; output is compact or pretty, "/" may be escaped as "\/", non-ASCII is written as UTF-8.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace Json {

inline constexpr std::size_t padding = 64;  // spare bytes a padded input must have past its end
inline constexpr std::size_t maxDepth = 1024;

enum class Type { null, boolean, integer, unsignedInteger, floating, string, array, object };

enum class ParseError {
  empty,
  invalidUTF8,
  tooDeep,
  invalidNumber,
  invalidString,  // bad escape, lone surrogate escape, control character
  invalidSyntax,
  outOfMemory,
};

class Value;
class Document;

namespace detail {
// A simdjson handle (document pointer and tape index) kept opaque so that only Platform's own
// sources see simdjson.
struct alignas(8) Handle {
  std::array<std::byte, 16> bytes{};
};
}  // namespace detail

class ElementIterator {
 public:
  Value operator*() const;
  ElementIterator& operator++();
  bool operator==(const ElementIterator& other) const;

 private:
  friend class Value;
  detail::Handle handle_;
};

struct Member;

class MemberIterator {
 public:
  Member operator*() const;
  MemberIterator& operator++();
  bool operator==(const MemberIterator& other) const;

 private:
  friend class Value;
  detail::Handle handle_;
};

template <class Iterator>
struct Range {
  Iterator first, last;
  Iterator begin() const { return first; }
  Iterator end() const { return last; }
};

class Value {
 public:
  Type type() const;
  bool isNull() const { return type() == Type::null; }
  bool isObject() const { return type() == Type::object; }
  bool isArray() const { return type() == Type::array; }
  bool isString() const { return type() == Type::string; }
  bool isNumber() const;
  bool isInteger() const;  // a number written without fraction or exponent that fits 64 bits

  std::optional<std::string_view> asString() const;
  std::optional<std::int64_t> asInt64() const;  // integers within int64 only
  std::optional<double> asDouble() const;       // any number
  std::optional<bool> asBool() const;

  // Object member by exact key; when a key occurs more than once the last occurrence wins, as in
  // a dictionary built from the text. Absent when this is not an object or has no such member.
  std::optional<Value> member(std::string_view key) const;
  std::optional<std::string_view> string(std::string_view key) const;
  std::optional<std::int64_t> int64(std::string_view key) const;
  std::optional<double> number(std::string_view key) const;
  std::optional<bool> boolean(std::string_view key) const;
  std::optional<Value> object(std::string_view key) const;
  std::optional<Value> array(std::string_view key) const;

  // Elements of an array / members of an object in document order (duplicates included);
  // empty for any other kind.
  Range<ElementIterator> elements() const;
  Range<MemberIterator> members() const;
  std::size_t size() const;  // element or member count; 0 for scalars

  // This value written back as compact JSON text (keys in document order).
  std::string toJSON() const;

 private:
  friend class Document;
  friend class ElementIterator;
  friend class MemberIterator;
  detail::Handle handle_;
};

struct Member {
  std::string_view key;
  Value value;
};

class Document {
 public:
  // Parses text, copying it first when it lacks padding.
  static std::expected<Document, ParseError> parse(std::string_view text);
  // Parses text in place: the caller guarantees `padding` readable bytes after text's end
  // (a std::string whose capacity exceeds its size by that much, for example).
  static std::expected<Document, ParseError> parsePadded(std::string_view text);

  Document(Document&&) noexcept;
  Document& operator=(Document&&) noexcept;
  ~Document();

  Value root() const;

  struct Impl;  // opaque: the parser and its buffers

 private:
  static std::expected<Document, ParseError> parse(std::string_view text, bool padded);
  explicit Document(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// Text without a leading UTF-8 byte-order mark.
std::string_view withoutByteOrderMark(std::string_view text);

// ---------------------------------------------------------------------------------------------
// Writing

class Node;
using Array = std::vector<Node>;
using Object = std::map<std::string, Node, std::less<>>;  // ordered: keys come out sorted

class Node {
 public:
  using Storage = std::variant<std::nullptr_t, bool, std::int64_t, double, std::string, Array, Object>;

  Node() : storage_(nullptr) {}
  Node(std::nullptr_t) : storage_(nullptr) {}
  Node(bool b) : storage_(b) {}
  Node(int i) : storage_(std::int64_t{i}) {}
  Node(std::int64_t i) : storage_(i) {}
  Node(double d) : storage_(d) {}
  Node(std::string s) : storage_(std::move(s)) {}
  Node(std::string_view s) : storage_(std::string(s)) {}
  Node(const char* s) : storage_(std::string(s)) {}
  Node(Array a) : storage_(std::move(a)) {}
  Node(Object o) : storage_(std::move(o)) {}

  const Storage& storage() const { return storage_; }
  bool operator==(const Node&) const = default;

 private:
  Storage storage_;
};

struct WriteOptions {
  bool pretty = false;         // two-space indent, "key" : value, one member per line
  bool escapeSlashes = false;  // write "/" as "\/"
};

enum class WriteError {
  invalidNumber,  // NaN or infinity
  invalidUTF8,    // a string or key that is not valid UTF-8
};

std::expected<std::string, WriteError> write(const Node& node, WriteOptions options = {});

// A parsed value copied into a Node (for re-writing part of a document with sorted keys).
// Duplicate keys collapse to the last occurrence.
Node toNode(const Value& value);

}  // namespace Json
