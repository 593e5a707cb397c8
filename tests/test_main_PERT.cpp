// SELA_PERT.exe as a process: command line, stops and their lines, exit
// statuses and where the links stand, the start of the application.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "SELA_REPORT_PERT.h"
#include "console_capture.h"
#include "driver_workspace.h"
#include "misc.h"

using namespace sela_test;

namespace {

// Builds the help text a case expects by capturing what the report functions print, instead of
// copying it into the tests. A change to the help wording therefore changes the expected lines and
// the driver's output together.
std::vector<std::string> HelpLines(bool bDirectory)
{
    // The capture has to exist before the print calls below. Take returns everything printed since
    // the capture was made.
    StdoutCapture capture;
    SELA_REPORT_PRINT_COMMAND_HELP_PERT();
    // Directory help only ever comes after command help. This matches iHelp 2 and a help request
    // refused by the lock or a link fault.
    if (bDirectory) SELA_REPORT_PRINT_DIRECTORY_HELP_PERT();
    // Lines splits the captured text, so the result compares directly with MaskedLines of the
    // driver's output.
    return Lines(capture.Take());
}

// The line the SRF reader prints for the default two-channel SRF file. It comes first in every run
// that gets as far as reading the channels.
const std::string kChannelsLine = ConsoleLine("SELA_INPUT_READ_CHANS", "Total number of channels to calibrate:  2");
// The count line for the three observation files of the default workspace. It always follows
// kChannelsLine, and any later stop's lines come after these two.
const std::string kCountLine =
    ConsoleLine("main_PERT", "Number of lunar observation files for the perturbation analysis:    3");

}  // namespace

// A single refusal of the command line. The driver should print pcMessage (if any), then the help
// that iHelp selects, and exit with status 1.
struct CommandLineCase {
    const char *pcName;
    std::vector<std::string> vArgs;
    int iHelp;  // 1 command help, 2 command and directory help, 0 neither
    const char *pcMessage;  // the driver's line ("" for none), before any help
};

// gtest prints a parameter through this when a case fails. The case's short name then appears
// instead of a dump of its bytes.
inline void PrintTo(const CommandLineCase &c, std::ostream *os) { *os << c.pcName; }

// Joins the run fixture with the case list, so each case gets a fresh workspace.
class CommandLine : public DriverRunTest, public testing::WithParamInterface<CommandLineCase> {};

TEST_P(CommandLine, StopsWithItsLinesAndStatusOneAfterResettingTheLinks)
{
    const CommandLineCase &c = GetParam();
    // Takes a snapshot of data_PERT before the run. Comparing it afterwards shows that a refused
    // command line writes no observation working copy.
    const Snapshot snapWork = TakeSnapshot(ws / "data_PERT");
    const RunResult r = Run(c.vArgs);
    EXPECT_EQ(r.iStatus, 1);
    std::vector<std::string> vExpected;
    // An empty pcMessage means the refusal prints only help. When there is a message, the driver's
    // line always comes before the help.
    if (std::string(c.pcMessage) != "") vExpected.push_back(ConsoleLine("main_PERT", c.pcMessage));
    if (c.iHelp > 0) {
        const std::vector<std::string> vHelp = HelpLines(c.iHelp == 2);
        vExpected.insert(vExpected.end(), vHelp.begin(), vHelp.end());
    }
    EXPECT_EQ(MaskedLines(r.sOut), vExpected);
    // Even a refused command line leaves the links on the unperturbed set. They are reset before
    // the arguments are judged, so a stop cannot leave them on the working copies.
    EXPECT_EQ(ws.LinkSet(), "SELA");
    // An empty record means the fake application never started.
    EXPECT_EQ(ws.AppRecord(), "") << "the application must not run";
    EXPECT_TRUE(TakeSnapshot(ws / "data_PERT") == snapWork) << "no working copy is written";
}

// Taken together, the cases fix the order of checks: argument count, then "--help" anywhere in an
// argument, then RUN_NUM, then PERT_MODE as a file name, then the mode name, then whether PERT_ARG
// is a number, then whether it is finite, and last the sampling step unless RUN_NUM is -1.
// Refusals of the mode or the sampling step print no help. The others print command help.
INSTANTIATE_TEST_SUITE_P(
    main_PERT, CommandLine,
    testing::Values(CommandLineCase{"none", {}, 1, ""},
                    CommandLineCase{"five", {"ZEPH7", "SAT_POS", "1", "7", "extra"}, 1, ""},
                    CommandLineCase{"help_alone", {"--help"}, 2, ""},
                    // The count is checked before "--help" is looked for.
                    CommandLineCase{"help_with_five", {"--help", "SAT_POS", "1", "7", "extra"}, 1, ""},
                    CommandLineCase{"help_with_two", {"--help", "SAT_POS"}, 2, ""},
                    CommandLineCase{"help_inside", {"x--helpx", "SAT_POS", "1", "7"}, 2, ""},
                    CommandLineCase{"one", {"ZEPH7"}, 1, ""},
                    CommandLineCase{"two", {"ZEPH7", "SAT_POS"}, 1, ""},
                    CommandLineCase{"three", {"ZEPH7", "SAT_POS", "1"}, 1, ""},
                    CommandLineCase{"lower_case_mode", {"ZEPH7", "srf_shift", "1", "7"}, 0,
                                    "No perturbation mode defined as srf_shift"},
                    CommandLineCase{"sampling_step_zero", {"ZEPH7", "SRF_SAMPLING", "0.5", "7"}, 0,
                                    "The SRF sampling step must be a non-zero int, not 0.5"},
                    CommandLineCase{"sampling_step_beyond_int", {"ZEPH7", "SRF_SAMPLING", "3e9", "0"}, 0,
                                    "The SRF sampling step must be a non-zero int, not 3e9"},
                    CommandLineCase{"sampling_step_nan", {"ZEPH7", "SRF_SAMPLING", "nan", "0"}, 0,
                                    "The SRF sampling step must be a non-zero int, not nan"},
                    CommandLineCase{"run_num_above_int", {"ZEPH7", "SAT_POS", "1", "2147483648"}, 1,
                                    "RUN_NUM is outside the range of an int: 2147483648"},
                    CommandLineCase{"run_num_below_int", {"ZEPH7", "SAT_POS", "1", "-2147483649"}, 1,
                                    "RUN_NUM is outside the range of an int: -2147483649"},
                    // atoi would wrap this one to 1.
                    CommandLineCase{"run_num_wraps_to_one", {"ZEPH7", "SAT_POS", "1", "4294967297"}, 1,
                                    "RUN_NUM is outside the range of an int: 4294967297"},
                    CommandLineCase{"run_num_beyond_long", {"ZEPH7", "SAT_POS", "1", "99999999999999999999"}, 1,
                                    "RUN_NUM is outside the range of an int: 99999999999999999999"},
                    // RUN_NUM is checked as it is parsed, before the mode.
                    CommandLineCase{"run_num_before_mode", {"ZEPH7", "bogus", "nan", " 2147483648x"}, 1,
                                    "RUN_NUM is outside the range of an int:  2147483648x"},
                    CommandLineCase{"pert_arg_nan", {"ZEPH7", "SAT_POS", "nan", "1"}, 1,
                                    "PERT_ARG is not a finite number: nan"},
                    CommandLineCase{"pert_arg_inf", {"ZEPH7", "SRF_SHIFT", "inf", "1"}, 1,
                                    "PERT_ARG is not a finite number: inf"},
                    CommandLineCase{"pert_arg_minus_inf", {"ZEPH7", "SRF_SHAPE", "-inf", "-1"}, 1,
                                    "PERT_ARG is not a finite number: -inf"},
                    CommandLineCase{"pert_arg_overflow", {"ZEPH7", "SAT_POS", "1e999", "1"}, 1,
                                    "PERT_ARG is not a finite number: 1e999"},
                    // A reference run does not refuse the sampling step, but
                    // still refuses a PERT_ARG that is not finite.
                    CommandLineCase{"sampling_reference_nan", {"ZEPH7", "SRF_SAMPLING", "nan", "-1"}, 1,
                                    "PERT_ARG is not a finite number: nan"},
                    // The mode is refused before PERT_ARG is looked at.
                    CommandLineCase{"mode_before_pert_arg", {"ZEPH7", "bogus", "nan", "1"}, 0,
                                    "No perturbation mode defined as bogus"},
                    // PERT_MODE becomes part of the PERT run file names: one
                    // that would lead out of results_PERT is refused, whatever
                    // mode key it holds, before the mode is looked for.
                    CommandLineCase{"pert_mode_path", {"ZEPH7", "SAT_POS/../../data_SELA/x", "500", "-1"}, 1,
                                    "PERT_MODE cannot be part of a file name: SAT_POS/../../data_SELA/x"},
                    CommandLineCase{"pert_mode_trailing_slash", {"ZEPH7", "SRF_SHIFT/", "1", "1"}, 1,
                                    "PERT_MODE cannot be part of a file name: SRF_SHIFT/"},
                    CommandLineCase{"pert_mode_dot_dot", {"ZEPH7", "..", "1", "1"}, 1,
                                    "PERT_MODE cannot be part of a file name: .."},
                    CommandLineCase{"pert_mode_dot", {"ZEPH7", ".", "1", "1"}, 1,
                                    "PERT_MODE cannot be part of a file name: ."},
                    // RUN_NUM is still checked first.
                    CommandLineCase{"pert_mode_after_run_num", {"ZEPH7", "SAT_POS/x", "1", "2147483648"}, 1,
                                    "RUN_NUM is outside the range of an int: 2147483648"},
                    // No leading number at all: refused, never read as 0.
                    CommandLineCase{"run_num_letters", {"ZEPH7", "SAT_POS", "1", "abc"}, 1,
                                    "RUN_NUM is not a number: abc"},
                    CommandLineCase{"run_num_empty", {"ZEPH7", "SAT_POS", "1", ""}, 1, "RUN_NUM is not a number: "},
                    CommandLineCase{"run_num_sign_alone", {"ZEPH7", "SAT_POS", "1", "-"}, 1,
                                    "RUN_NUM is not a number: -"},
                    CommandLineCase{"run_num_blank", {"ZEPH7", "SAT_POS", "1", " "}, 1, "RUN_NUM is not a number:  "},
                    CommandLineCase{"run_num_decimal_point_first", {"ZEPH7", "SAT_POS", "1", ".5"}, 1,
                                    "RUN_NUM is not a number: .5"},
                    CommandLineCase{"run_num_before_pert_mode", {"ZEPH7", "bogus/x", "abc", "x1"}, 1,
                                    "RUN_NUM is not a number: x1"},
                    CommandLineCase{"pert_arg_letters", {"ZEPH7", "SAT_POS", "abc", "1"}, 1,
                                    "PERT_ARG is not a number: abc"},
                    CommandLineCase{"pert_arg_empty", {"ZEPH7", "SRF_SHIFT", "", "1"}, 1,
                                    "PERT_ARG is not a number: "},
                    CommandLineCase{"pert_arg_sign_alone", {"ZEPH7", "SRF_SHAPE", "-", "1"}, 1,
                                    "PERT_ARG is not a number: -"},
                    CommandLineCase{"pert_arg_blank", {"ZEPH7", "SAT_POS", " ", "1"}, 1,
                                    "PERT_ARG is not a number:  "},
                    CommandLineCase{"pert_arg_point_alone", {"ZEPH7", "SAT_POS", ".", "1"}, 1,
                                    "PERT_ARG is not a number: ."},
                    // Before the sampling step is looked at, and in a
                    // reference run too.
                    CommandLineCase{"pert_arg_letters_sampling", {"ZEPH7", "SRF_SAMPLING", "abc", "1"}, 1,
                                    "PERT_ARG is not a number: abc"},
                    CommandLineCase{"pert_arg_letters_reference", {"ZEPH7", "SRF_SHIFT", "x2", "-1"}, 1,
                                    "PERT_ARG is not a number: x2"},
                    // The mode is still refused first.
                    CommandLineCase{"mode_before_pert_arg_letters", {"ZEPH7", "bogus", "abc", "1"}, 0,
                                    "No perturbation mode defined as bogus"}),
    [](const testing::TestParamInfo<CommandLineCase> &info) { return std::string(info.param.pcName); });

// The default run has one perturbed call with PERT_ARG 1 and RUN_NUM 7. It should print only the
// two driver lines, exit 0 and leave the links back on the unperturbed set.
TEST_F(DriverRunTest, CompletedRunExitsZeroWithTwoLinesAndLinksBack)
{
    const RunResult r = Run({kSat, "SAT_POS", "1", "7"});
    EXPECT_EQ(r.iStatus, 0);
    // Nothing beyond the two lines: a completed run prints no progress of its own.
    EXPECT_EQ(MaskedLines(r.sOut), (std::vector<std::string>{kChannelsLine, kCountLine}));
    // The record shows argv[0] of 22 bytes and SAT_NAME of 5. While the application ran, all three
    // links pointed at the PERT copies.
    EXPECT_EQ(ws.LinkSet(), "SELA");
    // The application ran once, on the working copies, with SAT_NAME alone.
    EXPECT_EQ(ws.AppRecord(), "argc 2\narg 0 22 [./SELA_issuefour32.exe]\narg 1 5 [ZEPH7]\n"
                              "link data -> data_PERT\nlink SRFs -> SRFs_PERT\nlink results -> results_PERT\n");
}

