/*
 * Folds the many errno values of file operations into the few failure numbers. Several codes share
 * a number, so the original errno cannot be recovered, and unlisted ones become the device error.
 */
#include "runner/core/failure.h"

#include <cerrno>

namespace zel {

int FailureForErrno(int error_number) {
  switch (error_number) {
    case ENOENT:
      return failure::kFileNotFound;
    case ENOTDIR:
      return failure::kPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
      return failure::kPermissionDenied;
    case ENOSPC:
    case EDQUOT:
      return failure::kDiskFull;
    case ENAMETOOLONG:
    case EINVAL:
      return failure::kBadFileName;
    case EISDIR:
      return failure::kPathFileAccessError;
    default:
      return failure::kDeviceIoError;
  }
}

}  // namespace zel
