// get_device_privacy and set_device_monitoring through the command harness, as the settings page calls them.
#include "screen/device_commands.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "fake/command_harness.hpp"
#include "support/failing_metadata.hpp"
#include "tesmo_test/temp_dir.hpp"

namespace tesmo {
namespace {

using device_privacy::DeviceMonitor;
using device_privacy::Occupancy;
using nlohmann::json;

const std::vector<std::string> kChanged = {"tesmo://device-privacy-changed"};

struct Devices : ::testing::Test {
  tesmo_test::TempDir dir;
  std::shared_ptr<DeviceMonitor> monitor;
  fake::CommandHarness h{dir.path(), [this](CommandRegistry& r, Platform& p) {
                           monitor = std::make_shared<DeviceMonitor>(p.devices, p.clocks, false);
                           register_device_commands(r, monitor);
                         }};

  json ok(std::string_view command, std::string_view args = "{}") {
    auto reply = h.call(command, args);
    if (!reply) throw std::runtime_error(std::string(command) + ": " + reply.error());
    return json::parse(*reply);
  }
  std::string error(std::string_view command, std::string_view args = "{}") {
    auto reply = h.call(command, args);
    return reply ? std::string("(success)") : reply.error();
  }
  std::optional<std::string> stored() {
    return h.with_core([](AppCore& core) -> std::optional<std::string> {
      auto store = core.ensure_open();
      if (!store) return std::nullopt;
      auto value = (*store)->get_metadata(device_privacy::kMonitoringKey);
      return value ? *value : std::nullopt;
    });
  }
  bool refresh(bool force) { return device_privacy::refresh(*monitor, h.fakes.events, force); }
  void poison_monitor() {
    try {
      auto guard = monitor->guarded().lock();
      throw std::runtime_error("holder failed");
    } catch (const std::runtime_error&) {
    }
  }
};

TEST_F(Devices, OffReportsUnknownAndStillThePermissions) {
  h.fakes.devices.set_camera("video0", {true, 1, 0});
  h.fakes.devices.set_authorizations({2, 9});
  EXPECT_EQ(h.call("get_device_privacy"),
            CommandReply(R"({"supported":true,"monitoringEnabled":false,"cameraOccupancy":"unknown",)"
            R"("microphoneOccupancy":"unknown","cameraAuthorization":"denied","microphoneAuthorization":"unknown"})"));
  EXPECT_TRUE(h.fakes.events.names().empty());
}

TEST_F(Devices, SwitchingOnStoresReadsAtTheNextBeatAndTells) {
  h.fakes.devices.set_camera("video0", {true, 1, 0});
  h.fakes.devices.set_stream("s0", 0);
  EXPECT_TRUE(ok("set_device_monitoring", R"({"enabled":true})").is_null());
  EXPECT_EQ(stored(), "1");
  EXPECT_EQ(h.fakes.events.names(), kChanged);
  // The reply shows the last read, and no read happened yet.
  EXPECT_EQ(ok("get_device_privacy")["cameraOccupancy"], "unknown");
  EXPECT_EQ(h.fakes.devices.list_reads(), 0);

  EXPECT_TRUE(refresh(false));
  json state = ok("get_device_privacy");
  EXPECT_EQ(state["monitoringEnabled"], true);
  EXPECT_EQ(state["cameraOccupancy"], "inUse");
  EXPECT_EQ(state["microphoneOccupancy"], "unused");
  EXPECT_EQ(h.fakes.events.names().size(), 2u);

  // Twice in a row: stored and told again, the monitor as it was.
  const auto listeners = h.fakes.devices.listeners();
  EXPECT_TRUE(ok("set_device_monitoring", R"({"enabled":true})").is_null());
  EXPECT_EQ(h.fakes.events.names().size(), 3u);
  EXPECT_EQ(h.fakes.devices.listeners(), listeners);
  EXPECT_EQ(ok("get_device_privacy")["cameraOccupancy"], "inUse");
  const int reads = h.fakes.devices.list_reads();
  EXPECT_TRUE(refresh(false));  // still in use, as last read: inside the 5 s window nothing is read
  EXPECT_EQ(h.fakes.devices.list_reads(), reads);

  EXPECT_TRUE(ok("set_device_monitoring", R"({"enabled":false})").is_null());
  EXPECT_EQ(stored(), "0");
  EXPECT_TRUE(h.fakes.devices.listeners().empty());
  EXPECT_EQ(ok("get_device_privacy")["cameraOccupancy"], "unknown");
  EXPECT_FALSE(refresh(true));
}

TEST_F(Devices, FailuresChangeNothingAndTellNothing) {
  EXPECT_EQ(error("set_device_monitoring", R"({"enabled":1})").substr(0, 22), "invalid args `enabled`");
  EXPECT_EQ(error("set_device_monitoring", "{}").find("enabled") != std::string::npos, true);

  ok("get_device_privacy");  // creates the store
  EXPECT_TRUE(stored() == std::nullopt);
  testing::fail_metadata_writes(dir.path() / "tesmo.sqlite3", true);
  EXPECT_EQ(error("set_device_monitoring", R"({"enabled":true})"), "storage_error");
  testing::fail_metadata_writes(dir.path() / "tesmo.sqlite3", false);
  EXPECT_EQ(ok("get_device_privacy")["monitoringEnabled"], false);
  EXPECT_TRUE(h.fakes.events.names().empty());

  poison_monitor();
  EXPECT_EQ(error("get_device_privacy"), "device_monitor_unavailable");
  EXPECT_EQ(error("set_device_monitoring", R"({"enabled":true})"), "device_monitor_unavailable");
  EXPECT_TRUE(stored() == std::nullopt);
  EXPECT_TRUE(h.fakes.events.names().empty());
}

TEST_F(Devices, ABrokenCoreLockIsStorageUnavailable) {
  try {
    h.with_core([](AppCore&) -> int { throw std::runtime_error("holder failed"); });
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(error("set_device_monitoring", R"({"enabled":true})"), "storage_unavailable");
  EXPECT_EQ(ok("get_device_privacy")["monitoringEnabled"], false);  // needs no AppCore
  EXPECT_TRUE(h.fakes.events.names().empty());
}

TEST_F(Devices, TheStoredSwitchDecidesAtStart) {
  auto enabled_from = [&](tesmo_core::store::Store* store) {
    auto loaded = DeviceMonitor::from_store(h.fakes.devices, h.fakes.clocks, store);
    return (*loaded->guarded().lock())->enabled();
  };
  EXPECT_FALSE(enabled_from(nullptr));
  h.with_core([&](AppCore& core) {
    auto store = core.ensure_open();
    ASSERT_TRUE(store);
    EXPECT_FALSE(enabled_from(*store));  // no key yet
    for (const auto& [value, enabled] : std::vector<std::pair<std::string, bool>>{
             {"1", true}, {"0", false}, {"true", false}, {" 1", false}}) {
      ASSERT_TRUE((*store)->set_metadata(device_privacy::kMonitoringKey, value));
      EXPECT_EQ(enabled_from(*store), enabled) << value;
    }
  });
}

}  // namespace
}  // namespace tesmo
