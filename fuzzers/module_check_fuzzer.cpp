// The module check, fed the contents of a module file.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "fuzz_check.h"
#include "services/files/module_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  int fd = ::memfd_create("module", MFD_CLOEXEC);
  FUZZ_CHECK(fd >= 0);
  for (std::size_t done = 0; done < size;) {
    ssize_t wrote = ::write(fd, data + done, size - done);
    FUZZ_CHECK(wrote > 0);
    done += static_cast<std::size_t>(wrote);
  }
  auto error = services::files::CheckModuleContents(fd);
  ::close(fd);
  // Only the errors a file's contents can cause.
  using namespace services::errors;
  FUZZ_CHECK(error == kNoError || error == kBadArgument || error == kUnknownFormat ||
             error == kOtherMachine || error == kNotAnExecutable || error == kLoaderMissing);
  return 0;
}
