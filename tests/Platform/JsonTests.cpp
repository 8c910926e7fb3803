/*
 * Tests the Json library. Document::parse reads strict JSON and gives either a Document or a
 * ParseError; its Value views answer member, kind and iteration queries on the parsed text.
 * Json::write turns a tree of Node, Object and Array into text with keys sorted by their raw
 * bytes. StreamWriter builds the same text call by call: keys must come in byte order, misuse
 * surfaces as an error from finish, and finish matches write byte for byte. Many tests loop over
 * lengths and byte positions so that every step of the writer's word-at-a-time scan is exercised.
 */
#include "Platform/Json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

TEST(Json, ParseRejectsWhatIsNotStrictJSON) {
  struct Case {
    std::string text;
    Json::ParseError error;
  };
  // Empty text has its own error. Everything else that is not strict JSON is refused: a cut-off
  // object, a trailing comma, single quotes, a leading byte-order mark, bad UTF-8, a lone
  // surrogate escape, an unknown escape, a number beyond double or uint64, and nesting 1100 deep.
  const Case cases[] = {
      {"", Json::ParseError::empty},
      {"{", Json::ParseError::invalidSyntax},
      {"{\"a\":1,}", Json::ParseError::invalidSyntax},
      {"{'a':1}", Json::ParseError::invalidSyntax},
      {"\xEF\xBB\xBF{}", Json::ParseError::invalidSyntax},
      {"{\"a\":\"\xC3\x28\"}", Json::ParseError::invalidUTF8},
      {"{\"a\":\"\\ud800\"}", Json::ParseError::invalidString},
      {"{\"a\":\"\\x\"}", Json::ParseError::invalidString},
      {"[1e400]", Json::ParseError::invalidNumber},
      {"[18446744073709551616]", Json::ParseError::invalidNumber},
      {std::string(1100, '[') + std::string(1100, ']'), Json::ParseError::tooDeep},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    auto doc = Json::Document::parse(c.text);
    ASSERT_FALSE(doc);
    EXPECT_EQ(doc.error(), c.error);
  }
}

TEST(Json, MemberHelpersAnswerByKind) {
  // Each accessor answers only for its own kind and does not convert. "i" is not a string, a
  // negative number is not a uint64, and 2.0 is not an integer because it was written with a
  // fraction.
  auto doc = Json::Document::parse(
      R"({"s":"text","i":-7,"u":18446744073709551615,"f":1.5,"whole":2.0,"b":true,"n":null,"o":{"k":1},"a":[1,"x"],"d":1,"d":2})");
  ASSERT_TRUE(doc);
  auto root = doc->root();
  EXPECT_EQ(root.string("s"), "text");
  EXPECT_EQ(root.string("i"), std::nullopt);
  EXPECT_EQ(root.int64("i"), -7);
  // 2^64 - 1 does not fit int64, but asUInt64 gives it exactly.
  EXPECT_EQ(root.int64("u"), std::nullopt);  // beyond int64
  EXPECT_EQ(root.member("u")->asUInt64(), 18446744073709551615u);
  EXPECT_EQ(root.member("i")->asUInt64(), std::nullopt);  // negative
  EXPECT_EQ(root.member("f")->asUInt64(), std::nullopt);
  EXPECT_EQ(root.int64("f"), std::nullopt);
  EXPECT_EQ(root.int64("whole"), std::nullopt);  // written with a fraction: not an integer
  EXPECT_EQ(root.number("i"), -7.0);
  EXPECT_EQ(root.number("f"), 1.5);
  EXPECT_EQ(root.boolean("b"), true);
  EXPECT_EQ(root.boolean("n"), std::nullopt);
  EXPECT_TRUE(root.member("n") && root.member("n")->isNull());
  EXPECT_FALSE(root.member("missing"));
  EXPECT_TRUE(root.object("o"));
  EXPECT_FALSE(root.object("a"));
  EXPECT_EQ(root.array("a")->size(), 2u);
  // With "d" given twice, member lookups see the later value, 2.
  EXPECT_EQ(root.int64("d"), 2);  // the last duplicate wins
  EXPECT_FALSE(root.string("s")->empty());
  // Looking up a member on an array finds nothing rather than failing.
  EXPECT_FALSE(root.array("a")->member("x"));  // not an object
}

