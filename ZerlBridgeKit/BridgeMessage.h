#pragma once
// The values in which the bridge holds one message from the browser extension: the site it
// concerns, the folders, captured pages and saved links it carries, and the seven message kinds.

#include "Platform/Json.h"
#include "Platform/RawValue.h"
#include "Platform/URL.h"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// The supported sites, in declaration order.
enum class BridgeSite { x, linkedin, pinterest, instagram, ondesign, dribbble, vimeo };

template <>
struct RawValues<BridgeSite> {
  static constexpr std::array table{
      RawCase{BridgeSite::x, "x"},
      RawCase{BridgeSite::linkedin, "linkedin"},
      RawCase{BridgeSite::pinterest, "pinterest"},
      RawCase{BridgeSite::instagram, "instagram"},
      RawCase{BridgeSite::ondesign, "ondesign"},
      RawCase{BridgeSite::dribbble, "dribbble"},
      RawCase{BridgeSite::vimeo, "vimeo"},
  };
};

namespace BridgeSites {

// The site's bare, lower-case web domains (no scheme, no "www.", no trailing dot).
std::span<const std::string_view> domains(BridgeSite site);

// Whether url is an https URL of the site: https scheme (any letter case), no user or password,
// no explicit port, and a host that is one of the site's domains or ends with "." + one of them.
bool owns(BridgeSite site, const Platform::URL& url);

}  // namespace BridgeSites

struct BridgeFolder {
  enum class Kind { board, section, bookmarkFolder, collection };

  std::string id;  // never empty
  std::string name;
  Kind kind;
  std::optional<std::string> parentID;
  bool isSecret = false;
  bool isArchived = false;

  bool operator==(const BridgeFolder&) const = default;
};

template <>
struct RawValues<BridgeFolder::Kind> {
  static constexpr std::array table{
      RawCase{BridgeFolder::Kind::board, "board"},
      RawCase{BridgeFolder::Kind::section, "section"},
      RawCase{BridgeFolder::Kind::bookmarkFolder, "bookmarkFolder"},
      RawCase{BridgeFolder::Kind::collection, "collection"},
  };
};

struct BridgePage {
  BridgeSite site;
  std::string list;          // never empty
  Platform::URL requestURL;  // an https URL of the page's own site, sign-in query items removed
  std::int64_t status = 0;
  std::string body;  // at most BridgeMessage::maxBodyBytes bytes

  bool operator==(const BridgePage&) const = default;
};

struct BridgeSave {
  // Limits in user-perceived characters.
  static constexpr std::size_t maxURLLength = 4000;
  static constexpr std::size_t maxTitleLength = 300;
  static constexpr std::size_t maxTextLength = 2000;

  Platform::URL url;  // http or https with a dotted host
  std::optional<Platform::URL> pageURL = std::nullopt;
  std::optional<std::string> title = std::nullopt;  // trimmed, at most maxTitleLength characters
  std::optional<Platform::URL> mediaURL = std::nullopt;
  std::optional<std::string> text = std::nullopt;  // trimmed, at most maxTextLength characters

  // The URL a saved link may be: a string of at most maxURLLength characters that parses as a
  // URL with an http or https scheme (any letter case) and a host holding a "."; kept exactly as
  // written. None for anything else, including an absent value.
  static std::optional<Platform::URL> webURL(const std::optional<Json::Value>& value);

  bool operator==(const BridgeSave&) const = default;
};

struct BridgeMessage {
  static constexpr std::size_t maxBodyBytes = 16'777'216;  // 16 MiB of UTF-8

  struct Hello {
    std::string id;
    std::int64_t protocolVersion = 0;
    std::string extensionVersion;
    bool operator==(const Hello&) const = default;
  };
  struct Folders {
    std::string id;
    BridgeSite site;
    std::vector<BridgeFolder> folders;
    bool operator==(const Folders&) const = default;
  };
  struct Page {
    std::string id;
    BridgePage page;
    bool operator==(const Page&) const = default;
  };
  struct Membership {
    std::string id;
    BridgeSite site;
    std::string folderID;  // never empty
    std::vector<std::string> itemIDs;
    bool operator==(const Membership&) const = default;
  };
  struct Status {
    std::string id;
    BridgeSite site;
    std::string state;
    std::optional<std::string> message;
    bool operator==(const Status&) const = default;
  };
  struct Capture {
    std::string id;
    BridgePage page;
    std::string label;  // empty when none was sent
    bool operator==(const Capture&) const = default;
  };
  struct Save {
    std::string id;
    BridgeSave save;
    bool operator==(const Save&) const = default;
  };

  using Kind = std::variant<Hello, Folders, Page, Membership, Status, Capture, Save>;
  Kind kind;

  // Why parsing refused a message. `text` carries the received type, site or the missing key's
  // name for the three cases that have one, and is empty otherwise.
  struct Refusal {
    enum class Kind { unknownType, missing, unknownSite, notJSON, carriesSignIn, badURL, tooLarge };
    Kind kind;
    std::string text;

    static Refusal unknownType(std::string type) { return {Kind::unknownType, std::move(type)}; }
    static Refusal missing(std::string key) { return {Kind::missing, std::move(key)}; }
    static Refusal unknownSite(std::string site) { return {Kind::unknownSite, std::move(site)}; }
    static Refusal notJSON() { return {Kind::notJSON, {}}; }
    static Refusal carriesSignIn() { return {Kind::carriesSignIn, {}}; }
    static Refusal badURL() { return {Kind::badURL, {}}; }
    static Refusal tooLarge() { return {Kind::tooLarge, {}}; }

    // The text a reply gives for this refusal: "refused: notJSON", or for the three cases that
    // carry a text, "refused: missing(\"type\")" and so on, with double quotes, backslashes and
    // control characters inside the quotes escaped by a backslash.
    std::string reason() const;

    bool operator==(const Refusal&) const = default;
  };

  // The message held in bytes (one incoming frame), or the refusal that the first failing check
  // gives. Touches no file and keeps no state; thread-safe. The string overload parses in place,
  // without a copy, when the string has Json::padding spare bytes of capacity (as the framing
  // reader's messages do).
  static std::expected<BridgeMessage, Refusal> parse(std::string_view bytes);
  static std::expected<BridgeMessage, Refusal> parse(const std::string& bytes);
  static std::expected<BridgeMessage, Refusal> parse(const char* bytes) { return parse(std::string_view(bytes)); }

  // Whether any object key at any depth of value, lower-cased, contains a word naming sign-in
  // material (cookie, token, session and the like). String values are never looked into.
  static bool carriesSignIn(const Json::Value& value);

  // url without the query items whose lower-cased (decoded) names contain a sign-in query word;
  // the other items keep their order and encoded text. The query and its "?" go when no item is
  // left. A URL without a query comes back unchanged.
  static Platform::URL withoutSignInQuery(const Platform::URL& url);

  // The bytes stored in the inbox for this message: compact JSON rebuilt from the parsed fields,
  // keys sorted at every depth, "/" unescaped, non-ASCII as UTF-8, absent optionals left out.
  // The same message always gives the same bytes. Fails only when a text is not valid UTF-8
  // (never for a parsed message).
  std::expected<std::string, Json::WriteError> canonicalData() const;

  // The id of whatever kind this is (empty when the extension sent none).
  const std::string& id() const;
  // The site the message concerns; none for hello and save.
  std::optional<BridgeSite> site() const;

  bool operator==(const BridgeMessage&) const = default;
};
