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
#include <cstring>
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
// Key comparison for member look-ups, where a call to memcmp would cost more than comparing a
// short key: whole words at a time, the last one overlapping, never reading past either text.
[[gnu::always_inline]] inline bool sameKey(std::string_view a, std::string_view b) {
  std::size_t n = a.size();
  if (n != b.size()) return false;
  const char* p = a.data();
  const char* q = b.data();
  auto same = [](const char* x, const char* y, auto word) {
    std::memcpy(&word, x, sizeof word);
    decltype(word) other;
    std::memcpy(&other, y, sizeof other);
    return word == other;
  };
  if (n >= 8) {
    for (std::size_t i = 0; i + 8 < n; i += 8)
      if (!same(p + i, q + i, std::uint64_t{})) return false;
    return same(p + n - 8, q + n - 8, std::uint64_t{});
  }
  if (n >= 4) return same(p, q, std::uint32_t{}) && same(p + n - 4, q + n - 4, std::uint32_t{});
  for (std::size_t i = 0; i < n; ++i)
    if (p[i] != q[i]) return false;
  return true;
}

// The parsed document as simdjson lays it out (its documented "tape"): one 64-bit word per value
// with the value's kind in the top byte. Objects and arrays hold the index just past their
// closing word in the low 32 bits and their member or element count in bits 32 to 55; a string
// word holds an offset into `strings`, where a 4-byte length precedes the bytes; a number's word
// is followed by one word with its bits. Kept visible so that reading a value is inlined where
// it is read: a walk over a large document is mostly member look-ups.
struct Tape {
  const std::uint64_t* words = nullptr;
  const std::uint8_t* strings = nullptr;
  const void* document = nullptr;  // the simdjson document, for Platform's own use

  char kind(std::size_t i) const { return static_cast<char>(words[i] >> 56); }
  std::uint64_t payload(std::size_t i) const { return words[i] & 0x00FF'FFFF'FFFF'FFFFull; }
  // Index of the closing word of the object or array at i.
  std::size_t closing(std::size_t i) const { return static_cast<std::uint32_t>(words[i]) - 1; }
  // Index of the value that follows the one at i.
  std::size_t after(std::size_t i) const {
    switch (kind(i)) {
      case '[':
      case '{': return closing(i) + 1;
      case 'l':
      case 'u':
      case 'd': return i + 2;
      default: return i + 1;
    }
  }
  std::string_view string(std::size_t i) const {
    const std::uint8_t* at = strings + payload(i);
    std::uint32_t length;
    std::memcpy(&length, at, sizeof length);
    return {reinterpret_cast<const char*>(at + sizeof length), length};
  }
  template <class T>
  T bits(std::size_t i) const {
    T t;
    std::memcpy(&t, &words[i + 1], sizeof t);
    return t;
  }
};
}  // namespace detail

// An object key fixed when compiling, for Value::pick: with its length known, the comparison
// inlines down to a length test and one or two word compares.
template <std::size_t N>
struct Key {
  static constexpr std::size_t size = N - 1;
  char text[N]{};
  consteval Key(const char (&name)[N]) {
    for (std::size_t i = 0; i < N; ++i) text[i] = name[i];
  }
  [[gnu::always_inline]] bool matches(std::string_view key) const {
    return detail::sameKey(key, std::string_view(text, size));
  }
};

class ElementIterator {
 public:
  Value operator*() const;
  ElementIterator& operator++() {
    index_ = tape_->after(index_);
    return *this;
  }
  bool operator==(const ElementIterator& other) const { return index_ == other.index_; }

 private:
  friend class Value;
  const detail::Tape* tape_ = nullptr;
  std::size_t index_ = 0;
};

struct Member;

class MemberIterator {
 public:
  Member operator*() const;
  MemberIterator& operator++() {
    index_ = tape_->after(index_ + 1);
    return *this;
  }
  bool operator==(const MemberIterator& other) const { return index_ == other.index_; }

 private:
  friend class Value;
  const detail::Tape* tape_ = nullptr;
  std::size_t index_ = 0;  // the member's key
};

template <class Iterator>
struct Range {
  Iterator first, last;
  Iterator begin() const { return first; }
  Iterator end() const { return last; }
};

class Value {
 public:
  Value() = default;

  Type type() const;
  bool isNull() const { return kind() == 'n'; }
  bool isObject() const { return kind() == '{'; }
  bool isArray() const { return kind() == '['; }
  bool isString() const { return kind() == '"'; }
  bool isNumber() const;
  bool isInteger() const;  // a number written without fraction or exponent that fits 64 bits

