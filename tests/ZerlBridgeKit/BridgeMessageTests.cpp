/*
 * Exercises BridgeMessage::parse, which turns one JSON frame into a typed message or a Refusal,
 * along with the sign-in key scan, request-URL query clean-up, the web URL rule and canonicalData
 * output. Nearly every test is a table of Case structs walked in a loop, with SCOPED_TRACE naming
 * the row so a failing expectation points at it. The helpers url, scan and canonical fail the test
 * when an input the test assumed valid does not parse. The expected values fix the contract: the
 * order of checks, fallbacks for optional keys of the wrong kind, size and length limits, and the
 * key order of stored data.
 */
#include "ZerlBridgeKit/BridgeMessage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include <random>
#include <string>
#include <vector>

namespace {

using Refusal = BridgeMessage::Refusal;

// Use only for URLs the test knows are valid. value() throws on a parse failure, and gtest reports
// that as a failed test instead of letting an empty URL into an expectation.
Platform::URL url(std::string_view text) { return Platform::URL::parse(text).value(); }

std::string refusalName(const std::expected<BridgeMessage, Refusal>& result) {
  // Folding the result into one string lets a single EXPECT_EQ check both acceptance and the exact
  // refusal. "accepted" cannot be mistaken for a reason, since each expected reason in these
  // tables begins with "refused: ".
  return result ? std::string("accepted") : result.error().reason();
}

// A JSON string literal holding text (which must need no escapes).
std::string quotedJSON(std::string_view text) { return "\"" + std::string(text) + "\""; }

// --- Refusal texts --------------------------------------------------------------------------

TEST(BridgeMessageRefusal, ReasonRendersEachCaseWithEscapedText) {
  struct Case {
    Refusal refusal;
    std::string reason;
  };
  const Case cases[] = {
      {Refusal::missing("type"), R"(refused: missing("type"))"},
      {Refusal::missing("folders.name"), R"(refused: missing("folders.name"))"},
      {Refusal::unknownType("ping"), R"(refused: unknownType("ping"))"},
      {Refusal::unknownSite("myspace"), R"(refused: unknownSite("myspace"))"},
      {Refusal::unknownType(""), R"(refused: unknownType(""))"},
      {Refusal::notJSON(), "refused: notJSON"},
      {Refusal::carriesSignIn(), "refused: carriesSignIn"},
      {Refusal::badURL(), "refused: badURL"},
      {Refusal::tooLarge(), "refused: tooLarge"},
      {Refusal::unknownType(R"(a"b\c)"), R"(refused: unknownType("a\"b\\c"))"},
      {Refusal::unknownSite("line\nbreak\ttab\r"), R"(refused: unknownSite("line\nbreak\ttab\r"))"},
      {Refusal::unknownType(std::string("nul\0esc\x1b del\x7f", 13)), R"(refused: unknownType("nul\u0000esc\u001b del\u007f"))"},
      {Refusal::unknownType("c1\xC2\x85"), R"(refused: unknownType("c1\u0085"))"},
      {Refusal::unknownSite("Zürich 🎉"), R"(refused: unknownSite("Zürich 🎉"))"},
  };
  for (const auto& c : cases) {
    // The expected text doubles as the trace label, so a failing row is identified by what it
    // should have rendered.
    SCOPED_TRACE(c.reason);
    EXPECT_EQ(c.refusal.reason(), c.reason);
  }
}

// --- Bytes that are not a JSON object -------------------------------------------------------

TEST(BridgeMessageParse, RefusesBytesThatAreNotAJSONObject) {
  struct Case {
    std::string name;
    std::string bytes;
  };
  // Every row must refuse as notJSON. The rows cover empty input, non-object roots, truncated or
  // trailing text, malformed UTF-8 and lone surrogate escapes, and raw control characters. They
  // also cover numbers no 64-bit integer or double can hold, deep nesting, a byte-order mark,
  // single quotes and comments. The nesting row puts 1100 opening and 1100 closing brackets in the
  // value of key a.
  const std::vector<Case> cases = {
      {"empty frame", ""},
      {"white space only", "  \n"},
      {"null", "null"},
      {"top-level array", R"([{"type":"hello"}])"},
      {"bare string", R"("hello")"},
      {"bare number", "42"},
      {"truncated object", R"({"type":"hello")"},
      {"trailing garbage", R"({"type":"hello"} x)"},
      {"two objects", R"({"type":"hello"}{"type":"hello"})"},
      {"invalid UTF-8 in a value", "{\"type\":\"hello\",\"extensionVersion\":\"\xC3\x28\"}"},
      {"invalid UTF-8 in a key", "{\"type\":\"hello\",\"\xFF\":1}"},
      {"overlong UTF-8", "{\"type\":\"hello\",\"a\":\"\xC0\xAF\"}"},
      {"lone high surrogate escape", R"({"type":"hello","extensionVersion":"\ud800"})"},
      {"lone low surrogate escape", R"({"type":"hello","extensionVersion":"\udc00x"})"},
      {"raw control character in a string", "{\"type\":\"hello\",\"a\":\"\x01\"}"},
      {"integer of 2^64", R"({"type":"hello","protocol":18446744073709551616})"},
      {"double out of range", R"({"type":"hello","protocol":1e400})"},
      {"nesting beyond the parser's depth", R"({"type":"hello","a":)" + std::string(1100, '[') +
                                                std::string(1100, ']') + "}"},
      {"byte-order mark", "\xEF\xBB\xBF{\"type\":\"hello\"}"},
      {"single quotes", "{'type':'hello'}"},
      {"comment", R"({"type":"hello"} // hi)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The explicit std::string_view conversion sends every row through the view form of parse, the
    // same form the padding test compares with the std::string form.
    EXPECT_EQ(refusalName(BridgeMessage::parse(std::string_view(c.bytes))), "refused: notJSON");
  }
}

// This contrasts with the notJSON rows: 2^64 - 1 and 1e308 are still representable, so the frame
// parses. protocol then falls back to 0, the same fallback the out-of-range 2^63 gets in the
// fallback test. The unknown key x is ignored.
TEST(BridgeMessageParse, AcceptsNumbersAtTheEdgesOfRange) {
  // Large but representable numbers in ignored or fallback keys do not refuse the message.
  auto hello = BridgeMessage::parse(R"({"type":"hello","protocol":18446744073709551615,"x":1e308})");
  // The streamed reason is evaluated only when the assertion fails, so error() is read only from a
  // refused result. ASSERT also stops the test before std::get could touch a missing value.
  ASSERT_TRUE(hello) << hello.error().reason();
  // std::get throws std::bad_variant_access if parse produced some other kind, and gtest reports
  // that as a failure.
  EXPECT_EQ(std::get<BridgeMessage::Hello>(hello->kind).protocolVersion, 0);
}

// --- Steps in order: the first failing one decides --------------------------------------------

TEST(BridgeMessageParse, TheFirstFailingStepDecidesTheRefusal) {
  struct Case {
    std::string json;
    std::string reason;
  };
  // These rows pin the order of checks. The sign-in scan runs before type is read, so a numeric
  // type or the unknown type ping still reports carriesSignIn. A type that is absent, null or not
  // a string counts as missing. A string type must match a known type exactly, with no case
  // folding or trimming. In save, the url check comes first, and an absent url reports badURL
  // rather than missing. In folders, elements are checked in order: id, then name, then kind.
  const Case cases[] = {
      {R"({"token":"t"})", "refused: carriesSignIn"},
      {R"({"type":"ping","session":"s"})", "refused: carriesSignIn"},
      {R"({"type":5,"cookies":[]})", "refused: carriesSignIn"},
      {R"({"id":"7"})", R"(refused: missing("type"))"},
      {R"({"type":null})", R"(refused: missing("type"))"},
      {R"({"type":["hello"]})", R"(refused: missing("type"))"},
      {R"({"type":"ping","id":"1"})", R"(refused: unknownType("ping"))"},
      {R"({"type":"Hello"})", R"(refused: unknownType("Hello"))"},
      {R"({"type":"hello "})", R"(refused: unknownType("hello "))"},
      {R"({"type":"say \"hi\""})", R"(refused: unknownType("say \"hi\""))"},
      // Within a page: site, then list, then the request URL, then the body, then its size.
      {R"({"type":"page"})", R"(refused: missing("site"))"},
      {R"({"type":"page","site":"myspace"})", R"(refused: unknownSite("myspace"))"},
      {R"({"type":"page","site":"X","list":"l"})", R"(refused: unknownSite("X"))"},
      {R"({"type":"page","site":"x","requestURL":"http://x.com/"})", R"(refused: missing("list"))"},
      {R"({"type":"page","site":"x","list":"l","requestURL":"http://x.com/"})", "refused: badURL"},
      {R"({"type":"page","site":"x","list":"l","requestURL":"https://x.com/"})", R"(refused: missing("body"))"},
      // Within a save: the url before everything else, then pageURL before mediaURL.
      {R"({"type":"save","pageURL":null,"title":5})", "refused: badURL"},
      {R"({"type":"save","url":"https://a.com","mediaURL":"nope"})", "refused: badURL"},
      // Within folders: site, then the array, then each element in order.
      {R"({"type":"folders","folders":"x"})", R"(refused: missing("site"))"},
      {R"({"type":"folders","site":"x"})", R"(refused: missing("folders"))"},
      {R"({"type":"folders","site":"x","folders":[{"id":"a","name":"A","kind":"board"},{"name":""}]})",
       R"(refused: missing("folders.id"))"},
      {R"({"type":"folders","site":"x","folders":[{"id":"a","kind":"nope"}]})", R"(refused: missing("folders.name"))"},
  };
  // In the page rows, site is matched with its letter case as written, so X is unknown while x is
  // known. The http request URL is refused only once list is present, so each row isolates a
  // single step.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(refusalName(BridgeMessage::parse(c.json)), c.reason);
  }
}

// --- Every key of the wrong JSON kind ---------------------------------------------------------

TEST(BridgeMessageParse, KeysOfTheWrongJSONKindAreRefused) {
  // One sample of each JSON kind goes into every key's hole in turn, including an empty and a
  // non-empty string, and arrays holding a string and a number.
  const std::vector<std::string> values = {"null", "true", "1", "1.5", "[]", "{}", R"(["a"])", R"([1])", R"("")", R"("ok")"};
  struct Case {
    std::string messageWithHole;  // "@" stands for the value under test
    std::string reason;
    std::vector<std::string> accepted;  // the values of `values` this key takes
    bool stringsAreOtherCases = false;  // unknownType and unknownSite cover strings
  };
  // Each key takes only its listed values and refuses all others with its own reason. String
  // values are skipped for type and site, where any string is judged by name instead. folders.kind
  // and the URL keys accept none of the samples, since "ok" is neither a folder kind nor a web
  // URL. name, body and state take the empty string, while id and folderID need a non-empty one,
  // and itemIDs refuses [1]. Unlike title, a present pageURL or mediaURL of the wrong kind, even
  // null, refuses the save.
  const Case cases[] = {
      {R"({"type":@})", R"(refused: missing("type"))", {}, true},
      {R"({"type":"folders","site":@,"folders":[]})", R"(refused: missing("site"))", {}, true},
      {R"({"type":"folders","site":"x","folders":@})", R"(refused: missing("folders"))", {"[]"}},
      {R"({"type":"folders","site":"x","folders":[{"id":@,"name":"n","kind":"board"}]})",
       R"(refused: missing("folders.id"))", {R"("ok")"}},
      {R"({"type":"folders","site":"x","folders":[{"id":"i","name":@,"kind":"board"}]})",
       R"(refused: missing("folders.name"))", {R"("")", R"("ok")"}},
      {R"({"type":"folders","site":"x","folders":[{"id":"i","name":"n","kind":@}]})",
       R"(refused: missing("folders.kind"))", {}},
      {R"({"type":"page","site":"x","list":@,"requestURL":"https://x.com/i","body":"b"})",
       R"(refused: missing("list"))", {R"("ok")"}},
      {R"({"type":"page","site":"x","list":"l","requestURL":@,"body":"b"})", "refused: badURL", {}},
      {R"({"type":"capture","site":"x","list":"l","requestURL":"https://x.com/i","body":@})",
       R"(refused: missing("body"))", {R"("")", R"("ok")"}},
      {R"({"type":"save","url":@})", "refused: badURL", {}},
      {R"({"type":"save","url":"https://a.com","pageURL":@})", "refused: badURL", {}},
      {R"({"type":"save","url":"https://a.com","mediaURL":@})", "refused: badURL", {}},
      {R"({"type":"membership","site":"x","folderID":@,"itemIDs":[]})", R"(refused: missing("folderID"))",
       {R"("ok")"}},
      {R"({"type":"membership","site":"x","folderID":"f","itemIDs":@})", R"(refused: missing("itemIDs"))",
       {"[]", R"(["a"])"}},
      {R"({"type":"status","site":"x","state":@})", R"(refused: missing("state"))", {R"("")", R"("ok")"}},
  };
  for (const auto& c : cases) {
    for (const auto& value : values) {
      if (c.stringsAreOtherCases && value.starts_with('"')) continue;
      std::string json = c.messageWithHole;
      // Each template holds exactly one @, so replacing the first occurrence fills the whole hole.
      json.replace(json.find('@'), 1, value);
      SCOPED_TRACE(json);
      bool accepted = std::ranges::find(c.accepted, value) != c.accepted.end();
      // A value missing from accepted must give exactly this key's reason, which ties the refusal
      // to this key and not to a later step.
      EXPECT_EQ(refusalName(BridgeMessage::parse(json)), accepted ? "accepted" : c.reason);
    }
  }
}

// Optional keys of the wrong kind do not refuse. The message parses and the key takes its default,
// checked by comparing the whole expected message.
TEST(BridgeMessageParse, OptionalKeysOfTheWrongJSONKindFallBack) {
  const std::vector<std::string> nonStrings = {"null", "true", "1", "1.5", "[]", "{}"};
  // 1.5 and 2e0 both fall back, even though 2e0 equals 2. A quoted number stays a string, and 2^63
  // is one past the signed 64-bit maximum.
  const std::vector<std::string> nonIntegers = {"null", "true", "1.5", "2e0", "[]", "{}", R"("7")",
                                                "9223372036854775808"};
  // Only real JSON booleans count: 0, 1 and the string "true" all fall back to false.
  const std::vector<std::string> nonBooleans = {"null", "1", "0", "[]", "{}", R"("true")"};
  struct Case {
    std::string messageWithHole;
    // Points at one of the lists above, choosing which wrong-kind samples a row tries.
    const std::vector<std::string>* values;
    BridgeMessage expected;
  };
  // The page that every page and capture row expects; status is 0 because the given value is never
  // an integer.
  const BridgePage page{BridgeSite::x, "l", url("https://x.com/i"), 0, "b"};
  // Defaults differ by key. Hello id and extensionVersion become empty strings and protocol
  // becomes 0. parentID and the status message become nullopt, folder flags become false and the
  // capture label an empty string. The Save built from url alone leaves its other fields at
  // BridgeSave's defaults.
  const Case cases[] = {
      {R"({"type":"hello","id":@})", &nonStrings, {BridgeMessage::Hello{"", 0, ""}}},
      {R"({"type":"hello","protocol":@})", &nonIntegers, {BridgeMessage::Hello{"", 0, ""}}},
      {R"({"type":"hello","extensionVersion":@})", &nonStrings, {BridgeMessage::Hello{"", 0, ""}}},
      {R"({"type":"folders","site":"x","folders":[{"id":"b","name":"B","kind":"board","parentID":@}]})", &nonStrings,
       {BridgeMessage::Folders{"", BridgeSite::x, {{"b", "B", BridgeFolder::Kind::board, std::nullopt, false, false}}}}},
      {R"({"type":"folders","site":"x","folders":[{"id":"b","name":"B","kind":"board","secret":@,"archived":@}]})",
       &nonBooleans,
       {BridgeMessage::Folders{"", BridgeSite::x, {{"b", "B", BridgeFolder::Kind::board, std::nullopt, false, false}}}}},
      {R"({"type":"page","site":"x","list":"l","requestURL":"https://x.com/i","body":"b","status":@})", &nonIntegers,
       {BridgeMessage::Page{"", page}}},
      {R"({"type":"capture","site":"x","list":"l","requestURL":"https://x.com/i","body":"b","label":@})", &nonStrings,
       {BridgeMessage::Capture{"", page, ""}}},
      {R"({"type":"status","site":"x","state":"s","message":@})", &nonStrings,
       {BridgeMessage::Status{"", BridgeSite::x, "s", std::nullopt}}},
      {R"({"type":"save","url":"https://a.com","title":@,"text":@})", &nonStrings,
       {BridgeMessage::Save{"", {.url = url("https://a.com")}}}},
  };
  for (const auto& c : cases) {
    for (const auto& value : *c.values) {
      std::string json = c.messageWithHole;
      // The secret/archived and title/text rows have two holes, both filled with the same value.
      // Searching from the start after each replacement terminates because no sample value
      // contains an @.
      for (auto at = json.find('@'); at != std::string::npos; at = json.find('@')) json.replace(at, 1, value);
      SCOPED_TRACE(json);
      auto parsed = BridgeMessage::parse(json);
      ASSERT_TRUE(parsed) << parsed.error().reason();
      EXPECT_EQ(*parsed, c.expected);
    }
  }
}

// --- Each kind's main path ---------------------------------------------------------------------

TEST(BridgeMessageParse, ParsesEachKind) {
  struct Case {
    std::string json;
    BridgeMessage expected;
  };
  // These rows show accepted shapes. A negative protocol is kept, unknown keys inside a folder are
  // ignored, and an empty folder name is allowed. The raw strings' newlines and indentation are
  // ordinary JSON white space. A page status of 2.0 falls back to 0, and the page's requestURL
  // loses its csrf_token item. A save url keeps utm_source and session untouched. Save title and
  // text are trimmed, and a white-space-only title or an empty text becomes absent.
  const Case cases[] = {
      {R"({"type":"hello","id":"h1","protocol":3,"extensionVersion":"1.2.0"})",
       {BridgeMessage::Hello{"h1", 3, "1.2.0"}}},
      {R"({"type":"hello"})", {BridgeMessage::Hello{"", 0, ""}}},
      {R"({"type":"hello","protocol":-2})", {BridgeMessage::Hello{"", -2, ""}}},
      {R"({"type":"folders","id":"f","site":"pinterest","folders":[]})",
       {BridgeMessage::Folders{"f", BridgeSite::pinterest, {}}}},
      {R"({"type":"folders","id":"f","site":"pinterest","folders":[
          {"id":"b1","name":"Boards","kind":"board","secret":true},
          {"id":"s1","name":"","kind":"section","parentID":"b1","archived":true,"extra":[1,2]},
          {"id":"c","name":"C","kind":"collection","secret":false,"archived":false},
          {"id":"k","name":"K","kind":"bookmarkFolder"}]})",
       {BridgeMessage::Folders{"f",
                               BridgeSite::pinterest,
                               {{"b1", "Boards", BridgeFolder::Kind::board, std::nullopt, true, false},
                                {"s1", "", BridgeFolder::Kind::section, "b1", false, true},
                                {"c", "C", BridgeFolder::Kind::collection, std::nullopt, false, false},
                                {"k", "K", BridgeFolder::Kind::bookmarkFolder, std::nullopt, false, false}}}}},
      {R"({"type":"page","id":"p","site":"linkedin","list":"saved","requestURL":"https://www.linkedin.com/x?start=10",
           "status":200,"body":"<html>"})",
       {BridgeMessage::Page{"p", {BridgeSite::linkedin, "saved", url("https://www.linkedin.com/x?start=10"), 200, "<html>"}}}},
      {R"({"type":"page","site":"x","list":"bookmarks","requestURL":"https://twitter.com/i/api?cursor=a&csrf_token=t",
           "status":2.0,"body":""})",
       {BridgeMessage::Page{"", {BridgeSite::x, "bookmarks", url("https://twitter.com/i/api?cursor=a"), 0, ""}}}},
      {R"({"type":"capture","id":"c","site":"vimeo","list":"likes","requestURL":"https://vimeo.com/likes","body":"{}",
           "label":"first"})",
       {BridgeMessage::Capture{"c", {BridgeSite::vimeo, "likes", url("https://vimeo.com/likes"), 0, "{}"}, "first"}}},
      {R"({"type":"save","id":"s","url":"https://example.com/a?utm_source=x&session=1","pageURL":"http://example.org/",
           "title":"  A title\n","mediaURL":"https://cdn.example.com/i.png","text":"\tSome text "})",
       {BridgeMessage::Save{"s",
                            {url("https://example.com/a?utm_source=x&session=1"), url("http://example.org/"), "A title",
                             url("https://cdn.example.com/i.png"), "Some text"}}}},
      {R"({"type":"save","url":"HTTPS://Example.COM","title":" \n\t ","text":""})",
       {BridgeMessage::Save{"", {.url = url("HTTPS://Example.COM")}}}},
      {R"({"type":"membership","id":"m7","site":"pinterest","folderID":"b1","itemIDs":["a","b"]})",
       {BridgeMessage::Membership{"m7", BridgeSite::pinterest, "b1", {"a", "b"}}}},
      {R"({"type":"membership","site":"instagram","folderID":"b1","itemIDs":[]})",
       {BridgeMessage::Membership{"", BridgeSite::instagram, "b1", {}}}},
      {R"({"type":"status","id":"st","site":"dribbble","state":"","message":"done"})",
       {BridgeMessage::Status{"st", BridgeSite::dribbble, "", "done"}}},
      {R"({"type":"status","site":"ondesign","state":"syncing"})",
       {BridgeMessage::Status{"", BridgeSite::ondesign, "syncing", std::nullopt}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    auto parsed = BridgeMessage::parse(c.json);
    ASSERT_TRUE(parsed) << parsed.error().reason();
    EXPECT_EQ(*parsed, c.expected);
  }
}

