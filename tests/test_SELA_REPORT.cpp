// Console message line, netCDF failure message, sanity check file, help
// texts of the SELA application and record printers.
#include "SELA_REPORT.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <algorithm>
#include <ostream>
#include <limits>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "SELA_INIT_STRUCT.h"
#include "console_capture.h"
#include "unprivileged.h"

using sela_test::ConsoleLine;
using sela_test::Lines;
using sela_test::MaskedLines;
using sela_test::Joined;
using sela_test::Printed;
using sela_test::StdoutCapture;

TEST(SELA_REPORT_PRINT_MESSAGE, ColumnsAreFixedWidth)
{
    StdoutCapture capture;
    SELA_REPORT_PRINT_MESSAGE("main_PERT", "Cannot find the SRF file");
    const std::string sOut = capture.Take();
    // The whole capture must match this pattern from start to end, so the call prints exactly one
    // line. The time column has the form YYYY-MM-DDThh:mm:ssZ, which is 20 characters, and two
    // blanks and "- " follow it. "main_PERT" is 9 characters, so 21 blanks fill the routine column
    // to 30. "Cannot find the SRF file" is 24 characters, so 26 blanks fill the message column to
    // 50.
    const std::regex reLine("^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z  - main_PERT {21} : "
                            "Cannot find the SRF file {26}\n$");
    EXPECT_TRUE(std::regex_match(sOut, reLine)) << sOut;
}

// One parameter set for the width test. pcTail is the exact text expected from offset 20 of the
// output, just past the time column.
struct MessageCase {
    const char *pcRoutine;
    const char *pcMessage;
    const char *pcTail;  // the line after the time column
};

// Lets gtest name the case in failure messages. An empty message is shown as "(empty)" so that the
// case is still readable in the report.
inline void PrintTo(const MessageCase &c, std::ostream *os)
{
    *os << c.pcRoutine << ", message " << (*c.pcMessage ? c.pcMessage : "(empty)");
}

class PrintMessageWidths : public testing::TestWithParam<MessageCase> {};

// The time column changes from run to run, so only the text from offset 20 is compared. The
// ASSERT_GE makes sure the output reaches past the time column before substr(20) is taken.
TEST_P(PrintMessageWidths, LongTextsAreNeverCut)
{
    StdoutCapture capture;
    SELA_REPORT_PRINT_MESSAGE(GetParam().pcRoutine, GetParam().pcMessage);
    const std::string sOut = capture.Take();
    ASSERT_GE(sOut.size(), 21u);
    EXPECT_EQ(sOut.substr(20), GetParam().pcTail);
}

// The routine column is padded to 30 and the message column to 50, but neither is ever cut. A
// 30-character routine is followed directly by " : ". A 31-character routine moves everything
// after it one place to the right. A 52-character message gets no fill, so the newline follows it
// directly.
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

// One status code for the netCDF message. pcMessage is the message with the code already appended,
// before the message column pads it.
struct NcdfCase {
    int iCode;
    const char *pcMessage;  // the message column as printed, without its fill
};

inline void PrintTo(const NcdfCase &c, std::ostream *os) { *os << "code " << c.iCode; }

class PrintNcdfMessage : public testing::TestWithParam<NcdfCase> {};

// The code is printed right-aligned in 4 characters after the given message, which already ends in
// a blank. The message is 42 characters, so with -51 the column holds 46 characters and gets 4
// blanks of fill. -12345 is wider than 4 and is printed whole, which gives 48 characters.
TEST_P(PrintNcdfMessage, CodeFollowsTheMessageInFourCharacters)
{
    StdoutCapture capture;
    SELA_REPORT_PRINT_NCDF_STD_MESSAGE("SELA_INPUT_READ_CHANS", "Problem in the opening of the NetCDF file ",
                                       GetParam().iCode);
    const std::string sOut = capture.Take();
    char cExpected[256];
    // Builds the expected line with the same widths as the console line: the routine padded to 30
    // and the message to 50. The time column is left out.
    std::snprintf(cExpected, sizeof cExpected, "  - %-30s : %-50s\n", "SELA_INPUT_READ_CHANS", GetParam().pcMessage);
    ASSERT_GE(sOut.size(), 21u);
    EXPECT_EQ(sOut.substr(20), cExpected);
}

INSTANTIATE_TEST_SUITE_P(Codes, PrintNcdfMessage,
                         testing::Values(NcdfCase{-51, "Problem in the opening of the NetCDF file  -51"},
                                         NcdfCase{2, "Problem in the opening of the NetCDF file    2"},
                                         NcdfCase{-101, "Problem in the opening of the NetCDF file -101"},
                                         NcdfCase{-12345, "Problem in the opening of the NetCDF file -12345"}));

// pcName names the generated test. iStatus and iErrno are the two inputs of
// SELA_REPORT_FAILURE_REASON, and pcReason is the text it must return.
struct ReasonCase {
    const char *pcName;
    int iStatus;
    int iErrno;
    const char *pcReason;
};

inline void PrintTo(const ReasonCase &c, std::ostream *os) { *os << c.pcName; }

class FailureReason : public testing::TestWithParam<ReasonCase> {};

// Checks the reason text first and then the console line built from it. The cases show the choices
// made. A negative status gives a "NetCDF: … (status N)" text, a positive status gives the system
// message for that code, and a zero status falls back to iErrno. The path, with its blank, is
// printed as given and is not quoted.
TEST_P(FailureReason, NamesTheFileAndItsReason)
{
    const ReasonCase &c = GetParam();
    EXPECT_EQ(SELA_REPORT_FAILURE_REASON(c.iStatus, c.iErrno), c.pcReason);
    StdoutCapture capture;
    // "File ./data/a b.nc: " is 20 characters. With "No such file or directory" (25) the message
    // comes to 45 characters and gets 5 blanks. The two "NetCDF:" reasons are longer than 50
    // characters together with the prefix, so they get no fill.
    SELA_REPORT_PRINT_FILE_REASON("main_PERT", "./data/a b.nc", SELA_REPORT_FAILURE_REASON(c.iStatus, c.iErrno));
    const std::string sOut = capture.Take();
    char cExpected[512];
    std::snprintf(cExpected, sizeof cExpected, "  - %-30s : %-50s\n", "main_PERT",
                  (std::string("File ./data/a b.nc: ") + c.pcReason).c_str());
    ASSERT_GE(sOut.size(), 21u);
    EXPECT_EQ(sOut.substr(20), cExpected);
}

// The name generator uses pcName for each instance. gtest accepts only letters, digits and
// underscores in these names, which is why the names use underscores.
INSTANTIATE_TEST_SUITE_P(
    Statuses, FailureReason,
    testing::Values(ReasonCase{"netcdf_truncated", -64, 0,
                               "NetCDF: File likely truncated or possibly corrupted (status -64)"},
                    ReasonCase{"netcdf_unknown_format", -51, 0, "NetCDF: Unknown file format (status -51)"},
                    ReasonCase{"system_status_from_the_library", 2, 0, "No such file or directory"},
                    ReasonCase{"errno_permission", 0, 13, "Permission denied"},
                    ReasonCase{"errno_directory", 0, 21, "Is a directory"}),
    [](const testing::TestParamInfo<ReasonCase> &info) { return std::string(info.param.pcName); });

// ---------------------------------------------------------------------------
// Help texts of the SELA application
// ---------------------------------------------------------------------------

namespace {

// The exact lines the command help must print. An empty-looking line is a single blank, not an
// empty string.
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

// The exact 31 lines of the directory help. Blank lines are again a single blank.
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

// A run of n blanks, used to spell out the fill of fixed-width columns.
std::string Blanks(std::size_t n) { return std::string(n, ' '); }

}  // namespace

TEST(SELA_REPORT_PRINT_COMMAND_HELP, PrintsTheTextByteForByte)
{
    ASSERT_EQ(kCommandHelp.size(), 11u);
    const std::string sOut = Printed(SELA_REPORT_PRINT_COMMAND_HELP);
    EXPECT_EQ(sOut, Joined(kCommandHelp));
    const std::vector<std::string> vLines = Lines(sOut);
    ASSERT_EQ(vLines.size(), 11u);
    // The numbers in the list count lines from 1, so each is shifted down by one to index the
    // vector.
    for (int iLine : {1, 3, 7, 11}) EXPECT_EQ(vLines[iLine - 1], " ") << "line " << iLine;
    EXPECT_EQ(vLines[4].substr(0, 3), "  .");
    EXPECT_EQ(vLines[5].substr(0, 3), "  .");
}

