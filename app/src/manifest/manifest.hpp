#pragma once
// The application manifest, fixed when the program is built: identity, the pages' security policies, the
// embedded web application and the access table that decides which window may call which command.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "manifest/generated.hpp"

namespace tesmo::manifest {

const Identity& identity();
// The pages' own URL scheme ("tesmo") and host ("localhost"): pages are "tesmo://localhost/index.html?view=…".
std::string_view asset_scheme();
std::string_view asset_host();
// "tesmo://localhost/" followed by the page path and query, e.g. page_url("index.html?view=main").
std::string page_url(std::string_view page);

// The release policy as the header value, with the script hashes of every page and of this page added to
// "script-src" after 'self'.
std::string release_policy(std::string_view page_path);
// The development policy (development builds only).
std::string dev_policy();
// Script hashes admitted on every page, and on one page (none: no page holds inline script).
std::span<const std::string_view> script_hashes();
std::span<const std::string_view> script_hashes_for_page(std::string_view page_path);

std::span<const EmbeddedAsset> assets();
// Media type from the file extension of a path.
std::string_view media_type_for(std::string_view path);

struct ServedAsset {
  std::string path;        // the table entry that answered
  std::string media_type;
  std::string bytes;       // decompressed
  std::optional<std::string> policy;  // the Content-Security-Policy header, for HTML pages
};

// The request path as the asset table knows it: one trailing "/" dropped, percent-decoded, "" = "/index.html",
// always with a leading "/". Absent when the percent-encoding is broken or decodes to a NUL byte.
std::optional<std::string> normalise_request_path(std::string_view raw_path);
// Serves a request path (no query, no fragment): the path, then path + ".html", then path + "/index.html", then
// "/index.html". Every request decompresses anew. The error is a text for diagnostics (a damaged table).
std::expected<ServedAsset, std::string> serve_asset(std::string_view raw_path);

// The bit of a window label in the access table's grants; absent for a label with no window.
// Window labels of the access table, in bit order.
std::span<const std::string_view> window_labels();
std::optional<std::uint32_t> window_bit(std::string_view label);

// The access check made before every command reaches the dispatcher: the denied table, then the command must
// be in the table, then the first grant whose label set holds the caller (and whose page rule holds) allows.
bool access_allowed(std::string_view command, std::string_view window_label, bool local_page);
const AccessEntry* access_entry(std::string_view command);
std::span<const AccessEntry> access_table();

// The assembled manifest: checked once at start-up before the application is built. The error says what could
// not be assembled (the process then ends with status 101).
std::expected<void, std::string> assemble_context();

}  // namespace tesmo::manifest
