// Failures injected into the system calls of file saves. The core test
// program defines fsync, write, close, rename, link and flock itself: they pass
// every call on to the C library unless a test has asked for a failure here.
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

// Makes every following close of a descriptor above 2 report the error
// number (the descriptor is closed all the same; 0 stops it).
void FailClose(int err);
// Makes the nth following rename (counted from 1) fail with the error
// number, once (0 stops it).
void FailRename(int err, int nth = 1);
// Ends the process with _exit(9) at the nth following rename, before it is
// made: a save killed exactly there (for a child process).
void ExitAtRename(int nth);
// Makes every following link fail with the error number (0 stops it).
void FailLink(int err);

// Makes every other creation of a save's temporary file (a stage, a backup,
// a journal's) find a symbolic link to linkTarget standing under its name,
// as if someone had planted it there; nullptr stops it. Planted() counts
// the links planted so far.
void PlantAtTemporaries(const char* linkTarget);
int Planted();
// Makes every following rename sleep that many milliseconds first (0 stops
// it), so that a kill lands between renames more often.
void SlowRename(int milliseconds);
// How many calls of flock so far found the file locked by another holder
// (EWOULDBLOCK): each is a wait of a save's lock.
int BusyLocks();

// Stops every injected failure when it goes out of scope.
struct Reset {
  Reset() = default;
  Reset(const Reset&) = delete;
  Reset& operator=(const Reset&) = delete;
  ~Reset() {
    FailFsync(0);
    FailWrite(0);
    FailClose(0);
    FailRename(0);
    FailLink(0);
    PlantAtTemporaries(nullptr);
    SlowRename(0);
  }
};

}  // namespace tessavo::faults
