#include "screen/app_icons.hpp"

#include <map>
#include <mutex>

namespace tesmo::screen_activity {

namespace {

struct IconCache {
  std::mutex mutex;
  std::map<std::string, std::string, std::less<>> icons;
};

// Deliberately never destroyed: threads that are never joined may still ask while the process exits.
IconCache& cache() {
  static IconCache* instance = new IconCache;
  return *instance;
}

constexpr std::string_view kPngSignature{"\x89PNG\r\n\x1a\n", 8};

// The bytes start with the PNG signature and an IHDR chunk of 64 × 64 pixels.
bool is_png_64(std::string_view bytes) {
  if (bytes.size() < 33 || !bytes.starts_with(kPngSignature) || bytes.substr(12, 4) != "IHDR") return false;
  auto be32 = [&](std::size_t at) {
    return (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) << 24) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 16) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 8) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 3]));
  };
  return be32(16) == 64 && be32(20) == 64;
}

}  // namespace

bool is_desktop_file_id(std::string_view id) {
  if (id.empty() || id.size() > 255 || id.front() == '.' || id.find("..") != std::string_view::npos) return false;
  for (char c : id) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                    c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

std::optional<std::string> app_icon_cached(AppIcons& icons, std::string_view app_id) {
  if (!is_desktop_file_id(app_id)) return std::nullopt;
  IconCache& c = cache();
  {
    std::lock_guard lock(c.mutex);
    if (auto found = c.icons.find(app_id); found != c.icons.end()) return found->second;
  }
  // Drawn without the lock: a slow lookup holds up no other caller.
  std::optional<std::string> png = icons.png_64(app_id);
  if (!png || !is_png_64(*png)) return std::nullopt;
  std::lock_guard lock(c.mutex);
  c.icons.insert_or_assign(std::string(app_id), *png);
  return png;
}

}  // namespace tesmo::screen_activity
