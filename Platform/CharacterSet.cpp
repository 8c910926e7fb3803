#include "Platform/CharacterSet.h"

#include <unicode/uchar.h>

namespace CharacterSet {

bool isAlphanumeric(char32_t c) {
  // u_isalnum is narrower (no marks, no letter numbers), so test the categories themselves.
  return (U_GET_GC_MASK(static_cast<UChar32>(c)) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
}

}  // namespace CharacterSet
