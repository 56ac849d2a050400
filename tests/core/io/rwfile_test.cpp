/*
 * Tests TRWFile, the reader and writer of text files in which a line starting with "#" is a
 * section header. A reader opens a file or a string. FindSection or FindNextSection then moves it
 * past a header, and token, line, number and matrix reads stop at the next header. Without a
 * section, tokens run across headers. The writer builds its text in memory and writes it to the
 * file only on Close, writing texts and numbers as tokens that read back the same. TempDir gives
 * each file test a fresh directory.
 */
#include "core/io/rwfile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <limits>

#include "core/io/textio.h"

namespace tessavo {
namespace {

// A fresh directory per test (the tests run as parallel processes).
class TempDir {
public:
  TempDir() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    path_ = std::filesystem::temp_directory_path() /
            ("tessavo_rwfile_" + std::string(info->name()) + "_" + std::to_string(::getpid()));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  std::string File(const std::string& name) const { return (path_ / name).string(); }

private:
  std::filesystem::path path_;
};

// Reads until ReadToken returns false. The final check asserts that this failing read also leaves
// the token empty.
TArray1S AllTokens(TRWFile& f) {
  TArray1S out;
  std::string tok;
  while (f.ReadToken(tok)) out.push_back(tok);
  EXPECT_EQ(tok, "");
  return out;
}

TArray1S TokensOf(std::string text) {
  TRWFile f;
  f.OpenReadText(std::move(text));
  return AllTokens(f);
}

TEST(RWFile, TokensFollowTheWordCharacters) {
  const struct {
    const char* text;
    TArray1S tokens;
  } cases[] = {
      {"1e-4 -3.5E+02 1,5 a/b", {"1e-4", "-3.5E+02", "1,5", "a/b"}},
      {"(x)*y+z=w@v\\u_t", {"(x)*y+z=w@v\\u_t"}},
      {"# ALGORITHM1\r\n Name \"Soft map 16*16\"\r\n", {"ALGORITHM1", "Name", "Soft map 16*16"}},
      {"a;b:c'd!e?f$g%h&i[j]k<l>m^n{o}p|q~r`s#t\tu", {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l",
                                                      "m", "n", "o", "p", "q", "r", "s", "t", "u"}},
      {"Привет, мир Ёж ёлка", {"Привет,", "мир", "Ёж", "ёлка"}},
      {"café Ωmega", {"café", "Ωmega"}},
      {"«ab»\u00A0cd №5 x—y", {"ab", "cd", "5", "x", "y"}},
      {"last", {"last"}},
      {"\"\" \"two\r\nlines\" \"open end", {"", "two\nlines", "open end"}},
      {"", {}},
      {"  \r\n ;; \r\n", {}},
      {"\xFF bad\xC3", {"bad"}},  // stray bytes separate (the reader gets them only from OpenReadText)
  };
  for (const auto& c : cases) EXPECT_EQ(TokensOf(c.text), c.tokens) << c.text;
}

TEST(RWFile, HeadSectionLineReadsTheNamesAtTheTopOfAFile) {
  TempDir dir;
  const std::string file = dir.File("a.tvd");
  struct Case {
    std::string text, key, line;
  };
  // A name past the first 64 KiB is not looked for; a head cut inside a
  // character still decodes as UTF-8 (the Cyrillic name is not taken for
  // Windows-1251 bytes). The first 23 bytes and the filler end where the
  // cut falls between the two bytes of a character.
  const std::string filler(65512, 'x');
  // The header line, the name line and "# X\n" take 12, 7 and 4 bytes, 23 in all. With 65512
  // filler bytes that makes 65535, so the 65536-byte head ends on the first byte of the last
  // two-byte character.
  const Case cases[] = {
      {"# TABLENAME\r\n  iris.tvt \r\n# FIELDCOUNT\r\n4\r\n", "TABLENAME", "iris.tvt"},
      {"# DATAFILENAME\nMy Data\n# TABLENAME\n\xd0\xa2.tvt\n", "TABLENAME", "\xd0\xa2.tvt"},
      {"# FIELDCOUNT\n4\n", "TABLENAME", ""},
      {"# TABLENAME\n\xd0\xa2.tvt\n# X\n" + filler + "\xd0\xa2\xd0\xa2\n", "TABLENAME", "\xd0\xa2.tvt"},
      {"# X\n" + std::string(70000, 'x') + "\n# TABLENAME\nlate.tvt\n", "TABLENAME", ""},
  };
  for (const Case& c : cases) {
    WriteFileAtomic(file, c.text);
    EXPECT_EQ(HeadSectionLine(file, c.key), c.line) << c.text.substr(0, 40);
  }
  EXPECT_THROW(HeadSectionLine(dir.File("missing.tvd"), "TABLENAME"), TessavoError);
}

TEST(RWFile, SplitLineDropsEmptyTokens) {
  // Unlike ReadToken, SplitLine drops an empty quoted text, and ";" splits like a blank.
  EXPECT_EQ(TRWFile::SplitLine(" 0 1  \"\" 2.5;x "), (TArray1S{"0", "1", "2.5", "x"}));
  EXPECT_TRUE(TRWFile::SplitLine("   ").empty());
}

TEST(RWFile, FindSectionTakesHeaderLinesOnly) {
  TRWFile f;
  // "x KEY y" is no header because its line does not start with "#". "#KEYS" is a header even
  // without a blank after "#".
  f.OpenReadText("x KEY y\r\n#KEYS\r\nfirst line \r\n# ALGORITHM10\r\nten\r\n# ALGORITHM1\r\none\r\n");
  EXPECT_FALSE(f.FindSection("KEY y"));
  // A failed search leaves the reader at the end of the text.
  EXPECT_TRUE(f.Eof());
  EXPECT_TRUE(f.FindSection("KEY"));  // a header that contains the key
  EXPECT_EQ(f.ReadLine(), "first line ");
  EXPECT_TRUE(f.FindSection("ALGORITHM1"));  // the exact header wins over ALGORITHM10 above it
  EXPECT_EQ(f.ReadToken(), "one");
  EXPECT_TRUE(f.FindSection("ALGORITHM10"));
  EXPECT_EQ(f.ReadToken(), "ten");
  EXPECT_TRUE(f.FindSection("GORITHM"));  // no exact header: the first one containing it
  EXPECT_EQ(f.ReadToken(), "ten");
  EXPECT_FALSE(f.FindSection("MISSING"));
  // After a failed search, token, integer and line reads give empty or zero values instead of
  // throwing.
  EXPECT_EQ(f.ReadToken(), "");
  EXPECT_EQ(f.ReadInteger(), 0);
  EXPECT_EQ(f.ReadLine(), "");
}

TEST(RWFile, FindNextSectionTakesRepeatedKeysInOrder) {
  TRWFile f;
  // "# N1" neither equals nor contains N111. "# N111 " matches once its trailing blank is dropped.
  f.OpenReadText("# N111\r\nfirst\r\n# N1\r\n# N111 \r\nsecond\r\n# N1110\r\nlonger\r\n");
  ASSERT_TRUE(f.FindNextSection("N111"));
  EXPECT_EQ(f.ReadLine(), "first");
  ASSERT_TRUE(f.FindNextSection("N111"));  // the next exact header, trailing blank ignored
  EXPECT_EQ(f.ReadLine(), "second");
  ASSERT_TRUE(f.FindNextSection("N111"));  // none after it: the first from the top
  EXPECT_EQ(f.ReadLine(), "first");
  ASSERT_TRUE(f.FindNextSection("N1110"));
  EXPECT_EQ(f.ReadLine(), "longer");
  ASSERT_TRUE(f.FindNextSection("N11"));  // no exact header: the first containing it
  EXPECT_EQ(f.ReadLine(), "first");
  EXPECT_FALSE(f.FindNextSection("M"));
  EXPECT_EQ(f.ReadLine(), "");
}

TEST(RWFile, LineTextAndTakeText) {
  // Each CR and each LF becomes a blank, so the text never breaks a line. A leading "#" gets a
  // blank in front so that the line cannot pass for a header. A "#" later in the line stays as it
  // is.
  EXPECT_EQ(TRWFile::LineText("a\r\nb"), "a  b");
  EXPECT_EQ(TRWFile::LineText("#1"), " #1");
  EXPECT_EQ(TRWFile::LineText("x#"), "x#");
  TRWFile w;
  w.OpenWrite("never-written.txt");
  w.WriteHeader("K");
  w.WriteLine("v");
  // TakeText returns the buffered text and closes the writer, so Close writes nothing and no file
  // appears under the name given to OpenWrite.
  EXPECT_EQ(w.TakeText(), "# K\r\nv\r\n");
  EXPECT_FALSE(w.IsOpen());
  w.Close();
  EXPECT_FALSE(std::filesystem::exists("never-written.txt"));
}

TEST(RWFile, ReadsStopAtTheNextHeader) {
  TRWFile f;
  f.OpenReadText("# A\n1 2\n# B\n\n 3\n# C\n# D\nlast line");
  ASSERT_TRUE(f.FindSection("A"));
  EXPECT_EQ(f.ReadToken(), "1");
  EXPECT_EQ(f.ReadToken(), "2");
  EXPECT_TRUE(f.AtSectionEnd());
  EXPECT_EQ(f.ReadToken(), "");
  ASSERT_TRUE(f.FindSection("B"));
  // ReadInteger skips the empty line and the leading blanks before 3.
  EXPECT_EQ(f.ReadInteger(), 3);
  EXPECT_EQ(f.ReadInteger(), 0);  // at the header of C
  ASSERT_TRUE(f.FindSection("C"));
  EXPECT_EQ(f.ReadLine(), "");  // the header of D is not a value
  EXPECT_EQ(f.ReadNumber(), 0.0);
  ASSERT_TRUE(f.FindSection("D"));
  EXPECT_EQ(f.ReadLine(), "last line");
  EXPECT_TRUE(f.Eof());
}

TEST(RWFile, WithoutSectionsTokensRunOverHeaders) {
  // No section bounds these reads, so "#" only separates tokens, and the header's name comes back
  // as a token.
  EXPECT_EQ(TokensOf("2 3\n# x\n4"), (TArray1S{"2", "3", "x", "4"}));
}

TEST(RWFile, DirectReads) {
  TRWFile f;
  f.OpenReadText("# N\r\n\r\n  42 rest of line\r\n-7\r\n1e-4 \t 2.5E+1\r\nname \r\nx\r\n");
  ASSERT_TRUE(f.FindSection("N"));
  // ReadInteger skips the empty line and the blanks and takes a single token, which leaves "rest
  // of line" for SkipLine.
  EXPECT_EQ(f.ReadInteger(), 42);
  f.SkipLine();
  EXPECT_EQ(f.ReadInteger(), -7);
  EXPECT_DOUBLE_EQ(f.ReadNumber(), 1e-4);
  EXPECT_DOUBLE_EQ(f.ReadNumber(), 25.0);
  f.SkipLine();
  EXPECT_EQ(f.ReadLine(), "name ");  // trailing blank kept, CR dropped
  EXPECT_THROW(f.ReadInteger(), TessavoError);  // "x"

  TRWFile g;
  g.OpenReadText("1.5 abc 3000000000");
  // "1.5" is no integer, "abc" is no number, and 3000000000 exceeds a 32-bit int. Each failed read
  // still consumes its token, so the next read moves on. At the end ReadInteger gives 0.
  EXPECT_THROW(g.ReadInteger(), TessavoError);
  EXPECT_THROW(g.ReadNumber(), TessavoError);
  EXPECT_THROW(g.ReadInteger(), TessavoError);
  EXPECT_EQ(g.ReadInteger(), 0);  // end of file
}

TEST(RWFile, CrLfAndLfReadTheSame) {
  const std::string lf = "# A\nFALSE\nRECTANGULAR\n  10    5\nword\nnext line\n\"q\nr\"\n";
  std::string crlf;
  for (char c : lf) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  for (const std::string& text : {lf, crlf}) {
    TRWFile f;
    f.OpenReadText(text);
    ASSERT_TRUE(f.FindSection("A"));
    EXPECT_EQ(f.ReadLine(), "FALSE");
    EXPECT_EQ(f.ReadLine(), "RECTANGULAR");
    EXPECT_EQ(f.ReadInteger(), 10);
    EXPECT_EQ(f.ReadInteger(), 5);
    f.SkipLine();
    EXPECT_EQ(f.ReadToken(), "word");
    EXPECT_EQ(f.ReadLine(), "next line");
    // The quoted token spans the line break, which reads as LF in both texts.
    EXPECT_EQ(f.ReadToken(), "q\nr");
  }
}

TEST(RWFile, MatrixCells) {
  const struct {
    const char* cell;
    std::string asString;
    double asFloat;  // -1000 stands for the missing value
    std::int32_t asInt;
  } cases[] = {
      {"Nan", "", -1000, 0},      {"NAN", "", 0.0, 0},           {"nan", "", 0.0, 0},
      {"NaN", "", 0.0, 0},        {"@", "", -1000, 0},           {"\"@\"", "@", -1000, 0},
      {"\"nan\"", "nan", 0.0, 0}, {"1.5e2", "1.5e2", 150.0, 0},  {"-3", "-3", -3.0, -3},
      {"1,5", "1,5", 0.0, 0},     {"+12", "+12", 12.0, 12},      {"3000000000", "3000000000", 3e9, 0},
      {"abc", "abc", 0.0, 0},     {"\" 7\"", " 7", 7.0, 7},      {".5", ".5", 0.5, 0},
  };
  // Each cell is read as string, float and int. The section is found again before each read,
  // because a read consumes the cell. As floats, only "Nan" and "@" (quoted too) are missing, and
  // other NaN spellings give 0. As strings, unquoted NaN spellings and "@" give "". As ints,
  // anything that is not a whole 32-bit number gives 0.
  for (const auto& c : cases) {
    const std::string text = std::string("# M\n") + c.cell + "\n";
    TRWFile f;
    f.OpenReadText(text);
    TArray2S s;
    TArray2D d;
    TArray2I i;
    ASSERT_TRUE(f.FindSection("M"));
    f.ReadStringMatrix(1, 1, s);
    ASSERT_TRUE(f.FindSection("M"));
    f.ReadFloatMatrix(1, 1, d);
    ASSERT_TRUE(f.FindSection("M"));
    f.ReadIntMatrix(1, 1, i);
    EXPECT_EQ(s[0][0], c.asString) << c.cell;
    if (c.asFloat == -1000) EXPECT_TRUE(IsMissing(d[0][0])) << c.cell;
    else EXPECT_EQ(d[0][0], c.asFloat) << c.cell;
    EXPECT_EQ(i[0][0], c.asInt) << c.cell;
  }
}

TEST(RWFile, MatrixShapeIsColumnsThenRows) {
  TRWFile f;
  f.OpenReadText("# M\n1 2 3\n4\n5 6\n# N\n");
  ASSERT_TRUE(f.FindSection("M"));
  TArray2D d;
  // The first argument counts columns and the second rows, and cells run across line breaks: six
  // cells make two rows of three or three rows of two. With zero columns, each of the requested
  // rows is empty.
  f.ReadFloatMatrix(3, 2, d);
  EXPECT_EQ(d, (TArray2D{{1, 2, 3}, {4, 5, 6}}));
  ASSERT_TRUE(f.FindSection("M"));
  TArray2I i;
  f.ReadIntMatrix(2, 3, i);
  EXPECT_EQ(i, (TArray2I{{1, 2}, {3, 4}, {5, 6}}));
  ASSERT_TRUE(f.FindSection("M"));
  f.ReadIntMatrix(0, 2, i);
  EXPECT_EQ(i, (TArray2I{{}, {}}));
  // The shortest text that holds two cells, without a final line end.
  TRWFile shortest;
  shortest.OpenReadText("# M\r\n1 2");
  ASSERT_TRUE(shortest.FindSection("M"));
  shortest.ReadIntMatrix(2, 1, i);
  EXPECT_EQ(i, (TArray2I{{1, 2}}));
}

TEST(RWFile, ShortOrImpossibleMatricesFail) {
  TRWFile f;
  f.OpenReadText("# M\n1 2 3\n# N\n4 5 6\n");
  TArray2D d;
  ASSERT_TRUE(f.FindSection("M"));
  // The failed read keeps what it read: d holds two rows, and the first holds 1 and 2.
  EXPECT_THROW(f.ReadFloatMatrix(2, 2, d), TessavoError);  // would take the header of N
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(d[0], (TArray1D{1, 2}));
  ASSERT_TRUE(f.FindSection("N"));
  EXPECT_THROW(f.ReadFloatMatrix(4, 1, d), TessavoError);  // the file ends
  EXPECT_FALSE(f.FindSection("Q"));
  // After a failed search a matrix read throws, where single reads give 0.
  EXPECT_THROW(f.ReadFloatMatrix(1, 1, d), TessavoError);
  ASSERT_TRUE(f.FindSection("M"));
  TArray2S s;
  // Negative sizes, 100000 by 100000 = 10^10 cells, and two billion empty rows are all refused.
  // None of them consumes a cell, so the 1-by-3 read that follows still starts at "1".
  EXPECT_THROW(f.ReadStringMatrix(-1, 2, s), TessavoError);
  EXPECT_THROW(f.ReadStringMatrix(100000, 100000, s), TessavoError);  // refused before sizing
  EXPECT_THROW(f.ReadStringMatrix(0, 2000000000, s), TessavoError);
  f.ReadStringMatrix(1, 3, s);
  EXPECT_EQ(s, (TArray2S{{"1"}, {"2"}, {"3"}}));
}

TEST(RWFile, ReadsWindows1251AndUtf8Files) {
  TempDir dir;
  // The bytes are Windows-1251, not UTF-8. The reader decodes them, so the header key and the
  // tokens compare equal to UTF-8 literals.
  WriteFileAtomic(dir.File("a.txt"), "# \xD2\xC0\xC1\r\n\xCF\xF0\xE8\xE2\xE5\xF2 \xA8\xEB\xEA\xE0\xB9\x35\r\n");
  TRWFile f;
  f.OpenRead(dir.File("a.txt"));
  ASSERT_TRUE(f.FindSection("ТАБ"));
  EXPECT_EQ(AllTokens(f), (TArray1S{"Привет", "Ёлка", "5"}));
  f.Close();
  EXPECT_FALSE(f.IsOpen());
  // Close makes IsOpen false, and opening a missing file throws.
  EXPECT_THROW(f.OpenRead(dir.File("none.txt")), TessavoError);
}

TEST(RWFile, TokenTextReadsBackAsOneToken) {
  const struct {
    const char* text;
    const char* written;
  } cases[] = {
      {"abc", "abc"},         {"1.5e-3", "1.5e-3"},     {"Привет", "Привет"},  {"", "\"\""},
      {"@", "\"@\""},         {"nan", "\"nan\""},       {"NaN", "\"NaN\""},    {"a b", "\"a b\""},
      {"x;y", "\"x;y\""},     {"#1", "\"#1\""},         {"«q»", "\"«q»\""},    {"a\"b", "\"a'b\""},
      {"Nanny", "Nanny"},
  };
  TArray2S row(1);
  for (const auto& c : cases) {
    // TokenText quotes any text that would not read back as the same single token: empty text,
    // "@", any spelling of nan, text with separators, a leading "#", and guillemets. A double
    // quote inside becomes a single quote, so "a\"b" at index 11 returns as "a'b". "Nanny" is no
    // NaN spelling and stays bare.
    EXPECT_EQ(TRWFile::TokenText(c.text), c.written) << c.text;
    row[0].push_back(c.text);
  }
  TempDir dir;
  TRWFile w;
  w.OpenWrite(dir.File("m.txt"));
  w.WriteHeader("CELLS");
  w.WriteStringMatrix(row);
  w.Close();
  TRWFile r;
  r.OpenRead(dir.File("m.txt"));
  ASSERT_TRUE(r.FindSection("CELLS"));
  TArray2S back;
  r.ReadStringMatrix(static_cast<int>(row[0].size()), 1, back);
  row[0][11] = "a'b";
  EXPECT_EQ(back, row);
}

TEST(RWFile, WrittenTextsNeverStartAHeaderLine) {
  // A line break inside a quoted text would let "#" begin a line of the file,
  // and readers would take that line for a section header.
  EXPECT_EQ(TRWFile::TokenText("a\r\n# B\nc"), "\"a  # B c\"");
  TempDir dir;
  TRWFile w;
  w.OpenWrite(dir.File("h.txt"));
  w.WriteHeader("A");
  w.WriteStringMatrix({{"x\r\n# B\r\ny", "#"}});
  w.WriteHeader("B");
  w.WriteLine("5");
  w.Close();
  TRWFile r;
  r.OpenRead(dir.File("h.txt"));
  ASSERT_TRUE(r.FindSection("B"));
  // B reads 5 because the "# B" in the cell did not start a line. The reads from A stop at B's
  // real header after two tokens.
  EXPECT_EQ(r.ReadInteger(), 5);
  ASSERT_TRUE(r.FindSection("A"));
  EXPECT_EQ(AllTokens(r), (TArray1S{"x  # B  y", "#"}));
}

TEST(RWFile, NumberTexts) {
  double negNan = -std::numeric_limits<double>::quiet_NaN();
  // NaN of either sign and infinity all write as "Nan".
  EXPECT_EQ(TRWFile::NumberText(MissingValue()), "Nan");
  EXPECT_EQ(TRWFile::NumberText(negNan), "Nan");
  EXPECT_EQ(TRWFile::NumberText(std::numeric_limits<double>::infinity()), "Nan");
  EXPECT_EQ(TRWFile::NumberText(0.1), "0.1");
  EXPECT_EQ(TRWFile::NumberText(-1234.5), "-1234.5");
  // Given decimals and a width, the number is written in fixed point and right-aligned to fifteen
  // characters.
  EXPECT_EQ(TRWFile::NumberText(MissingValue(), 6, 15), "            Nan");
  EXPECT_EQ(TRWFile::NumberText(2.5, 6, 15), "       2.500000");
  // RightAlign counts characters, not bytes: "ёж" takes four bytes but gets two blanks. A longer
  // text is not cut.
  EXPECT_EQ(TRWFile::RightAlign("ёж", 4), "  ёж");
  EXPECT_EQ(TRWFile::RightAlign("long", 2), "long");
}

TEST(RWFile, NumberTextsOfExtremeValuesReadBack) {
  // The largest doubles round up past the largest double at fifteen digits.
  const double cases[] = {std::numeric_limits<double>::max(), -std::numeric_limits<double>::max(),
                          1.7976931348623155e308, 1.797693134862315e308, 1.79769313486231e308,
                          std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::min(),
                          -1e-300, 1e300};
  // For denorm_min, the tolerance fabs(x)*1e-14 underflows to zero, so it must read back exactly.
  // No text may hold "e" or "+", so exponents are written with "E" and no plus sign.
  for (double x : cases) {
    const std::string text = TRWFile::NumberText(x);
    TRWFile f;
    f.OpenReadText("# M\r\n" + text + "\r\n");
    ASSERT_TRUE(f.FindSection("M"));
    TArray2D d;
    f.ReadFloatMatrix(1, 1, d);
    EXPECT_NEAR(d[0][0], x, std::fabs(x) * 1e-14) << text;
    EXPECT_EQ(text.find_first_of("e+"), std::string::npos) << text;
  }
  // The largest double is written with seventeen digits so that it stays in range, while
  // 1.79769313486231e308 keeps its fifteen.
  EXPECT_EQ(TRWFile::NumberText(std::numeric_limits<double>::max()), "1.7976931348623157E308");
  EXPECT_EQ(TRWFile::NumberText(1.79769313486231e308), "1.79769313486231E308");
}

TEST(RWFile, WriterWritesCrLfOnCloseOnly) {
  TempDir dir;
  const std::string path = dir.File("w.txt");
  WriteFileAtomic(path, "old");
  {
    TRWFile w;
    w.OpenWrite(path);
    w.WriteLine("never written");
  }  // destroyed without Close
  // A writer destroyed without Close leaves the old bytes, since text reaches the file only on
  // Close.
  EXPECT_EQ(ReadFileBytes(path), "old");

  TRWFile w;
  w.OpenWrite(path);
  w.WriteHeader("VALUES");
  // Each cell is followed by a blank and each row by CRLF, and 1e-7 comes out as 1E-7.
  w.WriteFloatMatrix({{1.5, MissingValue()}, {-0.25, 1e-7}});
  // Three decimals in width 7 give "  1.500" and "    Nan". The integer width 5 gives "    1" and
  // "  -20".
  w.WriteFloatMatrix({{1.5, MissingValue()}}, 3, 7);
  w.WriteIntMatrix({{1, -20}}, 5);
  w.Write("x");
  w.WriteLine();
  w.Close();
  EXPECT_EQ(ReadFileBytes(path),
            "# VALUES\r\n1.5 Nan \r\n-0.25 1E-7 \r\n  1.500     Nan \r\n    1   -20 \r\nx\r\n");

  TRWFile r;
  r.OpenRead(path);
  ASSERT_TRUE(r.FindSection("VALUES"));
  TArray2D d;
  r.ReadFloatMatrix(2, 2, d);
  EXPECT_EQ(d[0][0], 1.5);
  EXPECT_TRUE(IsMissing(d[0][1]));
  EXPECT_EQ(d[1][1], 1e-7);

  TRWFile bad;
  bad.OpenWrite(dir.File("no_dir/x.txt"));
  bad.WriteLine("x");
  // A file in a missing directory fails only at Close. Close throws and leaves the writer closed,
  // so a later write throws too.
  EXPECT_THROW(bad.Close(), TessavoError);
  EXPECT_FALSE(bad.IsOpen());
  EXPECT_THROW(bad.WriteLine("y"), TessavoError);
}

}  // namespace
}  // namespace tessavo

namespace tessavo {
namespace {

TEST(RWFile, RowsFormattedOnAllCoresGoOutInOrder) {
  const std::string path =
      (std::filesystem::temp_directory_path() / ("tessavo_rwfile_rows_" + std::to_string(::getpid()))).string();
  const std::size_t rows = 10001;  // more than two blocks, the last one short
  TRWFile w;
  w.OpenWrite(path);
  // The callback adds only the row's text, and the writer ends each row with CRLF. Rows come out
  // in index order even though blocks of them are formatted in parallel.
  w.WriteRows(rows, [](std::size_t r, std::string& out) { out += std::to_string(r) + " "; });
  // With zero rows the callback is never called.
  w.WriteRows(0, [](std::size_t, std::string&) { ADD_FAILURE(); });
  w.Close();
  std::string expected;
  for (std::size_t r = 0; r < rows; ++r) expected += std::to_string(r) + " \r\n";
  EXPECT_EQ(ReadFileBytes(path), expected);
  // The file lies outside a TempDir, so the test removes it itself.
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace tessavo
