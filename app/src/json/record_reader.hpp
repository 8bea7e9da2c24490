#pragma once
// Strict reading of one record from a JSON value, shared by every stored record and structured argument.
//
// A record is either an object whose keys name its fields, or an array that gives the fields by position in
// their key order. Keys match exactly; an unknown key is skipped with whatever value it has; a field given
// twice is an error; an array longer than the record is an error. Integer fields take only JSON integers that
// fit (a fraction, an exponent, a sign where none may be, or a value out of range is an error).

#include <cstddef>
#include <cstdint>
#include <expected>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace tesmo {

// The reason a value cannot be read. Never shown to the user as such: callers fall back, or wrap it in the
// shell's argument error.
using ReadError = std::string;

template <class T>
using ReadResult = std::expected<T, ReadError>;

class RecordReader {
 public:
  // Resolves the fields of `value` (object or array form). `names` are the field names in key order and must
  // outlive the reader; the value must outlive it too.
  static ReadResult<RecordReader> open(const nlohmann::json& value, std::initializer_list<std::string_view> names);

  // Required fields: a missing field is an error.
  ReadResult<std::string> text(std::size_t field) const;
  ReadResult<bool> boolean(std::size_t field) const;
  ReadResult<std::uint32_t> u32(std::size_t field) const;
  ReadResult<std::int64_t> i64(std::size_t field) const;

  // Optional fields: missing gives the default.
  ReadResult<std::string> text_or(std::size_t field, std::string_view fallback) const;
  ReadResult<bool> boolean_or(std::size_t field, bool fallback) const;
  ReadResult<std::uint32_t> u32_or(std::size_t field, std::uint32_t fallback) const;
  // Missing or null gives nothing.
  ReadResult<std::optional<std::string>> nullable_text(std::size_t field) const;
  // Missing or null gives nothing; otherwise a JSON integer within the signed 64-bit range.
  ReadResult<std::optional<std::int64_t>> nullable_i64(std::size_t field) const;
  // Missing or null gives nothing; otherwise an array whose every element is a string.
  ReadResult<std::optional<std::vector<std::string>>> nullable_text_list(std::size_t field) const;

 private:
  RecordReader(std::vector<std::string_view> names, std::vector<const nlohmann::json*> values)
      : names_(std::move(names)), values_(std::move(values)) {}

  ReadError missing(std::size_t field) const;
  ReadError wrong_type(std::size_t field, std::string_view expected) const;

  std::vector<std::string_view> names_;
  std::vector<const nlohmann::json*> values_;  // null for a field that is not given
};

// Reads a JSON array whose every element is one record; one unreadable element makes the list unreadable.
template <class T, class ReadOne>
ReadResult<std::vector<T>> read_record_list(const nlohmann::json& value, ReadOne&& read_one) {
  if (!value.is_array()) return std::unexpected(ReadError("invalid type: expected a sequence"));
  std::vector<T> out;
  out.reserve(value.size());
  for (const nlohmann::json& element : value) {
    ReadResult<T> item = read_one(element);
    if (!item) return std::unexpected(std::move(item.error()));
    out.push_back(std::move(*item));
  }
  return out;
}

}  // namespace tesmo
