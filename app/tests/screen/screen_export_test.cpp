#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "screen/screen_export.hpp"
#include "screen_harness.hpp"

namespace tesmo {
namespace {

using testing::kScreenNow;

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream out;
  out << in.rdbuf();
  return out.str();
}

mode_t mode_of(const std::filesystem::path& path) {
  struct stat st {};
  ::lstat(path.c_str(), &st);
  return st.st_mode & 07777;
}

class ScreenExport : public ::testing::Test {
 protected:
  void row(std::int64_t start, std::int64_t end, std::string name, bool afk = false) {
    tesmo_core::activity::ActivitySample sample{tesmo_core::time::Interval::create(start, end).value(),
                                                tesmo_core::Uuid::generate_v4(), "org.app", std::move(name),
                                                tesmo_core::Category::Focus, tesmo_core::ActivityCategory::Work, afk};
    ASSERT_TRUE(s.store().record_activity(sample, tesmo_core::time::Timestamp::create(kScreenNow).value()).has_value());
  }
  std::filesystem::path exports() const { return s.dir.path() / "exports"; }
  testing::ScreenHarness s;
};

TEST_F(ScreenExport, CsvOfTodayHasTheFixedHeaderSafeCellsAndNoFinalLineBreak) {
  row(kScreenNow - 600, kScreenNow - 300, "=SUM(A1), \"quoted\"");
  row(kScreenNow - 300, kScreenNow - 100, "Away", true);
  auto path = s.ok("export_screen_data", R"({"format":"csv"})");
  ASSERT_TRUE(path.is_string());
  const std::filesystem::path file = path.get<std::string>();
  EXPECT_EQ(file.parent_path(), exports());
  const std::string name = file.filename().string();
  EXPECT_TRUE(name.starts_with("tesmo-screen-today-" + std::to_string(kScreenNow) + "-")) << name;
  EXPECT_TRUE(name.ends_with(".csv"));
  EXPECT_EQ(name.size(), std::string("tesmo-screen-today-1750000000-").size() + 36 + 4);
  EXPECT_EQ(read_file(file),
            "start_local,end_local,duration_sec,app_name,app_id,category,activity_category,is_afk\n"
            "22:56,23:01,300,\"'=SUM(A1), \"\"quoted\"\"\",\"org.app\",\"focus\",\"work\",false\n"
            "23:01,23:05,200,\"Away\",\"org.app\",\"focus\",\"work\",true");
  EXPECT_EQ(mode_of(file), 0600u);
  EXPECT_EQ(mode_of(exports()), 0700u);
  EXPECT_TRUE(s.h.fakes.events.names().empty());
}

TEST_F(ScreenExport, JsonIsThePrettyReportAndTwoExportsNeverCollide) {
  auto first = s.ok("export_screen_data", R"({"scope":"range:2025-06-01:2025-06-15","format":"json"})");
  auto second = s.ok("export_screen_data", R"({"scope":"range:2025-06-01:2025-06-15","format":"json"})");
  EXPECT_NE(first, second);
  const std::string name = std::filesystem::path(first.get<std::string>()).filename().string();
  EXPECT_TRUE(name.starts_with("tesmo-screen-range-2025-06-01-2025-06-15-")) << name;
  const std::string text = read_file(first.get<std::string>());
  EXPECT_TRUE(text.starts_with("{\n  \"enabled\": false,\n  \"pausedUntil\": null,")) << text.substr(0, 80);
  EXPECT_FALSE(text.ends_with("\n"));
  auto parsed = nlohmann::ordered_json::parse(text);
  EXPECT_EQ(parsed["scope"], "range:2025-06-01:2025-06-15");
  EXPECT_EQ(parsed["dateLabel"], "2025-06-01 ~ 2025-06-15");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(exports()), std::filesystem::directory_iterator()), 2);
}

TEST_F(ScreenExport, FormatAndScopeAreCheckedAndOnlyValidatedPiecesNameTheFile) {
  struct Case {
    const char* args;
    const char* error;
  };
  for (const auto& c : std::vector<Case>{
           {R"({"format":"CSV"})", "invalid:export format"},
           {R"({"format":"xml"})", "invalid:export format"},
           {R"({"scope":"last-week","format":"csv"})", "invalid:export scope"},
           {R"({"scope":"date:2025-6-1","format":"csv"})", "invalid:export scope"},
           {R"({"scope":"date:../../etc","format":"csv"})", "invalid:export scope"},
           {R"({"scope":"date:2025-06-01/x","format":"csv"})", "invalid:export scope"},
           {R"({"scope":"range:2025-01-02:2025-01-01","format":"csv"})", "invalid:export scope"},
           {R"({"scope":"range:2024-06-13:2025-06-15","format":"csv"})", "invalid:export scope"},
           {R"({"scope":"range:2025-01-01:2025-01-02:2025-01-03","format":"csv"})", "invalid:export scope"},
           {R"({"scope":"month:2025-13","format":"csv"})", "invalid:export scope"},
           {R"({"scope":"month:","format":"csv"})", "invalid:export scope"},
       }) {
    EXPECT_EQ(s.error("export_screen_data", c.args), c.error) << c.args;
  }
  EXPECT_FALSE(std::filesystem::exists(exports()));
  for (const char* scope : {"yesterday", "7d", "date:2024-02-29", "week:2025-06-15", "month:2025-02",
                            "range:2024-06-14:2025-06-15"}) {
    auto path = s.ok("export_screen_data", std::string(R"({"format":"csv","scope":")") + scope + "\"}");
    std::string expected = scope;
    for (char& c : expected) c = c == ':' ? '-' : c;
    EXPECT_TRUE(std::filesystem::path(path.get<std::string>()).filename().string().starts_with("tesmo-screen-" +
                                                                                                expected + "-"))
        << scope;
  }
}

TEST_F(ScreenExport, ALinkedOrFileExportsFolderIsRefusedAndAFailedReportIsNotWritten) {
  s.store();
  tesmo_test::TempDir elsewhere;
  std::filesystem::create_directory_symlink(elsewhere.path(), exports());
  EXPECT_EQ(s.error("export_screen_data", R"({"format":"csv"})"), "unsafe_export_directory");
  EXPECT_TRUE(std::filesystem::is_empty(elsewhere.path()));
  std::filesystem::remove(exports());
  { std::ofstream(exports()) << "x"; }
  EXPECT_EQ(s.error("export_screen_data", R"({"format":"json"})"), "export_write_failed");
  std::filesystem::remove(exports());

  s.h.with_core([](AppCore& core) {
    core.screen_tracker.enabled = true;
    core.screen_tracker.storage_failed = true;
  });
  EXPECT_EQ(s.error("export_screen_data", R"({"format":"csv"})"), "export_read_failed");
  EXPECT_FALSE(std::filesystem::exists(exports()));
}

TEST_F(ScreenExport, AnEmptyDayIsOnlyTheHeader) {
  auto path = s.ok("export_screen_data", R"({"scope":"date:2025-01-01","format":"csv"})");
  EXPECT_EQ(read_file(path.get<std::string>()),
            "start_local,end_local,duration_sec,app_name,app_id,category,activity_category,is_afk");
}

}  // namespace
}  // namespace tesmo
