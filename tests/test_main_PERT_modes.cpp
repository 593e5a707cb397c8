// SELA_PERT.exe as a process, per mode: the working copies read back after
// perturbed and reference runs, PERT run file names and contents.
#include <gtest/gtest.h>
#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "SELA_PERT_SEED.h"
#include "console_capture.h"
#include "driver_workspace.h"
#include "fixed_getrandom.h"

using namespace sela_test;

namespace {

// Fill value the sampling mode writes to the slots after the selected and closing samples.
constexpr double F = -999.0;

// The unperturbed columns of pert_srf (8 samples; CH1 has 7 valid ones).
const std::vector<double> kLambda1 = {0.500, 0.505, 0.512, 0.520, 0.530, 0.540, 0.560, 0.0};
// CH1's responses; the trailing 0.0 is sample 7, outside CH1's seven.
const std::vector<double> kSRF1 = {0.1, 0.4, 0.8, 0.9, 0.7, 0.3, 0.2, 0.0};
// CH2 uses all eight samples. Its first step is 0.010, twice CH1's 0.005.
const std::vector<double> kLambda2 = {0.800, 0.810, 0.820, 0.830, 0.840, 0.850, 0.860, 0.870};
const std::vector<double> kSRF2 = {0.2, 0.5, 1.0, 0.6, 0.9, 0.4, 0.3, 0.95};
// Column 2 belongs to a channel that is not calibrated; no mode may change it.
const std::vector<double> kLambda3 = {2.40, 2.45, 2.50, 2.55, 2.60, 2.65, 2.70, 2.75};

// Satellite positions of the three observation files. ReadSatPos returns these plus a fourth
// value, 77.0, that no mode changes.
const std::vector<std::vector<double>> kPos = {
    {1000.5, 2000.25, 3000.125}, {-1500.75, 123.456, 0.0}, {42000.0, -0.004, 7.125}};

// Fixture for full driver runs in the standard workspace. It reads back the working copies in
// SRFs_PERT and data_PERT and the results tables.
class Modes : public DriverRunTest {
protected:
    // Reads column c of variable pcVar from the working-copy SRF file.
    std::vector<double> Column(const char *pcVar, size_t c) const
    {
        return ReadSrfColumn(ws / "SRFs_PERT" / kSrfName, pcVar, c);
    }
    // State every reference run must leave behind: both calibrated channels, the third column and
    // all three positions, unperturbed.
    void ExpectUnperturbedWorkingCopies() const
    {
        EXPECT_EQ(Column("wavelength", 0), kLambda1);
        EXPECT_EQ(Column("srf", 0), kSRF1);
        EXPECT_EQ(Column("wavelength", 1), kLambda2);
        EXPECT_EQ(Column("srf", 1), kSRF2);
        EXPECT_EQ(Column("wavelength", 2), kLambda3) << "not a channel to calibrate";
        for (size_t i = 0; i < 3; ++i) {
            const std::vector<double> v = ReadSatPos(ws / "data_PERT" / kObsNames[i]);
            EXPECT_EQ(v, (std::vector<double>{kPos[i][0], kPos[i][1], kPos[i][2], 77.0})) << i;
        }
    }
    std::vector<std::string> RunFileLines(const std::string &s) const { return Lines(ReadFile(Results(s))); }
};

// One row of the normal scenario for the standard workspace, with the
// offsets, columns 8 to 10 and the channel's values given.
std::string Row(size_t i, const std::string &sShift, const std::string &sShape, const std::string &sSkip,
                const std::string &sIrr, const std::string &sUser, const std::string &sImgt)
{
    // Observation times in file order, one per row.
    static const char *const pcTime[3] = {"2014-05-13T16:53:20", "2014-06-13T12:00:00", "2014-07-13T08:30:15"};
    // Positions as the table prints them with two decimals. For example, 3000.125 shows as 3000.12
    // and -0.004 as -0.00.
    static const char *const pcPos[3][3] = {
        {"1000.50", "2000.25", "3000.12"}, {"-1500.75", "123.46", "0.00"}, {"42000.00", "-0.00", "7.12"}};
    static const char *const pcPhase[3] = {"35.5000000000", "-12.2500000000", "100.1250000000"};
    // Column widths 25 + 6 * 20 put the shift column at offset 145, shape at 170, skip at 195,
    // phase at 220, ROLO at 250, user at 295 and Imgt at 340. X, Y and Z deltas sit at 45 + 40 *
    // k.
    return Pad(pcTime[i], 25) + Pad(pcPos[i][0], 20) + Pad("0.00", 20) + Pad(pcPos[i][1], 20) + Pad("0.00", 20) +
           Pad(pcPos[i][2], 20) + Pad("0.00", 20) + Pad(sShift, 25) + Pad(sShape, 25) + Pad(sSkip, 25) +
           Pad(pcPhase[i], 30) + Pad(sIrr, 45) + Pad(sUser, 45) + Pad(sImgt, 45);
}

// Heading with the same widths as Row, so offsets into data lines also fit the heading.
const std::string kHeading =
    Pad("Obs Time", 25) + Pad("X [km]", 20) + Pad("Delta X [km]", 20) + Pad("Y [km]", 20) + Pad("Delta Y [km]", 20) +
    Pad("Z [km]", 20) + Pad("Delta Z [km]", 20) + Pad("SRF Shift [micron]", 25) + Pad("SRF Shape [ON/OFF]", 25) +
    Pad("SRF Sampling Skip", 25) + Pad("Phase Angle [deg]", 30) + Pad("ROLO Irr [W m^(-2) micron^(-1)]", 45) +
    Pad("OBS Irr User [W m^(-2) micron^(-1)]", 45) + Pad("OBS Irr Imgt Proc [W m^(-2) micron^(-1)]", 45);

// The two PERT run files of the normal scenario, byte for byte.
std::string ExpectedFile(int iChan, const std::string &sShift, const std::string &sShape, const std::string &sSkip)
{
    // CH1's third observation has no Imgt value, so that cell holds the fill value.
    if (iChan == 1)
        return kHeading + "\n" +
               Row(0, sShift, sShape, sSkip, "1.250000000000000000   ", "0.500000000000000000   ",
                   "0.625000000000000000   ") + "\n" +
               Row(1, sShift, sShape, sSkip, "1.500000000000000000   ", "0.750000000000000000   ",
                   "0.875000000000000000   ") + "\n" +
               Row(2, sShift, sShape, sSkip, "0.001000000000000000   ", "1.000000000000000000   ",
                   "-999.000000000000000000") + "\n";
    // CH2's rows; every observation has all three irradiances.
    return kHeading + "\n" +
           Row(0, sShift, sShape, sSkip, "2.500000000000000000   ", "1.500000000000000000   ",
               "1.625000000000000000   ") + "\n" +
           Row(1, sShift, sShape, sSkip, "2.750000000000000000   ", "1.750000000000000000   ",
               "1.875000000000000000   ") + "\n" +
           Row(2, sShift, sShape, sSkip, "0.000010000000000000   ", "2.000000000000000000   ",
               "2.125000000000000000   ") + "\n";
}

}  // namespace