// vLines[5] and vLines[11] hold the same sentence about subfolders, once in the data paragraph and
// once in the SRF paragraph. The blank lines separate the paragraphs and the configuration list.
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
    // Saves the working directory and then moves into a new directory that mkdtemp creates.
    // mkdtemp replaces the XXXXXX in the buffer with the name it chose, which is why the writable
    // data() of the string is passed. An ASSERT failure here stops the test before it can run in
    // the wrong directory.
    void SetUp() override
    {
        sOld_ = fs::current_path();
        std::string sTemplate = (fs::temp_directory_path() / "sela_report_XXXXXX").string();
        ASSERT_NE(mkdtemp(sTemplate.data()), nullptr);
        sDir_ = sTemplate;
        fs::current_path(sDir_);
    }
    // Goes back to the saved directory first, so the temporary one is not in use while it is
    // removed. Some tests take write or exec rights away from "results" or a file, so owner rights
    // are added back before remove_all. The error_code overloads keep TearDown from throwing if
    // cleanup fails part way.
    void TearDown() override
    {
        fs::current_path(sOld_);
        std::error_code ec;
        for (const auto &entry : fs::recursive_directory_iterator(sDir_, ec))
            fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(sDir_, ec);
    }
    // Reads the whole file in binary. A file that cannot be opened gives an empty string, because
    // the stream then yields no characters.
    static std::string ReadFile(const std::string &sPath)
    {
        std::ifstream in(sPath, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static void WriteFile(const std::string &sPath, const std::string &sText)
    {
        // The ofstream is a temporary. It is closed at the end of this statement, so the text is
        // on disk before the caller's next step.
        std::ofstream(sPath, std::ios::binary) << sText;
    }
    // Every entry under the temporary directory, as relative paths.
    std::vector<std::string> Tree() const
    {
        // The entries are sorted so that two snapshots compare equal whatever order the directory
        // listing returns them in.
        std::vector<std::string> vEntries;
        for (const auto &entry : fs::recursive_directory_iterator(sDir_))
            vEntries.push_back(fs::relative(entry.path(), sDir_).string());
        std::sort(vEntries.begin(), vEntries.end());
        return vEntries;
    }

    // The working directory before SetUp, restored in TearDown.
    fs::path sOld_;
    // The temporary directory the test runs in.
    fs::path sDir_;
};

// Only the satellite and instrument parts are set. Those are the two fields of the record that the
// sanity file name uses, together with the channel argument.
stList_Chans Instrument(const std::string &sSat, const std::string &sInstr)
{
    stList_Chans st;
    st.pcSat = sSat;
    st.pcInstr = sInstr;
    return st;
}

// The routine names that appear in the console lines of the create and update functions.
const char *const kCreate = "SELA_REPORT_CREATE_SANITY_INFO";
const char *const kUpdate = "SELA_REPORT_UPDATE_SANITY_INFO";

}  // namespace

using SELA_REPORT_CREATE_SANITY_INFO_Test = InTempDir;

// sPath starts as "old" and iStatus as -1, so the test can see that the call overwrote both. The
// fixed parts of the name are "./results/" (10), "sanity_check_" (13), two "+" (2) and ".info"
// (5), which makes 30 characters. ZEPH7, IMGR and VIS06 add 5+4+5.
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
    // The console line is compared through MaskedLines and ConsoleLine rather than as raw text,
    // because it carries the time column.
    EXPECT_EQ(MaskedLines(sOut), std::vector<std::string>{ConsoleLine(
                                     kCreate, "Created text file ./results/sanity_check_ZEPH7+IMGR+VIS06.info")});
    EXPECT_TRUE(fs::is_regular_file(sPath));
    // Creating the file writes nothing into it, so the blocks added later make up its whole
    // content.
    EXPECT_EQ(fs::file_size(sPath), 0u);
}

// A file left from an earlier run is truncated to zero bytes, not appended to.
TEST_F(SELA_REPORT_CREATE_SANITY_INFO_Test, EmptiesAnExistingFile)
{
    fs::create_directory("results");
    WriteFile("results/sanity_check_S+I+C.info", "old block\n");
    const stList_Chans stInstr = Instrument("S", "I");
    std::string sPath;
    int iStatus = -1;
    const std::string sOut = Printed([&] { iStatus = SELA_REPORT_CREATE_SANITY_INFO(&stInstr, "C", &sPath); });
    EXPECT_EQ(iStatus, 0);
    // The old text is gone, while the success line is the same as for a new file.
    EXPECT_EQ(ReadFile("results/sanity_check_S+I+C.info"), "");
    EXPECT_EQ(MaskedLines(sOut),
              std::vector<std::string>{ConsoleLine(kCreate, "Created text file ./results/sanity_check_S+I+C.info")});
}

// prepare breaks ./results/ before the call. pcReason is the system text expected in the second
// console line.
struct CreateFailureCase {
    const char *pcName;
    void (*prepare)();  // leaves ./results/ unusable
    const char *pcReason;  // in the line that names the file
};

// The two lines of a sanity check file that cannot be created.
std::vector<std::string> CreateFailedLines(const std::string &sPath, const char *pcReason)
{
    // The first line names the failure and the second names the path with the reason from the
    // system, both under the create routine's name.
    return {ConsoleLine(kCreate, "Cannot create the sanity check file"),
            ConsoleLine(kCreate, "File " + sPath + ": " + pcReason)};
}

inline void PrintTo(const CreateFailureCase &c, std::ostream *os) { *os << c.pcName; }

// Combines the temporary-directory fixture with parameters, so each prepare function acts on a new
// directory.
class CreateSanityInfoFailure : public InTempDir, public testing::WithParamInterface<CreateFailureCase> {};

// prepare runs before the snapshot, so the snapshot already holds what prepare made. Unlike a
// refused name, an open failure still reports the full path through sPath. The unchanged tree
// shows that the call neither creates ./results/ nor leaves a partial file behind.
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
    EXPECT_EQ(MaskedLines(sOut), CreateFailedLines(sPath, GetParam().pcReason));
    EXPECT_EQ(Tree(), vBefore);
}

// There are three ways ./results/ can be unusable. It can be absent. It can be a regular file,
// which gives "Not a directory". It can be a link named "results" to a "results_SELA" that does
// not exist, which gives "No such file or directory", and the call does not create the link's
// target.
INSTANTIATE_TEST_SUITE_P(
    Cases, CreateSanityInfoFailure,
    testing::Values(CreateFailureCase{"MissingDirectory", [] {}, "No such file or directory"},
                    CreateFailureCase{"ResultsIsAFile", [] { std::ofstream("results") << "x"; }, "Not a directory"},
                    CreateFailureCase{"DanglingLink", [] { fs::create_directory_symlink("results_SELA", "results"); },
                                      "No such file or directory"}),
    [](const auto &info) { return std::string(info.param.pcName); });

TEST_F(SELA_REPORT_CREATE_SANITY_INFO_Test, UnwritableDirectory)
{
    // Permission bits do not stop root. A run as root therefore needs an unprivileged user, which
    // UserLackingRights provides when it can. Without one the test is skipped.
    std::optional<sela_test::UserIds> user;
    if (!sela_test::UserLackingRights(&user)) GTEST_SKIP() << "running as root, and no unprivileged user";
    fs::create_directory("results");
    // The temporary directory is given to that user, so the child running as the user owns
    // ./results/ and the test depends on its bits alone.
    if (user) sela_test::GiveTo(sDir_, *user);
    // With read and exec but no write, the directory can be searched but no file can be created in
    // it, so the open fails with "Permission denied".
    fs::permissions("results", fs::perms::owner_read | fs::perms::owner_exec);
    const stList_Chans stInstr = Instrument("ZEPH7", "IMGR");
    // The call runs in a child process, under the unprivileged user when there is one. r.iStatus
    // is the function's return value and r.sOut is what the child printed.
    const sela_test::ChildRun r = sela_test::RunInChild(user, [&] {
        std::string sPath;
        return SELA_REPORT_CREATE_SANITY_INFO(&stInstr, "VIS06", &sPath);
    });
    EXPECT_EQ(r.iStatus, 1);
    EXPECT_EQ(MaskedLines(r.sOut),
              CreateFailedLines("./results/sanity_check_ZEPH7+IMGR+VIS06.info", "Permission denied"));
    EXPECT_TRUE(fs::is_empty("results"));
}

// A 300-character channel makes the file name longer than the file system accepts for one name, so
// creation fails with "File name too long". The reported path is still complete: 5+4+300 plus the
// 30 fixed characters, 339 in all.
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
    EXPECT_EQ(MaskedLines(sOut), CreateFailedLines(sPath, "File name too long"));
    EXPECT_TRUE(fs::is_empty("results"));
}

// pcRefused is the exact text the refusal line quotes, which is the part that was refused.
struct RefusedNameCase {
    const char *pcLabel;
    const char *pcSat;
    const char *pcInstr;
    const char *pcChan;
    const char *pcRefused;
};

inline void PrintTo(const RefusedNameCase &c, std::ostream *os) { *os << c.pcLabel; }

class CreateSanityInfoRefusedName : public InTempDir, public testing::WithParamInterface<RefusedNameCase> {};

// results/sub exists, so a name that reached into it would succeed if it were not refused. On a
// refusal, sPath is cleared to an empty string rather than left as "old". Only one line is
// printed, and nothing on disk changes.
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

// Each refused part either contains a slash or is exactly "." or "..". The part quoted in the
// console line is the part itself, and it may be the satellite, the instrument or the channel.
INSTANTIATE_TEST_SUITE_P(Names, CreateSanityInfoRefusedName,
                         testing::Values(RefusedNameCase{"SlashInSatellite", "a/b", "I", "C", "a/b"},
                                         RefusedNameCase{"DotDotInstrument", "S", "..", "C", ".."},
                                         RefusedNameCase{"DotChannel", "S", "I", ".", "."},
                                         RefusedNameCase{"ChannelClimbsOut", "S", "I", "../../x", "../../x"},
                                         RefusedNameCase{"ChannelIntoSubdirectory", "S", "I", "/sub", "/sub"}),
                         [](const auto &info) { return std::string(info.param.pcLabel); });

// The length 3 keeps the NUL inside the string. A C path would stop at the NUL and name
// sanity_check_S+I+C.info, but the name is refused and no file of either name appears.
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

// Only a part that is exactly "." or ".." is refused. Dots inside or at the start of a part are
// kept as given.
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
    // Pads a text with blanks up to n characters, and never cuts a longer one. The printed widths
    // can therefore be compared even when a value overflows its column.
    auto Column = [](const std::string &s, std::size_t n) { return s.size() >= n ? s : s + Blanks(n - s.size()); };
    // One data line: a label padded to 40, then the "User" and "Imgt Processing" values, each
    // padded to 30.
    auto Line = [&](const std::string &sLabel, const std::string &sU, const std::string &sI) {
        return Column(sLabel, 40) + Column(sU, 30) + Column(sI, 30) + "\n";
    };
    // The heading has the same widths: "Quantity" plus 32 blanks is 40, "User" plus 26 is 30, and
    // "Imgt Processing" plus 15 is 30. A blank line ends each block, so a block is 7 lines with
    // its file-name line.
    return "Quantity" + Blanks(32) + "User" + Blanks(26) + "Imgt Processing" + Blanks(15) + "\n" +
           Line("Observed Irradiance", sIrrU, sIrrI) + Line("Observed DC", sDCU, sDCI) +
           Line("DC Offset", sOffU, sOffI) + Line("Total number of pixels", sPixU, sPixI) + "\n";
}

}  // namespace

