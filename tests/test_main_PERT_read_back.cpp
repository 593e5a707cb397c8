// SELA_PERT.exe as a process, on what it reads back from results_PERT after
// the application: only regular files, never waiting on a FIFO nor reading a
// device without end; channel names given once; sanity check blocks taken by
// the observation file they name and values by the label of their line;
// results dates taken by the observation file they name; a results file of
// another layout or encoding refused; no table of this run's name left from
// an earlier run for a channel without results; rows of fourteen fields.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netcdf.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "console_capture.h"
#include "driver_workspace.h"
#include "misc.h"

using namespace sela_test;

namespace {

const std::string kChannelsLine = ConsoleLine("SELA_INPUT_READ_CHANS", "Total number of channels to calibrate:  2");
const std::string kCountLine =
    ConsoleLine("main_PERT", "Number of lunar observation files for the perturbation analysis:    3");
const std::string kResults = "./results/SELA_ROLO_results,ZEPH7+INS.nc";
const std::string kSanityCH1 = "./results/sanity_check_ZEPH7+INS+CH1.info";

// The results file of the normal scenario (channels CH1 and CH2, three
// dates), without sanity check files.
std::string ResultsOnly()
{
    const std::string s = NormalScenario();
    return s.substr(0, s.find("sanity "));
}

// The sanity check files of the normal scenario, without the results file.
std::string SanityOnly()
{
    const std::string s = NormalScenario();
    return s.substr(s.find("sanity "));
}

// Whether the workspace lock is free: a later run could take it.
bool LockIsFree(const DriverWorkspace &ws)
{
    const int iFd = open((ws / ".SELA_PERT.lock").c_str(), O_RDWR | O_CLOEXEC);
    if (iFd < 0) return false;
    const bool bFree = flock(iFd, LOCK_EX | LOCK_NB) == 0;
    close(iFd);
    return bFree;
}

std::vector<std::string> RunFiles(const DriverWorkspace &ws) { return ResultsEntries(ws, "PERT_run_"); }

// The number of blank-separated fields of a line.
size_t Fields(const std::string &sLine)
{
    std::istringstream ss(sLine);
    size_t n = 0;
    for (std::string s; ss >> s;) ++n;
    return n;
}

}  // namespace

// What the application left at the name of a file the driver reads back and
// is not a regular file stops the run at once with a line naming it: exit 1,
// the lock released, no table written.
struct ReadBackFault {
    const char *pcName;
    std::string sScenario;
    std::vector<std::string> vLines;  // after the channel and file counts
};

inline void PrintTo(const ReadBackFault &c, std::ostream *os) { *os << c.pcName; }

class ReadBackFaults : public DriverRunTest, public testing::WithParamInterface<ReadBackFault> {};

TEST_P(ReadBackFaults, StopTheRunWithALineNamingTheFile)
{
    ws.Scenario(GetParam().sScenario);
    const RunResult r = Run({kSat, "SAT_POS", "1", "7"});
    EXPECT_EQ(r.iStatus, 1) << r.sOut;
    std::vector<std::string> vExpected = {kChannelsLine, kCountLine};
    vExpected.insert(vExpected.end(), GetParam().vLines.begin(), GetParam().vLines.end());
    EXPECT_EQ(MaskedLines(r.sOut), vExpected);
    EXPECT_EQ(RunFiles(ws), std::vector<std::string>{});
    EXPECT_TRUE(LockIsFree(ws));
    // The next run takes the lock and puts the links back.
    EXPECT_EQ(Run({"--help"}).iStatus, 1);
    EXPECT_EQ(ws.LinkSet(), "SELA");
}

