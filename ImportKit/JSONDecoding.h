#pragma once
// Reading records back from their JSON form, shared by the records of the import library: every
// error names the key at fault, so that each record's fromJSON reads as the list of its keys.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ImportKit/ImportedBookmark.h"
#include "Platform/Json.h"

namespace JSONDecoding {

inline std::unexpected<DecodingError> failure(std::string message) {
  return std::unexpected(DecodingError{std::move(message)});
}

inline std::unexpected<DecodingError> missingKey(std::string_view key) {
  return failure("missing key \"" + std::string(key) + "\"");
}

inline std::unexpected<DecodingError> wrongType(std::string_view key, std::string_view expected) {
  return failure("key \"" + std::string(key) + "\" is not " + std::string(expected));
}

// A member that must be present and a string.
inline std::expected<std::string, DecodingError> requiredString(const Json::Value& object, std::string_view key) {
  auto member = object.member(key);
  if (!member) return missingKey(key);
  auto text = member->asString();
  if (!text) return wrongType(key, "a string");
  return std::string(*text);
}

// A member that must be present and an array of strings.
inline std::expected<std::vector<std::string>, DecodingError> requiredStrings(const Json::Value& object,
                                                                              std::string_view key) {
  auto member = object.member(key);
  if (!member) return missingKey(key);
  if (!member->isArray()) return wrongType(key, "an array");
  std::vector<std::string> texts;
  texts.reserve(member->size());
  for (Json::Value element : member->elements()) {
    auto text = element.asString();
    if (!text) return wrongType(key, "an array of strings");
    texts.emplace_back(*text);
  }
  return texts;
}

// A member that may be missing or null; present with another type is an error. read(value) gives
// the value or none when it has the wrong type.
template <class T, class Read>
std::expected<std::optional<T>, DecodingError> optionalMember(const Json::Value& object, std::string_view key,
                                                              std::string_view expected, Read read) {
  auto member = object.member(key);
  if (!member || member->isNull()) return std::optional<T>{};
  auto value = read(*member);
  if (!value) return wrongType(key, expected);
  return std::optional<T>{T(*value)};
}

inline std::expected<std::optional<std::string>, DecodingError> optionalString(const Json::Value& object,
                                                                              std::string_view key) {
  return optionalMember<std::string>(object, key, "a string", [](const Json::Value& v) { return v.asString(); });
}

inline std::expected<std::optional<double>, DecodingError> optionalNumber(const Json::Value& object,
                                                                         std::string_view key) {
  return optionalMember<double>(object, key, "a number", [](const Json::Value& v) { return v.asDouble(); });
}

}  // namespace JSONDecoding
