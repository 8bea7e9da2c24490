// The Linux login item against the real process environment: the entry lands under $XDG_CONFIG_HOME/autostart
// and starts this very executable.
#include "linux/xdg_autostart_login_item.hpp"

#include <stdlib.h>

#include <gtest/gtest.h>

#include "linux/posix_ports.hpp"
#include "support/storage_harness.hpp"

namespace tesmo {
namespace {

TEST(XdgAutostartLoginItem, WritesTheEntryForThisExecutableAndRemovesIt) {
  tesmo_test::TempDir dir;
  ::setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
  linux_platform::ProcessEnvironment environment;
  linux_platform::XdgAutostartLoginItem item(environment, "app.tesmo.Tesmo");
  const auto path = dir.path() / "autostart" / "app.tesmo.Tesmo.desktop";
  EXPECT_FALSE(item.enabled());
  ASSERT_TRUE(item.set_enabled(true));
  EXPECT_TRUE(item.enabled());
  const std::string text = testing::read_file(path);
  EXPECT_NE(text.find("Exec=" + desktop_exec_argument(*environment.executable_path()) + "\n"), std::string::npos);
  ASSERT_TRUE(item.set_enabled(false));
  EXPECT_FALSE(std::filesystem::exists(path));
  ::unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
}  // namespace tesmo
