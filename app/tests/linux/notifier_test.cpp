// Notifications through libnotify reach a stand-in org.freedesktop.Notifications on a dbus-daemon of the test's
// own, with the title as given and the body escaped for a server that interprets markup.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "linux/libnotify_notifier.hpp"
#include "support/fake_notification_server.hpp"
#include "support/private_bus.hpp"

namespace tesmo::linux_platform {
namespace {

using tesmo::testing::FakeNotificationServer;
using tesmo::testing::PrivateBus;

TEST(LibnotifyNotifier, EscapesMarkupOnlyForServersThatInterpretIt) {
  EXPECT_EQ(escape_notification_markup("Drink <water> & \"rest\""), "Drink &lt;water&gt; &amp; &quot;rest&quot;");

  PrivateBus bus;
  ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
  // libnotify talks to the session bus: this process's session bus is the private one.
  ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
  LibnotifyNotifier notifier;
  {
    FakeNotificationServer server(bus.address(), true);
    ASSERT_TRUE(server.ok());

    notifier.notify("Tesmo · <Break>", "Drink <water> & rest");
    notifier.flush();
    server.set_markup(false);
    notifier.notify("Plain", "a <b> & c");
    notifier.flush();
    auto got = server.received();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].app_name, "Tesmo");
    EXPECT_EQ(got[0].summary, "Tesmo · <Break>");
    EXPECT_EQ(got[0].body, "Drink &lt;water&gt; &amp; rest");
    EXPECT_EQ(got[1].summary, "Plain");
    EXPECT_EQ(got[1].body, "a <b> & c");
  }
  // With no server on the bus the notification is dropped at once; nothing waits for it.
  notifier.notify("Nobody", "listens");
  notifier.flush();
}

}  // namespace
}  // namespace tesmo::linux_platform
