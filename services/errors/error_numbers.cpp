#include "services/errors/error_numbers.h"

#include <cerrno>
#include <ostream>

namespace services::errors {

std::ostream& operator<<(std::ostream& out, ErrorNumber error) {
  return out << "error " << error.number();
}

ErrorNumber ErrorNumberFor(const console_link::SystemError& error, FileStep step) {
  switch (error.number) {
    case ENOENT:
      // Creating a file fails this way only when the directory itself is gone.
      return step == FileStep::Create ? kPathNotFound
             : step == FileStep::Load ? kFileNotFound
                                      : kDeviceFailure;
    case ENOTDIR:
      return kPathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ETXTBSY:
      return kAccessDenied;
    case EROFS:
      return kWriteProtected;
    case EMFILE:
    case ENFILE:
      return kNoFileHandle;
    case ENOSPC:
    case EDQUOT:
      // No room for a new directory entry is a full directory; no room for data is a full disk.
      return step == FileStep::Create ? kAccessDenied : kDiskFull;
    case EFBIG:
      return kDiskFull;
    case ENOMEM:
    case E2BIG:
      return kOutOfMemory;
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
      return kNotReady;
    case EIO:
      return kMediaError;
    case ENOEXEC:
      return kUnknownFormat;
    case ELIBBAD:
      return kLoaderMissing;
    default:
      return kDeviceFailure;
  }
}

}  // namespace services::errors
