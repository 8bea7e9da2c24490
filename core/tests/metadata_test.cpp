#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "sqlite.hpp"
#include "store_internals.hpp"
#include "support/test_store.hpp"

namespace tesmo_core::store {
namespace {

using tesmo_test::TestStore;

TEST(Metadata, WritesUpdateTheOneRowAndReadBack) {
  TestStore t;
  EXPECT_EQ(*t.store.get_metadata("never"), std::nullopt);
  ASSERT_TRUE(t.store.set_metadata("k", "1").has_value());
  ASSERT_TRUE(t.store.set_metadata("k", "2").has_value());
  EXPECT_EQ(*t.store.get_metadata("k"), std::optional<std::string>("2"));
  EXPECT_EQ(t.query_int("SELECT count(*) FROM tesmo_metadata WHERE key = 'k'"), 1);

  ASSERT_TRUE(t.store.set_metadata_entries({{"a", "x"}, {" spaced ", ""}, {"a", "y"}}).has_value());
  EXPECT_EQ(*t.store.get_metadata("a"), std::optional<std::string>("y"));
  EXPECT_EQ(*t.store.get_metadata(" spaced "), std::optional<std::string>(""));
  EXPECT_TRUE(t.store.set_metadata_entries({}).has_value());
}

TEST(Metadata, RefusedKeysWriteNothing) {
  TestStore t;
  for (const auto& bad : {std::string("report_zone"), std::string(""), std::string(" \t\u3000")}) {
    auto done = t.store.set_metadata_entries({{"first", "1"}, {"second", "2"}, {bad, "3"}});
    ASSERT_FALSE(done.has_value()) << bad;
    EXPECT_EQ(done.error().message(), "invalid metadata key");
  }
  EXPECT_EQ(t.query_int("SELECT count(*) FROM tesmo_metadata"), 1);
  EXPECT_EQ(t.query_text("SELECT value FROM tesmo_metadata WHERE key = 'report_zone'"), "UTC");
}

TEST(Metadata, PrefixFollowsLikeAndSortsByKey) {
  TestStore t;
  ASSERT_TRUE(t.store
                  .set_metadata_entries({{"rest_space_run:b", "2"},
                                         {"REST_SPACE_RUN:a", "1"},
                                         {"rest-space-run:c", "3"},
                                         {"rest_space_runner", "4"},
                                         {"other", "5"}})
                  .has_value());
  auto rows = t.store.metadata_with_prefix("rest_space_run:");
  ASSERT_TRUE(rows.has_value());
  EXPECT_EQ(*rows, (std::vector<MetadataEntry>{
                       {"REST_SPACE_RUN:a", "1"}, {"rest-space-run:c", "3"}, {"rest_space_run:b", "2"}}));
  auto blank = t.store.metadata_with_prefix("  ");
  ASSERT_FALSE(blank.has_value());
  EXPECT_EQ(blank.error().message(), "invalid metadata prefix");
}

// Whatever the prefix starts with, the listing is what the plain LIKE query gives over every key.
TEST(Metadata, PrefixListingMatchesTheLikeQueryOverEveryKey) {
  TestStore t;
  const std::vector<std::string> keys = {
      "rest_space_run:1", "REST_SPACE_RUN:2", "Rest_space_run:3", "s", "R", "r", "q~", "[r", "`r", "Zed", "zed",
      "_x", "%x", "9x", "9", ":x", "~x", "\u00e9t\u00e9", "\u00c9t\u00e9", " x", "rx", "Rx"};
  std::vector<MetadataEntry> entries;
  for (const auto& key : keys) entries.push_back({key, "v " + key});
  ASSERT_TRUE(t.store.set_metadata_entries(entries).has_value());
  for (std::string_view prefix :
       {"r", "R", "rest_space_run:", "z", "9", "_", "%", "~", ":", "\u00e9", " x", "[", "`"}) {
    std::vector<MetadataEntry> expected;
    {
      auto stmt = store::connection_of(t.store).prepare_uncached(
          "SELECT key, value FROM tesmo_metadata WHERE key LIKE ?1 ORDER BY key");
      ASSERT_TRUE(stmt.has_value());
      stmt->bind(1, std::string(prefix) + "%");
      while (*stmt->step()) expected.push_back({stmt->column_text(0), stmt->column_text(1)});
    }
    auto rows = t.store.metadata_with_prefix(prefix);
    ASSERT_TRUE(rows.has_value()) << prefix;
    EXPECT_EQ(*rows, expected) << prefix;
  }
}

}  // namespace
}  // namespace tesmo_core::store
