#include "core/io/savekey.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "core/comtypes.h"

namespace tessavo {

namespace {

constexpr std::size_t kKeyBytes = 32;
constexpr const char* kKeyName = "journal.key";
using Key = std::array<unsigned char, kKeyBytes>;

// The configuration folder the program's folder goes in.
std::string ConfigBase() {
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/') return xdg;
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') return std::string(home) + "/.config";
  return "";
}

struct KeyError {
  std::string why;
};

[[noreturn]] void Fail(const std::string& why) { throw KeyError{why}; }

// Opens (making it when it is missing, 0700) a folder of the user's own,
// without following a link; one that others may write into is refused.
int OpenOwnFolder(int at, const std::string& name, const std::string& path, bool make) {
  int fd = ::openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT && make) {
    if (::mkdirat(at, name.c_str(), 0700) != 0 && errno != EEXIST) Fail(path + ": " + std::strerror(errno));
    fd = ::openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  }
  if (fd < 0) Fail(path + ": " + std::strerror(errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid() || (st.st_mode & 022) != 0) {
    ::close(fd);
    Fail(path + " is not a folder of this user's own");
  }
  return fd;
}

// Reads the key of the folder; false when there is none. Anything but the
// user's own regular file of one link, readable by nobody else and of the
// key's size, is refused.
bool ReadKey(int dir, const std::string& path, Key& key) {
  const int fd = ::openat(dir, kKeyName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return false;
    Fail(path + ": " + std::strerror(errno));
  }
  struct stat st {};
  const bool own = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && st.st_nlink == 1 &&
                   (st.st_mode & 077) == 0 && st.st_size == static_cast<off_t>(kKeyBytes);
  std::size_t done = 0;
  while (own && done < kKeyBytes) {
    const ssize_t r = ::read(fd, key.data() + done, kKeyBytes - done);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    done += static_cast<std::size_t>(r);
  }
  ::close(fd);
  if (!own || done != kKeyBytes) Fail(path + " is not this user's own key file of 32 bytes readable by no one else (remove it and a new key is made)");
  return true;
}

// Makes the key: written into a file of a unique name created exclusively
// (0600), flushed, then linked under the key's name, which fails when
// another process made it first (its key is taken then).
void MakeKey(int dir, const std::string& path, Key& key) {
  std::size_t got = 0;
  while (got < kKeyBytes) {
    const ssize_t r = ::getrandom(key.data() + got, kKeyBytes - got, 0);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) Fail(path + ": no random bytes: " + std::strerror(errno));
    got += static_cast<std::size_t>(r);
  }
  unsigned char word[8];
  if (::getrandom(word, sizeof word, 0) != static_cast<ssize_t>(sizeof word)) Fail(path + ": no random bytes");
  char tmp[64];
  std::snprintf(tmp, sizeof tmp, ".%s.%d.%02x%02x%02x%02x%02x%02x%02x%02x", kKeyName, static_cast<int>(::getpid()),
                word[0], word[1], word[2], word[3], word[4], word[5], word[6], word[7]);
  const int fd = ::openat(dir, tmp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) Fail(path + ": " + std::strerror(errno));
  std::size_t done = 0;
  int err = 0;
  while (done < kKeyBytes) {
    const ssize_t w = ::write(fd, key.data() + done, kKeyBytes - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      err = w < 0 ? errno : EIO;
      break;
    }
    done += static_cast<std::size_t>(w);
  }
  if (err == 0 && ::fsync(fd) != 0) err = errno;
  if (::close(fd) != 0 && err == 0) err = errno;
  const bool linked = err == 0 && ::linkat(dir, tmp, dir, kKeyName, 0) == 0;
  if (err == 0 && !linked && errno != EEXIST) err = errno;
  ::unlinkat(dir, tmp, 0);
  if (err != 0) Fail(path + ": " + std::strerror(err));
  if (!linked && !ReadKey(dir, path, key)) Fail(path + ": " + std::strerror(ENOENT));
  (void)::fsync(dir);
}

// The key for the environment as it stands, read once per key file;
// made when make is set and there is none.
bool TheKey(bool make, Key& key) {
  static std::mutex mutex;
  static std::string cachedPath;
  static Key cached{};
  const std::string base = ConfigBase();
  if (base.empty()) Fail("neither XDG_CONFIG_HOME nor HOME names a folder");
  const std::string folder = base + "/tessavo", path = folder + "/" + kKeyName;
  std::lock_guard<std::mutex> lock(mutex);
  if (cachedPath == path) {
    key = cached;
    return true;
  }
  int baseFd = -1, dir = -1;
  try {
    // The configuration folder itself may be reached through links (a
    // home folder elsewhere); the program's folder and the key never are.
    baseFd = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (baseFd < 0 && errno == ENOENT && make) {
      if (::mkdir(base.c_str(), 0700) != 0 && errno != EEXIST) Fail(base + ": " + std::strerror(errno));
      baseFd = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    if (baseFd < 0) {
      if (errno == ENOENT && !make) return false;
      Fail(base + ": " + std::strerror(errno));
    }
    struct stat st {};
    if (!make && ::fstatat(baseFd, "tessavo", &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT) {
      ::close(baseFd);
      return false;
    }
    dir = OpenOwnFolder(baseFd, "tessavo", folder, make);
    bool have = ReadKey(dir, path, key);
    if (!have && make) {
      MakeKey(dir, path, key);
      have = true;
    }
    ::close(dir);
    ::close(baseFd);
    if (!have) return false;
  } catch (...) {
    if (dir >= 0) ::close(dir);
    if (baseFd >= 0) ::close(baseFd);
    throw;
  }
  cachedPath = path;
  cached = key;
  return true;
}

// False when the digest could not be computed (out is then not a tag).
bool Hmac(const Key& key, std::string_view bytes, unsigned char (&out)[32]) {
  unsigned int len = 0;
  return ::HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
                reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), out, &len) != nullptr &&
         len == sizeof out;
}

}  // namespace

std::string SaveKeyFile() {
  const std::string base = ConfigBase();
  return base.empty() ? std::string() : base + "/tessavo/" + kKeyName;
}

std::string SaveJournalTag(std::string_view bytes) {
  Key key{};
  try {
    TheKey(true, key);
  } catch (const KeyError& e) {
    throw TessavoError("the key of the save journals cannot be had: " + e.why);
  }
  unsigned char mac[32];
  if (!Hmac(key, bytes, mac)) throw TessavoError("the tag of the save journal cannot be computed");
  std::string hex(64, '0');
  static constexpr char kDigits[] = "0123456789abcdef";
  for (std::size_t i = 0; i < 32; ++i) {
    hex[2 * i] = kDigits[mac[i] >> 4];
    hex[2 * i + 1] = kDigits[mac[i] & 15];
  }
  return hex;
}

bool SaveJournalTagMatches(std::string_view bytes, std::string_view tag) {
  if (tag.size() != 64) return false;
  Key key{};
  try {
    if (!TheKey(false, key)) return false;
  } catch (const KeyError&) {
    return false;
  }
  unsigned char mac[32], given[32];
  for (std::size_t i = 0; i < 32; ++i) {
    int v = 0;
    for (const char c : {tag[2 * i], tag[2 * i + 1]}) {
      const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
      if (d < 0) return false;
      v = v * 16 + d;
    }
    given[i] = static_cast<unsigned char>(v);
  }
  return Hmac(key, bytes, mac) && CRYPTO_memcmp(mac, given, sizeof mac) == 0;
}

}  // namespace tessavo