// Run number -1 gives the SELA suffix. The argument 10 leaves no offset: deltas are 0.00, shift is
// 0.000 and skip is 0.
TEST_F(Modes, ReferenceSatPosRunRestoresTheWorkingCopiesAndWritesItsTables)
{
    const RunResult r = Run({kSat, "SAT_POS", "10", "-1"});
    ASSERT_EQ(r.iStatus, 0) << r.sOut;
    ExpectUnperturbedWorkingCopies();
    EXPECT_EQ(ReadFile(Results("PERT_run_SAT_POS_ZEPH7_CH1_SELA.txt")), ExpectedFile(1, "0.000 ", "OFF", "  0"));
    EXPECT_EQ(ReadFile(Results("PERT_run_SAT_POS_ZEPH7_CH2_SELA.txt")), ExpectedFile(2, "0.000 ", "OFF", "  0"));
}

// CH1 moves by 0.005 * 2 = 0.010 and CH2 by 0.010 * 2 = 0.020. The run keeps only the last
// channel's shift, so both tables print 0.020.
TEST_F(Modes, ShiftMovesEachChannelByItsFirstStepAndShowsTheLastShiftEverywhere)
{
    const RunResult r = Run({kSat, "SRF_SHIFT", "2", "7"});
    ASSERT_EQ(r.iStatus, 0) << r.sOut;
    const double d1 = (0.505 - 0.500) * 2.0, d2 = (0.810 - 0.800) * 2.0;
    std::vector<double> vL1 = kLambda1, vL2 = kLambda2;
    // Only the seven samples CH1 holds are shifted.
    for (size_t j = 0; j < 7; ++j) vL1[j] = kLambda1[j] + d1;  // sample 7 is not CH1's
    for (size_t j = 0; j < 8; ++j) vL2[j] = kLambda2[j] + d2;
    EXPECT_EQ(Column("wavelength", 0), vL1);
    EXPECT_EQ(Column("wavelength", 1), vL2);
    EXPECT_EQ(Column("srf", 0), kSRF1);
    EXPECT_EQ(Column("srf", 1), kSRF2);
    EXPECT_EQ(Column("wavelength", 2), kLambda3);
    // Column 8 of both files holds CH2's shift, 0.020.
    EXPECT_EQ(ReadFile(Results("PERT_run_SRF_SHIFT_ZEPH7_CH1_0007.txt")), ExpectedFile(1, "0.020 ", "OFF", "  0"));
    EXPECT_EQ(ReadFile(Results("PERT_run_SRF_SHIFT_ZEPH7_CH2_0007.txt")), ExpectedFile(2, "0.020 ", "OFF", "  0"));

    // A reference run afterwards writes the unperturbed values again.
    ASSERT_EQ(Run({kSat, "SRF_SHIFT", "2", "-1"}).iStatus, 0);
    // The reference run reads the unperturbed set again rather than undoing the previous run's
    // shift.
    ExpectUnperturbedWorkingCopies();
    EXPECT_EQ(ReadFile(Results("PERT_run_SRF_SHIFT_ZEPH7_CH1_SELA.txt")), ExpectedFile(1, "0.000 ", "OFF", "  0"));
}