// pcLunObs_File is set on purpose, to show that the block's first line takes the name argument and
// not the record's file name. A successful update prints nothing to the console.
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
    // The formats fix the decimals: 18 for irradiance (0.25 becomes 0.250000000000000000, 20
    // characters padded to 30) and 14 for DC and offset. Pixel counts are printed as plain
    // integers, so 42 gets 28 blanks.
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

// The init functions put -999 into every field. Irradiance with 18 decimals gives a 23-character
// text, which leaves 7 blanks in its 30-character column. DC with 14 decimals gives 19 characters,
// which leaves 11. "-999" as a pixel count leaves 26.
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

// 1e10 with 18 decimals is 11+1+18 = 30 characters and fills its column exactly, so 0.5 follows
// with no blank. 1e15 with 14 decimals is 16+1+14 = 31 characters, so the Imgt value starts one
// place later and the line is 101 characters. The most negative int, -2147483648, takes 11
// characters and leaves 19 blanks.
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

// "Observed Irradiance" is two words, so the two %s take the label and the two %lf take the
// values. With 9999999999.25, the user text is 10+1+18 = 29 characters, which leaves one blank
// before the Imgt value.
TEST_F(SELA_REPORT_UPDATE_SANITY_INFO_Test, ReaderScanFindsBothIrradiances)
{
    // The perturbation driver reads line 3 of each block with "%s %s %lf %lf".
    for (double dUser : {0.0123456789, 123.5, 9999999999.25}) {
        stSELA_BASIC_OUTPUTS stUser;
        stUser.dIrr_OBS = dUser;
        stSELA_BASIC_OUTPUTS_IMGT stImgt;
        stImgt.dIrr_OBS = 2.75;
        // Each update appends, so the file is removed in each pass to keep the block count at one.
        fs::remove("scan.info");
        ASSERT_EQ(SELA_REPORT_UPDATE_SANITY_INFO("scan.info", &stUser, &stImgt, "obs.nc"), 0);
        const std::vector<std::string> vLines = Lines(ReadFile("scan.info"));
        ASSERT_EQ(vLines.size(), 7u);
        char cWord1[64], cWord2[64];
        double dU = 0, dI = 0;
        // %63s keeps each word within its 64-byte buffer. sscanf returns 4 only when both labels
        // and both numbers were read.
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
    // An ASSERT inside the lambda ends only the lambda, so a failed create leaves sPath empty and
    // the updates below then fail in their own ASSERTs.
    Printed([&] { ASSERT_EQ(SELA_REPORT_CREATE_SANITY_INFO(&stInstr, "C", &sPath), 0); });
    stSELA_BASIC_OUTPUTS stUser;
    stSELA_BASIC_OUTPUTS_IMGT stImgt;
    for (const char *pcObs : {"first.nc", "second.nc", "third.nc"})
        ASSERT_EQ(SELA_REPORT_UPDATE_SANITY_INFO(sPath, &stUser, &stImgt, pcObs), 0);
    // Create leaves the file empty. Three blocks of 7 lines give 21 lines, each block's file name
    // sits at 0, 7 and 14, and the blank line ending the last block comes last.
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
    for (const auto &[pcPath, pcReason] : {std::pair{"./missing/sanity_check_S+I+C.info", "No such file or directory"},
                                           std::pair{"./results", "Is a directory"}}) {
        const std::vector<std::string> vBefore = Tree();
        int iStatus = -1;
        const std::string sOut =
            Printed([&] { iStatus = SELA_REPORT_UPDATE_SANITY_INFO(pcPath, &stUser, &stImgt, "obs.nc"); });
        EXPECT_EQ(iStatus, 1) << pcPath;
        EXPECT_EQ(MaskedLines(sOut),
                  (std::vector<std::string>{
                      ConsoleLine(kUpdate, "Cannot open the sanity check file for appending information"),
                      ConsoleLine(kUpdate, "File " + std::string(pcPath) + ": " + pcReason)}))
            << pcPath;
        // The unchanged tree shows that the update creates neither the missing directory nor
        // anything inside ./results.
        EXPECT_EQ(Tree(), vBefore) << pcPath;
    }
}

TEST_F(SELA_REPORT_UPDATE_SANITY_INFO_Test, UnwritableFileIsLeftUnchanged)
{
    std::optional<sela_test::UserIds> user;
    // As for creation, a run as root needs an unprivileged user, because a read-only file would
    // not stop root from appending.
    if (!sela_test::UserLackingRights(&user)) GTEST_SKIP() << "running as root, and no unprivileged user";
    WriteFile("ro.info", "kept\n");
    if (user) sela_test::GiveTo(sDir_, *user);
    fs::permissions("ro.info", fs::perms::owner_read);
    stSELA_BASIC_OUTPUTS stUser;
    stSELA_BASIC_OUTPUTS_IMGT stImgt;
    const sela_test::ChildRun r = sela_test::RunInChild(
        user, [&] { return SELA_REPORT_UPDATE_SANITY_INFO("ro.info", &stUser, &stImgt, "obs.nc"); });
    EXPECT_EQ(r.iStatus, 1);
    EXPECT_EQ(MaskedLines(r.sOut),
              (std::vector<std::string>{
                  ConsoleLine(kUpdate, "Cannot open the sanity check file for appending information"),
                  ConsoleLine(kUpdate, "File ro.info: Permission denied")}));
    // The file opened for appending fails before any write, so its old content is kept byte for
    // byte.
    EXPECT_EQ(ReadFile("ro.info"), "kept\n");
}

TEST(SELA_REPORT_UPDATE_SANITY_INFO, AFailedWriteIsReported)
{
    // /dev/full opens for writing, but every write to it fails for lack of space. This tests the
    // write step rather than the open step. The path is absolute, so no temporary directory is
    // needed.
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    stSELA_BASIC_OUTPUTS stUser;
    stSELA_BASIC_OUTPUTS_IMGT stImgt;
    int iStatus = -1;
    const std::string sOut =
        Printed([&] { iStatus = SELA_REPORT_UPDATE_SANITY_INFO("/dev/full", &stUser, &stImgt, "obs.nc"); });
    EXPECT_EQ(iStatus, 1);
    // A failed write prints a single line, with no file name and no reason, unlike the two lines
    // of a failed open.
    EXPECT_EQ(MaskedLines(sOut), std::vector<std::string>{ConsoleLine(
                                     kUpdate, "Cannot write the information into the sanity check file")});
}

namespace {

// The values of one block, for both columns ("User" first).
struct BlockValues {
    // Names the generated test.
    const char *pcName;
    // The file-name argument of the block, which is also its first line.
    std::string sObs;
    // Index 0 holds the "User" value and index 1 the "Imgt Processing" value.
    double dIrr[2], dDC[2], dOff[2];
    // Pixel counts in the same order.
    int iPix[2];
};

void PrintTo(const BlockValues &c, std::ostream *os) { *os << c.pcName; }

// Copies one case into the two records the update reads. Fields of the records that the block does
// not print are left as they are.
void Records(const BlockValues &c, stSELA_BASIC_OUTPUTS *pstUser, stSELA_BASIC_OUTPUTS_IMGT *pstImgt)
{
    pstUser->dIrr_OBS = c.dIrr[0];
    pstUser->dDC_OBS = c.dDC[0];
    pstUser->dOffDC_OBS = c.dOff[0];
    pstUser->iNumPix_OBS = c.iPix[0];
    pstImgt->dIrr_OBS = c.dIrr[1];
    pstImgt->dDC_OBS = c.dDC[1];
    pstImgt->dOffDC_OBS = c.dOff[1];
    pstImgt->iNumPix_OBS = c.iPix[1];
}

// The block as its fields' own formats give them, each text then laid into
// its column.
std::string ExpectedBlock(const BlockValues &c)
{
    // Formats one value with snprintf into a 512-byte buffer. The widest case, 1e300 with 18
    // decimals, needs about 320 characters, well within it. Because the same C library formats NaN
    // and infinities here, whatever text it gives them is the text expected.
    const auto F = [](const char *pcFormat, auto value) {
        char cText[512];
        std::snprintf(cText, sizeof cText, pcFormat, value);
        return std::string(cText);
    };
    // The irradiance, DC and pixel formats match those the update uses. BlockBody then pads each
    // text to its column without cutting it.
    return c.sObs + "\n" +
           BlockBody(F("%-23.18f", c.dIrr[0]), F("%-23.18f", c.dIrr[1]), F("%-30.14f", c.dDC[0]),
                     F("%-30.14f", c.dDC[1]), F("%-30.14f", c.dOff[0]), F("%-30.14f", c.dOff[1]),
                     F("%-11i", c.iPix[0]), F("%-11i", c.iPix[1]));
}

// Infinity, for the case whose values cannot be printed as finite numbers.
const double dInf = std::numeric_limits<double>::infinity();
// A quiet NaN. Its negation checks how a NaN with the sign bit set is written.
const double dNaN = std::numeric_limits<double>::quiet_NaN();

// The cases cover ordinary values, the fill value, NaN with both signs, infinities, -0.0 and a
// subnormal, values wider than their columns, a 5005-character file name that must be written
// whole, and an empty name, which makes the first line of the block empty.
const BlockValues stBlock_Cases[] = {
    {"Usual", "ZEPH7_20140513165320_x.nc", {0.00321, 0.0031}, {12345.5, 12000.0}, {-3.25, 0.0}, {42, 40}},
    {"Fill", "obs.nc", {-999.0, -999.0}, {-999.0, -999.0}, {-999.0, -999.0}, {-999, -999}},
    {"NotANumber", "obs.nc", {dNaN, -dNaN}, {dNaN, -dNaN}, {-dNaN, dNaN}, {0, 0}},
    {"Infinite", "obs.nc", {dInf, -dInf}, {-dInf, dInf}, {dInf, -dInf}, {1, -1}},
    {"NegativeZeroAndTiny", "obs.nc", {-0.0, 4.9e-324}, {-0.0, -1e-300}, {1e-15, -1e-15}, {0, 0}},
    {"WiderThanTheColumns", "obs.nc", {1.0e300, -1.0e12}, {1.0e16, -1.0e300}, {123456789012345.0, 0.5},
     {-2147483647 - 1, 2147483647}},
    {"NameWiderThanAnyBuffer", std::string(5000, 'n') + ".nc", {1.0, 2.0}, {3.0, 4.0}, {5.0, 6.0}, {7, 8}},
    {"EmptyName", "", {1.0, 2.0}, {3.0, 4.0}, {5.0, 6.0}, {7, 8}},
};

class SanityBlockValues : public InTempDir, public testing::WithParamInterface<BlockValues> {};

}  // namespace

// Each case's file is new because the fixture gives every test its own directory, so the file
// holds exactly one block.
TEST_P(SanityBlockValues, EachValueInItsFormatAndColumn)
{
    stSELA_BASIC_OUTPUTS stUser;
    stSELA_BASIC_OUTPUTS_IMGT stImgt;
    Records(GetParam(), &stUser, &stImgt);
    ASSERT_EQ(SELA_REPORT_UPDATE_SANITY_INFO("values.info", &stUser, &stImgt, GetParam().sObs), 0);
    EXPECT_EQ(ReadFile("values.info"), ExpectedBlock(GetParam()));
}

// The instance prefix makes these tests run under the name of the update function.
INSTANTIATE_TEST_SUITE_P(SELA_REPORT_UPDATE_SANITY_INFO, SanityBlockValues, testing::ValuesIn(stBlock_Cases),
                         [](const testing::TestParamInfo<BlockValues> &info) { return std::string(info.param.pcName); });

// ---------------------------------------------------------------------------
// Sanity check files kept open for a run
// ---------------------------------------------------------------------------

namespace {

class SanityAppenderTest : public InTempDir {
protected:
    // The number of descriptors the process has open.
    static std::size_t DescriptorsInUse()
    {
        // Counts the entries of /proc/self/fd. While it is being listed, the listing holds one
        // descriptor of its own, which is taken off the count. For example, with 0, 1 and 2 open
        // there are 4 entries and the result is 3.
        std::size_t n = 0;
        for ([[maybe_unused]] const auto &entry : fs::directory_iterator("/proc/self/fd")) ++n;
        return n - 1;  // the listing's own
    }

    // Appends every case's block to each of iFiles files in turn, date by
    // date, through an appender keeping at most iMax_Open open: the file
    // contents after Close().
    std::vector<std::string> AppendAll(const std::string &sPrefix, std::size_t iFiles, std::size_t iMax_Open,
                                       bool bClose = true)
    {
        // Builds paths of the form prefix, index, ".info", one per file.
        std::vector<std::string> vPaths;
        for (std::size_t f = 0; f < iFiles; ++f) vPaths.push_back(sPrefix + std::to_string(f) + ".info");
        {
            // The appender lives in this inner scope. When iMax_Open is 0 no file stays open and
            // every block takes the per-block path. When bClose is false, anything still pending
            // is written out by the appender's end, before the files are read below.
            SanityAppender stAppender(vPaths, iMax_Open);
            const std::string sOut = Printed([&] {
                for (const BlockValues &c : stBlock_Cases)
                    for (std::size_t f = 0; f < iFiles; ++f) {
                        stSELA_BASIC_OUTPUTS stUser;
                        stSELA_BASIC_OUTPUTS_IMGT stImgt;
                        Records(c, &stUser, &stImgt);
                        // Changing the pixel count by the file index gives each file blocks of its
                        // own, so a block written into the wrong file would change that file's
                        // bytes.
                        stUser.iNumPix_OBS += static_cast<int>(f);  // each file its own blocks
                        EXPECT_EQ(stAppender.Update(f, &stUser, &stImgt, c.sObs), 0);
                    }
                // 99 is a marker. A successful Close leaves iFailed as it was, and without Close
                // nothing touches it.
                std::size_t iFailed = 99;
                if (bClose) {
                    EXPECT_EQ(stAppender.Close(&iFailed), 0);
                }
                EXPECT_EQ(iFailed, 99u);
            });
            // Successful appends and a successful Close print nothing to the console.
            EXPECT_EQ(sOut, "");
        }
        std::vector<std::string> vContents;
        for (const std::string &sPath : vPaths) vContents.push_back(ReadFile(sPath));
        return vContents;
    }
};

}  // namespace

// Whether a file is kept open or takes the block-by-block path, it ends
// with the bytes block-by-block appends give it; the appender's end writes
// out what Close() has not.
TEST_F(SanityAppenderTest, SameBytesAsBlockByBlockAppends)
{
    // With 0 kept open, each block is appended by opening the file, which gives the reference
    // bytes. 3 files with 8 cases of 7 lines make 56 lines per file. Files 0 and 1 differ through
    // their pixel counts.
    const std::vector<std::string> vBlock_By_Block = AppendAll("update_", 3, 0);
    ASSERT_EQ(vBlock_By_Block.size(), 3u);
    EXPECT_EQ(Lines(vBlock_By_Block[2]).size(), 7 * std::size(stBlock_Cases));
    EXPECT_NE(vBlock_By_Block[0], vBlock_By_Block[1]);
    // 1, 2 and 3 keep some or all of the files open, while 100 is more than the files there are.
    // Every setting must give the same bytes.
    for (const std::size_t iMax_Open : {1u, 2u, 3u, 100u})
        EXPECT_EQ(AppendAll("open_" + std::to_string(iMax_Open) + "_", 3, iMax_Open), vBlock_By_Block) << iMax_Open;
    // Two files are kept open and Close is never called, so only the appender's end can write what
    // is left.
    EXPECT_EQ(AppendAll("unclosed_", 3, 2, false), vBlock_By_Block);
}

TEST_F(SanityAppenderTest, CannotOpenForAppending)
{
    fs::create_directory("results");
    stSELA_BASIC_OUTPUTS stUser;
    stSELA_BASIC_OUTPUTS_IMGT stImgt;
    // Three paths, all of which may stay open. The missing directory and the directory path cannot
    // be opened, while fine.info can.
    SanityAppender stAppender({"./missing/sanity_check_S+I+C.info", "./results", "fine.info"}, 3);
    for (std::size_t f : {0u, 1u}) {
        int iStatus = -1;
        const std::string sOut = Printed([&] { iStatus = stAppender.Update(f, &stUser, &stImgt, "obs.nc"); });
        EXPECT_EQ(iStatus, 1) << f;
        const std::string sPath = f == 0 ? "./missing/sanity_check_S+I+C.info" : "./results";
        EXPECT_EQ(MaskedLines(sOut),
                  (std::vector<std::string>{
                      ConsoleLine(kUpdate, "Cannot open the sanity check file for appending information"),
                      ConsoleLine(kUpdate, "File " + sPath + ": " +
                                               (f == 0 ? "No such file or directory" : "Is a directory"))}))
            << f;
    }
    // Only "results" is in the tree after the two failed updates, so the appender has not created
    // fine.info yet. A file is opened only by its first update.
    EXPECT_EQ(Tree(), std::vector<std::string>{"results"});
    // Earlier failures on other files do not stop a later file from being appended to. Close then
    // succeeds and leaves the marker at 99.
    EXPECT_EQ(stAppender.Update(2, &stUser, &stImgt, "obs.nc"), 0);
    std::size_t iFailed = 99;
    EXPECT_EQ(stAppender.Close(&iFailed), 0);
    EXPECT_EQ(iFailed, 99u);
}

// A block larger than the file's buffer fails at once; a buffered one when
// Close() writes it out, which names the first file that failed.
TEST_F(SanityAppenderTest, AFailedWriteIsReported)
{
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    const std::vector<std::string> vLine = {
        ConsoleLine(kUpdate, "Cannot write the information into the sanity check file")};
    stSELA_BASIC_OUTPUTS stUser;
    stSELA_BASIC_OUTPUTS_IMGT stImgt;
    {
        // 1 << 20 is 1048576 characters of name, more than the file's buffer can hold. The write
        // therefore reaches /dev/full during Update, which fails at once.
        SanityAppender stAppender({"/dev/full"}, 1);
        int iStatus = -1;
        const std::string sOut = Printed(
            [&] { iStatus = stAppender.Update(0, &stUser, &stImgt, std::string(1 << 20, 'n')); });
        EXPECT_EQ(iStatus, 1);
        EXPECT_EQ(MaskedLines(sOut), vLine);
    }
    // Small blocks stay in the buffer, so all three updates return 0. The failure appears only
    // when Close writes them out.
    SanityAppender stAppender({"fine.info", "/dev/full", "/dev/full"}, 3);
    for (std::size_t f = 0; f < 3; ++f) EXPECT_EQ(stAppender.Update(f, &stUser, &stImgt, "obs.nc"), 0);
    std::size_t iFailed = 99;
    int iStatus = -1;
    const std::string sOut = Printed([&] { iStatus = stAppender.Close(&iFailed); });
    EXPECT_EQ(iStatus, 1);
    // Entries 1 and 2 both fail, but iFailed names 1, the first, and only one console line is
    // printed. The block for fine.info, entry 0, is written whole.
    EXPECT_EQ(iFailed, 1u);
    EXPECT_EQ(MaskedLines(sOut), vLine);
    EXPECT_EQ(Lines(ReadFile("fine.info")).size(), 7u);
}

// The files created through the appender: the creator's lines and files;
// the first iMax_Open stay open from their creation (one more descriptor
// each, none opened for their blocks), the others are opened for each
// block; the bytes are those of block-by-block appends.
TEST_F(SanityAppenderTest, CreatedFilesKeptOpenFromTheirCreation)
{
    fs::create_directory("results");
    const stList_Chans stInstr = Instrument("S", "I");
    // Counted before the appender opens anything, so later counts measure only what the appender
    // holds.
    const std::size_t iBefore = DescriptorsInUse();
    // An appender with no paths gets its files through Create. Each file that is created is added
    // in order, taking the next index.
    SanityAppender stAppender({}, 2);
    std::vector<std::string> vPaths(3);
    const std::string sOut = Printed([&] {
        for (std::size_t f = 0; f < 3; ++f)
            EXPECT_EQ(stAppender.Create(&stInstr, "C" + std::to_string(f), &vPaths[f]), 0);
    });
    std::vector<std::string> vLines;
    for (std::size_t f = 0; f < 3; ++f) {
        EXPECT_EQ(vPaths[f], "./results/sanity_check_S+I+C" + std::to_string(f) + ".info");
        vLines.push_back(ConsoleLine(kCreate, "Created text file " + vPaths[f]));
        EXPECT_EQ(ReadFile(vPaths[f]), "");
    }
    EXPECT_EQ(MaskedLines(sOut), vLines);
    // With iMax_Open 2, files 0 and 1 stay open from their creation and file 2 does not, so two
    // descriptors are added.
    EXPECT_EQ(DescriptorsInUse(), iBefore + 2);

    // A file kept open is written through the stream of its creation: moved
    // away, it still receives its blocks, and nothing appears at its path.
    // A file not kept open is opened at its path for each block.
    fs::rename(vPaths[0], "moved.info");
    fs::rename(vPaths[2], "moved_2.info");
    stSELA_BASIC_OUTPUTS stUser;
    stSELA_BASIC_OUTPUTS_IMGT stImgt;
    EXPECT_EQ(Printed([&] {
                  for (const char *pcObs : {"first.nc", "second.nc"})
                      for (std::size_t f = 0; f < 3; ++f)
                          EXPECT_EQ(stAppender.Update(f, &stUser, &stImgt, pcObs), 0);
              }),
              "");
    // The updates leave the count as it was: the kept-open files need no new descriptor, and file
    // 2 is opened and closed again for each block.
    EXPECT_EQ(DescriptorsInUse(), iBefore + 2);
    std::size_t iFailed = 99;
    EXPECT_EQ(stAppender.Close(&iFailed), 0);
    // Close gives back the two kept-open descriptors.
    EXPECT_EQ(DescriptorsInUse(), iBefore);

    // Two blocks appended by the plain update function give the reference content. 2 blocks of 7
    // lines make 14 lines.
    for (const char *pcPath : {"block_0.info", "block_1.info"})
        for (const char *pcObs : {"first.nc", "second.nc"})
            ASSERT_EQ(SELA_REPORT_UPDATE_SANITY_INFO(pcPath, &stUser, &stImgt, pcObs), 0);
    const std::string sTwo_Blocks = ReadFile("block_0.info");
    EXPECT_EQ(Lines(sTwo_Blocks).size(), 14u);
    // Nothing was opened at file 0's old path, so no new file appears there, and its blocks went
    // to moved.info through the kept-open stream.
    EXPECT_FALSE(fs::exists(vPaths[0]));
    EXPECT_EQ(ReadFile("moved.info"), sTwo_Blocks);
    EXPECT_EQ(ReadFile(vPaths[1]), sTwo_Blocks);
    // File 2's blocks were opened by path, so they create a new file at vPaths[2], and the renamed
    // file stays as Create left it, empty.
    EXPECT_EQ(ReadFile(vPaths[2]), sTwo_Blocks);
    EXPECT_EQ(ReadFile("moved_2.info"), "");
}

// A file that cannot be created gets the creator's line and is not added:
// the next one created takes its number.
TEST_F(SanityAppenderTest, AFileThatCannotBeCreatedIsNotAdded)
{
    fs::create_directory("results");
    const stList_Chans stInstr = Instrument("S", "I");
    // Up to 2 files may stay open.
    SanityAppender stAppender({}, 2);
    std::string sPath = "old";
    int iStatus = -1;
    // ".." is refused as in the create function. The path comes back empty, and the only console
    // line is the refusal.
    const std::string sOut = Printed([&] { iStatus = stAppender.Create(&stInstr, "..", &sPath); });
    EXPECT_EQ(iStatus, 1);
    EXPECT_EQ(sPath, "");
    EXPECT_EQ(MaskedLines(sOut),
              std::vector<std::string>{ConsoleLine(kCreate, "Refused name for the sanity check file: '..'")});
    // The refused file took no index, so this file becomes index 0.
    Printed([&] { EXPECT_EQ(stAppender.Create(&stInstr, "C", &sPath), 0); });
    stSELA_BASIC_OUTPUTS stUser;
    stSELA_BASIC_OUTPUTS_IMGT stImgt;
    EXPECT_EQ(stAppender.Update(0, &stUser, &stImgt, "obs.nc"), 0);
    // Only one file was added, so index 1 is out of range. Update checks the index and throws
    // rather than reading past the end.
    EXPECT_THROW(stAppender.Update(1, &stUser, &stImgt, "obs.nc"), std::out_of_range);
    // A null pointer for the failed index is accepted when nothing fails.
    EXPECT_EQ(stAppender.Close(nullptr), 0);
    EXPECT_EQ(Lines(ReadFile(sPath)).size(), 7u);
}

namespace {

struct MaxOpenCase {
    const char *pcName;
    // Set as the soft limit of open descriptors before the value is asked for.
    rlim_t iLimit;          // the soft limit of descriptors
    int iMore_In_Use;       // descriptors open besides 0, 1 and 2
    // The descriptor is placed at limit+10, above the soft limit, before that limit is lowered.
    bool bOne_Beyond;       // one more open at a number beyond the limit
    // With 32 and 3 in use, (32 − 3) / 4 = 7 in whole numbers.
    std::size_t iExpected;  // a quarter of what is left, at most 256
};

inline void PrintTo(const MaxOpenCase &c, std::ostream *os) { *os << c.pcName; }

class SanityMaxOpen : public testing::TestWithParam<MaxOpenCase> {};

}  // namespace

// In a child process holding exactly 0, 1, 2 and the descriptors of the case
// under the case's limit.
TEST_P(SanityMaxOpen, AQuarterOfWhatIsLeftAtMost256)
{
    const MaxOpenCase &c = GetParam();
    struct rlimit stHard {};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &stHard), 0);
    // A soft limit cannot be raised above the hard limit, so a case that needs more than the hard
    // limit is skipped.
    if (stHard.rlim_max != RLIM_INFINITY && stHard.rlim_max < c.iLimit) GTEST_SKIP() << "hard limit too low";
    // A child process is used so that closing descriptors and lowering the limit do not affect the
    // test runner.
    const sela_test::ChildRun r = sela_test::RunInChild(std::nullopt, [&] {
        // Closes every descriptor from 3 upward. After this only 0, 1 and 2 can be open, which
        // makes the counts of the case exact.
        close_range(3, ~0U, 0);
        // open returns the lowest free descriptor. If 0, 1 or 2 is closed, the next open fills
        // exactly that one, and a different result means the setup failed.
        for (int iFd = 0; iFd < 3; ++iFd)
            if (fcntl(iFd, F_GETFD) == -1 && open("/dev/null", O_RDWR) != iFd) return 2;
        for (int k = 0; k < c.iMore_In_Use; ++k)
            if (open("/dev/null", O_RDONLY) < 0) return 3;
        if (c.bOne_Beyond) {
            const int iFd = open("/dev/null", O_RDONLY);
            // dup2 to a number beyond the limit has to happen before the limit is lowered, because
            // afterwards that number is no longer allowed. The first copy is then closed, which
            // leaves only the high one.
            if (iFd < 0 || dup2(iFd, static_cast<int>(c.iLimit) + 10) < 0 || close(iFd) != 0) return 4;
        }
        struct rlimit stLimit = stHard;
        stLimit.rlim_cur = c.iLimit;
        if (setrlimit(RLIMIT_NOFILE, &stLimit) != 0) return 5;
        // The value is printed so the parent can compare it through the child's captured output.
        std::printf("%zu\n", SELA_REPORT_SANITY_MAX_OPEN());
        return 0;
    });
    ASSERT_EQ(r.iStatus, 0);
    EXPECT_EQ(r.sOut, std::to_string(c.iExpected) + "\n");
}

