#include "Platform/Json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

TEST(Json, ParseRejectsWhatIsNotStrictJSON) {
  struct Case {
    std::string text;
    Json::ParseError error;
  };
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
  auto doc = Json::Document::parse(
      R"({"s":"text","i":-7,"u":18446744073709551615,"f":1.5,"whole":2.0,"b":true,"n":null,"o":{"k":1},"a":[1,"x"],"d":1,"d":2})");
  ASSERT_TRUE(doc);
  auto root = doc->root();
  EXPECT_EQ(root.string("s"), "text");
  EXPECT_EQ(root.string("i"), std::nullopt);
  EXPECT_EQ(root.int64("i"), -7);
  EXPECT_EQ(root.int64("u"), std::nullopt);  // beyond int64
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
  EXPECT_EQ(root.int64("d"), 2);  // the last duplicate wins
  EXPECT_FALSE(root.string("s")->empty());
  EXPECT_FALSE(root.array("a")->member("x"));  // not an object
}

TEST(Json, IterationKeepsDocumentOrderAndDuplicates) {
  auto doc = Json::Document::parse(R"({"b":[3,1,2],"a":{},"b":null})");
  ASSERT_TRUE(doc);
  std::vector<std::string> keys;
  for (auto member : doc->root().members()) keys.emplace_back(member.key);
  EXPECT_EQ(keys, (std::vector<std::string>{"b", "a", "b"}));
  std::vector<std::int64_t> numbers;
  auto first = (*doc->root().members().begin()).value;
  for (auto element : first.elements()) numbers.push_back(*element.asInt64());
  EXPECT_EQ(numbers, (std::vector<std::int64_t>{3, 1, 2}));
  int none = 0;
  for ([[maybe_unused]] auto element : doc->root().elements()) ++none;  // an object has no elements
  EXPECT_EQ(none, 0);
}

TEST(Json, ParsePaddedReadsInPlace) {
  std::string text = R"({"k":"v"})";
  text.reserve(text.size() + Json::padding);
  auto doc = Json::Document::parsePadded(text);
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->root().string("k"), "v");
}

TEST(Json, WriteSortsKeysAndEscapesExactly) {
  Json::Object nested{{"z", 1}, {"a", Json::Array{true, nullptr, 2.5}}};
  Json::Node node = Json::Object{
      {"url", "https://a.example/p?q=1"}, {"b", std::move(nested)}, {"text", "é \"q\" \\ \n\t\x01"}};
  EXPECT_EQ(Json::write(node).value(),
            R"({"b":{"a":[true,null,2.5],"z":1},"text":"é \"q\" \\ \n\t\u0001","url":"https://a.example/p?q=1"})");
  EXPECT_EQ(Json::write(Json::Node("a/b"), {.escapeSlashes = true}).value(), R"("a\/b")");
  EXPECT_EQ(Json::write(Json::Object{{"k", Json::Array{1, 2}}, {"e", Json::Object{}}}, {.pretty = true}).value(),
            "{\n  \"e\" : {},\n  \"k\" : [\n    1,\n    2\n  ]\n}");
}

TEST(Json, WriteNumbersRoundTripAndFailuresAreValues) {
  EXPECT_EQ(Json::write(Json::Node(0.1)).value(), "0.1");
  EXPECT_EQ(Json::write(Json::Node(std::int64_t{-9007199254740993})).value(), "-9007199254740993");
  EXPECT_EQ(Json::write(Json::Node(std::nan(""))).error(), Json::WriteError::invalidNumber);
  EXPECT_EQ(Json::write(Json::Array{"ok", "\xFF"}).error(), Json::WriteError::invalidUTF8);
  EXPECT_EQ(Json::write(Json::Object{{"\xC3", 1}}).error(), Json::WriteError::invalidUTF8);
}

TEST(Json, ValueRoundTripsThroughNodeWithSortedKeys) {
  auto doc = Json::Document::parse(R"({"b":[1,{"y":2,"x":"\u00e9"}],"a":-1.25,"b2":false})");
  ASSERT_TRUE(doc);
  EXPECT_EQ(Json::write(Json::toNode(doc->root())).value(), R"({"a":-1.25,"b":[1,{"x":"é","y":2}],"b2":false})");
  EXPECT_EQ(doc->root().toJSON(), R"({"b":[1,{"y":2,"x":"é"}],"a":-1.25,"b2":false})");
}

TEST(Json, PickReadsSeveralMembersInOnePass) {
  auto doc = Json::Document::parse(R"({"a":1,"b":"x","a":2,"c":null})");
  ASSERT_TRUE(doc);
  auto [a, b, missing, c] = doc->root().pick({"a", "b", "missing", "c"});
  EXPECT_EQ(a->asInt64(), 2);  // the last duplicate wins, as with member()
  EXPECT_EQ(b->asString(), "x");
  EXPECT_FALSE(missing);
  EXPECT_TRUE(c && c->isNull());
  auto [none] = doc->root().member("b")->pick({"b"});  // not an object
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

TEST(Json, MemberKeysMatchExactlyWhateverTheirLength) {
  const std::string keys[] = {"a", "abc", "abcd", "abcdefg", "abcdefgh", "abcdefghi", "abcdefghijklmnopq"};
  std::string text = "{";
  for (std::size_t i = 0; i < std::size(keys); ++i) text += (i ? ",\"" : "\"") + keys[i] + "\":" + std::to_string(i);
  text += "}";
  auto doc = Json::Document::parse(text);
  ASSERT_TRUE(doc);
  for (std::size_t i = 0; i < std::size(keys); ++i) {
    const std::string& key = keys[i];
    SCOPED_TRACE(key);
    EXPECT_EQ(doc->root().int64(key), static_cast<std::int64_t>(i));
    for (std::size_t at : {std::size_t{0}, key.size() / 2, key.size() - 1}) {
      std::string near = key;
      near[at] = 'Z';
      EXPECT_FALSE(doc->root().member(near)) << near;
    }
    EXPECT_FALSE(doc->root().member(key + "x"));
    EXPECT_FALSE(doc->root().member(key.substr(1)));
  }
}
