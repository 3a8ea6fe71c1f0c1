#pragma once

#include <array>
#include <string>
#include <string_view>

#include "services/errors/error_numbers.h"

namespace services::files {

// Files open for sequential output, by file number. Where the folder lets the
// user replace the named file, each write goes straight to a new file beside
// it, which replaces it whole when it is closed: a reader finds the old file or
// the new one, never a part, and nothing is written through a link. Where the
// folder does not, but the user may write the existing file, it is emptied and
// written in place under a lock. Every operation returns the error number of
// its failure, or none.
class OutputFiles {
 public:
  static constexpr int kMaxFileNumber = 15;

  OutputFiles() = default;
  ~OutputFiles() { DiscardAll(); }
  OutputFiles(const OutputFiles&) = delete;
  OutputFiles& operator=(const OutputFiles&) = delete;

  // Starts the file's new contents. A file of that name that is not a regular
  // file, that nobody may write, or that this user may not open for writing,
  // is refused.
  errors::ErrorNumber Open(const std::string& name, int fileNumber);
  errors::ErrorNumber Write(int fileNumber, std::string_view bytes);
  // Puts the new contents in place of the named file.
  errors::ErrorNumber Close(int fileNumber);
  // Closes every open file, each replacing its named file.
  void CloseAll();
  // Drops what every open file was given: the named files stay as they were.
  void DiscardAll();
  // The name the file of that number was last opened with, kept after closing
  // so that a failed close can name it; empty where none was.
  std::string NameOf(int fileNumber) const;

 private:
  struct OpenFile {
    int fd = -1;
    int existingFd = -1;  // the existing file, open for writing where it may be
    std::string name;
    std::string temporary;  // empty where the existing file is written in place
    bool keep = false;      // the existing file stays, written in place: not replaced at close
  };
  OpenFile* Handle(int fileNumber);

  std::array<OpenFile, kMaxFileNumber + 1> files_;
  std::array<std::string, kMaxFileNumber + 1> names_;
};

}  // namespace services::files
