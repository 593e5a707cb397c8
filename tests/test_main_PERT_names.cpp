// The names that become parts of file names: the file names a run forms
// (SELA_PERT_NAMES) and the driver's refusals, before anything is written
// and before the application runs, of names that cannot be part of a file
// name or that make a file name longer than the results folder allows.
#include <gtest/gtest.h>
#include <netcdf.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "SELA_APP_RESULTS.h"
#include "SELA_PERT_NAMES.h"
#include "SELA_REPORT_PERT.h"
#include "console_capture.h"
#include "driver_workspace.h"

using namespace sela_test;

namespace {

stPERT_Run RunOf(const std::string &sMode, int iRun, const std::vector<std::string> &vChans)
{
    stPERT_Run stRun;
    stRun.pcSat_Name = "ZEPH7";
    stRun.pcPERT_Mode = sMode;
    stRun.iPERT_Run = iRun;
    stRun.stList_Chans.pcSat = "ZEPH7";
    stRun.stList_Chans.pcInstr = "INS";
    for (const std::string &sChan : vChans) {
        stChannel stChan;
        stChan.pcChan_Name = sChan;
        stRun.stList_Chans.ppstChannel.push_back(stChan);
    }
    return stRun;
}

}  // namespace

TEST(SELA_PERT_FILE_NAMES, EveryNameTheRunFormsTemporaryNamesIncluded)
{
    EXPECT_EQ(SELA_PERT_FILE_NAMES(RunOf("SAT_POS", 7, {"CH1", "VIS041"})),
              (std::vector<std::string>{"PERT_run_SAT_POS_ZEPH7_CH1_0007.txt",
                                        ".tmp_PERT_run_SAT_POS_ZEPH7_CH1_0007.txt", "sanity_check_ZEPH7+INS+CH1.info",
                                        "PERT_run_SAT_POS_ZEPH7_VIS041_0007.txt",
                                        ".tmp_PERT_run_SAT_POS_ZEPH7_VIS041_0007.txt",
                                        "sanity_check_ZEPH7+INS+VIS041.info", "SELA_ROLO_results,ZEPH7+INS.nc",
                                        ".tmp_SELA_ROLO_results_ZEPH7+INS.nc"}));
    // A reference run, a run number of more than four digits, no channel.
    EXPECT_EQ(SELA_PERT_FILE_NAMES(RunOf("xSRF_SHIFT", -1, {"C"}))[1], ".tmp_PERT_run_xSRF_SHIFT_ZEPH7_C_SELA.txt");
    EXPECT_EQ(SELA_PERT_FILE_NAMES(RunOf("SAT_POS", 123456, {"C"}))[0], "PERT_run_SAT_POS_ZEPH7_C_123456.txt");
    EXPECT_EQ(SELA_PERT_FILE_NAMES(RunOf("SAT_POS", 7, {})).size(), 2u);
    EXPECT_EQ(SELA_PERT_SHORTEST_RUN_FILE_NAME(RunOf("SAT_POS", 7, {})), "PERT_run_SAT_POS_ZEPH7_x_0007.txt");
}

TEST(SELA_PERT_FILE_NAMES, TheResultsFileIsTheStandInsOwn)
{
    const std::vector<std::string> vNames = SELA_PERT_FILE_NAMES(RunOf("SAT_POS", 7, {}));
    EXPECT_EQ("./results/" + vNames[0], SELA_APP_RESULTS_PATH("ZEPH7", "INS"));
}

TEST(SELA_PERT_NAME_MAX, TheFoldersLimitOrNameMax)
{
    // The file systems a test folder lies on (ext4, xfs, btrfs, tmpfs,
    // overlay) all allow 255 bytes; another one is not known here.
    const std::string sDir = testing::TempDir();
    struct statfs stFs {};
    ASSERT_EQ(statfs(sDir.c_str(), &stFs), 0);
    const std::set<long> sKnown = {0xEF53 /* ext4 */, 0x58465342 /* xfs */, static_cast<long>(0x9123683E) /* btrfs */,
                                   0x01021994 /* tmpfs */, 0x794C7630 /* overlay */};
    if (sKnown.count(static_cast<long>(stFs.f_type)) == 0)
        GTEST_SKIP() << "the test folder's file system is not one whose limit is known here";
    EXPECT_EQ(SELA_PERT_NAME_MAX(sDir.c_str()), 255u);
    // A folder that cannot be examined: NAME_MAX, 255 on Linux.
    EXPECT_EQ(SELA_PERT_NAME_MAX("/nonexistent folder/"), 255u);
}

