#include "json/json_fields.hpp"
#include "screen/model/screen_report.hpp"

namespace tesmo::screen_activity {

namespace {

// A busy day's timeline is thousands of segments, sent every two seconds, and a year's export a quarter of a
// million: the text is written straight into one string from the status's key list (write_fields in
// screen_report.cpp), compact or pretty, byte for byte nlohmann's dump of to_json in either layout.
std::string status_text(const ScreenStatusDto& d, JsonWriter::Layout layout) {
  std::string out;
  // About what a segment takes in each layout, so that a long timeline is written without moving the text.
  out.reserve(1024 + d.timeline.size() * (layout == JsonWriter::Layout::Pretty ? 520 : 340));
  {
    JsonWriter w(out, layout);
    write_object(w, d);
  }
  return out;
}

}  // namespace

std::string screen_status_json_text(const ScreenStatusDto& d) { return status_text(d, JsonWriter::Layout::Compact); }

std::string screen_status_json_pretty(const ScreenStatusDto& d) { return status_text(d, JsonWriter::Layout::Pretty); }

}  // namespace tesmo::screen_activity
