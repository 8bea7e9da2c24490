// The camera and microphone monitor against a scripted machine: how devices and streams fold into one state,
// when the system is asked at all (notices, deadlines, forcing) and how listeners follow what was found.
#include "screen/device_monitor.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "fake/fake_clocks.hpp"
#include "fake/fake_device_use.hpp"
#include "fake/recording_event_sink.hpp"

namespace tesmo::device_privacy {
namespace {

using Camera = fake::FakeDeviceUse::Camera;
using Kind = DeviceProperty::Kind;
constexpr std::uint64_t kSecond = 1'000'000'000;

struct Machine {
  fake::FakeClocks clocks;
  fake::FakeDeviceUse devices;
  fake::RecordingEventSink events;
  std::shared_ptr<DeviceMonitor> monitor;

  explicit Machine(bool enabled = true) { monitor = std::make_shared<DeviceMonitor>(devices, clocks, enabled); }

  template <class F>
  auto with_monitor(F f) {
    auto guard = monitor->guarded().lock();
    if (!guard) throw std::runtime_error("monitor lock broken");
    return f(**guard);
  }
  bool refresh(bool force = false) { return device_privacy::refresh(*monitor, events, force); }
  std::pair<Occupancy, Occupancy> states() {
    return with_monitor([](Monitor& m) { return std::pair{m.camera(), m.microphone()}; });
  }
};

TEST(DeviceMonitorFold, AggregateTable) {
  using O = Occupancy;
  struct Case {
    std::vector<O> states;
    O expected;
  } cases[] = {
      {{}, O::unknown},
      {{O::unused}, O::unused},
      {{O::unused, O::unknown}, O::unknown},
      {{O::unknown, O::in_use}, O::in_use},
      {{O::unused, O::unused}, O::unused},
      {{O::unknown}, O::unknown},
  };
  for (const Case& c : cases) EXPECT_EQ(aggregate(c.states), c.expected) << c.states.size();
}

TEST(DeviceMonitorFold, AuthorizationStatusesAbove3AreUnknown) {
  EXPECT_EQ(authorization_from_status(0), Authorization::not_determined);
  EXPECT_EQ(authorization_from_status(3), Authorization::authorized);
  EXPECT_EQ(authorization_from_status(4), Authorization::unknown);
  EXPECT_EQ(authorization_from_status(77), Authorization::unknown);
  EXPECT_EQ(authorization_from_status(-1), Authorization::unknown);
  EXPECT_EQ(authorization_text(Authorization::not_determined), "notDetermined");
  EXPECT_EQ(occupancy_text(Occupancy::in_use), "inUse");
}

TEST(DeviceMonitorProbe, CamerasAndStreamsFoldAsTheSystemReportsThem) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, Camera>> cameras;
    std::vector<std::pair<std::string, std::optional<std::uint32_t>>> streams;
    Occupancy camera;
    Occupancy microphone;
  } cases[] = {
      {"nothing at all is unknown, not unused", {}, {}, Occupancy::unknown, Occupancy::unknown},
      {"an idle camera and idle streams", {{"video0", {}}}, {{"s0", 0}, {"s1", 0}}, Occupancy::unused,
       Occupancy::unused},
      {"running without output streams is in use", {{"video0", {true, 1, 0}}}, {{"s0", 1}}, Occupancy::in_use,
       Occupancy::in_use},
      {"running with output streams is unknown", {{"video0", {true, 1, 2}}}, {}, Occupancy::unknown,
       Occupancy::unknown},
      {"only a metadata node is no camera", {{"video1", {false, 1, 0}}}, {}, Occupancy::unknown,
       Occupancy::unknown},
      {"a metadata node beside an idle camera", {{"video0", {}}, {"video1", {false, 1, 0}}}, {},
       Occupancy::unused, Occupancy::unknown},
      {"one recording stream decides", {}, {{"a", std::nullopt}, {"b", 1}, {"c", 0}}, Occupancy::unknown,
       Occupancy::in_use},
      {"one unreadable stream among idle ones", {}, {{"a", 0}, {"b", std::nullopt}}, Occupancy::unknown,
       Occupancy::unknown},
      {"an odd value is unknown", {{"video0", {true, 7, 0}}}, {{"a", 7}}, Occupancy::unknown, Occupancy::unknown},
      {"an unreadable running flag", {{"video0", {true, std::nullopt, 0}}, {"video2", {}}}, {},
       Occupancy::unknown, Occupancy::unknown},
      {"one camera in use among idle ones", {{"video0", {}}, {"video2", {true, 1, 0}}}, {}, Occupancy::in_use,
       Occupancy::unknown},
  };
  for (const Case& c : cases) {
    Machine m;
    for (const auto& [id, camera] : c.cameras) m.devices.set_camera(id, camera);
    for (const auto& [id, running] : c.streams) m.devices.set_stream(id, running);
    m.refresh(true);
    EXPECT_EQ(m.states(), std::pair(c.camera, c.microphone)) << c.name;
  }
}

TEST(DeviceMonitorProbe, UnreadableListsAreUnknown) {
  Machine m;
  m.devices.set_camera("video0", {});
  m.devices.set_stream("s0", 0);
  m.devices.set_camera_list_readable(false);
  m.devices.set_stream_list_readable(false);
  m.refresh(true);
  EXPECT_EQ(m.states(), std::pair(Occupancy::unknown, Occupancy::unknown));
}

