// SELA_PERT.exe as a process on the workspace itself: a lunar observation
// file without its working copy, a folder that is not a workspace, a umask
// that takes the owner's write bit.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "SELA_REPORT_PERT.h"
#include "console_capture.h"
#include "driver_workspace.h"

using namespace sela_test;

namespace {

const std::string kChannelsLine = ConsoleLine("SELA_INPUT_READ_CHANS", "Total number of channels to calibrate:  2");

std::string CountLine(int iFiles)
{
    char c[96];
    std::snprintf(c, sizeof c, "Number of lunar observation files for the perturbation analysis: %4i", iFiles);
    return ConsoleLine("main_PERT", c);
}

// The help a command line gets: 1 the command help, 2 the directory help too.
std::vector<std::string> HelpLines(int iHelp)
{
    return Lines(Printed([iHelp] {
        SELA_REPORT_PRINT_COMMAND_HELP_PERT();
        if (iHelp == 2) SELA_REPORT_PRINT_DIRECTORY_HELP_PERT();
    }));
}

}  // namespace

// A lunar observation file that the listing would take from data_SELA but
// that has no working copy: the run names each such file and stops before
// anything is written.
struct MissingCopyCase {
    const char *pcName;
    std::function<void(DriverWorkspace &)> prepare;
    std::vector<std::string> vMissing;  // names, in the order of their lines
    int iListed;                        // working copies listed
};

inline void PrintTo(const MissingCopyCase &c, std::ostream *os) { *os << c.pcName; }

class MissingCopies : public DriverRunTest, public testing::WithParamInterface<MissingCopyCase> {};

TEST_P(MissingCopies, NameEachFileAndStopBeforeAnythingIsWritten)
{
    const MissingCopyCase &c = GetParam();
    c.prepare(ws);
    snapBefore = ws.Unperturbed();
    const Snapshot snapWork = WorkingSet(ws);
    const RunResult r = Run({kSat, "SAT_POS", "100", "7"});
    EXPECT_EQ(r.iStatus, 1);
    std::vector<std::string> vExpected = {kChannelsLine, CountLine(c.iListed)};
    for (const std::string &sName : c.vMissing) {
        vExpected.push_back(ConsoleLine("main_PERT", "The lunar observation file ./data/" + sName +
                                                         " has no working copy: copy it into ./data_PERT/"));
        vExpected.push_back(
            ConsoleLine("main_PERT", "File ./data_PERT/" + sName + ": No such file or directory"));
    }
    EXPECT_EQ(MaskedLines(r.sOut), vExpected);
    EXPECT_TRUE(WorkingSet(ws) == snapWork) << "a working copy or table was written";
    EXPECT_EQ(ws.LinkSet(), "SELA");
    EXPECT_EQ(ws.AppRecord(), "");
}

INSTANTIATE_TEST_SUITE_P(
    main_PERT, MissingCopies,
    testing::Values(
        MissingCopyCase{"middle_file",
                        [](DriverWorkspace &w) { fs::remove(w / "data_PERT" / kObsNames[1]); },
                        {kObsNames[1]},
                        2},
        MissingCopyCase{"first_and_last_in_byte_order",
                        [](DriverWorkspace &w) {
                            fs::remove(w / "data_PERT" / kObsNames[2]);
                            fs::remove(w / "data_PERT" / kObsNames[0]);
                        },
                        {kObsNames[0], kObsNames[2]},
                        1},
        // A fourth unperturbed file, its name of the listing's length.
        MissingCopyCase{"new_unperturbed_file",
                        [](DriverWorkspace &w) {
                            fs::copy_file(w / "data_SELA" / kObsNames[0], w / "data_SELA/ZEPH7_20140813000000_L1.nc");
                        },
                        {"ZEPH7_20140813000000_L1.nc"},
                        3}),
    [](const testing::TestParamInfo<MissingCopyCase> &info) { return std::string(info.param.pcName); });

// Controls: an unperturbed entry that the listing would not take with the
// working copies (another satellite's, a name of another length) needs no
// working copy; the run completes.
TEST_F(DriverRunTest, UnperturbedFilesTheListingWouldNotTakeNeedNoWorkingCopy)
{
    WriteFile(ws / "data_SELA/OTHER_20140513165320_L1.nc", "another satellite's");
    WriteFile(ws / "data_SELA" / (kObsNames[0] + ".bak"), "a user's copy");
    snapBefore = ws.Unperturbed();
    const RunResult r = Run({kSat, "SAT_POS", "1", "7"});
    EXPECT_EQ(r.iStatus, 0) << r.sOut;
    EXPECT_EQ(MaskedLines(r.sOut), (std::vector<std::string>{kChannelsLine, CountLine(3)}));
}

namespace {

// Every entry below a folder, links not followed: its type, its permission
// bits, and a link's target or a file's bytes.
std::map<std::string, std::string> Entries(const fs::path &dir)
{
    std::map<std::string, std::string> m;
    for (const auto &e : fs::recursive_directory_iterator(dir)) {
        struct stat st {};
        if (lstat(e.path().c_str(), &st) != 0) {
            m[e.path().string()] = "(gone)";
            continue;
        }
        std::string s = std::to_string(st.st_mode);
        if (S_ISLNK(st.st_mode)) s += " -> " + fs::read_symlink(e.path()).string();
        if (S_ISREG(st.st_mode)) s += " " + ReadFile(e.path());
        m[fs::relative(e.path(), dir).string()] = s;
    }
    return m;
}

}  // namespace

