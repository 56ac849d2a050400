// The key that tags the save journals: made once in the user's
// configuration folder (here a temporary one), owner-only, never through a
// link, and never taken from a file that is not the user's own.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "core/comtypes.h"
#include "core/io/savekey.h"
#include "core/io/textio.h"
#include "../tempdir.h"

namespace tessavo {
namespace {

namespace fs = std::filesystem;

// Points XDG_CONFIG_HOME at a folder while it lives.
struct ConfigAt {
  // old keeps the earlier value, or an empty string when the variable was unset, and the
  // destructor writes it back with setenv.
  std::string old;
  explicit ConfigAt(const fs::path& folder) {
    old = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
    ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
  }
  ~ConfigAt() { ::setenv("XDG_CONFIG_HOME", old.c_str(), 1); }
};

// Uses lstat, so for a symbolic link it reports the link's own mode, not the target's. It masks to
// the permission, setuid, setgid and sticky bits (07777) so results compare exactly with 0700 or
// 0600. A failed lstat is recorded as a test failure, and the zeroed stat then yields 0.
unsigned Mode(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

TEST(SaveKey, IsMadeOnceOwnerOnlyInTheProgramsConfigurationFolder) {
  TempDir dir;
  // dir.File("x") names a path inside the temporary folder; its parent is that folder, and
  // "config" under it does not exist yet, so the first tag must create the whole chain.
  const fs::path config = fs::path(dir.File("x")).parent_path() / "config";
  ConfigAt at(config);
  EXPECT_EQ(SaveKeyFile(), (config / "tessavo" / "journal.key").string());
  EXPECT_FALSE(SaveJournalTagMatches("text", std::string(64, '0')));  // no key yet: nothing verifies
  EXPECT_FALSE(fs::exists(config / "tessavo"));                         // and checking makes none
  const std::string tag = SaveJournalTag("text");
  EXPECT_EQ(tag.size(), 64u);
  EXPECT_TRUE(SaveJournalTagMatches("text", tag));
  // A single trailing space in the text already changes the tag, so the tag depends on every byte
  // of the text.
  EXPECT_FALSE(SaveJournalTagMatches("text ", tag));
  // The program's folder is owner-only, and the key file inside it is owner read/write only.
  EXPECT_EQ(Mode(config / "tessavo"), 0700u);
  EXPECT_EQ(Mode(config / "tessavo" / "journal.key"), 0600u);
  EXPECT_EQ(fs::file_size(config / "tessavo" / "journal.key"), 32u);
  // Nothing else is left in the folder, and the key stays the same.
  EXPECT_EQ(std::distance(fs::directory_iterator(config / "tessavo"), fs::directory_iterator()), 1);
  // A second call reads the existing 32-byte key instead of making a new one, so both tags agree.
  EXPECT_EQ(SaveJournalTag("text"), tag);
}

// Each case prepares config/tessavo before the variable points there, so the first call meets a
// key or folder that must be refused.
TEST(SaveKey, AKeyFileThatIsNotTheUsersOwnIsNeverUsedNorReplaced) {
  struct Case {
    const char* what;
    std::function<void(const fs::path& folder, const fs::path& outside)> make;
  };
  const Case cases[] = {
      {"a link to a file elsewhere",
       [](const fs::path& folder, const fs::path& outside) {
         fs::create_directories(folder);
         ::chmod(folder.c_str(), 0700);
         // The key name is a symlink to an outside file that holds 32 bytes, the size a real key
         // has.
         fs::create_symlink(outside, folder / "journal.key");
       }},
      {"a key readable by others",
       [](const fs::path& folder, const fs::path&) {
         fs::create_directories(folder);
         ::chmod(folder.c_str(), 0700);
         WriteFileAtomic((folder / "journal.key").string(), std::string(32, 'k'));
         ::chmod((folder / "journal.key").c_str(), 0644);
       }},
      {"a key of another size",
       [](const fs::path& folder, const fs::path&) {
         fs::create_directories(folder);
         ::chmod(folder.c_str(), 0700);
         WriteFileAtomic((folder / "journal.key").string(), "short");
         ::chmod((folder / "journal.key").c_str(), 0600);
       }},
      {"the program's folder a link",
       [](const fs::path& folder, const fs::path& outside) {
         fs::create_directories(folder.parent_path());
         // The whole tessavo folder is a symlink to the folder holding "secret", so a key made
         // through it would land next to that file.
         fs::create_symlink(outside.parent_path(), folder);
       }},
      {"the program's folder writable by others",
       [](const fs::path& folder, const fs::path&) {
         fs::create_directories(folder);
         ::chmod(folder.c_str(), 0777);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const fs::path root = fs::path(dir.File("x")).parent_path(), config = root / "config";
    const fs::path outside = root / "elsewhere" / "secret";
    fs::create_directories(outside.parent_path());
    WriteFileAtomic(outside.string(), std::string(32, 's'));
    c.make(config / "tessavo", outside);
    ConfigAt at(config);
    // Tagging throws, while checking only answers false and does not throw.
    EXPECT_THROW(SaveJournalTag("text"), TessavoError);
    EXPECT_FALSE(SaveJournalTagMatches("text", std::string(64, '0')));
    // The outside file is unchanged, and its folder still holds just that one entry, so nothing
    // was written or replaced through a link.
    EXPECT_EQ(ReadFileBytes(outside.string()), std::string(32, 's'));
    EXPECT_EQ(std::distance(fs::directory_iterator(outside.parent_path()), fs::directory_iterator()), 1);
  }
}

}  // namespace
}  // namespace tessavo
