#include "screen/screen_export.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>

#include <fmt/format.h>

#include "json/safe_export.hpp"
#include "runtime/command_prelude.hpp"

namespace tesmo {

namespace screen_activity {

std::optional<std::string> export_scope_name(std::string_view scope) {
  if (scope == "today" || scope == "yesterday" || scope == "7d") return std::string(scope);
  ParsedScope parsed = parse_scope(scope);
  namespace time = tesmo_core::time;
  switch (parsed.kind) {
    case ScopeKind::Date:
      return "date-" + time::format_date(*parsed.first);
    case ScopeKind::Week:
      return "week-" + time::format_date(*parsed.first);
    case ScopeKind::Range:
      return "range-" + time::format_date(*parsed.first) + "-" + time::format_date(*parsed.last);
    case ScopeKind::Month:
      return "month-" + time::format_date(*parsed.first).substr(0, 7);
    default:
      return std::nullopt;
  }
}

std::string screen_csv(const ScreenStatusDto& status) {
  std::string out = "start_local,end_local,duration_sec,app_name,app_id,category,activity_category,is_afk";
  out.reserve(out.size() + status.timeline.size() * 96);
  for (const auto& seg : status.timeline) {
    out += '\n';
    out += seg.start_time_local;
    out += ',';
    out += seg.end_time_local;
    out += ',';
    char digits[24];
    out.append(digits, std::to_chars(digits, digits + sizeof digits, seg.duration_sec).ptr);
    out += ',';
    safe_export::append_csv_cell(out, seg.app_name);
    out += ',';
    safe_export::append_csv_cell(out, seg.app_id);
    out += ',';
    safe_export::append_csv_cell(out, seg.category);
    out += ',';
    safe_export::append_csv_cell(out, seg.activity_category);
    out += ',';
    out += seg.is_afk ? "true" : "false";
  }
  return out;
}

}  // namespace screen_activity

namespace {

// Opens the exports folder without following a link at any step after the check: the folder is made (0700),
// opened with O_NOFOLLOW and set to 0700 through its descriptor, and the file is created inside that
// descriptor, so a folder swapped for a link meanwhile is refused instead of written through.
std::expected<int, std::string> open_exports_folder(const std::filesystem::path& folder) {
  struct stat st {};
  if (::lstat(folder.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return std::unexpected("unsafe_export_directory");
  std::error_code ec;
  if (!std::filesystem::exists(folder.parent_path(), ec)) {
    std::filesystem::create_directories(folder.parent_path(), ec);
    if (ec) return std::unexpected("export_write_failed");
  }
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::unexpected("export_write_failed");
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::unexpected(errno == ELOOP ? "unsafe_export_directory" : "export_write_failed");
  if (::fchmod(fd, 0700) != 0) {
    ::close(fd);
    return std::unexpected("export_write_failed");
  }
  return fd;
}

std::expected<void, std::string> write_export(int folder_fd, const std::string& name, std::string_view bytes) {
  int fd = ::openat(folder_fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected("export_write_failed");
  bool ok = safe_export::write_all(fd, bytes).has_value() && ::fdatasync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  if (!ok) return std::unexpected("export_write_failed");
  return {};
}

}  // namespace

CommandResult export_screen_data(CommandContext& ctx) {
  auto scope_arg = ctx.args.optional_string("scope");
  if (!scope_arg) return std::unexpected(scope_arg.error());
  auto format = ctx.args.required_string("format");
  if (!format) return std::unexpected(format.error());
  if (*format != "csv" && *format != "json") return std::unexpected(std::string("invalid:export format"));
  const std::string scope = scope_arg->value_or("today");

  auto opened = open_core_at_now(ctx);
  if (!opened) return std::unexpected(opened.error());
  auto scope_name = screen_activity::export_scope_name(scope);
  if (!scope_name) return std::unexpected(std::string("invalid:export scope"));
  screen_activity::ScreenStatusDto report =
      opened->core->screen_tracker.build_dto_for_scope(opened->store, opened->now.seconds(), scope);
  if (report.stage == "failed") return std::unexpected(std::string("export_read_failed"));
  const std::filesystem::path data_folder = opened->core->db_path.parent_path();
  if (data_folder.empty()) return std::unexpected(std::string(kStorageUnavailable));
  const std::string name = fmt::format("tesmo-screen-{}-{}-{}.{}", *scope_name, opened->now.seconds(),
                                       tesmo_core::Uuid::generate_v4().text(), *format);
  // The file system work runs on the copy of the report, with the lock released.
  opened->core.unlock();

  const std::filesystem::path folder = data_folder / "exports";
  auto folder_fd = open_exports_folder(folder);
  if (!folder_fd) return std::unexpected(folder_fd.error());
  std::string bytes;
  if (*format == "json") {
    try {
      bytes = screen_activity::screen_status_json_pretty(report);
    } catch (...) {
      ::close(*folder_fd);
      return std::unexpected(std::string("export_failed"));
    }
  } else {
    bytes = screen_activity::screen_csv(report);
  }
  auto written = write_export(*folder_fd, name, bytes);
  ::close(*folder_fd);
  if (!written) return std::unexpected(written.error());
  return (folder / name).string();
}

}  // namespace tesmo