TEST(BridgeMessageParse, DuplicateKeysTakeTheLastValueAndTheScanSeesEveryOne) {
  // The checked value is the stored one, so a duplicate cannot slip anything past a check.
  auto save = BridgeMessage::parse(R"({"type":"hello","type":"save","url":"nope","url":"https://a.com/x"})");
  ASSERT_TRUE(save) << save.error().reason();
  EXPECT_EQ(std::get<BridgeMessage::Save>(save->kind).save.url, url("https://a.com/x"));
  // Swapping the two url values turns acceptance into badURL, so the position of the duplicate
  // decides, not which value is valid.
  EXPECT_EQ(refusalName(BridgeMessage::parse(R"({"type":"save","url":"https://a.com/x","url":"nope"})")),
            "refused: badURL");
  // A sign-in key hidden in a value that a later duplicate shadows is still refused.
  EXPECT_EQ(refusalName(BridgeMessage::parse(R"({"type":"hello","x":{"Cookie":"c"},"x":1})")),
            "refused: carriesSignIn");
}

TEST(BridgeMessageParse, PageRequestURLMustBelongToTheSite) {
  struct Case {
    std::string site;
    std::string requestURL;
    bool accepted;
  };
  // A page's request URL must use https, carry no written port (not even 443) and no user info.
  // Its host must be the site's own domain or a subdomain of it. Letter case in the scheme and
  // host does not matter. Look-alike hosts that merely end or start with the domain text are
  // refused, and site x also accepts twitter.com hosts.
  const Case cases[] = {
      {"linkedin", "https://www.linkedin.com/my-items", true},
      {"linkedin", "HTTPS://LinkedIn.com/", true},
      {"linkedin", "http://www.linkedin.com/my-items", false},
      {"linkedin", "https://www.linkedin.com:443/my-items", false},
      {"linkedin", "https://user@www.linkedin.com/", false},
      {"linkedin", "https://evillinkedin.com/", false},
      {"linkedin", "https://linkedin.com.evil.com/", false},
      {"linkedin", "https://x.com/", false},
      {"linkedin", "/relative/path", false},
      {"linkedin", "not a url", false},
      {"x", "https://x.com/i/bookmarks", true},
      {"x", "https://mobile.twitter.com/", true},
  };
  for (const auto& c : cases) {
    // Plain concatenation works here only because no site or URL in the table contains a quote or
    // backslash that JSON would need escaped.
    std::string json = R"({"type":"page","site":")" + c.site + R"(","list":"l","requestURL":")" + c.requestURL +
                       R"(","body":""})";
    SCOPED_TRACE(json);
    EXPECT_EQ(refusalName(BridgeMessage::parse(json)), c.accepted ? "accepted" : "refused: badURL");
  }
}