// Each case counts what is left below the soft limit, divides by 4 and caps at 256. 32 with 23 in
// use leaves 9, which gives 2. 1026 with 3 leaves 1023, which gives 255. 1027 leaves 1024, which
// gives 256. 4096 leaves 4093, which would give 1023 and is capped at 256. A descriptor above the
// limit does not count. With none left, the result is 0.
INSTANTIATE_TEST_SUITE_P(
    SELA_REPORT_SANITY_MAX_OPEN, SanityMaxOpen,
    testing::Values(MaxOpenCase{"ThreeInUseOf32", 32, 0, false, 7},
                    MaxOpenCase{"TwentyThreeInUseOf32", 32, 20, false, 2},
                    MaxOpenCase{"OneLeft", 32, 28, false, 0},
                    MaxOpenCase{"NoneLeftNotEvenForTheListing", 32, 29, false, 0},
                    MaxOpenCase{"OneBeyondTheLimitDoesNotCount", 32, 0, true, 7},
                    MaxOpenCase{"JustBelowTheMost", 1026, 0, false, 255},
                    MaxOpenCase{"TheMost", 1027, 0, false, 256},
                    MaxOpenCase{"AtMost256", 4096, 0, false, 256}),
    [](const testing::TestParamInfo<MaxOpenCase> &info) { return std::string(info.param.pcName); });

