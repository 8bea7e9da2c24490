// CSV cells that no spreadsheet runs as a formula, and files that are new, owner-only and complete on disk.
#include "json/safe_export.hpp"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tesmo_test/temp_dir.hpp"

namespace tesmo {
namespace {

namespace fs = std::filesystem;
using safe_export::csv_cell;
using safe_export::write_new;

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

TEST(CsvCell, QuotesEveryCellAndDefusesFormulas) {
  struct Case {
    std::string text;
    std::string cell;
  };
  const Case cases[] = {
      {"", R"c("")c"},
      {"plain", R"c("plain")c"},
      {"=SUM(A1:A2)", R"c("'=SUM(A1:A2)")c"},
      {"+1", R"c("'+1")c"},
      {"-1", R"c("'-1")c"},
      {"@cmd", R"c("'@cmd")c"},
      {"  =x", R"c("'  =x")c"},                         // the apostrophe goes before the kept white space
      {"\t\r\n=x", "\"'\t\r\n=x\""},                  // tab and carriage return are white space, then "="
      {"\xC2\xA0\xE3\x80\x80-x", "\"'\xC2\xA0\xE3\x80\x80-x\""},  // no-break and ideographic spaces
      {"a=b", R"c("a=b")c"},                           // a trigger later in the text does nothing
      {"   ", R"c("   ")c"},                           // all white space: no prefix, not trimmed
      {"say \"hi\"", R"c("say ""hi""")c"},
      {"=\"x\"", R"c("'=""x""")c"},
      {"a,b\nc", "\"a,b\nc\""},                      // commas and line breaks stay as they are
      {"\xFF=x", "\"\xFF=x\""},                      // a byte that is not UTF-8 is not white space
  };
  for (const Case& c : cases) EXPECT_EQ(csv_cell(c.text), c.cell) << c.text;
}

TEST(WriteNew, WritesANewOwnerOnlyFileWithExactlyTheBytes) {
  tesmo_test::TempDir dir;
  const fs::path path = dir.path() / "out.csv";
  const mode_t old_mask = ::umask(022);
  std::string bytes("a\0b\"c", 5);
  auto written = write_new(path, bytes);
  ::umask(old_mask);
  ASSERT_TRUE(written);
  EXPECT_EQ(read_all(path), bytes);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(WriteNew, RefusesAnythingAlreadyThereAndLeavesItAlone) {
  tesmo_test::TempDir dir;
  const fs::path file = dir.path() / "existing";
  std::ofstream(file) << "keep";
  auto again = write_new(file, "new");
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), std::errc::file_exists);
  EXPECT_EQ(read_all(file), "keep");

  // A link is not followed, not even a dangling one.
  const fs::path target = dir.path() / "target";
  const fs::path link = dir.path() / "link";
  fs::create_symlink(target, link);
  EXPECT_EQ(write_new(link, "x").error(), std::errc::file_exists);
  EXPECT_FALSE(fs::exists(target));

  EXPECT_EQ(write_new(dir.path() / "missing" / "f", "x").error(), std::errc::no_such_file_or_directory);
}

// A full disk, as a file-size limit in a child process: the error is answered and the partial file stays as
// written, never removed.
TEST(WriteNew, AFullDiskAnswersTheErrorAndLeavesThePartialFile) {
  tesmo_test::TempDir dir;
  const fs::path path = dir.path() / "big";
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    auto written = write_new(path, std::string(10000, 'x'));
    ::_exit(!written && written.error() == std::errc::file_too_large ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(fs::file_size(path), 4096u);
}

}  // namespace
}  // namespace tesmo
