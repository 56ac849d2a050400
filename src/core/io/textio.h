// Reading and writing the program's text files. Files are read as UTF-8, or
// as Windows-1251 when they are not valid UTF-8, and accept both CR LF and LF
// line ends; they are written as UTF-8 with CR LF line ends, through a
// temporary file that replaces the target only once everything is written.
#pragma once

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

// Writes the bytes to path + a temporary suffix, flushes, then renames it over
// path. Throws TessavoError (leaving the old file untouched) on any failure.
void WriteFileAtomic(const std::string& path, std::string_view bytes);

// Appends line and CR LF.
inline void AppendLine(std::string& out, std::string_view line) {
  out.append(line);
  out.append(kLineEnd);
}

}  // namespace tessavo
