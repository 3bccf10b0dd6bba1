/*
 * Turns the errno of a failed system call, together with the step it failed in, into the program's
 * own error number. Drive failures, sharing conflicts and ENOTDIR give the same number at every
 * step; only what is left is judged by the step. A separate test tells whether an errno means that
 * a directory takes no new entry.
 */
#include "platform/files/file_errors.hpp"

#include <cerrno>

#include "runtime/error_table.hpp"

namespace torvik::platform {

namespace {

// 0 when the failure is not one of the drive itself.
int driveFailureNumber(int systemError) noexcept {
  switch (systemError) {
    case EIO:
      return error::deviceIoError;
    case ENXIO:
    case ENODEV:
      return error::deviceUnavailable;
    case ENOMEDIUM:
      return error::diskNotReady;
    case EMEDIUMTYPE:
      return error::diskMediaError;
    case EROFS:  // a write-protected disk
      return error::permissionDenied;
    default:
      return 0;
  }
}

bool isSharingViolation(int systemError) noexcept {
  return systemError == EAGAIN || systemError == EWOULDBLOCK || systemError == ETXTBSY ||
         systemError == EBUSY;
}

bool isAccessRefused(int systemError) noexcept {
  // EISDIR counts as refused access, so opening a directory for writing gives pathFileAccessError.
  return systemError == EACCES || systemError == EPERM || systemError == EISDIR;
}

bool isDiskFull(int systemError) noexcept {
  return systemError == ENOSPC || systemError == EDQUOT || systemError == EFBIG;
}

}  // namespace

int fileErrorNumber(FileStep step, int systemError) noexcept {
  // Tested first, so that EROFS gives permissionDenied whatever the step.
  if (const int drive = driveFailureNumber(systemError); drive != 0) return drive;
  if (isSharingViolation(systemError)) return error::permissionDenied;
  if (systemError == ENOTDIR) return error::pathNotFound;
  switch (step) {
    case FileStep::openForReading:
      return isAccessRefused(systemError) ? error::pathFileAccessError : error::fileNotFound;
    case FileStep::openExisting:
      if (isAccessRefused(systemError)) return error::pathFileAccessError;
      if (isDiskFull(systemError)) return error::diskFull;
      // An errno that no test above has caught ends as tooManyFiles, EMFILE and ENFILE among them.
      return systemError == ENOMEM ? error::outOfMemory : error::tooManyFiles;
    case FileStep::createFile:
      if (isAccessRefused(systemError)) return error::pathFileAccessError;
      return systemError == ENOENT ? error::fileNotFound : error::tooManyFiles;
    case FileStep::transfer:
      return isDiskFull(systemError) ? error::diskFull : error::pathFileAccessError;
  }
  // Reached only by a value outside the enumerators, since each case returns.
  return error::pathFileAccessError;
}

bool refusesNewEntry(int systemError) noexcept {
  return systemError == EACCES || systemError == EPERM || systemError == ENOSPC ||
         systemError == EDQUOT;
}

}  // namespace torvik::platform
