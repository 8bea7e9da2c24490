#pragma once
// Shared helpers of the focus tests: a store with one project and task, finished sessions written directly, and
// error checks by kind and noun.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "support/test_store.hpp"
#include "tesmo_core/error.hpp"
#include "tesmo_core/records.hpp"
#include "tesmo_core/store.hpp"

namespace tesmo_test {

inline constexpr const char* kProjectId = "6f1b1d1e-0000-4000-8000-000000000001";
inline constexpr const char* kTaskId = "6f1b1d1e-0000-4000-8000-000000000002";
// 2024-03-05T00:00:00Z
inline constexpr std::int64_t kBase = 1709596800;

tesmo_core::Uuid uuid(std::string_view text);

// Expects a failure of the given kind whose noun (when the kind carries one) is `noun`.
template <class T>
::testing::AssertionResult fails_with(const tesmo_core::Result<T>& result, tesmo_core::Error::Kind kind,
                                      std::string_view noun = {}) {
  if (result) return ::testing::AssertionFailure() << "succeeded";
  const tesmo_core::Error& error = result.error();
  if (error.kind() != kind || (!noun.empty() && error.noun() != noun)) {
    return ::testing::AssertionFailure() << "failed with: " << error.message();
  }
  return ::testing::AssertionSuccess();
}

struct FocusFixture : ::testing::Test {
  TestStore t{"UTC"};
  tesmo_core::store::Store& store = t.store;
  int next_session = 0;

  FocusFixture();
  // A finished session [start, end) written directly (bound to the task when asked); "" or the error text.
  std::string add_session(std::int64_t start, std::int64_t end, bool with_task = false);
  std::int64_t count(std::string_view table);
};

}  // namespace tesmo_test