TEST(Json, IterationKeepsDocumentOrderAndDuplicates) {
  auto doc = Json::Document::parse(R"({"b":[3,1,2],"a":{},"b":null})");
  ASSERT_TRUE(doc);
  std::vector<std::string> keys;
  // Iterating members yields every member in text order, with the repeated "b" twice, unlike
  // lookup, which keeps only the last.
  for (auto member : doc->root().members()) keys.emplace_back(member.key);
  EXPECT_EQ(keys, (std::vector<std::string>{"b", "a", "b"}));
  std::vector<std::int64_t> numbers;
  // The first member's value is the array [3,1,2], and its elements come back in written order.
  auto first = (*doc->root().members().begin()).value;
  for (auto element : first.elements()) numbers.push_back(*element.asInt64());
  EXPECT_EQ(numbers, (std::vector<std::int64_t>{3, 1, 2}));
  int none = 0;
  for ([[maybe_unused]] auto element : doc->root().elements()) ++none;  // an object has no elements
  EXPECT_EQ(none, 0);
}

TEST(Json, ParsePaddedReadsInPlace) {
  std::string text = R"({"k":"v"})";
  // parsePadded requires spare capacity of at least Json::padding past the text. The reserve
  // provides it without changing the content.
  text.reserve(text.size() + Json::padding);
  auto doc = Json::Document::parsePadded(text);
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->root().string("k"), "v");
}

TEST(Json, WriteSortsKeysAndEscapesExactly) {
  // Keys are given unsorted at both levels so that the output shows the sorting.
  Json::Object nested{{"z", 1}, {"a", Json::Array{true, nullptr, 2.5}}};
  Json::Node node = Json::Object{
      {"url", "https://a.example/p?q=1"}, {"b", std::move(nested)}, {"text", "é \"q\" \\ \n\t\x01"}};
  EXPECT_EQ(Json::write(node).value(),
            R"({"b":{"a":[true,null,2.5],"z":1},"text":"é \"q\" \\ \n\t\u0001","url":"https://a.example/p?q=1"})");
  EXPECT_EQ(Json::write(Json::Node("a/b"), {.escapeSlashes = true}).value(), R"("a\/b")");
  // Keys are ordered by their own bytes, not by their escaped form.
  EXPECT_EQ(Json::write(Json::Object{{"a", 3}, {"\x1f", 2}, {"\"", 1}, {"A", 4}}).value(),
            R"({"\u001f":2,"\"":1,"A":4,"a":3})");
  // Pretty output indents by two spaces, puts " : " after keys, and writes an empty object as "{}"
  // on one line.
  EXPECT_EQ(Json::write(Json::Object{{"k", Json::Array{1, 2}}, {"e", Json::Object{}}}, {.pretty = true}).value(),
            "{\n  \"e\" : {},\n  \"k\" : [\n    1,\n    2\n  ]\n}");
}

TEST(Json, WriteNumbersRoundTripAndFailuresAreValues) {
  // Doubles are written in their shortest form that reads back as the same value, and int64 values
  // beyond 2^53 are written exactly.
  EXPECT_EQ(Json::write(Json::Node(0.1)).value(), "0.1");
  EXPECT_EQ(Json::write(Json::Node(std::int64_t{-9007199254740993})).value(), "-9007199254740993");
  EXPECT_EQ(Json::write(Json::Node(std::nan(""))).error(), Json::WriteError::invalidNumber);
  // One bad element or key fails the whole write with an error value.
  EXPECT_EQ(Json::write(Json::Array{"ok", "\xFF"}).error(), Json::WriteError::invalidUTF8);
  EXPECT_EQ(Json::write(Json::Object{{"\xC3", 1}}).error(), Json::WriteError::invalidUTF8);
}

