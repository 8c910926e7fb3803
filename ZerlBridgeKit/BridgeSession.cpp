/*
 * Turns one incoming message into one JSON reply string. handle parses the bytes, sends a hello to
 * hello() and every other kind to file(), and every reply goes through reply(). The session counts
 * as ready only when it holds an inbox; refusal_ explains why it does not. The two providers are
 * optional: counts are read on every hello, and sync requests are taken only when the session is
 * ready.
 */
#include "ZerlBridgeKit/BridgeSession.h"

#include "Platform/Json.h"
#include "ZerlBridgeKit/BridgeMessageTypes.h"

namespace {

// Reason sent when there is no inbox and no refusal text was given.
constexpr std::string_view noDataFolder = "no data folder";
constexpr std::string_view couldNotSave = "could not save";

// If serialization fails, "{}" is sent instead, so the caller still gets exactly one reply.
std::string reply(const Json::Object& object) {
  auto text = Json::write(object, {.escapeSlashes = true});
  return text ? std::move(*text) : std::string("{}");
}

std::string errorReply(const std::string& id, std::string_view reason) {
  return reply({{"id", id}, {"ok", false}, {"reason", std::string(reason)}, {"type", "error"}});
}

}  // namespace

BridgeSession::BridgeSession(std::unique_ptr<InboxWriter> inbox, std::optional<std::string> refusal,
                             std::string appVersion, CountsProvider counts, SyncRequestsProvider syncRequests)
    : inbox_(std::move(inbox)),
      refusal_(std::move(refusal)),
      appVersion_(std::move(appVersion)),
      counts_(std::move(counts)),
      syncRequests_(std::move(syncRequests)) {}

std::string BridgeSession::handle(const std::string& message) const {
  auto parsed = BridgeMessage::parse(message);
  // A message that does not parse has no id to echo, so this error reply has no "id" key.
  if (!parsed) return reply({{"ok", false}, {"reason", parsed.error().reason()}, {"type", "error"}});
  if (std::holds_alternative<BridgeMessage::Hello>(parsed->kind)) return hello(*parsed);
  return file(*parsed);
}

std::string BridgeSession::hello(const BridgeMessage& message) const {
  Json::Array sites;
  for (BridgeSite site : allCases<BridgeSite>()) sites.emplace_back(rawValue(site));
  Json::Object object{
      {"app", "Zerl"},
      {"appVersion", appVersion_},
      {"features", Json::Array{"save"}},
      {"id", message.id()},
      {"protocol", protocolVersion},
      {"ready", isReady()},
      {"sites", std::move(sites)},
      {"type", "hello"},
  };
  // A reason appears only when the session is not ready, so the extension learns why it cannot
  // save.
  if (!inbox_) object["reason"] = refusal_.value_or(std::string(noDataFolder));
  if (counts_) {
    // A provider that returns none leaves out "counts" altogether, rather than sending an empty
    // object.
    if (auto counts = counts_()) {
      Json::Object byName;
      for (const auto& [site, count] : *counts) byName.emplace(site, count);
      object["counts"] = std::move(byName);
    }
  }
  // Taking requests consumes them, so only a bridge that can act on them asks.
  if (inbox_ && syncRequests_) {
    auto sync = syncRequests_();
    // An empty list leaves out "sync".
    if (!sync.empty()) object["sync"] = Json::Array(sync.begin(), sync.end());
  }
  return reply(object);
}

std::string BridgeSession::notReady(const std::string& id) const {
  return errorReply(id, refusal_ ? std::string_view(*refusal_) : noDataFolder);
}

std::string BridgeSession::file(const BridgeMessage& message) const {
  const auto* save = std::get_if<BridgeMessage::Save>(&message.kind);
  auto site = message.site();
  // A message that is not a save must name a site. A message without one gets the same not-ready
  // error as a missing inbox.
  if (!inbox_ || (!save && !site)) return notReady(message.id());

  auto data = message.canonicalData();
  // A failure to build the canonical bytes is reported the same way as a failed write.
  if (!data) return errorReply(message.id(), couldNotSave);
  // A save goes to the saves folder. Any other kind goes to its site's folder, under the kind word
  // from BridgeMessageTypes.
  auto written = save ? inbox_->writeSave(*data) : inbox_->write(*data, *site, BridgeMessageTypes::word(message));
  if (!written) return errorReply(message.id(), couldNotSave);
  return reply({{"id", message.id()}, {"ok", true}, {"type", "ack"}});
}
