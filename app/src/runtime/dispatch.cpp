#include "runtime/dispatch.hpp"

#include <algorithm>

#include "runtime/app_core.hpp"
#include "runtime/events.hpp"
#include "runtime/heap_release.hpp"

namespace tesmo {

namespace {

// A burst of commands keeps the heap's room for its replies (several megabytes each with a heavy user's
// database) and the store's connection the database pages it read. Once no command has run for a while, the
// store and then the heap hand that memory back (release_idle_store, release_free_heap).
constexpr std::chrono::milliseconds kQuietBeforeRelease{5000};

}  // namespace

bool CommandRegistry::add(std::string name, CommandBody body) {
  return bodies_.emplace(std::move(name), Entry{std::move(body), true}).second;
}

bool CommandRegistry::add_without_arguments(std::string name, CommandBody body) {
  return bodies_.emplace(std::move(name), Entry{std::move(body), false}).second;
}

const CommandRegistry::Entry* CommandRegistry::find(std::string_view name) const {
  auto it = bodies_.find(name);
  return it == bodies_.end() ? nullptr : &it->second;
}

std::vector<std::string> CommandRegistry::names() const {
  std::vector<std::string> out;
  for (const auto& [name, body] : bodies_) out.push_back(name);
  std::sort(out.begin(), out.end());
  return out;
}

void release_idle_store(SharedState& state) {
  auto core = lock_core(state);
  if (!core || !(*core)->store) return;
  (*core)->store->release_memory();
}

Dispatcher::Dispatcher(CommandRegistry registry, SharedState* state, Platform platform, std::size_t workers)
    : registry_(std::move(registry)), state_(state), platform_(platform),
      pool_(workers, "tesmo-async",
            WorkerPool::IdleJob{kQuietBeforeRelease, [this] {
                                  release_idle_store(*state_);
                                  release_free_heap();  // without the lock held
                                }}) {}

bool Dispatcher::dispatch_command(CommandRequest request) {
  const CommandRegistry::Entry* entry = registry_.find(request.name);
  if (entry == nullptr) return false;
  if (!entry->reads_arguments) request.args_json.clear();
  auto shared = std::make_shared<CommandRequest>(std::move(request));
  return pool_.spawn([this, entry, shared] { run(*entry, *shared); });
}

void Dispatcher::run(const CommandRegistry::Entry& entry, CommandRequest& request) {
  CommandReply reply;
  std::function<void()> after_reply;
  auto parsed = parse_command_args(request.name, request.args_json);
  if (!parsed) {
    reply = std::unexpected(parsed.error());
  } else {
    CommandArgs args(request.name, std::move(*parsed));
    CommandContext context{args, state_, platform_, request.window_label};
    CommandResult result = entry.body(context);
    if (result) {
      reply = std::move(*result).reply_text();
    } else {
      reply = std::unexpected(std::move(result.error()));
    }
    after_reply = std::move(context.after_reply);
  }
  if (request.reply) request.reply(std::move(reply));
  if (after_reply) after_reply();
}

}  // namespace tesmo
