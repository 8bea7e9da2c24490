#pragma once
// The bootstrap's task array as reply text, written from the list as it was read in parts (TaskListRead) once the
// AppCore lock is released: the parts are written side by side on threads of their own (as many as the cores the
// process may use allow) and the reply joins the pieces in list order. The text is byte for byte what the key
// list of a task writes for the joined list, with no list of tasks built in between.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tesmo_core/error.hpp"
#include "tesmo_core/store.hpp"
#include "tesmo_core/time.hpp"

namespace tesmo {

class TaskArrayText {
 public:
  explicit TaskArrayText(std::vector<std::string> bounds);

  tesmo_core::store::TaskListRead& list() { return list_; }
  std::size_t parts() const { return pieces_.size(); }

  // Reads part `part` on `store`. One thread at a time reads a part; different parts may be read at the same
  // time.
  void read(tesmo_core::store::Store& store, std::size_t part);

  // After every part was read: fixes the list order (see TaskListRead::order) or answers the list's error.
  tesmo_core::Result<void> order(std::size_t next_parts, std::vector<std::string>& next_bounds);
  // Tasks in the ordered list.
  std::size_t size() const { return order_.size(); }

  // Appends the array's text, its parts written on up to `threads` threads (the calling one included); may
  // throw what allocation throws.
  void append_to(std::string& out, const tesmo_core::time::ReportZone& zone, std::size_t threads);
  // Roughly how long the text is, to reserve room for it.
  std::size_t text_estimate() const;
  // The array as an ordered_json value, for the key list's other form.
  nlohmann::ordered_json json(const tesmo_core::time::ReportZone& zone) const;

 private:
  struct Piece {
    std::string text;                 // the part's tasks' objects, one after another, in the part's order
    std::vector<std::uint32_t> ends;  // where each object ends in text
    bool written = false;
  };
  void write(std::size_t part, const tesmo_core::time::ReportZone& zone);
  void write_all(const tesmo_core::time::ReportZone& zone, std::size_t threads);

  tesmo_core::store::TaskListRead list_;
  std::vector<Piece> pieces_;
  std::vector<tesmo_core::store::TaskListPlace> order_;
};

}  // namespace tesmo