TEST(Json, ValueRoundTripsThroughNodeWithSortedKeys) {
  auto doc = Json::Document::parse(R"({"b":[1,{"y":2,"x":"\u00e9"}],"a":-1.25,"b2":false})");
  ASSERT_TRUE(doc);
  EXPECT_EQ(Json::write(Json::toNode(doc->root())).value(), R"({"a":-1.25,"b":[1,{"x":"é","y":2}],"b2":false})");
  EXPECT_EQ(doc->root().toJSON(), R"({"b":[1,{"y":2,"x":"é"}],"a":-1.25,"b2":false})");
  // Whole numbers keep their exact value across the whole range either sign allows.
  auto numbers = Json::Document::parse(
      R"([9223372036854775807,9223372036854775808,12345678901234567890,18446744073709551615,-9223372036854775808,0.5])");
  ASSERT_TRUE(numbers);
  EXPECT_EQ(Json::write(Json::toNode(numbers->root())).value(),
            R"([9223372036854775807,9223372036854775808,12345678901234567890,18446744073709551615,-9223372036854775808,0.5])");
  // A positive value that fits int64 is still readable as uint64.
  EXPECT_EQ((*numbers->root().elements().begin()).asUInt64(), 9223372036854775807u);
}

TEST(Json, PickReadsSeveralMembersInOnePass) {
  auto doc = Json::Document::parse(R"({"a":1,"b":"x","a":2,"c":null})");
  ASSERT_TRUE(doc);
  // The keys are template arguments, and the results come back in that order, one optional each,
  // from a single pass over the object.
  auto [a, b, missing, c] = doc->root().pick<"a", "b", "missing", "c">();
  EXPECT_EQ(a->asInt64(), 2);  // the last duplicate wins, as with member()
  EXPECT_EQ(b->asString(), "x");
  EXPECT_FALSE(missing);
  EXPECT_TRUE(c && c->isNull());
  // pick on a non-object gives empty results.
  auto [none] = doc->root().member("b")->pick<"b">();  // not an object
  EXPECT_FALSE(none);
}

TEST(Json, ContainsStringLooksAtEveryStringWithinAValueOnly) {
  // 2449958197289549824 is 0x2200000000000000: as a number's second tape word it has the bits of
  // a string word, and must not be read as one.
  auto doc = Json::Document::parse(
      R"({"n":[2449958197289549824,1.5],"o":{"Bottom line":{"k":["deep",-3]},"v":"Bottom"},"after":"x","last":{"w":"Bottom"}})");
  ASSERT_TRUE(doc);
  auto root = doc->root();
  struct Case {
    const char* name;
    Json::Value value;
    std::string_view text;
    bool expected;
  };
  // Matches must be whole strings, keys included, and must lie within the given value. A
  // substring, a string after the value, and the numbers of "n" all fail, and the document's last
  // value is still searched to its end.
  const Case cases[] = {
      {"a key", *root.member("o"), "Bottom line", true},
      {"a nested value", *root.member("o"), "deep", true},
      {"a value", *root.member("o"), "Bottom", true},
      {"a part of a string is not the string", *root.member("o"), "line", false},
      {"a string outside the value", *root.member("o"), "after", false},
      {"numbers only", *root.member("n"), "n", false},
      {"the last value of the document", *root.member("last"), "Bottom", true},
      {"the last value of the document, absent", *root.member("last"), "x", false},
      {"a scalar string", *root.member("after"), "x", true},
      {"the root", root, "w", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.value.containsString(c.text), c.expected);
  }
}