namespace {

// Sets element iIndex of channel_id in the SRF file at p.
void SetChannelId(const fs::path &p, std::size_t iIndex, const std::string &sId)
{
    int iNC = -1, iVar = -1;
    ASSERT_EQ(nc_open(p.c_str(), NC_WRITE, &iNC), NC_NOERR);
    ASSERT_EQ(nc_inq_varid(iNC, "channel_id", &iVar), NC_NOERR);
    const char *pcId = sId.c_str();
    const std::size_t iStart[1] = {iIndex};
    ASSERT_EQ(nc_put_var1_string(iNC, iVar, iStart, &pcId), NC_NOERR);
    ASSERT_EQ(nc_close(iNC), NC_NOERR);
}

// The lines of a console message as printed (a message holding a newline
// makes two lines).
std::vector<std::string> LinesOf(const std::string &sRoutine, const std::string &sMessage)
{
    return Lines(ConsoleLine(sRoutine, sMessage));
}

std::vector<std::string> HelpLines()
{
    StdoutCapture capture;
    SELA_REPORT_PRINT_COMMAND_HELP_PERT();
    return Lines(capture.Take());
}

const std::string kChannels = ConsoleLine("SELA_INPUT_READ_CHANS", "Total number of channels to calibrate:  2");
const std::string kFolder = "./results_PERT/";

// What a case has at hand to form its command line and its lines.
struct NameContext {
    DriverWorkspace &ws;
    std::size_t iLimit;  // the file-name limit of results_PERT
};

struct NameCase {
    const char *pcLabel;
    // Prepares the workspace and gives the arguments.
    std::function<std::vector<std::string>(const NameContext &)> fArgs;
    std::function<std::vector<std::string>(const NameContext &)> fLines;
};

inline void PrintTo(const NameCase &c, std::ostream *os) { *os << c.pcLabel; }

std::vector<std::string> Joined(std::vector<std::string> vLines, const std::vector<std::string> &vMore)
{
    vLines.insert(vLines.end(), vMore.begin(), vMore.end());
    return vLines;
}

std::string LengthLine(const std::string &sName, std::size_t iLimit)
{
    return ConsoleLine("main_PERT", "The file name " + sName + " has " + std::to_string(sName.size()) +
                                        " characters, beyond the limit of " + std::to_string(iLimit) +
                                        " of the folder " + kFolder);
}

// A command line refused with its one message (split where it holds a
// newline) and the command help.
NameCase CommandCase(const char *pcLabel, std::vector<std::string> vArgs, std::string sMessage)
{
    return NameCase{pcLabel, [vArgs](const NameContext &) { return vArgs; },
                    [sMessage](const NameContext &) { return Joined(LinesOf("main_PERT", sMessage), HelpLines()); }};
}

// A command line refused with its two messages and the command help.
NameCase CommandCase2(const char *pcLabel, std::vector<std::string> vArgs, std::string sFirst, std::string sSecond)
{
    return NameCase{pcLabel, [vArgs](const NameContext &) { return vArgs; }, [sFirst, sSecond](const NameContext &) {
                        return Joined({ConsoleLine("main_PERT", sFirst), ConsoleLine("main_PERT", sSecond)},
                                      HelpLines());
                    }};
}

const std::string kComma =
    "Only the results file of the SELA application may hold a ',' in ./results_PERT/: the driver finds it by ',' "
    "and SAT_NAME";

// The line of a PERT run file name too long for results_PERT: the shortest
// name is the final name; its temporary name is 5 characters longer.
std::string TooLongLine(std::size_t iSat, std::size_t iMode, std::size_t iLimit)
{
    return ConsoleLine("main_PERT", "With this SAT_NAME (" + std::to_string(iSat) + " characters) and PERT_MODE (" +
                                        std::to_string(iMode) + " characters), the PERT run file names would have "
                                        "at least " + std::to_string(iSat + iMode + 21) +
                                        " characters, beyond the " + std::to_string(iLimit - 5) +
                                        " that the folder ./results_PERT/ allows them (its limit of " +
                                        std::to_string(iLimit) + ", less 5 for their temporary names)");
}

// A PERT_MODE whose shortest PERT run file name (SAT_NAME ZEPH7, a channel of
// one character, RUN_NUM 7) has iLength characters.
std::string ModeFor(std::size_t iLength) { return "SAT_POS" + std::string(iLength - 31 - 7, 'm'); }

// A 300-character channel id: within the readers' limit, beyond the file
// system's.
const std::string kLong_Id = "CH" + std::string(298, 'L');

}  // namespace

class DriverNames : public DriverRunTest, public testing::WithParamInterface<NameCase> {};

