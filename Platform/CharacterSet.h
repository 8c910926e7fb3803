#pragma once
// Unicode character classes by general category, over ICU. Thread-safe.

namespace CharacterSet {

// Letters, marks and numbers (general categories L*, M* and N*).
bool isAlphanumeric(char32_t c);

}  // namespace CharacterSet