namespace {

const std::string kSanityLine = ConsoleLine("main_PERT", "Problem in the opening of the sanity check file    0");
const std::string kResultsLine = ConsoleLine("main_PERT", "Problem in the opening of the results file");

// A results file of 5000 channels all named CH1.
std::string RepeatedName()
{
    std::string s = "results SELA_ROLO_results,ZEPH7+INS.nc\n";
    for (int c = 0; c < 5000; ++c) s += "channel CH1\n";
    for (int d = 0; d < 3; ++d) {
        s += "date " + std::to_string(1400000000 + d) + " 1.5";
        for (int c = 0; c < 5000; ++c) s += " 2.5";
        s += "\n";
    }
    return s + SanityOnly();
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(
    main_PERT, ReadBackFaults,
    testing::Values(
        ReadBackFault{"sanity_fifo",
                      ResultsOnly() + "fifo sanity_check_ZEPH7+INS+CH1.info\n",
                      {kSanityLine, ConsoleLine("main_PERT", "File " + kSanityCH1 + ": Not a regular file (a FIFO)")}},
        ReadBackFault{"sanity_link_to_dev_zero",
                      ResultsOnly() + "link /dev/zero sanity_check_ZEPH7+INS+CH1.info\n",
                      {kSanityLine, ConsoleLine("main_PERT", "File " + kSanityCH1 +
                                                                 ": Not a regular file (a symbolic link to a "
                                                                 "character device)")}},
        ReadBackFault{"results_fifo",
                      "fifo SELA_ROLO_results,ZEPH7+INS.nc\n" + SanityOnly(),
                      {kResultsLine, ConsoleLine("main_PERT", "File " + kResults + ": Not a regular file (a FIFO)")}},
        ReadBackFault{"results_link_to_dev_zero",
                      "link /dev/zero SELA_ROLO_results,ZEPH7+INS.nc\n" + SanityOnly(),
                      {kResultsLine, ConsoleLine("main_PERT", "File " + kResults +
                                                                  ": Not a regular file (a symbolic link to a "
                                                                  "character device)")}},
        ReadBackFault{"repeated_channel_name",
                      RepeatedName(),
                      {ConsoleLine("main_PERT", "The channel name CH1 is given more than once in the results file " +
                                                    kResults),
                       ConsoleLine("main_PERT", "File " + kResults +
                                                    ": the channel_name at index 1 repeats the name at index 0: each "
                                                    "channel has one table")}}),
    [](const testing::TestParamInfo<ReadBackFault> &info) { return std::string(info.param.pcName); });

// A link from a sanity check file to a regular file is read through.
TEST_F(DriverRunTest, SanityFileLinkedToARegularFileIsRead)
{
    std::string s = NormalScenario();
    const std::string sCH1 = "sanity sanity_check_ZEPH7+INS+CH1.info";
    s.replace(s.find(sCH1), sCH1.size(), "sanity CH1.kept");
    ws.Scenario(s + "link CH1.kept sanity_check_ZEPH7+INS+CH1.info\n");
    const RunResult r = Run({kSat, "SAT_POS", "1", "7"});
    EXPECT_EQ(r.iStatus, 0) << r.sOut;
    EXPECT_EQ(MaskedLines(r.sOut), (std::vector<std::string>{kChannelsLine, kCountLine}));
    const std::vector<std::string> v = Lines(ReadFile(Results("PERT_run_SAT_POS_ZEPH7_CH1_0007.txt")));
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(v[1].substr(295), Pad("0.500000000000000000   ", 45) + Pad("0.625000000000000000   ", 45));
}

// A block left out of a sanity check file (the application stopped, the
// disk was full), or one of another file, fills no row: the row of its file
// gets fill values and a line naming the files and the table; the rows
// after it take their own blocks.
TEST_F(DriverRunTest, SanityBlocksAreTakenByTheFileTheyName)
{
    ws.Scenario(ResultsOnly() +
                "sanity sanity_check_ZEPH7+INS+CH1.info\nblock obs0 0.5 0.625\nblock obs2 1.0 1.125\n"
                "sanity sanity_check_ZEPH7+INS+CH2.info\nblock obs0 1.5 1.625\nblock other.nc 7 7\n"
                "block obs2 2.0 2.125\n");
    const RunResult r = Run({kSat, "SAT_POS", "1", "7"});
    EXPECT_EQ(r.iStatus, 0) << r.sOut;
    std::vector<std::string> vExpected = {kChannelsLine, kCountLine};
    for (const char *pcChan : {"CH1", "CH2"})
        vExpected.push_back(ConsoleLine(
            "main_PERT", std::string("The sanity check file ./results/sanity_check_ZEPH7+INS+") + pcChan +
                             ".info holds no block for the lunar observation file " + kObsNames[1] +
                             ", fill values in the PERT run file ./results/PERT_run_SAT_POS_ZEPH7_" + pcChan +
                             "_0007.txt"));
    EXPECT_EQ(MaskedLines(r.sOut), vExpected);
    const std::string sFill = Pad("-999.000000000000000000", 45);
    const auto Irr = [](const char *pcUser, const char *pcImgt) {
        return Pad(std::string(pcUser) + "   ", 45) + Pad(std::string(pcImgt) + "   ", 45);
    };
    const std::vector<std::string> v1 = Lines(ReadFile(Results("PERT_run_SAT_POS_ZEPH7_CH1_0007.txt")));
    const std::vector<std::string> v2 = Lines(ReadFile(Results("PERT_run_SAT_POS_ZEPH7_CH2_0007.txt")));
    ASSERT_EQ(v1.size(), 4u);
    ASSERT_EQ(v2.size(), 4u);
    EXPECT_EQ(v1[1].substr(295), Irr("0.500000000000000000", "0.625000000000000000"));
    EXPECT_EQ(v1[2].substr(295), sFill + sFill);
    EXPECT_EQ(v1[3].substr(295), Irr("1.000000000000000000", "1.125000000000000000"));
    EXPECT_EQ(v2[2].substr(295), sFill + sFill);
    EXPECT_EQ(v2[3].substr(295), Irr("2.000000000000000000", "2.125000000000000000"));
}

// A line longer than the application can write ends the reading of its
// sanity check file: the rows whose blocks come after it get fill values.
TEST_F(DriverRunTest, SanityLineLongerThanABlockHoldsEndsItsReading)
{
    ws.Scenario(ResultsOnly() + "sanity sanity_check_ZEPH7+INS+CH1.info\nblock obs0 0.5 0.625\nraw " +
                std::string(699, 'x') + "\nblock obs1 0.75 0.875\nblock obs2 1.0 1.125\n" +
                SanityOnly().substr(SanityOnly().find("sanity sanity_check_ZEPH7+INS+CH2.info")));
    const RunResult r = Run({kSat, "SAT_POS", "1", "7"});
    EXPECT_EQ(r.iStatus, 0) << r.sOut;
    std::vector<std::string> vExpected = {
        kChannelsLine, kCountLine,
        ConsoleLine("main_PERT", "The sanity check file " + kSanityCH1 +
                                     " holds a line longer than 698 characters: the blocks from there on are not read")};
    for (size_t i = 1; i < 3; ++i)
        vExpected.push_back(ConsoleLine("main_PERT", "The sanity check file " + kSanityCH1 +
                                                         " holds no block for the lunar observation file " +
                                                         kObsNames[i] +
                                                         ", fill values in the PERT run file "
                                                         "./results/PERT_run_SAT_POS_ZEPH7_CH1_0007.txt"));
    EXPECT_EQ(MaskedLines(r.sOut), vExpected);
}

// A channel to calibrate that the application left out of its results gets
// a line, and the table of this run's name that an earlier run left for it
// goes; tables of other runs, and a folder of that name, stay.
TEST_F(DriverRunTest, ChannelWithoutResultsKeepsNoTableOfThisRunsName)
{
    ws.Scenario("results SELA_ROLO_results,ZEPH7+INS.nc\nchannel CH1\ndate 1400000000 35.5 1.25\n"
                "date 1402660800 -12.25 1.5\ndate 1405240215 100.125 0.001\n"
                "sanity sanity_check_ZEPH7+INS+CH1.info\nblock obs0 0.5 0.625\nblock obs1 0.75 0.875\n"
                "block obs2 1.0 1.125\n");
    for (const char *pcName : {"PERT_run_SAT_POS_ZEPH7_CH2_0007.txt", "PERT_run_SAT_POS_ZEPH7_CH2_0008.txt",
                               "PERT_run_SAT_POS_ZEPH7_CH2_SELA.txt"})
        WriteFile(Results(pcName), "the table of an earlier run\n");
    const std::string sLine = ConsoleLine("main_PERT", "The channel CH2 has no results in this run: no PERT run file "
                                                       "./results/PERT_run_SAT_POS_ZEPH7_CH2_0007.txt");
    RunResult r = Run({kSat, "SAT_POS", "1", "7"});
    EXPECT_EQ(r.iStatus, 0) << r.sOut;
    EXPECT_EQ(MaskedLines(r.sOut), (std::vector<std::string>{kChannelsLine, kCountLine, sLine}));
    EXPECT_EQ(RunFiles(ws), (std::vector<std::string>{"PERT_run_SAT_POS_ZEPH7_CH1_0007.txt",
                                                      "PERT_run_SAT_POS_ZEPH7_CH2_0008.txt",
                                                      "PERT_run_SAT_POS_ZEPH7_CH2_SELA.txt"}));
    EXPECT_EQ(ReadFile(Results("PERT_run_SAT_POS_ZEPH7_CH2_0008.txt")), "the table of an earlier run\n");

    // A folder is no table: it stays, and so does what it holds.
    fs::create_directory(Results("PERT_run_SAT_POS_ZEPH7_CH2_0007.txt"));
    WriteFile(Results("PERT_run_SAT_POS_ZEPH7_CH2_0007.txt/kept"), "kept\n");
    r = Run({kSat, "SAT_POS", "1", "7"});
    EXPECT_EQ(r.iStatus, 0) << r.sOut;
    EXPECT_EQ(MaskedLines(r.sOut), (std::vector<std::string>{kChannelsLine, kCountLine, sLine}));
    EXPECT_EQ(ReadFile(Results("PERT_run_SAT_POS_ZEPH7_CH2_0007.txt/kept")), "kept\n");
}

// Every row keeps fourteen fields whatever its values: a value whose text
// leaves no blank in its column is written as the fill value with a line
// naming the column, the observation file and the table.
struct WideValue {
    const char *pcName;
    const char *pcObs_Fixture;  // the first observation file
    std::string sScenario;
    std::vector<std::string> vArgs;
    std::vector<std::string> vColumns;  // the columns of the first row given the fill value in CH1's table
};

inline void PrintTo(const WideValue &c, std::ostream *os) { *os << c.pcName; }

class WideValues : public DriverRunTest, public testing::WithParamInterface<WideValue> {};

TEST_P(WideValues, RowsKeepFourteenFields)
{
    const WideValue &c = GetParam();
    ws.AddObs(kObsNames[0], c.pcObs_Fixture);
    snapBefore = ws.Unperturbed();
    ws.Scenario(c.sScenario);
    const RunResult r = Run(c.vArgs);
    EXPECT_EQ(r.iStatus, 0) << r.sOut;
    const std::string sRun = c.vArgs[3] == "1" ? "_0001.txt" : "_0007.txt";
    const std::string sTable = "./results/PERT_run_SAT_POS_ZEPH7_CH1" + sRun;
    const std::vector<std::string> vLines = MaskedLines(r.sOut);
    for (const std::string &sColumn : c.vColumns) {
        const std::string sLine = ConsoleLine("main_PERT", "The value of the column " + sColumn +
                                                               " for the lunar observation file " + kObsNames[0] +
                                                               " does not fit in its column, fill value in the PERT "
                                                               "run file " + sTable);
        EXPECT_NE(std::find(vLines.begin(), vLines.end(), sLine), vLines.end()) << sLine << "\n" << r.sOut;
    }
    for (const char *pcChan : {"CH1", "CH2"}) {
        const std::vector<std::string> vRows =
            Lines(ReadFile(Results("PERT_run_SAT_POS_ZEPH7_" + std::string(pcChan) + sRun)));
        ASSERT_EQ(vRows.size(), 4u) << pcChan;
        for (size_t i = 1; i < vRows.size(); ++i) {
            EXPECT_EQ(vRows[i].size(), 385u) << pcChan << " row " << i;
            EXPECT_EQ(Fields(vRows[i]), 14u) << pcChan << " row " << i << ": " << vRows[i];
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    main_PERT, WideValues,
    testing::Values(
        WideValue{"observed_irradiance_1e300",
                  "pert_obs_a",
                  ResultsOnly() + "sanity sanity_check_ZEPH7+INS+CH1.info\nblock obs0 1e300 0.625\n"
                                  "block obs1 0.75 0.875\nblock obs2 1.0 1.125\n"
                                  "sanity sanity_check_ZEPH7+INS+CH2.info\nblock obs0 1.5 1.625\n"
                                  "block obs1 1.75 1.875\nblock obs2 2.0 2.125\n",
                  {kSat, "SAT_POS", "1", "7"},
                  {"OBS Irr User [W m^(-2) micron^(-1)]"}},
        WideValue{"satellite_position_1e30_km", "pert_obs_far", NormalScenario(), {kSat, "SAT_POS", "1", "7"},
                  {"X [km]", "Y [km]"}},
        WideValue{"position_offsets_up_to_1e308_km", "pert_obs_a", NormalScenario(), {kSat, "SAT_POS", "1e308", "1"},
                  {"Delta X [km]", "Delta Y [km]", "Delta Z [km]"}}),
    [](const testing::TestParamInfo<WideValue> &info) { return std::string(info.param.pcName); });

// With the stand-in application: a shift that carries a channel below the
// model's range makes the application leave it out; the table that the run
// of the same number and a smaller shift wrote for it does not stay.
class StandInRuns : public testing::Test {
protected:
    void SetUp() override
    {
        const fs::path demo = ws / "demo";
        ASSERT_EQ(RunTool({SELA_DEMO_TOOL, "--files", "2", "--channels", "2", "--imagette", "8", demo.string()}), 0);
        for (const char *pcSet : {"data_SELA", "data_PERT", "SRFs_SELA", "SRFs_PERT"})
            for (const auto &e : fs::directory_iterator(demo / pcSet))
                fs::copy_file(e.path(), ws / pcSet / e.path().filename());
        fs::remove_all(demo);
        fs::copy_file(SELA_APP_EXE, ws / "SELA_issuefour32.exe", fs::copy_options::overwrite_existing);
        snapBefore = ws.Unperturbed();
    }
    void TearDown() override { EXPECT_TRUE(ws.Unperturbed() == snapBefore) << "the unperturbed set changed"; }

    DriverWorkspace ws;
    Snapshot snapBefore;
};

TEST_F(StandInRuns, ChannelShiftedOutOfRangeLeavesNoTableOfThisRunsName)
{
    const fs::path vis = ws / "results_PERT/PERT_run_SRF_SHIFT_ZEPH7_VIS041_0001.txt";
    const fs::path nir = ws / "results_PERT/PERT_run_SRF_SHIFT_ZEPH7_NIR225_0001.txt";
    RunResult r = ws.Run({"ZEPH7", "SRF_SHIFT", "2", "1"});
    ASSERT_EQ(r.iStatus, 0) << r.sOut;
    ASSERT_TRUE(fs::exists(vis));
    const std::string sNir_Before = ReadFile(nir);

    r = ws.Run({"ZEPH7", "SRF_SHIFT", "-1000", "1"});
    EXPECT_EQ(r.iStatus, 0) << r.sOut;
    const std::vector<std::string> vLines = MaskedLines(r.sOut);
    const std::string sLine = ConsoleLine("main_PERT", "The channel VIS041 has no results in this run: no PERT run "
                                                       "file ./results/PERT_run_SRF_SHIFT_ZEPH7_VIS041_0001.txt");
    EXPECT_NE(std::find(vLines.begin(), vLines.end(), sLine), vLines.end()) << r.sOut;
    EXPECT_FALSE(fs::exists(vis)) << "the first run's table stays under this run's name";
    EXPECT_NE(ReadFile(nir), sNir_Before) << "the channel still calibrated gets this run's table";
    EXPECT_EQ(ws.LinkSet(), "SELA");
}

namespace {

const std::string kCH1Table = "./results/PERT_run_SAT_POS_ZEPH7_CH1_0007.txt";

// A sanity check block of the observation file sObs, of the lines given.
std::string RawBlock(const std::string &sObs, const std::vector<std::string> &vLines)
{
    std::string s = "raw " + sObs + "\n";
    for (const std::string &sLine : vLines) s += "raw " + sLine + "\n";
    return s;
}

const std::string kHeadingLine = Pad("Quantity", 40) + Pad("User", 30) + "Imgt Processing";
const std::string kDCLine = Pad("Observed DC", 40) + Pad("47723.50000000000000", 30) + "47723.25000000000000";
const std::string kPixelsLine = Pad("Total number of pixels", 40) + Pad("42", 30) + "42";
std::string IrradianceLine(const std::string &sUser, const std::string &sImgt)
{
    return Pad("Observed Irradiance", 40) + Pad(sUser, 30) + sImgt;
}

}  // namespace

// An application that leaves out the heading, writes "Observed DC" before
// "Observed Irradiance" or leaves the irradiance line out: each row takes
// the values of its own labelled line, never the DC value; a block without
// the line gives fill values and a line naming the sanity check file, the
// observation file and the table; the other rows keep their values.
TEST_F(DriverRunTest, SanityValuesAreTakenByTheirLabel)
{
    ws.Scenario(ResultsOnly() + "sanity sanity_check_ZEPH7+INS+CH1.info\n" +
                RawBlock(kObsNames[0], {IrradianceLine("0.5", "0.625"), kDCLine, kPixelsLine, ""}) +
                RawBlock(kObsNames[1], {kHeadingLine, kDCLine, IrradianceLine("0.75", "0.875"), kPixelsLine, ""}) +
                RawBlock(kObsNames[2], {kHeadingLine, kDCLine, kPixelsLine, ""}) +
                SanityOnly().substr(SanityOnly().find("sanity sanity_check_ZEPH7+INS+CH2.info")));
    const RunResult r = Run({kSat, "SAT_POS", "1", "7"});
    EXPECT_EQ(r.iStatus, 0) << r.sOut;
    EXPECT_EQ(MaskedLines(r.sOut),
              (std::vector<std::string>{
                  kChannelsLine, kCountLine,
                  ConsoleLine("main_PERT", "The sanity check file " + kSanityCH1 +
                                               " holds no line Observed Irradiance in the block of the lunar "
                                               "observation file " + kObsNames[2] +
                                               ", fill values in the PERT run file " + kCH1Table)}));
    const auto Irr = [](const char *pcUser, const char *pcImgt) {
        return Pad(std::string(pcUser) + "   ", 45) + Pad(std::string(pcImgt) + "   ", 45);
    };
    const std::string sFill = Pad("-999.000000000000000000", 45);
    const std::vector<std::string> v1 = Lines(ReadFile(Results("PERT_run_SAT_POS_ZEPH7_CH1_0007.txt")));
    ASSERT_EQ(v1.size(), 4u);
    EXPECT_EQ(v1[1].substr(295), Irr("0.500000000000000000", "0.625000000000000000"));
    EXPECT_EQ(v1[2].substr(295), Irr("0.750000000000000000", "0.875000000000000000"));
    EXPECT_EQ(v1[3].substr(295), sFill + sFill);
    const std::vector<std::string> v2 = Lines(ReadFile(Results("PERT_run_SAT_POS_ZEPH7_CH2_0007.txt")));
    ASSERT_EQ(v2.size(), 4u);
    EXPECT_EQ(v2[3].substr(295), Irr("2.000000000000000000", "2.125000000000000000"));
}

// A value of the "Observed Irradiance" line that does not read as a number
// gives the fill value in its own column, with a line naming the sanity
// check file, the column, the observation file and the table; the other
// value of the line keeps its own, and the run completes.
TEST_F(DriverRunTest, SanityValueThatDoesNotReadFillsOnlyItsColumn)
{
    ws.Scenario(ResultsOnly() + "sanity sanity_check_ZEPH7+INS+CH1.info\n" +
                RawBlock(kObsNames[0], {kHeadingLine, IrradianceLine("n/a", "0.625"), kDCLine, kPixelsLine, ""}) +
                RawBlock(kObsNames[1], {kHeadingLine, IrradianceLine("0.75", "-"), kDCLine, kPixelsLine, ""}) +
                RawBlock(kObsNames[2], {kHeadingLine, IrradianceLine("1.0", "1.125"), kDCLine, kPixelsLine, ""}) +
                SanityOnly().substr(SanityOnly().find("sanity sanity_check_ZEPH7+INS+CH2.info")));
    const RunResult r = Run({kSat, "SAT_POS", "1", "7"});
    EXPECT_EQ(r.iStatus, 0) << r.sOut;
    const auto NoNumber = [](const std::string &sColumn, const std::string &sObs) {
        return ConsoleLine("main_PERT", "The sanity check file " + kSanityCH1 + " holds no number for the column " +
                                            sColumn + " in the line Observed Irradiance of the block of the lunar "
                                            "observation file " + sObs + ", fill value in the PERT run file " +
                                            kCH1Table);
    };
    EXPECT_EQ(MaskedLines(r.sOut),
              (std::vector<std::string>{kChannelsLine, kCountLine,
                                        NoNumber("OBS Irr User [W m^(-2) micron^(-1)]", kObsNames[0]),
                                        NoNumber("OBS Irr Imgt Proc [W m^(-2) micron^(-1)]", kObsNames[1])}));
    const auto Irr = [](const char *pcValue) { return Pad(std::string(pcValue) + "   ", 45); };
    const std::string sFill = Pad("-999.000000000000000000", 45);
    const std::vector<std::string> v1 = Lines(ReadFile(Results("PERT_run_SAT_POS_ZEPH7_CH1_0007.txt")));
    ASSERT_EQ(v1.size(), 4u);
    EXPECT_EQ(v1[1].substr(295), sFill + Irr("0.625000000000000000"));
    EXPECT_EQ(v1[2].substr(295), Irr("0.750000000000000000") + sFill);
    EXPECT_EQ(v1[3].substr(295), Irr("1.000000000000000000") + Irr("1.125000000000000000"));
}

// A sanity check file that opens but cannot be read (a link to the reader's
// own memory, which the system refuses to read at address 0) stops the run
// with the system's reason, not as an end of file.
TEST_F(DriverRunTest, SanityFileThatCannotBeReadStopsTheRun)
{
    ws.Scenario(ResultsOnly() + "link /proc/self/mem sanity_check_ZEPH7+INS+CH1.info\n");
    const RunResult r = Run({kSat, "SAT_POS", "1", "7"});
    EXPECT_EQ(r.iStatus, 1) << r.sOut;
    EXPECT_EQ(MaskedLines(r.sOut),
              (std::vector<std::string>{
                  kChannelsLine, kCountLine, ConsoleLine("main_PERT", "Problem in the reading of the sanity check file"),
                  ConsoleLine("main_PERT", "File " + kSanityCH1 + ": Input/output error")}));
    EXPECT_EQ(RunFiles(ws), std::vector<std::string>{});
}

namespace {

// The results file of the normal scenario whose dates name their
// observation files (obs<N> or a name of its own per date, in file order),
// written in the order vOrder, then the normal sanity check files.
std::string NamedDates(const std::vector<int> &vOrder, const std::vector<std::string> &vNames = {"obs0", "obs1", "obs2"})
{
    static const char *const pcDates[3] = {"date 1400000000 35.5 1.25 2.5", "date 1402660800 -12.25 1.5 2.75",
                                           "date 1405240215 100.125 0.001 1e-5"};
    std::string s = "results SELA_ROLO_results,ZEPH7+INS.nc\nchannel CH1\nchannel CH2\n";
    for (const int d : vOrder) s += std::string(pcDates[d]) + "\nname " + vNames[static_cast<size_t>(d)] + "\n";
    return s + SanityOnly();
}

// Both tables of a reference run of the scenario.
std::vector<std::string> ReferenceTables(DriverWorkspace &ws, const std::string &sScenario, RunResult *pr)
{
    ws.Scenario(sScenario);
    *pr = ws.Run({kSat, "SAT_POS", "1", "-1"});
    std::vector<std::string> v;
    for (const char *pcChan : {"CH1", "CH2"})
        v.push_back(ReadFile(ws / ("results_PERT/PERT_run_SAT_POS_ZEPH7_" + std::string(pcChan) + "_SELA.txt")));
    return v;
}

}  // namespace

// An application that writes its dates in another order, every date
// variable in the same order, gives the tables of the in-order run: each
// row takes the date that names its observation file. A file without
// obs_file_name keeps the dates' order.
TEST_F(DriverRunTest, ResultsDatesAreTakenByTheFileTheyName)
{
    RunResult r;
    const std::vector<std::string> vIn_Order = ReferenceTables(ws, NormalScenario(), &r);
    ASSERT_EQ(r.iStatus, 0) << r.sOut;
    const std::vector<std::string> vExpected_Lines = {kChannelsLine, kCountLine};
    EXPECT_EQ(MaskedLines(r.sOut), vExpected_Lines);
    ASSERT_EQ(Lines(vIn_Order[0]).size(), 4u);
    // The first row's phase angle and ROLO irradiance, as the positional run gives them.
    EXPECT_EQ(Lines(vIn_Order[0])[1].substr(220, 75),
              Pad("35.5000000000", 30) + Pad("1.250000000000000000   ", 45));
    for (const std::vector<int> &vOrder : {std::vector<int>{0, 1, 2}, std::vector<int>{2, 1, 0},
                                           std::vector<int>{1, 2, 0}}) {
        EXPECT_EQ(ReferenceTables(ws, NamedDates(vOrder), &r), vIn_Order) << vOrder[0] << vOrder[1] << vOrder[2];
        EXPECT_EQ(r.iStatus, 0) << r.sOut;
        EXPECT_EQ(MaskedLines(r.sOut), vExpected_Lines);
    }
}

// A row whose observation file no date names (the date names another file,
// or a name given twice, where the first date of a name counts) gets the
// fill value in the phase angle and ROLO irradiance columns, with a line
// naming the results file, the observation file and the table; the other
// rows keep their dates.
TEST_F(DriverRunTest, RowWhoseFileNoDateNamesGetsFillValues)
{
    for (const std::vector<std::string> &vNames :
         {std::vector<std::string>{"obs0", "other.nc", "obs2"}, std::vector<std::string>{"obs0", "obs2", "obs2"}}) {
        ws.Scenario(NamedDates({0, 1, 2}, vNames));
        const RunResult r = Run({kSat, "SAT_POS", "1", "7"});
        EXPECT_EQ(r.iStatus, 0) << r.sOut;
        std::vector<std::string> vExpected = {kChannelsLine, kCountLine};
        for (const char *pcChan : {"CH1", "CH2"})
            vExpected.push_back(ConsoleLine(
                "main_PERT", "The results file " + kResults + " names no date for the lunar observation file " +
                                 kObsNames[1] + ", fill values in the PERT run file ./results/PERT_run_SAT_POS_ZEPH7_" +
                                 pcChan + "_0007.txt"));
        EXPECT_EQ(MaskedLines(r.sOut), vExpected) << vNames[1];
        const std::vector<std::string> v = Lines(ReadFile(Results("PERT_run_SAT_POS_ZEPH7_CH2_0007.txt")));
        ASSERT_EQ(v.size(), 4u);
        EXPECT_EQ(v[1].substr(220, 75), Pad("35.5000000000", 30) + Pad("2.500000000000000000   ", 45));
        EXPECT_EQ(v[2].substr(220, 75), Pad("-999.0000000000", 30) + Pad("-999.000000000000000000", 45));
        EXPECT_EQ(v[2].substr(295), Pad("1.750000000000000000   ", 45) + Pad("1.875000000000000000   ", 45))
            << "the sanity values stay the row's";
        // obs2's row takes the first date that names it: date 2, or date 1
        // where both name it.
        EXPECT_EQ(v[3].substr(220, 75), vNames[1] == "obs2"
                                            ? Pad("-12.2500000000", 30) + Pad("2.750000000000000000   ", 45)
                                            : Pad("100.1250000000", 30) + Pad("0.000010000000000000   ", 45));
    }
}

// A results file whose phase_ang or irr_rolo has another shape, or whose
// values are packed or marked missing with another value than the tables'
// fill value, or whose obs_file_name is not text, stops the run before any
// table is written, with the step's line and the line naming the results
// file and the variable.
struct ResultsRefusal {
    const char *pcName;
    std::string sScenario;  // before the sanity check files
    const char *pcVariable;
    int iStatus;
    std::string sReason;
};

inline void PrintTo(const ResultsRefusal &c, std::ostream *os) { *os << c.pcName; }

class ResultsRefusals : public DriverRunTest, public testing::WithParamInterface<ResultsRefusal> {};

TEST_P(ResultsRefusals, StopTheRunWithTheFileAndTheVariable)
{
    const ResultsRefusal &c = GetParam();
    ws.Scenario(c.sScenario + SanityOnly());
    const RunResult r = Run({kSat, "SAT_POS", "1", "7"});
    EXPECT_EQ(r.iStatus, 1) << r.sOut;
    EXPECT_EQ(MaskedLines(r.sOut),
              (std::vector<std::string>{
                  kChannelsLine, kCountLine,
                  ConsoleLine("main_PERT", string_printf("Problem in the reading of the variable %s in the NetCDF "
                                                         "file %4d",
                                                         c.pcVariable, c.iStatus)),
                  ConsoleLine("main_PERT", "File " + kResults + ": the variable " + c.pcVariable + " " + c.sReason)}));
    EXPECT_EQ(RunFiles(ws), std::vector<std::string>{});
    EXPECT_EQ(ws.LinkSet(), "PERT");
}

namespace {

const char *const kNotRead = ": not read";

std::string Copied(const char *pcFixture)
{
    return "copy " + DriverWorkspace::Fixture(pcFixture).string() + " SELA_ROLO_results,ZEPH7+INS.nc\n";
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(
    main_PERT, ResultsRefusals,
    testing::Values(
        ResultsRefusal{"irr_rolo_of_dates_only", ResultsOnly() + "shape irr_rolo date\n", "irr_rolo", -46,
                       "is double (date), where the reader needs a number of (date, chan)" + std::string(kNotRead)},
        ResultsRefusal{"irr_rolo_of_three_dimensions", ResultsOnly() + "shape irr_rolo date chan x\n", "irr_rolo", -46,
                       "is double (date, chan, x), where the reader needs a number of (date, chan)" +
                           std::string(kNotRead)},
        ResultsRefusal{"irr_rolo_transposed", ResultsOnly() + "shape irr_rolo chan date\n", "irr_rolo", -46,
                       "is double (chan, date), where the reader needs a number of (date, chan)" +
                           std::string(kNotRead)},
        ResultsRefusal{"irr_rolo_of_one_column", Copied("pert_res_irr_one_chan"), "irr_rolo", -46,
                       "is double (date, one), where the reader needs a number of (date, chan)" +
                           std::string(kNotRead)},
        ResultsRefusal{"phase_ang_of_two_dimensions", ResultsOnly() + "shape phase_ang date x\n", "phase_ang", -46,
                       "is double (date, x), where the reader needs a number of (date)" + std::string(kNotRead)},
        ResultsRefusal{"phase_ang_of_another_dimension", Copied("pert_res_short_phase"), "phase_ang", -46,
                       "is double (two), where the reader needs a number of (date)" + std::string(kNotRead)},
        ResultsRefusal{"irr_rolo_scaled", ResultsOnly() + "att irr_rolo scale_factor 1000\n", "irr_rolo", -45,
                       "is packed (scale_factor), which the reader does not unpack for it: not read"},
        ResultsRefusal{"phase_ang_offset", ResultsOnly() + "att phase_ang add_offset 10\n", "phase_ang", -45,
                       "is packed (add_offset), which the reader does not unpack for it: not read"},
        ResultsRefusal{"irr_rolo_fill_value", ResultsOnly() + "att irr_rolo _FillValue 1e20\n", "irr_rolo", -45,
                       "marks missing values with _FillValue 1e+20, which the reader does not take for the fill "
                       "value -999: not read"},
        ResultsRefusal{"phase_ang_missing_value", ResultsOnly() + "att phase_ang missing_value 0\n", "phase_ang", -45,
                       "marks missing values with missing_value 0, which the reader does not take for the fill "
                       "value -999: not read"},
        ResultsRefusal{"obs_file_name_not_text", Copied("pert_res_obs_name_int"), "obs_file_name", -45,
                       "is int (date, file_strlen), where the reader needs char of (date, file_strlen)" +
                           std::string(kNotRead)}),
    [](const testing::TestParamInfo<ResultsRefusal> &info) { return std::string(info.param.pcName); });

// Missing values marked with the tables' own fill value, as the stand-in
// marks them, are read as stored.
TEST_F(DriverRunTest, ResultsMarkingMissingValuesWithTheFillValueAreRead)
{
    ws.Scenario(ResultsOnly() + "att irr_rolo _FillValue -999\natt phase_ang missing_value -999\n" + SanityOnly());
    const RunResult r = Run({kSat, "SAT_POS", "1", "7"});
    EXPECT_EQ(r.iStatus, 0) << r.sOut;
    EXPECT_EQ(MaskedLines(r.sOut), (std::vector<std::string>{kChannelsLine, kCountLine}));
    const std::vector<std::string> v = Lines(ReadFile(Results("PERT_run_SAT_POS_ZEPH7_CH1_0007.txt")));
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(v[2].substr(220, 75), Pad("-12.2500000000", 30) + Pad("1.500000000000000000   ", 45));
}

namespace {

// Copies the netCDF file at from to to, in its format, with every variable
// whose first dimension is date written in the reverse order of the dates
// (an application that writes its dates in another order): written here
// with the library's C API, not by the system's code.
void WriteDatesReversed(const fs::path &from, const fs::path &to)
{
    const auto Ok = [](int iStatus, const char *pcWhat) {
        if (iStatus != NC_NOERR) throw std::runtime_error(std::string(pcWhat) + ": " + nc_strerror(iStatus));
    };
    int in = -1, out = -1, iFormat = 0, nDims = 0, nVars = 0, nAtts = 0, iUnlimited = -1;
    Ok(nc_open(from.c_str(), NC_NOWRITE, &in), "open");
    Ok(nc_inq_format(in, &iFormat), "format");
    const int iMode = iFormat == NC_FORMAT_NETCDF4 || iFormat == NC_FORMAT_NETCDF4_CLASSIC ? NC_NETCDF4
                      : iFormat == NC_FORMAT_64BIT_OFFSET                                 ? NC_64BIT_OFFSET
                      : iFormat == NC_FORMAT_64BIT_DATA                                   ? NC_64BIT_DATA
                                                                                          : 0;
    Ok(nc_create(to.c_str(), NC_CLOBBER | iMode, &out), "create");
    Ok(nc_inq(in, &nDims, &nVars, &nAtts, &iUnlimited), "inq");
    int iDate = -1;
    std::map<int, size_t> mLengths;
    for (int d = 0; d < nDims; ++d) {
        char cName[NC_MAX_NAME + 1];
        size_t iLength = 0;
        int iNew = -1;
        Ok(nc_inq_dim(in, d, cName, &iLength), "dim");
        Ok(nc_def_dim(out, cName, d == iUnlimited ? NC_UNLIMITED : iLength, &iNew), "def dim");
        if (std::string(cName) == "date") iDate = iNew;
        mLengths[iNew] = iLength;
    }
    for (int a = 0; a < nAtts; ++a) {
        char cName[NC_MAX_NAME + 1];
        Ok(nc_inq_attname(in, NC_GLOBAL, a, cName), "att name");
        Ok(nc_copy_att(in, NC_GLOBAL, cName, out, NC_GLOBAL), "copy att");
    }
    for (int v = 0; v < nVars; ++v) {
        char cName[NC_MAX_NAME + 1];
        nc_type iType = NC_NAT;
        int iNdims = 0, iDims[NC_MAX_VAR_DIMS], iVarAtts = 0, iNew = -1;
        Ok(nc_inq_var(in, v, cName, &iType, &iNdims, iDims, &iVarAtts), "var");
        Ok(nc_def_var(out, cName, iType, iNdims, iDims, &iNew), "def var");
        for (int a = 0; a < iVarAtts; ++a) {
            char cAtt[NC_MAX_NAME + 1];
            Ok(nc_inq_attname(in, v, a, cAtt), "att name");
            Ok(nc_copy_att(in, v, cAtt, out, iNew), "copy att");
        }
    }
    Ok(nc_enddef(out), "enddef");
    for (int v = 0; v < nVars; ++v) {
        nc_type iType = NC_NAT;
        int iNdims = 0, iDims[NC_MAX_VAR_DIMS];
        size_t iSize = 0;
        Ok(nc_inq_var(in, v, nullptr, &iType, &iNdims, iDims, nullptr), "var");
        Ok(nc_inq_type(in, iType, nullptr, &iSize), "type");
        size_t iValues = 1;
        std::vector<size_t> vStart(static_cast<size_t>(iNdims), 0), vCount;
        for (int d = 0; d < iNdims; ++d) {
            vCount.push_back(mLengths[iDims[d]]);
            iValues *= mLengths[iDims[d]];
        }
        if (iValues == 0) continue;
        std::vector<char> cValues(iValues * iSize);
        Ok(nc_get_vara(in, v, vStart.data(), vCount.data(), cValues.data()), "get");
        if (iNdims > 0 && iDims[0] == iDate) {
            const size_t iRow = cValues.size() / vCount[0];
            std::vector<char> cReversed;
            for (size_t r = vCount[0]; r-- > 0;)
                cReversed.insert(cReversed.end(), cValues.begin() + static_cast<std::ptrdiff_t>(r * iRow),
                                 cValues.begin() + static_cast<std::ptrdiff_t>((r + 1) * iRow));
            cValues.swap(cReversed);
        }
        Ok(nc_put_vara(out, v, vStart.data(), vCount.data(), cValues.data()), "put");
    }
    Ok(nc_close(out), "close");
    Ok(nc_close(in), "close");
}

// The PERT run files in results_PERT, by name, with their bytes.
std::map<std::string, std::string> Tables(const DriverWorkspace &ws)
{
    std::map<std::string, std::string> m;
    for (const std::string &sName : RunFiles(ws)) m[sName] = ReadFile(ws / "results_PERT" / sName);
    return m;
}

}  // namespace

// The stand-in's results file with every date variable in reverse order
// (written by the netCDF library here) gives the tables of the stand-in's
// own run, byte for byte: each row takes the date that names its file.
TEST_F(StandInRuns, ResultsWithTheDatesReversedGiveTheSameTables)
{
    RunResult r = ws.Run({"ZEPH7", "SAT_POS", "1", "-1"});
    ASSERT_EQ(r.iStatus, 0) << r.sOut;
    const std::map<std::string, std::string> mTables = Tables(ws);
    ASSERT_EQ(mTables.size(), 2u);
    // What the stand-in left, kept outside the workspace's results folder.
    const fs::path kept = ws / "kept";
    fs::create_directory(kept);
    std::string sScenario;
    for (const auto &e : fs::directory_iterator(ws / "results_PERT")) {
        const std::string sName = e.path().filename().string();
        if (sName.rfind("SELA_ROLO_results,", 0) == 0) {
            WriteDatesReversed(e.path(), kept / sName);
        } else if (sName.rfind("sanity_check_", 0) == 0) {
            fs::copy_file(e.path(), kept / sName);
        } else {
            continue;
        }
        sScenario += "copy " + (kept / sName).string() + " " + sName + "\n";
    }
    for (const auto &[sName, sTable] : mTables) fs::remove(ws / "results_PERT" / sName);
    // The same files, the results file reversed, left by the scripted
    // application.
    fs::copy_file(SELA_FAKE_APP, ws / "SELA_issuefour32.exe", fs::copy_options::overwrite_existing);
    ws.Scenario(sScenario);
    r = ws.Run({"ZEPH7", "SAT_POS", "1", "-1"});
    EXPECT_EQ(r.iStatus, 0) << r.sOut;
    EXPECT_EQ(r.sOut.find("names no date"), std::string::npos) << r.sOut;
    EXPECT_EQ(Tables(ws), mTables);
}
