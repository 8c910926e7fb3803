#pragma once
// Enumerations with text raw values. Each enum declares one table (a specialisation of RawValues)
// and rawValue, fromRawValue and allCases are all derived from it, so the three can never disagree.
//
//   template <> struct RawValues<Colour> {
//     static constexpr std::array table{RawCase{Colour::red, "red"}, RawCase{Colour::blue, "blue"}};
//   };

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

template <class E>
struct RawCase {
  E value;
  std::string_view raw;
};

template <class E>
struct RawValues;  // specialised once per enumeration, cases in declaration order

// The raw text of a case.
template <class E>
constexpr std::string_view rawValue(E e) {
  for (const auto& c : RawValues<E>::table)
    if (c.value == e) return c.raw;
  return {};
}

// The case whose raw value equals text exactly (case-sensitive), or none.
template <class E>
constexpr std::optional<E> fromRawValue(std::string_view text) {
  for (const auto& c : RawValues<E>::table)
    if (c.raw == text) return c.value;
  return std::nullopt;
}

// Every case, in declaration order.
template <class E>
constexpr auto allCases() {
  constexpr auto& table = RawValues<E>::table;
  std::array<E, table.size()> cases{};
  for (std::size_t i = 0; i < table.size(); ++i) cases[i] = table[i].value;
  return cases;
}