// A folder that is not a workspace (none of data_SELA, SRFs_SELA,
// results_SELA) with a user's own link data, folder results and file: every
// command line leaves it byte for byte as it was; a help request gets its
// help, a run a line saying where it is.
struct NotAWorkspaceCase {
    const char *pcName;
    std::vector<std::string> vArgs;
    int iHelp;  // 0: the run's line
};

inline void PrintTo(const NotAWorkspaceCase &c, std::ostream *os) { *os << c.pcName; }

class NotAWorkspace : public testing::TestWithParam<NotAWorkspaceCase> {};

TEST_P(NotAWorkspace, IsNeverWritten)
{
    DriverWorkspace ws;
    for (const char *pcDir : {"data_SELA", "data_PERT", "SRFs_SELA", "SRFs_PERT", "results_SELA", "results_PERT",
                              "CSPICE_kernels"})
        fs::remove_all(ws / pcDir);
    fs::create_directory(ws / "mydata");
    WriteFile(ws / "mydata/ZEPH7_20140513165320_L1.nc", "the user's data");
    fs::create_directory_symlink("mydata", ws / "data");
    fs::create_directory(ws / "results");
    WriteFile(ws / "results/table.txt", "the user's results");
    WriteFile(ws / "notes.txt", "the user's notes");
    const auto before = Entries(ws.Root());

    const RunResult r = ws.Run(GetParam().vArgs);
    EXPECT_EQ(r.iStatus, 1);
    const std::vector<std::string> vExpected =
        GetParam().iHelp > 0
            ? HelpLines(GetParam().iHelp)
            : std::vector<std::string>{ConsoleLine("main_PERT",
                                                   "This folder is not a workspace of SELA_PERT.exe: none of "
                                                   "data_SELA, SRFs_SELA, results_SELA is here")};
    EXPECT_EQ(MaskedLines(r.sOut), vExpected);
    EXPECT_EQ(Entries(ws.Root()), before);
    EXPECT_EQ(ws.AppRecord(), "");
}

INSTANTIATE_TEST_SUITE_P(
    main_PERT, NotAWorkspace,
    testing::Values(NotAWorkspaceCase{"help", {"--help"}, 2},
                    NotAWorkspaceCase{"no_argument", {}, 1},
                    NotAWorkspaceCase{"three_arguments", {kSat, "SAT_POS", "1"}, 1},
                    NotAWorkspaceCase{"five_arguments", {kSat, "SAT_POS", "1", "7", "x"}, 1},
                    NotAWorkspaceCase{"run", {kSat, "SAT_POS", "1", "7"}, 0},
                    // Refused for the folder before its arguments are read.
                    NotAWorkspaceCase{"run_with_bad_run_number", {kSat, "SAT_POS", "1", "abc"}, 0}),
    [](const testing::TestParamInfo<NotAWorkspaceCase> &info) { return std::string(info.param.pcName); });

// Control: one of the three unperturbed folders makes a workspace, whose
// links a help request puts on the unperturbed set.
TEST(NotAWorkspace, OneUnperturbedFolderMakesAWorkspace)
{
    DriverWorkspace ws;
    for (const char *pcDir : {"data_SELA", "SRFs_SELA"}) fs::remove_all(ws / pcDir);
    const RunResult r = ws.Run({"--help"});
    EXPECT_EQ(r.iStatus, 1);
    EXPECT_EQ(MaskedLines(r.sOut), HelpLines(2));
    EXPECT_EQ(ws.LinkSet(), "SELA");
    EXPECT_TRUE(fs::is_regular_file(ws / ".SELA_PERT.lock"));
}

// A user whose umask takes the owner's write bit: the lock file the first
// run makes still lets every later run in, and stays the owner's to read and
// write.
TEST_F(DriverRunTest, UmaskWithoutTheOwnersWriteBitLeavesTheWorkspaceUsable)
{
    if (!ws.DropRights()) GTEST_SKIP() << "running as root, and no unprivileged user to run the driver as";
    ws.SetUmask(0277);
    // The application's sanity check files are appended to after they are
    // made: it sets its own umask.
    ws.Scenario("umask 022\n" + NormalScenario());
    for (const char *pcRun : {"7", "8", "7"}) {
        const RunResult r = Run({kSat, "SAT_POS", "1", pcRun});
        EXPECT_EQ(r.iStatus, 0) << "run " << pcRun << ": " << r.sOut;
        EXPECT_EQ(MaskedLines(r.sOut), (std::vector<std::string>{kChannelsLine, CountLine(3)})) << pcRun;
        EXPECT_EQ(ws.LinkSet(), "SELA");
    }
    EXPECT_EQ(fs::symlink_status(ws / ".SELA_PERT.lock").permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_TRUE(fs::exists(Results("PERT_run_SAT_POS_ZEPH7_CH2_0008.txt")));
}