TEST_F(DriverRunTest, ApplicationOutputKeepsItsPlaceAmongTheDriverLines)
{
    // The fake application prints a line and exits 3 after writing its normal results.
    ws.Scenario(NormalScenario() + "print hello from the application\nexit 3\n");
    // A non-zero exit status of the application is reported but does not fail the run. The results
    // it wrote are still collected, so the driver exits 0.
    const RunResult r = Run({kSat, "SAT_POS", "1", "7"});
    EXPECT_EQ(r.iStatus, 0) << "a failed status is reported, and the results this run wrote are taken";
    // The application's line sits between the driver's count line and the status line. This holds
    // only if the driver flushes its own output before the child starts.
    EXPECT_EQ(MaskedLines(r.sOut),
              (std::vector<std::string>{kChannelsLine, kCountLine, "hello from the application",
                                        ConsoleLine("main_PERT", "The SELA application ended with exit status 3")}));
    // With three observation files the table has 4 lines: one per file plus one more. The same
    // rule gives 31 lines for 30 files further down.
    EXPECT_EQ(Lines(ReadFile(Results("PERT_run_SAT_POS_ZEPH7_CH2_0007.txt"))).size(), 4u);
    EXPECT_EQ(ws.LinkSet(), "SELA");
}

TEST_F(DriverRunTest, SatNameWithBlanksAndShellCharactersIsOneUnchangedArgument)
{
    // A satellite code with a blank, a semicolon and a word a shell would run. It must reach the
    // application as one unchanged argument.
    const std::string sSat = "Z7 ;touch pwned";
    // A second satellite's files, named after the unusual code.
    ws.AddSrf("SRF," + sSat + "+INS_v1.nc", "pert_srf");
    // The default SRF file is removed from both sets, so the new code's file is the only SRF file
    // left.
    fs::remove(ws / "SRFs_SELA" / kSrfName);
    fs::remove(ws / "SRFs_PERT" / kSrfName);
    ws.AddObs(sSat + "_20140513165320_L1.nc", "pert_obs_a");
    // The fake application answers under the new code, so its results and sanity check file names
    // hold it too.
    ws.Scenario(NormalScenario(sSat, 1));
    // Refreshes the fixture's record of the unperturbed set after the changes made here, so its
    // later comparison starts from this prepared state.
    snapBefore = ws.Unperturbed();

    // SRF_SHIFT with PERT_ARG 1 and RUN_NUM 3 gives run files ending in _0003.
    const RunResult r = Run({sSat, "SRF_SHIFT", "1", "3"});
    EXPECT_EQ(r.iStatus, 0) << r.sOut;
    // argv[1] is 15 bytes, exactly "Z7 ;touch pwned" (Z,7,blank,;,touch,blank,pwned). The driver
    // passes it without splitting or quoting.
    EXPECT_EQ(ws.AppRecord(), "argc 2\narg 0 22 [./SELA_issuefour32.exe]\narg 1 15 [Z7 ;touch pwned]\n"
                              "link data -> data_PERT\nlink SRFs -> SRFs_PERT\nlink results -> results_PERT\n");
    // No file named pwned in the workspace or in results_PERT shows that no shell interpreted the
    // code.
    EXPECT_FALSE(fs::exists(ws / "pwned")) << "a shell ran the command";
    EXPECT_FALSE(fs::exists(ws / "results_PERT/pwned"));
    // The run file names hold the code verbatim, blank and semicolon included, one per channel.
    EXPECT_TRUE(fs::exists(Results("PERT_run_SRF_SHIFT_Z7 ;touch pwned_CH1_0003.txt")));
    EXPECT_TRUE(fs::exists(Results("PERT_run_SRF_SHIFT_Z7 ;touch pwned_CH2_0003.txt")));
}

// Stops before the links switch: lines, status 1, links on the unperturbed
// set, application not started.
struct EarlyStop {
    // The case name, used as the gtest name and printed by PrintTo.
    std::string sName;
    // Changes the workspace before the unperturbed set is recorded, so the change is part of the
    // baseline rather than a change made by the run.
    std::function<void(DriverWorkspace &)> prepare;
    std::vector<std::string> vArgs;
    // The complete expected output after masking, in order. Nothing else may be printed.
    std::vector<std::string> vLines;
};

inline void PrintTo(const EarlyStop &c, std::ostream *os) { *os << c.sName; }

class EarlyStops : public DriverRunTest, public testing::WithParamInterface<EarlyStop> {};

TEST_P(EarlyStops, PrintTheirLinesAndLeaveTheLinksOnTheUnperturbedSet)
{
    // Prepares the workspace first. The baseline taken next must include the change.
    GetParam().prepare(ws);
    snapBefore = ws.Unperturbed();
    const RunResult r = Run(GetParam().vArgs);
    EXPECT_EQ(r.iStatus, 1);
    // The whole output is compared, so a stop that prints extra or missing lines fails.
    EXPECT_EQ(MaskedLines(r.sOut), GetParam().vLines);
    // These stops happen before the links are switched to the working copies, so they stay on the
    // unperturbed set.
    EXPECT_EQ(ws.LinkSet(), "SELA");
    EXPECT_EQ(ws.AppRecord(), "");
}

namespace {

// The listing's refusal; each use appends the directory it searched.
const std::string kNoFile = "Cannot find any useful file in the directory ";

// Removes only the working copy. SRFs_SELA still holds the file, yet the run stops, because the
// listing searches ./SRFs_PERT/.
void RemoveSrf(DriverWorkspace &w)
{
    fs::remove(w / "SRFs_PERT" / kSrfName);
}
// Copies a file to a second name in the same folder. std::filesystem::copy_file reports an error
// if sTo already exists.
void CopyOf(DriverWorkspace &w, const char *pcDir, const std::string &sFrom, const std::string &sTo)
{
    fs::copy_file(w / pcDir / sFrom, w / pcDir / sTo);
}

}  // namespace

// SRF stops print no channel line, because the SRF file is listed and read before the channels are
// counted. Observation listing stops follow the channel line, and stops after the count line come
// from reading or overwriting files. The listing only accepts names of one length: the _v10 name
// is 20 bytes against 19, _L1b 27 against 26, and the "._" prefix makes 28.
INSTANTIATE_TEST_SUITE_P(
    main_PERT, EarlyStops,
    testing::Values(
        EarlyStop{"no_srf_file", RemoveSrf, {"ZEPH7", "SAT_POS", "1", "7"},
                  {ConsoleLine("SELA_INPUT_LIST_FILES", kNoFile + "./SRFs_PERT/"),
                   ConsoleLine("main_PERT", "Cannot find the SRF file")}},
        EarlyStop{"two_srf_files_one_length",
                  [](DriverWorkspace &w) { CopyOf(w, "SRFs_PERT", kSrfName, "SRF,ZEPH7+INS_v2.nc"); },
                  {"ZEPH7", "SAT_POS", "1", "7"},
                  {ConsoleLine("main_PERT",
                               "Multiple SRF files have been found. Please specify the exact name of the satellite.")}},
        EarlyStop{"two_srf_files_two_lengths",
                  [](DriverWorkspace &w) { CopyOf(w, "SRFs_PERT", kSrfName, "SRF,ZEPH7+INS_v10.nc"); },
                  {"ZEPH7", "SAT_POS", "1", "7"},
                  {ConsoleLine("SELA_INPUT_LIST_FILES", kNoFile + "./SRFs_PERT/"),
                   ConsoleLine("SELA_INPUT_LIST_FILES",
                               "File ./SRFs_PERT/SRF,ZEPH7+INS_v10.nc: its name holds ZEPH7 and has 20 bytes, beside 1 "
                               "name of 19 bytes: the names that hold ZEPH7 must all be of one length, move or rename "
                               "it"),
                   ConsoleLine("main_PERT", "Cannot find the SRF file")}},
        EarlyStop{"srf_missing_from_unperturbed_set",
                  [](DriverWorkspace &w) { fs::rename(w / "SRFs_SELA" / kSrfName, w / "SRFs_SELA/elsewhere.nc"); },
                  {"ZEPH7", "SAT_POS", "1", "7"},
                  {ConsoleLine("SELA_INPUT_READ_CHANS", "Problem in the opening of the NetCDF file    2"),
                   ConsoleLine("SELA_INPUT_READ_CHANS",
                               "File ./SRFs/" + std::string(kSrfName) + ": No such file or directory"),
                   ConsoleLine("main_PERT", "Problem in the reading of the SRF file")}},
        EarlyStop{"no_observation_file",
                  [](DriverWorkspace &w) {
                      // Removes every observation working copy. data_SELA keeps them, so the stop
                      // shows the observation listing searches ./data_PERT/.
                      for (const auto &s : kObsNames) fs::remove(w / "data_PERT" / s);
                  },
                  {"ZEPH7", "SAT_POS", "1", "7"},
                  {kChannelsLine, ConsoleLine("SELA_INPUT_LIST_FILES", kNoFile + "./data_PERT/"),
                   ConsoleLine("main_PERT", "Cannot find any observation file")}},
        EarlyStop{"observation_files_of_two_lengths",
                  [](DriverWorkspace &w) { CopyOf(w, "data_PERT", kObsNames[0], "ZEPH7_20140513165320_L1b.nc"); },
                  {"ZEPH7", "SAT_POS", "1", "7"},
                  {kChannelsLine, ConsoleLine("SELA_INPUT_LIST_FILES", kNoFile + "./data_PERT/"),
                   ConsoleLine("SELA_INPUT_LIST_FILES",
                               "File ./data_PERT/ZEPH7_20140513165320_L1b.nc: its name holds ZEPH7 and has 27 bytes, "
                               "beside 3 names of 26 bytes: the names that hold ZEPH7 must all be of one length, move "
                               "or rename it"),
                   ConsoleLine("main_PERT", "Cannot find any observation file")}},
        // The resource file that a copy from another system leaves beside a
        // file: named, with why the listing refuses it.
        EarlyStop{"stray_resource_file",
                  [](DriverWorkspace &w) { WriteFile(w / "data_PERT" / ("._" + kObsNames[1]), "resources"); },
                  {"ZEPH7", "SAT_POS", "1", "7"},
                  {kChannelsLine, ConsoleLine("SELA_INPUT_LIST_FILES", kNoFile + "./data_PERT/"),
                   ConsoleLine("SELA_INPUT_LIST_FILES",
                               "File ./data_PERT/._" + kObsNames[1] +
                                   ": its name holds ZEPH7 and has 28 bytes, beside 3 names of 26 bytes: the names "
                                   "that hold ZEPH7 must all be of one length, move or rename it"),
                   ConsoleLine("main_PERT", "Cannot find any observation file")}},
        EarlyStop{"observation_missing_from_unperturbed_set",
                  [](DriverWorkspace &w) { fs::remove(w / "data_SELA" / kObsNames[1]); },
                  {"ZEPH7", "SAT_POS", "1", "7"},
                  {kChannelsLine, kCountLine,
                   ConsoleLine("SELA_INPUT_READ_ROLO_INPUTS", "Problem in the opening of the NetCDF file    2"),
                   ConsoleLine("SELA_INPUT_READ_ROLO_INPUTS",
                               "File ./data/" + kObsNames[1] + ": No such file or directory"),
                   ConsoleLine("main_PERT", "Cannot read the information to fill the stROLO_INPUTS structure")}},
        EarlyStop{"observation_working_copy_not_netcdf",
                  [](DriverWorkspace &w) { WriteFile(w / "data_PERT" / kObsNames[2], "not a dataset"); },
                  {"ZEPH7", "SAT_POS", "1", "7"},
                  {kChannelsLine, kCountLine,
                   ConsoleLine("SELA_INPUT_OVERW_OBS_PERT", "Problem in the opening of the NetCDF file  -51"),
                   ConsoleLine("SELA_INPUT_OVERW_OBS_PERT",
                               "File ./data_PERT/" + kObsNames[2] + ": NetCDF: Unknown file format (status -51)"),
                   ConsoleLine("main_PERT", "Cannot Overwrite the stROLO_INPUTS structure in the NetCDF file")}},
        EarlyStop{"srf_working_copy_not_netcdf",
                  [](DriverWorkspace &w) { WriteFile(w / "SRFs_PERT" / kSrfName, "not a dataset"); },
                  {"ZEPH7", "SRF_SHIFT", "1", "7"},
                  {kChannelsLine, kCountLine,
                   ConsoleLine("SELA_INPUT_OVERW_SRF_PERT", "Problem in the opening of the NetCDF file  -51"),
                   ConsoleLine("SELA_INPUT_OVERW_SRF_PERT", "File ./SRFs_PERT/" + std::string(kSrfName) +
                                                                    ": NetCDF: Unknown file format (status -51)"),
                   ConsoleLine("main_PERT", "Cannot Overwrite the SRF structure in the NetCDF file")}}),
    [](const testing::TestParamInfo<EarlyStop> &info) { return info.param.sName; });

// The second unperturbed observation file is missing. In a reference run with PERT_ARG 0, the
// working copies are written one by one in order.
TEST_F(DriverRunTest, MissingObservationStopsAfterWritingTheFilesBeforeIt)
{
    fs::remove(ws / "data_SELA" / kObsNames[1]);
    snapBefore = ws.Unperturbed();
    // RUN_NUM -1 and PERT_ARG 0: the run still stops at the missing file with status 1.
    ASSERT_EQ(Run({kSat, "SAT_POS", "0", "-1"}).iStatus, 1);
    // The first working copy was already rewritten before the stop, with the values read from its
    // unperturbed file.
    EXPECT_EQ(ReadSatPos(ws / "data_PERT" / kObsNames[0]), (std::vector<double>{1000.5, 2000.25, 3000.125, 77.0}));
    // The third working copy keeps what it held before the run, so nothing after the failing file
    // was written.
    EXPECT_EQ(ReadSatPos(ws / "data_PERT" / kObsNames[2]), (std::vector<double>{9.0, 9.0, 9.0, 77.0}));
}

