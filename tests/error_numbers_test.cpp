/*
 * Checks how the errno of a failed system call, together with the file step it failed at, becomes
 * an error number. Both are needed because the same errno can mean different things: ENOENT,
 * ENOSPC and EDQUOT give numbers that vary with the step, while the other rows expect one number
 * throughout. Each row holds an errno and its four expected numbers, and the loop asks for all
 * four.
 */
#include "services/errors/error_numbers.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace services::errors {
namespace {

TEST(ErrorNumbers, EachSystemErrorAtEachFileStep) {
  struct Case {
    int errnoValue;
    // The expected numbers stand in the order of the checks in the loop; a new row must keep it,
    // as all four have the same type and a swap would still compile.
    ErrorNumber create, write, close, load;
  } cases[] = {
      // Creating finds no directory; writing and closing an open file never should.
      {ENOENT, services::errors::kPathNotFound, services::errors::kDeviceFailure,
       services::errors::kDeviceFailure, services::errors::kFileNotFound},
      {ENOTDIR, services::errors::kPathNotFound, services::errors::kPathNotFound,
       services::errors::kPathNotFound, services::errors::kPathNotFound},
      {EACCES, services::errors::kAccessDenied, services::errors::kAccessDenied,
       services::errors::kAccessDenied, services::errors::kAccessDenied},
      {EPERM, services::errors::kAccessDenied, services::errors::kAccessDenied,
       services::errors::kAccessDenied, services::errors::kAccessDenied},
      {EISDIR, services::errors::kAccessDenied, services::errors::kAccessDenied,
       services::errors::kAccessDenied, services::errors::kAccessDenied},
      {ETXTBSY, services::errors::kAccessDenied, services::errors::kAccessDenied,
       services::errors::kAccessDenied, services::errors::kAccessDenied},
      {EROFS, services::errors::kWriteProtected, services::errors::kWriteProtected,
       services::errors::kWriteProtected, services::errors::kWriteProtected},
      {EMFILE, services::errors::kNoFileHandle, services::errors::kNoFileHandle,
       services::errors::kNoFileHandle, services::errors::kNoFileHandle},
      {ENFILE, services::errors::kNoFileHandle, services::errors::kNoFileHandle,
       services::errors::kNoFileHandle, services::errors::kNoFileHandle},
      // No room for a new entry is a full directory; no room for data, a full disk.
      {ENOSPC, services::errors::kAccessDenied, services::errors::kDiskFull,
       services::errors::kDiskFull, services::errors::kDiskFull},
      {EDQUOT, kAccessDenied, services::errors::kDiskFull, services::errors::kDiskFull,
       services::errors::kDiskFull},
      {EFBIG, services::errors::kDiskFull, services::errors::kDiskFull, services::errors::kDiskFull,
       services::errors::kDiskFull},
      {ENOMEM, services::errors::kOutOfMemory, services::errors::kOutOfMemory,
       services::errors::kOutOfMemory, services::errors::kOutOfMemory},
      {E2BIG, services::errors::kOutOfMemory, services::errors::kOutOfMemory,
       services::errors::kOutOfMemory, services::errors::kOutOfMemory},
      {ENXIO, services::errors::kNotReady, services::errors::kNotReady, services::errors::kNotReady,
       services::errors::kNotReady},
      {ENODEV, services::errors::kNotReady, services::errors::kNotReady,
       services::errors::kNotReady, services::errors::kNotReady},
      {ENOMEDIUM, services::errors::kNotReady, services::errors::kNotReady,
       services::errors::kNotReady, services::errors::kNotReady},
      {EIO, services::errors::kMediaError, services::errors::kMediaError,
       services::errors::kMediaError, services::errors::kMediaError},
      {ENOEXEC, services::errors::kUnknownFormat, services::errors::kUnknownFormat,
       services::errors::kUnknownFormat, services::errors::kUnknownFormat},
      {ELIBBAD, services::errors::kLoaderMissing, services::errors::kLoaderMissing,
       services::errors::kLoaderMissing, services::errors::kLoaderMissing},
      {EBADF, services::errors::kDeviceFailure, services::errors::kDeviceFailure,
       services::errors::kDeviceFailure, services::errors::kDeviceFailure},
  };
  for (const auto& c : cases) {
    // Names the row by the system's text for its errno, since the expected numbers alone would not
    // tell which row failed.
    SCOPED_TRACE(std::strerror(c.errnoValue));
    console_link::SystemError error{"call", c.errnoValue};
    // ENOSPC shows the difference a step makes: kAccessDenied here, but kDiskFull at the three
    // steps below.
    EXPECT_EQ(services::errors::ErrorNumberFor(error, FileStep::Create), c.create);
    // ENOENT makes no sense for a file already open, so it is expected as kDeviceFailure, the
    // number EBADF gets too.
    EXPECT_EQ(services::errors::ErrorNumberFor(error, FileStep::Write), c.write);
    // Closing has to tell a full disk from other failures as writing does, because a system may
    // report a failed write as late as the close.
    EXPECT_EQ(services::errors::ErrorNumberFor(error, FileStep::Close), c.close);
    // Loading is the one step where ENOENT means that the file itself is missing. ENOTDIR remains
    // a fault of the path, because a part of it that should be a directory is none.
    EXPECT_EQ(services::errors::ErrorNumberFor(error, FileStep::Load), c.load);
  }
}

}  // namespace
}  // namespace services::errors
