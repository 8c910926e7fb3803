#pragma once
// The "type" word of each message kind: what the extension sends, what the inbox stores and the
// kind in an inbox file's name. One table, in the order of BridgeMessage::Kind's alternatives.

#include "ZerlBridgeKit/BridgeMessage.h"

#include <array>
#include <string_view>
#include <variant>

namespace BridgeMessageTypes {

inline constexpr std::array<std::string_view, std::variant_size_v<BridgeMessage::Kind>> words{
    "hello", "folders", "page", "membership", "status", "capture", "save",
};

inline std::string_view word(const BridgeMessage& message) { return words[message.kind.index()]; }

}  // namespace BridgeMessageTypes