// A channel that cannot be perturbed stops the run before the SRF working
// copy is written.
struct ChannelStop {
    // The case name shown in gtest output.
    const char *pcName;
    // The full command line. Every case uses RUN_NUM 0, a perturbed run.
    std::vector<std::string> vArgs;
    // The driver's line naming the channel that cannot be perturbed.
    const char *pcMessage;
    const char *pcFixture = "pert_srf_zero";  // the SRF file
};

inline void PrintTo(const ChannelStop &c, std::ostream *os) { *os << c.pcName; }

class ChannelStops : public DriverRunTest, public testing::WithParamInterface<ChannelStop> {};

// Each case swaps the default SRF file for a fixture with an odd channel. The channel check must
// stop the run before the SRF working copy changes.
TEST_P(ChannelStops, NameTheChannelAndWriteNoSrf)
{
    // The default SRF file goes from both sets, so the fixture under the _v2 name is the only SRF
    // file that matches ZEPH7.
    fs::remove(ws / "SRFs_SELA" / kSrfName);
    fs::remove(ws / "SRFs_PERT" / kSrfName);
    ws.AddSrf("SRF,ZEPH7+INS_v2.nc", GetParam().pcFixture);
    snapBefore = ws.Unperturbed();
    // The bytes of the SRF working copy before the run. They must come out identical.
    const std::string sSrfBefore = ReadFile(ws / "SRFs_PERT/SRF,ZEPH7+INS_v2.nc");
    const RunResult r = Run(GetParam().vArgs);
    EXPECT_EQ(r.iStatus, 1);
    // The channel and count lines come first, so the channel checks run after the observation
    // files are counted and before the SRF working copy is written.
    EXPECT_EQ(MaskedLines(r.sOut),
              (std::vector<std::string>{ConsoleLine("SELA_INPUT_READ_CHANS", "Total number of channels to calibrate:  2"),
                                        kCountLine, ConsoleLine("main_PERT", GetParam().pcMessage)}));
    // Byte-for-byte equality shows that not even a partial SRF write happened.
    EXPECT_EQ(ReadFile(ws / "SRFs_PERT/SRF,ZEPH7+INS_v2.nc"), sSrfBefore);
    EXPECT_EQ(ws.LinkSet(), "SELA");
    EXPECT_EQ(ws.AppRecord(), "");
}

// pert_srf_zero holds CHZ, which has a single sample and no positive response. pert_srf_step holds
// CHF, whose first two wavelengths are equal, and CHW. In the last case CHW is named, and CHF is
// not: the overflow check on CHW comes first, or CHF with PERT_ARG 1e308 is judged differently.
// Only the named channel is guaranteed.
INSTANTIATE_TEST_SUITE_P(
    main_PERT, ChannelStops,
    testing::Values(ChannelStop{"shift_single_sample", {"ZEPH7", "SRF_SHIFT", "1", "0"},
                                "Cannot shift the SRF of the channel CHZ: it holds a single sample"},
                    ChannelStop{"shape_zero_divisor", {"ZEPH7", "SRF_SHAPE", "0", "0"},
                                "Cannot renormalise the SRF of the channel CHZ: its largest response is not positive"},
                    ChannelStop{"sampling_zero_divisor", {"ZEPH7", "SRF_SAMPLING", "2", "0"},
                                "Cannot renormalise the SRF of the channel CHZ: its largest response is not positive"},
                    // CHW shifts; CHF's first two wavelengths are equal.
                    ChannelStop{"shift_zero_step", {"ZEPH7", "SRF_SHIFT", "1", "0"},
                                "Cannot shift the SRF of the channel CHF: its first wavelength step is 0",
                                "pert_srf_step"},
                    // 2.0 um x 1e308 overflows.
                    ChannelStop{"shift_not_finite", {"ZEPH7", "SRF_SHIFT", "1e308", "0"},
                                "Cannot shift the SRF of the channel CHW: the shift is not a finite number",
                                "pert_srf_step"}),
    [](const testing::TestParamInfo<ChannelStop> &info) { return std::string(info.param.pcName); });

// RUN_NUM -1 is a reference run. The single-sample and zero-response channels that stop a
// perturbed run must not stop it in any of the three SRF modes.
TEST_F(DriverRunTest, ReferenceRunIsNotStoppedByASingleSampleOrAZeroChannel)
{
    // Uses the same swap of SRF files as the ChannelStops cases, so the only difference is the
    // reference RUN_NUM.
    fs::remove(ws / "SRFs_SELA" / kSrfName);
    fs::remove(ws / "SRFs_PERT" / kSrfName);
    ws.AddSrf("SRF,ZEPH7+INS_v2.nc", "pert_srf_zero");
    snapBefore = ws.Unperturbed();
    // The application answers for the channels of this SRF file.
    std::string sScenario = NormalScenario();
    // Renames every CH1 to CHA and CH2 to CHZ in the scenario. Searching again from the same index
    // is enough, because the replacement never holds the text it replaces.
    for (const auto &[sFrom, sTo] : {std::pair<std::string, std::string>{"CH1", "CHA"}, {"CH2", "CHZ"}})
        for (size_t i = sScenario.find(sFrom); i != std::string::npos; i = sScenario.find(sFrom, i))
            sScenario.replace(i, sFrom.size(), sTo);
    ws.Scenario(sScenario);
    // PERT_ARG 0.5 is valid for all three modes. The sampling step would be refused as a
    // non-integer, but reference runs skip that check.
    for (const char *pcMode : {"SRF_SHIFT", "SRF_SHAPE", "SRF_SAMPLING"}) {
        // Each mode runs in the same workspace one after another, so each run also has to clear
        // what the previous one left.
        const RunResult r = Run({kSat, pcMode, "0.5", "-1"});
        EXPECT_EQ(r.iStatus, 0) << pcMode << "\n" << r.sOut;
    }
}

// Stops while collecting results: the links stay on the working copies, and
// the next invocation, even a bare --help, puts them back first.
struct ResultStop {
    // The case name shown in gtest output.
    const char *pcName;
    // What the fake application does. An empty scenario makes it write nothing at all.
    std::string sScenario;
    // The lines expected after the two driver lines, in order.
    std::vector<std::string> vLines;
    std::vector<std::string> vRunFiles;  // PERT run files that must exist afterwards
};

inline void PrintTo(const ResultStop &c, std::ostream *os) { *os << c.pcName; }

class ResultStops : public DriverRunTest, public testing::WithParamInterface<ResultStop> {};

// The application has already run, so the links are on the working copies when these stops happen.
// They stay there until the next invocation of the driver.
TEST_P(ResultStops, LeaveTheLinksOnTheWorkingCopiesUntilTheNextRun)
{
    ws.Scenario(GetParam().sScenario);
    const RunResult r = Run({kSat, "SAT_POS", "1", "7"});
    EXPECT_EQ(r.iStatus, 1);
    std::vector<std::string> vExpected = {kChannelsLine, kCountLine};
    vExpected.insert(vExpected.end(), GetParam().vLines.begin(), GetParam().vLines.end());
    EXPECT_EQ(MaskedLines(r.sOut), vExpected);
    // A stop while results are collected leaves the links on the working copies, unlike the early
    // stops.
    EXPECT_EQ(ws.LinkSet(), "PERT");
    std::vector<std::string> vFiles;
    // Collects only PERT run files. Other files the application wrote there are not part of the
    // check.
    for (const auto &e : fs::directory_iterator(ws / "results_PERT"))
        if (e.path().filename().string().rfind("PERT_run_", 0) == 0) vFiles.push_back(e.path().filename().string());
    // Every case expects an empty list: none of these stops leaves a partial table behind.
    EXPECT_EQ(vFiles, GetParam().vRunFiles);
    for (const auto &s : GetParam().vRunFiles) {
        EXPECT_EQ(Lines(ReadFile(Results(s))).size(), 4u) << s << " is complete";
    }

    // A bare help request exits 1 as always, but first puts the links back on the unperturbed set.
    EXPECT_EQ(Run({"--help"}).iStatus, 1);
    EXPECT_EQ(ws.LinkSet(), "SELA");
}

namespace {

// Replaces only the first occurrence of sFrom in the normal scenario. If sFrom is absent, find
// gives npos and replace throws std::out_of_range, which fails the test instead of silently
// running the normal scenario.
std::string NormalWith(const std::string &sFrom, const std::string &sTo)
{
    std::string s = NormalScenario();
    s.replace(s.find(sFrom), sFrom.size(), sTo);
    return s;
}

}  // namespace

// In order the cases cover: no results file; a results file that is plain text; two dates for
// three observation files (NormalScenario with 2); a missing CH2 sanity check file (false as the
// third argument); and a channel name holding a slash. Both the slash and the count mismatch print
// a second line naming the file and what was refused.
INSTANTIATE_TEST_SUITE_P(
    main_PERT, ResultStops,
    testing::Values(
        ResultStop{"no_results_file", "", {ConsoleLine("SELA_INPUT_LIST_FILES", kNoFile + "./results/")}, {}},
        ResultStop{"results_not_netcdf",
                   "sanity SELA_ROLO_results,ZEPH7+INS.nc\nraw plain text\n",
                   {ConsoleLine("main_PERT", "Problem in the opening of the NetCDF file  -51"),
                    ConsoleLine("main_PERT", "File ./results/SELA_ROLO_results,ZEPH7+INS.nc: NetCDF: Unknown file "
                                             "format (status -51)")},
                   {}},
        ResultStop{"date_count_differs",
                   NormalScenario(kSat, 2),
                   {ConsoleLine("main_PERT", "The results file holds 2 dates for 3 lunar observation files"),
                    ConsoleLine("main_PERT", "File ./results/SELA_ROLO_results,ZEPH7+INS.nc: the dimension date is 2, "
                                             "where the run needs one date per lunar observation file: not read")},
                   {}},
        ResultStop{"second_sanity_file_missing",
                   NormalScenario(kSat, 3, false),
                   {ConsoleLine("main_PERT", "Problem in the opening of the sanity check file    0"),
                    ConsoleLine("main_PERT",
                                "File ./results/sanity_check_ZEPH7+INS+CH2.info: No such file or directory")},
                   {}},
        ResultStop{"channel_name_with_slash",
                   NormalWith("channel CH2", "channel ../CH2"),
                   {ConsoleLine("main_PERT", "The channel name ../CH2 of the results file cannot be part of a file name"),
                    ConsoleLine("main_PERT", "File ./results/SELA_ROLO_results,ZEPH7+INS.nc: the channel_name at "
                                             "index 1 cannot be part of a file name (it holds a /, a control "
                                             "character, or is . or ..)")},
                   {}}),
    [](const testing::TestParamInfo<ResultStop> &info) { return std::string(info.param.pcName); });

// A results file that the driver cannot read: one netCDF failure line whose
// status is the look-up's, or the read's when the look-up succeeded.
struct ResultFileFault {
    // The fixture copied in as the results file; it also names the case.
    const char *pcFixture;
    // The driver's first failure line. Whether a second line follows depends on its text.
    std::string sLine;
    // PERT run files that must remain. Every case expects none.
    std::vector<std::string> vRunFiles;  // PERT run files that must exist afterwards
};

inline void PrintTo(const ResultFileFault &c, std::ostream *os) { *os << c.pcFixture; }

class ResultFileFaults : public DriverRunTest, public testing::WithParamInterface<ResultFileFault> {};

TEST_P(ResultFileFaults, PrintTheFailureWithItsStatusAndStop)
{
    // The application writes the sanity check files and copies the fixture
    // as its results file.
    const std::string sNormal = NormalScenario();
    // The first line of NormalScenario names the results file. Dropping that line and putting a
    // copy of the fixture in its place keeps the channels, dates and sanity check files while
    // changing only the results file.
    ws.Scenario("copy " + DriverWorkspace::Fixture(GetParam().pcFixture).string() +
                " SELA_ROLO_results,ZEPH7+INS.nc\n" + sNormal.substr(sNormal.find('\n') + 1));
    const RunResult r = Run({kSat, "SAT_POS", "1", "7"});
    EXPECT_EQ(r.iStatus, 1);
    // A failed step of the library is followed by the line naming the file;
    // a refusal of the driver's own names it in its line.
    std::vector<std::string> vExpected = {kChannelsLine, kCountLine, ConsoleLine("main_PERT", GetParam().sLine)};
    const std::string &sLine = GetParam().sLine;
    // A library failure line ends with the status in four characters. For " -46", std::stoi gives
    // -46, and StatusReason turns that into the reason on the second line. The huge chan_strlen
    // case has no such text, so only its own line is expected.
    if (sLine.find("NetCDF file  -") != std::string::npos)
        vExpected.push_back(ConsoleLine(
            "main_PERT", FileNamed("./results/SELA_ROLO_results,ZEPH7+INS.nc",
                                   StatusReason(std::stoi(sLine.substr(sLine.size() - 4))))));
    EXPECT_EQ(MaskedLines(r.sOut), vExpected);
    // These failures happen while results are collected, after the links were switched, so the
    // links stay on the working copies.
    EXPECT_EQ(ws.LinkSet(), "PERT");
    std::vector<std::string> vFiles;
    for (const auto &e : fs::directory_iterator(ws / "results_PERT"))
        if (e.path().filename().string().rfind("PERT_run_", 0) == 0) vFiles.push_back(e.path().filename().string());
    EXPECT_EQ(vFiles, GetParam().vRunFiles);
    for (const auto &s : GetParam().vRunFiles) EXPECT_EQ(Lines(ReadFile(Results(s))).size(), 4u) << s;
}

namespace {

// Prefix of the driver's line when a dimension cannot be read.
const std::string kDimText = "Problem in the reading of the dimension ";
// Prefix of the driver's line when a variable cannot be read.
const std::string kVarText = "Problem in the reading of the variable ";

}  // namespace

