#include "tesmo_core/error.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace tesmo_core {
namespace {

struct MessageCase {
  Error error;
  Error::Kind kind;
  const char* message;
};

TEST(Error, MessagesFollowTheirTemplates) {
  const std::vector<MessageCase> cases = {
      {Error::invalid("task tag"), Error::Invalid, "invalid task tag"},
      {Error::not_found("task"), Error::NotFound, "task not found"},
      {Error::overlap("focus session"), Error::Overlap, "interval overlaps an existing focus session"},
      {Error::backfill_gap(), Error::BackfillGap, "backfill requires contiguous non-AFK focus activity"},
      {Error::active_focus_exists(), Error::ActiveFocusExists, "an active focus session is already in progress"},
      {Error::task_in_use("child tasks"), Error::TaskInUse, "task is currently referenced by child tasks"},
      {Error::unrecognized_database(), Error::UnrecognizedDatabase, "database is not a recognized Tesmo database"},
      {Error::unsupported_schema(12), Error::UnsupportedSchema, "cannot open Tesmo schema version 12"},
      {Error::unsupported_schema(-3), Error::UnsupportedSchema, "cannot open Tesmo schema version -3"},
      {Error::report_zone_mismatch("Europe/Berlin"), Error::ReportZoneMismatch,
       "database report zone is Europe/Berlin"},
      {Error::missing_connection_feature("WAL"), Error::MissingConnectionFeature,
       "SQLite connection did not enable WAL"},
      {Error::inconsistent_cache("daily summary"), Error::InconsistentCache,
       "database has inconsistent daily summary cache"},
      {Error::completion_notice_write({19, "UNIQUE constraint failed: tesmo_metadata.key"}),
       Error::CompletionNoticeWrite, "completion notice write failed: UNIQUE constraint failed: tesmo_metadata.key"},
      {Error::sqlite(1787, "overlapping screen activity"), Error::Sqlite, "overlapping screen activity"},
      {Error::query_returned_no_rows(), Error::Sqlite, "Query returned no rows"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.error.kind(), c.kind) << c.message;
    EXPECT_EQ(c.error.message(), c.message);
  }
}

TEST(Error, KindsKeepTheirFixedOrder) {
  EXPECT_EQ(Error::Invalid, 0);
  EXPECT_EQ(Error::NotFound, 1);
  EXPECT_EQ(Error::Overlap, 2);
  EXPECT_EQ(Error::BackfillGap, 3);
  EXPECT_EQ(Error::ActiveFocusExists, 4);
  EXPECT_EQ(Error::TaskInUse, 5);
  EXPECT_EQ(Error::UnrecognizedDatabase, 6);
  EXPECT_EQ(Error::UnsupportedSchema, 7);
  EXPECT_EQ(Error::ReportZoneMismatch, 8);
  EXPECT_EQ(Error::MissingConnectionFeature, 9);
  EXPECT_EQ(Error::InconsistentCache, 10);
  EXPECT_EQ(Error::CompletionNoticeWrite, 11);
  EXPECT_EQ(Error::Sqlite, 12);
}

TEST(Error, PayloadsAreReadable) {
  EXPECT_EQ(Error::invalid("due time").noun(), "due time");
  EXPECT_EQ(Error::report_zone_mismatch("UTC").noun(), "UTC");
  EXPECT_EQ(Error::unsupported_schema(9).schema_version(), 9);
  const auto db = Error::sqlite(5, "database is locked");
  EXPECT_EQ(db.database().code, 5);
  EXPECT_EQ(db.database().message, "database is locked");
  EXPECT_FALSE(db.is_no_rows());
  EXPECT_TRUE(Error::query_returned_no_rows().is_no_rows());
  // A trigger that happens to raise the same text is not the "no row" condition.
  EXPECT_FALSE(Error::sqlite(1811, "Query returned no rows").is_no_rows());
  EXPECT_EQ(Error::invalid("task"), Error::invalid("task"));
  EXPECT_NE(Error::invalid("task"), Error::not_found("task"));
}

TEST(Error, ResultCarriesValueOrError) {
  Result<int> ok = 3;
  Result<int> failed = std::unexpected(Error::not_found("task"));
  EXPECT_EQ(*ok, 3);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().message(), "task not found");
}

}  // namespace
}  // namespace tesmo_core
