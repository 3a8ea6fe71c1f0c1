#pragma once

#include <array>
#include <string>
#include <string_view>

#include "services/system/error_numbers.h"

namespace services::system {

// Files open for sequential output, by file number. Each write goes straight
// to the file: nothing is held back. Every operation returns the error number of
// its failure, or none.
class OutputFiles {
 public:
  static constexpr int kMaxFileNumber = 15;

  OutputFiles() { handles_.fill(-1); }
  ~OutputFiles() { CloseAll(); }
  OutputFiles(const OutputFiles&) = delete;
  OutputFiles& operator=(const OutputFiles&) = delete;

  // Creates the file in the current directory, or empties an existing one.
  ErrorNumber Open(const std::string& name, int fileNumber);
  ErrorNumber Write(int fileNumber, std::string_view bytes);
  ErrorNumber Close(int fileNumber);
  void CloseAll();
  // The name the file of that number was last opened with, kept after closing
  // so that a failed close can name it; empty where none was.
  std::string NameOf(int fileNumber) const;

 private:
  int* Handle(int fileNumber);

  std::array<int, kMaxFileNumber + 1> handles_;
  std::array<std::string, kMaxFileNumber + 1> names_;
};

}  // namespace services::system
