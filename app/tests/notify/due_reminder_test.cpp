#include "notify/due_reminder.hpp"

#include <gtest/gtest.h>

namespace tesmo {
namespace {

TEST(DueReminderDto, CarriesIdAndTitleAndTheRevisionAsSignedText) {
  auto id = tesmo_core::Uuid::parse("0B4C9C84-5A44-4F5E-9D1E-3F2A6B7C8D9E", "task id");
  ASSERT_TRUE(id.has_value());
  EXPECT_EQ(due_reminder_json(due_reminder_to_dto(tesmo_core::DueReminder{*id, "Write \"report\"", 1})).dump(),
            R"(["0b4c9c84-5a44-4f5e-9d1e-3f2a6b7c8d9e","Write \"report\"","1"])");
  EXPECT_EQ((*due_reminder_to_dto(tesmo_core::DueReminder{*id, "t", -9223372036854775807 - 1}))[2],
            "-9223372036854775808");
  EXPECT_EQ(due_reminder_json(due_reminder_to_dto(std::nullopt)).dump(), "null");
}

}  // namespace
}  // namespace tesmo
