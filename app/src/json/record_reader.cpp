#include "json/record_reader.hpp"

#include <limits>

#include <fmt/format.h>

#include "json/json_text.hpp"

namespace tesmo {

ReadResult<RecordReader> RecordReader::open(const nlohmann::json& value,
                                            std::initializer_list<std::string_view> names) {
  std::vector<std::string_view> field_names(names);
  std::vector<const nlohmann::json*> values(field_names.size(), nullptr);
  if (value.is_object()) {
    for (std::size_t i = 0; i < field_names.size(); ++i) {
      auto it = value.find(std::string(field_names[i]));
      if (it == value.end()) continue;
      if (is_repeated_key_marker(*it)) {
        return std::unexpected(fmt::format("duplicate field `{}`", field_names[i]));
      }
      values[i] = &*it;
    }
  } else if (value.is_array()) {
    if (value.size() > field_names.size()) {
      return std::unexpected(
          fmt::format("invalid length {}, expected at most {} elements", value.size(), field_names.size()));
    }
    for (std::size_t i = 0; i < value.size(); ++i) values[i] = &value[i];
  } else {
    return std::unexpected(ReadError("invalid type: expected an object or a sequence"));
  }
  return RecordReader(std::move(field_names), std::move(values));
}

ReadError RecordReader::missing(std::size_t field) const {
  return fmt::format("missing field `{}`", names_[field]);
}

ReadError RecordReader::wrong_type(std::size_t field, std::string_view expected) const {
  return fmt::format("invalid value for field `{}`: expected {}", names_[field], expected);
}

ReadResult<std::string> RecordReader::text(std::size_t field) const {
  const nlohmann::json* v = values_[field];
  if (v == nullptr) return std::unexpected(missing(field));
  if (!v->is_string()) return std::unexpected(wrong_type(field, "a string"));
  return v->get_ref<const std::string&>();
}

ReadResult<bool> RecordReader::boolean(std::size_t field) const {
  const nlohmann::json* v = values_[field];
  if (v == nullptr) return std::unexpected(missing(field));
  if (!v->is_boolean()) return std::unexpected(wrong_type(field, "a boolean"));
  return v->get<bool>();
}

ReadResult<std::uint32_t> RecordReader::u32(std::size_t field) const {
  const nlohmann::json* v = values_[field];
  if (v == nullptr) return std::unexpected(missing(field));
  // The parser gives a float for any number written with a fraction or an exponent (and for integers beyond
  // 64 bits), so only integer values are looked at; a signed one is accepted when it is not negative.
  if (v->is_number_unsigned()) {
    const auto n = v->get<nlohmann::json::number_unsigned_t>();
    if (n <= std::numeric_limits<std::uint32_t>::max()) return static_cast<std::uint32_t>(n);
  } else if (v->is_number_integer()) {
    const auto n = v->get<nlohmann::json::number_integer_t>();
    if (n >= 0 && n <= std::numeric_limits<std::uint32_t>::max()) return static_cast<std::uint32_t>(n);
  }
  return std::unexpected(wrong_type(field, "an unsigned 32-bit integer"));
}

ReadResult<std::int64_t> RecordReader::i64(std::size_t field) const {
  const nlohmann::json* v = values_[field];
  if (v == nullptr) return std::unexpected(missing(field));
  if (v->is_number_unsigned()) {
    const auto n = v->get<nlohmann::json::number_unsigned_t>();
    if (n <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return static_cast<std::int64_t>(n);
    }
  } else if (v->is_number_integer()) {
    return v->get<nlohmann::json::number_integer_t>();
  }
  return std::unexpected(wrong_type(field, "a signed 64-bit integer"));
}

ReadResult<std::string> RecordReader::text_or(std::size_t field, std::string_view fallback) const {
  if (values_[field] == nullptr) return std::string(fallback);
  return text(field);
}

ReadResult<bool> RecordReader::boolean_or(std::size_t field, bool fallback) const {
  if (values_[field] == nullptr) return fallback;
  return boolean(field);
}

ReadResult<std::uint32_t> RecordReader::u32_or(std::size_t field, std::uint32_t fallback) const {
  if (values_[field] == nullptr) return fallback;
  return u32(field);
}

ReadResult<std::optional<std::string>> RecordReader::nullable_text(std::size_t field) const {
  const nlohmann::json* v = values_[field];
  if (v == nullptr || v->is_null()) return std::optional<std::string>();
  if (!v->is_string()) return std::unexpected(wrong_type(field, "a string or null"));
  return std::optional<std::string>(v->get_ref<const std::string&>());
}

ReadResult<std::optional<std::int64_t>> RecordReader::nullable_i64(std::size_t field) const {
  const nlohmann::json* v = values_[field];
  if (v == nullptr || v->is_null()) return std::optional<std::int64_t>();
  if (!v->is_number_integer()) return std::unexpected(wrong_type(field, "a signed 64-bit integer or null"));
  auto n = i64(field);
  if (!n) return std::unexpected(wrong_type(field, "a signed 64-bit integer or null"));
  return std::optional<std::int64_t>(*n);
}

ReadResult<std::optional<std::vector<std::string>>> RecordReader::nullable_text_list(std::size_t field) const {
  const nlohmann::json* v = values_[field];
  if (v == nullptr || v->is_null()) return std::optional<std::vector<std::string>>();
  if (!v->is_array()) return std::unexpected(wrong_type(field, "a sequence of strings or null"));
  std::vector<std::string> out;
  out.reserve(v->size());
  for (const nlohmann::json& element : *v) {
    if (!element.is_string()) return std::unexpected(wrong_type(field, "a sequence of strings or null"));
    out.push_back(element.get<std::string>());
  }
  return std::optional<std::vector<std::string>>(std::move(out));
}

}  // namespace tesmo
