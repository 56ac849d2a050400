/*
 * Tests the text helpers: splitting text into lines, decoding bytes as UTF-8 with a Windows-1251
 * fallback, replacing files atomically, and reading files. The write and read tests use their own
 * folders under the system temporary folder and remove them at the end.
 */
#include "core/io/textio.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "core/comtypes.h"

namespace tessavo {
namespace {

TEST(TextIo, SplitLinesTakesBothLineEnds) {
  EXPECT_EQ(SplitLines("a\r\nb\nc"), (std::vector<std::string>{"a", "b", "c"}));
  // A trailing line end adds no empty line at the end, but an empty line in the middle is kept.
  EXPECT_EQ(SplitLines("a\r\n\r\nb\r\n"), (std::vector<std::string>{"a", "", "b"}));
  // Empty input gives no lines, while a lone "\n" gives one empty line.
  EXPECT_TRUE(SplitLines("").empty());
  EXPECT_EQ(SplitLines("\n"), (std::vector<std::string>{""}));
}

TEST(TextIo, DecodesUtf8AndFallsBackToWindows1251) {
  // A leading UTF-8 byte order mark is dropped.
  EXPECT_EQ(DecodeText("\xEF\xBB\xBF" "abc"), "abc");
  // Input that is valid UTF-8 is returned unchanged.
  EXPECT_EQ(DecodeText("\xD0\x9F\xD1\x80\xD0\xB8"), "\xD0\x9F\xD1\x80\xD0\xB8");  // already UTF-8
  // "Привет" in Windows-1251.
  EXPECT_EQ(DecodeText("\xCF\xF0\xE8\xE2\xE5\xF2"), "Привет");
  EXPECT_EQ(DecodeText("\xA8\xB8\xB9"), "Ёё№");
  EXPECT_FALSE(IsValidUtf8("\xC0\x80"));   // overlong
  EXPECT_FALSE(IsValidUtf8("\xED\xA0\x80"));  // surrogate
  EXPECT_FALSE(IsValidUtf8("\xE2\x82"));  // cut short
}

TEST(TextIo, AtomicWriteReplacesOrLeavesTheOldFile) {
  const auto dir = std::filesystem::temp_directory_path() / "tessavo_textio_test";
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "f.txt").string();
  WriteFileAtomic(path, "one\r\n");
  WriteFileAtomic(path, "two\r\n");
  EXPECT_EQ(ReadTextFile(path), "two\r\n");
  // The folder holds only f.txt, so replacing the file left no temporary file behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 1);
  // Writing into a missing folder throws, and so does reading a missing file.
  EXPECT_THROW(WriteFileAtomic((dir / "missing_dir" / "x.txt").string(), "x"), TessavoError);
  EXPECT_THROW(ReadTextFile((dir / "nothing_here").string()), TessavoError);
  std::filesystem::remove_all(dir);
}

TEST(TextIo, ReadTextFileDecodesLikeDecodeText) {
  // The process id in the folder name keeps concurrent runs apart.
  const auto dir = std::filesystem::temp_directory_path() / ("tessavo_textio_read_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "f.txt").string();
  // The inputs are a byte order mark before UTF-8, a lone high byte, plain ASCII, a cut-off byte
  // order mark, and empty input.
  for (const std::string& bytes : {std::string("\xEF\xBB\xBF" "\xD0\xAF a"), std::string("\xDF a"), std::string("ab"),
                                  std::string("\xEF\xBB"), std::string()}) {
    WriteFileAtomic(path, bytes);
    EXPECT_EQ(ReadTextFile(path), DecodeText(bytes));
  }
  // The last write was empty, so reading gives an empty string.
  EXPECT_EQ(ReadTextFile(path), "");
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace tessavo
