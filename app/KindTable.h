// Tables with one row for each kind of an enumeration, looked up by the kind: each row
// names its kind, and a static_assert of EachRowInItsPlace holds the rows to the
// enumeration's order. A row out of place, or a kind without a row, then fails the build
// instead of giving another kind's code or text.
#pragma once

#include <cstddef>

// Whether rows has a row for each kind up to last, row i naming the kind of value i.
template <class TRow, size_t Count, class TKind>
constexpr bool EachRowInItsPlace(const TRow (&rows)[Count], TKind last) {
  if (Count != static_cast<size_t>(last) + 1) return false;
  for (size_t i = 0; i < Count; ++i) {
    if (static_cast<size_t>(rows[i].Kind) != i) return false;
  }
  return true;
}
