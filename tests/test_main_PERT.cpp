// SELA_PERT.exe as a process: command line, stops and their lines, exit
// statuses and where the links stand, the start of the application.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "SELA_REPORT_PERT.h"
#include "console_capture.h"
#include "driver_workspace.h"

using namespace sela_test;

namespace {

std::vector<std::string> HelpLines(bool bDirectory)
{
    StdoutCapture capture;
    SELA_REPORT_PRINT_COMMAND_HELP_PERT();
    if (bDirectory) SELA_REPORT_PRINT_DIRECTORY_HELP_PERT();
    return Lines(capture.Take());
}

const std::string kChannelsLine = ConsoleLine("SELA_INPUT_READ_CHANS", "Total number of channels to calibrate:  2");
const std::string kCountLine =
    ConsoleLine("main_PERT", "Number of lunar observation files for the perturbation analysis:    3");

}  // namespace

struct CommandLineCase {
    const char *pcName;
    std::vector<std::string> vArgs;
    int iHelp;  // 1 command help, 2 command and directory help, 0 neither
    const char *pcMessage;  // the driver's line when no help is printed
};

class CommandLine : public DriverRunTest, public testing::WithParamInterface<CommandLineCase> {};

TEST_P(CommandLine, StopsWithItsLinesAndStatusOneAfterResettingTheLinks)
{
    const CommandLineCase &c = GetParam();
    const Snapshot snapWork = TakeSnapshot(ws / "data_PERT");
    const RunResult r = Run(c.vArgs);
    EXPECT_EQ(r.iStatus, 1);
    if (c.iHelp > 0)
        EXPECT_EQ(Lines(r.sOut), HelpLines(c.iHelp == 2));
    else
        EXPECT_EQ(MaskedLines(r.sOut), std::vector<std::string>{ConsoleLine("main_PERT", c.pcMessage)});
    EXPECT_EQ(ws.LinkSet(), "SELA");
    EXPECT_EQ(ws.AppRecord(), "") << "the application must not run";
    EXPECT_TRUE(TakeSnapshot(ws / "data_PERT") == snapWork) << "no working copy is written";
}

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
                                    "The SRF sampling step must be a non-zero int, not nan"}),
    [](const testing::TestParamInfo<CommandLineCase> &info) { return std::string(info.param.pcName); });

TEST_F(DriverRunTest, CompletedRunExitsZeroWithTwoLinesAndLinksBack)
{
    const RunResult r = Run({kSat, "SAT_POS", "1", "7"});
    EXPECT_EQ(r.iStatus, 0);
    EXPECT_EQ(MaskedLines(r.sOut), (std::vector<std::string>{kChannelsLine, kCountLine}));
    EXPECT_EQ(ws.LinkSet(), "SELA");
    // The application ran once, on the working copies, with SAT_NAME alone.
    EXPECT_EQ(ws.AppRecord(), "argc 2\narg 0 22 [./SELA_issuefour32.exe]\narg 1 5 [ZEPH7]\n"
                              "link data -> data_PERT\nlink SRFs -> SRFs_PERT\nlink results -> results_PERT\n");
}

TEST_F(DriverRunTest, ApplicationOutputKeepsItsPlaceAmongTheDriverLines)
{
    ws.Scenario(NormalScenario() + "print hello from the application\nexit 3\n");
    const RunResult r = Run({kSat, "SAT_POS", "1", "7"});
    EXPECT_EQ(r.iStatus, 0) << "the application's status is not examined";
    EXPECT_EQ(MaskedLines(r.sOut),
              (std::vector<std::string>{kChannelsLine, kCountLine, "hello from the application"}));
}

