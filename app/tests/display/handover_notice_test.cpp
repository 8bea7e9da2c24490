// A second launch whose hand-over fails (the folder's owner never answers: here the test holds the lock itself)
// prints its line, posts its notice and exits 1; the notice reaches the notification server before the process
// ends. The program runs on the X display of the run and a session bus of the test's own.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <glib.h>
#include <sys/file.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/fake_notification_server.hpp"
#include "support/private_bus.hpp"
#include "tesmo_test/temp_dir.hpp"

namespace tesmo {
namespace {

TEST(SecondLaunch, AFailedHandOverDeliversItsNoticeBeforeExiting) {
  testing::PrivateBus bus;
  ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
  testing::FakeNotificationServer server(bus.address(), false);
  ASSERT_TRUE(server.ok());

  // An owner that holds the data folder and never takes a request.
  tesmo_test::TempDir dir;
  const std::string lock_path = dir.str(".tesmo-owner.lock");
  const int lock = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(lock, 0);
  ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);

  gchar** env = g_get_environ();
  env = g_environ_setenv(env, "TESMO_DATA_DIR", dir.path().c_str(), TRUE);
  env = g_environ_setenv(env, "DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), TRUE);
  env = g_environ_setenv(env, "WEBKIT_DISABLE_DMABUF_RENDERER", "1", TRUE);
  env = g_environ_unsetenv(env, "TESMO_DIAGNOSTICS");
  // The notice follows the desktop's language, as every native text does; the run's own may be anything.
  for (const char* name : {"TESMO_LANG", "LC_ALL", "LC_MESSAGES"}) env = g_environ_unsetenv(env, name);
  env = g_environ_setenv(env, "LANGUAGE", "en_US", TRUE);
  gchar* argv[] = {const_cast<gchar*>(TESMO_PROGRAM), nullptr};
  gchar* err_text = nullptr;
  gint wait_status = 0;
  GError* error = nullptr;
  const gboolean ran = g_spawn_sync(nullptr, argv, env, G_SPAWN_STDOUT_TO_DEV_NULL, nullptr, nullptr, nullptr,
                                    &err_text, &wait_status, &error);
  g_strfreev(env);
  ASSERT_TRUE(ran) << (error ? error->message : "");
  const std::string err_output = err_text ? err_text : "";
  g_free(err_text);

  // How long this takes is no measure here: it grows with the machine's load. The deadline is a count of polls
  // (checked in the data owner's tests), and a launch that hangs meets the run's time limit.
  EXPECT_TRUE(WIFEXITED(wait_status));
  EXPECT_EQ(WEXITSTATUS(wait_status), 1) << err_output;
  EXPECT_NE(err_output.find("Tesmo could not activate its existing window: existing Tesmo instance did not confirm "
                            "panel activation\n"),
            std::string::npos)
      << err_output;
  auto got = server.received();
  ASSERT_EQ(got.size(), 1u) << err_output;
  EXPECT_EQ(got[0].app_name, "Tesmo");
  EXPECT_EQ(got[0].summary, "Tesmo");
  // A second launch never reads the stored language: the notice comes in the desktop's.
  EXPECT_EQ(got[0].body, "Could not open the running panel. Use the tray icon.");
  // The request file was taken back; the lock file stays.
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) left.push_back(entry.path().filename());
  EXPECT_EQ(left, std::vector<std::string>{".tesmo-owner.lock"});
  ::close(lock);
}

}  // namespace
}  // namespace tesmo
