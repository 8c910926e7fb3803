#include "Platform/URL.h"

#include <boost/url/parse.hpp>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>

using Platform::URL;

TEST(URL, ParseAcceptsURIReferencesAndRejectsTheRest) {
  for (std::string_view good : {"https://a.example/p?q#f", "mailto:x@y.z", "/relative/path", "a.example",
                                "https://a.example:99999/", "HTTPS://A.EXAMPLE"}) {
    SCOPED_TRACE(good);
    ASSERT_TRUE(URL::parse(good));
    EXPECT_EQ(URL::parse(good)->absoluteString(), good);
  }
  for (std::string_view bad : {"", "https://a b.example/", "https://a.example/%zz", "https://a.example/é",
                               "https://[::1/", "ht tp://a"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(URL::parse(bad));
  }
}

TEST(URL, Components) {
  auto url = *URL::parse("HTTPS://us%65r:p%40ss@Www.Example.COM:8443/a%20b/c?x=1&y#frag");
  EXPECT_EQ(url.scheme(), "HTTPS");
  EXPECT_EQ(url.user(), "user");
  EXPECT_EQ(url.password(), "p@ss");
  EXPECT_EQ(url.host(), "Www.Example.COM");
  EXPECT_TRUE(url.hasPort());
  EXPECT_EQ(url.port(), 8443);
  EXPECT_EQ(url.encodedPath(), "/a%20b/c");
  EXPECT_EQ(url.path(), "/a b/c");
  EXPECT_EQ(url.encodedQuery(), "x=1&y");
  EXPECT_EQ(url.encodedFragment(), "frag");

  auto bare = *URL::parse("https://example.com");
  EXPECT_FALSE(bare.user() || bare.password() || bare.hasPort() || bare.encodedQuery() || bare.encodedFragment());
  EXPECT_FALSE(URL::parse("https:///path")->host());
  EXPECT_FALSE(URL::parse("https://a.example:99999/")->port());  // not wrapped around
  EXPECT_TRUE(URL::parse("https://a.example:/")->hasPort());
}

TEST(URL, QueryItemsDecodeButRebuildKeepsTheirEncoding) {
  auto url = *URL::parse("https://a.example/p?a=1%2B1&b=x+y&flag&=v&c=%E2%9C%93#f");
  auto items = url.queryItems();
  ASSERT_TRUE(items);
  EXPECT_EQ(*items, (std::vector<URL::QueryItem>{
                        {"a", "1+1"}, {"b", "x+y"}, {"flag", std::nullopt}, {"", "v"}, {"c", "✓"}}));
  auto encoded = *url.encodedQueryItems();
  EXPECT_EQ(encoded[0], (URL::QueryItem{"a", "1%2B1"}));

  std::vector<URL::QueryItem> kept{encoded[0], encoded[4]};
  EXPECT_EQ(url.withEncodedQueryItems(kept).absoluteString(), "https://a.example/p?a=1%2B1&c=%E2%9C%93#f");
  EXPECT_EQ(url.withEncodedQueryItems(std::nullopt).absoluteString(), "https://a.example/p#f");
  EXPECT_FALSE(URL::parse("https://a.example/")->queryItems());
}

TEST(URL, PercentCoding) {
  auto unreserved = [](char32_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
  };
  EXPECT_EQ(Platform::percentEncode("a b/é~", unreserved), "a%20b%2F%C3%A9~");
  EXPECT_FALSE(Platform::percentEncode("\xFF", unreserved));
  EXPECT_EQ(Platform::percentDecode("a%20b%2f%C3%A9+"), "a b/é+");
  for (std::string_view bad : {"%", "%2", "%zz", "%FF"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(Platform::percentDecode(bad));
  }
  // Byte-wise decoding refuses only malformed escapes.
  EXPECT_EQ(Platform::percentDecodeBytes("%FFsess%69on+"), "\xFFsession+");
  for (std::string_view bad : {"%", "%2", "%zz", "a%4"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(Platform::percentDecodeBytes(bad));
  }
}

// Web addresses take a one-pass route; everything must still come out as the full RFC 3986
// grammar (here, the library behind the general route) has it: the same verdict and the same
// components.
namespace {

struct Split {
  bool accepted = false;
  std::optional<std::string> scheme, host, user, password;
  bool hasPort = false;
  std::optional<std::uint16_t> port;
  std::string path;
  std::optional<std::string> query, fragment;
  bool operator==(const Split&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Split& s) {
  auto show = [&](const char* name, const std::optional<std::string>& part) {
    out << ' ' << name << '=' << (part ? "\"" + *part + "\"" : "none");
  };
  if (!s.accepted) return out << "refused";
  show("scheme", s.scheme);
  show("host", s.host);
  show("user", s.user);
  show("password", s.password);
  out << " port=" << (s.hasPort ? (s.port ? std::to_string(*s.port) : "unreadable") : "none");
  out << " path=\"" << s.path << '"';
  show("query", s.query);
  show("fragment", s.fragment);
  return out;
}

Split oursOf(const std::string& text) {
  // From a buffer of exactly the text's size, so that the sanitizers see any read outside it.
  auto exact = std::make_unique_for_overwrite<char[]>(text.size());
  std::memcpy(exact.get(), text.data(), text.size());
  Split s;
  auto url = URL::parse(std::string_view(exact.get(), text.size()));
  if (!url) return s;
  s.accepted = true;
  if (auto scheme = url->scheme()) s.scheme = std::string(*scheme);
  if (auto host = url->encodedHost()) s.host = std::string(*host);
  s.user = url->user();
  s.password = url->password();
  s.hasPort = url->hasPort();
  s.port = url->port();
  s.path = url->encodedPath();
  s.query = url->encodedQuery();
  s.fragment = url->encodedFragment();
  return s;
}

Split fullGrammarOf(const std::string& text) {
  Split s;
  auto parsed = boost::urls::parse_uri_reference(text);
  if (text.empty() || !parsed) return s;  // an empty text names nothing, so it is refused on purpose
  const auto& v = *parsed;
  auto optionalText = [](bool present, std::string_view part) {
    return present ? std::optional<std::string>(part) : std::nullopt;
  };
  auto lenientlyDecoded = [](std::string_view part) {
    auto decoded = Platform::percentDecode(part);
    return decoded ? *decoded : std::string(part);
  };
  s.accepted = true;
  s.scheme = optionalText(v.has_scheme() && !v.scheme().empty(), v.scheme());
  s.host = optionalText(!v.encoded_host().empty(), v.encoded_host());
  s.user = optionalText(v.has_userinfo(), lenientlyDecoded(v.encoded_user()));
  s.password = optionalText(v.has_password(), lenientlyDecoded(v.encoded_password()));
  s.hasPort = v.has_port();
  if (std::string digits(v.port()); !digits.empty() && digits.size() <= 5 && std::stoul(digits) <= 65535)
    s.port = static_cast<std::uint16_t>(std::stoul(digits));
  s.path = v.encoded_path();
  s.query = optionalText(v.has_query(), v.encoded_query());
  s.fragment = optionalText(v.has_fragment(), v.encoded_fragment());
  return s;
}

}  // namespace

// Random texts built around the characters that change the split.
TEST(URL, OnePassSplitAgreesWithTheFullGrammar) {
  constexpr std::string_view starts[] = {"http://", "HTTPS://", "h+t-t.p://", "1http://", "http:/", "http:", "", "//",
                                         "https://user:pw@", "https://a.example"};
  constexpr std::string_view alphabet = "aZ09-._~!$&'()*+,;=:@/?#%[]41 \xc3\xa9";
  std::mt19937 random(20261212);
  auto text = [&](std::string_view start) {
    std::string out(start);
    std::size_t length = random() % 24;
    for (std::size_t i = 0; i < length; ++i) out += alphabet[random() % alphabet.size()];
    return out;
  };
  int accepted = 0;
  for (int round = 0; round < 200'000; ++round) {
    std::string candidate = text(starts[random() % std::size(starts)]);
    Split ours = oursOf(candidate);
    ASSERT_EQ(ours, fullGrammarOf(candidate)) << candidate;
    accepted += ours.accepted;
  }
  EXPECT_GT(accepted, 10'000);  // the random texts reach the accepting side often enough to mean something
}

// The one-pass route reads each component sixteen bytes at a time, then the rest in a step that
// overlaps bytes already read, and one byte at a time in texts shorter than a step. A byte that
// ends a component, or a good or bad escape, is put at every position of components of every
// length up to past three steps, in every component, with the component last in the text or not.
TEST(URL, EveryCharacterClassBoundaryAtEveryPositionOfTheSteps) {
  constexpr std::string_view hostChars = "aZ09-._~!$&'()*+,;=";
  constexpr std::string_view userinfoChars = "aZ09-._~!$&'()*+,;=:";
  constexpr std::string_view pathChars = "aZ09-._~!$&'()*+,;=:@/";
  constexpr std::string_view queryChars = "aZ09-._~!$&'()*+,;=:@/?";
  struct Shape {
    std::string_view before, fill, after;
  };
  constexpr Shape shapes[] = {
      {"http://", hostChars, "/p?q#f"},
      {"http://", hostChars, ""},
      {"http://", userinfoChars, "@h.example/"},
      {"http://u:", userinfoChars, "@h"},
      {"http://h.example:", "0123456789", "/p"},
      {"http://h.example/", pathChars, "?q#f"},
      {"h://h/", pathChars, ""},
      {"http://h/p?", queryChars, "#f"},
      {"http://h/p?", queryChars, ""},
      {"http://h/p?q#", queryChars, ""},
  };
  // The bytes on either side of each class's edges, and escapes good and bad.
  constexpr std::string_view pieces[] = {
      " ",   "\x1f", "\x7f", "\x80", "\xff", "\xc3\xa9", "!",   "~",   "\"",  "#",  "$",  "%41", "%4",
      "%",   "%4G",  "%G4",  "%%41", "'",    "+",        ",",   "-",   ".",   "/",  "0",  "9",   ":",
      ";",   "<",    "=",    ">",    "?",    "@",        "A",   "Z",   "[",   "\\", "]",  "^",   "_",
      "`",   "a",    "z",    "{",    "|",    "}",        "@h",  ":1",  "::",  "//"};
  auto filled = [](std::string_view fill, std::size_t length) {
    std::string out;
    for (std::size_t i = 0; i < length; ++i) out += fill[i % fill.size()];
    return out;
  };
  auto check = [](const std::string& candidate) {
    ASSERT_EQ(oursOf(candidate), fullGrammarOf(candidate)) << candidate;
  };
  for (const auto& shape : shapes) {
    for (std::size_t length = 0; length <= 50; ++length) {
      std::string fill = filled(shape.fill, length);
      std::string plain = std::string(shape.before) + fill + std::string(shape.after);
      ASSERT_NO_FATAL_FAILURE(check(plain));
      for (std::size_t at = 0; at <= length; ++at) {
        std::string head = std::string(shape.before) + fill.substr(0, at);
        std::string tail = fill.substr(at) + std::string(shape.after);
        for (std::string_view piece : pieces) ASSERT_NO_FATAL_FAILURE(check(head + std::string(piece) + tail));
      }
    }
    // Every byte once, at a few positions: in a full step, in the overlapping last one, and in a
    // text too short for a step.
    for (std::size_t length : {3, 20, 40}) {
      std::string fill = filled(shape.fill, length);
      for (std::size_t at : {std::size_t{0}, length / 2, length}) {
        for (int byte = 0; byte < 256; ++byte) {
          std::string candidate = std::string(shape.before) + fill.substr(0, at) + static_cast<char>(byte) +
                                  fill.substr(at) + std::string(shape.after);
          ASSERT_NO_FATAL_FAILURE(check(candidate));
        }
      }
    }
  }
}

// Where a ":" in the authority starts a port and where a password.
TEST(URL, AuthorityColonsAgreeWithTheFullGrammar) {
  for (const char* text :
       {"http://a:1x/", "http://a:12@b/", "http://a:1@b:2/", "http://a@b@c/", "http://a:b:c@d/", "http://a:/",
        "http://:1/", "http://a:1?q", "http://a:1#f", "http://u:p@h:99999/", "http://u:p@h:1:2/", "http://a:1:2/",
        "http://u:p@h:x/", "http://a:%31/", "http://u%3A:p@h/", "http://@h/", "http://:@h/", "http://a:1@"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(oursOf(text), fullGrammarOf(text));
  }
  auto url = *URL::parse("http://u:p:q@h:8080/");
  EXPECT_EQ(url.user(), "u");
  EXPECT_EQ(url.password(), "p:q");
  EXPECT_EQ(url.port(), 8080);
}