TEST_F(DriverRunTest, SatNameWithBlanksAndShellCharactersIsOneUnchangedArgument)
{
    const std::string sSat = "Z7 ;touch pwned";
    // A second satellite's files, named after the unusual code.
    ws.AddSrf("SRF," + sSat + "+INS_v1.nc", "pert_srf");
    fs::remove(ws / "SRFs_SELA" / kSrfName);
    fs::remove(ws / "SRFs_PERT" / kSrfName);
    ws.AddObs(sSat + "_20140513165320_L1.nc", "pert_obs_a");
    ws.Scenario(NormalScenario(sSat, 1));
    snapBefore = ws.Unperturbed();

    const RunResult r = Run({sSat, "SRF_SHIFT", "1", "3"});
    EXPECT_EQ(r.iStatus, 0) << r.sOut;
    EXPECT_EQ(ws.AppRecord(), "argc 2\narg 0 22 [./SELA_issuefour32.exe]\narg 1 15 [Z7 ;touch pwned]\n"
                              "link data -> data_PERT\nlink SRFs -> SRFs_PERT\nlink results -> results_PERT\n");
    EXPECT_FALSE(fs::exists(ws / "pwned")) << "a shell ran the command";
    EXPECT_FALSE(fs::exists(ws / "results_PERT/pwned"));
    EXPECT_TRUE(fs::exists(Results("PERT_run_SRF_SHIFT_Z7 ;touch pwned_CH1_0003.txt")));
    EXPECT_TRUE(fs::exists(Results("PERT_run_SRF_SHIFT_Z7 ;touch pwned_CH2_0003.txt")));
}

// Stops before the links switch: lines, status 1, links on the unperturbed
// set, application not started.
struct EarlyStop {
    std::string sName;
    std::function<void(DriverWorkspace &)> prepare;
    std::vector<std::string> vArgs;
    std::vector<std::string> vLines;
};

class EarlyStops : public DriverRunTest, public testing::WithParamInterface<EarlyStop> {};

TEST_P(EarlyStops, PrintTheirLinesAndLeaveTheLinksOnTheUnperturbedSet)
{
    GetParam().prepare(ws);
    snapBefore = ws.Unperturbed();
    const RunResult r = Run(GetParam().vArgs);
    EXPECT_EQ(r.iStatus, 1);
    EXPECT_EQ(MaskedLines(r.sOut), GetParam().vLines);
    EXPECT_EQ(ws.LinkSet(), "SELA");
    EXPECT_EQ(ws.AppRecord(), "");
}