TEST_P(DriverNames, RefusedBeforeAnythingIsWrittenOrTheApplicationRuns)
{
    const long lLimit = pathconf((ws / "results_PERT").c_str(), _PC_NAME_MAX);
    ASSERT_GT(lLimit, 40);
    const NameContext stCtx{ws, static_cast<std::size_t>(lLimit)};
    const std::vector<std::string> vArgs = GetParam().fArgs(stCtx);
    snapBefore = ws.Unperturbed();
    const Snapshot snapData = TakeSnapshot(ws / "data_PERT");
    const Snapshot snapSrf = TakeSnapshot(ws / "SRFs_PERT");
    const Snapshot snapResults = TakeSnapshot(ws / "results_PERT");

    const RunResult r = Run(vArgs);
    EXPECT_EQ(r.iStatus, 1);
    EXPECT_EQ(MaskedLines(r.sOut), GetParam().fLines(stCtx));
    EXPECT_EQ(ws.AppRecord(), "") << "the application must not run";
    EXPECT_EQ(ws.LinkSet(), "SELA");
    EXPECT_TRUE(TakeSnapshot(ws / "data_PERT") == snapData);
    EXPECT_TRUE(TakeSnapshot(ws / "SRFs_PERT") == snapSrf);
    EXPECT_TRUE(TakeSnapshot(ws / "results_PERT") == snapResults);
}

