#include "services/system/error_numbers.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace services::system {
namespace {

TEST(ErrorNumbers, EachSystemErrorAtEachFileStep) {
  struct Case {
    int errnoValue;
    ErrorNumber create, write, close, load;
  } cases[] = {
      // Creating finds no directory; writing and closing an open file never should.
      {ENOENT, kPathNotFound, kDeviceFailure, kDeviceFailure, kFileNotFound},
      {ENOTDIR, kPathNotFound, kPathNotFound, kPathNotFound, kPathNotFound},
      {EACCES, kAccessDenied, kAccessDenied, kAccessDenied, kAccessDenied},
      {EPERM, kAccessDenied, kAccessDenied, kAccessDenied, kAccessDenied},
      {EISDIR, kAccessDenied, kAccessDenied, kAccessDenied, kAccessDenied},
      {ETXTBSY, kAccessDenied, kAccessDenied, kAccessDenied, kAccessDenied},
      {EROFS, kWriteProtected, kWriteProtected, kWriteProtected, kWriteProtected},
      {EMFILE, kNoFileHandle, kNoFileHandle, kNoFileHandle, kNoFileHandle},
      {ENFILE, kNoFileHandle, kNoFileHandle, kNoFileHandle, kNoFileHandle},
      // No room for a new entry is a full directory; no room for data, a full disk.
      {ENOSPC, kAccessDenied, kDiskFull, kDiskFull, kDiskFull},
      {EDQUOT, kAccessDenied, kDiskFull, kDiskFull, kDiskFull},
      {EFBIG, kDiskFull, kDiskFull, kDiskFull, kDiskFull},
      {ENOMEM, kOutOfMemory, kOutOfMemory, kOutOfMemory, kOutOfMemory},
      {E2BIG, kOutOfMemory, kOutOfMemory, kOutOfMemory, kOutOfMemory},
      {ENXIO, kNotReady, kNotReady, kNotReady, kNotReady},
      {ENODEV, kNotReady, kNotReady, kNotReady, kNotReady},
      {ENOMEDIUM, kNotReady, kNotReady, kNotReady, kNotReady},
      {EIO, kMediaError, kMediaError, kMediaError, kMediaError},
      {ENOEXEC, kUnknownFormat, kUnknownFormat, kUnknownFormat, kUnknownFormat},
      {ELIBBAD, kLoaderMissing, kLoaderMissing, kLoaderMissing, kLoaderMissing},
      {EBADF, kDeviceFailure, kDeviceFailure, kDeviceFailure, kDeviceFailure},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::strerror(c.errnoValue));
    console::link::SystemError error{"call", c.errnoValue};
    EXPECT_EQ(ErrorNumberFor(error, FileStep::Create), c.create);
    EXPECT_EQ(ErrorNumberFor(error, FileStep::Write), c.write);
    EXPECT_EQ(ErrorNumberFor(error, FileStep::Close), c.close);
    EXPECT_EQ(ErrorNumberFor(error, FileStep::Load), c.load);
  }
}

}  // namespace
}  // namespace services::system