namespace {

const std::string kNoFile = "Cannot find any useful file in the directory ";

void RemoveSrf(DriverWorkspace &w)
{
    fs::remove(w / "SRFs_PERT" / kSrfName);
}
void CopyOf(DriverWorkspace &w, const char *pcDir, const std::string &sFrom, const std::string &sTo)
{
    fs::copy_file(w / pcDir / sFrom, w / pcDir / sTo);
}

}  // namespace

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
                   ConsoleLine("main_PERT", "Cannot find the SRF file")}},
        EarlyStop{"srf_missing_from_unperturbed_set",
                  [](DriverWorkspace &w) { fs::rename(w / "SRFs_SELA" / kSrfName, w / "SRFs_SELA/elsewhere.nc"); },
                  {"ZEPH7", "SAT_POS", "1", "7"},
                  {ConsoleLine("SELA_INPUT_READ_CHANS", "Problem in the opening of the NetCDF file    2"),
                   ConsoleLine("main_PERT", "Problem in the reading of the SRF file")}},
        EarlyStop{"no_observation_file",
                  [](DriverWorkspace &w) {
                      for (const auto &s : kObsNames) fs::remove(w / "data_PERT" / s);
                  },
                  {"ZEPH7", "SAT_POS", "1", "7"},
                  {kChannelsLine, ConsoleLine("SELA_INPUT_LIST_FILES", kNoFile + "./data_PERT/"),
                   ConsoleLine("main_PERT", "Cannot find any observation file")}},
        EarlyStop{"observation_files_of_two_lengths",
                  [](DriverWorkspace &w) { CopyOf(w, "data_PERT", kObsNames[0], "ZEPH7_20140513165320_L1b.nc"); },
                  {"ZEPH7", "SAT_POS", "1", "7"},
                  {kChannelsLine, ConsoleLine("SELA_INPUT_LIST_FILES", kNoFile + "./data_PERT/"),
                   ConsoleLine("main_PERT", "Cannot find any observation file")}},
        EarlyStop{"observation_missing_from_unperturbed_set",
                  [](DriverWorkspace &w) { fs::remove(w / "data_SELA" / kObsNames[1]); },
                  {"ZEPH7", "SAT_POS", "1", "7"},
                  {kChannelsLine, kCountLine,
                   ConsoleLine("SELA_INPUT_READ_ROLO_INPUTS", "Problem in the opening of the NetCDF file    2"),
                   ConsoleLine("main_PERT", "Cannot read the information to fill the stROLO_INPUTS structure")}},
        EarlyStop{"observation_working_copy_not_netcdf",
                  [](DriverWorkspace &w) { WriteFile(w / "data_PERT" / kObsNames[2], "not a dataset"); },
                  {"ZEPH7", "SAT_POS", "1", "7"},
                  {kChannelsLine, kCountLine,
                   ConsoleLine("SELA_INPUT_OVERW_OBS_PERT", "Problem in the opening of the NetCDF file  -51"),
                   ConsoleLine("main_PERT", "Cannot Overwrite the stROLO_INPUTS structure in the NetCDF file")}},
        EarlyStop{"srf_working_copy_not_netcdf",
                  [](DriverWorkspace &w) { WriteFile(w / "SRFs_PERT" / kSrfName, "not a dataset"); },
                  {"ZEPH7", "SRF_SHIFT", "1", "7"},
                  {kChannelsLine, kCountLine,
                   ConsoleLine("SELA_INPUT_OVERW_SRF_PERT", "Problem in the opening of the NetCDF file  -51"),
                   ConsoleLine("main_PERT", "Cannot Overwrite the SRF structure in the NetCDF file")}}),
    [](const testing::TestParamInfo<EarlyStop> &info) { return info.param.sName; });

TEST_F(DriverRunTest, MissingObservationStopsAfterWritingTheFilesBeforeIt)
{
    fs::remove(ws / "data_SELA" / kObsNames[1]);
    snapBefore = ws.Unperturbed();
    ASSERT_EQ(Run({kSat, "SAT_POS", "0", "-1"}).iStatus, 1);
    EXPECT_EQ(ReadSatPos(ws / "data_PERT" / kObsNames[0]), (std::vector<double>{1000.5, 2000.25, 3000.125, 77.0}));
    EXPECT_EQ(ReadSatPos(ws / "data_PERT" / kObsNames[2]), (std::vector<double>{9.0, 9.0, 9.0, 77.0}));
}

// A channel that cannot be perturbed stops the run before the SRF working
// copy is written.
struct ChannelStop {
    const char *pcName;
    std::vector<std::string> vArgs;
    const char *pcMessage;
};

class ChannelStops : public DriverRunTest, public testing::WithParamInterface<ChannelStop> {};

TEST_P(ChannelStops, NameTheChannelAndWriteNoSrf)
{
    fs::remove(ws / "SRFs_SELA" / kSrfName);
    fs::remove(ws / "SRFs_PERT" / kSrfName);
    ws.AddSrf("SRF,ZEPH7+INS_v2.nc", "pert_srf_zero");
    snapBefore = ws.Unperturbed();
    const std::string sSrfBefore = ReadFile(ws / "SRFs_PERT/SRF,ZEPH7+INS_v2.nc");
    const RunResult r = Run(GetParam().vArgs);
    EXPECT_EQ(r.iStatus, 1);
    EXPECT_EQ(MaskedLines(r.sOut),
              (std::vector<std::string>{ConsoleLine("SELA_INPUT_READ_CHANS", "Total number of channels to calibrate:  2"),
                                        kCountLine, ConsoleLine("main_PERT", GetParam().pcMessage)}));
    EXPECT_EQ(ReadFile(ws / "SRFs_PERT/SRF,ZEPH7+INS_v2.nc"), sSrfBefore);
    EXPECT_EQ(ws.LinkSet(), "SELA");
    EXPECT_EQ(ws.AppRecord(), "");
}

