// The trace lines that the clock sampling and the sleep observer write, through the process-wide sink (each
// test runs in a process of its own, so setting the sink up here touches no other test).
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <sstream>

#include "fake/fake_clocks.hpp"
#include "fake/fake_console.hpp"
#include "fake/fake_environment.hpp"
#include "fake/fake_main_thread.hpp"
#include "fake/fake_sleep_source.hpp"
#include "runtime/app_core.hpp"
#include "runtime/local_trace.hpp"
#include "runtime/sleep_observer.hpp"
#include "tesmo_test/temp_dir.hpp"

namespace tesmo {
namespace {

TEST(TraceEvents, ClockSamplesAndSleepAndWakeAreTracedInOrder) {
  tesmo_test::TempDir dir;
  static fake::FakeClocks clocks;  // the process-wide sink keeps a reference for good
  fake::FakeConsole console;
  clocks.set_wall(1'700'000'000, 5'000'000);
  fake::FakeEnvironment env;
  std::string path = (dir / "trace.log").string();
  env.set("TESMO_DIAGNOSTICS", path);
  local_trace::init(env, clocks);
  ASSERT_TRUE(local_trace::enabled());

  AppCore core(dir.path() / "tesmo.sqlite3", clocks, console);
  fake::FakeMainThread main;
  fake::FakeSleepSource source;
  sleep_observer::register_sleep_wake_observers(
      source, main, {core.wake_word, std::make_shared<std::atomic<bool>>(), std::make_shared<std::atomic<bool>>(), {}});
  clocks.advance_ns(42);
  core.sample_timer_clock();
  source.fire_will_sleep();
  clocks.suspend_ns(7'000'000'000);
  source.fire_did_wake();
  clocks.set_wall(-1);
  core.sample_timer_clock();

  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(),
            "1700000000005 clock_sample mono_ns=42 sleep_ns=Some(0) epoch=0 wall=Some(1700000000)\n"
            "1700000000005 system_sleep \n"
            "1700000007005 system_wake \n"
            "0 clock_sample mono_ns=42 sleep_ns=Some(7000000000) epoch=2 wall=None\n");
}

// The process entry sets the sink up and writes its start as the trace's first line.
TEST(TraceEvents, ProcessStartIsTheFirstLine) {
  tesmo_test::TempDir dir;
  static fake::FakeClocks clocks;
  clocks.set_wall(1'700'000'000, 0);
  fake::FakeEnvironment env;
  std::string path = dir.str("trace.log");
  env.set("TESMO_DIAGNOSTICS", path);
  ASSERT_FALSE(local_trace::enabled());
  local_trace::record_process_start(env, clocks);
  ASSERT_TRUE(local_trace::enabled());
  local_trace::event("system_sleep");
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "1700000000000 process_start pid=" + std::to_string(::getpid()) + "\n1700000000000 system_sleep \n");
}

}  // namespace
}  // namespace tesmo