TEST(BridgeMessageParse, BodyLimitCountsUTF8Bytes) {
  // Builds a page frame around the raw body. The reserve covers the prefix, the body, the closing
  // quote and brace (the 2), and Json::padding more bytes of capacity, like the padded input of
  // the next test.
  auto pageWithBody = [](const std::string& body) {
    std::string json = R"({"type":"page","site":"x","list":"l","requestURL":"https://x.com/","body":")";
    json.reserve(json.size() + body.size() + 2 + Json::padding);
    json += body;
    json += "\"}";
    return json;
  };
  // A body of exactly maxBodyBytes is accepted and kept whole; one byte more is refused.
  auto exact = BridgeMessage::parse(pageWithBody(std::string(BridgeMessage::maxBodyBytes, 'a')));
  ASSERT_TRUE(exact);
  EXPECT_EQ(std::get<BridgeMessage::Page>(exact->kind).page.body.size(), BridgeMessage::maxBodyBytes);
  EXPECT_EQ(refusalName(BridgeMessage::parse(pageWithBody(std::string(BridgeMessage::maxBodyBytes + 1, 'a')))),
            "refused: tooLarge");
  // Escapes count once decoded: "\n" in the text is one byte of body.
  std::string escaped(BridgeMessage::maxBodyBytes - 2, 'a');
  // The JSON text holds maxBodyBytes - 2 letters plus two two-character escapes, making it
  // maxBodyBytes + 2 characters long. It still decodes to exactly maxBodyBytes bytes, so it must
  // pass.
  escaped += "\\n\\n";
  EXPECT_TRUE(BridgeMessage::parse(pageWithBody(escaped)));
  // "é" is two bytes: half the limit in characters already fills it.
  std::string accents;
  // maxBodyBytes / 2 + 1 two-byte characters make 2 * (maxBodyBytes / 2) + 2 bytes. That exceeds
  // the limit whether maxBodyBytes is even or odd, even though the character count is only about
  // half of it.
  for (std::size_t i = 0; i < BridgeMessage::maxBodyBytes / 2 + 1; ++i) accents += "é";
  EXPECT_EQ(refusalName(BridgeMessage::parse(pageWithBody(accents))), "refused: tooLarge");
}