  std::optional<std::string_view> asString() const {
    if (!isString()) return std::nullopt;
    return tape_->string(index_);
  }
  std::optional<std::int64_t> asInt64() const;  // integers within int64 only
  std::optional<std::uint64_t> asUInt64() const;  // integers within uint64 only
  std::optional<double> asDouble() const;       // any number
  std::optional<bool> asBool() const;

  // Object member by exact key; when a key occurs more than once the last occurrence wins, as in
  // a dictionary built from the text. Absent when this is not an object or has no such member.
  // To read several members of one object, iterating members() once is cheaper.
  std::optional<Value> member(std::string_view key) const;
  std::optional<std::string_view> string(std::string_view key) const;
  std::optional<std::int64_t> int64(std::string_view key) const;
  std::optional<double> number(std::string_view key) const;
  std::optional<bool> boolean(std::string_view key) const;
  std::optional<Value> object(std::string_view key) const;
  std::optional<Value> array(std::string_view key) const;
  // Several members in one pass over the object: result[k] is the member named by the k-th key (the
  // last occurrence), or absent; all absent when this is not an object. Always inlined, since
  // readers of large documents are mostly this: `auto [a, b] = value.pick<"a", "b">();`
  template <Key... keys>
  [[gnu::always_inline]] std::array<std::optional<Value>, sizeof...(keys)> pick() const {
    std::array<std::optional<Value>, sizeof...(keys)> found;
    pickInto<keys...>(found, std::make_index_sequence<sizeof...(keys)>{});
    return found;
  }

  // Elements of an array / members of an object in document order (duplicates included);
  // empty for any other kind.
  Range<ElementIterator> elements() const {
    return range<ElementIterator>(isArray(), index_ + 1);
  }
  Range<MemberIterator> members() const { return range<MemberIterator>(isObject(), index_ + 1); }
  std::size_t size() const;  // element or member count; 0 for scalars

  // Whether pred(key) holds for any object key at any depth within this value: one pass over the
  // value's words, without recursion, stopping at the first key that answers true.
  template <class Predicate>
  bool anyKey(Predicate pred) const;

  // Whether `text` occurs as a string (a key or a value) anywhere within this value. One linear
  // pass, far cheaper than walking the tree: a quick test before searching a subtree for a value.
  bool containsString(std::string_view text) const;
  // The stretch of the document's string store that holds every string within this value (keys
  // included), in document order, each after its length in four bytes; empty when the value holds
  // no string. Only for byte searches that rule a text out: what it finds may straddle strings.
  // The runs of two values and of all between them form one stretch, from the first's start to
  // the last's end.
  std::string_view textRun() const;

  // This value written back as compact JSON text (keys in document order).
  std::string toJSON() const;

 private:
  friend class Document;
  friend class ElementIterator;
  friend class MemberIterator;
  Value(const detail::Tape* tape, std::size_t index) : tape_(tape), index_(index) {}
  template <Key... keys, std::size_t... k>
  [[gnu::always_inline]] void pickInto(std::array<std::optional<Value>, sizeof...(keys)>& found,
                                       std::index_sequence<k...>) const;
  char kind() const { return tape_->kind(index_); }
  template <class Iterator>
  Range<Iterator> range(bool applies, std::size_t first) const {
    Range<Iterator> r;
    if (applies) {
      r.first.tape_ = r.last.tape_ = tape_;
      r.first.index_ = first;
      r.last.index_ = tape_->closing(index_);
    }
    return r;
  }

  const detail::Tape* tape_ = nullptr;
  std::size_t index_ = 0;
};

struct Member {
  std::string_view key;
  Value value;
};

inline Value ElementIterator::operator*() const { return Value(tape_, index_); }

inline Member MemberIterator::operator*() const { return {tape_->string(index_), Value(tape_, index_ + 1)}; }

inline std::optional<Value> Value::member(std::string_view key) const {
  std::optional<Value> found;
  for (Member m : members())
    if (detail::sameKey(m.key, key)) found = m.value;
  return found;
}

template <Key... keys, std::size_t... k>
inline void Value::pickInto(std::array<std::optional<Value>, sizeof...(keys)>& found, std::index_sequence<k...>) const {
  for (Member m : members()) ((keys.matches(m.key) && (found[k] = m.value, true)) || ...);
}

