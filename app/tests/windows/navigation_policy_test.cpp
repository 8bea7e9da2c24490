#include "windows/navigation_policy.hpp"

#include <gtest/gtest.h>

namespace tesmo {
namespace {

using platform::DesktopPlatform;

TEST(NavigationPolicy, Table) {
  struct Case {
    const char* url;
    bool release;
    bool dev;
  };
  const Case cases[] = {
      {"tesmo://localhost/index.html?view=main", true, false},
      {"tesmo://localhost/index.html?view=main&section=settings:about#x", true, false},
      {"tesmo://localhost", true, false},
      {"TESMO://localhost/", true, false},
      {"tesmo://localhost:80/index.html", false, false},
      {"tesmo://localhost:/index.html", false, false},
      {"tesmo://user@localhost/index.html", false, false},
      {"tesmo://:pw@localhost/index.html", false, false},
      {"tesmo://user:pw@localhost/index.html", false, false},
      {"tesmo://app/index.html", false, false},
      {"tesmo://localhost.evil.example/", false, false},
      {"tesmo:/index.html", false, false},
      {"http://127.0.0.1:1420/", false, true},
      {"http://127.0.0.1:1420/index.html?view=panel", false, true},
      {"http://127.0.0.1/", false, false},
      {"http://localhost:1420/", false, false},
      {"http://127.0.0.1:1421/", false, false},
      {"http://user@127.0.0.1:1420/", false, false},
      {"https://127.0.0.1:1420/", false, false},
      {"https://example.com/", false, false},
      {"file:///etc/passwd", false, false},
      {"about:blank", false, false},
      {"data:text/html,<p>x</p>", false, false},
      {"javascript:alert(1)", false, false},
      {"", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DesktopPlatform::allows_navigation(c.url, false), c.release) << c.url;
    EXPECT_EQ(DesktopPlatform::allows_navigation(c.url, true), c.dev) << c.url << " (dev)";
  }
}

TEST(NavigationPolicy, ParsesUserInfoHostAndPort) {
  auto url = parse_url("Tesmo://Me:Secret@LocalHost:99/path?q#f");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->scheme, "tesmo");
  EXPECT_EQ(url->username, "Me");
  EXPECT_EQ(url->password, "Secret");
  EXPECT_EQ(url->host, "localhost");
  EXPECT_EQ(url->port, "99");
  EXPECT_FALSE(parse_url("tesmo://local host/"));
  EXPECT_FALSE(parse_url("tesmo://localhost:8x/"));
  EXPECT_FALSE(parse_url("1tesmo://localhost/"));
}

}  // namespace
}  // namespace tesmo
