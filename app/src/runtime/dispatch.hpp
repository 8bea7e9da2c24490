#pragma once
// Dispatch of web-application commands. Each area registers the commands whose bodies it builds into a
// CommandRegistry at start-up; the Dispatcher then matches names exactly (case-sensitive, byte for byte) and
// runs the body as a task on the worker pool. A name without a body is declined like any unknown name.
//
// A body follows one convention: decode its arguments first (the decoder's message is the answer and nothing
// else runs), lock AppCore (poisoned → "storage_unavailable"), ensure_open when it needs the store (its error is
// the answer) — open_core and open_core_at_now (runtime/command_prelude.hpp) take these steps in that order —,
// turn core errors into codes with map_core_err, release the lock, then emit events. Never wait for the main
// thread while holding the AppCore lock. Work the reply need not wait for goes to ctx.after_reply.

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "runtime/command.hpp"
#include "runtime/worker_pool.hpp"

namespace tesmo {

class CommandRegistry {
 public:
  // Adds a command; false (and nothing changes) when the name is already taken.
  bool add(std::string name, CommandBody body);
  // A command that takes no arguments: whatever the call carries is dropped unread.
  bool add_without_arguments(std::string name, CommandBody body);
  struct Entry {
    CommandBody body;
    bool reads_arguments = true;
  };
  const Entry* find(std::string_view name) const;
  std::vector<std::string> names() const;

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::unordered_map<std::string, Entry, Hash, std::equal_to<>> bodies_;
};

// Hands back the page cache of the store's connection and the database pages it mapped, under the AppCore lock;
// for an idle program (the dispatcher runs it once no command has run for a while), whose next read takes the
// pages again from the system's file cache. Nothing when the store is closed or the lock poisoned.
void release_idle_store(SharedState& state);

class Dispatcher {
 public:
  // The registry is fixed from here on; the state and the ports outlive the dispatcher.
  Dispatcher(CommandRegistry registry, SharedState* state, Platform platform, std::size_t workers = 4);

  // True when the name is a command: the body has been started and will reply once, itself. False otherwise:
  // the request is dropped and the shell answers the caller (unknown_command_error).
  bool dispatch_command(CommandRequest request);

  const CommandRegistry& registry() const { return registry_; }
  // Runs a task of the program's own on the same workers (the async runtime); false once they are stopping.
  bool spawn(std::function<void()> task) { return pool_.spawn(std::move(task)); }
  // Has each worker run `job` once the task it is running (a body, its reply and what it left for after the
  // reply) is done; false once the workers are stopping.
  bool run_on_each(std::function<void()> job) { return pool_.run_on_each(std::move(job)); }
  std::size_t workers() const { return pool_.size(); }

 private:
  void run(const CommandRegistry::Entry& entry, CommandRequest& request);

  CommandRegistry registry_;
  SharedState* state_;
  Platform platform_;
  WorkerPool pool_;  // last: its workers stop before the rest goes
};

}  // namespace tesmo
