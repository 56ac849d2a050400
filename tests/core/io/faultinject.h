// Failures injected into the system calls of file saves. The core test
// program defines fsync and write itself: they pass every call on to the C
// library unless a test has asked for a failure here.
#pragma once

namespace tessavo::faults {

// Makes every following fsync fail with the error number (0 stops it); with
// foldersOnly, only the flush of a folder fails.
void FailFsync(int err, bool foldersOnly = false);
// Makes every following fsync block for ever (for a save that is killed).
void HangFsync();
// Makes every following write on a descriptor above 2 fail with the error
// number (0 stops it).
void FailWrite(int err);

// Stops every injected failure when it goes out of scope.
struct Reset {
  Reset() = default;
  Reset(const Reset&) = delete;
  Reset& operator=(const Reset&) = delete;
  ~Reset() {
    FailFsync(0);
    FailWrite(0);
  }
};

}  // namespace tessavo::faults
