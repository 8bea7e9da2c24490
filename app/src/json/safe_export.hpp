#pragma once
// Writing the person's data out of the program: CSV cells that a spreadsheet will not run as a formula, and new
// owner-only files that are on the disk before they count as written. Kept in the base layer so that every
// feature that exports (screen activity) and the restore request writer share them.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace tesmo::safe_export {

// One quoted CSV cell. Every double quote is doubled; when the first character that is not Unicode white space
// is "=", "+", "-" or "@", an apostrophe goes right after the opening quote, so no spreadsheet reads the cell as
// a formula. The text is never trimmed. Cannot fail.
std::string csv_cell(std::string_view text);
// The same cell appended to `out`, for files of many cells.
void append_csv_cell(std::string& out, std::string_view text);

// Creates `path` exclusively (anything there, a symbolic link included, is refused and left alone), mode 0600
// reduced by the umask, writes every byte (short writes are retried) and syncs the data to the device. The
// error is the operating system's error of the step that failed. A file created before a failed write or sync is
// left as written: callers decide what a partial file means to them.
std::expected<void, std::error_code> write_new(const std::filesystem::path& path, std::string_view bytes);

// Writes every byte to the open file, retrying short and interrupted writes; the error of the write that failed.
std::expected<void, std::error_code> write_all(int fd, std::string_view bytes);

}  // namespace tesmo::safe_export
