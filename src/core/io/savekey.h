// The key with which this program marks the save journals it writes for
// this user (savecommit.h): 32 random bytes in a file of the user's own,
// "journal.key" in the program's folder of the user's configuration
// ($XDG_CONFIG_HOME/tessavo, or ~/.config/tessavo). The folder is made with
// permissions 0700 and the key with 0600, created once, exclusively and
// never through a link; a key file that is not the user's own regular file
// of 32 bytes readable by nobody else is never used (nor replaced).
#pragma once

#include <string>
#include <string_view>

namespace tessavo {

// The path of the key file for the environment as it stands; "" when
// neither XDG_CONFIG_HOME nor HOME names an absolute folder.
std::string SaveKeyFile();

// The tag of bytes under this user's key: HMAC-SHA256, 64 lowercase hex
// digits. Makes the key when there is none yet. Throws TessavoError ("the
// key of the save journals ...: <cause>") when the key cannot be had.
std::string SaveJournalTag(std::string_view bytes);

// Whether tag is the tag of bytes under this user's key (compared in
// constant time). False when the key cannot be had.
bool SaveJournalTagMatches(std::string_view bytes, std::string_view tag);

}  // namespace tessavo