TEST(Json, TextRunHoldsTheStringsOfAValueAndNoOthers) {
  auto doc = Json::Document::parse(
      R"({"before":"b4","n":[2449958197289549824,1.5],"o":{"Bottom line":{"k":["deep",-3]},"v":"Bottom"},"after":"x","last":{"w":"tail"}})");
  ASSERT_TRUE(doc);
  auto root = doc->root();
  // Each run is a view into the parsed text that spans the value's strings, keys included.
  auto o = root.member("o")->textRun(), last = root.member("last")->textRun();
  for (std::string_view text : {"Bottom line", "k", "deep", "v", "Bottom"}) EXPECT_NE(o.find(text), o.npos) << text;
  for (std::string_view text : {"b4", "after", "x", "tail"}) EXPECT_EQ(o.find(text), o.npos) << text;
  // An array holding only numbers has no strings, so its run is empty.
  EXPECT_TRUE(root.member("n")->textRun().empty());
  // The document's last strings: the run stops at the end of the last one.
  EXPECT_TRUE(last.ends_with("tail"));
  EXPECT_TRUE(root.textRun().ends_with("tail"));
  // Two runs and all between them form one stretch.
  std::string_view joined(o.data(), static_cast<std::size_t>(last.data() + last.size() - o.data()));
  EXPECT_NE(joined.find("after"), joined.npos);
  EXPECT_EQ(joined.find("b4"), joined.npos);
}

TEST(Json, MemberKeysMatchExactlyWhateverTheirLength) {
  // Key lengths 1, 3, 4, 7, 8, 9 and 17 fall below, on and past 4 and 8 bytes.
  const std::string keys[] = {"a", "abc", "abcd", "abcdefg", "abcdefgh", "abcdefghi", "abcdefghijklmnopq"};
  std::string text = "{";
  // The result is {"a":0,"abc":1,...}, so each key's value is its index.
  for (std::size_t i = 0; i < std::size(keys); ++i) text += (i ? ",\"" : "\"") + keys[i] + "\":" + std::to_string(i);
  text += "}";
  auto doc = Json::Document::parse(text);
  ASSERT_TRUE(doc);
  for (std::size_t i = 0; i < std::size(keys); ++i) {
    const std::string& key = keys[i];
    SCOPED_TRACE(key);
    EXPECT_EQ(doc->root().int64(key), static_cast<std::int64_t>(i));
    // Each key is tried with its first, middle and last byte changed. For "a", all three positions
    // are 0.
    for (std::size_t at : {std::size_t{0}, key.size() / 2, key.size() - 1}) {
      std::string near = key;
      near[at] = 'Z';
      EXPECT_FALSE(doc->root().member(near)) << near;
    }
    // The key with a byte appended, and with its first byte removed, must not match either.
    EXPECT_FALSE(doc->root().member(key + "x"));
    EXPECT_FALSE(doc->root().member(key.substr(1)));
  }
  // Keys fixed when compiling take their own comparison; the same lengths, and near misses in the
  // first, middle and last byte.
  auto [a, abc, abcd, abcdefg, abcdefgh, abcdefghi, longest] =
      doc->root().pick<"a", "abc", "abcd", "abcdefg", "abcdefgh", "abcdefghi", "abcdefghijklmnopq">();
  std::optional<Json::Value> found[] = {a, abc, abcd, abcdefg, abcdefgh, abcdefghi, longest};
  for (std::size_t i = 0; i < std::size(found); ++i) EXPECT_EQ(found[i]->asInt64(), static_cast<std::int64_t>(i));
  // Eight near misses, each differing from a real key in a single byte.
  auto [z1, z2, z3, z4, z5, z6, z7, z8] = doc->root().pick<"Z", "abZ", "aZcd", "abcZefg", "Zbcdefgh", "abcdZfghi",
                                                            "abcdefghZjklmnopq", "abcdefghijklmnopZ">();
  for (const auto& miss : {z1, z2, z3, z4, z5, z6, z7, z8}) EXPECT_FALSE(miss);
}

