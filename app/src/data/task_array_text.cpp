#include "data/task_array_text.hpp"

#include <algorithm>
#include <atomic>
#include <new>
#include <system_error>
#include <thread>

#include "json/json_fields.hpp"
#include "tasks/task_dtos.hpp"

namespace tesmo {

namespace store = tesmo_core::store;

TaskArrayText::TaskArrayText(std::vector<std::string> bounds) : list_(std::move(bounds)) {
  pieces_.resize(list_.parts());
}

void TaskArrayText::read(store::Store& store, std::size_t part) {
  pieces_[part].written = false;
  list_.read(store, part);
}

void TaskArrayText::write(std::size_t part, const tesmo_core::time::ReportZone& zone) {
  Piece& piece = pieces_[part];
  const auto tasks = list_.part_tasks(part);
  piece.text.clear();
  piece.ends.clear();
  piece.ends.reserve(tasks.size());
  piece.text.reserve(tasks.size() * 440);
  // Each object is written on its own into a small buffer the writer may grow freely, then copied after the
  // others: a writer keeps its string longer than its text, which on the long piece would mean filling the
  // whole reserve for every task.
  std::string one;
  for (const tesmo_core::Task& task : tasks) {
    one.clear();
    {
      JsonWriter out(one);
      write_object(out, task, zone);
    }
    piece.text += one;
    piece.ends.push_back(static_cast<std::uint32_t>(piece.text.size()));
  }
  piece.written = true;
}

tesmo_core::Result<void> TaskArrayText::order(std::size_t next_parts, std::vector<std::string>& next_bounds) {
  auto places = list_.order(next_parts, next_bounds);
  if (!places) return std::unexpected(std::move(places.error()));
  order_ = std::move(*places);
  return {};
}

void TaskArrayText::write_all(const tesmo_core::time::ReportZone& zone, std::size_t threads) {
  // Each part is taken once, by whichever thread comes first. A helper that fails leaves its part unwritten for
  // the calling thread, so only the calling thread's failure is answered.
  std::atomic<std::size_t> next{0};
  auto take = [&](bool quiet) {
    for (std::size_t part = next.fetch_add(1); part < pieces_.size(); part = next.fetch_add(1)) {
      try {
        write(part, zone);
      } catch (const std::bad_alloc&) {
        if (!quiet) throw;
        pieces_[part] = Piece{};
      }
    }
  };
  std::vector<std::thread> helpers;
  const std::size_t wanted = std::min(threads, pieces_.size());
  try {
    for (std::size_t i = 1; i < wanted; ++i) helpers.emplace_back(take, true);
  } catch (const std::system_error&) {
    // Fewer helpers than asked: the calling thread does the rest.
  }
  struct Join {
    std::vector<std::thread>& threads;
    ~Join() {
      for (auto& thread : threads) thread.join();
    }
  } join{helpers};
  take(false);
}

void TaskArrayText::append_to(std::string& out, const tesmo_core::time::ReportZone& zone, std::size_t threads) {
  write_all(zone, threads);
  std::size_t length = 2 + order_.size();
  for (std::size_t part = 0; part < pieces_.size(); ++part) {
    if (!pieces_[part].written) write(part, zone);
    length += pieces_[part].text.size();
  }
  out.reserve(out.size() + length);
  out += '[';
  bool first = true;
  for (const store::TaskListPlace& place : order_) {
    const Piece& piece = pieces_[place.part];
    const std::uint32_t begin = place.index == 0 ? 0 : piece.ends[place.index - 1];
    if (!first) out += ',';
    first = false;
    out.append(piece.text, begin, piece.ends[place.index] - begin);
  }
  out += ']';
}

std::size_t TaskArrayText::text_estimate() const { return 2 + order_.size() * 440; }

nlohmann::ordered_json TaskArrayText::json(const tesmo_core::time::ReportZone& zone) const {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const store::TaskListPlace& place : order_) {
    list.push_back(json_object(list_.part_tasks(place.part)[place.index], zone));
  }
  return list;
}

}  // namespace tesmo
