#pragma once
// Turns each incoming message into exactly one reply: hello is answered with what the bridge is and
// whether it can store anything; every other accepted message is filed in the app's inbox and
// acknowledged, or answered with an error. Never fails.

#include "ZerlBridgeKit/InboxWriter.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class BridgeSession {
 public:
  static constexpr std::int64_t protocolVersion = 1;

  // Per-site counts for the extension, or none; each call reads afresh.
  using CountsProvider = std::function<std::optional<std::map<std::string, std::int64_t>>()>;
  // Sites the app asks the extension to sync; each call consumes what it returns.
  using SyncRequestsProvider = std::function<std::vector<std::string>()>;

  // inbox is present exactly when the data root was resolved; refusal says why it was not.
  BridgeSession(std::unique_ptr<InboxWriter> inbox, std::optional<std::string> refusal, std::string appVersion,
                CountsProvider counts, SyncRequestsProvider syncRequests);

  // The reply (a compact JSON object, keys sorted, "/" escaped) to one message's bytes. A message
  // with Json::padding spare capacity is parsed in place.
  std::string handle(const std::string& message) const;

  bool isReady() const { return inbox_ != nullptr; }

 private:
  std::string hello(const BridgeMessage& message) const;
  std::string file(const BridgeMessage& message) const;
  std::string notReady(const std::string& id) const;

  std::unique_ptr<InboxWriter> inbox_;
  std::optional<std::string> refusal_;
  std::string appVersion_;
  CountsProvider counts_;
  SyncRequestsProvider syncRequests_;
};