// Text long enough to cross the writer's word-at-a-time scan and its rounds of reserved room:
// every escape kind, at every offset, with non-ASCII before and after.
TEST(Json, WrittenStringsRoundTripWhateverTheirEscapes) {
  std::string text;
  // Each round has 0 to 8 'a's, so the escapable bytes shift across word offsets. Every third
  // round adds a two-byte and a four-byte character.
  for (int round = 0; round < 40; ++round) {
    text += std::string(static_cast<std::size_t>(round % 9), 'a');
    text += "\"\\/\b\f\n\r\t\x01\x1f";
    text += round % 3 == 0 ? "é😀" : "";
  }
  text += std::string(300, '"');  // far more escapes than the room first reserved for them
  for (bool slashes : {false, true}) {
    SCOPED_TRACE(slashes);
    auto written = Json::write(Json::Node(text), {.escapeSlashes = slashes});
    ASSERT_TRUE(written);
    // No raw newline in the output shows that every control byte was escaped.
    EXPECT_EQ(written->find('\n'), std::string::npos);
    auto reread = Json::Document::parse(*written);
    ASSERT_TRUE(reread);
    EXPECT_EQ(reread->root().asString(), text);
  }
  // Invalid UTF-8 late in a long text fails the whole write, not just the tail.
  EXPECT_EQ(Json::write(Json::Node(std::string(5000, 'x') + "\xE2\x82")).error(), Json::WriteError::invalidUTF8);
}

TEST(Json, StreamWriterWritesWhatTheTreeWriterWrites) {
  for (bool pretty : {false, true}) {
    SCOPED_TRACE(pretty);
    // Keys are given in raw byte order ("a\"b" < "list" < "z"), as the stream writer requires. The
    // tree lists them in another order, and write sorts them.
    Json::StreamWriter out({.pretty = pretty});
    out.beginObject();
    out.key("a\"b");  // escaped in the output; still compared by its own bytes
    out.integer(-3);
    out.key("list");
    out.beginArray();
    out.boolean(true);
    out.null();
    out.number(0.5);
    out.beginObject();
    out.endObject();
    out.endArray();
    out.key("z");
    out.string("é/");
    out.endObject();
    Json::Node tree = Json::Object{
        {"z", "é/"}, {"a\"b", -3}, {"list", Json::Array{true, nullptr, 0.5, Json::Object{}}}};
    // finish is called on an rvalue, so the writer is consumed by it.
    EXPECT_EQ(std::move(out).finish(), Json::write(tree, {.pretty = pretty}));
  }
}

// The writer reads a text in steps of 16, 8 or 4 bytes, the last step overlapping the one before
// it; a byte that needs an escape, or a non-ASCII one, must be found wherever it falls.
TEST(Json, WriterFindsEveryEscapeWhereverItFalls) {
  // Each special gives its bytes and the text expected without and with slash escaping. An empty
  // expectation means the write must fail. 0x7F and é pass through unchanged, and a lone 0xC3 is
  // invalid.
  struct Special {
    std::string_view bytes, written, slashWritten;
  };
  const Special specials[] = {
      {"\"", "\\\"", "\\\""}, {"\\", "\\\\", "\\\\"}, {"\x01", "\\u0001", "\\u0001"},
      {"\x1f", "\\u001f", "\\u001f"}, {"\n", "\\n", "\\n"}, {"/", "/", "\\/"},
      {"\x7f", "\x7f", "\x7f"}, {"é", "é", "é"}, {"\xC3", "", ""},
  };
  // Lengths 1 to 40, each special at every position, both slash modes.
  for (std::size_t length = 1; length <= 40; ++length) {
    for (std::size_t at = 0; at < length; ++at) {
      for (const Special& special : specials) {
        std::string text(length, 'a');
        text.replace(at, 1, special.bytes);
        for (bool slashes : {false, true}) {
          SCOPED_TRACE(::testing::PrintToString(text) + (slashes ? " escaping slashes" : ""));
          auto written = Json::write(Json::Node(text), {.escapeSlashes = slashes});
          std::string_view expected = slashes ? special.slashWritten : special.written;
          if (expected.empty()) {
            ASSERT_FALSE(written);
            continue;
          }
          std::string whole = "\"" + std::string(at, 'a') + std::string(expected) +
                              std::string(length - at - 1, 'a') + "\"";
          ASSERT_EQ(written, whole);
          // As a key, and as a member written in one step, the same bytes.
          Json::StreamWriter out({.escapeSlashes = slashes});
          out.beginObject();
          // The same text as both key and value must be escaped the same way in each place.
          out.member(text, text);
          out.endObject();
          ASSERT_EQ(std::move(out).finish(), "{" + whole + ":" + whole + "}");
        }
      }
    }
  }
}

