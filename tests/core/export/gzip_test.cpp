// The in-process gzip stream: inflated by zlib and by Python's gzip module
// to exactly the input, for empty, small and multi-block inputs, and the
// same bytes whatever the number of threads.
#include "core/export/gzip.h"

#include <gtest/gtest.h>

#include <random>

#include "core/numerics/parallel.h"
#include "../gunzip.h"
#include "../pyrun.h"
#include "../tempdir.h"

namespace tessavo {
namespace {

// Text like a VRML file's, with some randomness, of about `size` bytes.
std::string SampleText(std::size_t size) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> d(0, 999);
  std::string s;
  while (s.size() < size)
    s += "Transform {scale 0.02 0.02 0.02 translation 0." + std::to_string(d(rng)) + " -1." + std::to_string(d(rng)) +
         " 0.250  children []}\r\n";
  s.resize(size);
  return s;
}

TEST(Gzip, InflatesToExactlyTheInput) {
  const std::string inputs[] = {"", "a", SampleText(1000), SampleText(kGzipBlock), SampleText(kGzipBlock + 1),
                                SampleText(3 * kGzipBlock + 12345)};
  for (const std::string& in : inputs) {
    const std::string gz = GzipBytes(in);
    ASSERT_GE(gz.size(), 18u);
    EXPECT_EQ(gz.substr(0, 3), std::string("\x1f\x8b\x08", 3));
    EXPECT_EQ(testing::Gunzip(gz), in) << in.size();
  }
  // Repetitive text compresses well across block borders too.
  const std::string big = SampleText(3 * kGzipBlock);
  EXPECT_LT(GzipBytes(big).size(), big.size() / 3);
}

TEST(Gzip, PythonReadsTheStream) {
  TempDir dir;
  const std::string in = SampleText(2 * kGzipBlock + 99);
  const std::string file = dir.Write("x.gz", GzipBytes(in));
  dir.Write("x", in);
  int status = 0;
  const std::string out = RunPython(
      dir, "import gzip, sys\nprint(gzip.open(sys.argv[1]).read() == open(sys.argv[1][:-3], 'rb').read())\n", file,
      &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(out, "True\n");
}

TEST(Gzip, TheSameBytesOnAnyNumberOfThreads) {
  const std::string in = SampleText(5 * kGzipBlock / 2);
  const std::string all = GzipBytes(in);
  SetHardwareThreads(1);
  const std::string one = GzipBytes(in);
  SetHardwareThreads(3);
  const std::string three = GzipBytes(in);
  SetHardwareThreads(0);
  EXPECT_EQ(one, all);
  EXPECT_EQ(three, all);
}

}  // namespace
}  // namespace tessavo
