/*
 * Checks LoadAlgorithms, which fills the global Algorithms list from an ALGORITHMNUMBER count
 * section and numbered ALGORITHM sections, writes the default file when none exists, and throws
 * TessavoError on faulty values. The fixture clears Algorithms before and after each test because
 * the list is shared by every test in the process. Load writes a file and loads it in one step.
 * Section and Count build the text of a complete preset and of the count header, so each test only
 * changes the lines it is about.
 */
#include "core/io/presets.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "core/io/rwfile.h"
#include "core/io/textio.h"

namespace tessavo {
namespace {

class PresetsTest : public ::testing::Test {
protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The directory name joins the test name and the process id, so tests running at the same time
    // in separate processes do not share files.
    dir_ = std::filesystem::temp_directory_path() /
           ("tessavo_presets_" + std::string(info->name()) + "_" + std::to_string(::getpid()));
    // Removes anything an earlier run with the same name and id left behind, so each test starts
    // from an empty directory.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    Algorithms.clear();
  }
  void TearDown() override {
    std::filesystem::remove_all(dir_);
    Algorithms.clear();
  }
  std::string File(const std::string& name) const { return (dir_ / name).string(); }
  // Writes the text and loads it as the presets file.
  void Load(const std::string& text) {
    WriteFileAtomic(File("p.alg"), text);
    LoadAlgorithms(File("p.alg"));
  }