// member(key, text) is key(key) then string(text), whatever either needs.
TEST(Json, StreamWriterMemberIsKeyThenString) {
  // member must produce the same output as key followed by string, including escapes and an empty
  // value.
  Json::StreamWriter out;
  out.beginObject();
  out.member("a", "plain");
  out.member("b\"", "quoted \" and é");
  out.key("c");
  out.beginArray();
  out.endArray();
  out.member("d", "");
  out.endObject();
  EXPECT_EQ(std::move(out).finish(), R"({"a":"plain","b\"":"quoted \" and é","c":[],"d":""})");

  // Misuse of member must give the misuse error. This covers keys out of order, the same escaped
  // key twice (compared by raw bytes), member inside an array, member while a key awaits its
  // value, and member at the top level.
  const std::pair<const char*, void (*)(Json::StreamWriter&)> misuse[] = {
      {"out of order", [](Json::StreamWriter& w) { w.beginObject(); w.member("b", "x"); w.member("a", "y"); w.endObject(); }},
      {"after an escaped key", [](Json::StreamWriter& w) { w.beginObject(); w.member("b\n", "x"); w.member("b\n", "y"); w.endObject(); }},
      {"in an array", [](Json::StreamWriter& w) { w.beginArray(); w.member("a", "x"); w.endArray(); }},
      {"after a key", [](Json::StreamWriter& w) { w.beginObject(); w.key("a"); w.member("b", "x"); w.endObject(); }},
      {"at the top level", [](Json::StreamWriter& w) { w.member("a", "x"); }},
  };
  for (const auto& [name, steps] : misuse) {
    SCOPED_TRACE(name);
    Json::StreamWriter w;
    steps(w);
    EXPECT_EQ(std::move(w).finish(), std::unexpected(Json::WriteError::misuse));
  }
  Json::StreamWriter invalid;
  invalid.beginObject();
  // Invalid UTF-8 in a member's value gives invalidUTF8 instead of misuse.
  invalid.member("a", "\xFF");
  invalid.endObject();
  EXPECT_EQ(std::move(invalid).finish(), std::unexpected(Json::WriteError::invalidUTF8));
}

