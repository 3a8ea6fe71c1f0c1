#pragma once

#include <array>
#include <string>
#include <string_view>

namespace services::system {

// Files open for sequential output, by file number. Each write goes straight
// to the file: nothing is held back. Every operation returns 0 or an error number.
class OutputFiles {
 public:
  static constexpr int kMaxFileNumber = 15;

  OutputFiles() { handles_.fill(-1); }
  ~OutputFiles() { CloseAll(); }
  OutputFiles(const OutputFiles&) = delete;
  OutputFiles& operator=(const OutputFiles&) = delete;

  // Creates the file in the current directory, or empties an existing one.
  int Open(const std::string& name, int fileNumber);
  int Write(int fileNumber, std::string_view bytes);
  int Close(int fileNumber);
  void CloseAll();

 private:
  int* Handle(int fileNumber);

  std::array<int, kMaxFileNumber + 1> handles_;
};

}  // namespace services::system