// SRF_SHAPE2 contains the SRF_SHAPE key, so it runs the shape mode with width 0.5. Each channel is
// clipped to non-negative values and divided by its own largest value.
TEST_F(Modes, ShapeRenormalisesToOneAndAReferenceRunRestores)
{
    const RunResult r = Run({kSat, "SRF_SHAPE2", "0.5", "3"});
    ASSERT_EQ(r.iStatus, 0) << r.sOut;
    const std::vector<double> vS1 = Column("srf", 0), vS2 = Column("srf", 1);
    double dMax1 = 0.0, dMax2 = 0.0;
    for (size_t j = 0; j < 7; ++j) {
        EXPECT_GE(vS1[j], 0.0);
        dMax1 = std::max(dMax1, vS1[j]);
    }
    for (size_t j = 0; j < 8; ++j) {
        EXPECT_GE(vS2[j], 0.0);
        dMax2 = std::max(dMax2, vS2[j]);
    }
    EXPECT_EQ(dMax1, 1.0);
    EXPECT_EQ(dMax2, 1.0);
    EXPECT_NE(vS1, kSRF1);
    // Sample 7 lies outside CH1's count, so the shape routine never touches it.
    EXPECT_EQ(vS1[7], 0.0) << "sample 7 is not CH1's";
    EXPECT_EQ(Column("wavelength", 0), kLambda1);
    EXPECT_EQ(Column("wavelength", 1), kLambda2);
    // PERT_MODE as typed in the names; ON in column 9.
    EXPECT_EQ(ReadFile(Results("PERT_run_SRF_SHAPE2_ZEPH7_CH2_0003.txt")), ExpectedFile(2, "0.000 ", "ON", "  0"));

    // A reference run of another mode also restores the shaped responses.
    ASSERT_EQ(Run({kSat, "SAT_POS", "0", "-1"}).iStatus, 0);
    ExpectUnperturbedWorkingCopies();
}

TEST_F(Modes, SamplingWritesTheSelectedSamplesTheClosingOneAndFillValues)
{
    // 3.7 is truncated to step 3 (column 10 shows 3), and run number 123456 appears in full in the
    // table name.
    const RunResult r = Run({kSat, "SRF_SAMPLING", "3.7", "123456"});
    ASSERT_EQ(r.iStatus, 0) << r.sOut;
    // CH1, 7 samples, step 3: l0 l3 l6, closing l6; m = max(0.1, 0.9, 0.2).
    // Sample 7 of the column is not CH1's and keeps its value.
    EXPECT_EQ(Column("wavelength", 0), (std::vector<double>{0.500, 0.520, 0.560, 0.560, F, F, F, 0.0}));
    const std::vector<double> vS1 = Column("srf", 0);
    const std::vector<double> vE1 = {0.1 / 0.9, 1.0, 0.2 / 0.9, 0.2 / 0.9, F, F, F, 0.0};
    for (size_t j = 0; j < 8; ++j) EXPECT_DOUBLE_EQ(vS1[j], vE1[j]) << j;
    // CH2, 8 samples, step 3: l0 l3 l6, closing l7 above 1.0; m = 0.6.
    EXPECT_EQ(Column("wavelength", 1), (std::vector<double>{0.800, 0.830, 0.860, 0.870, F, F, F, F}));
    const std::vector<double> vS2 = Column("srf", 1);
    const std::vector<double> vE2 = {0.2 / 0.6, 1.0, 0.3 / 0.6, 0.95 / 0.6, F, F, F, F};
    for (size_t j = 0; j < 8; ++j) EXPECT_DOUBLE_EQ(vS2[j], vE2[j]) << j;
    EXPECT_EQ(ReadFile(Results("PERT_run_SRF_SAMPLING_ZEPH7_CH1_123456.txt")), ExpectedFile(1, "0.000 ", "OFF", "  3"));

    // Run number -7, like -1, is a reference run: SELA suffix and unperturbed values.
    ASSERT_EQ(Run({kSat, "SRF_SAMPLING", "3.7", "-7"}).iStatus, 0);
    ExpectUnperturbedWorkingCopies();
    EXPECT_EQ(ReadFile(Results("PERT_run_SRF_SAMPLING_ZEPH7_CH1_SELA.txt")), ExpectedFile(1, "0.000 ", "OFF", "  0"));
}

