#include "json/safe_export.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "json/text.hpp"

namespace tesmo::safe_export {

std::string csv_cell(std::string_view text) {
  std::string cell;
  cell.reserve(text.size() + 4);
  append_csv_cell(cell, text);
  return cell;
}

void append_csv_cell(std::string& out, std::string_view text) {
  // The first character after the leading white space is the first character of the trimmed text.
  const std::string_view rest = trim_unicode_space(text);
  const bool formula = !rest.empty() && (rest.front() == '=' || rest.front() == '+' || rest.front() == '-' ||
                                         rest.front() == '@');
  out.push_back('"');
  if (formula) out.push_back('\'');
  // Copied in runs between the quotes, each of which is doubled.
  for (std::size_t from = 0;;) {
    const std::size_t quote = text.find('"', from);
    if (quote == std::string_view::npos) {
      out.append(text.substr(from));
      break;
    }
    out.append(text.substr(from, quote + 1 - from));
    out.push_back('"');
    from = quote + 1;
  }
  out.push_back('"');
}

std::expected<void, std::error_code> write_new(const std::filesystem::path& path, std::string_view bytes) {
  auto os_error = [] { return std::unexpected(std::error_code(errno, std::generic_category())); };
  // O_EXCL with O_CREAT never follows a symbolic link at the path: it fails with EEXIST.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return os_error();
  std::expected<void, std::error_code> result = write_all(fd, bytes);
  if (result && ::fdatasync(fd) != 0) result = os_error();
  if (::close(fd) != 0 && result) result = os_error();
  return result;
}

std::expected<void, std::error_code> write_all(int fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(std::error_code(errno, std::generic_category()));
    }
    done += static_cast<std::size_t>(n);
  }
  return {};
}

}  // namespace tesmo::safe_export
