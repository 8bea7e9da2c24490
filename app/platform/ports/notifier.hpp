#pragma once
// System notifications. Title and body are plain text (the implementation escapes markup where the server
// interprets it). A missing notification server is silent.

#include <string>

namespace tesmo {

class Notifier {
 public:
  virtual ~Notifier() = default;
  virtual void notify(const std::string& title, const std::string& body) = 0;
};

}  // namespace tesmo
