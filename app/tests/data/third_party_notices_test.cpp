// The open-source notices: the generated table and file, and the command that writes and opens it.
#include "data/third_party_notices.hpp"

#include <gtest/gtest.h>

#include "fake/command_harness.hpp"
#include "manifest/manifest.hpp"
#include "support/storage_harness.hpp"

namespace tesmo {
namespace {

namespace fs = std::filesystem;

TEST(NoticesTable, ListsTheWebPackagesAndTheNativeLibrariesWithTheirTexts) {
  bool react = false, sqlite = false;
  for (const notices::NoticeComponent& c : notices::components()) {
    EXPECT_FALSE(c.name.empty());
    EXPECT_FALSE(c.version.empty()) << c.name;
    EXPECT_TRUE(c.ecosystem == "npm" || c.ecosystem == "debian") << c.name;
    EXPECT_LT(c.text_index, static_cast<int>(notices::license_texts().size())) << c.name;
    if (c.name == "react") react = c.ecosystem == "npm" && c.license == "MIT";
    if (c.name == "libsqlite3-0") sqlite = c.ecosystem == "debian" && c.text_index >= 0;
  }
  EXPECT_TRUE(react);
  EXPECT_TRUE(sqlite);
  const std::string_view md = notices::markdown();
  EXPECT_TRUE(md.starts_with("# Tesmo Third-Party Notices\n"));
  for (std::string_view heading : {"\n## 组件列表\n", "\n## 许可证汇总\n", "\n## 许可证文本\n", "\n### 1. "}) {
    EXPECT_NE(md.find(heading), std::string_view::npos) << heading;
  }
  EXPECT_NE(md.find("| react | "), std::string_view::npos);
}

struct Notices {
  Notices() {
    h.fakes.environment.set("HOME", dir.path().string());
    h.fakes.environment.set("TESMO_DATA_DIR", (dir.path() / "elsewhere").string());
  }
  fs::path file() const { return dir.path() / ".local/share/app.tesmo.Tesmo/Tesmo Third-Party Notices.md"; }

  tesmo_test::TempDir dir;
  fake::CommandHarness h{dir.path(), [](CommandRegistry& r) { register_notices_commands(r); }};
  fake::FakeFileOpener& opener = h.fakes.file_opener;
};

TEST(OpenThirdPartyLicenses, WritesTheNoticesIntoTheApplicationDataFolderAndOpensThem) {
  Notices n;
  const std::string quoted = nlohmann::json(n.file().string()).dump();
  EXPECT_EQ(n.h.call("open_third_party_licenses"), CommandReply(quoted));
  EXPECT_EQ(testing::read_file(n.file()), notices::markdown());
  EXPECT_FALSE(fs::exists(n.dir.path() / "elsewhere"));  // the data-folder override does not move it

  // Rewritten on every call: an edit is gone, the same path is answered and opened again.
  std::ofstream(n.file(), std::ios::trunc) << "edited";
  EXPECT_EQ(n.h.call("open_third_party_licenses"), CommandReply(quoted));
  EXPECT_EQ(testing::read_file(n.file()), notices::markdown());
  EXPECT_EQ(n.opener.opened(), (std::vector<std::string>{n.file().string(), n.file().string()}));

  n.h.fakes.environment.set("XDG_DATA_HOME", (n.dir.path() / "xdg").string());
  EXPECT_EQ(n.h.call("open_third_party_licenses"),
            CommandReply(nlohmann::json((n.dir.path() / "xdg/app.tesmo.Tesmo/Tesmo Third-Party Notices.md").string())
                             .dump()));
  EXPECT_TRUE(n.h.fakes.events.names().empty());
}

TEST(OpenThirdPartyLicenses, FailuresAnswerTheirCodesAndStartNothing) {
  {
    Notices n;
    n.h.fakes.environment.unset("HOME");
    EXPECT_EQ(n.h.call("open_third_party_licenses"), CommandReply(std::unexpected("data_directory_unavailable")));
  }
  {
    Notices n;
    fs::create_directories(n.dir.path() / ".local/share");
    std::ofstream(n.dir.path() / ".local/share/app.tesmo.Tesmo") << "a file where the folder goes";
    EXPECT_EQ(n.h.call("open_third_party_licenses"), CommandReply(std::unexpected("data_directory_unavailable")));
    EXPECT_TRUE(n.opener.opened().empty());
  }
  {
    Notices n;
    fs::create_directories(n.file());  // a folder where the file goes
    EXPECT_EQ(n.h.call("open_third_party_licenses"), CommandReply(std::unexpected("notices_write_failed")));
    EXPECT_TRUE(n.opener.opened().empty());
  }
  {
    Notices n;
    n.opener.fail_with("xdg-open: No such file or directory");
    EXPECT_EQ(n.h.call("open_third_party_licenses"), CommandReply(std::unexpected("notices_open_failed")));
    EXPECT_TRUE(fs::exists(n.file()));
  }
}

TEST(GetThirdPartyComponents, AnswersTheTableRowForRowWithItsDateAndVersion) {
  Notices n;
  auto reply = n.h.call("get_third_party_components");
  ASSERT_TRUE(reply.has_value()) << reply.error();
  const auto json = nlohmann::ordered_json::parse(*reply);
  ASSERT_EQ(json["components"].size(), notices::components().size());
  EXPECT_EQ(json["generatedOn"], std::string(notices::generated_on()));
  EXPECT_EQ(json["generatedOn"].get<std::string>().size(), 10u);
  EXPECT_EQ(json["appVersion"], std::string(manifest::identity().version));
  std::size_t i = 0;
  for (const notices::NoticeComponent& c : notices::components()) {
    const auto& row = json["components"][i++];
    std::vector<std::string> keys;
    for (const auto& [key, value] : row.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"name", "version", "sourceKind", "license", "repository", "licenseFile"}));
    EXPECT_EQ(row["name"], std::string(c.name));
    EXPECT_EQ(row["sourceKind"], c.ecosystem == "npm" ? "web" : "native") << c.name;
    EXPECT_EQ(row["licenseFile"], c.text_index >= 0) << c.name;
  }
  EXPECT_TRUE(n.opener.opened().empty());
}

}  // namespace
}  // namespace tesmo