// Each fixture lacks one dimension or variable, so the look-up fails with its own status. The last
// one has a chan_strlen far larger than 1024, and it is refused by size before any buffer is
// allocated.
INSTANTIATE_TEST_SUITE_P(
    main_PERT, ResultFileFaults,
    testing::Values(
        ResultFileFault{"pert_res_no_chan", kDimText + "chan from the NetCDF file  -46", {}},
        ResultFileFault{"pert_res_no_strlen", kDimText + "chan_strlen from the NetCDF file  -46", {}},
        ResultFileFault{"pert_res_no_date", kDimText + "date from the NetCDF file  -46", {}},
        ResultFileFault{"pert_res_no_irr", kVarText + "irr_rolo in the NetCDF file  -49", {}},
        ResultFileFault{"pert_res_no_name", kVarText + "channel_name in the NetCDF file  -49", {}},
        // A name length that sizes a buffer is refused beyond its limit,
        // before anything is allocated.
        ResultFileFault{"pert_res_huge_strlen",
                        "The dimension chan_strlen of the NetCDF file ./results/SELA_ROLO_results,ZEPH7+INS.nc is "
                        "1099511627776, beyond the limit of 1024",
                        {}}),
    [](const testing::TestParamInfo<ResultFileFault> &info) { return std::string(info.param.pcFixture); });

// ZEPH as SAT_NAME matches the ZEPH7 files by containment, but the sanity check file is then
// sought as sanity_check_ZEPH+INS+CH1.info and is not found.
TEST_F(DriverRunTest, SanityFileSoughtUnderSatNameAsTyped)
{
    // ZEPH finds the files of ZEPH7; the application names its sanity check
    // files after the SRF file's satellite, ZEPH7.
    const RunResult r = Run({"ZEPH", "SAT_POS", "1", "7"});
    // The run stops at the first channel's sanity check file, so at most the CH1 table could
    // exist. It must not.
    EXPECT_EQ(r.iStatus, 1);
    const std::vector<std::string> vLines = MaskedLines(r.sOut);
    ASSERT_GE(vLines.size(), 2u);
    // The status 0 on this line means the open failed without a library status. The reason comes
    // on the next line.
    EXPECT_EQ(vLines[vLines.size() - 2], ConsoleLine("main_PERT", "Problem in the opening of the sanity check file    0"));
    EXPECT_EQ(vLines.back(),
              ConsoleLine("main_PERT", "File ./results/sanity_check_ZEPH+INS+CH1.info: No such file or directory"));
    // No table under the typed name is written before the stop.
    EXPECT_FALSE(fs::exists(Results("PERT_run_SAT_POS_ZEPH_CH1_0007.txt")));
}

// A folder already sits at the CH2 table's name, so creating that table fails.
TEST_F(DriverRunTest, RunFileThatCannotBeCreatedStopsTheRun)
{
    fs::create_directory(Results("PERT_run_SAT_POS_ZEPH7_CH2_0007.txt"));
    const RunResult r = Run({kSat, "SAT_POS", "1", "7"});
    EXPECT_EQ(r.iStatus, 1);
    const std::vector<std::string> vLines = MaskedLines(r.sOut);
    ASSERT_GE(vLines.size(), 2u);
    EXPECT_EQ(vLines[vLines.size() - 2],
              ConsoleLine("main_PERT",
                          "Problem in the creation of the PERT file containing the output of the perturbation run    0"));
    EXPECT_EQ(vLines.back(), ConsoleLine("main_PERT", "File ./results/PERT_run_SAT_POS_ZEPH7_CH2_0007.txt: Is a directory"));
    // CH1's table was computed but not put in place. Tables are moved to their names only after
    // all of them were written, so one failure leaves no table of the run.
    EXPECT_FALSE(fs::exists(Results("PERT_run_SAT_POS_ZEPH7_CH1_0007.txt"))) << "no table before every one is written";
    // The temporary file of CH1 is removed on the failure, so no .tmp_ remnant is left.
    EXPECT_FALSE(fs::exists(Results(".tmp_PERT_run_SAT_POS_ZEPH7_CH1_0007.txt")));
    EXPECT_EQ(ws.LinkSet(), "PERT");
}

TEST_F(DriverRunTest, RunFileThatCannotBeWrittenIsNotReportedAsSuccess)
{
    // A full disk: no file of the run may grow past 10000 bytes. The SRF
    // file, 30 lunar observation files, a classic results file and empty
    // sanity check files stay below; the table of 31 lines (11966 bytes) does
    // not.
    const rlim_t iLimit = 10000;
    // A classic results file with both channels. Thirty dates follow, one per observation file.
    std::string sScenario = "classic\nresults SELA_ROLO_results,ZEPH7+INS.nc\nchannel CH1\nchannel CH2\n";
    for (int i = 0; i < 30; ++i) {
        // The workspace holds three observation files. The other 27 get names
        // ZEPH7_20140813000003_L1.nc to ..29_L1.nc, all 26 bytes like the first three, so the
        // listing accepts all 30.
        if (i >= 3) ws.AddObs(string_printf("ZEPH7_201408130000%02d_L1.nc", i), "pert_obs_a");
        // One date line per observation file: epoch seconds 1400000000 to 1400000029.
        sScenario += string_printf("date %d 1.5 2.5 3.5\n", 1400000000 + i);
    }
    // Short blocks, one per observation file, keep the sanity check file small.
    sScenario += "sanity sanity_check_ZEPH7+INS+CH1.info\n";
    // A seven-line block per observation file in the CH1 sanity check file: file name, a header,
    // the observed irradiance line and four short lines.
    for (int i = 0; i < 30; ++i)
        sScenario += "raw " + (i < 3 ? kObsNames[i] : string_printf("ZEPH7_201408130000%02d_L1.nc", i)) +
                     "\nraw q\nraw Observed Irradiance 1.5 2.5\nraw\nraw\nraw\nraw\n";
    sScenario += "sanity sanity_check_ZEPH7+INS+CH2.info\n";
    ws.Scenario(sScenario);
    snapBefore = ws.Unperturbed();
    // The SRF file must itself fit under the limit, or the run would fail earlier for another
    // reason.
    ASSERT_LT(fs::file_size(ws / "SRFs_PERT" / kSrfName), iLimit);
    // An earlier table at CH1's name must survive the failed write unchanged.
    WriteFile(Results("PERT_run_SAT_POS_ZEPH7_CH1_0007.txt"), "the table of an earlier run\n");

    // Passing the limit makes every file the driver writes stop growing at 10000 bytes, like a
    // full disk.
    const RunResult r = Run({kSat, "SAT_POS", "1", "7"}, iLimit);
    EXPECT_EQ(r.iStatus, 1);
    EXPECT_EQ(MaskedLines(r.sOut),
              (std::vector<std::string>{
                  kChannelsLine,
                  ConsoleLine("main_PERT", "Number of lunar observation files for the perturbation analysis:   30"),
                  ConsoleLine("main_PERT",
                              "Problem in the writing of the PERT file containing the output of the perturbation run"),
                  ConsoleLine("main_PERT", "File ./results/.tmp_PERT_run_SAT_POS_ZEPH7_CH1_0007.txt: File too large")}));
    // The incomplete temporary table is removed after the failure.
    EXPECT_FALSE(fs::exists(Results(".tmp_PERT_run_SAT_POS_ZEPH7_CH1_0007.txt")));
    EXPECT_EQ(ReadFile(Results("PERT_run_SAT_POS_ZEPH7_CH1_0007.txt")), "the table of an earlier run\n");
    // CH2's table is never written either, so a failed run leaves no mix of new and old tables.
    EXPECT_FALSE(fs::exists(Results("PERT_run_SAT_POS_ZEPH7_CH2_0007.txt")));
    // The stop comes during result collection, so the links stay on the working copies.
    EXPECT_EQ(ws.LinkSet(), "PERT");

    // Without the limit the same run completes.
    EXPECT_EQ(Run({kSat, "SAT_POS", "1", "7"}).iStatus, 0);
    // Each of the 31 lines is 386 bytes: 31 x 386 = 11966, above the 10000-byte limit, which is
    // why the limited run failed.
    EXPECT_EQ(fs::file_size(Results("PERT_run_SAT_POS_ZEPH7_CH1_0007.txt")), 31u * 386u);
}

TEST_F(DriverRunTest, RunFileNameHeldByASymlinkIsReplacedNotWrittenThrough)
{
    // A file in the unperturbed results that a link at a run file name points to.
    WriteFile(ws / "results_SELA/kept.txt", "unperturbed work\n");
    // The link at CH1's run file name goes into results_SELA. Writing through it would overwrite
    // kept.txt.
    fs::create_symlink("../results_SELA/kept.txt", Results("PERT_run_SAT_POS_ZEPH7_CH1_0007.txt"));
    // CH2's name holds a plain earlier table, which the run replaces.
    WriteFile(Results("PERT_run_SAT_POS_ZEPH7_CH2_0007.txt"), "the table of an earlier run\n");
    const RunResult r = Run({kSat, "SAT_POS", "1", "7"});
    EXPECT_EQ(r.iStatus, 0) << r.sOut;
    // kept.txt is unchanged: the table went to a new file, not through the link.
    EXPECT_EQ(ReadFile(ws / "results_SELA/kept.txt"), "unperturbed work\n");
    for (const char *pcChan : {"CH1", "CH2"}) {
        const fs::path p = Results(std::string("PERT_run_SAT_POS_ZEPH7_") + pcChan + "_0007.txt");
        // The link itself was replaced by a regular file holding the complete 4-line table.
        EXPECT_FALSE(fs::is_symlink(p)) << p;
        EXPECT_EQ(Lines(ReadFile(p)).size(), 4u) << p;
    }
    // rfind with position 0 only matches at the start, so this asserts that no entry of
    // results_PERT begins with .tmp_.
    for (const auto &e : fs::directory_iterator(ws / "results_PERT"))
        EXPECT_NE(e.path().filename().string().rfind(".tmp_", 0), 0u) << e.path() << " is left";
}

TEST_F(DriverRunTest, TemporaryRunFileNameHeldByASymlinkIsRemovedNotFollowed)
{
    // Links left at the temporary names of both tables, into results_SELA:
    // to a file there, and to one that does not exist.
    WriteFile(ws / "results_SELA/kept.txt", "unperturbed work\n");
    // A link at CH1's temporary name, pointing at an existing unperturbed file.
    fs::create_symlink("../results_SELA/kept.txt", Results(".tmp_PERT_run_SAT_POS_ZEPH7_CH1_0007.txt"));
    // A dangling link at CH2's temporary name. Following it would create new.txt inside
    // results_SELA.
    fs::create_symlink("../results_SELA/new.txt", Results(".tmp_PERT_run_SAT_POS_ZEPH7_CH2_0007.txt"));
    const Snapshot snapResults = TakeSnapshot(ws / "results_SELA");
    const RunResult r = Run({kSat, "SAT_POS", "1", "7"});
    EXPECT_EQ(r.iStatus, 0) << r.sOut;
    EXPECT_EQ(MaskedLines(r.sOut), (std::vector<std::string>{kChannelsLine, kCountLine}));
    // results_SELA must be byte-for-byte unchanged.
    EXPECT_TRUE(TakeSnapshot(ws / "results_SELA") == snapResults);
    // symlink_status does not follow links, so this also fails if new.txt appears as a link.
    EXPECT_FALSE(fs::exists(fs::symlink_status(ws / "results_SELA/new.txt")));
    for (const char *pcChan : {"CH1", "CH2"}) {
        const std::string sName = std::string("PERT_run_SAT_POS_ZEPH7_") + pcChan + "_0007.txt";
        EXPECT_FALSE(fs::is_symlink(Results(sName))) << sName;
        EXPECT_EQ(Lines(ReadFile(Results(sName))).size(), 4u) << sName;
        // The temporary names are free again afterwards: the links were removed, not left behind.
        EXPECT_FALSE(fs::exists(fs::symlink_status(Results(".tmp_" + sName)))) << sName;
    }
}

// A folder at results_PERT/PERT_run_SAT_POS would let "PERT_run_SAT_POS/../../data_SELA/x..."
// resolve through it to a real place outside results_PERT.
TEST_F(DriverRunTest, PertModeLeadingIntoTheUnperturbedSetWritesNothing)
{
    // With a folder of the name the mode text starts with, a PERT run file
    // name would reach through it into data_SELA or results_SELA.
    fs::create_directory(Results("PERT_run_SAT_POS"));
    WriteFile(ws / "results_SELA/kept.txt", "unperturbed work\n");
    const Snapshot snapResults = TakeSnapshot(ws / "results_SELA");
    const Snapshot snapWork = TakeSnapshot(ws / "data_PERT");
    // Both modes lead out of results_PERT, one into data_SELA and one into results_SELA. Each is
    // refused as a file name before anything happens.
    for (const char *pcMode : {"SAT_POS/../../data_SELA/x", "SAT_POS/../../results_SELA/x"}) {
        SCOPED_TRACE(pcMode);
        const RunResult r = Run({kSat, pcMode, "500", "-1"});
        EXPECT_EQ(r.iStatus, 1);
        std::vector<std::string> vExpected = {
            ConsoleLine("main_PERT", std::string("PERT_MODE cannot be part of a file name: ") + pcMode)};
        // The refusal prints command help only. It is one of the command-line refusals.
        const std::vector<std::string> vHelp = HelpLines(false);
        vExpected.insert(vExpected.end(), vHelp.begin(), vHelp.end());
        EXPECT_EQ(MaskedLines(r.sOut), vExpected);
        EXPECT_EQ(ws.AppRecord(), "");
        EXPECT_TRUE(TakeSnapshot(ws / "results_SELA") == snapResults);
        EXPECT_TRUE(TakeSnapshot(ws / "data_PERT") == snapWork);
        // Nothing is created inside the folder the mode text starts with.
        EXPECT_TRUE(fs::is_empty(Results("PERT_run_SAT_POS")));
    }
}

