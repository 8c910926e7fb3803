#pragma once
// Paging through X bookmarks and choosing which of them to import. Pure functions over values;
// any thread.

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "ImportKit/XBookmark.h"

namespace XBookmarksRequest {

// The captured bookmark-timeline address `base` rewritten for the page that `cursor` names (the
// first page when there is none): only the "cursor" member of the first "variables" item's JSON
// changes; that JSON is written compact with sorted keys into every "variables" item, and every
// value of the query is re-encoded, leaving only letters, marks, digits and "-._~" unescaped.
// None when the address does not parse, has no query, no "variables" item, or one whose value is
// not a JSON object.
std::optional<std::string> url(std::string_view base, const std::optional<std::string>& cursor);

}  // namespace XBookmarksRequest

// What the user chose to import from X.
struct XImportOptions {
  // How many posts to import: at most `limit` of them, or all.
  struct CountCap {
    struct Limit {
      int value;
      bool operator==(const Limit&) const = default;
    };
    struct All {
      bool operator==(const All&) const = default;
    };

    std::variant<Limit, All> cap;

    static constexpr CountCap limited(int value) { return {Limit{value}}; }
    static constexpr CountCap all() { return {All{}}; }
    // The carried integer; none for all.
    constexpr std::optional<int> limit() const {
      if (const auto* l = std::get_if<Limit>(&cap)) return l->value;
      return std::nullopt;
    }
    bool operator==(const CountCap&) const = default;
  };

  // Kinds of post, as flags. Bits beyond the three known ones are kept as given.
  struct ContentKinds {
    int rawValue = 0;

    static const ContentKinds image;  // 1
    static const ContentKinds video;  // 2
    static const ContentKinds text;   // 4
    static const ContentKinds all;    // 7

    constexpr ContentKinds() = default;
    constexpr explicit ContentKinds(int raw) : rawValue(raw) {}
    constexpr ContentKinds(std::initializer_list<ContentKinds> members) {
      for (ContentKinds member : members) rawValue |= member.rawValue;
    }

    constexpr ContentKinds operator|(ContentKinds other) const { return ContentKinds(rawValue | other.rawValue); }
    constexpr ContentKinds operator&(ContentKinds other) const { return ContentKinds(rawValue & other.rawValue); }
    constexpr ContentKinds operator^(ContentKinds other) const { return ContentKinds(rawValue ^ other.rawValue); }
    constexpr ContentKinds subtracting(ContentKinds other) const { return ContentKinds(rawValue & ~other.rawValue); }
    constexpr bool contains(ContentKinds member) const { return (rawValue & member.rawValue) == member.rawValue; }
    constexpr bool isEmpty() const { return rawValue == 0; }
    constexpr bool isSubset(ContentKinds of) const { return (rawValue & ~of.rawValue) == 0; }
    constexpr bool isSuperset(ContentKinds of) const { return of.isSubset(*this); }
    constexpr bool operator==(const ContentKinds&) const = default;
  };

  // Calendar years to import, both bounds inclusive; an absent bound is open.
  struct DateRange {
    std::optional<int> fromYear;
    std::optional<int> toYear;

    constexpr bool isOpen() const { return !fromYear && !toYear; }
    bool operator==(const DateRange&) const = default;
  };

  CountCap count;
  ContentKinds kinds;
  DateRange dateRange;

  // Everything: count all, kinds all, open range.
  static const XImportOptions unfiltered;

  // Whether kinds or years narrow the import (kinds neither empty nor all, or a year bound set).
  // The count plays no part.
  bool hasContentFilter() const;

  // Whether one post passes the kind and year filters (not the count). Years are read in the user's
  // current calendar and time zone; a post without a date fails as soon as a bound is set.
  bool matches(const XBookmark& bookmark) const;

  bool operator==(const XImportOptions&) const = default;
};

inline constexpr XImportOptions::ContentKinds XImportOptions::ContentKinds::image(1);
inline constexpr XImportOptions::ContentKinds XImportOptions::ContentKinds::video(2);
inline constexpr XImportOptions::ContentKinds XImportOptions::ContentKinds::text(4);
inline constexpr XImportOptions::ContentKinds XImportOptions::ContentKinds::all(7);
inline constexpr XImportOptions XImportOptions::unfiltered{CountCap::all(), ContentKinds::all, DateRange{}};
