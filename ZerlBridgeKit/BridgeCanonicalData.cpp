// The stored form of a message: rebuilt from the parsed fields, never the bytes the extension
// sent, so nothing unchecked (and no sign-in material) reaches the inbox.

#include "ZerlBridgeKit/BridgeMessage.h"
#include "ZerlBridgeKit/BridgeMessageTypes.h"

namespace {

void setIfPresent(Json::Object& object, std::string_view key, const std::optional<std::string>& text) {
  if (text) object.emplace(key, *text);
}

void setIfPresent(Json::Object& object, std::string_view key, const std::optional<Platform::URL>& url) {
  if (url) object.emplace(key, url->absoluteString());
}

void addPage(Json::Object& object, const BridgePage& page) {
  object.emplace("site", rawValue(page.site));
  object.emplace("list", page.list);
  object.emplace("requestURL", page.requestURL.absoluteString());
  object.emplace("status", page.status);
  object.emplace("body", page.body);
}

Json::Node folderNode(const BridgeFolder& folder) {
  Json::Object object{
      {"id", folder.id},
      {"name", folder.name},
      {"kind", rawValue(folder.kind)},
      {"secret", folder.isSecret},
      {"archived", folder.isArchived},
  };
  setIfPresent(object, "parentID", folder.parentID);
  return object;
}

struct Members {
  Json::Object& object;

  void operator()(const BridgeMessage::Hello& hello) const {
    object.emplace("protocol", hello.protocolVersion);
    object.emplace("extensionVersion", hello.extensionVersion);
  }
  void operator()(const BridgeMessage::Folders& folders) const {
    object.emplace("site", rawValue(folders.site));
    Json::Array array;
    array.reserve(folders.folders.size());
    for (const BridgeFolder& folder : folders.folders) array.push_back(folderNode(folder));
    object.emplace("folders", std::move(array));
  }
  void operator()(const BridgeMessage::Page& page) const { addPage(object, page.page); }
  void operator()(const BridgeMessage::Membership& membership) const {
    object.emplace("site", rawValue(membership.site));
    object.emplace("folderID", membership.folderID);
    object.emplace("itemIDs", Json::Array(membership.itemIDs.begin(), membership.itemIDs.end()));
  }
  void operator()(const BridgeMessage::Status& status) const {
    object.emplace("site", rawValue(status.site));
    object.emplace("state", status.state);
    setIfPresent(object, "message", status.message);
  }
  void operator()(const BridgeMessage::Capture& capture) const {
    object.emplace("label", capture.label);
    addPage(object, capture.page);
  }
  void operator()(const BridgeMessage::Save& save) const {
    object.emplace("url", save.save.url.absoluteString());
    setIfPresent(object, "pageURL", save.save.pageURL);
    setIfPresent(object, "title", save.save.title);
    setIfPresent(object, "mediaURL", save.save.mediaURL);
    setIfPresent(object, "text", save.save.text);
  }
};

}  // namespace

std::expected<std::string, Json::WriteError> BridgeMessage::canonicalData() const {
  Json::Object object{
      {"id", id()},
      {"type", BridgeMessageTypes::word(*this)},
  };
  std::visit(Members{object}, kind);
  // Moved, not copied: a page's body is already the one copy this step makes.
  return Json::write(Json::Node(std::move(object)), {.pretty = false, .escapeSlashes = false});
}
