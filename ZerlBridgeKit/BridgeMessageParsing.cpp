// The bridge's only gate on what the extension sends: bytes in, a checked message or a refusal out.

#include "ZerlBridgeKit/BridgeMessage.h"
#include "ZerlBridgeKit/BridgeMessageTypes.h"

#include "Platform/Text.h"

#include <algorithm>

namespace {

using Refusal = BridgeMessage::Refusal;
template <class T>
using Parsed = std::expected<T, Refusal>;

// Wraps a refusal so it converts to any Parsed<T>, letting each reader return it directly.
std::unexpected<Refusal> refuse(Refusal refusal) { return std::unexpected(std::move(refusal)); }

// Two distinct refusals: an absent or non-string "site" reads as missing("site"), while a string
// outside the raw-value table is reported verbatim as unknownSite.
Parsed<BridgeSite> parseSite(const Json::Value& object) {
  auto text = object.string("site");
  if (!text) return refuse(Refusal::missing("site"));
  auto site = fromRawValue<BridgeSite>(*text);
  if (!site) return refuse(Refusal::unknownSite(std::string(*text)));
  return *site;
}

// Trimmed, then cut to `limit` characters; none when nothing is left or the value is not a string.
std::optional<std::string> words(const std::optional<Json::Value>& value, std::size_t limit) {
  // A present value that is not a string is treated like an absent one, giving none.
  auto text = value ? value->asString() : std::nullopt;
  if (!text) return std::nullopt;
  std::string_view trimmed = Text::trimmed(*text);
  if (trimmed.empty()) return std::nullopt;
  // A character is at least one byte, so a text of at most `limit` bytes needs no cut.
  return std::string(trimmed.size() <= limit ? trimmed : Text::prefix(trimmed, limit));
}

// Absent stays none; a present value of any kind, null included, must be a web URL.
Parsed<std::optional<Platform::URL>> optionalWebURL(const std::optional<Json::Value>& value) {
  // Only a missing key is allowed through. A present value that fails webURL refuses the whole
  // message, so a bad optional URL is never silently dropped.
  if (!value) return std::nullopt;
  auto url = BridgeSave::webURL(value);
  if (!url) return refuse(Refusal::badURL());
  return url;
}

std::optional<std::string> optionalString(const Json::Value& object, std::string_view key) {
  auto text = object.string(key);
  if (!text) return std::nullopt;
  return std::string(*text);
}

// Checks id, name and kind in that order, and the first failure decides the refusal. An empty id
// counts as missing, which keeps BridgeFolder's non-empty id rule.
Parsed<BridgeFolder> parseFolder(const Json::Value& element) {
  BridgeFolder folder{};
  auto id = element.string("id");
  if (!id || id->empty()) return refuse(Refusal::missing("folders.id"));
  folder.id = *id;
  auto name = element.string("name");
  if (!name) return refuse(Refusal::missing("folders.name"));
  folder.name = *name;
  auto kindText = element.string("kind");
  // An unknown kind word is reported as missing("folders.kind"), not as a separate refusal.
  auto kind = kindText ? fromRawValue<BridgeFolder::Kind>(*kindText) : std::nullopt;
  if (!kind) return refuse(Refusal::missing("folders.kind"));
  folder.kind = *kind;
  // parentID, secret and archived are optional; a non-string parentID or a non-boolean flag falls
  // back to none or false rather than refusing.
  folder.parentID = optionalString(element, "parentID");
  folder.isSecret = element.boolean("secret").value_or(false);
  folder.isArchived = element.boolean("archived").value_or(false);
  return folder;
}

// Check order: site, list, requestURL, body, then size. So a message with both a bad URL and a
// missing body is refused as badURL.
Parsed<BridgePage> parsePage(const Json::Value& object) {
  auto site = parseSite(object);
  if (!site) return refuse(site.error());
  auto list = object.string("list");
  if (!list || list->empty()) return refuse(Refusal::missing("list"));
  auto requestText = object.string("requestURL");
  auto requestURL = requestText ? Platform::URL::parse(*requestText) : std::nullopt;
  // The URL must parse and belong to the stated site by BridgeSites::owns. An absent or non-string
  // requestURL is refused as badURL, not as missing.
  if (!requestURL || !BridgeSites::owns(*site, *requestURL)) return refuse(Refusal::badURL());
  auto body = object.string("body");
  if (!body) return refuse(Refusal::missing("body"));
  // The limit applies to the body's byte length, so a body of exactly maxBodyBytes is still
  // accepted.
  if (body->size() > BridgeMessage::maxBodyBytes) return refuse(Refusal::tooLarge());
  // The stored URL is the checked one with its sign-in query items removed. A non-integer or
  // absent status becomes 0.
  return BridgePage{
      .site = *site,
      .list = std::string(*list),
      .requestURL = BridgeMessage::withoutSignInQuery(*requestURL),
      .status = object.int64("status").value_or(0),
      .body = std::string(*body),
  };
}

// Each kind's reader gets the top-level object and the message id, and fills in the kind (built
// where it stays, since moving a message costs as much as some of its checks) or refuses.
using Refused = std::optional<Refusal>;
using KindParser = Refused (*)(const Json::Value&, std::string, BridgeMessage::Kind&);

// Hello never refuses: absent or mistyped protocol and extensionVersion become 0 and "".
Refused parseHello(const Json::Value& object, std::string id, BridgeMessage::Kind& kind) {
  kind = BridgeMessage::Hello{
      .id = std::move(id),
      .protocolVersion = object.int64("protocol").value_or(0),
      .extensionVersion = optionalString(object, "extensionVersion").value_or(""),
  };
  return std::nullopt;
}

// Every element must be an object before any folder is read. A non-object anywhere is refused as
// missing("folders"), ahead of any per-folder refusal earlier in the array.
Refused parseFolders(const Json::Value& object, std::string id, BridgeMessage::Kind& kind) {
  auto site = parseSite(object);
  if (!site) return site.error();
  auto array = object.array("folders");
  if (!array) return Refusal::missing("folders");
  for (Json::Value element : array->elements())
    if (!element.isObject()) return Refusal::missing("folders");
  std::vector<BridgeFolder> folders;
  folders.reserve(array->size());
  for (Json::Value element : array->elements()) {
    auto folder = parseFolder(element);
    if (!folder) return folder.error();
    folders.push_back(std::move(*folder));
  }
  kind = BridgeMessage::Folders{.id = std::move(id), .site = *site, .folders = std::move(folders)};
  return std::nullopt;
}

Refused parsePageMessage(const Json::Value& object, std::string id, BridgeMessage::Kind& kind) {
  auto page = parsePage(object);
  if (!page) return page.error();
  kind = BridgeMessage::Page{.id = std::move(id), .page = std::move(*page)};
  return std::nullopt;
}

// An empty array is accepted and gives no item ids, but a single non-string element refuses the
// message as missing("itemIDs").
Refused parseMembership(const Json::Value& object, std::string id, BridgeMessage::Kind& kind) {
  auto site = parseSite(object);
  if (!site) return site.error();
  auto folderID = object.string("folderID");
  if (!folderID || folderID->empty()) return Refusal::missing("folderID");
  auto array = object.array("itemIDs");
  if (!array) return Refusal::missing("itemIDs");
  std::vector<std::string> itemIDs;
  itemIDs.reserve(array->size());
  for (Json::Value element : array->elements()) {
    auto item = element.asString();
    if (!item) return Refusal::missing("itemIDs");
    itemIDs.emplace_back(*item);
  }
  kind = BridgeMessage::Membership{
      .id = std::move(id), .site = *site, .folderID = std::string(*folderID), .itemIDs = std::move(itemIDs)};
  return std::nullopt;
}

// Only state is required. A missing or non-string message simply stays none.
Refused parseStatus(const Json::Value& object, std::string id, BridgeMessage::Kind& kind) {
  auto site = parseSite(object);
  if (!site) return site.error();
  auto state = object.string("state");
  if (!state) return Refusal::missing("state");
  kind = BridgeMessage::Status{
      .id = std::move(id), .site = *site, .state = std::string(*state), .message = optionalString(object, "message")};
  return std::nullopt;
}

// Same page checks as a page message. A missing or non-string label is stored as the empty string.
Refused parseCapture(const Json::Value& object, std::string id, BridgeMessage::Kind& kind) {
  auto page = parsePage(object);
  if (!page) return page.error();
  kind = BridgeMessage::Capture{
      .id = std::move(id), .page = std::move(*page), .label = optionalString(object, "label").value_or("")};
  return std::nullopt;
}

// The required url is checked before pageURL and mediaURL, so a bad url wins over a bad optional
// URL.
Refused parseSave(const Json::Value& object, std::string id, BridgeMessage::Kind& kind) {
  auto [urlValue, pageURLValue, titleValue, mediaURLValue, textValue] =
      object.pick<"url", "pageURL", "title", "mediaURL", "text">();
  auto url = BridgeSave::webURL(urlValue);
  if (!url) return Refusal::badURL();
  auto pageURL = optionalWebURL(pageURLValue);
  if (!pageURL) return pageURL.error();
  auto mediaURL = optionalWebURL(mediaURLValue);
  if (!mediaURL) return mediaURL.error();
  // The kind is emplaced with only the url first, then the checked optionals and trimmed texts are
  // filled in place.
  auto& save = kind.emplace<BridgeMessage::Save>(BridgeMessage::Save{.id = std::move(id), .save = {.url = std::move(*url)}});
  save.save.pageURL = std::move(*pageURL);
  save.save.mediaURL = std::move(*mediaURL);
  // Title and text never refuse: a non-string or blank value just leaves the field none.
  save.save.title = words(titleValue, BridgeSave::maxTitleLength);
  save.save.text = words(textValue, BridgeSave::maxTextLength);
  return std::nullopt;
}

// In the order of BridgeMessageTypes::words.
constexpr std::array<KindParser, BridgeMessageTypes::words.size()> kindParsers{
    parseHello, parseFolders, parsePageMessage, parseMembership, parseStatus, parseCapture, parseSave,
};

// Order of gates: valid JSON, object root, the sign-in key scan over the whole document, then type
// and dispatch. A sign-in key therefore refuses even a message of unknown type.
Refused readDocument(const std::expected<Json::Document, Json::ParseError>& document, BridgeMessage& message) {
  if (!document) return Refusal::notJSON();
  Json::Value root = document->root();
  if (!root.isObject()) return Refusal::notJSON();
  if (BridgeMessage::carriesSignIn(root)) return Refusal::carriesSignIn();
  auto [typeValue, idValue] = root.pick<"type", "id">();
  auto type = typeValue ? typeValue->asString() : std::nullopt;
  if (!type) return Refusal::missing("type");
  // A missing or non-string id becomes the empty string rather than a refusal.
  std::string id(idValue ? idValue->asString().value_or("") : "");
  auto word = std::ranges::find(BridgeMessageTypes::words, *type);
  if (word == BridgeMessageTypes::words.end()) return Refusal::unknownType(std::string(*type));
  // The word's position in BridgeMessageTypes::words picks the parser. This works only because
  // kindParsers lists them in the same order.
  return kindParsers[static_cast<std::size_t>(word - BridgeMessageTypes::words.begin())](root, std::move(id),
                                                                                         message.kind);
}

Parsed<BridgeMessage> parseDocument(const std::expected<Json::Document, Json::ParseError>& document) {
  // Starts from a placeholder hello so the kind reader can build its kind directly inside the
  // result. On refusal the whole value is replaced by the error.
  Parsed<BridgeMessage> parsed(std::in_place, BridgeMessage{BridgeMessage::Hello{}});
  if (auto refusal = readDocument(document, *parsed)) parsed = refuse(std::move(*refusal));
  return parsed;
}

// Inside the quotes of a reason: backslash escapes for quotes, backslashes and control characters
// (C0, DEL and C1), so that the quoting stays unambiguous.
std::string quoted(std::string_view text) {
  std::string out = "\"";
  out.reserve(text.size() + 2);
  for (std::size_t i = 0; i < text.size();) {
    std::size_t start = i;
    // Decodes one whole code point and advances i past it, so multi-byte characters are copied
    // intact through start and i.
    char32_t c = Text::nextCodePoint(text, i);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
          static constexpr char hex[] = "0123456789abcdef";
          out += "\\u00";
          out += hex[(c >> 4) & 0xF];
          out += hex[c & 0xF];
        } else {
          out.append(text.substr(start, i - start));
        }
    }
  }
  out += '"';
  return out;
}

}  // namespace

std::expected<BridgeMessage, Refusal> BridgeMessage::parse(std::string_view bytes) {
  return parseDocument(Json::Document::parse(bytes));
}

std::expected<BridgeMessage, Refusal> BridgeMessage::parse(const std::string& bytes) {
  // The padded parse runs only when the spare capacity is at least Json::padding; otherwise the
  // view overload is used.
  if (bytes.capacity() - bytes.size() >= Json::padding) return parseDocument(Json::Document::parsePadded(bytes));
  return parse(std::string_view(bytes));
}

std::string BridgeMessage::Refusal::reason() const {
  switch (kind) {
    case Kind::unknownType: return "refused: unknownType(" + quoted(text) + ")";
    case Kind::missing: return "refused: missing(" + quoted(text) + ")";
    case Kind::unknownSite: return "refused: unknownSite(" + quoted(text) + ")";
    case Kind::notJSON: return "refused: notJSON";
    case Kind::carriesSignIn: return "refused: carriesSignIn";
    case Kind::badURL: return "refused: badURL";
    case Kind::tooLarge: return "refused: tooLarge";
  }
  // Reached only for a kind value outside the listed cases.
  return "refused";
}
