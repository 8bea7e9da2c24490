#pragma once
// The SQL function a clipboard search matches texts with, registered on every connection of the store.
//
// clipboard_contains(text, query) answers what `text LIKE '%' || query || '%'` answers: ASCII letters match
// either case, every other character only itself, "%" and "_" in the query act as wildcards, and the text ends
// at its first NUL character as it does for LIKE. NULL text never matches. A query without wildcards (nearly
// every one) is looked for directly in the text's bytes: LIKE copies each text to terminate it and steps through
// it character by character, which made it the largest cost of a search.
//
// An image entry's preview and source name lie behind its bytes in the row, so reading them steps over the bytes'
// chain of overflow pages (about 0.1 ms for each 5 MB image). They never change once the entry is written, so the
// connection keeps them in memory by the entry's id once it has read them:
// clipboard_image_contains(id, query) answers from there as clipboard_contains would on either text, or NULL when
// it does not hold that id; clipboard_image_learn(id, preview, source_app_name, query) keeps the texts and answers
// the same. A search asks the first and only reads the row's texts for the second when it must. Ids are random,
// so an entry deleted and another written can never share one; the memory is dropped whole past a bound far above
// the history's length, which deleted entries could otherwise grow it to.

#include "sqlite.hpp"
#include "tesmo_core/error.hpp"

namespace tesmo_core::store {

Result<void> register_clipboard_search(sqlite::Connection& connection);

}  // namespace tesmo_core::store
