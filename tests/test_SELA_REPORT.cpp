// Console message line, netCDF failure message, sanity check file, help
// texts of the SELA application and record printers.
#include "SELA_REPORT.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "SELA_INIT_STRUCT.h"
#include "console_capture.h"

using sela_test::ConsoleLine;
using sela_test::Lines;
using sela_test::MaskedLines;
using sela_test::StdoutCapture;

TEST(SELA_REPORT_PRINT_MESSAGE, ColumnsAreFixedWidth)
{
    StdoutCapture capture;
    SELA_REPORT_PRINT_MESSAGE("main_PERT", "Cannot find the SRF file");
    const std::string sOut = capture.Take();
    const std::regex reLine("^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z  - main_PERT {21} : "
                            "Cannot find the SRF file {26}\n$");
    EXPECT_TRUE(std::regex_match(sOut, reLine)) << sOut;
}

struct MessageCase {
    const char *pcRoutine;
    const char *pcMessage;
    const char *pcTail;  // the line after the time column
};

class PrintMessageWidths : public testing::TestWithParam<MessageCase> {};

TEST_P(PrintMessageWidths, LongTextsAreNeverCut)
{
    StdoutCapture capture;
    SELA_REPORT_PRINT_MESSAGE(GetParam().pcRoutine, GetParam().pcMessage);
    const std::string sOut = capture.Take();
    ASSERT_GE(sOut.size(), 21u);
    EXPECT_EQ(sOut.substr(20), GetParam().pcTail);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PrintMessageWidths,
    testing::Values(
        // a routine name of exactly 30 characters: " : " follows directly
        MessageCase{"SELA_REPORT_CREATE_SANITY_INFO", "x",
                    "  - SELA_REPORT_CREATE_SANITY_INFO : x                                                 \n"},
        // 31 characters push the rest right
        MessageCase{"SELA_REPORT_CREATE_SANITY_INFOX", "x",
                    "  - SELA_REPORT_CREATE_SANITY_INFOX : x                                                 \n"},
        // an empty message is followed by 50 blanks
        MessageCase{"r", "",
                    "  - r                              :                                                   \n"},
        // a message of 50 characters or more ends the line directly
        MessageCase{"r", "01234567890123456789012345678901234567890123456789AB",
                    "  - r                              : 01234567890123456789012345678901234567890123456789AB\n"}));

struct NcdfCase {
    int iCode;
    const char *pcMessage;  // the message column as printed, without its fill
};

class PrintNcdfMessage : public testing::TestWithParam<NcdfCase> {};

TEST_P(PrintNcdfMessage, CodeFollowsTheMessageInFourCharacters)
{
    StdoutCapture capture;
    SELA_REPORT_PRINT_NCDF_STD_MESSAGE("SELA_INPUT_READ_CHANS", "Problem in the opening of the NetCDF file ",
                                       GetParam().iCode);
    const std::string sOut = capture.Take();
    char cExpected[256];
    std::snprintf(cExpected, sizeof cExpected, "  - %-30s : %-50s\n", "SELA_INPUT_READ_CHANS", GetParam().pcMessage);
    ASSERT_GE(sOut.size(), 21u);
    EXPECT_EQ(sOut.substr(20), cExpected);
}

INSTANTIATE_TEST_SUITE_P(Codes, PrintNcdfMessage,
                         testing::Values(NcdfCase{-51, "Problem in the opening of the NetCDF file  -51"},
                                         NcdfCase{2, "Problem in the opening of the NetCDF file    2"},
                                         NcdfCase{-101, "Problem in the opening of the NetCDF file -101"},
                                         NcdfCase{-12345, "Problem in the opening of the NetCDF file -12345"}));

// ---------------------------------------------------------------------------
// Help texts of the SELA application
// ---------------------------------------------------------------------------

