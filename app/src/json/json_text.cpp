#include "json/json_text.hpp"

#include <cstdint>
#include <deque>
#include <exception>
#include <set>
#include <utility>

namespace tesmo {
namespace {

using Json = nlohmann::json;

// Builds the document from the parser's events. Objects remember the keys they have seen; a key seen before
// gets the marker as its value and the repeated value itself is built into a scratch slot and dropped.
class StrictBuilder {
 public:
  using number_integer_t = Json::number_integer_t;
  using number_unsigned_t = Json::number_unsigned_t;
  using number_float_t = Json::number_float_t;
  using string_t = Json::string_t;
  using binary_t = Json::binary_t;

  bool null() { return put(Json(nullptr)); }
  bool boolean(bool value) { return put(Json(value)); }
  bool number_integer(number_integer_t value) { return put(Json(value)); }
  bool number_unsigned(number_unsigned_t value) { return put(Json(value)); }
  bool number_float(number_float_t value, const string_t&) { return put(Json(value)); }
  bool string(string_t& value) { return put(Json(std::move(value))); }
  bool binary(binary_t& value) { return put(Json::binary(std::move(value))); }

  bool start_object(std::size_t) {
    Json* slot = place(Json::object());
    frames_.push_back(Frame{slot, {}, nullptr, Json()});
    return true;
  }
  bool key(string_t& name) {
    Frame& frame = frames_.back();
    if (frame.keys.insert(name).second) {
      frame.next = &(*frame.container)[name];
    } else {
      (*frame.container)[name] = repeated_marker();
      frame.scratch = Json();
      frame.next = &frame.scratch;
    }
    return true;
  }
  bool end_object() {
    frames_.pop_back();
    return true;
  }
  bool start_array(std::size_t) {
    Json* slot = place(Json::array());
    frames_.push_back(Frame{slot, {}, nullptr, Json()});
    return true;
  }
  bool end_array() {
    frames_.pop_back();
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) {
    error_ = error.what();
    return false;
  }

  Json take_root() { return std::move(root_); }
  const std::string& error() const { return error_; }

  static Json repeated_marker() { return Json::binary({}, 0); }

 private:
  struct Frame {
    Json* container;             // the open object or array
    std::set<std::string> keys;  // keys seen so far (objects only)
    Json* next;                  // where the value after the last key goes (objects only)
    Json scratch;                // receives the value of a repeated key
  };

  // Stores a finished or freshly opened value where it belongs and answers its address.
  Json* place(Json value) {
    if (frames_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    Frame& frame = frames_.back();
    if (frame.container->is_array()) {
      frame.container->push_back(std::move(value));
      return &frame.container->back();
    }
    *frame.next = std::move(value);
    return frame.next;
  }
  bool put(Json value) {
    place(std::move(value));
    return true;
  }

  Json root_;
  // A deque keeps the scratch slots in place while deeper frames are pushed.
  std::deque<Frame> frames_;
  std::string error_;
};

template <class J>
std::expected<std::string, std::string> dump_any(const J& value) {
  try {
    return value.dump(-1, ' ', /*ensure_ascii=*/false, nlohmann::json::error_handler_t::replace);
  } catch (const std::exception& error) {
    return std::unexpected(std::string(error.what()));
  }
}

}  // namespace

std::expected<std::string, std::string> dump_compact(const nlohmann::ordered_json& value) { return dump_any(value); }

std::expected<std::string, std::string> dump_compact(const nlohmann::json& value) { return dump_any(value); }

std::expected<nlohmann::json, std::string> parse_strict_json(std::string_view text) {
  try {
    StrictBuilder builder;
    const bool ok = Json::sax_parse(text, &builder, nlohmann::json::input_format_t::json, /*strict=*/true,
                                    /*ignore_comments=*/false);
    if (!ok) {
      if (builder.error().empty()) return std::unexpected(std::string("invalid JSON"));
      return std::unexpected(builder.error());
    }
    return builder.take_root();
  } catch (const std::exception& error) {
    return std::unexpected(std::string(error.what()));
  }
}

bool is_repeated_key_marker(const nlohmann::json& value) { return value.is_binary(); }

}  // namespace tesmo