// ---------------------------------------------------------------------------
// Record printers
// ---------------------------------------------------------------------------

namespace {

// Splits a line into its blank-separated words.
std::vector<std::string> Words(const std::string &sLine)
{
    // Splits on any whitespace, so the column padding between values disappears.
    std::istringstream in(sLine);
    std::vector<std::string> vWords;
    for (std::string s; in >> s;) vWords.push_back(s);
    return vWords;
}

// The lines strictly between the line sFrom and the first following line sTo.
std::vector<std::string> Between(const std::vector<std::string> &vLines, const std::string &sFrom,
                                 const std::string &sTo)
{
    // A missing heading returns one marker line rather than nothing. Otherwise a case that expects
    // no lines would pass without its heading being printed.
    std::vector<std::string> vPart;
    auto it = std::find(vLines.begin(), vLines.end(), sFrom);
    if (it == vLines.end()) return {"<heading missing>"};
    // Stops at the first sTo after sFrom, or at the end when there is none.
    for (++it; it != vLines.end() && *it != sTo; ++it) vPart.push_back(*it);
    return vPart;
}

// Wavelengths run 0.5, 0.51, … and responses 0, 1, 2, …, so every printed value shows which index
// it came from. The count is set apart from the array sizes so the two can disagree.
stChannel Channel(int iCount, std::size_t iLambdas, std::size_t iSRF)
{
    stChannel st;
    st.pcChan_Name = "VIS06";
    st.dChan_Lambda = 0.635;
    st.iChan_Lambda_Num = iCount;
    for (std::size_t i = 0; i < iLambdas; ++i) st.pdChan_Lambda_SRF.push_back(0.5 + 0.01 * static_cast<double>(i));
    for (std::size_t i = 0; i < iSRF; ++i) st.pdChan_SRF.push_back(static_cast<double>(i));
    return st;
}

}  // namespace