TEST(Json, StreamWriterMisuseIsAnError) {
  using Steps = void (*)(Json::StreamWriter&);
  struct Case {
    const char* name;
    Steps steps;
    Json::WriteError error;
  };
  // Every rule of the writer's sequence is covered, along with the two content errors: a key that
  // is not UTF-8 and a number that is not finite.
  const Case cases[] = {
      {"keys out of order", [](Json::StreamWriter& w) { w.beginObject(); w.key("b"); w.null(); w.key("a"); w.null(); w.endObject(); },
       Json::WriteError::misuse},
      {"a repeated key", [](Json::StreamWriter& w) { w.beginObject(); w.key("a"); w.null(); w.key("a"); w.null(); w.endObject(); },
       Json::WriteError::misuse},
      {"a value without its key", [](Json::StreamWriter& w) { w.beginObject(); w.integer(1); w.endObject(); },
       Json::WriteError::misuse},
      {"a key in an array", [](Json::StreamWriter& w) { w.beginArray(); w.key("a"); w.endArray(); },
       Json::WriteError::misuse},
      {"a key without its value", [](Json::StreamWriter& w) { w.beginObject(); w.key("a"); w.endObject(); },
       Json::WriteError::misuse},
      {"a container left open", [](Json::StreamWriter& w) { w.beginArray(); }, Json::WriteError::misuse},
      {"the wrong closing", [](Json::StreamWriter& w) { w.beginArray(); w.endObject(); }, Json::WriteError::misuse},
      {"two top-level values", [](Json::StreamWriter& w) { w.null(); w.null(); }, Json::WriteError::misuse},
      {"nothing written", [](Json::StreamWriter&) {}, Json::WriteError::misuse},
      {"an invalid key", [](Json::StreamWriter& w) { w.beginObject(); w.key("\xC3"); w.null(); w.endObject(); },
       Json::WriteError::invalidUTF8},
      {"infinity", [](Json::StreamWriter& w) { w.number(INFINITY); }, Json::WriteError::invalidNumber},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Json::StreamWriter out;
    c.steps(out);
    auto written = std::move(out).finish();
    ASSERT_FALSE(written) << *written;
    EXPECT_EQ(written.error(), c.error);
  }
  // Deeper than the writer's fixed levels: still balanced and in order.
  Json::StreamWriter deep;
  // Twenty nested objects, each with one key "k" and the next object as its value.
  for (int i = 0; i < 20; ++i) {
    deep.beginObject();
    deep.key("k");
  }
  deep.null();
  for (int i = 0; i < 20; ++i) deep.endObject();
  auto written = std::move(deep).finish();
  ASSERT_TRUE(written);
  // Each level adds {"k":} (6 bytes), so 20 × 6 plus "null" (4) gives 124.
  EXPECT_EQ(written->size(), 20 * std::string_view(R"({"k":})").size() + 4);
}

TEST(Json, AnyKeySeesEveryKeyAndNoStringValue) {
  auto doc = Json::Document::parse(
      R"({"a":"value","b":[1,"inArray",{"c":{"d":[[{"e":2.5}]]}},-1],"f":{},"g":[],"h":{"i":"j"}})");
  ASSERT_TRUE(doc);
  std::vector<std::string_view> keys;
  // The callback returns false each time, so every key is visited: depth-first, in text order,
  // through arrays. String values such as "value", "inArray" and "j" are never passed.
  EXPECT_FALSE(doc->root().anyKey([&](std::string_view key) {
    keys.push_back(key);
    return false;
  }));
  EXPECT_EQ(keys, (std::vector<std::string_view>{"a", "b", "c", "d", "e", "f", "g", "h", "i"}));
  // The search stops with true once the callback accepts a key.
  EXPECT_TRUE(doc->root().anyKey([](std::string_view key) { return key == "e"; }));
  EXPECT_FALSE(doc->root().anyKey([](std::string_view key) { return key == "j" || key == "value"; }));

  // As deep as a document may nest: objects and arrays taking turns, the key at the bottom.
  auto nestedText = [](std::size_t depth) {
    // Builds depth containers in all: depth - 1 wrappers alternating between {"k": and [, then
    // {"last":0} innermost. The closers are emitted in reverse with the same parity, so each one
    // matches its opener.
    std::string text;
    for (std::size_t i = 0; i + 1 < depth; ++i) text += i % 2 ? "[" : R"({"k":)";
    text += R"({"last":0})";
    for (std::size_t i = depth - 1; i-- > 0;) text += i % 2 ? "]" : "}";
    return text;
  };
  // Starts one past maxDepth and steps down until the parse succeeds. The deepest accepted text
  // must lie within one level of maxDepth.
  std::size_t depth = Json::maxDepth + 1;
  while (!Json::Document::parse(nestedText(depth))) --depth;
  EXPECT_GE(depth, Json::maxDepth - 1);
  EXPECT_LE(depth, Json::maxDepth);
  auto nested = Json::Document::parse(nestedText(depth));
  // anyKey must still reach the key at the very bottom of the deepest document.
  EXPECT_TRUE(nested->root().anyKey([](std::string_view key) { return key == "last"; }));
}

