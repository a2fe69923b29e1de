// Where a writer of the kernel view puts its text or bytes: a file the
// runner opened, a string in a test.
#pragma once

#include <string>
#include <string_view>

namespace sim::kview {

class TextOut {
 public:
  virtual ~TextOut() = default;
  virtual void write(std::string_view bytes) = 0;
};

class StringOut : public TextOut {
 public:
  void write(std::string_view bytes) override { text.append(bytes); }
  std::string text;
};

}  // namespace sim::kview
