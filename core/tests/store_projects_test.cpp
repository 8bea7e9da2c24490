#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "task_store_fixture.hpp"

namespace tesmo_core::testing {
namespace {

// The fixture ensures the default project once; these tests start from the empty project table instead.
class ProjectsTest : public TaskStoreTest {
 protected:
  void SetUp() override {
    TaskStoreTest::SetUp();
    exec("DELETE FROM projects");
  }

  void add_project(const std::string& id, std::int64_t sort_order, std::int64_t created_at, int archived = 0) {
    exec(
        "INSERT INTO projects (id, name, color, icon, sort_order, is_archived, created_at) "
        "VALUES (?1, 'p', 'c', 'i', CAST(?2 AS INTEGER), CAST(?3 AS INTEGER), CAST(?4 AS INTEGER))",
        {id, std::to_string(sort_order), std::to_string(archived), std::to_string(created_at)});
  }
};

TEST_F(ProjectsTest, AnEmptyDatabaseGetsOneDefaultProject) {
  auto first = store().ensure_default_project(at(5));
  ASSERT_TRUE(first.has_value()) << first.error();
  EXPECT_EQ(first->name, "默认");
  EXPECT_EQ(first->color, "#80501d");
  EXPECT_EQ(first->icon, "inbox");
  EXPECT_EQ(first->parent_id, std::nullopt);
  EXPECT_EQ(first->sort_order, 0);
  EXPECT_FALSE(first->is_archived);
  EXPECT_EQ(first->created_at, at(5));

  auto second = store().ensure_default_project(at(9));
  ASSERT_TRUE(second.has_value()) << second.error();
  EXPECT_EQ(*second, *first);
  auto listed = store().list_projects();
  ASSERT_TRUE(listed.has_value()) << listed.error();
  EXPECT_EQ(*listed, std::vector<Project>{*first});
}

TEST_F(ProjectsTest, TheFirstOpenProjectInListOrderIsChosen) {
  const std::string low = "00000000-0000-4000-8000-000000000001";
  const std::string mid = "55555555-5555-4555-8555-555555555555";
  const std::string high = "ffffffff-ffff-4fff-bfff-ffffffffffff";
  struct Case {
    std::string name;
    std::vector<std::tuple<std::string, std::int64_t, std::int64_t, int>> projects;  // id, sort, created, archived
    std::string expected;
  };
  const Case cases[] = {
      {"lower sort order wins even when newer", {{low, 2, 0, 0}, {high, 1, 100, 0}}, high},
      {"equal sort orders: the older", {{low, 0, 50, 0}, {high, 0, 10, 0}}, high},
      {"equal creation too: the smaller id", {{high, 0, 10, 0}, {low, 0, 10, 0}}, low},
      {"archived ones are skipped", {{low, 0, 0, 1}, {mid, 0, 0, 0}, {high, 0, 0, 0}}, mid},
      {"any non-zero archive flag", {{low, 0, 0, 1}, {high, 5, 0, 0}}, high},
  };
  for (const auto& c : cases) {
    exec("DELETE FROM projects");
    for (const auto& [id, sort, created, archived] : c.projects) add_project(id, sort, created, archived);
    auto chosen = store().ensure_default_project(at(0));
    ASSERT_TRUE(chosen.has_value()) << chosen.error();
    EXPECT_EQ(chosen->id.text(), c.expected) << c.name;
    EXPECT_EQ(scalar("SELECT count(*) FROM projects"), static_cast<std::int64_t>(c.projects.size())) << c.name;
  }
}

TEST_F(ProjectsTest, OnlyArchivedProjectsGetANewDefaultBesideThem) {
  const std::string archived = "00000000-0000-4000-8000-000000000001";
  add_project(archived, -5, 0, 1);
  auto chosen = store().ensure_default_project(at(7));
  ASSERT_TRUE(chosen.has_value()) << chosen.error();
  EXPECT_NE(chosen->id.text(), archived);
  EXPECT_EQ(chosen->name, "默认");

  auto listed = store().list_projects();
  ASSERT_TRUE(listed.has_value()) << listed.error();
  ASSERT_EQ(listed->size(), 2u);
  EXPECT_EQ((*listed)[0].id.text(), archived);  // sort order -5 lists first
  EXPECT_TRUE((*listed)[0].is_archived);
  EXPECT_EQ((*listed)[1], *chosen);
}

TEST_F(ProjectsTest, ListingReadsEveryColumnAndRefusesMalformedIds) {
  const std::string parent = "00000000-0000-4000-8000-000000000001";
  const std::string child = "00000000-0000-4000-8000-000000000002";
  add_project(parent, 0, 0);
  exec("INSERT INTO projects (id, parent_id, name, created_at) VALUES (?1, ?2, 'child', 3)", {child, parent});
  auto listed = store().list_projects();
  ASSERT_TRUE(listed.has_value()) << listed.error();
  ASSERT_EQ(listed->size(), 2u);
  EXPECT_EQ((*listed)[1].parent_id->text(), parent);
  EXPECT_EQ((*listed)[1].name, "child");
  EXPECT_EQ((*listed)[1].color, "");
  EXPECT_EQ((*listed)[1].created_at.seconds(), 3);

  exec("INSERT INTO projects (id, name, sort_order, created_at) VALUES ('bad-parent', 'x', 9, 0)");
  exec("INSERT INTO projects (id, parent_id, name, sort_order, created_at) VALUES (?1, 'bad-parent', 'y', 8, 0)",
       {"00000000-0000-4000-8000-000000000003"});
  auto refused = store().list_projects();
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), Error::invalid("parent project id"));  // sort order 8 lists before 9

  exec("UPDATE projects SET sort_order = 10 WHERE name = 'y'");
  refused = store().list_projects();
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), Error::invalid("project id"));
  // A failed ensure inserts nothing.
  auto ensure = store().ensure_default_project(at(0));
  ASSERT_FALSE(ensure.has_value());
  EXPECT_EQ(scalar("SELECT count(*) FROM projects"), 4);
}

}  // namespace
}  // namespace tesmo_core::testing