INSTANTIATE_TEST_SUITE_P(
    main_PERT, DriverNames,
    testing::Values(
        // Control characters in the names of the command line.
        CommandCase("pert_mode_newline", {kSat, "SAT_POS\nx", "1", "7"},
                    "PERT_MODE cannot be part of a file name: SAT_POS\nx"),
        CommandCase("pert_mode_tab", {kSat, "SAT_POS\t", "1", "7"},
                    "PERT_MODE cannot be part of a file name: SAT_POS\t"),
        CommandCase("sat_name_escape", {"ZEPH7\x1b", "SAT_POS", "1", "7"},
                    "SAT_NAME cannot be part of a file name: ZEPH7\x1b"),
        CommandCase("sat_name_dot_dot", {"..", "SAT_POS", "1", "7"}, "SAT_NAME cannot be part of a file name: .."),
        // A PERT_MODE whose shortest PERT run file name is one character
        // too long: refused with the command line.
        NameCase{"pert_mode_too_long_alone",
                 [](const NameContext &c) {
                     return std::vector<std::string>{kSat, ModeFor(c.iLimit + 1), "1", "7"};
                 },
                 [](const NameContext &c) {
                     return Joined(
                         {ConsoleLine("main_PERT", "PERT_MODE cannot be part of a file name: " + ModeFor(c.iLimit + 1)),
                          TooLongLine(5, ModeFor(c.iLimit + 1).size(), c.iLimit)},
                         HelpLines());
                 }},
        // A SAT_NAME of 240 characters with a short PERT_MODE: SAT_NAME is
        // the name too long.
        NameCase{"sat_name_of_240_characters",
                 [](const NameContext &) {
                     return std::vector<std::string>{std::string(240, 'Z'), "SAT_POS", "1", "7"};
                 },
                 [](const NameContext &c) {
                     return Joined({ConsoleLine("main_PERT",
                                                "SAT_NAME cannot be part of a file name: " + std::string(240, 'Z')),
                                    TooLongLine(240, 7, c.iLimit)},
                                   HelpLines());
                 }},
        // A ',' in a name of a PERT run file: only the results file holds
        // one in results_PERT.
        CommandCase2("pert_mode_comma", {kSat, "SAT_POS,ZEPH7", "500", "5"},
                     "PERT_MODE cannot be part of a file name: SAT_POS,ZEPH7", kComma),
        CommandCase2("sat_name_comma", {"A,ZEPH7", "SAT_POS", "1", "7"},
                     "SAT_NAME cannot be part of a file name: A,ZEPH7", kComma),
        NameCase{"channel_id_comma",
                 [](const NameContext &c) {
                     SetChannelId(c.ws / "SRFs_SELA" / kSrfName, 1, "X,ZEPH7");
                     SetChannelId(c.ws / "SRFs_PERT" / kSrfName, 1, "X,ZEPH7");
                     return std::vector<std::string>{kSat, "SAT_POS", "1", "7"};
                 },
                 [](const NameContext &) {
                     return std::vector<std::string>{
                         kChannels,
                         ConsoleLine("main_PERT", "The channel name X,ZEPH7 of the SRF file cannot be part of a file "
                                                  "name"),
                         ConsoleLine("main_PERT", kComma)};
                 }},
        // One that fits with a channel name of one character but not with
        // CH1: refused once the SRF file is read, by the temporary name of
        // the table.
        NameCase{"pert_mode_too_long_with_the_channels",
                 [](const NameContext &c) {
                     return std::vector<std::string>{kSat, ModeFor(c.iLimit), "1", "7"};
                 },
                 [](const NameContext &c) {
                     return std::vector<std::string>{
                         kChannels, LengthLine(".tmp_PERT_run_" + ModeFor(c.iLimit) + "_ZEPH7_CH1_0007.txt", c.iLimit)};
                 }},
        // A channel id within the readers' limit, beyond the folder's.
        NameCase{"channel_id_of_300_characters",
                 [](const NameContext &c) {
                     SetChannelId(c.ws / "SRFs_SELA" / kSrfName, 1, kLong_Id);
                     SetChannelId(c.ws / "SRFs_PERT" / kSrfName, 1, kLong_Id);
                     return std::vector<std::string>{kSat, "SRF_SHIFT", "1", "-3"};
                 },
                 [](const NameContext &c) {
                     return std::vector<std::string>{
                         kChannels, LengthLine(".tmp_PERT_run_SRF_SHIFT_ZEPH7_" + kLong_Id + "_SELA.txt", c.iLimit)};
                 }},
        // A channel id holding a newline: the reader refuses it.
        NameCase{"channel_id_newline",
                 [](const NameContext &c) {
                     SetChannelId(c.ws / "SRFs_SELA" / kSrfName, 0, "CH\n1");
                     SetChannelId(c.ws / "SRFs_PERT" / kSrfName, 0, "CH\n1");
                     return std::vector<std::string>{kSat, "SAT_POS", "1", "7"};
                 },
                 [](const NameContext &) {
                     return Joined(Joined({kChannels}, LinesOf("SELA_INPUT_READ_CHANS",
                                                                "The channel name of the SRF file cannot name a "
                                                                "file: CH\n1")),
                                   {ConsoleLine("SELA_INPUT_READ_CHANS",
                                                "File ./SRFs/SRF,ZEPH7+INS_v1.nc: the channel_id at index 0 cannot "
                                                "be part of a file name (it holds a /, a control character, or is . "
                                                "or ..)"),
                                    ConsoleLine("main_PERT", "Problem in the reading of the SRF file")});
                 }},
        // An instrument name that the SRF file's own name holds, but that
        // makes the temporary name of the stand-in's results file too long
        // (the longest of the names, before the sanity check files').
        NameCase{"instrument_name_too_long_for_the_results_file",
                 [](const NameContext &c) {
                     const std::string sInstr(c.iLimit - 25, 'I');
                     const std::string sSrf = "SRF,ZEPH7+" + sInstr + "_v1.nc";
                     for (const char *pcDir : {"SRFs_SELA", "SRFs_PERT"})
                         fs::rename(c.ws / pcDir / kSrfName, c.ws / pcDir / sSrf);
                     return std::vector<std::string>{kSat, "SAT_POS", "1", "7"};
                 },
                 [](const NameContext &c) {
                     return std::vector<std::string>{
                         kChannels,
                         LengthLine(".tmp_SELA_ROLO_results_ZEPH7+" + std::string(c.iLimit - 25, 'I') + ".nc",
                                    c.iLimit)};
                 }}),
    [](const testing::TestParamInfo<NameCase> &info) { return std::string(info.param.pcLabel); });

// The longest names that fit run in full and print no line of their own.
TEST_F(DriverRunTest, NamesAtTheLimitRunInFull)
{
    const long lLimit = pathconf((ws / "results_PERT").c_str(), _PC_NAME_MAX);
    ASSERT_GT(lLimit, 40);
    const std::size_t iLimit = static_cast<std::size_t>(lLimit);
    // .tmp_PERT_run_<mode>_ZEPH7_CH1_0007.txt of exactly the limit.
    const std::string sMode = "SAT_POS" + std::string(iLimit - 33 - 7, 'm');
    const RunResult r = Run({kSat, sMode, "1", "7"});
    EXPECT_EQ(r.iStatus, 0) << r.sOut;
    EXPECT_EQ(MaskedLines(r.sOut),
              (std::vector<std::string>{kChannels, ConsoleLine("main_PERT",
                                                               "Number of lunar observation files for the perturbation "
                                                               "analysis:    3")}));
    EXPECT_TRUE(fs::exists(Results("PERT_run_" + sMode + "_ZEPH7_CH1_0007.txt")));
    EXPECT_TRUE(fs::exists(Results("PERT_run_" + sMode + "_ZEPH7_CH2_0007.txt")));
}
