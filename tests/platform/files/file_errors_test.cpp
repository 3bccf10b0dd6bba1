/*
 * Checks the table that turns a system error into one of the program's error numbers. The result
 * depends on the pair of step and errno, not on errno alone, so the cases repeat an errno under
 * several steps. The function is called directly, without touching a file.
 */
#include "platform/files/file_errors.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "runtime/error_table.hpp"

namespace torvik::platform {
namespace {

// What a real file system cannot be made to report in a test: drive failures and the rows
// that only a rarer errno reaches.
TEST(FileErrorNumber, SortsSystemErrorsIntoTheRowsOfTheirStep) {
  using enum FileStep;
  // ENOSPC shows why the step counts: it means diskFull when an existing file is opened or data is
  // transferred, but tooManyFiles when a file is created. EMFILE likewise gives fileNotFound for
  // reading and tooManyFiles for an existing file opened by a save.
  const struct {
    FileStep step;
    int systemError;
    int number;
  } cases[] = {
      {openForReading, ENOENT, error::fileNotFound},
      {openForReading, EMFILE, error::fileNotFound},
      {openForReading, EACCES, error::pathFileAccessError},
      {openForReading, EISDIR, error::pathFileAccessError},
      {openForReading, ENOTDIR, error::pathNotFound},
      {openForReading, ETXTBSY, error::permissionDenied},
      {openForReading, EIO, error::deviceIoError},
      {openExisting, EACCES, error::pathFileAccessError},
      {openExisting, EPERM, error::pathFileAccessError},
      {openExisting, EAGAIN, error::permissionDenied},
      {openExisting, EROFS, error::permissionDenied},
      {openExisting, EMFILE, error::tooManyFiles},
      {openExisting, ENFILE, error::tooManyFiles},
      {openExisting, ENOMEM, error::outOfMemory},
      {openExisting, ENOSPC, error::diskFull},
      {openExisting, EDQUOT, error::diskFull},
      {openExisting, EFBIG, error::diskFull},
      {openExisting, ELOOP, error::tooManyFiles},
      {createFile, ENOSPC, error::tooManyFiles},
      {createFile, EDQUOT, error::tooManyFiles},
      {createFile, EACCES, error::pathFileAccessError},
      {createFile, ENOENT, error::fileNotFound},
      {createFile, EEXIST, error::tooManyFiles},
      {transfer, ENOSPC, error::diskFull},
      {transfer, EFBIG, error::diskFull},
      {transfer, EDQUOT, error::diskFull},
      {transfer, EAGAIN, error::permissionDenied},
      {transfer, EBADF, error::pathFileAccessError},
      {transfer, EIO, error::deviceIoError},
      {transfer, ENXIO, error::deviceUnavailable},
      {transfer, ENOMEDIUM, error::diskNotReady},
      {transfer, EMEDIUMTYPE, error::diskMediaError},
  };
  for (const auto& [step, systemError, number] : cases) {
    // Names the pair in a failure message, since many rows share one expected number and the
    // number alone would not tell which row failed.
    SCOPED_TRACE(::testing::Message()
                 << "step " << static_cast<int>(step) << ", " << std::strerror(systemError));
    EXPECT_EQ(fileErrorNumber(step, systemError), number);
  }
}

}  // namespace
}  // namespace torvik::platform