TEST(BridgeMessageParse, PaddedAndUnpaddedInputGiveTheSameMessage) {
  std::string padded = R"({"type":"membership","id":"m","site":"x","folderID":"f","itemIDs":["a"]})";
  // padded gets Json::padding bytes of spare capacity. tight is a copy whose spare capacity
  // shrink_to_fit asks, without guarantee, to release.
  padded.reserve(padded.size() + Json::padding);
  std::string tight = padded;
  tight.shrink_to_fit();
  auto fromPadded = BridgeMessage::parse(padded);
  auto fromView = BridgeMessage::parse(std::string_view(tight));
  ASSERT_TRUE(fromPadded);
  ASSERT_TRUE(fromView);
  EXPECT_EQ(*fromPadded, *fromView);
  // All three routes must give equal messages: the std::string with spare capacity, a view of
  // tight, and tight as a std::string.
  EXPECT_EQ(*fromPadded, BridgeMessage::parse(tight).value());
}

// --- Words rule -------------------------------------------------------------------------------

TEST(BridgeMessageParse, TitleAndTextAreTrimmedAndCutByCharacters) {
  const std::string family = "👨‍👩‍👧‍👦";  // one character, 25 bytes
  const std::string accent = "e\xCC\x81";      // e + combining acute: one character
  struct Case {
    std::string name;
    std::string title;  // as JSON string content
    std::optional<std::string> expected;
  };
  // title is pasted into JSON, so \t, \n and \r here are JSON escapes, decoded before trimming.
  // The raw multibyte sequences in the first and third rows are white space to trim, as the row
  // names say. Length counts user-perceived characters: a 25-byte family emoji, a letter with its
  // combining mark, or CR LF each count once. The cut to 300 comes after trimming, and its result
  // is not trimmed again.
  const std::vector<Case> cases = {
      {"only white space", " \\t\\n\\r\xE2\x80\x83 ", std::nullopt},
      {"empty", "", std::nullopt},
      {"trimmed both ends", "\xC2\xA0 hello world \\n", "hello world"},
      {"exactly 300", std::string(300, 't'), std::string(300, 't')},
      {"301 cut to 300", std::string(301, 't'), std::string(300, 't')},
      {"cut is not trimmed again", std::string(299, 't') + " x", std::string(299, 't') + " "},
      {"300 families stay whole", [&] { std::string s; for (int i = 0; i < 300; ++i) s += family; return s; }(),
       [&] { std::string s; for (int i = 0; i < 300; ++i) s += family; return s; }()},
      {"301 families cut to 300", [&] { std::string s; for (int i = 0; i < 301; ++i) s += family; return s; }(),
       [&] { std::string s; for (int i = 0; i < 300; ++i) s += family; return s; }()},
      {"combining marks stay with their letter",
       [&] { std::string s; for (int i = 0; i < 301; ++i) s += accent; return s; }(),
       [&] { std::string s; for (int i = 0; i < 300; ++i) s += accent; return s; }()},
      {"CR LF is one character", std::string(299, 't') + "\\r\\nx", std::string(299, 't') + "\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto parsed = BridgeMessage::parse(R"({"type":"save","url":"https://a.com","title":")" + c.title + R"("})");
    ASSERT_TRUE(parsed) << parsed.error().reason();
    EXPECT_EQ(std::get<BridgeMessage::Save>(parsed->kind).save.title, c.expected);
  }
  // text has its own limit: 2001 letters are cut to 2000.
  auto longText = BridgeMessage::parse(R"({"type":"save","url":"https://a.com","text":")" + std::string(2001, 'x') +
                                       R"("})");
  ASSERT_TRUE(longText);
  EXPECT_EQ(std::get<BridgeMessage::Save>(longText->kind).save.text, std::string(2000, 'x'));
}