// -2.5 truncates to -2 and selects like 2. On CH2's eight samples that keeps indices 0, 2, 4 and
// 6, then the closing l7 = 0.870, then fill values. Column 10 at offset 195 shows -2.
TEST_F(Modes, NegativeSamplingStepSelectsLikeItsMagnitude)
{
    ASSERT_EQ(Run({kSat, "SRF_SAMPLING", "-2.5", "1"}).iStatus, 0);
    EXPECT_EQ(Column("wavelength", 1), (std::vector<double>{0.800, 0.820, 0.840, 0.860, 0.870, F, F, F}));
    const std::vector<std::string> v = RunFileLines("PERT_run_SRF_SAMPLING_ZEPH7_CH2_0001.txt");
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(v[1].substr(195, 25), Pad(" -2", 25));
}

// For +10 and -10 every offset takes the argument's sign and has magnitude at most 10. The table
// shows each offset to two decimals, hence the 0.0051 tolerance. The SRF columns stay at their
// unperturbed values.
TEST_F(Modes, SatPosOffsetsLieWithinTheArgumentAndReachTheWorkingCopies)
{
    for (const double dArg : {10.0, -10.0}) {
        const RunResult r = Run({kSat, "SAT_POS", dArg > 0 ? "10" : "-10", "0"});
        ASSERT_EQ(r.iStatus, 0) << r.sOut;
        const std::vector<std::string> vRows = RunFileLines("PERT_run_SAT_POS_ZEPH7_CH1_0000.txt");
        ASSERT_EQ(vRows.size(), 4u);
        for (size_t i = 0; i < 3; ++i) {
            const std::vector<double> v = ReadSatPos(ws / "data_PERT" / kObsNames[i]);
            for (size_t k = 0; k < 3; ++k) {
                const double dOffset = v[k] - kPos[i][k];
                // Multiplying by the sign makes one test cover both directions; 1e-9 absorbs
                // rounding of a zero offset.
                EXPECT_GE(dOffset * (dArg > 0 ? 1 : -1), -1e-9) << i << " " << k;
                EXPECT_LE(std::abs(dOffset), 10.0 + 1e-9);
                // Columns 3, 5, 7 show the offset with two decimals.
                const double dShown = std::stod(vRows[i + 1].substr(45 + 40 * k, 20));
                EXPECT_NEAR(dShown, dOffset, 0.0051) << i << " " << k;
            }
            EXPECT_EQ(v[3], 77.0);
        }
        // Offsets 145 to 219 cover the shift, shape and skip columns, which show no SRF
        // perturbation.
        EXPECT_EQ(vRows[1].substr(145, 75), Pad("0.000 ", 25) + Pad("OFF", 25) + Pad("  0", 25));
        // The SRFs are written back unperturbed.
        EXPECT_EQ(Column("srf", 0), kSRF1);
    }
}

struct RunNumberCase {
    // Case name for the generated test.
    const char *pcName;
    // RUN_NUM as typed on the command line.
    const char *pcRun;
    // Text expected between the channel name and .txt.
    const char *pcSuffix;
};

inline void PrintTo(const RunNumberCase &c, std::ostream *os) { *os << c.pcName; }

class RunNumbers : public Modes, public testing::WithParamInterface<RunNumberCase> {};

// Both channel tables of a run must exist under the name built from the RUN_NUM.
TEST_P(RunNumbers, NameTheTables)
{
    ASSERT_EQ(Run({kSat, "SAT_POS_SRF_SHIFT", "0", GetParam().pcRun}).iStatus, 0);
    for (const char *pcChan : {"CH1", "CH2"})
        EXPECT_TRUE(fs::exists(Results(std::string("PERT_run_SAT_POS_SRF_SHIFT_ZEPH7_") + pcChan + "_" +
                                       GetParam().pcSuffix + ".txt")))
            << pcChan;
}

// The run number is taken from its leading decimal digits after blanks and a sign, so 12abc gives
// 12, 1.5 gives 1 and 0x10 gives 0. It is padded with zeros to at least four digits, while 123456
// and 2147483647 print whole. Negative numbers, down to the smallest int, name the reference table
// SELA.
INSTANTIATE_TEST_SUITE_P(main_PERT, RunNumbers,
                         testing::Values(RunNumberCase{"seven", "7", "0007"}, RunNumberCase{"zero", "0", "0000"},
                                         RunNumberCase{"large", "123456", "123456"},
                                         RunNumberCase{"trailing_text", "12abc", "0012"},
                                         RunNumberCase{"decimal", "1.5", "0001"},
                                         RunNumberCase{"trailing_letter", "5x", "0005"},
                                         RunNumberCase{"hexadecimal_prefix_read_as_zero", "0x10", "0000"},
                                         RunNumberCase{"leading_blanks_and_sign", "  +12", "0012"},
                                         RunNumberCase{"largest_int", "2147483647", "2147483647"},
                                         RunNumberCase{"smallest_int", "-2147483648", "SELA"},
                                         RunNumberCase{"reference", "-1", "SELA"}),
                         [](const testing::TestParamInfo<RunNumberCase> &info) {
                             return std::string(info.param.pcName);
                         });