TEST(SELA_REPORT_PRINT_stChannel, PrintsTheRecordByteForByte)
{
    stChannel st;
    st.pcChan_Name = "VIS06";
    st.dChan_Lambda = 0.635;
    st.iChan_Lambda_Num = 7;
    st.pdChan_Lambda_SRF = {0.5, 0.6, 0.7, 0.8, 0.9, 1.0, 1.1};
    st.pdChan_SRF = {0.0, 0.25, 1.0, 0.25, 0.0, -0.125, 12345.0};
    // Array values are printed 5 per line in fields of 20 characters with 10 decimals, separated
    // by one blank and with no trailing blank. 12345.0 needs 16 characters and still fits. The
    // central wavelength uses 6 decimals.
    const std::string sExpected =
        " \n"
        "Channel name                    : VIS06\n"
        "Channel central wavelength      : 0.635000\n"
        "Number of wavelengths           : 7\n"
        "SRF wavelengths :\n"
        "        0.5000000000         0.6000000000         0.7000000000         0.8000000000         0.9000000000\n"
        "        1.0000000000         1.1000000000\n"
        "SRF             :\n"
        "        0.0000000000         0.2500000000         1.0000000000         0.2500000000         0.0000000000\n"
        "       -0.1250000000     12345.0000000000\n"
        " \n";
    EXPECT_EQ(Printed([&] { SELA_REPORT_PRINT_stChannel(&st); }), sExpected);
}

struct FivePerLineCase {
    int iCount;
    std::size_t iLambdas;           // values the wavelength array holds
    std::size_t iSRF;               // values the SRF array holds
    // The number of values expected on each line under the heading, from first line to last.
    std::vector<std::size_t> vLambdaLines;  // values per line under each heading
    std::vector<std::size_t> vSRFLines;
};

inline void PrintTo(const FivePerLineCase &c, std::ostream *os)
{
    *os << "count " << c.iCount << ", " << c.iLambdas << " wavelengths, " << c.iSRF << " responses";
}

class PrintChannelFivePerLine : public testing::TestWithParam<FivePerLineCase> {};

// vLines[3] is the count line. The first and last lines are the single blanks around the record.
TEST_P(PrintChannelFivePerLine, ValuesPerLine)
{
    const FivePerLineCase &tc = GetParam();
    const stChannel st = Channel(tc.iCount, tc.iLambdas, tc.iSRF);
    const std::vector<std::string> vLines = Lines(Printed([&] { SELA_REPORT_PRINT_stChannel(&st); }));
    ASSERT_GE(vLines.size(), 7u);
    EXPECT_EQ(vLines.front(), " ");
    EXPECT_EQ(vLines.back(), " ");
    EXPECT_EQ(vLines[3], "Number of wavelengths           : " + std::to_string(tc.iCount));

    auto Check = [&](const std::vector<std::string> &vPart, const std::vector<std::size_t> &vPerLine,
                     const std::vector<double> &pdValues) {
        ASSERT_EQ(vPart.size(), vPerLine.size());
        std::size_t iNext = 0;
        for (std::size_t l = 0; l < vPart.size(); ++l) {
            // each value takes 20 characters, single blanks between them
            EXPECT_EQ(vPart[l].size(), 21 * vPerLine[l] - 1) << vPart[l];
            const std::vector<std::string> vWords = Words(vPart[l]);
            ASSERT_EQ(vWords.size(), vPerLine[l]);
            // iNext runs through the array across all lines, so the values must appear in array
            // order with none skipped.
            for (const auto &sWord : vWords) EXPECT_DOUBLE_EQ(std::stod(sWord), pdValues[iNext++]);
        }
    };
    Check(Between(vLines, "SRF wavelengths :", "SRF             :"), tc.vLambdaLines, st.pdChan_Lambda_SRF);
    // The SRF section ends at the blank line that closes the record.
    Check(Between(vLines, "SRF             :", " "), tc.vSRFLines, st.pdChan_SRF);
}

// Each array prints the smaller of the count and its own size, and a zero or negative count prints
// nothing. 7 with only 3 responses gives 5 and 2 wavelengths but 3 responses. 12 with no
// wavelengths gives none, then 5 and 1 responses. 3 with arrays of 8 prints 3 of each.
INSTANTIATE_TEST_SUITE_P(
    Counts, PrintChannelFivePerLine,
    testing::Values(FivePerLineCase{7, 7, 7, {5, 2}, {5, 2}}, FivePerLineCase{10, 10, 10, {5, 5}, {5, 5}},
                    FivePerLineCase{1, 1, 1, {1}, {1}}, FivePerLineCase{5, 5, 5, {5}, {5}},
                    FivePerLineCase{11, 11, 11, {5, 5, 1}, {5, 5, 1}}, FivePerLineCase{0, 0, 0, {}, {}},
                    FivePerLineCase{-999, 0, 0, {}, {}},
                    // the count is not trusted beyond the arrays
                    FivePerLineCase{7, 7, 3, {5, 2}, {3}}, FivePerLineCase{-999, 4, 4, {}, {}},
                    FivePerLineCase{12, 0, 6, {}, {5, 1}}, FivePerLineCase{3, 8, 8, {3}, {3}}));

TEST(SELA_REPORT_PRINT_stChannel, InitialisedRecordPrintsTheHeadingsBackToBack)
{
    stChannel st;
    SELA_INIT_STRUCT_CHANNEL(&st);
    // The init function leaves the name empty, sets both numbers to -999 and leaves the arrays
    // empty. The two headings therefore follow each other with no value lines.
    EXPECT_EQ(Printed([&] { SELA_REPORT_PRINT_stChannel(&st); }),
              " \n"
              "Channel name                    : \n"
              "Channel central wavelength      : -999.000000\n"
              "Number of wavelengths           : -999\n"
              "SRF wavelengths :\n"
              "SRF             :\n"
              " \n");
}

TEST(SELA_REPORT_PRINT_stSELA_OBS, PrintsTheRecordByteForByte)
{
    stSELA_OBS st;
    st.dIrr_OBS = 0.25;
    st.dDC_OBS = 100.0;
    st.dOffDC_OBS = 1.5;
    st.iNumPix_OBS = 4;
    st.dPixSA_OBS = 1.2345e-10;
    st.dOverSamp_OBS = 2.0;
    st.dCal_Coef = 77.0;
    st.iCal_Off = 78;
    st.iRows = 2;
    st.iCols = 2;
    st.iThld_DC = 10;
    st.pdImgt_Rad = {1.0, 2.0, 3.0, 4.0};
    st.pdImgt_DC = {10.0, -999.0, 30.0, 40.0};
    // Most fields use 6 decimals. The solid angle uses exponent form. Each imagette value is
    // printed as "%14.7f " with a trailing blank, one row per line. -999.0 in the DC imagette is
    // printed like any other value.
    const std::string sExpected =
        " \n"
        "Observed Irradiance                     : 0.250000\n"
        "Observed DC                             : 100.000000\n"
        "Observed DC offset                      : 1.500000\n"
        "Pixels used for the computation         : 4\n"
        "Threshold used for the computation      : 10\n"
        "Pixel solid angle                       : 1.234500e-10\n"
        "Oversampling factor                     : 2.000000\n"
        "Number of rows                          : 2\n"
        "Number of columns                       : 2\n"
        "[0:9, 0:9] portion of the radiance imagette   :\n"
        "     1.0000000      2.0000000 \n"
        "     3.0000000      4.0000000 \n"
        "[0:9, 0:9] portion of the DC imagette         :\n"
        "    10.0000000   -999.0000000 \n"
        "    30.0000000     40.0000000 \n"
        " \n";
    EXPECT_EQ(Printed([&] { SELA_REPORT_PRINT_stSELA_OBS(&st); }), sExpected);
}

