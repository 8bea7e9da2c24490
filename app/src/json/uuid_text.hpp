#pragma once
// Identifiers given as text by the web application or found in stored records.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "tesmo_core/records.hpp"

namespace tesmo {

// The UUID text forms accepted on input: 32 hexadecimal digits, the hyphenated 8-4-4-4-12 form, that form in
// braces, and that form behind "urn:uuid:"; digits in either case. Nothing else (no white space).
std::optional<tesmo_core::Uuid> parse_uuid_forms(std::string_view text);

// An identifier argument: Unicode white space around it is removed, then one of the forms above. On failure the
// error is "invalid:" followed by the field name ("task_id", "project_id", "focus_session_id",
// "logical_session_id", "phase_id", "screen activity id", "clipboard id"), nothing else.
std::expected<tesmo_core::Uuid, std::string> parse_uuid(std::string_view text, std::string_view field);

}  // namespace tesmo