// The results file has dates but no channel lines, so no channel has a result. Each channel gets a
// line naming the run file it did not write, and the run still completes with status 0.
TEST_F(DriverRunTest, ZeroChannelsWriteNoRunFileAndCompleteTheRun)
{
    ws.Scenario("results SELA_ROLO_results,ZEPH7+INS.nc\ndate 1 1 \ndate 2 2 \ndate 3 3 \n");
    const RunResult r = Run({kSat, "SAT_POS", "1", "7"});
    EXPECT_EQ(r.iStatus, 0) << r.sOut;
    EXPECT_EQ(MaskedLines(r.sOut),
              (std::vector<std::string>{
                  kChannelsLine, kCountLine,
                  ConsoleLine("main_PERT", "The channel CH1 has no results in this run: no PERT run file "
                                           "./results/PERT_run_SAT_POS_ZEPH7_CH1_0007.txt"),
                  ConsoleLine("main_PERT", "The channel CH2 has no results in this run: no PERT run file "
                                           "./results/PERT_run_SAT_POS_ZEPH7_CH2_0007.txt")}));
    // A completed run puts the links back, even if it wrote no table.
    EXPECT_EQ(ws.LinkSet(), "SELA");
    // No run file of any name exists in results_PERT.
    for (const auto &e : fs::directory_iterator(ws / "results_PERT"))
        EXPECT_NE(e.path().filename().string().rfind("PERT_run_", 0), 0u) << e.path();
}

// Two names hold ,ZEPH7+INS.nc. The first in byte order, a,..., is the real results file, and
// b,... holds plain text. Status 0 shows that only the first was read.
TEST_F(DriverRunTest, FirstResultsFileInByteOrderIsRead)
{
    // The application writes a,ZEPH7+INS.nc and b,ZEPH7+INS.nc, which is no
    // netCDF file.
    WriteFile(ws / "b_source", "not read");
    // NormalWith renames the results file the normal scenario writes. The extra copy line then
    // adds b,ZEPH7+INS.nc.
    ws.Scenario(NormalWith("results SELA_ROLO_results,ZEPH7+INS.nc", "results a,ZEPH7+INS.nc") + "copy " +
                (ws / "b_source").string() + " b,ZEPH7+INS.nc\n");
    EXPECT_EQ(Run({kSat, "SAT_POS", "1", "7"}).iStatus, 0);
}

// The application fails after a reference run left complete results in
// results_PERT: the run stops with the application's own failure or at the
// results listing, and never takes the earlier results for its own.
struct ApplicationStop {
    // The case name shown in gtest output.
    const char *pcName;
    // Breaks the application before the second run: NoApplication leaves it alone, so that the
    // scenario makes it fail.
    std::function<void(DriverWorkspace &)> prepare;
    std::string sScenario;
    // Lines expected after kChannelsLine and kCountLine.
    std::vector<std::string> vLines;  // after the two lines of the driver
};

inline void PrintTo(const ApplicationStop &c, std::ostream *os) { *os << c.pcName; }

class ApplicationStops : public DriverRunTest, public testing::WithParamInterface<ApplicationStop> {};

TEST_P(ApplicationStops, StopTheRunWithoutTheEarlierResults)
{
    // A reference run (RUN_NUM -1) first leaves a complete results file and sanity check files in
    // results_PERT.
    ASSERT_EQ(Run({kSat, "SAT_POS", "1", "-1"}).iStatus, 0);
    ASSERT_TRUE(fs::exists(Results("SELA_ROLO_results,ZEPH7+INS.nc")));
    // Removes the argument record of the reference run, so what the second run leaves can be told
    // apart.
    fs::remove(ws / "fake_app_args.txt");
    GetParam().prepare(ws);
    ws.Scenario(GetParam().sScenario);

    const RunResult r = Run({kSat, "SAT_POS", "1", "7"});
    EXPECT_EQ(r.iStatus, 1);
    std::vector<std::string> vExpected = {kChannelsLine, kCountLine};
    vExpected.insert(vExpected.end(), GetParam().vLines.begin(), GetParam().vLines.end());
    EXPECT_EQ(MaskedLines(r.sOut), vExpected);
    EXPECT_EQ(ws.LinkSet(), "PERT");
    // Scans every entry left in results_PERT after the failed run.
    for (const auto &e : fs::directory_iterator(ws / "results_PERT")) {
        const std::string sName = e.path().filename().string();
        // No name holding ,ZEPH7 may remain. If the reference run's results file were still there,
        // it would be read as this run's.
        EXPECT_EQ(sName.find(",ZEPH7"), std::string::npos) << sName << " is an earlier results file";
        EXPECT_NE(sName.rfind("sanity_check_ZEPH7+", 0), 0u) << sName << " is an earlier sanity check file";
        // No table of run 0007 was written.
        EXPECT_EQ(sName.find("_0007.txt"), std::string::npos) << sName << " was written";
    }
}

namespace {

// Prefix of the driver's line when the application cannot be started. The system's reason is
// appended.
const std::string kStart = "Cannot start the SELA application ./SELA_issuefour32.exe: ";

// Leaves the workspace as the reference run left it. The scenario alone makes the application
// fail.
void NoApplication(DriverWorkspace &) {}

}  // namespace

// Covers starting failures (the file missing or not executable), an end by signal (with output
// printed before it kept in place), and a plain failure. In the last case the earlier results file
// must already be gone, so the listing finds nothing rather than the reference run's results.
INSTANTIATE_TEST_SUITE_P(
    main_PERT, ApplicationStops,
    testing::Values(
        ApplicationStop{"missing", [](DriverWorkspace &w) { fs::remove(w / "SELA_issuefour32.exe"); }, "",
                        {ConsoleLine("main_PERT", kStart + "No such file or directory")}},
        ApplicationStop{"not_executable",
                        [](DriverWorkspace &w) {
                            // Sets the mode to exactly owner read and write, with no execute bit
                            // for anyone.
                            fs::permissions(w / "SELA_issuefour32.exe", fs::perms::owner_read | fs::perms::owner_write);
                        },
                        "",
                        {ConsoleLine("main_PERT", kStart + "Permission denied")}},
        ApplicationStop{"killed_before_writing", NoApplication, "signal 9\n",
                        {ConsoleLine("main_PERT", "The SELA application was ended by signal 9")}},
        ApplicationStop{"terminated_after_printing", NoApplication,
                        "print going\nsignal 15\n",
                        {"going", ConsoleLine("main_PERT", "The SELA application was ended by signal 15")}},
        ApplicationStop{"failed_without_results", NoApplication, "exit 2\n",
                        {ConsoleLine("main_PERT", "The SELA application ended with exit status 2"),
                         ConsoleLine("SELA_INPUT_LIST_FILES", kNoFile + "./results/")}}),
    [](const testing::TestParamInfo<ApplicationStop> &info) { return std::string(info.param.pcName); });

namespace {

// Runs the driver in the workspace as DriverWorkspace::Run does, but with
// SIGCHLD ignored, as a parent may leave it: the ignored disposition is
// inherited across exec, the application is reaped by the kernel and the
// driver's wait for it fails with ECHILD once it has ended.
RunResult RunWithSigchldIgnored(const DriverWorkspace &w, std::vector<std::string> vArgs)
{
    // The child's standard output goes to this file in the workspace, as Finish expects when it
    // reads it back.
    const fs::path out = w / "driver_stdout.txt";
    std::string sExe = SELA_PERT_EXE;
    // The argv entries point into sExe and into vArgs, which is taken by value, so all of them
    // live until execv.
    std::vector<char *> argv = {sExe.data()};
    for (std::string &s : vArgs) argv.push_back(s.data());
    argv.push_back(nullptr);
    // Flushes the test's own buffered output before fork. Otherwise the child would inherit the
    // buffer and could print it a second time.
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        // Exit code 120 marks a failed chdir or redirect, so it cannot be mistaken for an exit
        // status of the driver.
        if (chdir(w.Root().c_str()) != 0 || !std::freopen(out.c_str(), "w", stdout)) _exit(120);
        // SIG_IGN is set only in the child, after fork, so the test process keeps its own
        // disposition. An ignored signal stays ignored across execv.
        std::signal(SIGCHLD, SIG_IGN);
        // execv takes the path as given and does not search PATH.
        execv(sExe.c_str(), argv.data());
        // 122 marks a failed exec. _exit skips the test framework's exit handlers in the child.
        _exit(122);
    }
    // Waits for the driver and reads back what it wrote to driver_stdout.txt.
    return w.Finish(pid, "driver_stdout.txt");
}

}  // namespace

// With SIGCHLD ignored, the driver's wait for its application fails with ECHILD. This must stop
// the run rather than be taken for a normal end.
TEST_F(DriverRunTest, FailedWaitForTheApplicationStopsTheRunWithItsReason)
{
    const RunResult r = RunWithSigchldIgnored(ws, {kSat, "SAT_POS", "1", "7"});
    EXPECT_EQ(r.iStatus, 1);
    EXPECT_EQ(MaskedLines(r.sOut),
              (std::vector<std::string>{kChannelsLine, kCountLine,
                                        ConsoleLine("main_PERT",
                                                    "Cannot wait for the SELA application: No child processes")}));
    // The application did start and run. Only the wait for it failed.
    EXPECT_NE(ws.AppRecord(), "") << "the application ran";
    EXPECT_EQ(ws.LinkSet(), "PERT");
    // No table is written, since the application's status is unknown.
    for (const auto &e : fs::directory_iterator(ws / "results_PERT"))
        EXPECT_NE(e.path().filename().string().rfind("PERT_run_", 0), 0u) << e.path() << " was written";
}

TEST_F(DriverRunTest, OnlyTheFilesTheApplicationWritesAreRemovedBeforeItStarts)
{
    // A file in the unperturbed results that a link in results_PERT points to. Removing the link
    // must not touch it.
    WriteFile(ws / "results_SELA/target.nc", "unperturbed work");
    // The application's names of this run: its results file, that file's
    // temporary name, the sanity check files of CH1 and CH2 (one a link).
    const std::vector<std::string> vRemoved = {"SELA_ROLO_results,ZEPH7+INS.nc", ".tmp_SELA_ROLO_results_ZEPH7+INS.nc",
                                               "sanity_check_ZEPH7+INS+CH1.info", "sanity_check_ZEPH7+INS+CH2.info"};
    // Writes all four names but the last as plain earlier files.
    for (std::size_t i = 0; i + 1 < vRemoved.size(); ++i) WriteFile(Results(vRemoved[i]), "earlier");
    // The last name is a link into results_SELA. It must be removed as a link, not followed.
    fs::create_symlink("../results_SELA/target.nc", Results(vRemoved.back()));
    // Anything else stays: tables, other channels', satellites' and
    // programs' files, a folder of a sanity check file's form.
    const std::vector<std::string> vKept = {"sanity_check_ZEPH7+INS+OLD.info", "sanity_check_ZEPH7+INS+CH1.txt",
                                            "sanity_check_ZEPH8+INS+CH1.info", "SELA_ROLO_results,ZEPH8+INS.nc",
                                            "PERT_run_SAT_POS_ZEPH7_CH1_0001.txt", "notes_ZEPH7.txt",
                                            ".tmp_PERT_run_notes.txt"};
    for (const std::string &sName : vKept) WriteFile(Results(sName), "earlier");
    // The temporary tables that interrupted runs of the driver left go too.
    const std::vector<std::string> vStale = {".tmp_PERT_run_SAT_POS_ZEPH7_CH1_0007.txt",
                                             ".tmp_PERT_run_SRF_SHIFT_ZEPH7_CH2_SELA.txt"};
    // Temporary tables of interrupted runs, one of them from another mode and a reference run.
    // Both are removed.
    for (const std::string &sName : vStale) WriteFile(Results(sName), "earlier");
    // A folder of the sanity check name form but with a channel the run does not have. It stays.
    fs::create_directory(Results("sanity_check_ZEPH7+INS+DIR.info"));
    // The application finds the earlier results file gone and fails before
    // writing.
    ws.Scenario("copy " + Results(vRemoved[0]).string() + " copied\n" + NormalScenario());

    const RunResult r = Run({kSat, "SAT_POS", "1", "7"});
    EXPECT_EQ(r.iStatus, 1);
    EXPECT_EQ(MaskedLines(r.sOut),
              (std::vector<std::string>{kChannelsLine, kCountLine,
                                        ConsoleLine("main_PERT", "The SELA application ended with exit status 97"),
                                        ConsoleLine("SELA_INPUT_LIST_FILES", kNoFile + "./results/")}));
    // symlink_status does not follow links, so the removed link counts as gone even though its
    // target still exists.
    for (const std::string &sName : vRemoved) EXPECT_FALSE(fs::exists(fs::symlink_status(Results(sName)))) << sName;
    for (const std::string &sName : vStale) EXPECT_FALSE(fs::exists(fs::symlink_status(Results(sName)))) << sName;
    for (const std::string &sName : vKept) EXPECT_EQ(ReadFile(Results(sName)), "earlier") << sName;
    EXPECT_TRUE(fs::is_directory(Results("sanity_check_ZEPH7+INS+DIR.info")));
    // The link was removed and its target in results_SELA kept.
    EXPECT_EQ(ReadFile(ws / "results_SELA/target.nc"), "unperturbed work");

    // What stays does not disturb the next run.
    ws.Scenario(NormalScenario());
    // The kept entries do not get in the way of a normal run.
    EXPECT_EQ(Run({kSat, "SAT_POS", "1", "7"}).iStatus, 0);
}

