#pragma once

#include <cstdint>
#include <filesystem>
#include <unordered_set>

// What a run folder takes, and the kernel's word when it may have grown
// (inotify), so that the host looks at its size only after a change.
namespace console::web {

struct FolderTaken {
  std::uintmax_t size = 0;  // its entries' blocks, each entry at least one
  // What it could reach with no change the watch is told of: a file with holes
  // grows as a program writes into its mapping. The most there is where the
  // walk did not see the whole folder.
  std::uintmax_t reachable = 0;
};

class FolderWatch {
 public:
  explicit FolderWatch(std::filesystem::path folder);
  ~FolderWatch();
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;

  // Readable once the folder may have grown; -1 where it is not watched, as
  // the kernel gives no more watches, and then only looking at it tells.
  int Descriptor() const { return inotify_; }
  // Reads what the kernel told; true where something may have grown the folder.
  bool TakeChanges();
  // Walks the folder, watching each folder in it from then on, before it is read.
  FolderTaken Measure();

 private:
  void Watch(const std::filesystem::path& folder);
  void GiveUp();

  std::filesystem::path folder_;
  int inotify_ = -1;
  std::unordered_set<int> watches_;
};

}  // namespace console::web