INSTANTIATE_TEST_SUITE_P(
    main_PERT, ChannelStops,
    testing::Values(ChannelStop{"shift_single_sample", {"ZEPH7", "SRF_SHIFT", "1", "0"},
                                "Cannot shift the SRF of the channel CHZ: it holds a single sample"},
                    ChannelStop{"shape_zero_divisor", {"ZEPH7", "SRF_SHAPE", "0", "0"},
                                "Cannot renormalise the SRF of the channel CHZ: its largest response is not positive"},
                    ChannelStop{"sampling_zero_divisor", {"ZEPH7", "SRF_SAMPLING", "2", "0"},
                                "Cannot renormalise the SRF of the channel CHZ: its largest response is not positive"}),
    [](const testing::TestParamInfo<ChannelStop> &info) { return std::string(info.param.pcName); });

TEST_F(DriverRunTest, ReferenceRunIsNotStoppedByASingleSampleOrAZeroChannel)
{
    fs::remove(ws / "SRFs_SELA" / kSrfName);
    fs::remove(ws / "SRFs_PERT" / kSrfName);
    ws.AddSrf("SRF,ZEPH7+INS_v2.nc", "pert_srf_zero");
    snapBefore = ws.Unperturbed();
    for (const char *pcMode : {"SRF_SHIFT", "SRF_SHAPE", "SRF_SAMPLING"}) {
        const RunResult r = Run({kSat, pcMode, "0.5", "-1"});
        EXPECT_EQ(r.iStatus, 0) << pcMode << "\n" << r.sOut;
    }
}

// Stops while collecting results: the links stay on the working copies, and
// the next invocation, even a bare --help, puts them back first.
struct ResultStop {
    const char *pcName;
    std::string sScenario;
    std::vector<std::string> vLines;
    std::vector<std::string> vRunFiles;  // PERT run files that must exist afterwards
};

class ResultStops : public DriverRunTest, public testing::WithParamInterface<ResultStop> {};

TEST_P(ResultStops, LeaveTheLinksOnTheWorkingCopiesUntilTheNextRun)
{
    ws.Scenario(GetParam().sScenario);
    const RunResult r = Run({kSat, "SAT_POS", "1", "7"});
    EXPECT_EQ(r.iStatus, 1);
    std::vector<std::string> vExpected = {kChannelsLine, kCountLine};
    vExpected.insert(vExpected.end(), GetParam().vLines.begin(), GetParam().vLines.end());
    EXPECT_EQ(MaskedLines(r.sOut), vExpected);
    EXPECT_EQ(ws.LinkSet(), "PERT");
    std::vector<std::string> vFiles;
    for (const auto &e : fs::directory_iterator(ws / "results_PERT"))
        if (e.path().filename().string().rfind("PERT_run_", 0) == 0) vFiles.push_back(e.path().filename().string());
    EXPECT_EQ(vFiles, GetParam().vRunFiles);
    for (const auto &s : GetParam().vRunFiles) {
        EXPECT_EQ(Lines(ReadFile(Results(s))).size(), 4u) << s << " is complete";
    }

    EXPECT_EQ(Run({"--help"}).iStatus, 1);
    EXPECT_EQ(ws.LinkSet(), "SELA");
}

