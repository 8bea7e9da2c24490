#pragma once
// Compact JSON text written straight into one string, for the large replies (the bootstrap and the footprint)
// whose document would otherwise be built as an ordered_json only to be dumped at once.
//
// The text is byte for byte what dump_compact writes for the same value: no white space; strings escaped as
// nlohmann escapes them ('"' and '\\', \b \f \n \r \t by name, every other character below U+0020 as \u00xx in
// lower-case hex, everything else as it stands); bytes that are not valid UTF-8 replaced by U+FFFD exactly where
// its replace handler puts one; integers in decimal. Doubles are rare in these replies and go through nlohmann
// (value()), so its number formatting is not copied here.
//
// Commas are placed by the writer: after a value or a closed container, the next key or array element gets one.
// The caller keeps the nesting right (every begin has its end, every member a key then one value).
//
// A reply has tens of thousands of members, so the writer works on the string's buffer itself: it keeps the
// string longer than the text while it writes and cuts it to the text when it is destroyed (or on finish()).
//
// The pretty layout is what dump(2) writes: every member and element on a line of its own, indented two spaces
// a level, "key": value with one space, and an empty object or array as {} or [].

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "tesmo_core/records.hpp"

namespace tesmo {

class JsonWriter {
 public:
  enum class Layout { Compact, Pretty };

  // Appends to `out`, which must not be touched otherwise until the writer is finished.
  explicit JsonWriter(std::string& out, Layout layout = Layout::Compact)
      : out_(out), size_(out.size()), pretty_(layout == Layout::Pretty) {}
  ~JsonWriter() { finish(); }
  JsonWriter(const JsonWriter&) = delete;
  JsonWriter& operator=(const JsonWriter&) = delete;

  // Cuts the string to the text written so far.
  void finish() { out_.resize(size_); }

  JsonWriter& begin_object() { return open('{'); }
  JsonWriter& end_object() { return close('}'); }
  JsonWriter& begin_array() { return open('['); }
  JsonWriter& end_array() { return close(']'); }

  // The key of the next member, escaped like any string.
  JsonWriter& key(std::string_view name) {
    separate();
    write_string(name);
    if (pretty_) {
      put(": ");
    } else {
      put(':');
    }
    after_value_ = false;
    after_key_ = true;
    return *this;
  }

  JsonWriter& string(std::string_view text) {
    separate();
    write_string(text);
    return written();
  }
  // The *_or_null forms write null for an absent value.
  JsonWriter& string_or_null(const std::optional<std::string>& text) {
    return text ? string(std::string_view(*text)) : null();
  }
  // The record id as its lower-case hyphenated text (Uuid::text()).
  JsonWriter& uuid(const tesmo_core::Uuid& id);
  JsonWriter& uuid_or_null(const std::optional<tesmo_core::Uuid>& id) { return id ? uuid(*id) : null(); }
  JsonWriter& integer(std::int64_t value);
  JsonWriter& integer_or_null(const std::optional<std::int64_t>& value) { return value ? integer(*value) : null(); }
  JsonWriter& unsigned_integer(std::uint64_t value);
  JsonWriter& boolean(bool value) { return literal(value ? std::string_view("true") : std::string_view("false")); }
  JsonWriter& null() { return literal("null"); }
  // A double as nlohmann writes one (shortest digits that read back, an integral value as 50.0, null when it
  // is not finite); no stream or locale is involved.
  JsonWriter& number(double value);
  // Any value through nlohmann's own writer (with the same replacement of invalid UTF-8): for the small
  // sections and for doubles.
  JsonWriter& value(const nlohmann::ordered_json& value);

  // ---- One member of a key list (json/json_fields.hpp defines these and says what a value may be).
  template <class T>
  void field(std::string_view name, const T& value);
  // A value written by nlohmann (through to_json when it is not a json value already).
  void json(std::string_view name, const nlohmann::ordered_json& json) { key(name).value(json); }
  // A nested object: the key list of `source`.
  template <class... Source>
  void object(std::string_view name, const Source&... source);
  // An array of objects, one per item, each written by the key list of the item with `context`.
  template <class Range, class... Context>
  void objects(std::string_view name, const Range& items, const Context&... context);
  // One whole object: the key list of `source` between braces.
  template <class... Source>
  void object_of(const Source&... source);

 private:
  // Writes a 64-bit integer in plain decimal.
  template <class Integer>
  JsonWriter& decimal(Integer value);
  // Room for n more bytes after the text.
  char* room(std::size_t n) {
    if (out_.size() - size_ < n) grow(n);
    return out_.data() + size_;
  }
  void grow(std::size_t n);
  void put(char c) { *room(1) = c, ++size_; }
  void put(std::string_view text) {
    std::memcpy(room(text.size()), text.data(), text.size());
    size_ += text.size();
  }
  // What comes before a key or a value: a comma after a value; in the pretty layout, the line break and
  // indentation of a new member or element (none after a key, none at the top).
  void separate() {
    if (after_value_) put(',');
    if (pretty_ && !after_key_ && depth_ > 0) new_line();
  }
  void new_line() {
    char* at = room(1 + 2 * depth_);
    at[0] = '\n';
    std::memset(at + 1, ' ', 2 * depth_);
    size_ += 1 + 2 * depth_;
  }
  JsonWriter& written() {
    after_value_ = true;
    after_key_ = false;
    return *this;
  }
  JsonWriter& open(char bracket) {
    separate();
    put(bracket);
    ++depth_;
    after_value_ = false;
    after_key_ = false;
    return *this;
  }
  JsonWriter& close(char bracket) {
    --depth_;
    // A container with members ends on a line of its own; an empty one stays {} or [].
    if (pretty_ && after_value_) new_line();
    put(bracket);
    return written();
  }
  JsonWriter& literal(std::string_view text) {
    separate();
    put(text);
    return written();
  }
  void write_string(std::string_view text);

  std::string& out_;
  std::size_t size_;          // length of the text; out_ may be longer while the writer works
  bool pretty_ = false;
  bool after_value_ = false;  // the last thing written was a value or a closed container
  bool after_key_ = false;    // the last thing written was a key
  std::size_t depth_ = 0;     // containers open
};

// Appends `text` as one JSON string (quotes included), escaped and repaired as described above.
void append_json_string(std::string& out, std::string_view text);

}  // namespace tesmo