namespace {

const std::vector<std::string> kCommandHelp = {
    " ",
    "Usage: ./'SELA executable name' [--help] SAT_NAME",
    " ",
    "Examples:",
    "  ./SELA_issueone32.exe ZEPH7",
    "  ./SELA_issueone64.exe KORU5",
    " ",
    "Note:",
    "The SAT_NAME code is the one that has been employed in the naming of",
    "the lunar observation files and the SRF file of an instrument.",
    " ",
};

const std::vector<std::string> kDirectoryHelp = {
    " ",
    "The directories needed to run the SELA application are:",
    " ",
    "'path to the directory of the executable'/data/:",
    "Contains the lunar observation files that are analysed by the SELA application; lunar observation files from",
    "different satellites can be stored in this folder. Subfolders are allowed with the exception of subfolders whose",
    "names contain the SAT_NAME code found in the lunar observations file names. The current version of the SELA",
    "application cannot access the content of subfolders of the folder 'path to the directory of the executable'/data/.",
    " ",
    "'path to the directory of the executable'/SRFs/:",
    "Contains the Spectral Response Function (SRF) files that are used by the SELA application; SRF files from",
    "different satellites can be stored in this folder. Subfolders are allowed with the exception of subfolders whose",
    "names contain the SAT_NAME code found in the SRF file names. The current version of the SELA",
    "application cannot access the content of subfolders of the folder 'path to the directory of the executable'/SRFs/.",
    " ",
    "'path to the directory of the executable'/results/:",
    "Contains the results produced by the SELA application. If data from different satellites are analysed by the user,",
    "the application stores all the results in this folder.",
    " ",
    "'path to the directory of the executable'/CSPICE_kernels/:",
    "Contains the SPICE kernels used to derive the observation geometry Sun - Moon - Satellite for each lunar observation",
    "to be calibrated. The kernels available in this folder should not be removed, renamed or modified (see SPICE.rules text",
    "file).",
    " ",
    "Configuration:",
    "'SELA executable'",
    "./data/",
    "./SRFs/",
    "./results/",
    "./CSPICE_kernels/",
    " ",
};

}  // namespace

namespace {

std::string Joined(const std::vector<std::string> &vLines)
{
    std::string sText;
    for (const auto &s : vLines) sText += s + "\n";
    return sText;
}

template <typename Routine>
std::string Printed(Routine routine)
{
    StdoutCapture capture;
    routine();
    return capture.Take();
}

std::string Blanks(std::size_t n) { return std::string(n, ' '); }

}  // namespace

TEST(SELA_REPORT_PRINT_COMMAND_HELP, PrintsTheTextByteForByte)
{
    ASSERT_EQ(kCommandHelp.size(), 11u);
    const std::string sOut = Printed(SELA_REPORT_PRINT_COMMAND_HELP);
    EXPECT_EQ(sOut, Joined(kCommandHelp));
    const std::vector<std::string> vLines = Lines(sOut);
    ASSERT_EQ(vLines.size(), 11u);
    for (int iLine : {1, 3, 7, 11}) EXPECT_EQ(vLines[iLine - 1], " ") << "line " << iLine;
    EXPECT_EQ(vLines[4].substr(0, 3), "  .");
    EXPECT_EQ(vLines[5].substr(0, 3), "  .");
}

TEST(SELA_REPORT_PRINT_DIRECTORY_HELP, PrintsTheTextByteForByte)
{
    ASSERT_EQ(kDirectoryHelp.size(), 31u);
    const std::string sOut = Printed(SELA_REPORT_PRINT_DIRECTORY_HELP);
    EXPECT_EQ(sOut, Joined(kDirectoryHelp));
    const std::vector<std::string> vLines = Lines(sOut);
    ASSERT_EQ(vLines.size(), 31u);
    EXPECT_EQ(vLines[5], vLines[11]);
    for (int iLine : {1, 3, 9, 15, 19, 24, 31}) EXPECT_EQ(vLines[iLine - 1], " ") << "line " << iLine;
}

// ---------------------------------------------------------------------------
// Sanity check file
// ---------------------------------------------------------------------------