TEST(DeviceMonitorRefresh, ReadsAtOnceThenOnlyOnNoticeDeadlineOrForce) {
  Machine m;
  m.devices.set_camera("video0", {});
  m.devices.set_stream("s0", 0);
  m.devices.refuse_listener({Kind::microphone_list, {}});
  m.devices.refuse_listener({Kind::microphone_running, "s0"});

  EXPECT_FALSE(m.refresh());  // the first read happens at once
  EXPECT_EQ(m.devices.list_reads(), 2);
  EXPECT_EQ(m.events.names(), std::vector<std::string>{"tesmo://device-privacy-changed"});

  // A listener is missing: the next read is due after 2 s, not 5 s.
  m.clocks.advance_ns(kSecond);
  m.refresh();
  EXPECT_EQ(m.devices.list_reads(), 2);
  m.clocks.advance_ns(kSecond);
  m.refresh();
  EXPECT_EQ(m.devices.list_reads(), 4);

  // A notice reads at the next beat; forcing reads even inside the window.
  m.devices.notify_change();
  m.refresh();
  EXPECT_EQ(m.devices.list_reads(), 6);
  m.refresh(true);
  EXPECT_EQ(m.devices.list_reads(), 8);

  // Nothing changed since the first read: one event in all.
  EXPECT_EQ(m.events.names().size(), 1u);
  m.devices.set_camera("video0", {true, 1, 0});
  EXPECT_TRUE(m.refresh(true));
  EXPECT_EQ(m.events.names().size(), 2u);
}

TEST(DeviceMonitorRefresh, EveryListenerInPlaceWaitsFiveSeconds) {
  Machine m;
  m.devices.set_camera("video0", {});
  m.devices.set_stream("s0", 0);
  m.refresh();
  EXPECT_EQ(m.devices.list_reads(), 2);
  m.clocks.advance_ns(4 * kSecond + kSecond / 2);
  m.refresh();
  EXPECT_EQ(m.devices.list_reads(), 2);
  m.clocks.advance_ns(kSecond / 2);
  m.refresh();
  EXPECT_EQ(m.devices.list_reads(), 4);
}

TEST(DeviceMonitorRefresh, ListenersFollowWhatTheLastReadFound) {
  Machine m;
  m.devices.set_camera("video0", {});
  m.devices.set_camera("video1", {false, 0, 0});
  m.devices.set_stream("s0", 0);
  m.refresh(true);
  const std::set<DeviceProperty> first = {{Kind::camera_list, {}},
                                          {Kind::camera_running, "video0"},
                                          {Kind::microphone_list, {}},
                                          {Kind::microphone_running, "s0"}};
  EXPECT_EQ(m.devices.listeners(), first);
  EXPECT_EQ(m.with_monitor([](Monitor& mon) { return mon.wanted(); }), first);
  EXPECT_EQ(m.devices.added(), 4);

  // Incremental: a second read registers nothing again.
  m.refresh(true);
  EXPECT_EQ(m.devices.added(), 4);

  // The camera goes, a stream comes: one listener removed, one added.
  m.devices.remove_camera("video0");
  m.devices.set_stream("s1", 0);
  m.refresh(true);
  const std::set<DeviceProperty> second = {{Kind::camera_list, {}},
                                           {Kind::microphone_list, {}},
                                           {Kind::microphone_running, "s0"},
                                           {Kind::microphone_running, "s1"}};
  EXPECT_EQ(m.devices.listeners(), second);
  EXPECT_EQ(m.devices.added(), 5);
  EXPECT_EQ(m.devices.removed(), 1);
}

TEST(DeviceMonitorRefresh, DisabledReadsNothingAndSwitchingOffClears) {
  Machine m(false);
  m.devices.set_camera("video0", {true, 1, 0});
  m.devices.notify_change();
  EXPECT_FALSE(m.refresh(true));
  EXPECT_EQ(m.devices.list_reads(), 0);
  EXPECT_TRUE(m.events.names().empty());

  // Switched on, the next beat reads at once, even right after a read.
  m.with_monitor([](Monitor& mon) { mon.set_enabled(true); });
  EXPECT_TRUE(m.refresh());
  EXPECT_EQ(m.states().first, Occupancy::in_use);
  EXPECT_FALSE(m.devices.listeners().empty());

  m.with_monitor([](Monitor& mon) { mon.set_enabled(false); });
  EXPECT_TRUE(m.devices.listeners().empty());
  EXPECT_EQ(m.states(), std::pair(Occupancy::unknown, Occupancy::unknown));
  EXPECT_FALSE(m.refresh(true));
}

TEST(DeviceMonitorRefresh, ABrokenLockCountsAsFreeAndSaysNothing) {
  Machine m;
  m.devices.set_camera("video0", {true, 1, 0});
  try {
    m.with_monitor([](Monitor&) -> int { throw std::runtime_error("holder failed"); });
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(m.refresh(true));
  EXPECT_TRUE(m.events.names().empty());
}

TEST(DeviceMonitorRefresh, DroppingTheMonitorRemovesItsListeners) {
  Machine m;
  m.devices.set_camera("video0", {});
  m.refresh(true);
  EXPECT_FALSE(m.devices.listeners().empty());
  m.monitor.reset();
  EXPECT_TRUE(m.devices.listeners().empty());
  m.devices.notify_change();  // a late notice finds its flag still alive
}

}  // namespace
}  // namespace tesmo::device_privacy