// A PERT_ARG with a leading number is read as atof reads it (the rest
// ignored); the sampling step is then truncated toward zero.
struct PertArgCase {
    // Case name for the generated test.
    const char *pcName;
    // PERT_MODE of the run.
    const char *pcMode;
    // PERT_ARG as typed.
    const char *pcArg;
    std::size_t iColumn;   // offset of the column the mode fills
    const char *pcShown;   // what it shows
};

inline void PrintTo(const PertArgCase &c, std::ostream *os) { *os << c.pcName; }

class PertArgs : public Modes, public testing::WithParamInterface<PertArgCase> {};

TEST_P(PertArgs, AreReadFromTheirLeadingNumber)
{
    const PertArgCase &c = GetParam();
    ASSERT_EQ(Run({kSat, c.pcMode, c.pcArg, "5"}).iStatus, 0);
    const std::vector<std::string> v = RunFileLines(std::string("PERT_run_") + c.pcMode + "_ZEPH7_CH1_0005.txt");
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(v[1].substr(c.iColumn, 25), Pad(c.pcShown, 25));
}

INSTANTIATE_TEST_SUITE_P(main_PERT, PertArgs,
                         testing::Values(PertArgCase{"number", "SRF_SHIFT", "2", 145, "0.020 "},
                                         PertArgCase{"trailing_letters", "SRF_SHIFT", "2x", 145, "0.020 "},
                                         PertArgCase{"leading_blank_and_sign", "SRF_SHIFT", " +2.", 145, "0.020 "},
                                         PertArgCase{"exponent_then_text", "SRF_SHIFT", "2e0junk", 145, "0.020 "},
                                         PertArgCase{"hexadecimal", "SRF_SHIFT", "0x2", 145, "0.020 "},
                                         PertArgCase{"decimal", "SRF_SHIFT", "1.5", 145, "0.015 "},
                                         PertArgCase{"sampling_truncated", "SRF_SAMPLING", "4.9x", 195, "  4"}),
                         [](const testing::TestParamInfo<PertArgCase> &info) {
                             return std::string(info.param.pcName);
                         });

// The truncated file keeps CH2's block for the first observation only. Row 1 gets its user and
// Imgt values (1.500, 1.625), while rows 2 and 3 get the fill value in both columns from offset
// 295.
TEST_F(Modes, ShortSanityFileGivesFillValuesInItsRows)
{
    std::string s = NormalScenario();
    // CH2's file ends after its first block.
    s = s.substr(0, s.rfind("block obs1"));
    ws.Scenario(s);
    ASSERT_EQ(Run({kSat, "SAT_POS", "1", "-1"}).iStatus, 0);
    const std::vector<std::string> v = RunFileLines("PERT_run_SAT_POS_ZEPH7_CH2_SELA.txt");
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(v[1].substr(295), Pad("1.500000000000000000   ", 45) + Pad("1.625000000000000000   ", 45));
    for (size_t i = 2; i < 4; ++i)
        EXPECT_EQ(v[i].substr(295), Pad("-999.000000000000000000", 45) + Pad("-999.000000000000000000", 45)) << i;
}

// Each "block obs" is replaced by "block " + 300 L's. The search restarts one past the replaced
// text, so each original block is rewritten once.
TEST_F(Modes, LongFileNameLineOfASanityBlockDoesNotShiftTheBlocks)
{
    // Blocks are taken by the file they name: those of a long name that is
    // no observation file's fill no row, and the rows keep their places.
    const std::string sLong(300, 'L');
    std::string s = NormalScenario();
    for (size_t p = s.find("block obs"); p != std::string::npos; p = s.find("block obs", p + 1))
        s.replace(p, 9, "block " + sLong);
    ws.Scenario(s);
    ASSERT_EQ(Run({kSat, "SAT_POS", "1", "-1"}).iStatus, 0);
    const std::vector<std::string> vExpected = Lines(ExpectedFile(2, "0.000 ", "OFF", "  0"));
    const std::vector<std::string> v = RunFileLines("PERT_run_SAT_POS_ZEPH7_CH2_SELA.txt");
    ASSERT_EQ(v.size(), 4u);
    for (size_t i = 1; i < 4; ++i) {
        // Everything before the user-irradiance column still matches the standard CH2 table.
        EXPECT_EQ(v[i].substr(0, 295), vExpected[i].substr(0, 295)) << i;
        EXPECT_EQ(v[i].substr(295), Pad("-999.000000000000000000", 45) + Pad("-999.000000000000000000", 45)) << i;
    }
}

