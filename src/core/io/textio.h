// Reading and writing the program's text files. Files are read as UTF-8, or
// as Windows-1251 when they are not valid UTF-8, and accept both CR LF and LF
// line ends; they are written as UTF-8 with CR LF line ends, through a
// temporary file that replaces the target only once everything is written.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tessavo {

inline constexpr std::string_view kLineEnd = "\r\n";

bool IsValidUtf8(std::string_view bytes);
// Windows-1251 bytes to UTF-8.
std::string Cp1251ToUtf8(std::string_view bytes);
// The bytes as UTF-8 text: a UTF-8 byte-order mark is dropped; bytes that are
// not valid UTF-8 are taken as Windows-1251.
std::string DecodeText(std::string_view bytes);

// The whole file as bytes; throws TessavoError when it cannot be read.
std::string ReadFileBytes(const std::string& path);
// ReadFileBytes followed by DecodeText.
std::string ReadTextFile(const std::string& path);
// Lines of a text, split at LF with a trailing CR removed from each; a final
// line end gives no extra empty line.
std::vector<std::string> SplitLines(std::string_view text);

// Writes the bytes to a new temporary file beside path (a hidden name made of
// the file's name, the process id and a random word, created exclusively),
// flushes it to disk, renames it over path and flushes the folder, so that
// the file is either the old one or the whole new one whatever happens.
// A symbolic link is saved through to the file it points at; the new file
// keeps the old one's permission bits (and owner, where allowed). Temporary
// files left by killed saves of the same file are removed. Throws
// TessavoError naming the real cause, with the old file untouched and no
// temporary file left, when anything fails, and refuses a read-only target
// or a folder.
void WriteFileAtomic(const std::string& path, std::string_view bytes);

// A file written by StageFile: the new bytes stand, flushed and closed, in
// Stage, a temporary file beside Target; renaming Stage over Target saves
// them.
struct TStagedFile {
  std::string Path;     // the name the caller gave
  std::string Target;   // the file it names, symbolic links followed
  std::string Stage;    // the temporary file
  bool Existed = false;  // whether Target existed when the file was staged
};

// The first half of WriteFileAtomic: every check (read-only targets and
// folders refused, links followed) and the temporary file written, given
// the old file's permissions and owner, and flushed; nothing is renamed.
// Throws TessavoError naming path and the cause, leaving no temporary file.
TStagedFile StageFile(const std::string& path, std::string_view bytes);

// A new name for a temporary file beside target, in StageFile's form
// (hidden: the target's name, the process id and a random word); the caller
// creates it exclusively.
std::string TemporaryName(const std::string& target);
// Whether name is the temporary file of a save (StageFile's form); its
// process id is returned.
bool IsSaveTemporary(std::string_view name, pid_t& pid);
// Whether a file name is of a save journal's form (".NAME.~PID.WORD.journal").
bool IsSaveJournalName(std::string_view name);
// Whether path is a temporary file of a save of target (TemporaryName's
// form, in target's folder).
bool IsTemporaryOf(const std::string& path, const std::string& target);
// Removes every temporary file of the folder that a killed save left: those
// of processes that no longer run and that nobody holds locked.
// Names in keep stay (the files a journal still needs).
void RemoveSaveLeftovers(const std::string& dir, const std::set<std::string>& keep = {});
// The folder part of a path ("." for a bare name).
std::string FolderOfFile(const std::string& path);
// Flushes a folder's entries to disk; 0 or the error number.
int FlushFolder(const std::string& dir);

// The texts of `count` items formatted on all cores: Item(i, out) appends the
// text of item i to out. Items are cut into blocks of `blockItems` in order;
// block b holds items b * blockItems onward, so joining the blocks gives the
// items in order. Item must only read shared state.
std::vector<std::string> FormatInBlocks(std::size_t count, const std::function<void(std::size_t, std::string&)>& item,
                                        std::size_t blockItems = 4096);

// Appends line and CR LF.
inline void AppendLine(std::string& out, std::string_view line) {
  out.append(line);
  out.append(kLineEnd);
}

}  // namespace tessavo
