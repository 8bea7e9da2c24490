#pragma once
// export_screen_data: the report of one period written as a new CSV or JSON file in "<data>/exports".

#include <optional>
#include <string>
#include <string_view>

#include "runtime/command.hpp"
#include "screen/model/screen_report.hpp"

namespace tesmo {

CommandResult export_screen_data(CommandContext& ctx);

namespace screen_activity {
// The scope's part of an export's file name, built from the validated pieces only (":" written as "-"); absent
// for a scope an export does not accept.
std::optional<std::string> export_scope_name(std::string_view scope);
// The CSV form of a report: the header, then one line per timeline segment, no final line break.
std::string screen_csv(const ScreenStatusDto& status);
}  // namespace screen_activity

}  // namespace tesmo