// SRF_SHIFT is chosen, so CH2's first wavelength becomes 0.800 + 0.020 and file 0's position is
// unchanged.
TEST_F(Modes, ModeIsTheFirstKeyTestedThatPertModeContains)
{
    // SRF_SHIFT is tested before SAT_POS: positions stay, wavelengths move.
    ASSERT_EQ(Run({kSat, "SAT_POS_SRF_SHIFT", "2", "5"}).iStatus, 0);
    EXPECT_EQ(Column("wavelength", 1)[0], 0.800 + (0.810 - 0.800) * 2.0);
    EXPECT_EQ(ReadSatPos(ws / "data_PERT" / kObsNames[0]), (std::vector<double>{1000.5, 2000.25, 3000.125, 77.0}));
    EXPECT_EQ(ReadFile(Results("PERT_run_SAT_POS_SRF_SHIFT_ZEPH7_CH1_0005.txt")),
              ExpectedFile(1, "0.020 ", "OFF", "  0"));
}

// The scenario's first line is replaced so the results file comes from the pert_res_full_name
// fixture; the rest of the normal scenario is kept.
TEST_F(Modes, ChannelNameFillingItsWholeRowIsUsedWhole)
{
    // chan_strlen 3 and the names CH1, CH2: no NUL byte ends a row.
    const std::string sNormal = NormalScenario();
    ws.Scenario("copy " + DriverWorkspace::Fixture("pert_res_full_name").string() +
                " SELA_ROLO_results,ZEPH7+INS.nc\n" + sNormal.substr(sNormal.find('\n') + 1));
    ASSERT_EQ(Run({kSat, "SAT_POS", "1", "-1"}).iStatus, 0);
    EXPECT_EQ(ReadFile(Results("PERT_run_SAT_POS_ZEPH7_CH1_SELA.txt")), ExpectedFile(1, "0.000 ", "OFF", "  0"));
    EXPECT_EQ(ReadFile(Results("PERT_run_SAT_POS_ZEPH7_CH2_SELA.txt")), ExpectedFile(2, "0.000 ", "OFF", "  0"));
}

namespace {

// The seeds of run iRun of the driver process pid for the seconds of the
// clock between two readings taken around it, with the entropy of the
// driver's test build: that build's seed is one of them.
std::vector<unsigned> SeedsAround(std::time_t t0, std::time_t t1, pid_t pid, int iRun)
{
    // One candidate per whole second from t0 through t1 inclusive, since the second the driver
    // read is only known to lie in that range.
    std::vector<unsigned> v;
    for (std::time_t t = t0; t <= t1; ++t) v.push_back(SELA_PERT_SEED(t, pid, iRun, kFixed_Entropy));
    return v;
}

// Same formula as SELA_PERT_DRAW, for replaying a run's draws from a candidate seed.
double Draw()
{
    return std::rand() / 2147483647.0;
}

// Formats an offset as the tables do: two decimals, left-justified, at least five characters.
std::string Fixed2(double d)
{
    char c[64];
    std::snprintf(c, sizeof c, "%-5.2f", d);
    return c;
}

}  // namespace

// Runs the fixed-entropy driver with argument 250 and run 1, bracketing it with clock readings.
// Each candidate seed replays nine draws, each scaled by 250. Every written position and shown
// delta must match for some candidate; a single match is enough.
TEST_F(Modes, SatPosOffsetsAreTheRunsDrawsFileByFileXThenYThenZ)
{
    ws.UseDriver(SELA_PERT_FIXED_ENTROPY_EXE);
    const std::time_t t0 = std::time(nullptr);
    const pid_t pid = ws.Start({kSat, "SAT_POS", "250", "1"}, "driver_stdout.txt");
    ASSERT_EQ(ws.Finish(pid, "driver_stdout.txt").iStatus, 0);
    const std::time_t t1 = std::time(nullptr);
    std::vector<std::vector<double>> vWritten;
    for (size_t i = 0; i < 3; ++i) vWritten.push_back(ReadSatPos(ws / "data_PERT" / kObsNames[i]));
    const std::vector<std::string> vRows = RunFileLines("PERT_run_SAT_POS_ZEPH7_CH1_0001.txt");
    ASSERT_EQ(vRows.size(), 4u);

    // One seed for the whole run, nine draws in file order, X, Y, Z each.
    bool bFound = false;
    for (unsigned iSeed : SeedsAround(t0, t1, pid, 1)) {
        std::srand(iSeed);
        bool bAll = true;
        for (size_t i = 0; i < 3 && bAll; ++i) {
            // Braced initialisers are evaluated left to right, so the draws go to X, Y and Z in
            // that order.
            const double dOff[3] = {Draw() * 250.0, Draw() * 250.0, Draw() * 250.0};
            for (size_t k = 0; k < 3; ++k) {
                // Exact equality: the driver adds the same product to the same stored position.
                bAll = bAll && vWritten[i][k] == kPos[i][k] + dOff[k] &&
                       vRows[i + 1].substr(45 + 40 * k, 20) == Pad(Fixed2(dOff[k]), 20);
            }
        }
        bFound = bFound || bAll;
    }
    EXPECT_TRUE(bFound) << "the written positions are not the seeded draws in file, X, Y, Z order";
}