  std::filesystem::path dir_;
};

// A complete preset section in the default layout; `extra` lines go after it.
std::string Section(int i, const std::string& name, const std::string& extra = "") {
  // Every key sits on its own CRLF line after a blank. NumKl and NumKm give a count and then that
  // many values, so "NumKl 1 2.0" is a one-element list. The twenty keys here are as many as
  // StrayTokensCountAsKeys shows the reader takes from a section.
  return "# ALGORITHM" + std::to_string(i) + "\r\n Name \"" + name +
         "\"\r\n Init mMainComp\r\n GridType gtRectangular\r\n NumCol 5\r\n NumRow 4\r\n NumDep 1\r\n"
         " Noise False\r\n Epsilon 30\r\n Eps 1e-4\r\n Size 0.5\r\n MaxNumIter 100\r\n NumKl 1 2.0\r\n"
         " NumKm 1 3.0\r\n ExtrNum 0\r\n InterNum 0\r\n NumComps 3\r\n AdaptType atNone\r\n"
         " AdaptStopCondition asmQuality\r\n AdaptStopQuality 0.1\r\n AdaptStopNumIterations 10\r\n" +
         extra;
}

std::string Count(int n) { return "# ALGORITHMNUMBER\r\n" + std::to_string(n) + "\r\n"; }

TEST_F(PresetsTest, EmptyDirectoryGetsTheExactDefaultFile) {
  LoadAlgorithms(File("Tessavo.alg"));
  // A missing file is created with bytes equal to the default fixture and then read back as eight
  // presets.
  EXPECT_EQ(ReadFileBytes(File("Tessavo.alg")), ReadFileBytes(TESSAVO_TEST_DATA_DIR "/default_presets.alg"));
  ASSERT_EQ(Algorithms.size(), 8u);
  const char* names[] = {"Without adjusting 10*10", "Rigid map 12*12",    "Soft map 16*16", "Soft spherical map 11*11",
                         "Linear model 10*10",      "Detailed map 25*25", "3D map 6*6*6",   "Fractal growth"};
  for (size_t i = 0; i < 8; ++i) EXPECT_EQ(Algorithms[i].Name, names[i]);

  // Fields left unset keep the constructor's values, so the comparison also checks that the
  // default file leaves them at those values.
  TMapCreationAlg soft;
  soft.Name = "Soft spherical map 11*11";
  soft.GridType = gtSpherical;
  soft.Init = mMainComp;
  soft.NumCol = soft.NumRow = 11;
  soft.NumDep = 1;
  soft.Size = 0.6;
  soft.Epsilon = 30;
  soft.Eps = 1e-4;
  soft.MaxNumIter = 1000;
  soft.NumKl = {1.0, 0.1, 0.05, 0.01};
  soft.NumKm = {2.0, 0.5, 0.1, 0.05};
  soft.NumComps = 5;
  soft.AdaptStopCondition = asmNumIterations;
  soft.AdaptStopQuality = 0.1;
  soft.AdaptStopNumIterations = 10;
  EXPECT_EQ(Algorithms[3], soft);

  const TMapCreationAlg& growth = Algorithms[7];
  EXPECT_EQ(growth.NumCol, 1);
  EXPECT_EQ(growth.NumRow, 2);
  EXPECT_EQ(growth.AdaptType, atLinearFractalGrowth);
  EXPECT_EQ(growth.NumKm, (TArray1D{5.0, 2, 1, 1}));
  EXPECT_EQ(Algorithms[6].NumDep, 6);
  EXPECT_EQ(Algorithms[5].Eps, 1e-3);
  EXPECT_EQ(Algorithms[1].InterNum, 1);
  EXPECT_EQ(Algorithms[2].InterNum, 3);
  // Presets 0 and 4 give no NumKl or NumKm list and run a single iteration.
  for (size_t i : {0u, 4u}) {
    EXPECT_TRUE(Algorithms[i].NumKl.empty());
    EXPECT_TRUE(Algorithms[i].NumKm.empty());
    EXPECT_EQ(Algorithms[i].MaxNumIter, 1);
  }
}

TEST_F(PresetsTest, DefaultNameIsInTheCurrentDirectory) {
  const auto old = std::filesystem::current_path();
  // Called without a name, LoadAlgorithms uses Tessavo.alg in the current directory. The old
  // directory is restored before TearDown deletes dir_.
  std::filesystem::current_path(dir_);
  LoadAlgorithms();
  std::filesystem::current_path(old);
  EXPECT_TRUE(std::filesystem::exists(File("Tessavo.alg")));
  EXPECT_EQ(Algorithms.size(), 8u);
}

TEST_F(PresetsTest, ExistingFileIsNeverRewritten) {
  // The unknown OTHER section and the CRLF line ends must survive byte for byte, because reading
  // an existing file never writes it.
  const std::string text = Count(1) + Section(1, "Mine") + "# OTHER\r\nx\r\n";
  Load(text);
  EXPECT_EQ(ReadFileBytes(File("p.alg")), text);
  ASSERT_EQ(Algorithms.size(), 1u);
  EXPECT_EQ(Algorithms[0].Name, "Mine");
}

TEST_F(PresetsTest, KeysAndWordsIgnoreCaseAndOrder) {
  // Keys and enum words match in any letter case, keys come in any order, and a line may break
  // between a key and its value. The stray token is taken as a key read.
  Load(Count(1) +
       "# ALGORITHM1\nsize 2 gridtype GTSPHERICAL NUMCOL 3 numrow\n4 numdep 1 NOISE true INIT MCOORD\n"
       "numkm 2 1 2 numkl 2 3 4 stray name \"A b\" adapttype ATLINEARFRACTALGROWTH\n"
       "adaptstopcondition ASMNUMITERATIONS eps 1E-2\n");
  ASSERT_EQ(Algorithms.size(), 1u);
  const TMapCreationAlg& a = Algorithms[0];
  EXPECT_EQ(a.Name, "A b");
  EXPECT_EQ(a.GridType, gtSpherical);
  EXPECT_EQ(a.Init, mCoord);
  EXPECT_TRUE(a.Noise);
  EXPECT_EQ(a.NumCol, 3);
  EXPECT_EQ(a.NumRow, 4);
  EXPECT_EQ(a.Size, 2.0);
  EXPECT_EQ(a.NumKl, (TArray1D{3, 4}));
  EXPECT_EQ(a.NumKm, (TArray1D{1, 2}));
  EXPECT_EQ(a.AdaptType, atLinearFractalGrowth);
  EXPECT_EQ(a.AdaptStopCondition, asmNumIterations);
  EXPECT_EQ(a.Eps, 0.01);
}

TEST_F(PresetsTest, StrayTokensCountAsKeys) {
  // Four keys and fifteen stray tokens, then the twentieth read takes the
  // first name; the second name is not read.
  std::string strays;
  for (int i = 0; i < 15; ++i) strays += "x" + std::to_string(i) + " ";
  Load(Count(1) + "# ALGORITHM1\nNumCol 2 NumRow 2 NumDep 1 Size 1\n" + strays + "\nName \"In\" Name \"Out\"\n");
  ASSERT_EQ(Algorithms.size(), 1u);
  EXPECT_EQ(Algorithms[0].Name, "In");
}

TEST_F(PresetsTest, WordsThatMatchNothingKeepTheEarlierValue) {
  // gtSquare, mOther and atNone2 match no word, so GridType, Init and AdaptType keep the value
  // read before them or their default. For Noise, "yes" does not keep True: it reads as false.
  Load(Count(1) + "# ALGORITHM1\n NumCol 2 NumRow 2 NumDep 1 Size 1 GridType gtTorus GridType gtSquare"
                  " Init mCoord Init mOther Noise True Noise yes AdaptType atNone2\n");
  ASSERT_EQ(Algorithms.size(), 1u);
  EXPECT_EQ(Algorithms[0].GridType, gtTorus);
  EXPECT_EQ(Algorithms[0].Init, mCoord);
  EXPECT_FALSE(Algorithms[0].Noise);
  EXPECT_EQ(Algorithms[0].AdaptType, atNone);
}

TEST_F(PresetsTest, TenPresetsReadFromTheirOwnHeaders) {
  // Sections are found by their header number, not by their place in the file, so both orders give
  // P1 to P10. ALGORITHM1 is never taken for ALGORITHM10.
  for (bool descending : {false, true}) {
    std::string text = Count(10);
    for (int k = 1; k <= 10; ++k) {
      const int i = descending ? 11 - k : k;
      text += Section(i, "P" + std::to_string(i));
    }
    Load(text);
    ASSERT_EQ(Algorithms.size(), 10u);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(Algorithms[static_cast<size_t>(i)].Name, "P" + std::to_string(i + 1));
  }
}

TEST_F(PresetsTest, ShortSectionKeepsToItself) {
  // Keys that preset 1 leaves out keep their defaults (rectangular grid, mRandom, zero iterations,
  // an empty NumKl). Its reads stop at the next header instead of taking preset 2's keys.
  Load(Count(2) + "# ALGORITHM1\n Name \"Short\" NumCol 2 NumRow 3 NumDep 1 Size 1\n" +
       Section(2, "Full"));
  ASSERT_EQ(Algorithms.size(), 2u);
  EXPECT_EQ(Algorithms[0].Name, "Short");
  EXPECT_EQ(Algorithms[0].GridType, gtRectangular);
  EXPECT_EQ(Algorithms[0].Init, mRandom);
  EXPECT_EQ(Algorithms[0].MaxNumIter, 0);
  EXPECT_TRUE(Algorithms[0].NumKl.empty());
  EXPECT_EQ(Algorithms[1].Name, "Full");
  EXPECT_EQ(Algorithms[1].NumKl, (TArray1D{2.0}));
}

TEST_F(PresetsTest, FileWithoutCountHoldsNoPresets) {
  // Without an ALGORITHMNUMBER section no preset is read, and no error is raised.
  Load(Section(1, "Lonely"));
  EXPECT_TRUE(Algorithms.empty());
}

TEST_F(PresetsTest, FaultyPresetsAreRefused) {
  const struct {
    const char* line;  // a key line of a complete preset 2 ...
    const char* bad;   // ... and what stands there instead
  } cases[] = {
      {" NumCol 5", " NumCol x"},           {" Size 0.5", " Size abc"},
      {" Eps 1e-4", " Eps"},                {" NumKl 1 2.0", " NumKl 2 1.0 Nan"},
      {" NumKl 1 2.0", " NumKl -1"},        {" NumKm 1 3.0", " NumKm 2 1 2"},
      {" GridType gtRectangular", " GridType gtCustom"},
      {" Size 0.5", " Size 0"},             {" NumCol 5", " NumCol 0"},
      {" NumDep 1", " NumDep -1"},          {"# ALGORITHM2", "# ALGORITHM"},
  };
  for (const auto& c : cases) {
    std::string bad = Section(2, "Bad");
    const size_t at = bad.find(c.line);
    ASSERT_NE(at, std::string::npos) << c.line;
    bad.replace(at, std::string(c.line).size(), c.bad);
    // The load throws but keeps preset 1, so presets read before the faulty one stay in the list.
    EXPECT_THROW(Load(Count(2) + Section(1, "Good") + bad), TessavoError) << c.bad;
    ASSERT_EQ(Algorithms.size(), 1u) << c.bad;
    EXPECT_EQ(Algorithms[0].Name, "Good");
  }
  // A count that is not a number, or is negative, is refused as well.
  EXPECT_THROW(Load("# ALGORITHMNUMBER\n two\n"), TessavoError);
  EXPECT_THROW(Load("# ALGORITHMNUMBER\n -1\n"), TessavoError);
}

TEST_F(PresetsTest, UncreatableFileFailsWithAnEmptyList) {
  // Entries from an earlier load must not outlive a failed one. When the file cannot be created in
  // a missing directory, the list ends empty.
  Algorithms.resize(3);
  EXPECT_THROW(LoadAlgorithms(File("no_dir/Tessavo.alg")), TessavoError);
  EXPECT_TRUE(Algorithms.empty());
}

}  // namespace
}  // namespace tessavo
