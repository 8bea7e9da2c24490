#pragma once
// The version scripts of the schema, embedded at build time from core/src/schema/v1.sql … v8.sql.

#include <string_view>

namespace tesmo_core::schema_sql {
extern const std::string_view v1;
extern const std::string_view v2;
extern const std::string_view v3;
extern const std::string_view v4;
extern const std::string_view v5;
extern const std::string_view v6;
extern const std::string_view v7;
extern const std::string_view v8;
}  // namespace tesmo_core::schema_sql
