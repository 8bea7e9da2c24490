#pragma once
// JSON text in and out without exceptions.
//
// Writing: every result type is built as an ordered_json (its key order is part of what the web application
// relies on) and written compactly; text that is not valid UTF-8 (it can come from the database or from file
// names) is written with U+FFFD in place of the bad bytes instead of failing.
//
// Reading: stored values and structured arguments are read strictly. The text must hold exactly one JSON value
// (white space around it is fine, anything else after it is not). Numbers keep their written form: a number
// with a fraction or an exponent stays a float, so an integer field can refuse "20.0" or "2e1". A key repeated
// inside one object is kept, but its value is replaced by a marker that every field reader refuses, so a field
// given twice is an error while a repeated key that no reader asks for is skipped like any unknown key.

#include <exception>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tesmo {

// The compact JSON text of a value; the library's message when it cannot be written.
std::expected<std::string, std::string> dump_compact(const nlohmann::ordered_json& value);
std::expected<std::string, std::string> dump_compact(const nlohmann::json& value);

// Parses one JSON value from text under the rules above. The error is the parser's message.
std::expected<nlohmann::json, std::string> parse_strict_json(std::string_view text);

// The compact JSON text of any value that converts to ordered_json (the result types do); the library's message
// when it cannot be converted or written.
template <class T>
std::expected<std::string, std::string> encode_json(const T& value) {
  try {
    const nlohmann::ordered_json json = value;
    return dump_compact(json);
  } catch (const std::exception& error) {
    return std::unexpected(std::string(error.what()));
  }
}

// An optional value as JSON: null when absent.
template <class T>
nlohmann::ordered_json nullable(const std::optional<T>& value) {
  if (!value) return nlohmann::ordered_json(nullptr);
  return nlohmann::ordered_json(*value);
}

// True for the marker that stands for a key given more than once in one object.
bool is_repeated_key_marker(const nlohmann::json& value);

}  // namespace tesmo