namespace {

// The radiance heading, with its exact blanks before the colon.
const char *const kRadHeading = "[0:9, 0:9] portion of the radiance imagette   :";
// The DC heading. It also ends the radiance window when Between is called.
const char *const kDCHeading = "[0:9, 0:9] portion of the DC imagette         :";
// Printed in place of both windows. It keeps its trailing blank.
const char *const kNoImagette = "No imagette available in the stSELA_OBS structure ";

stSELA_OBS Observation(int iRows, int iCols, std::size_t iRad, std::size_t iDC)
{
    // Radiance values are 0, 1, 2, … and DC values 0, -0.5, -1, …, so each printed value gives
    // away its index.
    stSELA_OBS st;
    st.iRows = iRows;
    st.iCols = iCols;
    for (std::size_t i = 0; i < iRad; ++i) st.pdImgt_Rad.push_back(static_cast<double>(i));
    for (std::size_t i = 0; i < iDC; ++i) st.pdImgt_DC.push_back(-0.5 * static_cast<double>(i));
    return st;
}

// Checks the window lines of one imagette: vPerRow[r] values in row r, the
// value of column c being element r * iCols + c.
void CheckWindow(const std::vector<std::string> &vPart, const std::vector<std::size_t> &vPerRow, int iCols,
                 const std::vector<double> &pdImgt)
{
    // Each value takes 15 characters, including its trailing blank. The value in column c of row r
    // is element r·iCols + c of the row-major array. For example, in a 30-column imagette, row 1
    // starts at element 30.
    ASSERT_EQ(vPart.size(), vPerRow.size());
    for (std::size_t r = 0; r < vPart.size(); ++r) {
        EXPECT_EQ(vPart[r].size(), 15 * vPerRow[r]) << vPart[r];  // "%14.7f " each
        const std::vector<std::string> vWords = Words(vPart[r]);
        ASSERT_EQ(vWords.size(), vPerRow[r]);
        for (std::size_t c = 0; c < vWords.size(); ++c)
            EXPECT_DOUBLE_EQ(std::stod(vWords[c]), pdImgt[r * static_cast<std::size_t>(iCols) + c]);
    }
}

}  // namespace

// iRad and iDC may hold fewer values than rows × columns. That is what the short-array cases below
// test.
struct WindowCase {
    int iRows;
    int iCols;
    std::size_t iRad;  // values the radiance imagette holds
    std::size_t iDC;   // values the DC imagette holds
    std::vector<std::size_t> vRadPerRow;
    std::vector<std::size_t> vDCPerRow;
};

inline void PrintTo(const WindowCase &c, std::ostream *os)
{
    *os << c.iRows << "x" << c.iCols << ", " << c.iRad << " radiances, " << c.iDC << " DC values";
}

class PrintObsImagetteWindow : public testing::TestWithParam<WindowCase> {};

// Only the top-left corner of at most 10 rows and 10 columns is printed, and the record's last
// line is a single blank.
TEST_P(PrintObsImagetteWindow, CoversTheTopLeftCorner)
{
    const WindowCase &tc = GetParam();
    const stSELA_OBS st = Observation(tc.iRows, tc.iCols, tc.iRad, tc.iDC);
    const std::vector<std::string> vLines = Lines(Printed([&] { SELA_REPORT_PRINT_stSELA_OBS(&st); }));
    ASSERT_FALSE(vLines.empty());
    EXPECT_EQ(vLines.back(), " ");
    CheckWindow(Between(vLines, kRadHeading, kDCHeading), tc.vRadPerRow, tc.iCols, st.pdImgt_Rad);
    CheckWindow(Between(vLines, kDCHeading, " "), tc.vDCPerRow, tc.iCols, st.pdImgt_DC);
}

// A vector of n copies of v, for cases where every row holds the same number of values.
std::vector<std::size_t> Repeat(std::size_t n, std::size_t v) { return std::vector<std::size_t>(n, v); }

// Rows and columns are each cut to 10. With fewer values than the window needs, printing stops at
// the last value held. 3×4 with 6 values gives one row of 4 and one of 2. 20×30 with 35 values
// gives elements 0–9 and then 30–34, which is 10 and 5. An empty DC array prints no DC rows.
INSTANTIATE_TEST_SUITE_P(
    Sizes, PrintObsImagetteWindow,
    testing::Values(WindowCase{20, 30, 600, 600, Repeat(10, 10), Repeat(10, 10)},
                    WindowCase{3, 4, 12, 12, Repeat(3, 4), Repeat(3, 4)},
                    WindowCase{10, 10, 100, 100, Repeat(10, 10), Repeat(10, 10)},
                    WindowCase{2, 15, 30, 30, Repeat(2, 10), Repeat(2, 10)},
                    WindowCase{15, 2, 30, 30, Repeat(10, 2), Repeat(10, 2)},
                    WindowCase{11, 11, 121, 121, Repeat(10, 10), Repeat(10, 10)},
                    // imagettes that hold fewer values than rows x columns
                    WindowCase{3, 4, 6, 0, {4, 2}, {}}, WindowCase{3, 4, 0, 12, {}, Repeat(3, 4)},
                    WindowCase{20, 30, 35, 600, {10, 5}, Repeat(10, 10)}));

// Each case has a side of at most 1, which is taken as no imagette whatever the arrays hold.
class PrintObsWithoutImagette : public testing::TestWithParam<std::pair<int, int>> {};

