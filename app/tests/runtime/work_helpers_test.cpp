// Parts of one body's work shared with the pool's idle workers.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "runtime/work_helpers.hpp"
#include "runtime/worker_pool.hpp"

namespace tesmo {
namespace {

TEST(WorkHelpers, EveryPartRunsOnceWhateverTheHelpers) {
  WorkerPool pool(4, "test-helper");
  int spawned = 0;
  const WorkHelpers real{[&](std::function<void()> task) {
                           ++spawned;
                           return pool.spawn(std::move(task));
                         },
                         4};
  const WorkHelpers refused{[](std::function<void()>) { return false; }, 4};
  for (const WorkHelpers* helpers : {&real, &refused}) {
    for (std::size_t parts : {0u, 1u, 2u, 7u, 40u}) {
      for (std::size_t wanted : {0u, 1u, 3u, 9u}) {
        spawned = 0;
        std::vector<std::atomic<int>> runs(parts);
        run_parts(parts, [&](std::size_t i) { ++runs[i]; }, *helpers, wanted);
        for (std::size_t i = 0; i < parts; ++i) EXPECT_EQ(runs[i].load(), 1) << parts << " parts, part " << i;
        // Never more helpers than asked, than allowed, or than there are parts beside the caller's.
        const std::size_t most = parts == 0 ? 0 : std::min({wanted, std::size_t{4}, parts - 1});
        if (helpers == &real) {
          EXPECT_EQ(static_cast<std::size_t>(spawned), most) << parts << " parts, " << wanted << " wanted";
        }
      }
    }
  }
  // Without a spawn function every part runs on the caller.
  std::vector<int> order;
  run_parts(3, [&](std::size_t i) { order.push_back(static_cast<int>(i)); }, WorkHelpers{}, 3);
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
}

TEST(WorkHelpers, AHelperThatStartsLateFindsNothingLeft) {
  // The workers are all busy: the helper tasks start only after the call has returned, when what the parts
  // referred to is gone (under the address sanitizer a touch of it would fail the run).
  std::vector<std::function<void()>> queued;
  const WorkHelpers busy{[&](std::function<void()> task) {
                           queued.push_back(std::move(task));
                           return true;
                         },
                         3};
  int runs = 0;
  {
    auto part = std::make_unique<std::function<void(std::size_t)>>([&](std::size_t) { ++runs; });
    run_parts(5, *part, busy, 3);
  }
  EXPECT_EQ(runs, 5);
  ASSERT_EQ(queued.size(), 3u);
  for (auto& task : queued) task();
  EXPECT_EQ(runs, 5);
}

TEST(WorkHelpers, TheFirstFailingPartsErrorAfterEveryPartHasRun) {
  WorkerPool pool(3, "test-helper");
  const WorkHelpers helpers{[&](std::function<void()> task) { return pool.spawn(std::move(task)); }, 3};
  std::atomic<int> runs = 0;
  try {
    run_parts(
        8,
        [&](std::size_t i) {
          ++runs;
          if (i == 2 || i == 6) throw std::runtime_error("part " + std::to_string(i));
        },
        helpers, 3);
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "part 2");
  }
  EXPECT_EQ(runs.load(), 8);
}

}  // namespace
}  // namespace tesmo