template <class Predicate>
bool Value::anyKey(Predicate pred) const {
  if (!isObject() && !isArray()) return false;
  // Whether each open container is an object. A document nests at most maxDepth deep.
  std::array<bool, maxDepth + 1> inObject;
  std::size_t depth = 0;
  bool keyNext = false;
  for (std::size_t i = index_, last = tape_->closing(index_); i <= last; ++i) {
    switch (tape_->kind(i)) {
      case '{':
        inObject[++depth] = true;
        keyNext = true;
        continue;
      case '[':
        inObject[++depth] = false;
        keyNext = false;
        continue;
      case '}':
      case ']': --depth; break;
      case '"':
        if (keyNext) {
          if (pred(tape_->string(i))) return true;
          keyNext = false;
          continue;
        }
        break;
      case 'l':
      case 'u':
      case 'd': ++i; break;
      default: break;
    }
    // A value has ended: inside an object, a key comes next.
    keyNext = depth > 0 && inObject[depth];
  }
  return false;
}

inline std::optional<std::string_view> Value::string(std::string_view key) const {
  auto m = member(key);
  return m ? m->asString() : std::nullopt;
}

inline std::optional<Value> Value::object(std::string_view key) const {
  auto m = member(key);
  return m && m->isObject() ? m : std::nullopt;
}

inline std::optional<Value> Value::array(std::string_view key) const {
  auto m = member(key);
  return m && m->isArray() ? m : std::nullopt;
}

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
  // Whole numbers above the int64 range keep their exact value as unsigned ones.
  using Storage = std::variant<std::nullptr_t, bool, std::int64_t, std::uint64_t, double, std::string, Array, Object>;

  Node() : storage_(nullptr) {}
  Node(std::nullptr_t) : storage_(nullptr) {}
  Node(bool b) : storage_(b) {}
  Node(int i) : storage_(std::int64_t{i}) {}
  Node(std::int64_t i) : storage_(i) {}
  Node(std::uint64_t u) : storage_(u) {}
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
  misuse,         // StreamWriter only: keys out of order, a value without its key, or a container left open
};

std::expected<std::string, WriteError> write(const Node& node, WriteOptions options = {});

// Writes JSON straight into a string, for callers that know the shape they write: no tree is
// built. Within each object, keys must come in strictly ascending byte order, the order `write`
// gives a tree, so both produce the same bytes. The first error sticks and finish() reports it.
namespace detail {
// A writer's bytes so far are text[0, used); text is kept sized to the room it has, so that each
// piece is appended through a pointer rather than through std::string's bookkeeping.
struct WriterOutput {
  std::string text;
  std::size_t used = 0;
};
}  // namespace detail

class StreamWriter {
 public:
  explicit StreamWriter(WriteOptions options = {}, std::size_t expectedBytes = 0);

  void beginObject();
  void endObject();
  void beginArray();
  void endArray();
  void key(std::string_view key);
  void string(std::string_view text);
  // key(key) then string(text), in one step when neither needs an escape.
  void member(std::string_view key, std::string_view text);
  void integer(std::int64_t number);
  void unsignedInteger(std::uint64_t number);
  void number(double number);
  void boolean(bool value);
  void null();

  std::expected<std::string, WriteError> finish() &&;

 private:
  struct Level {
    bool isObject = false;
    bool empty = true;
    bool expectsValue = false;  // objects: a key has been written
    bool keyVerbatim = true;    // objects: the last key needed no escape
    std::uint32_t keyOffset = 0, keyLength = 0;  // objects: the last key's written text in out_
  };
  Level& top() { return depth_ <= shallow_.size() ? shallow_[depth_ - 1] : deep_.back(); }
  void push(Level level);
  void pop();
  std::string lastKey(const Level& level) const;
  bool follows(const Level& level, std::string_view key) const;  // strictly after the level's last key
  // Separator, quoted key and colon, and the text when one is given, in one step; neither needs an
  // escape.
  void putVerbatimKey(Level& level, std::string_view key, std::optional<std::string_view> text);
  bool beforeValue();  // separator and indentation; false when no value may come here
  void afterValue() { done_ = depth_ == 0; }
  void open(char bracket, bool isObject);
  void close(char bracket, bool isObject);
  void newline(std::size_t depth);
  void put(char c);
  void fail(WriteError error) {
    if (!error_) error_ = error;
  }

  WriteOptions options_;
  detail::WriterOutput out_;
  // Open containers, innermost last: most documents fit the fixed part, so no allocation is needed.
  std::array<Level, 8> shallow_{};
  std::vector<Level> deep_;
  std::size_t depth_ = 0;
  std::optional<WriteError> error_;
  bool done_ = false;  // a complete top-level value has been written
};

// A parsed value copied into a Node (for re-writing part of a document with sorted keys).
// Duplicate keys collapse to the last occurrence.
Node toNode(const Value& value);

}  // namespace Json
