/*
 * Builds small files and damaged copies of a real executable, and checks which error number
 * CheckModule gives for each. WriteExecutable hands the bytes of the copy to an edit function, and
 * the helpers below it change single ELF header fields or the path of the program loader. Names
 * are relative, so a TempFolder has to exist before any file is written.
 */
#include "services/files/module_check.h"

#include <elf.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "services/errors/error_numbers.h"
#include "temp_folder.h"

namespace services::files {
namespace {

namespace fs = std::filesystem;

constexpr auto kRunnable = fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read;

void Write(const std::string& name, const std::string& bytes, fs::perms perms = kRunnable) {
  // The stream is a temporary that closes at the end of this statement, so the bytes are in the
  // file before its mode changes.
  std::ofstream(name, std::ios::binary) << bytes;
  fs::permissions(name, perms);
}

// A copy of a real executable, changed by `edit`.
void WriteExecutable(const std::string& name, const std::function<void(std::string&)>& edit) {
  // The edits read this file as a 64-bit ELF program that names a loader; on a system where it is
  // something else they do not apply.
  std::ifstream original("/bin/true", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(original)), {});
  edit(bytes);
  Write(name, bytes);
}

void SetHeaderField(std::string& bytes, std::size_t offset, std::uint16_t value) {
  std::memcpy(bytes.data() + offset, &value, sizeof value);
}

// Points the executable's interpreter, its program loader, at a file that does not exist.
void LoseTheLoader(std::string& bytes) {
  Elf64_Ehdr header;
  std::memcpy(&header, bytes.data(), sizeof header);
  for (std::size_t i = 0; i < header.e_phnum; ++i) {
    Elf64_Phdr segment;
    std::memcpy(&segment, bytes.data() + header.e_phoff + i * sizeof segment, sizeof segment);
    if (segment.p_type != PT_INTERP) continue;
    constexpr char kMissing[] = "/no/such/loader";
    // The new path, with its closing zero, takes 16 bytes and must fit in the space of the old
    // one. It is written over it in place, so no offset or length in the headers changes.
    ASSERT_GE(segment.p_filesz, sizeof kMissing);
    std::memcpy(bytes.data() + segment.p_offset, kMissing, sizeof kMissing);
    return;
  }
  FAIL() << "the executable names no interpreter";
}

// The type of value decides how many bytes are written, so it must have the width of the header
// field.
template <class Field>
void SetField(std::string& bytes, std::size_t offset, Field value) {
  std::memcpy(bytes.data() + offset, &value, sizeof value);
}

// The file offset of the program header that names the loader.
std::size_t LoaderHeader(const std::string& bytes) {
  Elf64_Ehdr header;
  std::memcpy(&header, bytes.data(), sizeof header);
  for (std::size_t i = 0; i < header.e_phnum; ++i) {
    std::size_t at = header.e_phoff + i * sizeof(Elf64_Phdr);
    Elf64_Phdr segment;
    std::memcpy(&segment, bytes.data() + at, sizeof segment);
    if (segment.p_type == PT_INTERP) return at;
  }
  // FAIL returns without a value and cannot be used in this function, so the failure is recorded
  // and 0 is returned.
  ADD_FAILURE() << "no loader named";
  return 0;
}

void SetLoader(std::string& bytes, std::uint64_t offset, std::uint64_t length) {
  std::size_t at = LoaderHeader(bytes);
  SetField(bytes, at + offsetof(Elf64_Phdr, p_offset), offset);
  SetField(bytes, at + offsetof(Elf64_Phdr, p_filesz), length);
}

// The loader's own path, then zeros, longer than any path: the system runs no such program.
void AppendLongLoader(std::string& bytes) {
  Elf64_Phdr segment;
  std::memcpy(&segment, bytes.data() + LoaderHeader(bytes), sizeof segment);
  // Going through c_str drops the closing zero that the segment's length includes.
  std::string loader = bytes.substr(segment.p_offset, segment.p_filesz).c_str();
  // Taken before anything is appended, since the old end of the file is the offset of the new
  // path.
  std::uint64_t at = bytes.size();
  bytes += loader;
  // 8192 bytes are twice the 4096 that Linux allows for a path.
  bytes.resize(at + 8192, '\0');
  SetLoader(bytes, at, 8192);
}

TEST(ModuleCheck, ErrorNumbersForFilesThatCannotBeLoaded) {
  TempFolder folder;
  WriteExecutable("GOOD.KVX", [](std::string&) {});
  Write("SCRIPT.KVX", "#!/bin/sh\nexit 0\n");
  // Without any execute bit the file is refused even to root.
  Write("NOEXEC.KVX", "#!/bin/sh\n", fs::perms::owner_read | fs::perms::owner_write);
  fs::create_directory("FOLDER.KVX");
  Write("GARBAGE.KVX", "MZ this is no program\n");
  Write("EMPTY.KVX", "");
  Write("NOSHELL.KVX", "#!/no/such/shell\n");
  // Half the file keeps the header whole but cuts off what it points to, while 40 bytes are less
  // than the 64 of the header itself.
  WriteExecutable("HALF.KVX", [](std::string& b) { b.resize(b.size() / 2); });
  WriteExecutable("HEADER.KVX", [](std::string& b) { b.resize(40); });
  WriteExecutable("NOLOADER.KVX", LoseTheLoader);
  WriteExecutable("ARM.KVX", [](std::string& b) {
    SetHeaderField(b, offsetof(Elf64_Ehdr, e_machine), EM_ARM);
  });
  WriteExecutable("OBJECT.KVX",
                  [](std::string& b) { SetHeaderField(b, offsetof(Elf64_Ehdr, e_type), ET_REL); });
  WriteExecutable("CORE.KVX",
                  [](std::string& b) { SetHeaderField(b, offsetof(Elf64_Ehdr, e_type), ET_CORE); });

  // The offset is 256 below 2^64, so adding the length of 512 wraps round to 256, which looks like
  // a place inside the file. A bounds check that only adds the two would accept it.
  WriteExecutable("LOADERWRAP.KVX", [](std::string& b) { SetLoader(b, ~0ULL - 0xff, 0x200); });
  WriteExecutable("TABLEWRAP.KVX", [](std::string& b) {
    // The table starts 16 below 2^64; adding one program header of 56 bytes wraps round to 40.
    SetField(b, offsetof(Elf64_Ehdr, e_phoff), std::uint64_t{~0ULL - 15});
  });
  WriteExecutable("LONGLOADER.KVX", AppendLongLoader);

  // MISSING.KVX is the one name here that is never written.
  struct Case {
    const char* name;
    errors::ErrorNumber error;
  } cases[] = {
      {"GOOD.KVX", services::errors::kNoError},
      {"SCRIPT.KVX", services::errors::kNoError},
      {"MISSING.KVX", services::errors::kFileNotFound},
      {"NOEXEC.KVX", services::errors::kAccessDenied},
      {"FOLDER.KVX", services::errors::kAccessDenied},
      {"GARBAGE.KVX", services::errors::kUnknownFormat},
      {"EMPTY.KVX", services::errors::kUnknownFormat},
      {"NOSHELL.KVX", services::errors::kLoaderMissing},
      {"NOLOADER.KVX", services::errors::kLoaderMissing},
      {"HALF.KVX", services::errors::kBadArgument},
      {"HEADER.KVX", services::errors::kBadArgument},
      {"ARM.KVX", services::errors::kOtherMachine},
      {"OBJECT.KVX", services::errors::kNotAnExecutable},
      {"CORE.KVX", services::errors::kNotAnExecutable},
      {"LOADERWRAP.KVX", services::errors::kBadArgument},
      {"TABLEWRAP.KVX", services::errors::kBadArgument},
      {"LONGLOADER.KVX", services::errors::kLoaderMissing},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(services::files::CheckModule(c.name), c.error);
  }
}

TEST(ModuleCheck, CurrentDirectoryThatIsGone) {
  TempFolder folder;
  fs::create_directory("gone");
  fs::current_path("gone");
  // The process stays in a folder that no longer has a name, so a relative path has nothing to
  // start from. That gives kPathNotFound, not the kFileNotFound of a file missing from a folder
  // that exists.
  fs::remove("../gone");
  EXPECT_EQ(services::files::CheckModule("ORVANDE.KVX"), services::errors::kPathNotFound);
}

}  // namespace
}  // namespace services::files
