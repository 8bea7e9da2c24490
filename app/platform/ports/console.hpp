#pragma once
// The program's console: standard error of the process. Short notices for whoever started the program from a
// terminal or keeps its log (a store that could not be opened, a thread's dropped beat); the user never sees
// them otherwise. Tests record them.

#include <string_view>

namespace tesmo {

class Console {
 public:
  virtual ~Console() = default;
  // Writes the text exactly as given, its line ends included, in one piece, and flushes it. Any thread.
  virtual void write(std::string_view text) = 0;
};

}  // namespace tesmo
