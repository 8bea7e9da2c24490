#pragma once
// The SQL function a clipboard search matches texts with, registered on every connection of the store.
//
// clipboard_contains(text, query) answers what `text LIKE '%' || query || '%'` answers: ASCII letters match
// either case, every other character only itself, "%" and "_" in the query act as wildcards, and the text ends
// at its first NUL character as it does for LIKE. NULL text never matches. A query without wildcards (nearly
// every one) is looked for directly in the text's bytes: LIKE copies each text to terminate it and steps through
// it character by character, which made it the largest cost of a search.

#include "sqlite.hpp"
#include "tesmo_core/error.hpp"

namespace tesmo_core::store {

Result<void> register_clipboard_search(sqlite::Connection& connection);

}  // namespace tesmo_core::store
