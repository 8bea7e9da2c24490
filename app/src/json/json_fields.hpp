#pragma once
// One key list per result type. A result type that is written both as an ordered_json value (a command's reply,
// a test's expectation) and as direct text (the large replies, see json_writer.hpp) names its keys in one
// function only:
//
//   template <class Fields> void write_fields(Fields& out, const Source& source, const Context&... context);
//
// which calls out.field(key, value) once per member, in the order of the reply. Fields is JsonWriter (the text,
// see json_writer.hpp) or OrderedJsonFields (an ordered_json object); json_object(source, context...) and
// write_object(writer, source, context...) run the list for a whole object. Both forms write the same text for
// the same list: a string, an integer, a boolean or a null through the writer is byte for byte what nlohmann
// dumps for it.
//
// A value is a string (anything that reads as a string_view), a Uuid (its lower-case text), an integer, a
// floating-point number, a boolean, nullptr, an optional of one of these (null when absent) or a vector of them. A nested result type
// with a key list of its own goes through object() and objects(); any other value that converts to ordered_json
// (a small section that has only to_json) through json().

#include <cstddef>
#include <exception>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "json/json_writer.hpp"
#include "tesmo_core/records.hpp"

namespace tesmo {

namespace json_fields_detail {

template <class T>
inline constexpr bool is_optional = false;
template <class T>
inline constexpr bool is_optional<std::optional<T>> = true;

template <class T>
inline constexpr bool is_vector = false;
template <class T>
inline constexpr bool is_vector<std::vector<T>> = true;

template <class T>
inline constexpr bool is_text = std::is_convertible_v<const T&, std::string_view>;

template <class T>
inline constexpr bool unsupported = false;

}  // namespace json_fields_detail

// A field value as text (the Fields form of JsonWriter). Always inlined, like the rest of the writer's small
// steps: a large reply runs it for each of its tens of thousands of members.
template <class T>
[[gnu::always_inline]] inline void write_field_value(JsonWriter& out, const T& value) {
  namespace d = json_fields_detail;
  if constexpr (std::is_same_v<T, bool>) {
    out.boolean(value);
  } else if constexpr (std::is_floating_point_v<T>) {
    out.number(static_cast<double>(value));
  } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
    out.integer(value);
  } else if constexpr (std::is_integral_v<T>) {
    out.unsigned_integer(value);
  } else if constexpr (std::is_same_v<T, std::nullptr_t>) {
    out.null();
  } else if constexpr (std::is_same_v<T, tesmo_core::Uuid>) {
    out.uuid(value);
  } else if constexpr (d::is_text<T>) {
    out.string(std::string_view(value));
  } else if constexpr (d::is_optional<T>) {
    if (value) {
      write_field_value(out, *value);
    } else {
      out.null();
    }
  } else if constexpr (d::is_vector<T>) {
    out.begin_array();
    for (const auto& element : value) write_field_value(out, element);
    out.end_array();
  } else {
    static_assert(d::unsupported<T>, "not a field value: use object(), objects() or json()");
  }
}

template <class T>
[[gnu::always_inline]] inline void JsonWriter::field(std::string_view name, const T& value) {
  key(name);
  write_field_value(*this, value);
}

template <class... Source>
void JsonWriter::object(std::string_view name, const Source&... source) {
  key(name);
  object_of(source...);
}

template <class Range, class... Context>
void JsonWriter::objects(std::string_view name, const Range& items, const Context&... context) {
  key(name).begin_array();
  for (const auto& item : items) object_of(item, context...);
  end_array();
}

template <class... Source>
void JsonWriter::object_of(const Source&... source) {
  begin_object();
  write_fields(*this, source...);
  end_object();
}

// The members of one object, set on an ordered_json object in the order they come.
class OrderedJsonFields {
 public:
  explicit OrderedJsonFields(nlohmann::ordered_json& out) : out_(out) {}

  template <class T>
  void field(std::string_view key, const T& value) {
    member(key) = to_value(value);
  }

  template <class T>
  void json(std::string_view key, const T& value) {
    member(key) = value;
  }

  template <class... Source>
  void object(std::string_view key, const Source&... source) {
    member(key) = make_object(source...);
  }

  template <class Range, class... Context>
  void objects(std::string_view key, const Range& items, const Context&... context) {
    nlohmann::ordered_json& list = member(key) = nlohmann::ordered_json::array();
    for (const auto& item : items) list.push_back(make_object(item, context...));
  }

  template <class... Source>
  static nlohmann::ordered_json make_object(const Source&... source) {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    OrderedJsonFields fields(object);
    write_fields(fields, source...);
    return object;
  }

 private:
  nlohmann::ordered_json& member(std::string_view key) { return out_[std::string(key)]; }

  template <class T>
  static nlohmann::ordered_json to_value(const T& value) {
    namespace d = json_fields_detail;
    if constexpr (std::is_same_v<T, bool> || std::is_arithmetic_v<T> || std::is_same_v<T, std::nullptr_t>) {
      return nlohmann::ordered_json(value);
    } else if constexpr (std::is_same_v<T, tesmo_core::Uuid>) {
      return nlohmann::ordered_json(value.text());
    } else if constexpr (d::is_text<T>) {
      return nlohmann::ordered_json(std::string(std::string_view(value)));
    } else if constexpr (d::is_optional<T>) {
      if (!value) return nlohmann::ordered_json(nullptr);
      return to_value(*value);
    } else if constexpr (d::is_vector<T>) {
      nlohmann::ordered_json list = nlohmann::ordered_json::array();
      for (const auto& element : value) list.push_back(to_value(element));
      return list;
    } else {
      static_assert(d::unsupported<T>, "not a field value: use object(), objects() or json()");
    }
  }

  nlohmann::ordered_json& out_;
};

// The ordered_json object of a key list.
template <class... Source>
nlohmann::ordered_json json_object(const Source&... source) {
  return OrderedJsonFields::make_object(source...);
}

// The object of a key list, written as text.
template <class... Source>
void write_object(JsonWriter& out, const Source&... source) {
  out.object_of(source...);
}

// The compact text of the object, with `reserve` bytes reserved for it beforehand (a long reply is then seldom
// moved while it grows); the message of what failed when it cannot be written.
template <class... Source>
std::expected<std::string, std::string> object_text(std::size_t reserve, const Source&... source) {
  try {
    std::string text;
    text.reserve(reserve);
    JsonWriter out(text);
    write_object(out, source...);
    out.finish();
    return text;
  } catch (const std::exception& error) {
    return std::unexpected(std::string(error.what()));
  }
}

}  // namespace tesmo
