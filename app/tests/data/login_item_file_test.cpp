// Starting at login through the XDG autostart entry and the file that switches it, against a test environment.
#include "data/login_item_file.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "fake/fake_environment.hpp"
#include "support/storage_harness.hpp"

namespace tesmo {
namespace {

namespace fs = std::filesystem;
constexpr const char* kBundle = "app.tesmo.Tesmo";

TEST(AutostartEntry, ExecQuotesThePathByTheDesktopEntryRules) {
  EXPECT_EQ(autostart_desktop_entry(kBundle, "/opt/tesmo/bin/tesmo"),
            "[Desktop Entry]\nType=Application\nName=Tesmo\nExec=\"/opt/tesmo/bin/tesmo\"\nTerminal=false\n"
            "NoDisplay=true\n");
  struct Case {
    const char* path;
    const char* exec;
  };
  const Case cases[] = {
      {"/home/me/My Apps/tesmo", R"x("/home/me/My Apps/tesmo")x"},
      {"/a\"b", R"x("/a\\"b")x"},           // quote escaped inside the quotes, that backslash doubled in the file
      {"/a$b`c", R"x("/a\\$b\\`c")x"},
      {"/a\\b", R"x("/a\\\\b")x"},          // a literal backslash is four in the file
      {"/50%/x", R"x("/50%%/x")x"},         // not a field code
      {"/a\nb", R"x("/a\nb")x"},            // the line break as the value escape, never a new line
      {"/;&|<>*?#~'()", R"x("/;&|<>*?#~'()")x"},  // reserved characters are safe inside the quotes
  };
  for (const Case& c : cases) EXPECT_EQ(desktop_exec_argument(c.path), c.exec) << c.path;
}

TEST(LoginItemPaths, FollowTheEnvironment) {
  fake::FakeEnvironment env;
  EXPECT_EQ(autostart_entry_path(env, kBundle).error(), "home_unavailable");
  env.set("HOME", "/home/me");
  EXPECT_EQ(*autostart_entry_path(env, kBundle), fs::path("/home/me/.config/autostart/app.tesmo.Tesmo.desktop"));
  env.set("XDG_CONFIG_HOME", "relative/config");  // not absolute: ignored
  EXPECT_EQ(*autostart_entry_path(env, kBundle), fs::path("/home/me/.config/autostart/app.tesmo.Tesmo.desktop"));
  env.set("XDG_CONFIG_HOME", "/cfg");
  EXPECT_EQ(*autostart_entry_path(env, kBundle), fs::path("/cfg/autostart/app.tesmo.Tesmo.desktop"));
}

// Enabled is "an entry exists", enabling rewrites with the current path, disabling removes, and each failure has
// its code.
class FileLoginItemContract : public ::testing::Test {
 protected:
  void SetUp() override { env.set("HOME", dir.path().string()); }
  LoginItemForm form() const { return xdg_autostart_form(); }
  fs::path path() const { return *form().path(env, kBundle); }

  tesmo_test::TempDir dir;
  fake::FakeEnvironment env;
};

TEST_F(FileLoginItemContract, EnableRewritesAndDisableRemoves) {
  FileLoginItem item(form(), env, kBundle);
  EXPECT_FALSE(item.enabled());
  EXPECT_TRUE(item.set_enabled(false));  // nothing there: success, still off
  EXPECT_FALSE(item.enabled());

  const mode_t old_mask = ::umask(022);
  ASSERT_TRUE(item.set_enabled(true));
  ::umask(old_mask);
  EXPECT_TRUE(item.enabled());
  EXPECT_EQ(testing::read_file(path()), form().content(kBundle, "/opt/tesmo/bin/tesmo"));
  EXPECT_EQ(testing::mode_of(path()), 0644u);
  EXPECT_FALSE(fs::exists(path().string() + ".tmp"));

  env.set_executable_path("/moved/tesmo");
  ASSERT_TRUE(item.set_enabled(true));
  EXPECT_EQ(testing::read_file(path()), form().content(kBundle, "/moved/tesmo"));

  ASSERT_TRUE(item.set_enabled(false));
  EXPECT_FALSE(item.enabled());
  EXPECT_FALSE(fs::exists(path()));
}

TEST_F(FileLoginItemContract, FailuresAnswerTheirCodes) {
  FileLoginItem item(form(), env, kBundle);
  env.set_executable_path(std::nullopt);
  EXPECT_EQ(item.set_enabled(true).error(), "executable_path_unavailable");
  EXPECT_FALSE(item.enabled());
  env.set_executable_path("/opt/tesmo/bin/tesmo");

  // A directory at the file's path counts as enabled; it can be neither replaced nor removed.
  fs::create_directories(path());
  EXPECT_TRUE(item.enabled());
  EXPECT_EQ(item.set_enabled(true).error(), "launch_agent_write_failed");
  EXPECT_EQ(item.set_enabled(false).error(), "launch_agent_remove_failed");
  fs::remove_all(path().parent_path());

  // A file where the folder must be.
  std::ofstream(path().parent_path()) << "x";
  EXPECT_EQ(item.set_enabled(true).error(), "launch_agent_directory_failed");

  fake::FakeEnvironment no_home;
  FileLoginItem homeless(form(), no_home, kBundle);
  EXPECT_EQ(homeless.set_enabled(true).error(), "home_unavailable");
  EXPECT_EQ(homeless.set_enabled(false).error(), "home_unavailable");
  EXPECT_FALSE(homeless.enabled());
}

}  // namespace
}  // namespace tesmo
