// The two forms of starting at login (the macOS property list, the XDG autostart entry) and the file that
// switches them, against a test environment.
#include "data/login_item_file.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "fake/fake_environment.hpp"
#include "support/storage_harness.hpp"

namespace tesmo {
namespace {

namespace fs = std::filesystem;
constexpr const char* kBundle = "app.tesmo.Tesmo";

TEST(LaunchAgentPlist, ThreeLinesWithNineSpaceRunsAndTheEscapedPath) {
  EXPECT_EQ(launch_agent_plist(kBundle, "/Applications/Tesmo.app/Contents/MacOS/Tesmo"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "         <!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
            "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
            "         <plist version=\"1.0\"><dict>         <key>Label</key><string>app.tesmo.Tesmo</string>"
            "         <key>ProgramArguments</key><array><string>/Applications/Tesmo.app/Contents/MacOS/Tesmo"
            "</string></array>         <key>RunAtLoad</key><true/>         <key>KeepAlive</key><false/>"
            "         </dict></plist>\n");
  struct Case {
    const char* path;
    const char* written;
  };
  const Case cases[] = {
      {"/a&b/<x>", "/a&amp;b/&lt;x&gt;"},
      {"/already&lt;", "/already&amp;lt;"},     // escaped once, ampersand first
      {"/q\"'/t", "/q\"'/t"},                   // quotes stay
      {"/bad\xFF", "/bad\xEF\xBF\xBD"},         // not UTF-8: the replacement character
  };
  for (const Case& c : cases) {
    const std::string plist = launch_agent_plist(kBundle, c.path);
    EXPECT_NE(plist.find(std::string("<array><string>") + c.written + "</string></array>"), std::string::npos)
        << c.path;
  }
}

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
  EXPECT_EQ(launch_agent_path(env, kBundle).error(), "home_unavailable");
  EXPECT_EQ(autostart_entry_path(env, kBundle).error(), "home_unavailable");
  env.set("HOME", "/home/me");
  EXPECT_EQ(*launch_agent_path(env, kBundle), fs::path("/home/me/Library/LaunchAgents/app.tesmo.Tesmo.plist"));
  EXPECT_EQ(*autostart_entry_path(env, kBundle), fs::path("/home/me/.config/autostart/app.tesmo.Tesmo.desktop"));
  env.set("XDG_CONFIG_HOME", "relative/config");  // not absolute: ignored
  EXPECT_EQ(*autostart_entry_path(env, kBundle), fs::path("/home/me/.config/autostart/app.tesmo.Tesmo.desktop"));
  env.set("XDG_CONFIG_HOME", "/cfg");
  EXPECT_EQ(*autostart_entry_path(env, kBundle), fs::path("/cfg/autostart/app.tesmo.Tesmo.desktop"));
}

// The same contract for both forms: enabled is "an entry exists", enabling rewrites with the current path,
// disabling removes, and each failure has its code.
class FileLoginItemContract : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { env.set("HOME", dir.path().string()); }
  LoginItemForm form() const { return GetParam() ? launch_agent_form() : xdg_autostart_form(); }
  fs::path path() const { return *form().path(env, kBundle); }

  tesmo_test::TempDir dir;
  fake::FakeEnvironment env;
};

TEST_P(FileLoginItemContract, EnableRewritesAndDisableRemoves) {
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

TEST_P(FileLoginItemContract, FailuresAnswerTheirCodes) {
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

INSTANTIATE_TEST_SUITE_P(Forms, FileLoginItemContract, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "LaunchAgent" : "XdgAutostart"; });

}  // namespace
}  // namespace tesmo