// --- Sign-in scan -----------------------------------------------------------------------------

bool scan(std::string_view json) { return BridgeMessage::carriesSignIn(Json::Document::parse(json).value().root()); }

TEST(BridgeMessageSignIn, ScanLooksAtKeysAtAnyDepthInAnyLetterCase) {
  struct Case {
    std::string json;
    bool carries;
  };
  // Each key is lower-cased and searched for a sign-in word anywhere inside it. So author matches
  // through auth, mySessID through sess and request_headers through header, while secret alone and
  // sesion match nothing. Keys are scanned at any depth, through arrays, and under a top-level
  // array. String values are not looked at, even ones holding JSON text with sign-in keys, and a
  // bare string root has no keys.
  const Case cases[] = {
      {R"({"Authorization":"x"})", true},
      {R"({"AUTHORIZATION":"x"})", true},
      {R"({"author":"Ann"})", true},
      {R"({"x-csrf-token":1})", true},
      {R"({"Set-Cookie":[]})", true},
      {R"({"X-XSRF":null})", true},
      {R"({"mySessID":1})", true},
      {R"({"Bearer":1})", true},
      {R"({"claims":1})", true},
      {R"({"li_at":1})", true},
      {R"({"CT0":1})", true},
      {R"({"JSESSIONID":1})", true},
      {R"({"Password":1})", true},
      {R"({"SECRET_KEY":1})", true},
      {R"({"request_headers":{}})", true},
      {R"({"a":{"b":{"c":[{"d":[[{"Token":1}]]}]}}})", true},
      {R"({"type":"folders","folders":[{"id":"a"},{"id":"b","csrf":"x"}]})", true},
      // The Kelvin sign lower-cases to a plain "k".
      {"{\"TO\xE2\x84\xAA" "EN\":1}", true},
      // Names with other non-ASCII letters, the word before them, after them, or absent.
      {R"({"Tokenänderung":1})", true},
      {R"({"größeCookie":1})", true},
      {R"({"Größe":1,"ÄÖÜ":2})", false},
      {R"({"sesion":1})", false},
      // A word cut short at the end of a key, or a lone letter, is no match; a whole one at the end is.
      {R"({"myToke":1,"c":2,"li_a":3,"xc":4,"c_t0":5})", false},
      {R"({"xCT0":1})", true},
      {R"({"secret":true,"archived":false})", false},
      {R"({"note":"my session cookie is abc; token=xyz"})", false},
      {R"({"body":"{\"cookie\":\"c\",\"Authorization\":\"Bearer t\"}"})", false},
      {R"({"list":["cookie","token",{"ok":"session"}]})", false},
      {R"({})", false},
      {R"([{"x":1},{"cookie":1}])", true},
      {R"("cookie")", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(scan(c.json), c.carries);
  }
}

TEST(BridgeMessageSignIn, EveryRandomMessageWithASignInKeyIsRefused) {
  // Each word, in any letter case and with an optional x- prefix or _id suffix, must trigger the
  // scan. None of the wrapping keys (a, b, folders, id, z, payload and the n-numbered keys)
  // contains a word, so a refusal can only come from the planted key.
  const std::vector<std::string> words = {"header", "cookie",     "auth",   "csrf",     "xsrf",
                                          "session", "sess",      "token",  "bearer",   "claim",
                                          "li_at",   "ct0",       "jsessionid", "password", "secret_key"};
  // ping is included to show that the scan refuses before the unknown type would be reported.
  const std::vector<std::string> types = {"hello", "folders", "page", "membership", "status", "capture", "save", "ping"};
  // A fixed seed makes the 2000 generated messages the same on every run, so a failure reproduces.
  std::mt19937 random(20240611);
  // Uniform in [0, n - 1]. n must be at least 1; every call passes a non-empty size or a positive
  // constant.
  auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
  auto mixCase = [&](std::string s) {
    for (char& ch : s)
      if (pick(2)) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return s;
  };
  for (int round = 0; round < 2000; ++round) {
    std::string key = (pick(2) ? "x-" : "") + mixCase(words[pick(words.size())]) + (pick(2) ? "_id" : "");
    // 0 to 11 wrapping layers, each adding one or two nesting levels, stays far below the nesting
    // depth that the notJSON test refuses.
    std::size_t depth = pick(12);
    // Wrap the sign-in member in `depth` random layers of objects and arrays, each with a
    // harmless sibling, so it sits at a random depth and position.
    std::string inner = "{\"a\":1,\"" + key + "\":\"v\"}";
    // Half the time the key holds an empty array instead, and a sibling value contains a sign-in
    // word; only the key should cause the refusal.
    if (pick(2)) inner = "{\"" + key + "\":[],\"b\":\"session in a value\"}";
    for (std::size_t level = 0; level < depth; ++level) {
      // Each layer is one of three shapes: an array after a number, a folders-shaped object
      // followed by a second element, or an object keyed by the layer index with a null sibling.
      // This places the planted member at varied positions.
      switch (pick(3)) {
        case 0: inner = "[1," + inner + "]"; break;
        case 1: inner = "{\"folders\":[" + inner + ",{\"id\":\"f\"}]}"; break;
        default: inner = "{\"n" + std::to_string(level) + "\":" + inner + ",\"z\":null}";
      }
    }
    std::string json = "{\"type\":\"" + types[pick(types.size())] + "\",\"id\":\"r\",\"payload\":" + inner + "}";
    SCOPED_TRACE(json);
    // ASSERT stops at the first failure, so one wrong rule does not repeat up to 2000 failures.
    ASSERT_EQ(refusalName(BridgeMessage::parse(json)), "refused: carriesSignIn");
  }
}

// --- Request-URL clean-up ---------------------------------------------------------------------

TEST(BridgeMessageSignIn, WithoutSignInQueryDropsOnlySignInItems) {
  struct Case {
    std::string in;
    std::string out;
  };
  // A query item is dropped when its percent-decoded name holds a sign-in word, even where the
  // decoded bytes are not valid UTF-8. Kept items stay in order and keep their original encoding,
  // values are not inspected, and the fragment survives. When every item is dropped, the ? goes
  // too. A URL with nothing to drop keeps its exact text, even an empty query or an empty item
  // between two ampersands. The word list differs from the key scan: a bare token item is kept.
  const Case cases[] = {
      {"https://x.com/i?page=2&access_token=abc", "https://x.com/i?page=2"},
      {"https://x.com/i?session=s", "https://x.com/i"},
      {"https://x.com/i?session=s#frag", "https://x.com/i#frag"},
      {"https://x.com/i?XSRF-Token=t&q=1", "https://x.com/i?q=1"},
      {"https://x.com/i?b=2&oauth_nonce=n&a=1&Signature=s&c", "https://x.com/i?b=2&a=1&c"},
      {"https://x.com/i?my_csrf&authToken=1&sessionid=2", "https://x.com/i"},
      {"https://x.com/i?q=a%20b&v=x%2Fy&token=t", "https://x.com/i?q=a%20b&v=x%2Fy&token=t"},  // not a query word
      {"https://x.com/i?%61uth=1&k=v", "https://x.com/i?k=v"},  // names compared decoded
      // Escapes that do not make valid UTF-8 still hide no word.
      {"https://x.com/i?%FFsess%69on=SECRET&p=1", "https://x.com/i?p=1"},
      {"https://x.com/i?%C3%28csrf&%E2%82=1", "https://x.com/i?%E2%82=1"},
      {"https://x.com/i?q=session", "https://x.com/i?q=session"},  // values are not looked at
      {"https://x.com/i", "https://x.com/i"},
      {"https://x.com/i?", "https://x.com/i?"},
      {"https://x.com/i?a=1&&b=2", "https://x.com/i?a=1&&b=2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    // Comparing absoluteString checks the exact rebuilt text, encoding and separators included.
    EXPECT_EQ(BridgeMessage::withoutSignInQuery(url(c.in)).absoluteString(), c.out);
  }
}

// --- Web URL rule -----------------------------------------------------------------------------

TEST(BridgeMessageSignIn, WebURLRule) {
  const std::string base = "https://example.com/";
  struct Case {
    std::string name;
    std::string json;  // the value as JSON
    bool accepted;
  };
  // A web URL needs an http or https scheme in any letter case, a host with more than one label or
  // an IPv4 address, and at most 4000 characters. User info and a port are allowed, unlike in a
  // page request URL. Scheme-relative, relative, single-label, IPv6 and empty-host URLs are
  // refused, as are non-web schemes, a raw space and non-string values. The length rows pad base
  // with letters to exactly 4000 and 4001 characters.
  const std::vector<Case> cases = {
      {"https", quotedJSON("https://example.com/a?b=c#d"), true},
      {"http", quotedJSON("http://example.com"), true},
      {"upper-case scheme", quotedJSON("HTTP://EXAMPLE.COM"), true},
      {"IPv4 host", quotedJSON("http://192.168.1.1/"), true},
      {"user info and port are fine", quotedJSON("https://u:p@example.com:8443/"), true},
      {"exactly 4000 characters", quotedJSON(base + std::string(4000 - base.size(), 'a')), true},
      {"4001 characters", quotedJSON(base + std::string(4001 - base.size(), 'a')), false},
      {"ftp", quotedJSON("ftp://example.com/file"), false},
      {"no scheme", quotedJSON("//example.com/a"), false},
      {"relative", quotedJSON("example.com/a"), false},
      {"single-label host", quotedJSON("http://intranet/"), false},
      {"IPv6 host", quotedJSON("http://[::1]/"), false},
      {"no host", quotedJSON("https:///path"), false},
      {"mailto", quotedJSON("mailto:a@example.com"), false},
      {"javascript", quotedJSON("javascript:alert(1)"), false},
      {"space", quotedJSON("https://example.com/a b"), false},
      {"empty", quotedJSON(""), false},
      {"null", "null", false},
      {"number", "5", false},
      {"object", R"({"url":"https://example.com"})", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto document = Json::Document::parse(c.json).value();
    auto result = BridgeSave::webURL(document.root());
    EXPECT_EQ(result.has_value(), c.accepted);
    if (result) {
      // An accepted URL must come back with the same text, so the rule does not normalise; the
      // upper-case scheme and host stay as written.
      EXPECT_EQ(quotedJSON(result->absoluteString()), c.json);
    }
  }
  // webURL takes an optional value; an absent one, like a key missing from the message, gives no
  // URL.
  EXPECT_EQ(BridgeSave::webURL(std::nullopt), std::nullopt);

}

// --- Canonical data ---------------------------------------------------------------------------

std::string canonical(std::string_view json) {
  // This uses EXPECT rather than ASSERT because gtest's ASSERT macros only work in functions
  // returning void. On failure it returns an empty string, so the caller's comparison also fails
  // and shows the expected stored text.
  auto parsed = BridgeMessage::parse(json);
  EXPECT_TRUE(parsed) << parsed.error().reason();
  if (!parsed) return {};
  auto data = parsed->canonicalData();
  EXPECT_TRUE(data);
  return data.value_or("");
}

TEST(BridgeMessageCanonicalData, EachKindIsStoredWithSortedKeysAndOnlyParsedFields) {
  struct Case {
    std::string json;
    std::string stored;
  };
  const Case cases[] = {
      {R"({"type":"membership","id":"m7","site":"pinterest","folderID":"b1","itemIDs":["a","b"],"extra":1})",
       R"({"folderID":"b1","id":"m7","itemIDs":["a","b"],"site":"pinterest","type":"membership"})"},
      {R"({"type":"hello","id":"h","protocol":2,"extensionVersion":"0.9"})",
       R"({"extensionVersion":"0.9","id":"h","protocol":2,"type":"hello"})"},
      {R"({"type":"hello"})", R"({"extensionVersion":"","id":"","protocol":0,"type":"hello"})"},
      {R"({"type":"save","url":"https://a.com/x/y"})", R"({"id":"","type":"save","url":"https://a.com/x/y"})"},
      {R"({"type":"save","id":"s","url":"https://a.com/?q=1&session=2","pageURL":"https://b.com/p","title":" T ",
          "mediaURL":"https://c.com/m.jpg","text":"Grüße\n"})",
       R"({"id":"s","mediaURL":"https://c.com/m.jpg","pageURL":"https://b.com/p","text":"Grüße","title":"T",)"
       R"("type":"save","url":"https://a.com/?q=1&session=2"})"},
      {R"({"type":"folders","id":"f","site":"x","folders":[{"id":"2","name":"B","kind":"bookmarkFolder"},
          {"id":"1","name":"A","kind":"board","parentID":"2","secret":true,"archived":true}]})",
       R"({"folders":[{"archived":false,"id":"2","kind":"bookmarkFolder","name":"B","secret":false},)"
       R"({"archived":true,"id":"1","kind":"board","name":"A","parentID":"2","secret":true}],"id":"f","site":"x","type":"folders"})"},
      {R"({"type":"page","id":"p","site":"x","list":"bookmarks","requestURL":"https://x.com/i/api/graphql?variables=%7B%7D&csrf=1",
          "status":200,"body":"{\"a\":\"b/c\"}\n\u00e9\ud83d\ude00"})",
       "{\"body\":\"{\\\"a\\\":\\\"b/c\\\"}\\n\xC3\xA9\xF0\x9F\x98\x80\",\"id\":\"p\",\"list\":\"bookmarks\","
       "\"requestURL\":\"https://x.com/i/api/graphql?variables=%7B%7D\",\"site\":\"x\",\"status\":200,\"type\":\"page\"}"},
      {R"({"type":"capture","site":"instagram","list":"saved","requestURL":"https://www.instagram.com/s/","body":"b"})",
       R"({"body":"b","id":"","label":"","list":"saved","requestURL":"https://www.instagram.com/s/","site":"instagram",)"
       R"("status":0,"type":"capture"})"},
      {R"({"type":"status","id":"st","site":"vimeo","state":"done"})",
       R"({"id":"st","site":"vimeo","state":"done","type":"status"})"},
      {R"({"type":"status","site":"vimeo","state":"","message":"tab \"closed\"\\"})",
       R"({"id":"","message":"tab \"closed\"\\","site":"vimeo","state":"","type":"status"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(canonical(c.json), c.stored);
  }
}