namespace {

namespace fs = std::filesystem;

// Runs a test inside a fresh temporary directory and restores the working
// directory afterwards.
class InTempDir : public testing::Test {
protected:
    void SetUp() override
    {
        sOld_ = fs::current_path();
        std::string sTemplate = (fs::temp_directory_path() / "sela_report_XXXXXX").string();
        ASSERT_NE(mkdtemp(sTemplate.data()), nullptr);
        sDir_ = sTemplate;
        fs::current_path(sDir_);
    }
    void TearDown() override
    {
        fs::current_path(sOld_);
        std::error_code ec;
        for (const auto &entry : fs::recursive_directory_iterator(sDir_, ec))
            fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(sDir_, ec);
    }
    static std::string ReadFile(const std::string &sPath)
    {
        std::ifstream in(sPath, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static void WriteFile(const std::string &sPath, const std::string &sText)
    {
        std::ofstream(sPath, std::ios::binary) << sText;
    }
    // Every entry under the temporary directory, as relative paths.
    std::vector<std::string> Tree() const
    {
        std::vector<std::string> vEntries;
        for (const auto &entry : fs::recursive_directory_iterator(sDir_))
            vEntries.push_back(fs::relative(entry.path(), sDir_).string());
        std::sort(vEntries.begin(), vEntries.end());
        return vEntries;
    }

    fs::path sOld_;
    fs::path sDir_;
};

stList_Chans Instrument(const std::string &sSat, const std::string &sInstr)
{
    stList_Chans st;
    st.pcSat = sSat;
    st.pcInstr = sInstr;
    return st;
}

const char *const kCreate = "SELA_REPORT_CREATE_SANITY_INFO";
const char *const kUpdate = "SELA_REPORT_UPDATE_SANITY_INFO";

}  // namespace

using SELA_REPORT_CREATE_SANITY_INFO_Test = InTempDir;

TEST_F(SELA_REPORT_CREATE_SANITY_INFO_Test, CreatesAnEmptyFileAndReportsItsPath)
{
    fs::create_directory("results");
    const stList_Chans stInstr = Instrument("ZEPH7", "IMGR");
    std::string sPath = "old";
    int iStatus = -1;
    const std::string sOut = Printed([&] { iStatus = SELA_REPORT_CREATE_SANITY_INFO(&stInstr, "VIS06", &sPath); });
    EXPECT_EQ(iStatus, 0);
    EXPECT_EQ(sPath, "./results/sanity_check_ZEPH7+IMGR+VIS06.info");
    EXPECT_EQ(sPath.size(), 5 + 4 + 5 + 30u);
    EXPECT_EQ(MaskedLines(sOut), std::vector<std::string>{ConsoleLine(
                                     kCreate, "Created text file ./results/sanity_check_ZEPH7+IMGR+VIS06.info")});
    EXPECT_TRUE(fs::is_regular_file(sPath));
    EXPECT_EQ(fs::file_size(sPath), 0u);
}

TEST_F(SELA_REPORT_CREATE_SANITY_INFO_Test, EmptiesAnExistingFile)
{
    fs::create_directory("results");
    WriteFile("results/sanity_check_S+I+C.info", "old block\n");
    const stList_Chans stInstr = Instrument("S", "I");
    std::string sPath;
    int iStatus = -1;
    const std::string sOut = Printed([&] { iStatus = SELA_REPORT_CREATE_SANITY_INFO(&stInstr, "C", &sPath); });
    EXPECT_EQ(iStatus, 0);
    EXPECT_EQ(ReadFile("results/sanity_check_S+I+C.info"), "");
    EXPECT_EQ(MaskedLines(sOut),
              std::vector<std::string>{ConsoleLine(kCreate, "Created text file ./results/sanity_check_S+I+C.info")});
}

struct CreateFailureCase {
    const char *pcName;
    void (*prepare)();  // leaves ./results/ unusable
};

class CreateSanityInfoFailure : public InTempDir, public testing::WithParamInterface<CreateFailureCase> {};

TEST_P(CreateSanityInfoFailure, ReportsAndKeepsThePath)
{
    GetParam().prepare();
    const std::vector<std::string> vBefore = Tree();
    const stList_Chans stInstr = Instrument("ZEPH7", "IMGR");
    std::string sPath;
    int iStatus = -1;
    const std::string sOut = Printed([&] { iStatus = SELA_REPORT_CREATE_SANITY_INFO(&stInstr, "VIS06", &sPath); });
    EXPECT_EQ(iStatus, 1);
    EXPECT_EQ(sPath, "./results/sanity_check_ZEPH7+IMGR+VIS06.info");
    EXPECT_EQ(MaskedLines(sOut), std::vector<std::string>{ConsoleLine(kCreate, "Cannot create the sanity check file")});
    EXPECT_EQ(Tree(), vBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CreateSanityInfoFailure,
    testing::Values(CreateFailureCase{"MissingDirectory", [] {}},
                    CreateFailureCase{"ResultsIsAFile", [] { std::ofstream("results") << "x"; }},
                    CreateFailureCase{"DanglingLink", [] { fs::create_directory_symlink("results_SELA", "results"); }}),
    [](const auto &info) { return std::string(info.param.pcName); });

TEST_F(SELA_REPORT_CREATE_SANITY_INFO_Test, UnwritableDirectory)
{
    fs::create_directory("results");
    fs::permissions("results", fs::perms::owner_read | fs::perms::owner_exec);
    if (access("results", W_OK) == 0) GTEST_SKIP() << "permissions are not enforced for this user";
    const stList_Chans stInstr = Instrument("ZEPH7", "IMGR");
    std::string sPath;
    int iStatus = -1;
    const std::string sOut = Printed([&] { iStatus = SELA_REPORT_CREATE_SANITY_INFO(&stInstr, "VIS06", &sPath); });
    EXPECT_EQ(iStatus, 1);
    EXPECT_EQ(MaskedLines(sOut), std::vector<std::string>{ConsoleLine(kCreate, "Cannot create the sanity check file")});
    EXPECT_TRUE(fs::is_empty("results"));
}

TEST_F(SELA_REPORT_CREATE_SANITY_INFO_Test, NameTooLongForTheFileSystem)
{
    fs::create_directory("results");
    const stList_Chans stInstr = Instrument("ZEPH7", "IMGR");
    std::string sPath;
    int iStatus = -1;
    const std::string sChan(300, 'C');
    const std::string sOut = Printed([&] { iStatus = SELA_REPORT_CREATE_SANITY_INFO(&stInstr, sChan, &sPath); });
    EXPECT_EQ(iStatus, 1);
    EXPECT_EQ(sPath.size(), 5 + 4 + 300 + 30u);
    EXPECT_EQ(MaskedLines(sOut), std::vector<std::string>{ConsoleLine(kCreate, "Cannot create the sanity check file")});
    EXPECT_TRUE(fs::is_empty("results"));
}

struct RefusedNameCase {
    const char *pcLabel;
    const char *pcSat;
    const char *pcInstr;
    const char *pcChan;
    const char *pcRefused;
};

class CreateSanityInfoRefusedName : public InTempDir, public testing::WithParamInterface<RefusedNameCase> {};

TEST_P(CreateSanityInfoRefusedName, WritesNothing)
{
    fs::create_directories("results/sub");
    const std::vector<std::string> vBefore = Tree();
    const stList_Chans stInstr = Instrument(GetParam().pcSat, GetParam().pcInstr);
    std::string sPath = "old";
    int iStatus = -1;
    const std::string sOut =
        Printed([&] { iStatus = SELA_REPORT_CREATE_SANITY_INFO(&stInstr, GetParam().pcChan, &sPath); });
    EXPECT_EQ(iStatus, 1);
    EXPECT_EQ(sPath, "");
    EXPECT_EQ(MaskedLines(sOut),
              std::vector<std::string>{ConsoleLine(
                  kCreate, std::string("Refused name for the sanity check file: '") + GetParam().pcRefused + "'")});
    EXPECT_EQ(Tree(), vBefore);
}

INSTANTIATE_TEST_SUITE_P(Names, CreateSanityInfoRefusedName,
                         testing::Values(RefusedNameCase{"SlashInSatellite", "a/b", "I", "C", "a/b"},
                                         RefusedNameCase{"DotDotInstrument", "S", "..", "C", ".."},
                                         RefusedNameCase{"DotChannel", "S", "I", ".", "."},
                                         RefusedNameCase{"ChannelClimbsOut", "S", "I", "../../x", "../../x"},
                                         RefusedNameCase{"ChannelIntoSubdirectory", "S", "I", "/sub", "/sub"}),
                         [](const auto &info) { return std::string(info.param.pcLabel); });

TEST_F(SELA_REPORT_CREATE_SANITY_INFO_Test, RefusesANameWithANulByte)
{
    fs::create_directory("results");
    const stList_Chans stInstr = Instrument("S", "I");
    std::string sPath;
    int iStatus = -1;
    Printed([&] { iStatus = SELA_REPORT_CREATE_SANITY_INFO(&stInstr, std::string("C\0x", 3), &sPath); });
    EXPECT_EQ(iStatus, 1);
    EXPECT_TRUE(fs::is_empty("results"));
}

TEST_F(SELA_REPORT_CREATE_SANITY_INFO_Test, DotsInsideANameAreFine)
{
    fs::create_directory("results");
    const stList_Chans stInstr = Instrument("S..1", ".I");
    std::string sPath;
    int iStatus = -1;
    Printed([&] { iStatus = SELA_REPORT_CREATE_SANITY_INFO(&stInstr, "C.0.6", &sPath); });
    EXPECT_EQ(iStatus, 0);
    EXPECT_TRUE(fs::is_regular_file("results/sanity_check_S..1+.I+C.0.6.info"));
}

using SELA_REPORT_UPDATE_SANITY_INFO_Test = InTempDir;

namespace {

// The five lines of a block after the file name, for the given value texts.
std::string BlockBody(const std::string &sIrrU, const std::string &sIrrI, const std::string &sDCU,
                      const std::string &sDCI, const std::string &sOffU, const std::string &sOffI,
                      const std::string &sPixU, const std::string &sPixI)
{
    auto Column = [](const std::string &s, std::size_t n) { return s.size() >= n ? s : s + Blanks(n - s.size()); };
    auto Line = [&](const std::string &sLabel, const std::string &sU, const std::string &sI) {
        return Column(sLabel, 40) + Column(sU, 30) + Column(sI, 30) + "\n";
    };
    return "Quantity" + Blanks(32) + "User" + Blanks(26) + "Imgt Processing" + Blanks(15) + "\n" +
           Line("Observed Irradiance", sIrrU, sIrrI) + Line("Observed DC", sDCU, sDCI) +
           Line("DC Offset", sOffU, sOffI) + Line("Total number of pixels", sPixU, sPixI) + "\n";
}

}  // namespace

TEST_F(SELA_REPORT_UPDATE_SANITY_INFO_Test, WritesTheBlockByteForByte)
{
    stSELA_BASIC_OUTPUTS stUser;
    stUser.pcLunObs_File = "not this name";
    stUser.dIrr_OBS = 0.25;
    stUser.dDC_OBS = 12345.5;
    stUser.dOffDC_OBS = -3.25;
    stUser.iNumPix_OBS = 42;
    stSELA_BASIC_OUTPUTS_IMGT stImgt;
    stImgt.dIrr_OBS = 0.125;
    stImgt.dDC_OBS = 12000.0;
    stImgt.dOffDC_OBS = 0.0;
    stImgt.iNumPix_OBS = 40;
    int iStatus = -1;
    const std::string sOut = Printed([&] {
        iStatus = SELA_REPORT_UPDATE_SANITY_INFO("block.info", &stUser, &stImgt, "ZEPH7_20140513165320_x.nc");
    });
    EXPECT_EQ(iStatus, 0);
    EXPECT_EQ(sOut, "");
    const std::string sExpected =
        "ZEPH7_20140513165320_x.nc\n"
        "Quantity                                User                          Imgt Processing               \n"
        "Observed Irradiance                     0.250000000000000000          0.125000000000000000          \n"
        "Observed DC                             12345.50000000000000          12000.00000000000000          \n"
        "DC Offset                               -3.25000000000000             0.00000000000000              \n"
        "Total number of pixels                  42                            40                            \n"
        "\n";
    EXPECT_EQ(ReadFile("block.info"), sExpected);
}

TEST_F(SELA_REPORT_UPDATE_SANITY_INFO_Test, FillValuesOfInitialisedRecords)
{
    stSELA_BASIC_OUTPUTS stUser;
    SELA_INIT_STRUCT_SELA_BASIC_OUTPUTS(&stUser);
    stSELA_BASIC_OUTPUTS_IMGT stImgt;
    SELA_INIT_STRUCT_SELA_BASIC_OUTPUTS_IMGT(&stImgt);
    ASSERT_EQ(SELA_REPORT_UPDATE_SANITY_INFO("fill.info", &stUser, &stImgt, "obs.nc"), 0);
    const std::string sIrr = "-999.000000000000000000";
    const std::string sDC = "-999.00000000000000";
    EXPECT_EQ(ReadFile("fill.info"), "obs.nc\n" + BlockBody(sIrr, sIrr, sDC, sDC, sDC, sDC, "-999", "-999"));
    const std::vector<std::string> vLines = Lines(ReadFile("fill.info"));
    ASSERT_EQ(vLines.size(), 7u);
    EXPECT_EQ(vLines[2], "Observed Irradiance" + Blanks(21) + sIrr + Blanks(7) + sIrr + Blanks(7));
    EXPECT_EQ(vLines[3], "Observed DC" + Blanks(29) + sDC + Blanks(11) + sDC + Blanks(11));
    EXPECT_EQ(vLines[5], "Total number of pixels" + Blanks(18) + "-999" + Blanks(26) + "-999" + Blanks(26));
}

TEST_F(SELA_REPORT_UPDATE_SANITY_INFO_Test, WideValuesPushTheNextColumn)
{
    stSELA_BASIC_OUTPUTS stUser;
    stUser.dIrr_OBS = 1.0e10;      // 30 characters with 18 decimals
    stUser.dDC_OBS = 1.0e15;       // 16 digits before the point
    stUser.dOffDC_OBS = -1.0e14;   // 15 characters before the point
    stUser.iNumPix_OBS = 2147483647;
    stSELA_BASIC_OUTPUTS_IMGT stImgt;
    stImgt.dIrr_OBS = 0.5;
    stImgt.dDC_OBS = 1.0;
    stImgt.dOffDC_OBS = 2.0;
    stImgt.iNumPix_OBS = -2147483647 - 1;
    ASSERT_EQ(SELA_REPORT_UPDATE_SANITY_INFO("wide.info", &stUser, &stImgt, "obs.nc"), 0);
    const std::vector<std::string> vLines = Lines(ReadFile("wide.info"));
    ASSERT_EQ(vLines.size(), 7u);
    EXPECT_EQ(vLines[2], "Observed Irradiance" + Blanks(21) + "10000000000.000000000000000000" +
                             "0.500000000000000000" + Blanks(10));
    EXPECT_EQ(vLines[3], "Observed DC" + Blanks(29) + "1000000000000000.00000000000000" + "1.00000000000000" +
                             Blanks(14));
    EXPECT_EQ(vLines[4],
              "DC Offset" + Blanks(31) + "-100000000000000.00000000000000" + "2.00000000000000" + Blanks(14));
    EXPECT_EQ(vLines[5], "Total number of pixels" + Blanks(18) + "2147483647" + Blanks(20) + "-2147483648" +
                             Blanks(19));
}

TEST_F(SELA_REPORT_UPDATE_SANITY_INFO_Test, ReaderScanFindsBothIrradiances)
{
    // The perturbation driver reads line 3 of each block with "%s %s %lf %lf".
    for (double dUser : {0.0123456789, 123.5, 9999999999.25}) {
        stSELA_BASIC_OUTPUTS stUser;
        stUser.dIrr_OBS = dUser;
        stSELA_BASIC_OUTPUTS_IMGT stImgt;
        stImgt.dIrr_OBS = 2.75;
        fs::remove("scan.info");
        ASSERT_EQ(SELA_REPORT_UPDATE_SANITY_INFO("scan.info", &stUser, &stImgt, "obs.nc"), 0);
        const std::vector<std::string> vLines = Lines(ReadFile("scan.info"));
        ASSERT_EQ(vLines.size(), 7u);
        char cWord1[64], cWord2[64];
        double dU = 0, dI = 0;
        ASSERT_EQ(std::sscanf(vLines[2].c_str(), "%63s %63s %lf %lf", cWord1, cWord2, &dU, &dI), 4);
        EXPECT_DOUBLE_EQ(dU, dUser);
        EXPECT_DOUBLE_EQ(dI, 2.75);
    }
}

TEST_F(SELA_REPORT_UPDATE_SANITY_INFO_Test, AppendsBlocksInCallOrder)
{
    fs::create_directory("results");
    const stList_Chans stInstr = Instrument("S", "I");
    std::string sPath;
    Printed([&] { ASSERT_EQ(SELA_REPORT_CREATE_SANITY_INFO(&stInstr, "C", &sPath), 0); });
    stSELA_BASIC_OUTPUTS stUser;
    stSELA_BASIC_OUTPUTS_IMGT stImgt;
    for (const char *pcObs : {"first.nc", "second.nc", "third.nc"})
        ASSERT_EQ(SELA_REPORT_UPDATE_SANITY_INFO(sPath, &stUser, &stImgt, pcObs), 0);
    const std::vector<std::string> vLines = Lines(ReadFile(sPath));
    ASSERT_EQ(vLines.size(), 21u);
    EXPECT_EQ(vLines[0], "first.nc");
    EXPECT_EQ(vLines[7], "second.nc");
    EXPECT_EQ(vLines[14], "third.nc");
    EXPECT_EQ(vLines[20], "");
}

TEST_F(SELA_REPORT_UPDATE_SANITY_INFO_Test, CannotOpenForAppending)
{
    fs::create_directory("results");
    stSELA_BASIC_OUTPUTS stUser;
    stSELA_BASIC_OUTPUTS_IMGT stImgt;
    // a path whose directory is missing, and a path that is a directory
    for (const char *pcPath : {"./missing/sanity_check_S+I+C.info", "./results"}) {
        const std::vector<std::string> vBefore = Tree();
        int iStatus = -1;
        const std::string sOut =
            Printed([&] { iStatus = SELA_REPORT_UPDATE_SANITY_INFO(pcPath, &stUser, &stImgt, "obs.nc"); });
        EXPECT_EQ(iStatus, 1) << pcPath;
        EXPECT_EQ(MaskedLines(sOut), std::vector<std::string>{ConsoleLine(
                                         kUpdate, "Cannot open the sanity check file for appending information")})
            << pcPath;
        EXPECT_EQ(Tree(), vBefore) << pcPath;
    }
}

TEST_F(SELA_REPORT_UPDATE_SANITY_INFO_Test, UnwritableFileIsLeftUnchanged)
{
    WriteFile("ro.info", "kept\n");
    fs::permissions("ro.info", fs::perms::owner_read);
    if (access("ro.info", W_OK) == 0) GTEST_SKIP() << "permissions are not enforced for this user";
    stSELA_BASIC_OUTPUTS stUser;
    stSELA_BASIC_OUTPUTS_IMGT stImgt;
    int iStatus = -1;
    const std::string sOut =
        Printed([&] { iStatus = SELA_REPORT_UPDATE_SANITY_INFO("ro.info", &stUser, &stImgt, "obs.nc"); });
    EXPECT_EQ(iStatus, 1);
    EXPECT_EQ(MaskedLines(sOut), std::vector<std::string>{ConsoleLine(
                                     kUpdate, "Cannot open the sanity check file for appending information")});
    EXPECT_EQ(ReadFile("ro.info"), "kept\n");
}

TEST(SELA_REPORT_UPDATE_SANITY_INFO, AFailedWriteIsReported)
{
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    stSELA_BASIC_OUTPUTS stUser;
    stSELA_BASIC_OUTPUTS_IMGT stImgt;
    int iStatus = -1;
    const std::string sOut =
        Printed([&] { iStatus = SELA_REPORT_UPDATE_SANITY_INFO("/dev/full", &stUser, &stImgt, "obs.nc"); });
    EXPECT_EQ(iStatus, 1);
    EXPECT_EQ(MaskedLines(sOut), std::vector<std::string>{ConsoleLine(
                                     kUpdate, "Cannot write the information into the sanity check file")});
}