namespace {

std::string NormalWith(const std::string &sFrom, const std::string &sTo)
{
    std::string s = NormalScenario();
    s.replace(s.find(sFrom), sFrom.size(), sTo);
    return s;
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(
    main_PERT, ResultStops,
    testing::Values(
        ResultStop{"no_results_file", "", {ConsoleLine("SELA_INPUT_LIST_FILES", kNoFile + "./results/")}, {}},
        ResultStop{"results_not_netcdf",
                   "sanity SELA_ROLO_results,ZEPH7+INS.nc\nraw plain text\n",
                   {ConsoleLine("main_PERT", "Problem in the opening of the NetCDF file  -51")},
                   {}},
        ResultStop{"date_count_differs",
                   NormalScenario(kSat, 2),
                   {ConsoleLine("main_PERT", "The results file holds 2 dates for 3 lunar observation files")},
                   {}},
        ResultStop{"second_sanity_file_missing",
                   NormalScenario(kSat, 3, false),
                   {ConsoleLine("main_PERT", "Problem in the opening of the sanity check file    0")},
                   {"PERT_run_SAT_POS_ZEPH7_CH1_0007.txt"}},
        ResultStop{"channel_name_with_slash",
                   NormalWith("channel CH2", "channel ../CH2"),
                   {ConsoleLine("main_PERT", "The channel name ../CH2 of the results file cannot be part of a file name")},
                   {"PERT_run_SAT_POS_ZEPH7_CH1_0007.txt"}}),
    [](const testing::TestParamInfo<ResultStop> &info) { return std::string(info.param.pcName); });

// A results file that the driver cannot read: one netCDF failure line whose
// status is the look-up's, or the read's when the look-up succeeded.
struct ResultFileFault {
    const char *pcFixture;
    std::string sLine;
    std::vector<std::string> vRunFiles;  // PERT run files that must exist afterwards
};

class ResultFileFaults : public DriverRunTest, public testing::WithParamInterface<ResultFileFault> {};

TEST_P(ResultFileFaults, PrintTheFailureWithItsStatusAndStop)
{
    // The application writes the sanity check files only; the results file
    // is the fixture.
    const std::string sNormal = NormalScenario();
    ws.Scenario(sNormal.substr(sNormal.find('\n') + 1));
    fs::copy_file(DriverWorkspace::Fixture(GetParam().pcFixture), Results("SELA_ROLO_results,ZEPH7+INS.nc"));
    const RunResult r = Run({kSat, "SAT_POS", "1", "7"});
    EXPECT_EQ(r.iStatus, 1);
    EXPECT_EQ(MaskedLines(r.sOut),
              (std::vector<std::string>{kChannelsLine, kCountLine, ConsoleLine("main_PERT", GetParam().sLine)}));
    EXPECT_EQ(ws.LinkSet(), "PERT");
    std::vector<std::string> vFiles;
    for (const auto &e : fs::directory_iterator(ws / "results_PERT"))
        if (e.path().filename().string().rfind("PERT_run_", 0) == 0) vFiles.push_back(e.path().filename().string());
    EXPECT_EQ(vFiles, GetParam().vRunFiles);
    for (const auto &s : GetParam().vRunFiles) EXPECT_EQ(Lines(ReadFile(Results(s))).size(), 4u) << s;
}

namespace {

const std::string kDimText = "Problem in the reading of the dimension ";
const std::string kVarText = "Problem in the reading of the variable ";

}  // namespace

INSTANTIATE_TEST_SUITE_P(
    main_PERT, ResultFileFaults,
    testing::Values(
        ResultFileFault{"pert_res_no_chan", kDimText + "chan from the NetCDF file  -46", {}},
        ResultFileFault{"pert_res_no_strlen", kDimText + "chan_strlen from the NetCDF file  -46", {}},
        ResultFileFault{"pert_res_no_date", kDimText + "date from the NetCDF file  -46", {}},
        ResultFileFault{"pert_res_short_phase", kVarText + "phase_ang in the NetCDF file  -57", {}},
        ResultFileFault{"pert_res_no_irr", kVarText + "irr_rolo in the NetCDF file  -49", {}},
        ResultFileFault{"pert_res_irr_one_chan", kVarText + "irr_rolo in the NetCDF file  -40",
                        {"PERT_run_SAT_POS_ZEPH7_CH1_0007.txt"}},
        ResultFileFault{"pert_res_no_name", kVarText + "channel_name in the NetCDF file  -49", {}}),
    [](const testing::TestParamInfo<ResultFileFault> &info) { return std::string(info.param.pcFixture); });

TEST_F(DriverRunTest, SanityFileSoughtUnderSatNameAsTyped)
{
    // ZEPH finds the files of ZEPH7; the application names its sanity check
    // files after the SRF file's satellite, ZEPH7.
    const RunResult r = Run({"ZEPH", "SAT_POS", "1", "7"});
    EXPECT_EQ(r.iStatus, 1);
    EXPECT_EQ(MaskedLines(r.sOut).back(), ConsoleLine("main_PERT", "Problem in the opening of the sanity check file    0"));
    EXPECT_FALSE(fs::exists(Results("PERT_run_SAT_POS_ZEPH_CH1_0007.txt")));
}

TEST_F(DriverRunTest, RunFileThatCannotBeCreatedStopsTheRun)
{
    fs::create_directory(Results("PERT_run_SAT_POS_ZEPH7_CH2_0007.txt"));
    const RunResult r = Run({kSat, "SAT_POS", "1", "7"});
    EXPECT_EQ(r.iStatus, 1);
    EXPECT_EQ(MaskedLines(r.sOut).back(),
              ConsoleLine("main_PERT",
                          "Problem in the creation of the PERT file containing the output of the perturbation run    0"));
    EXPECT_EQ(Lines(ReadFile(Results("PERT_run_SAT_POS_ZEPH7_CH1_0007.txt"))).size(), 4u);
    EXPECT_EQ(ws.LinkSet(), "PERT");
}

TEST_F(DriverRunTest, RunFileThatCannotBeWrittenIsNotReportedAsSuccess)
{
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    fs::create_symlink("/dev/full", Results("PERT_run_SAT_POS_ZEPH7_CH1_0007.txt"));
    const RunResult r = Run({kSat, "SAT_POS", "1", "7"});
    EXPECT_EQ(r.iStatus, 1);
    EXPECT_EQ(MaskedLines(r.sOut).back(),
              ConsoleLine("main_PERT", "Problem in the writing of the PERT file containing the output of the perturbation run"));
}

TEST_F(DriverRunTest, ZeroChannelsWriteNoRunFileAndCompleteTheRun)
{
    ws.Scenario("results SELA_ROLO_results,ZEPH7+INS.nc\ndate 1 1 \ndate 2 2 \ndate 3 3 \n");
    const RunResult r = Run({kSat, "SAT_POS", "1", "7"});
    EXPECT_EQ(r.iStatus, 0) << r.sOut;
    EXPECT_EQ(MaskedLines(r.sOut), (std::vector<std::string>{kChannelsLine, kCountLine}));
    EXPECT_EQ(ws.LinkSet(), "SELA");
    for (const auto &e : fs::directory_iterator(ws / "results_PERT"))
        EXPECT_NE(e.path().filename().string().rfind("PERT_run_", 0), 0u) << e.path();
}

TEST_F(DriverRunTest, MissingApplicationStillCollectsWhatLiesBehindResults)
{
    fs::remove(ws / "SELA_issuefour32.exe");
    const RunResult r = Run({kSat, "SAT_POS", "1", "7"});
    EXPECT_EQ(r.iStatus, 1);
    EXPECT_EQ(MaskedLines(r.sOut), (std::vector<std::string>{kChannelsLine, kCountLine,
                                                             ConsoleLine("SELA_INPUT_LIST_FILES", kNoFile + "./results/")}));
    EXPECT_EQ(ws.LinkSet(), "PERT");
}

TEST_F(DriverRunTest, FirstResultsFileInByteOrderIsRead)
{
    // b,ZEPH7+INS.nc is left from before; the application writes a,ZEPH7+INS.nc.
    ws.Scenario(NormalWith("results SELA_ROLO_results,ZEPH7+INS.nc", "results a,ZEPH7+INS.nc"));
    WriteFile(Results("b,ZEPH7+INS.nc"), "not read");
    EXPECT_EQ(Run({kSat, "SAT_POS", "1", "7"}).iStatus, 0);
}
