#pragma once
// Which addresses a webview may load: only the program's own embedded pages (release), or only the web
// application's development server (development builds). Every window's navigation handler asks this.

#include <optional>
#include <string>
#include <string_view>

namespace tesmo {

// The parts of an absolute URL that the policy looks at.
struct ParsedUrl {
  std::string scheme;  // lower-cased
  std::string username;
  std::optional<std::string> password;
  std::string host;  // lower-cased
  std::optional<std::string> port;  // as written, present when the authority names one (also empty)
};

// "scheme://[user[:password]@]host[:port][/path][?query][#fragment]"; absent for anything else (no "//"
// authority, an invalid scheme, a bracket-less host with blanks).
std::optional<ParsedUrl> parse_url(std::string_view text);

namespace platform {

class DesktopPlatform {
 public:
  // Release (dev false): the asset scheme, host exactly "localhost", no port. Development: "http", host
  // "127.0.0.1", port 1420. A user name or any password refuses in both. Paths, queries and fragments are not
  // looked at.
  static bool allows_navigation(const ParsedUrl& url, bool dev);
  // Parses first; an address that does not parse is refused.
  static bool allows_navigation(std::string_view url, bool dev);
};

}  // namespace platform
}  // namespace tesmo
