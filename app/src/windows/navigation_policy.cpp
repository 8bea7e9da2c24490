#include "windows/navigation_policy.hpp"

#include <algorithm>
#include <cctype>

#include "manifest/manifest.hpp"

namespace tesmo {

namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

bool valid_scheme(std::string_view scheme) {
  if (scheme.empty() || !std::isalpha(static_cast<unsigned char>(scheme.front()))) return false;
  return std::all_of(scheme.begin(), scheme.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '+' || c == '-' || c == '.';
  });
}

}  // namespace

std::optional<ParsedUrl> parse_url(std::string_view text) {
  auto colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  ParsedUrl url;
  if (!valid_scheme(text.substr(0, colon))) return std::nullopt;
  url.scheme = lower(text.substr(0, colon));
  auto rest = text.substr(colon + 1);
  if (rest.substr(0, 2) != "//") return std::nullopt;
  rest.remove_prefix(2);
  auto end = rest.find_first_of("/?#");
  auto authority = rest.substr(0, end);
  if (auto at = authority.rfind('@'); at != std::string_view::npos) {
    auto userinfo = authority.substr(0, at);
    authority.remove_prefix(at + 1);
    if (auto sep = userinfo.find(':'); sep != std::string_view::npos) {
      url.username = std::string(userinfo.substr(0, sep));
      url.password = std::string(userinfo.substr(sep + 1));
    } else {
      url.username = std::string(userinfo);
    }
  }
  std::string_view host = authority;
  if (!authority.empty() && authority.front() == '[') {
    auto close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = authority.substr(0, close + 1);
    auto after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return std::nullopt;
      url.port = std::string(after.substr(1));
    }
  } else if (auto sep = authority.rfind(':'); sep != std::string_view::npos) {
    host = authority.substr(0, sep);
    url.port = std::string(authority.substr(sep + 1));
  }
  if (std::any_of(host.begin(), host.end(), [](unsigned char c) { return c <= ' ' || c == 0x7f; })) {
    return std::nullopt;
  }
  if (url.port && !std::all_of(url.port->begin(), url.port->end(), [](unsigned char c) { return std::isdigit(c); })) {
    return std::nullopt;
  }
  url.host = lower(host);
  return url;
}

namespace platform {

bool DesktopPlatform::allows_navigation(const ParsedUrl& url, bool dev) {
  if (!url.username.empty() || url.password.has_value()) return false;
  if (!dev) {
    return url.scheme == manifest::asset_scheme() && url.host == manifest::asset_host() && !url.port.has_value();
  }
  return url.scheme == "http" && url.host == "127.0.0.1" && url.port == "1420";
}

bool DesktopPlatform::allows_navigation(std::string_view url, bool dev) {
  auto parsed = parse_url(url);
  return parsed && allows_navigation(*parsed, dev);
}

}  // namespace platform
}  // namespace tesmo