TEST_P(PrintObsWithoutImagette, PrintsTheMessageOnTheLastLine)
{
    const auto [iRows, iCols] = GetParam();
    // Both arrays hold 200 values, so the message comes from the sizes and not from the arrays
    // being empty.
    const stSELA_OBS st = Observation(iRows, iCols, 200, 200);
    const std::string sOut = Printed([&] { SELA_REPORT_PRINT_stSELA_OBS(&st); });
    const std::vector<std::string> vLines = Lines(sOut);
    // That is the blank line, nine field lines, the radiance heading and the message. There is no
    // DC heading and no closing blank line, and the output still ends with a newline.
    ASSERT_EQ(vLines.size(), 12u);
    EXPECT_EQ(vLines[10], kRadHeading);
    EXPECT_EQ(vLines[11], kNoImagette);
    EXPECT_EQ(sOut.back(), '\n');
    EXPECT_EQ(sOut.find("DC imagette"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Sizes, PrintObsWithoutImagette,
                         testing::Values(std::pair{1, 10}, std::pair{10, 1}, std::pair{1, 1}, std::pair{0, 0},
                                         std::pair{-3, 5}));

TEST(SELA_REPORT_PRINT_stSELA_OBS, InitialisedRecordHasNoImagette)
{
    stSELA_OBS st;
    SELA_INIT_STRUCT_SELA_OBS(&st);
    // The init function sets rows and columns to 0, so the no-imagette message follows the
    // radiance heading. The solid angle's -999 shows in exponent form as -9.990000e+02.
    EXPECT_EQ(Printed([&] { SELA_REPORT_PRINT_stSELA_OBS(&st); }),
              " \n"
              "Observed Irradiance                     : -999.000000\n"
              "Observed DC                             : -999.000000\n"
              "Observed DC offset                      : -999.000000\n"
              "Pixels used for the computation         : -999\n"
              "Threshold used for the computation      : -999\n"
              "Pixel solid angle                       : -9.990000e+02\n"
              "Oversampling factor                     : -999.000000\n"
              "Number of rows                          : 0\n"
              "Number of columns                       : 0\n"
              "[0:9, 0:9] portion of the radiance imagette   :\n"
              "No imagette available in the stSELA_OBS structure \n");
}

TEST(SELA_REPORT_PRINT_stROLO_INPUTS, PrintsTheRecordByteForByte)
{
    stROLO_INPUTS st;
    st.dEpoch_Time = 1400000000.5;
    st.pcEpoch_Calend = "2014-05-13T16:53:20";
    st.dX_Sat = 7000.125;
    st.dY_Sat = -42164.0;
    st.dZ_Sat = 0.0;
    st.pcRef_Frame = "J2000";
    // The frame name is placed inside the sentence and the coordinates are printed with 6
    // decimals. The expected text has no line for pcEpoch_Calend.
    EXPECT_EQ(Printed([&] { SELA_REPORT_PRINT_stROLO_INPUTS(&st); }),
              " \n"
              "Epoch time (seconds since 1970-01-01T00:00:00Z) : 1400000000.500000\n"
              "Coordinates expressed in the J2000 frame\n"
              "X : 7000.125000\n"
              "Y : -42164.000000\n"
              "Z : 0.000000\n"
              " \n");
}

TEST(SELA_REPORT_PRINT_stROLO_SPACETIME, PrintsTheRecordByteForByte)
{
    stROLO_SPACETIME st;
    st.pcObs_Time = "2014-05-13T16:53:20";
    st.pcRef_Frame = "ECLIPJ2000";
    st.dX_Sat = 1.5;
    st.dY_Sat = -2.25;
    st.dZ_Sat = 3.0;
    st.dX_Sun = 149597870.75;
    st.dY_Sun = -1.0;
    st.dZ_Sun = 0.0;
    st.dX_Moon = 384400.5;
    st.dY_Moon = -384400.5;
    st.dZ_Moon = 10.0;
    st.dSel_Lat_Sat = 6.5;
    st.dSel_Lon_Sat = -7.75;
    st.dSel_Dis_Sat = 380000.0;
    st.dSel_Lat_Sun = 1.25;
    st.dSel_Lon_Sun = 179.5;
    st.dSel_Dis_Sun = 1.0125;
    st.dPhase_Angle = -45.5;
    // Positions and angles have 10 decimals and are right-aligned after the colon. The two
    // distance lines keep a blank after their unit, "km " and "AU ", which the other lines do not
    // have.
    EXPECT_EQ(Printed([&] { SELA_REPORT_PRINT_stROLO_SPACETIME(&st); }),
              " \n"
              "Observation time (YYYYMMDDThh:mm:ss) : 2014-05-13T16:53:20\n"
              "Coordinates expressed in the ECLIPJ2000 frame\n"
              "X Sat  :         1.5000000000 km\n"
              "Y Sat  :        -2.2500000000 km\n"
              "Z Sat  :         3.0000000000 km\n"
              "X Sun  : 149597870.7500000000 km\n"
              "Y Sun  :        -1.0000000000 km\n"
              "Z Sun  :         0.0000000000 km\n"
              "X Moon :    384400.5000000000 km\n"
              "Y Moon :   -384400.5000000000 km\n"
              "Z Moon :        10.0000000000 km\n"
              "Sat Selenographic Latitude  :         6.5000000000 deg\n"
              "Sat Selenographic Longitude :        -7.7500000000 deg\n"
              "Sat Selenographic Distance  :    380000.0000000000 km \n"
              "Sun Selenographic Latitude  :         1.2500000000 deg\n"
              "Sun Selenographic Longitude :       179.5000000000 deg\n"
              "Sun Selenographic Distance  :         1.0125000000 AU \n"
              "Phase Angle                 :       -45.5000000000 deg\n"
              " \n");
}

namespace {

// The heading of the coefficient rows, 77 characters in all.
const char *const kRoloTitle = "Wavelength    part A        part B        part C        part D        ROLO Ak";

stROLO_REF FilledRoloRef()
{
    // Each of the five row arrays gets 32 values of 0.125. The smoothed and on-SRF arrays are
    // filled too, but the expected line count leaves no room for them in the output.
    stROLO_REF st;
    for (auto *pd : {&st.pdPoly_A, &st.pdPoly_B, &st.pdPoly_C, &st.pdPoly_D, &st.pdROLO_Ak})
        pd->assign(32, 0.125);
    st.pdROLO_Smooth.assign(221, 5.0);
    st.pdROLO_on_SRF.assign(3, 6.0);
    st.dROLO_REF_std = 7.0;
    st.dROLO_REF = 1.23456789;
    return st;
}

}  // namespace

TEST(SELA_REPORT_PRINT_stROLO_REF, PrintsTitleRowsAndIrradiance)
{
    // Only row 7's values are changed, so every other row prints 0.125 in each coefficient column.
    stROLO_REF st = FilledRoloRef();
    // the row of 475.0 nm
    st.pdPoly_A[7] = -2.5;
    st.pdPoly_B[7] = 0.25;
    st.pdPoly_C[7] = 0.0;
    st.pdPoly_D[7] = 0.5;
    st.pdROLO_Ak[7] = 0.125;
    const std::vector<std::string> vLines = Lines(Printed([&] { SELA_REPORT_PRINT_stROLO_REF(&st); }));
    // The lines are a blank, the heading, 32 rows, a blank, the irradiance line and a final blank.
    ASSERT_EQ(vLines.size(), 1 + 1 + 32 + 1 + 1 + 1u);
    EXPECT_EQ(vLines[0], " ");
    EXPECT_EQ(vLines[1], kRoloTitle);
    EXPECT_EQ(vLines[1].size(), 77u);
    // The wavelength column is not set by the test, so its values come from the printer. The
    // blanks after each value are fixed byte for byte by these strings.
    EXPECT_EQ(vLines[2 + 7], "0.47500000    -2.50000000   0.25000000    0.00000000   0.50000000    0.12500000   ");
    EXPECT_EQ(vLines[2 + 0], "0.35010000    0.12500000    0.12500000    0.12500000    0.12500000    0.12500000   ");
    EXPECT_EQ(vLines[2 + 24].substr(0, 14), "1.05950000    ");
    EXPECT_EQ(vLines[2 + 31].substr(0, 14), "2.38360000    ");
    EXPECT_EQ(vLines[34], " ");
    // The reference irradiance is printed with 8 decimals after a padded label.
    EXPECT_EQ(vLines[35], "ROLO reference irradiance                      : 1.23456789");
    EXPECT_EQ(vLines[36], " ");
}

TEST(SELA_REPORT_PRINT_stROLO_REF, NotANumberAndNegativesGetTwoBlanks)
{
    // Only row 0 changes. -0.0 keeps its minus sign, 1e-9 prints as 0.00000000, and NaN prints as
    // "nan" followed by blank fill.
    stROLO_REF st = FilledRoloRef();
    st.pdPoly_A[0] = -0.0;
    st.pdPoly_B[0] = -12.5;
    st.pdPoly_C[0] = 1e-9;  // positive, though it prints as zero
    st.pdPoly_D[0] = 123.0;
    st.pdROLO_Ak[0] = std::numeric_limits<double>::quiet_NaN();
    const std::vector<std::string> vLines = Lines(Printed([&] { SELA_REPORT_PRINT_stROLO_REF(&st); }));
    ASSERT_GE(vLines.size(), 3u);
    EXPECT_EQ(vLines[2], "0.35010000    -0.00000000   -12.50000000   0.00000000    123.00000000    nan         ");
}

TEST(SELA_REPORT_PRINT_stROLO_REF, InitialisedRecordPrintsNoRows)
{
    stROLO_REF st;
    SELA_INIT_STRUCT_ROLO_REF(&st);
    // The init function leaves every array empty, so the heading is followed directly by the blank
    // line, and the irradiance prints as 0.00000000.
    EXPECT_EQ(Printed([&] { SELA_REPORT_PRINT_stROLO_REF(&st); }),
              std::string(" \n") + kRoloTitle + "\n \nROLO reference irradiance                      : 0.00000000\n \n");
}

TEST(SELA_REPORT_PRINT_stROLO_REF, PrintsOnlyTheRowsEveryArrayHolds)
{
    // With Ak cut to 5 and C to 9, the shortest array decides: 5 rows are printed, and row 4 is
    // the last before the blank line.
    stROLO_REF st = FilledRoloRef();
    st.pdROLO_Ak.resize(5);
    st.pdPoly_C.resize(9);
    const std::vector<std::string> vLines = Lines(Printed([&] { SELA_REPORT_PRINT_stROLO_REF(&st); }));
    ASSERT_EQ(vLines.size(), 1 + 1 + 5 + 1 + 1 + 1u);
    EXPECT_EQ(vLines[6].substr(0, 10), "0.41440000");
    EXPECT_EQ(vLines[7], " ");
}

TEST(SELA_REPORT_PRINT_stSELA_BASIC_OUTPUTS, PrintsTheRecordByteForByte)
{
    stSELA_BASIC_OUTPUTS st;
    st.pcLunObs_File = "ZEPH7_IMGR_20140513165320_v1.nc";
    st.dIrr_ROLO = 2.5;
    st.dEpoch_Time = 1400000000.0;
    st.pcChan_Name = "VIS06";
    st.dChan_Lambda = 0.635;
    st.dIrr_OBS = 2.4;
    st.dDC_OBS = 123456.75;
    st.dOffDC_OBS = -1.5;
    st.iNumPix_OBS = 321;
    st.dPixSA_OBS = 5.5e-11;
    st.dOverSamp_OBS = 1.0;
    // The file name and channel are printed as given. The DC and other values use 6 decimals, and
    // the solid angle uses exponent form.
    EXPECT_EQ(Printed([&] { SELA_REPORT_PRINT_stSELA_BASIC_OUTPUTS(&st); }),
              " \n"
              "Lunar Observation file                          : ZEPH7_IMGR_20140513165320_v1.nc\n"
              "ROLO Irradiance                                 : 2.500000\n"
              "Epoch time (seconds since 1970-01-01T00:00:00Z) : 1400000000.000000\n"
              "Channel name                                    : VIS06\n"
              "Channel central wavelength                      : 0.635000\n"
              "Observed irradiance     derived by the user     : 2.400000\n"
              "Integrated DC signal    derived by the user     : 123456.750000\n"
              "DC Offset               derived by the user     : -1.500000\n"
              "Total Number of pixels  derived by the user     : 321\n"
              "Pixel Solid Angle                               : 5.500000e-11\n"
              "Oversampling Factor                             : 1.000000\n"
              " \n");
}

TEST(SELA_REPORT_PRINT_stSELA_BASIC_OUTPUTS_IMGT, PrintsTheRecordByteForByte)
{
    stSELA_BASIC_OUTPUTS_IMGT st;
    // After initialisation only the irradiance and pixel count are set. The two fields left alone
    // print the init fill, -999.000000.
    SELA_INIT_STRUCT_SELA_BASIC_OUTPUTS_IMGT(&st);
    st.dIrr_OBS = 2.375;
    st.iNumPix_OBS = 318;
    EXPECT_EQ(Printed([&] { SELA_REPORT_PRINT_stSELA_BASIC_OUTPUTS_IMGT(&st); }),
              " \n"
              "Observed irradiance     derived in the imgt processing : 2.375000\n"
              "Integrated DC signal    derived in the imgt processing : -999.000000\n"
              "DC Offset               derived in the imgt processing : -999.000000\n"
              "Total Number of pixels  derived in the imgt processing : 318\n"
              " \n");
}