TEST(BridgeMessageCanonicalData, StoredDataParsesBackToTheSameMessageAndIsStable) {
  const std::string messages[] = {
      R"({"type":"hello","id":"h","protocol":2,"extensionVersion":"0.9"})",
      R"({"type":"save","id":"s","url":"https://a.com/","pageURL":"https://b.com/p","title":"T","text":"x"})",
      R"({"type":"folders","id":"f","site":"x","folders":[{"id":"1","name":"A","kind":"board","parentID":"2"}]})",
      R"({"type":"page","id":"p","site":"x","list":"l","requestURL":"https://x.com/i?a=1","status":-1,"body":"é/\u0001"})",
      R"({"type":"capture","id":"c","site":"x","list":"l","requestURL":"https://x.com/","body":"","label":"L"})",
      R"({"type":"membership","id":"m","site":"x","folderID":"f","itemIDs":[]})",
      R"({"type":"status","id":"st","site":"x","state":"s","message":"m"})",
  };
  for (const auto& json : messages) {
    SCOPED_TRACE(json);
    auto message = BridgeMessage::parse(json).value();
    auto first = message.canonicalData().value();
    // A second call must give the same bytes, so canonicalData is deterministic for a given
    // message.
    EXPECT_EQ(message.canonicalData().value(), first);
    // Parsing the stored data back must reproduce the message exactly.
    EXPECT_EQ(BridgeMessage::parse(first).value(), message);
    // No newline appears anywhere: the output is compact, and any control character inside a
    // string is escaped.
    EXPECT_EQ(first.find('\n'), std::string::npos);
    // A forward slash is written bare, never as the optional JSON escape.
    EXPECT_EQ(first.find("\\/"), std::string::npos);
  }
}

}  // namespace