// When the earlier results file cannot be removed, the run stops before the application starts.
// The application could otherwise leave it to be read as its own.
TEST_F(DriverRunTest, EarlierResultsFileThatCannotBeRemovedStopsTheRun)
{
    WriteFile(Results("SELA_ROLO_results,ZEPH7+INS.nc"), "earlier");
    // Root ignores a folder's missing write bits, so the test needs an unprivileged user to make
    // the removal fail.
    if (!ws.DropRights()) GTEST_SKIP() << "running as root, and no unprivileged user to run the driver as";
    // Removing the write bits from results_PERT makes every unlink inside it fail with EACCES.
    fs::permissions(ws / "results_PERT", fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    const RunResult r = Run({kSat, "SAT_POS", "1", "7"});
    // Restores owner write right after the run, so the workspace can be cleaned up even if an
    // expectation below fails.
    fs::permissions(ws / "results_PERT", fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(r.iStatus, 1);
    EXPECT_EQ(MaskedLines(r.sOut),
              (std::vector<std::string>{
                  kChannelsLine, kCountLine,
                  ConsoleLine("main_PERT",
                              "Cannot remove the earlier results file ./results_PERT/SELA_ROLO_results,ZEPH7+INS.nc"),
                  ConsoleLine("main_PERT",
                              "File ./results_PERT/SELA_ROLO_results,ZEPH7+INS.nc: Permission denied")}));
    // The stop comes after the links were switched, so they stay on the working copies.
    EXPECT_EQ(ws.LinkSet(), "PERT");
    EXPECT_EQ(ws.AppRecord(), "");
}

// An entry of results_PERT in the way of the application's files: a name
// holding ",ZEPH7" that is not the results file (the results listing would
// take it), or a folder or FIFO at a name the application writes. The run
// stops before the application starts, names each entry with its reason
// and removes nothing, not even the earlier results file.
struct InTheWayCase {
    // The case name shown in gtest output.
    const char *pcName;
    // Puts the entries that are in the way into results_PERT.
    std::function<void(DriverWorkspace &)> prepare;
    // Every refused entry with its reason, in the order the driver prints them.
    std::vector<std::pair<std::string, std::string>> vEntries;  // name, reason
};

inline void PrintTo(const InTheWayCase &c, std::ostream *os) { *os << c.pcName; }

class InTheWay : public DriverRunTest, public testing::WithParamInterface<InTheWayCase> {};

TEST_P(InTheWay, StopsTheRunBeforeTheApplicationAndNamesTheEntry)
{
    // An earlier results file that the run would normally remove. Here it must stay, because
    // nothing is removed when something is in the way.
    WriteFile(Results("SELA_ROLO_results,ZEPH7+INS.nc"), "earlier");
    // An earlier table of another run number, which must survive both runs.
    WriteFile(Results("PERT_run_SAT_POS_ZEPH7_CH1_0001.txt"), "earlier table");
    GetParam().prepare(ws);
    const Snapshot snapResults = TakeSnapshot(ws / "results_PERT");
    std::vector<std::string> vNames;
    // Entry names before the run, sorted so that iteration order does not matter.
    for (const auto &e : fs::directory_iterator(ws / "results_PERT")) vNames.push_back(e.path().filename());
    std::sort(vNames.begin(), vNames.end());

    const RunResult r = Run({kSat, "SAT_POS", "500", "7"});
    EXPECT_EQ(r.iStatus, 1);
    std::vector<std::string> vExpected = {
        kChannelsLine, kCountLine,
        ConsoleLine("main_PERT", "Cannot make way in ./results_PERT/ for the results of the SELA application")};
    for (const auto &[sName, sReason] : GetParam().vEntries)
        vExpected.push_back(ConsoleLine("main_PERT", "File ./results_PERT/" + sName + ": " + sReason));
    EXPECT_EQ(MaskedLines(r.sOut), vExpected);
    EXPECT_EQ(ws.AppRecord(), "") << "the application must not run";
    // Snapshot equality checks contents. The sorted names below also catch an entry removed and
    // put back.
    EXPECT_TRUE(TakeSnapshot(ws / "results_PERT") == snapResults) << "nothing is removed";
    std::vector<std::string> vAfter;
    for (const auto &e : fs::directory_iterator(ws / "results_PERT")) vAfter.push_back(e.path().filename());
    std::sort(vAfter.begin(), vAfter.end());
    EXPECT_EQ(vAfter, vNames) << "no entry is removed";

    // Once the entries are moved away, the next run goes through.
    for (const auto &[sName, sReason] : GetParam().vEntries) fs::remove_all(Results(sName));
    EXPECT_EQ(Run({kSat, "SAT_POS", "500", "7"}).iStatus, 0);
    // Run 0007 writes its own tables and leaves run 0001's table as it was.
    EXPECT_EQ(ReadFile(Results("PERT_run_SAT_POS_ZEPH7_CH1_0001.txt")), "earlier table");
}

namespace {

// The reason for any name holding ,ZEPH7 other than the application's results file. The listing of
// results would take such a name for it.
const std::string kMarked =
    "its name holds ,ZEPH7, as only the results file SELA_ROLO_results,ZEPH7+INS.nc of the SELA application may: "
    "move or rename it";
// The reason for a folder at a name the application writes.
const std::string kFolder = "a folder where the SELA application writes a file of its own: move or rename it";

}  // namespace

// Covers a user's file, a folder holding a file, an old table whose mode held the mark, and
// another instrument's results file, all marked; then folders or a FIFO at the application's own
// names. The "several" case shows that the marked names are reported first, in byte order, before
// the others.
INSTANTIATE_TEST_SUITE_P(
    main_PERT, InTheWay,
    testing::Values(
        InTheWayCase{"users_file", [](DriverWorkspace &w) { WriteFile(w / "results_PERT/notes,ZEPH7.txt", "mine"); },
                     {{"notes,ZEPH7.txt", kMarked}}},
        InTheWayCase{"folder_of_the_mark",
                     [](DriverWorkspace &w) {
                         // A folder with the mark and a file inside. It is refused rather than
                         // removed with its contents.
                         fs::create_directory(w / "results_PERT/A,ZEPH7");
                         WriteFile(w / "results_PERT/A,ZEPH7/inside.txt", "mine");
                     },
                     {{"A,ZEPH7", kMarked}}},
        // A table that a driver which took such a PERT_MODE wrote.
        InTheWayCase{"table_of_a_mode_holding_the_mark",
                     [](DriverWorkspace &w) {
                         WriteFile(w / "results_PERT/PERT_run_SAT_POS,ZEPH7_ZEPH7_CH1_0005.txt", "table");
                     },
                     {{"PERT_run_SAT_POS,ZEPH7_ZEPH7_CH1_0005.txt", kMarked}}},
        InTheWayCase{"results_file_of_another_instrument",
                     [](DriverWorkspace &w) { WriteFile(w / "results_PERT/SELA_ROLO_results,ZEPH7+OLD.nc", "old"); },
                     {{"SELA_ROLO_results,ZEPH7+OLD.nc", kMarked}}},
        InTheWayCase{"folder_at_a_sanity_check_file",
                     [](DriverWorkspace &w) { fs::create_directory(w / "results_PERT/sanity_check_ZEPH7+INS+CH2.info"); },
                     {{"sanity_check_ZEPH7+INS+CH2.info", kFolder}}},
        InTheWayCase{"folder_at_the_temporary_results_name",
                     [](DriverWorkspace &w) {
                         fs::create_directory(w / "results_PERT/.tmp_SELA_ROLO_results_ZEPH7+INS.nc");
                     },
                     {{".tmp_SELA_ROLO_results_ZEPH7+INS.nc", kFolder}}},
        InTheWayCase{"fifo_at_a_sanity_check_file",
                     [](DriverWorkspace &w) {
                         // mkfifo creates a named pipe. It is neither a folder nor a regular file,
                         // so it gets its own reason.
                         ASSERT_EQ(mkfifo((w / "results_PERT/sanity_check_ZEPH7+INS+CH1.info").c_str(), 0600), 0);
                     },
                     {{"sanity_check_ZEPH7+INS+CH1.info",
                       "not a regular file where the SELA application writes a file of its own: move or rename it"}}},
        // Every entry is named, marked names first, each in byte order.
        InTheWayCase{"several",
                     [](DriverWorkspace &w) {
                         WriteFile(w / "results_PERT/b,ZEPH7", "mine");
                         WriteFile(w / "results_PERT/a,ZEPH7", "mine");
                         fs::create_directory(w / "results_PERT/sanity_check_ZEPH7+INS+CH1.info");
                     },
                     {{"a,ZEPH7", kMarked}, {"b,ZEPH7", kMarked}, {"sanity_check_ZEPH7+INS+CH1.info", kFolder}}}),
    [](const testing::TestParamInfo<InTheWayCase> &info) { return std::string(info.param.pcName); });

// A workspace entry data, SRFs or results that is not a symbolic link, or a
// temporary link name taken by something else: the run stops at once, a
// help request after its help, and the user's entry stays as it was.
struct LinkFault {
    // The case name shown in gtest output.
    const char *pcName;
    // Puts the user's entry in place of a link or at a temporary link name.
    std::function<void(DriverWorkspace &)> prepare;
    // The command line. A help request and an empty command line are refused by the same check.
    std::vector<std::string> vArgs;
    // The single driver line expected before any help.
    std::string sLine;
    // Path relative to the workspace whose content must be unchanged afterwards.
    std::string sKept;  // the entry that must stay with its content
    // How much help follows the line. The link check runs before the help request is answered.
    int iHelp = 0;      // 1 command help, 2 command and directory help after the line
};

inline void PrintTo(const LinkFault &c, std::ostream *os) { *os << c.pcName; }

class LinkFaults : public DriverRunTest, public testing::WithParamInterface<LinkFault> {};

TEST_P(LinkFaults, StopBeforeAnythingElseAndKeepTheEntry)
{
    GetParam().prepare(ws);
    const fs::path kept = ws / GetParam().sKept;
    // A folder is compared by snapshot. A file is compared as a single-entry snapshot of its bytes
    // under an empty name.
    auto Content = [&kept]() { return fs::is_directory(kept) ? TakeSnapshot(kept) : Snapshot{{"", ReadFile(kept)}}; };
    const Snapshot snapKept = Content();
    const RunResult r = Run(GetParam().vArgs);
    EXPECT_EQ(r.iStatus, 1);
    std::vector<std::string> vExpected = {ConsoleLine("main_PERT", GetParam().sLine)};
    if (GetParam().iHelp > 0)
        for (const std::string &sLine : HelpLines(GetParam().iHelp == 2)) vExpected.push_back(sLine);
    EXPECT_EQ(MaskedLines(r.sOut), vExpected);
    // The entry was not turned into a link. The driver must never replace the user's entry.
    EXPECT_FALSE(fs::is_symlink(kept));
    EXPECT_TRUE(Content() == snapKept);
    EXPECT_EQ(ws.AppRecord(), "");
}

namespace {

// Replaces a link by a folder holding one file of the user's.
void FolderInPlaceOf(DriverWorkspace &w, const std::string &sLink)
{
    // Removes the link first, so the folder can take its name.
    fs::remove(w / sLink);
    fs::create_directory(w / sLink);
    // A file inside makes the folder hold the user's work. Removing the folder would lose it.
    WriteFile(w / sLink / "mine.txt", "the user's file");
}

}  // namespace

// The first three cases put a folder or file where data, results or SRFs should be a link. The
// last two put a folder at .tmp_link_SRFs, the name a new link is made under before it takes the
// place of SRFs. Making that link fails with "File exists" even for a help request.
INSTANTIATE_TEST_SUITE_P(
    main_PERT, LinkFaults,
    testing::Values(
        LinkFault{"data_is_a_folder", [](DriverWorkspace &w) { FolderInPlaceOf(w, "data"); },
                  {"ZEPH7", "SAT_POS", "1", "7"},
                  "The workspace entry data is not a symbolic link: move it away and run again", "data"},
        LinkFault{"results_is_a_folder_help", [](DriverWorkspace &w) { FolderInPlaceOf(w, "results"); },
                  {"--help"},
                  "The workspace entry results is not a symbolic link: move it away and run again", "results", 2},
        LinkFault{"srfs_is_a_file",
                  [](DriverWorkspace &w) {
                      fs::remove(w / "SRFs");
                      WriteFile(w / "SRFs", "the user's file");
                  },
                  {}, "The workspace entry SRFs is not a symbolic link: move it away and run again", "SRFs", 1},
        LinkFault{"temporary_name_taken_help", [](DriverWorkspace &w) { FolderInPlaceOf(w, ".tmp_link_SRFs"); },
                  {"--help"}, "Cannot point the link SRFs at SRFs_SELA: File exists", ".tmp_link_SRFs", 2},
        LinkFault{"temporary_name_taken", [](DriverWorkspace &w) { FolderInPlaceOf(w, ".tmp_link_SRFs"); },
                  {"ZEPH7", "SAT_POS", "1", "7"}, "Cannot point the link SRFs at SRFs_SELA: File exists",
                  ".tmp_link_SRFs"}),
    [](const testing::TestParamInfo<LinkFault> &info) { return std::string(info.param.pcName); });

// With results refused, data and SRFs still point at the PERT copies the fixture left. All three
// entries are checked before any link is replaced.
TEST_F(DriverRunTest, NotALinkIsRefusedBeforeAnyLinkIsReplaced)
{
    FolderInPlaceOf(ws, "results");
    EXPECT_EQ(Run({kSat, "SAT_POS", "1", "7"}).iStatus, 1);
    EXPECT_EQ(ws.Link("data"), "data_PERT");
    EXPECT_EQ(ws.Link("SRFs"), "SRFs_PERT");
}

TEST_F(DriverRunTest, MissingLinksAndAStaleTemporaryLinkAreReplaced)
{
    // Removes all three links. A run recreates missing ones rather than stopping.
    for (const char *pcLink : {"data", "SRFs", "results"}) fs::remove(ws / pcLink);
    // A dangling link left at data's temporary name. The driver must take that name back.
    fs::create_symlink("nowhere", ws / ".tmp_link_data");
    EXPECT_EQ(Run({kSat, "SAT_POS", "1", "7"}).iStatus, 0);
    EXPECT_EQ(ws.LinkSet(), "SELA");
    // symlink_status sees the link itself, so this asserts the stale temporary link was removed.
    EXPECT_FALSE(fs::exists(fs::symlink_status(ws / ".tmp_link_data")));
    // Only the link lines of the record are compared. The new links pointed at the PERT copies
    // while the application ran.
    EXPECT_EQ(ws.AppRecord().substr(ws.AppRecord().find("link data")),
              "link data -> data_PERT\nlink SRFs -> SRFs_PERT\nlink results -> results_PERT\n");
}

TEST_F(DriverRunTest, LinkThatCannotBePointedBackStopsACompleteRun)
{
    // The application leaves a file under the temporary name of the link data.
    WriteFile(ws / "user_file", "the user's file");
    // The application copies a user's file to ../.tmp_link_data, one level up from results, which
    // is the workspace root. Putting data back on data_SELA then finds its temporary name taken.
    ws.Scenario(NormalScenario() + "copy " + (ws / "user_file").string() + " ../.tmp_link_data\n");
    const RunResult r = Run({kSat, "SAT_POS", "1", "7"});
    EXPECT_EQ(r.iStatus, 1);
    EXPECT_EQ(MaskedLines(r.sOut),
              (std::vector<std::string>{kChannelsLine, kCountLine,
                                        ConsoleLine("main_PERT", "Cannot point the link data at data_SELA: File exists")}));
    EXPECT_EQ(ws.LinkSet(), "PERT");
    // The user's file at the temporary name is not overwritten or removed.
    EXPECT_EQ(ReadFile(ws / ".tmp_link_data"), "the user's file");
    EXPECT_EQ(Lines(ReadFile(Results("PERT_run_SAT_POS_ZEPH7_CH2_0007.txt"))).size(), 4u);
}

// A working copy that is the unperturbed file itself, or results_PERT that is
// results_SELA: the run stops before anything is written.
struct SameFileStop {
    // The case name shown in gtest output.
    const char *pcName;
    // Makes a working copy share its file with the unperturbed set, or joins the results folders.
    std::function<void(DriverWorkspace &)> prepare;
    // The driver line expected after the two count lines.
    std::string sLine;
};

inline void PrintTo(const SameFileStop &c, std::ostream *os) { *os << c.pcName; }

class SameFileStops : public DriverRunTest, public testing::WithParamInterface<SameFileStop> {};

TEST_P(SameFileStops, StopBeforeAnyWorkingCopyIsWritten)
{
    // A file in results_SELA, to see that a results folder linked to it is not written.
    WriteFile(ws / "results_SELA/kept.txt", "unperturbed work");
    GetParam().prepare(ws);
    const Snapshot snapData = TakeSnapshot(ws / "data_PERT");
    const Snapshot snapSrfs = TakeSnapshot(ws / "SRFs_PERT");
    const Snapshot snapResults = TakeSnapshot(ws / "results_SELA");
    const RunResult r = Run({kSat, "SAT_POS", "1", "7"});
    EXPECT_EQ(r.iStatus, 1);
    EXPECT_EQ(MaskedLines(r.sOut),
              (std::vector<std::string>{kChannelsLine, kCountLine, ConsoleLine("main_PERT", GetParam().sLine)}));
    // The stop comes before the links are switched, so they stay on the unperturbed set.
    EXPECT_EQ(ws.LinkSet(), "SELA");
    EXPECT_EQ(ws.AppRecord(), "");
    EXPECT_TRUE(TakeSnapshot(ws / "data_PERT") == snapData);
    EXPECT_TRUE(TakeSnapshot(ws / "SRFs_PERT") == snapSrfs);
    // Writing a working copy that is the unperturbed file would change results_SELA or the
    // unperturbed data. None of the three snapshots may change.
    EXPECT_TRUE(TakeSnapshot(ws / "results_SELA") == snapResults);
}

namespace {

// Replaces a folder of the perturbation set by a link to the unperturbed one.
void FolderLinkedTo(DriverWorkspace &w, const std::string &sFolder, const std::string &sTarget)
{
    // The folder and its contents go, so the link can take its name.
    fs::remove_all(w / sFolder);
    // A relative target, resolved from the workspace root where the link sits.
    fs::create_directory_symlink(sTarget, w / sFolder);
}

// Prefix of the line for an observation working copy that is its unperturbed file.
const std::string kWork = "The working copy ./data_PERT/";

}  // namespace

// A symbolic link and a hard link are refused alike, so the check compares the files themselves
// rather than their paths. When the whole folder is linked, the first observation file is named.
// The results cases are refused in either direction.
INSTANTIATE_TEST_SUITE_P(
    main_PERT, SameFileStops,
    testing::Values(
        SameFileStop{"observation_symlink",
                     [](DriverWorkspace &w) {
                         fs::remove(w / "data_PERT" / kObsNames[1]);
                         fs::create_symlink("../data_SELA/" + kObsNames[1], w / "data_PERT" / kObsNames[1]);
                     },
                     kWork + kObsNames[1] + " is the unperturbed file itself"},
        SameFileStop{"observation_hard_link",
                     [](DriverWorkspace &w) {
                         fs::remove(w / "data_PERT" / kObsNames[2]);
                         fs::create_hard_link(w / "data_SELA" / kObsNames[2], w / "data_PERT" / kObsNames[2]);
                     },
                     kWork + kObsNames[2] + " is the unperturbed file itself"},
        SameFileStop{"data_folder_linked", [](DriverWorkspace &w) { FolderLinkedTo(w, "data_PERT", "data_SELA"); },
                     kWork + kObsNames[0] + " is the unperturbed file itself"},
        SameFileStop{"srf_symlink",
                     [](DriverWorkspace &w) {
                         fs::remove(w / "SRFs_PERT" / kSrfName);
                         fs::create_symlink(std::string("../SRFs_SELA/") + kSrfName, w / "SRFs_PERT" / kSrfName);
                     },
                     std::string("The working copy ./SRFs_PERT/") + kSrfName + " is the unperturbed file itself"},
        SameFileStop{"srfs_folder_linked", [](DriverWorkspace &w) { FolderLinkedTo(w, "SRFs_PERT", "SRFs_SELA"); },
                     std::string("The working copy ./SRFs_PERT/") + kSrfName + " is the unperturbed file itself"},
        SameFileStop{"results_folder_linked",
                     [](DriverWorkspace &w) {
                         FolderLinkedTo(w, "results_PERT", "results_SELA");
                         WriteFile(w / "results_SELA/SELA_ROLO_results,ZEPH7+INS.nc", "unperturbed results");
                     },
                     "The directory results_PERT is the directory results_SELA"},
        SameFileStop{"results_folder_linked_back",
                     [](DriverWorkspace &w) {
                         WriteFile(w / "results_PERT/kept.txt", "unperturbed work");
                         FolderLinkedTo(w, "results_SELA", "results_PERT");
                     },
                     "The directory results_PERT is the directory results_SELA"}),
    [](const testing::TestParamInfo<SameFileStop> &info) { return std::string(info.param.pcName); });

namespace {

// The line a run prints when it finds the workspace lock held.
const std::string kLocked = "Another run is using this workspace: runs in one workspace must follow one another";

}  // namespace

TEST_F(DriverRunTest, SecondRunInTheWorkspaceIsRefusedAtOnceAndTouchesNothing)
{
    // The first run's application waits at the gate until the comparisons
    // are made.
    AppGate gate(ws);
    ws.Scenario("gate\n" + NormalScenario());
    // Start returns the driver's pid without waiting. Its output goes to its own file, so the
    // second run's output does not mix in.
    const pid_t pidFirst = ws.Start({kSat, "SAT_POS", "1", "7"}, "first_stdout.txt");
    // Waiting for arrival proves the first run is past its lock and its link switch.
    const bool bArrived = gate.WaitForArrival(pidFirst);
    EXPECT_TRUE(bArrived) << "the first run's application never reached the gate";
    // The working set as the first run left it. The refused runs must not change it.
    const Snapshot snapWork = WorkingSet(ws);
    const std::string sRecord = ws.AppRecord();
    EXPECT_NE(sRecord, "");

    for (const std::vector<std::string> &vArgs :
         {std::vector<std::string>{kSat, "SAT_POS", "1", "8"}, std::vector<std::string>{"--help"}}) {
        // Without the first run at the gate, the second run could win the lock, so the comparisons
        // are skipped.
        if (!bArrived) break;
        const RunResult r = Run(vArgs);
        EXPECT_EQ(r.iStatus, 1);
        // A help request still gets its help, after the line.
        std::vector<std::string> vExpected = {ConsoleLine("main_PERT", kLocked)};
        // A single argument here is "--help". It is refused by the lock but still gets both helps
        // after the line.
        if (vArgs.size() == 1) for (const std::string &sLine : HelpLines(true)) vExpected.push_back(sLine);
        EXPECT_EQ(MaskedLines(r.sOut), vExpected);
        // The first run's links stay on the working copies. The refused run does not reset them.
        EXPECT_EQ(ws.LinkSet(), "PERT") << "the first run's links stay";
        EXPECT_TRUE(WorkingSet(ws) == snapWork);
        // The fake application was not started a second time.
        EXPECT_EQ(ws.AppRecord(), sRecord);
    }

    gate.Open();
    // Finish waits for the first driver and reads its output file.
    const RunResult rFirst = ws.Finish(pidFirst, "first_stdout.txt");
    EXPECT_EQ(rFirst.iStatus, 0) << rFirst.sOut;
    EXPECT_EQ(MaskedLines(rFirst.sOut), (std::vector<std::string>{kChannelsLine, kCountLine}));
    EXPECT_EQ(ws.LinkSet(), "SELA");
    EXPECT_TRUE(fs::exists(Results("PERT_run_SAT_POS_ZEPH7_CH2_0007.txt")));
    // Only the first run's tables exist. The refused run with RUN_NUM 8 wrote none.
    EXPECT_FALSE(fs::exists(Results("PERT_run_SAT_POS_ZEPH7_CH2_0008.txt")));
}

TEST_F(DriverRunTest, KilledDriverKeepsTheWorkspaceLockedUntilItsApplicationEnds)
{
    AppGate gate(ws);
    ws.Scenario("gate\n" + NormalScenario());
    const pid_t pidFirst = ws.Start({kSat, "SAT_POS", "1", "7"}, "first_stdout.txt");
    const bool bArrived = gate.WaitForArrival(pidFirst);
    // Kills the driver while its application waits at the gate. The application keeps running
    // without it.
    kill(pidFirst, SIGKILL);
    // Reaps the killed driver, so only the orphaned application is left.
    ws.Finish(pidFirst, "first_stdout.txt");
    ASSERT_TRUE(bArrived) << "the application never reached the gate";

    // The lock still holds, so the driver's death alone does not free the workspace while its
    // application is alive.
    const RunResult r = Run({"--help"});
    std::vector<std::string> vExpected = {ConsoleLine("main_PERT", kLocked)};
    for (const std::string &sLine : HelpLines(true)) vExpected.push_back(sLine);
    EXPECT_EQ(MaskedLines(r.sOut), vExpected);
    // The killed driver never put its links back.
    EXPECT_EQ(ws.LinkSet(), "PERT");

    // Once the orphaned application has ended, runs go on.
    gate.Open();
    // Waits until the orphaned application has ended.
    ASSERT_TRUE(gate.WaitForAppEnd());
    const RunResult rHelp = Run({"--help"});
    EXPECT_EQ(rHelp.iStatus, 1);
    // With the lock free, the help request gets only its help, after the links were reset.
    EXPECT_EQ(MaskedLines(rHelp.sOut), HelpLines(true));
    EXPECT_EQ(ws.LinkSet(), "SELA");
}

namespace {

// The lock file's name in the workspace root.
const char kLockFile[] = ".SELA_PERT.lock";

}  // namespace

TEST_F(DriverRunTest, WorkspaceWhereTheLockFileCannotBeCreatedIsNotRun)
{
    // Root can create files in a folder without write bits, so the test runs the driver as an
    // unprivileged user.
    if (!ws.DropRights()) GTEST_SKIP() << "running as root, and no unprivileged user to run the driver as";
    // The lock file is opened for writing: a workspace without one that the
    // user cannot write is refused, and nothing is touched.
    const Snapshot snapWork = WorkingSet(ws);
    // driver_stdout.txt must exist before the folder loses its write bits, since it can no longer
    // be created there afterwards.
    WriteFile(ws / "driver_stdout.txt", "");  // made while the folder can take it
    // Without write bits on the workspace root, the lock file cannot be created.
    fs::permissions(ws.Root(), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    const RunResult r = Run({kSat, "SAT_POS", "1", "7"});
    // Restores owner write, so the test can clean up.
    fs::permissions(ws.Root(), fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(r.iStatus, 1);
    EXPECT_EQ(MaskedLines(r.sOut),
              std::vector<std::string>{ConsoleLine("main_PERT", "Cannot lock the workspace: Permission denied")});
    // The lock file does not exist: the driver made nothing before giving up.
    EXPECT_FALSE(fs::exists(ws / kLockFile));
    // The run stops before the links are reset, so they stay where the fixture left them.
    EXPECT_EQ(ws.LinkSet(), "PERT");
    EXPECT_TRUE(WorkingSet(ws) == snapWork);
    EXPECT_EQ(ws.AppRecord(), "");
}

namespace {

// An open description of a file (the lock file, by default) with an
// exclusive flock on it, as a run in progress holds it; released when the
// object goes.
class HeldLock {
public:
    // Opens with mode 0666 before the umask. With O_CREAT the file is created if missing.
    explicit HeldLock(const fs::path &p, int iFlags = O_RDWR | O_CREAT) : iFd_(open(p.c_str(), iFlags, 0666))
    {
        // LOCK_NB makes flock fail at once instead of waiting, so Held is false whenever another
        // open description holds the lock. It is also false if the open failed.
        bHeld_ = iFd_ >= 0 && flock(iFd_, LOCK_EX | LOCK_NB) == 0;
    }
    ~HeldLock()
    {
        // Closing the only descriptor releases the flock.
        if (iFd_ >= 0) close(iFd_);
    }
    // Copying would close the same descriptor twice and release the lock early.
    HeldLock(const HeldLock &) = delete;
    HeldLock &operator=(const HeldLock &) = delete;
    // Whether the constructor took the lock.
    bool Held() const { return bHeld_; }

private:
    // The open descriptor, or -1 when open failed.
    int iFd_;
    // Stays false unless both the open and the flock succeed.
    bool bHeld_ = false;
};

}  // namespace

TEST_F(DriverRunTest, LockIsTakenOnTheLockFileWhichStaysAfterTheRun)
{
    // A lock on the lock file keeps a run out; the workspace folder itself
    // is not what is locked.
    {
        // A lock on the lock file, held as a run in progress would hold it.
        HeldLock stLock(ws / kLockFile);
        ASSERT_TRUE(stLock.Held());
        const RunResult r = Run({kSat, "SAT_POS", "1", "7"});
        EXPECT_EQ(r.iStatus, 1);
        // The run refuses with only the locked line, not helps.
        EXPECT_EQ(MaskedLines(r.sOut), std::vector<std::string>{ConsoleLine("main_PERT", kLocked)});
        // The refusal leaves the links as the fixture left them.
        EXPECT_EQ(ws.LinkSet(), "PERT");
        EXPECT_EQ(ws.AppRecord(), "");
    }
    // Removes the lock file, so the next run must create it.
    fs::remove(ws / kLockFile);
    // O_DIRECTORY with O_RDONLY opens the workspace folder itself. A lock on it must not keep runs
    // out.
    const HeldLock stFolder(ws.Root(), O_RDONLY | O_DIRECTORY);
    ASSERT_TRUE(stFolder.Held());
    // A missing lock file is created; it stays, and the next run takes it.
    for (int iRun = 0; iRun < 2; ++iRun) {
        const RunResult r = Run({kSat, "SAT_POS", "1", "7"});
        EXPECT_EQ(r.iStatus, 0) << r.sOut;
        // symlink_status shows a regular file at the name, not a link.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(ws / kLockFile)));
        // The lock file stays empty: the driver only locks it, never writes to it.
        EXPECT_EQ(fs::file_size(ws / kLockFile), 0u);
    }
}

// Something other than a regular file at the lock file's name: the run stops
// at once, touches nothing and never makes the lock file through a link.
struct LockFileFault {
    // The case name shown in gtest output.
    const char *pcName;
    // Puts something other than a regular file at the lock file's name.
    std::function<void(DriverWorkspace &)> prepare;
    // The single line the run prints before stopping.
    std::string sMessage;
};

inline void PrintTo(const LockFileFault &c, std::ostream *os) { *os << c.pcName; }

class LockFileFaults : public DriverRunTest, public testing::WithParamInterface<LockFileFault> {};

TEST_P(LockFileFaults, StopBeforeAnythingElse)
{
    GetParam().prepare(ws);
    // Records the unperturbed set with the entry in place.
    snapBefore = ws.Unperturbed();
    const Snapshot snapResults = TakeSnapshot(ws / "results_SELA");
    const Snapshot snapWork = WorkingSet(ws);
    const RunResult r = Run({kSat, "SAT_POS", "1", "7"});
    EXPECT_EQ(r.iStatus, 1);
    EXPECT_EQ(MaskedLines(r.sOut), std::vector<std::string>{ConsoleLine("main_PERT", GetParam().sMessage)});
    // The stop comes before any link reset.
    EXPECT_EQ(ws.LinkSet(), "PERT");
    EXPECT_EQ(ws.AppRecord(), "");
    EXPECT_TRUE(WorkingSet(ws) == snapWork);
    EXPECT_TRUE(TakeSnapshot(ws / "results_SELA") == snapResults);
    // No lock file was created through a link, neither at data_SELA/lock nor at results_SELA/lock.
    EXPECT_FALSE(fs::exists(ws / "data_SELA/lock"));
    EXPECT_FALSE(fs::exists(ws / "results_SELA/lock"));
}

// The three link cases differ in target: one that does not exist, an existing unperturbed file,
// and a path through the results link. All give the same reason, so the link is refused whatever
// it points at. A folder gives the open's own reason, and a FIFO a message of the driver's.
INSTANTIATE_TEST_SUITE_P(
    main_PERT, LockFileFaults,
    testing::Values(
        LockFileFault{"link_into_the_unperturbed_set",
                      [](DriverWorkspace &w) { fs::create_symlink("data_SELA/lock", w / kLockFile); },
                      "Cannot lock the workspace: Too many levels of symbolic links"},
        LockFileFault{"link_to_an_unperturbed_file",
                      [](DriverWorkspace &w) { fs::create_symlink("data_SELA/" + kObsNames[0], w / kLockFile); },
                      "Cannot lock the workspace: Too many levels of symbolic links"},
        LockFileFault{"link_through_results",
                      [](DriverWorkspace &w) { fs::create_symlink("results/lock", w / kLockFile); },
                      "Cannot lock the workspace: Too many levels of symbolic links"},
        LockFileFault{"folder", [](DriverWorkspace &w) { fs::create_directory(w / kLockFile); },
                      "Cannot lock the workspace: Is a directory"},
        LockFileFault{"fifo",
                      [](DriverWorkspace &w) { ASSERT_EQ(mkfifo((w / kLockFile).c_str(), 0600), 0); },
                      "Cannot lock the workspace: .SELA_PERT.lock is not a regular file"}),
    [](const testing::TestParamInfo<LockFileFault> &info) { return std::string(info.param.pcName); });

// A lock file that only reads, as a run under a umask that took the owner's
// write bit left it, locks the workspace as a writable one does: a run takes
// it, and keeps another holder out while it runs.
TEST_F(DriverRunTest, ReadOnlyLockFileLocksTheWorkspace)
{
    // An empty lock file that only reads, as a restrictive umask could leave it.
    WriteFile(ws / kLockFile, "");
    fs::permissions(ws / kLockFile, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // Root could write the read-only file anyway, so the driver runs as an unprivileged user.
    if (!ws.DropRights()) GTEST_SKIP() << "running as root, and no unprivileged user to run the driver as";
    const RunResult r = Run({kSat, "SAT_POS", "1", "7"});
    EXPECT_EQ(r.iStatus, 0) << r.sOut;
    EXPECT_EQ(MaskedLines(r.sOut), (std::vector<std::string>{kChannelsLine, kCountLine}));
    EXPECT_EQ(ws.LinkSet(), "SELA");
    // The driver opened the read-only lock file without changing its mode.
    EXPECT_EQ(fs::status(ws / kLockFile).permissions(),
              fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read)
        << "a lock file that is there keeps its mode";

    AppGate gate(ws);
    ws.Scenario("gate\n" + NormalScenario());
    // A second run in the same workspace stops at the gate, holding the lock.
    const pid_t pid = ws.Start({kSat, "SAT_POS", "1", "8"}, "first_stdout.txt");
    const bool bArrived = gate.WaitForArrival(pid);
    EXPECT_TRUE(bArrived) << "the application never reached the gate";
    if (bArrived) {
        // Opening read-only works on this file. flock does not depend on the open mode, so Held
        // reports whether the run holds the lock.
        const HeldLock stOther(ws / kLockFile, O_RDONLY);
        // The run's lock keeps this holder out, so a read-only lock file still serialises runs.
        EXPECT_FALSE(stOther.Held()) << "the run does not hold the lock";
    }
    gate.Open();
    const RunResult rGated = ws.Finish(pid, "first_stdout.txt");
    // The gated run completes once released.
    EXPECT_EQ(rGated.iStatus, 0) << rGated.sOut;
}

// A value that is not a finite number, from a broken observation file (the
// satellite X of the first date) or a sanity check file that another
// application wrote (nan and -inf), reaches no table: each gets the fill
// value and a line naming the column, the observation file and the table.
TEST_F(DriverRunTest, ValuesThatAreNotFiniteReachNoTable)
{
    // Replaces the first observation file with a fixture whose satellite X is not a finite number.
    ws.AddObs(kObsNames[0], "pert_obs_nan");
    snapBefore = ws.Unperturbed();
    // Three dates with finite values. The CH1 sanity check file is finite, apart from a -999.0 in
    // the third block. The CH2 sanity check file gives nan and -inf for the first observation
    // file's user and image irradiance.
    std::string sScenario = "results SELA_ROLO_results,ZEPH7+INS.nc\nchannel CH1\nchannel CH2\n"
                            "date 1400000000 35.5 1.25 2.5\ndate 1402660800 -12.25 1.5 2.75\n"
                            "date 1405240215 100.125 0.001 1e-5\n"
                            "sanity sanity_check_ZEPH7+INS+CH1.info\n"
                            "block obs0 0.5 0.625\nblock obs1 0.75 0.875\nblock obs2 1.0 -999.0\n"
                            "sanity sanity_check_ZEPH7+INS+CH2.info\n"
                            "raw " + kObsNames[0] +
                            "\nraw Quantity User Imgt\nraw Observed Irradiance nan -inf\nraw a\nraw b\nraw c\n"
                            "raw \nblock obs1 1.75 1.875\nblock obs2 2.0 2.125\n";
    ws.Scenario(sScenario);
    // A reference run with PERT_ARG 1. Tables end in _SELA.
    const RunResult r = Run({kSat, "SAT_POS", "1", "-1"});
    EXPECT_EQ(r.iStatus, 0) << r.sOut;
    // The fill value in a 20-character column with two decimals, used for X.
    const std::string sFill5 = Pad("-999.00", 20);
    // The fill value in a 45-character column with eighteen decimals, used for the irradiance
    // columns.
    const std::string sFill18 = Pad("-999.000000000000000000", 45);
    for (const char *pcChan : {"CH1", "CH2"}) {
        const std::string sTable = ReadFile(Results(std::string("PERT_run_SAT_POS_ZEPH7_") + pcChan + "_SELA.txt"));
        // Neither table may hold the text nan or inf anywhere.
        EXPECT_EQ(sTable.find("nan"), std::string::npos) << sTable;
        EXPECT_EQ(sTable.find("inf"), std::string::npos) << sTable;
        const std::vector<std::string> vRows = Lines(sTable);
        ASSERT_EQ(vRows.size(), 4u);
        // X of the first date is the 20 characters from offset 25. It holds the fill value in both
        // tables.
        EXPECT_EQ(vRows[1].substr(25, 20), sFill5) << "X of the first date";
        // The second date keeps its X of -1500.75, so only the value that is not finite was
        // replaced.
        EXPECT_EQ(vRows[2].substr(25, 20), Pad("-1500.75", 20)) << "the other dates keep their values";
    }
    const std::vector<std::string> vCH2 =
        Lines(ReadFile(Results("PERT_run_SAT_POS_ZEPH7_CH2_SELA.txt")));
    // In CH2's first row, the 45-character fields at offsets 295 and 340 hold the fill value in
    // place of nan and -inf.
    EXPECT_EQ(vCH2[1].substr(295, 45), sFill18);
    EXPECT_EQ(vCH2[1].substr(340, 45), sFill18);
    const std::vector<std::string> vLines = MaskedLines(r.sOut);
    // True when the output holds the line for one column and channel, naming the first observation
    // file and that channel's table.
    const auto Has = [&](const std::string &sColumn, const char *pcChan) {
        const std::string sLine = ConsoleLine(
            "main_PERT", "The value of the column " + sColumn + " for the lunar observation file " + kObsNames[0] +
                             " is not a finite number, fill value in the PERT run file ./results/PERT_run_SAT_POS_ZEPH7_" +
                             pcChan + "_SELA.txt");
        return std::find(vLines.begin(), vLines.end(), sLine) != vLines.end();
    };
    // X is replaced in both tables, since both take it from the same observation file.
    EXPECT_TRUE(Has("X [km]", "CH1")) << r.sOut;
    EXPECT_TRUE(Has("X [km]", "CH2")) << r.sOut;
    EXPECT_TRUE(Has("OBS Irr User [W m^(-2) micron^(-1)]", "CH2")) << r.sOut;
    EXPECT_TRUE(Has("OBS Irr Imgt Proc [W m^(-2) micron^(-1)]", "CH2")) << r.sOut;
    // CH1's sanity check file had finite values, so no line is printed for its irradiance.
    EXPECT_FALSE(Has("OBS Irr User [W m^(-2) micron^(-1)]", "CH1")) << r.sOut;
}
