#include "runtime/local_trace.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <sstream>
#include <thread>

#include "fake/fake_clocks.hpp"
#include "tesmo_test/temp_dir.hpp"

namespace tesmo::local_trace {
namespace {

std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(LocalTrace, CreatesANewOwnerOnlyFileAndWritesOneLinePerEvent) {
  tesmo_test::TempDir dir;
  fake::FakeClocks clocks;
  clocks.set_wall(1'700'000'000, 123'999'999);
  ::umask(022);
  std::string path = (dir / "trace.log").string();
  TraceSink sink(path, clocks);
  ASSERT_TRUE(sink.enabled());
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  sink.event("process_start", "pid=42");
  sink.event("system_sleep", "");
  clocks.set_wall(-5);
  sink.event("system_wake", "");
  EXPECT_EQ(read_all(path),
            "1700000000123 process_start pid=42\n1700000000123 system_sleep \n0 system_wake \n");
}

TEST(LocalTrace, AnExistingFileIsLeftAloneAndAnEmptyOrMissingNameDisablesTracing) {
  tesmo_test::TempDir dir;
  fake::FakeClocks clocks;
  std::string path = (dir / "existing.log").string();
  std::ofstream(path) << "keep me\n";
  TraceSink existing(path, clocks);
  EXPECT_FALSE(existing.enabled());
  existing.event("process_start", "pid=1");
  EXPECT_EQ(read_all(path), "keep me\n");
  EXPECT_FALSE(TraceSink(std::string(), clocks).enabled());
  EXPECT_FALSE(TraceSink(std::nullopt, clocks).enabled());
  EXPECT_FALSE(TraceSink((dir / "missing-folder/trace.log").string(), clocks).enabled());
}

TEST(LocalTrace, StopsAtTheSizeCapButWritesAgainWhenTheFileShrinks) {
  tesmo_test::TempDir dir;
  fake::FakeClocks clocks;
  std::string path = (dir / "trace.log").string();
  TraceSink sink(path, clocks);
  ASSERT_TRUE(sink.enabled());
  ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(kMaxTraceBytes - 1)), 0);
  sink.event("checkpoint", "elapsed_sec=5");  // size read before the write: this line still goes in
  struct stat st {};
  ::stat(path.c_str(), &st);
  auto after_last = static_cast<std::uint64_t>(st.st_size);
  EXPECT_GT(after_last, kMaxTraceBytes);
  sink.event("checkpoint", "elapsed_sec=10");
  ::stat(path.c_str(), &st);
  EXPECT_EQ(static_cast<std::uint64_t>(st.st_size), after_last);
  ASSERT_EQ(::truncate(path.c_str(), 0), 0);
  sink.event("checkpoint", "elapsed_sec=15");
  EXPECT_NE(read_all(path).find("checkpoint elapsed_sec=15\n"), std::string::npos);
}

// A wall clock that blocks inside the first read, so one writer holds the sink while another arrives.
class BlockingClocks final : public Clocks {
 public:
  std::uint64_t monotonic_ticks() override { return 0; }
  std::uint64_t continuous_ticks() override { return 0; }
  std::optional<Timebase> timebase() override { return Timebase{}; }
  WallReading wall() override {
    std::unique_lock lock(mutex);
    if (!first_done) {
      inside = true;
      changed.notify_all();
      changed.wait(lock, [&] { return release; });
      first_done = true;
    }
    return {1, 0};
  }
  std::mutex mutex;
  std::condition_variable changed;
  bool inside = false;
  bool release = false;
  bool first_done = false;
};

TEST(LocalTrace, AWriterThatFindsTheSinkBusyDropsItsEvent) {
  tesmo_test::TempDir dir;
  BlockingClocks clocks;
  std::string path = (dir / "trace.log").string();
  TraceSink sink(path, clocks);
  std::thread first([&] { sink.event("system_sleep", ""); });
  {
    std::unique_lock lock(clocks.mutex);
    clocks.changed.wait(lock, [&] { return clocks.inside; });
  }
  sink.event("system_wake", "");  // the first writer holds the sink: dropped, and this call does not wait
  {
    std::lock_guard lock(clocks.mutex);
    clocks.release = true;
  }
  clocks.changed.notify_all();
  first.join();
  EXPECT_EQ(read_all(path), "1000 system_sleep \n");
}

TEST(LocalTrace, OptionalValuesUseSomeAndNone) {
  EXPECT_EQ(optional_text(std::optional<std::uint64_t>(7)), "Some(7)");
  EXPECT_EQ(optional_text(std::optional<std::int64_t>()), "None");
}

}  // namespace
}  // namespace tesmo::local_trace