// Short texts and long ones, both copied whole when they need no escape and checked along the
// escaping path otherwise: every malformed form is refused, the edges of the valid ranges accepted.
TEST(Json, WriteChecksUTF8WhateverTheLength) {
  // Each case has its bytes and whether they are valid UTF-8.
  struct Case {
    const char* bytes;
    bool valid;
  };
  const Case cases[] = {
      {"\xC2\x80", true},           {"\xDF\xBF", true},          {"\xE0\xA0\x80", true},
      {"\xED\x9F\xBF", true},       {"\xEE\x80\x80", true},      {"\xF0\x90\x80\x80", true},
      {"\xF4\x8F\xBF\xBF", true},   {"\xC0\x80", false},         {"\xC1\xBF", false},
      {"\xE0\x9F\xBF", false},      {"\xED\xA0\x80", false},     {"\xF0\x8F\xBF\xBF", false},
      {"\xF4\x90\x80\x80", false},  {"\xF5\x80\x80\x80", false}, {"\xFF", false},
      {"\x80", false},              {"\xC3", false},             {"\xE2\x82", false},
      {"\xF0\x9F\x98", false},      {"\xC3\x28", false},
  };
  for (const Case& c : cases) {
    // With no padding the text is short. 1000 trailing bytes make it long, so both lengths must
    // give the same verdict.
    for (std::size_t padding : {0, 1000}) {
      std::string text = "a" + std::string(c.bytes) + std::string(padding, 'z');
      SCOPED_TRACE(::testing::PrintToString(text.substr(0, 8)) + " + " + std::to_string(padding));
      EXPECT_EQ(Json::write(Json::Node(text)).has_value(), c.valid);
    }
  }
}

// Random texts of every length around the writer's 16-byte steps and its rounds of reserved room: valid ones come back unchanged, one bad sequence anywhere fails the write.
TEST(Json, RandomTextsRoundTripOrFailWhole) {
  // The valid pieces mix ASCII, bytes that need escapes, and characters of two, three and four
  // bytes. Each invalid piece is malformed by itself.
  const std::string_view valid[] = {"a", "Z", " ", "/", "\"", "\\", "\n", "\x01", "\x1f", "\x7f", "é", "€", "😀", "\xEF\xBF\xBF"};
  const std::string_view invalid[] = {"\xFF", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE2\x82"};
  // The fixed seed makes every run build the same texts.
  std::mt19937 random(1212);
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    std::size_t pieces = random() % 400;
    for (std::size_t i = 0; i < pieces; ++i) text += valid[random() % std::size(valid)];
    bool broken = random() % 4 == 0;
    // About a quarter of the texts get one invalid piece at a random byte offset.
    if (broken) text.insert(text.size() ? random() % text.size() : 0, invalid[random() % std::size(invalid)]);
    // Wherever the bad sequence lands, inside a character too, the text is no longer valid UTF-8.
    if (broken) {
      EXPECT_FALSE(Json::write(Json::Node(text)).has_value());
      continue;
    }
    for (bool slashes : {false, true}) {
      auto written = Json::write(Json::Node(text), {.escapeSlashes = slashes});
      ASSERT_TRUE(written) << round;
      auto reread = Json::Document::parse(*written);
      ASSERT_TRUE(reread) << *written;
      // Valid texts must read back byte for byte after writing, with slashes escaped or not.
      ASSERT_EQ(reread->root().asString(), text);
    }
  }
}
