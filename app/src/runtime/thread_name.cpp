#include "runtime/thread_name.hpp"

#include <pthread.h>

namespace tesmo {
namespace {
thread_local std::string g_thread_name;
}

void set_current_thread_name(std::string_view full_name) {
  g_thread_name.assign(full_name);
  std::string cut(full_name.substr(0, 15));
  pthread_setname_np(pthread_self(), cut.c_str());
}

const std::string& current_thread_name() { return g_thread_name; }

}  // namespace tesmo
