// Every test program keeps the user's configuration in a folder of its own
// (XDG_CONFIG_HOME), made fresh before main and removed when the program
// ends: the key of the save journals the tests' saves make never goes into
// the real one. The key is made there at once, before any test injects
// failures into the calls that would make it.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/io/savekey.h"

namespace {

struct TestConfigFolder {
  std::string path;
  pid_t owner = ::getpid();
  TestConfigFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tessavo_config_XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path = pattern;
    ::setenv("XDG_CONFIG_HOME", path.c_str(), 1);
    tessavo::SaveJournalTag("");
  }
  ~TestConfigFolder() {
    std::error_code ec;
    if (::getpid() == owner) std::filesystem::remove_all(path, ec);
  }
};

const TestConfigFolder g_configFolder;

}  // namespace
