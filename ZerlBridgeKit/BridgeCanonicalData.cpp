// The stored form of a message: rebuilt from the parsed fields, never the bytes the extension
// sent, so nothing unchecked (and no sign-in material) reaches the inbox. Written straight out,
// keys in ascending byte order (the writer refuses any other order).

#include "ZerlBridgeKit/BridgeMessage.h"
#include "ZerlBridgeKit/BridgeMessageTypes.h"

namespace {

// Visitor over BridgeMessage::kind that writes one kind's members into an object that is already
// open. The id and type word are passed in because each overload must put them at its own sorted
// place among the kind's keys.
struct Members {
  Json::StreamWriter& out;
  std::string_view id;
  std::string_view type;

  void member(std::string_view key, std::string_view text) const { out.member(key, text); }
  void member(std::string_view key, std::int64_t number) const {
    out.key(key);
    out.integer(number);
  }
  // A bare string literal converts to bool by a standard conversion and would land here, so pass
  // text as std::string_view or std::string.
  void member(std::string_view key, bool value) const {
    out.key(key);
    out.boolean(value);
  }
  // An absent value writes no key at all rather than a null.
  void memberIfPresent(std::string_view key, const std::optional<std::string>& text) const {
    if (text) member(key, *text);
  }
  void memberIfPresent(std::string_view key, const std::optional<Platform::URL>& url) const {
    if (url) member(key, url->absoluteString());
  }

  // Everything from "list" to "status" of a page: the keys between "label" and "type".
  void pageMembers(const BridgePage& page) const {
    member("list", page.list);
    member("requestURL", page.requestURL.absoluteString());
    member("site", rawValue(page.site));
    member("status", page.status);
  }

  void operator()(const BridgeMessage::Hello& hello) const {
    member("extensionVersion", hello.extensionVersion);
    member("id", id);
    member("protocol", hello.protocolVersion);
    member("type", type);
  }
  // Each folder is a nested object with its own keys in ascending order; parentID is left out for
  // a folder that has none.
  void operator()(const BridgeMessage::Folders& folders) const {
    out.key("folders");
    out.beginArray();
    for (const BridgeFolder& folder : folders.folders) {
      out.beginObject();
      member("archived", folder.isArchived);
      member("id", folder.id);
      member("kind", rawValue(folder.kind));
      member("name", folder.name);
      memberIfPresent("parentID", folder.parentID);
      member("secret", folder.isSecret);
      out.endObject();
    }
    out.endArray();
    member("id", id);
    member("site", rawValue(folders.site));
    member("type", type);
  }
  // body sorts before id, and pageMembers fills the keys from list to status before type.
  void operator()(const BridgeMessage::Page& page) const {
    member("body", page.page.body);
    member("id", id);
    pageMembers(page.page);
    member("type", type);
  }
  void operator()(const BridgeMessage::Membership& membership) const {
    member("folderID", membership.folderID);
    member("id", id);
    out.key("itemIDs");
    out.beginArray();
    for (const std::string& item : membership.itemIDs) out.string(item);
    out.endArray();
    member("site", rawValue(membership.site));
    member("type", type);
  }
  void operator()(const BridgeMessage::Status& status) const {
    member("id", id);
    memberIfPresent("message", status.message);
    member("site", rawValue(status.site));
    member("state", status.state);
    member("type", type);
  }
  // label sorts between id and list, so it is written just before pageMembers.
  void operator()(const BridgeMessage::Capture& capture) const {
    member("body", capture.page.body);
    member("id", id);
    member("label", capture.label);
    pageMembers(capture.page);
    member("type", type);
  }
  // url comes last because "type" sorts before "url"; the optional URLs and texts are left out
  // when absent.
  void operator()(const BridgeMessage::Save& save) const {
    member("id", id);
    memberIfPresent("mediaURL", save.save.mediaURL);
    memberIfPresent("pageURL", save.save.pageURL);
    memberIfPresent("text", save.save.text);
    memberIfPresent("title", save.save.title);
    member("type", type);
    member("url", save.save.url.absoluteString());
  }
};

// Byte counts of the texts a message carries; a URL counts its whole text and an absent optional
// counts zero.
std::size_t sizeOf(const std::string& text) { return text.size(); }
std::size_t sizeOf(const Platform::URL& url) { return url.absoluteString().size(); }
std::size_t sizeOf(const BridgePage& page) { return page.body.size() + page.list.size() + sizeOf(page.requestURL); }
template <class T>
std::size_t sizeOf(const std::optional<T>& value) {
  return value ? sizeOf(*value) : 0;
}

// Room for the texts of a message and its keys, so that the output rarely grows while written.
std::size_t expectedBytes(const BridgeMessage& message) {
  std::size_t texts = std::visit(
      [](const auto& kind) -> std::size_t {
        using Kind = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<Kind, BridgeMessage::Page>) return sizeOf(kind.page);
        if constexpr (std::is_same_v<Kind, BridgeMessage::Capture>) return sizeOf(kind.page) + sizeOf(kind.label);
        if constexpr (std::is_same_v<Kind, BridgeMessage::Save>) {
          const BridgeSave& save = kind.save;
          return sizeOf(save.url) + sizeOf(save.pageURL) + sizeOf(save.mediaURL) + sizeOf(save.title) +
                 sizeOf(save.text);
        }
        // Every other kind gets a flat 256 bytes, whatever its lists hold.
        return 256;
      },
      message.kind);
  texts += message.id().size();
  // One eighth more for keys, quotes and escapes, plus 256: texts of 800 bytes reserve 800 + 100 +
  // 256 = 1156.
  return texts + texts / 8 + 256;
}

}  // namespace

std::expected<std::string, Json::WriteError> BridgeMessage::canonicalData() const {
  // Compact output with "/" left unescaped; the estimate only presizes the buffer.
  Json::StreamWriter out({.pretty = false, .escapeSlashes = false}, expectedBytes(*this));
  out.beginObject();
  std::visit(Members{out, id(), BridgeMessageTypes::word(*this)}, kind);
  out.endObject();
  // finish gives the text, or the writer's error when it refused something, such as keys out of
  // order.
  return std::move(out).finish();
}