// Width 0.3 gives offsets draw * 0.3 - 0.15. Draws continue in one sequence from CH1's seven
// samples into CH2's eight, and each channel is divided by its own largest clipped value.
TEST_F(Modes, ShapeOffsetsAreTheRunsDrawsChannelByChannelSampleBySample)
{
    ws.UseDriver(SELA_PERT_FIXED_ENTROPY_EXE);
    const std::time_t t0 = std::time(nullptr);
    const pid_t pid = ws.Start({kSat, "SRF_SHAPE", "0.3", "2"}, "driver_stdout.txt");
    ASSERT_EQ(ws.Finish(pid, "driver_stdout.txt").iStatus, 0);
    const std::time_t t1 = std::time(nullptr);
    const std::vector<double> vS1 = Column("srf", 0), vS2 = Column("srf", 1);

    // CH1's 7 samples draw first, then CH2's 8; each channel is divided by
    // its own largest clipped response.
    auto Expected = [](const std::vector<double> &vIn, size_t n) {
        std::vector<double> v = vIn;
        // Starting at -1 guarantees the first clipped value, never below 0, becomes the maximum.
        double dMax = -1.0;
        for (size_t j = 0; j < n; ++j) {
            v[j] = v[j] + (Draw() * 0.3 - 0.3 / 2.0);
            if (v[j] < 0.0) v[j] = 0.0;
            if (v[j] > dMax) dMax = v[j];
        }
        for (size_t j = 0; j < n; ++j) v[j] = v[j] / dMax;
        return v;
    };
    bool bFound = false;
    for (unsigned iSeed : SeedsAround(t0, t1, pid, 2)) {
        std::srand(iSeed);
        const std::vector<double> vE1 = Expected(kSRF1, 7);
        const std::vector<double> vE2 = Expected(kSRF2, 8);
        bFound = bFound || (vS1 == vE1 && vS2 == vE2);
    }
    EXPECT_TRUE(bFound) << "the written responses are not the seeded draws in channel and sample order";
}

// Each run's nine deltas, read from offsets 45, 85 and 125 of its three rows, are joined into one
// string. The repeated run 2 must still differ, so process id, clock or entropy must vary the
// seed.
TEST_F(Modes, RunsStartedOneAfterAnotherDrawDifferentOffsets)
{
    // Runs 1 and 2, then run 2 again, started back to back: mostly within
    // one second of the clock, always in processes of their own.
    std::vector<std::string> vDeltas;
    for (const char *pcRun : {"1", "2", "2"}) {
        ASSERT_EQ(Run({kSat, "SAT_POS", "500", pcRun}).iStatus, 0);
        const std::vector<std::string> vRows =
            RunFileLines(std::string("PERT_run_SAT_POS_ZEPH7_CH1_000") + pcRun + ".txt");
        ASSERT_EQ(vRows.size(), 4u);
        std::string sDeltas;
        for (size_t i = 1; i < 4; ++i)
            for (size_t k = 0; k < 3; ++k) sDeltas += vRows[i].substr(45 + 40 * k, 20);
        vDeltas.push_back(sDeltas);
    }
    EXPECT_NE(vDeltas[0], vDeltas[1]) << "runs 1 and 2 drew the same offsets";
    EXPECT_NE(vDeltas[1], vDeltas[2]) << "run 2 started twice drew the same offsets";
}

// Each of the clock, the process id, RUN_NUM and the entropy changes the
// seed, by one step as by a sign or a high bit.
TEST(SELA_PERT_SEED, EachOfClockProcessRunNumberAndEntropyChangesIt)
{
    // Arbitrary fixed inputs; each case below changes exactly one of them.
    const std::time_t t = 1765000000;
    const std::uint64_t e = 0x0123456789ABCDEFULL;
    const unsigned iBase = SELA_PERT_SEED(t, 4242, 1, e);
    struct stCase {
        const char *pcName;
        unsigned iSeed;
    };
    for (const stCase &c : {stCase{"next second", SELA_PERT_SEED(t + 1, 4242, 1, e)},
                            stCase{"next process", SELA_PERT_SEED(t, 4243, 1, e)},
                            stCase{"next run", SELA_PERT_SEED(t, 4242, 2, e)},
                            stCase{"reference run", SELA_PERT_SEED(t, 4242, -1, e)},
                            stCase{"run 2^31 - 1", SELA_PERT_SEED(t, 4242, 2147483647, e)},
                            stCase{"clock beyond 32 bits", SELA_PERT_SEED(t + (std::time_t{1} << 32), 4242, 1, e)},
                            stCase{"entropy's low bit", SELA_PERT_SEED(t, 4242, 1, e ^ 1u)},
                            stCase{"entropy's high bit", SELA_PERT_SEED(t, 4242, 1, e ^ (1ULL << 63))},
                            stCase{"no entropy", SELA_PERT_SEED(t, 4242, 1, 0)}})
        EXPECT_NE(c.iSeed, iBase) << c.pcName;
    // Run 1 of process p is not run 2 of process p - 1 or p + 1.
    EXPECT_NE(SELA_PERT_SEED(t, 4242, 1, e), SELA_PERT_SEED(t, 4241, 2, e));
    // Pairs such as process 4242 run 1 versus process 4241 run 2 share the sum pid + run, so these
    // checks rule out a seed that adds the two.
    EXPECT_NE(SELA_PERT_SEED(t, 4242, 1, e), SELA_PERT_SEED(t, 4243, 0, e));
}

// Copies of a run in containers: the same second, the driver process 1 in
// each, the same RUN_NUM. The system's entropy alone tells them apart.
TEST(SELA_PERT_SEED, EqualClockProcessAndRunNumberGiveTwoSeedsByTheSystemsEntropy)
{
    const std::time_t t = 1765000000;
    // Same clock, process and run number; only the two entropy readings can make the seeds differ.
    const unsigned iFirst = SELA_PERT_SEED(t, 1, 7, SELA_PERT_ENTROPY());
    const unsigned iSecond = SELA_PERT_SEED(t, 1, 7, SELA_PERT_ENTROPY());
    EXPECT_NE(iFirst, iSecond);
}

namespace {

// Random sources and a clock with the system's contracts, for the entropy.
unsigned iFlags_Asked = 0;
// Records the flags it was asked with, fills the buffer with 1, 2, 3 and so on, and reports every
// byte delivered.
ssize_t CountingBytes(void *pvBuffer, size_t iBytes, unsigned iFlags)
{
    iFlags_Asked = iFlags;
    for (size_t i = 0; i < iBytes; ++i) static_cast<unsigned char *>(pvBuffer)[i] = static_cast<unsigned char>(i + 1);
    return static_cast<ssize_t>(iBytes);
}
// Fill the buffer with garbage, then fail or fall short.
ssize_t FailsWithGarbageA(void *pvBuffer, size_t iBytes, unsigned)
{
    // Leaves a recognisable pattern in the buffer, then reports failure with ENOSYS.
    std::memset(pvBuffer, 0xA1, iBytes);
    errno = ENOSYS;
    return -1;
}
ssize_t FailsWithGarbageB(void *pvBuffer, size_t iBytes, unsigned)
{
    // Same as A with another pattern and EAGAIN, so neither garbage nor errno may affect the
    // result.
    std::memset(pvBuffer, 0xB2, iBytes);
    errno = EAGAIN;
    return -1;
}
ssize_t FallsShort(void *pvBuffer, size_t iBytes, unsigned)
{
    std::memset(pvBuffer, 0xC3, iBytes);
    // Fills the whole buffer but reports only half, so a short read is detected.
    return static_cast<ssize_t>(iBytes / 2);
}
// Nanoseconds FixedClock reports; tests set it to check that each nanosecond changes the fallback.
long iClock_Nanoseconds = 0;
int FixedClock(clockid_t, struct timespec *pstTime)
{
    // Fixed seconds, so only tv_nsec varies between calls.
    pstTime->tv_sec = 1765000000;
    pstTime->tv_nsec = iClock_Nanoseconds;
    return 0;
}

}  // namespace

TEST(SELA_PERT_ENTROPY, TakesTheSourcesEightBytesWithoutWaiting)
{
    iFlags_Asked = 0;
    // The eight bytes 1 to 8 copied into a 64-bit value in host byte order; the source's bytes
    // must be taken as they are.
    std::uint64_t iExpected = 0;
    const unsigned char cBytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    std::memcpy(&iExpected, cBytes, sizeof iExpected);
    EXPECT_EQ(SELA_PERT_ENTROPY(CountingBytes, FixedClock), iExpected);
    // The source must be asked with exactly GRND_NONBLOCK, so it never blocks.
    EXPECT_EQ(iFlags_Asked, static_cast<unsigned>(GRND_NONBLOCK));
}

// A source that fails or falls short gives way to the clocks' nanoseconds:
// what it left in the buffer is never taken, and each nanosecond counts.
TEST(SELA_PERT_ENTROPY, FailedOrShortSourceGivesWayToTheClocks)
{
    // All three bad sources give the same value from the same clock reading, and that value is not
    // source A's fill pattern. One nanosecond more changes the result.
    iClock_Nanoseconds = 123456789;
    const std::uint64_t iA = SELA_PERT_ENTROPY(FailsWithGarbageA, FixedClock);
    const std::uint64_t iB = SELA_PERT_ENTROPY(FailsWithGarbageB, FixedClock);
    const std::uint64_t iShort = SELA_PERT_ENTROPY(FallsShort, FixedClock);
    EXPECT_EQ(iA, iB);
    EXPECT_EQ(iA, iShort);
    EXPECT_NE(iA, 0xA1A1A1A1A1A1A1A1ULL);
    iClock_Nanoseconds = 123456790;
    EXPECT_NE(SELA_PERT_ENTROPY(FailsWithGarbageA, FixedClock), iA);
}
