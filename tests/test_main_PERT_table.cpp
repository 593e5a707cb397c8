// PERT run file names, heading and rows, and the reading of the observed
// irradiances from a sanity check file.
#include "SELA_PERT_TABLE.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "SELA_TEMP_FILE.h"
#include "console_capture.h"
#include "driver_workspace.h"
#include "misc.h"

using sela_test::Pad;
namespace fs = std::filesystem;

namespace {

stPERT_Run OneFileRun(int iMode, int iRun)
{
    stPERT_Run st;
    st.iMode_PERT = iMode;
    st.iPERT_Run = iRun;
    st.dSRF_Shift_Chan = 0.0123;
    st.iNum_Skip = 3;
    st.iFiles_to_PERT = 1;
    st.ppcTime_Cal = {"2014-05-13T16:53:20"};
    st.dX_Sat = {123.456};
    st.dPert_X_Sat = {0.0};
    st.dY_Sat = {-7.0};
    st.dPert_Y_Sat = {2.5};
    st.dZ_Sat = {42000.125};
    st.dPert_Z_Sat = {0.004};
    st.dIrr_OBS = {1.5};
    st.dIrr_OBS_Imgt = {-999.0};
    return st;
}

}  // namespace

TEST(SELA_PERT_HEADING_LINE, TitlesInTheirFieldsAnd385Characters)
{
    const std::string s = SELA_PERT_HEADING_LINE();
    ASSERT_EQ(s.size(), 386u);
    EXPECT_EQ(s.back(), '\n');
    EXPECT_EQ(s.substr(0, 25), "Obs Time" + std::string(17, ' '));
    EXPECT_EQ(s.substr(25, 20), "X [km]" + std::string(14, ' '));
    EXPECT_EQ(s.substr(340), "OBS Irr Imgt Proc [W m^(-2) micron^(-1)]" + std::string(5, ' ') + "\n");
    const std::string sExpected =
        Pad("Obs Time", 25) + Pad("X [km]", 20) + Pad("Delta X [km]", 20) + Pad("Y [km]", 20) +
        Pad("Delta Y [km]", 20) + Pad("Z [km]", 20) + Pad("Delta Z [km]", 20) + Pad("SRF Shift [micron]", 25) +
        Pad("SRF Shape [ON/OFF]", 25) + Pad("SRF Sampling Skip", 25) + Pad("Phase Angle [deg]", 30) +
        Pad("ROLO Irr [W m^(-2) micron^(-1)]", 45) + Pad("OBS Irr User [W m^(-2) micron^(-1)]", 45) +
        Pad("OBS Irr Imgt Proc [W m^(-2) micron^(-1)]", 45) + "\n";
    EXPECT_EQ(s, sExpected);
}

TEST(SELA_PERT_FORMAT_LINE, LongTextIsWrittenWholeAndShiftsTheRest)
{
    std::vector<std::string> v(14, "x");
    v[0] = std::string(30, 'a');
    const std::string s = SELA_PERT_FORMAT_LINE(v);
    EXPECT_EQ(s.substr(0, 31), std::string(30, 'a') + "x");
    EXPECT_EQ(s.size(), 30u + 360u + 1u);
}

TEST(SELA_PERT_ROW_LINE, ValuesInTheirFormats)
{
    const stPERT_Run st = OneFileRun(iMode_SAT_POS, 7);
    const std::string s = SELA_PERT_ROW_LINE(st, 0, 35.5, 2.25);
    const std::string sExpected = Pad("2014-05-13T16:53:20", 25) + Pad("123.46", 20) + Pad("0.00", 20) +
                                  Pad("-7.00", 20) + Pad("2.50", 20) + Pad("42000.12", 20) + Pad("0.00", 20) +
                                  Pad("0.000 ", 25) + Pad("OFF", 25) + Pad("  0", 25) + Pad("35.5000000000", 30) +
                                  Pad("2.250000000000000000   ", 45) + Pad("1.500000000000000000   ", 45) +
                                  Pad("-999.000000000000000000", 45) + "\n";
    EXPECT_EQ(s, sExpected);
}

// The row of a run of the given mode for values of every width and kind:
// the text of each field (its trailing blanks aside) as printf's formats of
// the columns write it ("%-20.2f" of 42164.125 rounds to even, 42164.12), a
// value that is not finite or leaves no blank in its column as the fill
// value, and the columns so replaced.
struct RowValuesCase {
    const char *pcName;
    int iMode;
    std::string sTime;
    double dValue;       // every position and perturbation
    double dShift;       // SRF shift of the run
    int iSkip;           // samples skipped by the run
    double dIrr;         // phase angle, ROLO and User irradiances; Imgt is -dIrr
    std::vector<std::string> vFields;  // the fourteen field texts expected
    std::vector<size_t> vNot_Finite, vNo_Fit;
};

void PrintTo(const RowValuesCase &c, std::ostream *os) { *os << c.pcName; }

class RowValues : public testing::TestWithParam<RowValuesCase> {};

TEST_P(RowValues, KnownFieldsInTheirColumns)
{
    const RowValuesCase &c = GetParam();
    stPERT_Run st = OneFileRun(c.iMode, 4);
    st.ppcTime_Cal = {c.sTime};
    st.dX_Sat = st.dPert_X_Sat = st.dY_Sat = st.dPert_Y_Sat = st.dZ_Sat = st.dPert_Z_Sat = {c.dValue};
    st.dSRF_Shift_Chan = c.dShift;
    st.iNum_Skip = c.iSkip;
    st.dIrr_OBS = {c.dIrr};
    st.dIrr_OBS_Imgt = {-c.dIrr};
    ASSERT_EQ(c.vFields.size(), 14u);
    const size_t iWidths[14] = {25, 20, 20, 20, 20, 20, 20, 25, 25, 25, 30, 45, 45, 45};
    std::string sExpected;
    for (size_t k = 0; k < 14; ++k) sExpected += Pad(c.vFields[k], iWidths[k]);
    std::vector<size_t> vNot_Finite, vNo_Fit;
    const std::string sRow = SELA_PERT_ROW_LINE(st, 0, c.dIrr, c.dIrr, &vNot_Finite, &vNo_Fit);
    EXPECT_EQ(sRow, sExpected + "\n");
    EXPECT_EQ(vNot_Finite, c.vNot_Finite) << "the columns shown as the fill value";
    EXPECT_EQ(vNo_Fit, c.vNo_Fit) << "the columns that did not fit";
    // Fourteen fields, whatever the values.
    std::istringstream ssRow(sRow);
    size_t iFields = 0;
    for (std::string sWord; ssRow >> sWord;) ++iFields;
    EXPECT_EQ(iFields, 14u) << sRow;
}

// No column of a row shows nan or inf, whichever value is not finite.
TEST(SELA_PERT_ROW_LINE, NoValueThatIsNotFiniteReachesTheRow)
{
    const double dNaN = std::numeric_limits<double>::quiet_NaN();
    const double dInf = std::numeric_limits<double>::infinity();
    for (int iField = 0; iField < 11; ++iField) {
        stPERT_Run st = OneFileRun(iMode_SRF_SHIFT, 1);
        double dPhase = 1.0, dIrr = 2.0;
        double *pdFields[] = {&st.dX_Sat[0], &st.dPert_X_Sat[0], &st.dY_Sat[0],  &st.dPert_Y_Sat[0],
                              &st.dZ_Sat[0], &st.dPert_Z_Sat[0], &st.dSRF_Shift_Chan, &dPhase,
                              &dIrr,         &st.dIrr_OBS[0],    &st.dIrr_OBS_Imgt[0]};
        *pdFields[iField] = (iField % 2 == 0) ? dNaN : -dInf;
        std::vector<size_t> vNot_Finite;
        const std::string s = SELA_PERT_ROW_LINE(st, 0, dPhase, dIrr, &vNot_Finite);
        EXPECT_EQ(s.find("nan"), std::string::npos) << iField << ": " << s;
        EXPECT_EQ(s.find("inf"), std::string::npos) << iField << ": " << s;
        EXPECT_EQ(vNot_Finite.size(), 1u) << iField;
        EXPECT_EQ(SELA_PERT_ROW_LINE(st, 0, dPhase, dIrr), s) << "the list is optional";
    }
}

const double dInf = std::numeric_limits<double>::infinity();
const double dNaN = std::numeric_limits<double>::quiet_NaN();

namespace {

// The fourteen field texts: the time, the same six positions and offsets,
// then columns 8 to 14.
std::vector<std::string> Fields(const std::string &sTime, const std::string &sPosition,
                                std::vector<std::string> vRest)
{
    std::vector<std::string> v = {sTime};
    v.insert(v.end(), 6, sPosition);
    v.insert(v.end(), vRest.begin(), vRest.end());
    return v;
}

const char *const kFill2 = "-999.00";
const char *const kFill10 = "-999.0000000000";
const char *const kFill18 = "-999.000000000000000000";

}  // namespace

INSTANTIATE_TEST_SUITE_P(
    SELA_PERT_ROW_LINE, RowValues,
    testing::Values(
        RowValuesCase{"Usual", iMode_SAT_POS, "2014-05-13T16:53:20", 42164.125, 0.0, 0, 0.00321,
                      Fields("2014-05-13T16:53:20", "42164.12",
                             {"0.000", "OFF", "  0", "0.0032100000", "0.003210000000000000", "0.003210000000000000",
                              "-0.003210000000000000"}),
                      {}, {}},
        RowValuesCase{"NegativeZero", iMode_SRF_SHIFT, "2014-05-13T16:53:20", -0.0, -0.0, 0, -0.0,
                      Fields("2014-05-13T16:53:20", "-0.00",
                             {"-0.000", "OFF", "  0", "-0.0000000000", "-0.000000000000000000",
                              "-0.000000000000000000", "0.000000000000000000"}),
                      {}, {}},
        RowValuesCase{"WiderThanEveryColumn", iMode_SRF_SHIFT, std::string(40, 'T'), -1.0e25, -1.0e22, 0, 1.0e30,
                      Fields("-999", kFill2, {"-999.000", "OFF", "  0", kFill10, kFill18, kFill18, kFill18}),
                      {}, {0, 1, 2, 3, 4, 5, 6, 7, 10, 11, 12, 13}},
        // The widest value that fits each column, then the narrowest that does not.
        RowValuesCase{"WidestThatFits", iMode_SRF_SHIFT, std::string(24, 'T'), -999999999999999.0, 1.0e19, 0, 1.0e17,
                      Fields(std::string(24, 'T'), "-999999999999999.00",
                             {"10000000000000000000.000", "OFF", "  0", "100000000000000000.0000000000",
                              "100000000000000000.000000000000000000", "100000000000000000.000000000000000000",
                              "-100000000000000000.000000000000000000"}),
                      {}, {}},
        RowValuesCase{"NarrowestThatDoesNotFit", iMode_SRF_SHIFT, std::string(25, 'T'), -1.0e15, 1.0e20, 0, 1.0e18,
                      Fields("-999", kFill2,
                             {"-999.000", "OFF", "  0", kFill10, "1000000000000000000.000000000000000000",
                              "1000000000000000000.000000000000000000", "-1000000000000000000.000000000000000000"}),
                      {}, {0, 1, 2, 3, 4, 5, 6, 7, 10}},
        RowValuesCase{"IrradianceAsWideAsItsColumn", iMode_SAT_POS, "t", 1.0, 0.0, 0, 1.0e25,
                      Fields("t", "1.00", {"0.000", "OFF", "  0", kFill10, kFill18, kFill18, kFill18}),
                      {}, {10, 11, 12, 13}},
        RowValuesCase{"TimeWithABlank", iMode_SAT_POS, "2014-05-13 16:53:20", 1.0, 0.0, 0, 1.0,
                      Fields("-999", "1.00",
                             {"0.000", "OFF", "  0", "1.0000000000", "1.000000000000000000", "1.000000000000000000",
                              "-1.000000000000000000"}),
                      {}, {0}},
        RowValuesCase{"LargestDouble", iMode_SRF_SHIFT, "t", -1.7976931348623157e308, 1.7976931348623157e308, 0,
                      1.7976931348623157e308,
                      Fields("t", kFill2, {"-999.000", "OFF", "  0", kFill10, kFill18, kFill18, kFill18}),
                      {}, {1, 2, 3, 4, 5, 6, 7, 10, 11, 12, 13}},
        RowValuesCase{"NotANumber", iMode_SRF_SHAPE, "", dNaN, dNaN, 0, -dNaN,
                      Fields("-999", kFill2, {"0.000", "ON", "  0", kFill10, kFill18, kFill18, kFill18}),
                      {1, 2, 3, 4, 5, 6, 10, 11, 12, 13}, {0}},
        RowValuesCase{"Infinite", iMode_SRF_SAMPLING, "2014-05-13T16:53:20", dInf, -dInf, -7, -dInf,
                      Fields("2014-05-13T16:53:20", kFill2,
                             {"0.000", "OFF", " -7", kFill10, kFill18, kFill18, kFill18}),
                      {1, 2, 3, 4, 5, 6, 10, 11, 12, 13}, {}},
        RowValuesCase{"SkipWiderThanThree", iMode_SRF_SAMPLING, "t", 1.0, 0.0, -2147483647 - 1, 1.0,
                      Fields("t", "1.00",
                             {"0.000", "OFF", "-2147483648", "1.0000000000", "1.000000000000000000",
                              "1.000000000000000000", "-1.000000000000000000"}),
                      {}, {}},
        RowValuesCase{"SkipOfThree", iMode_SRF_SAMPLING, "t", 1.0, 0.0, 999, 1.0,
                      Fields("t", "1.00",
                             {"0.000", "OFF", "999", "1.0000000000", "1.000000000000000000", "1.000000000000000000",
                              "-1.000000000000000000"}),
                      {}, {}},
        RowValuesCase{"RowLongerThanABuffer", iMode_SRF_SHIFT, std::string(600, 'x'), 1.0e300, 1.0e300, 0, 1.0e300,
                      Fields("-999", kFill2, {"-999.000", "OFF", "  0", kFill10, kFill18, kFill18, kFill18}),
                      {}, {0, 1, 2, 3, 4, 5, 6, 7, 10, 11, 12, 13}}),
    [](const testing::TestParamInfo<RowValuesCase> &info) { return std::string(info.param.pcName); });

struct ModeColumnsCase {
    const char *pcName;
    int iMode;
    int iRun;
    const char *pcShift, *pcShape, *pcSkip;  // columns 8, 9, 10 before their fill
};

inline void PrintTo(const ModeColumnsCase &c, std::ostream *os) { *os << c.pcName; }

class ModeColumns : public testing::TestWithParam<ModeColumnsCase> {};

TEST_P(ModeColumns, ColumnsEightToTenFollowModeAndRun)
{
    const ModeColumnsCase &c = GetParam();
    const std::string s = SELA_PERT_ROW_LINE(OneFileRun(c.iMode, c.iRun), 0, 1.0, 1.0);
    EXPECT_EQ(s.substr(145, 75), Pad(c.pcShift, 25) + Pad(c.pcShape, 25) + Pad(c.pcSkip, 25));
}

INSTANTIATE_TEST_SUITE_P(
    SELA_PERT_ROW_LINE, ModeColumns,
    testing::Values(ModeColumnsCase{"shift", iMode_SRF_SHIFT, 0, "0.012 ", "OFF", "  0"},
                    ModeColumnsCase{"shift_reference", iMode_SRF_SHIFT, -1, "0.000 ", "OFF", "  0"},
                    ModeColumnsCase{"shape", iMode_SRF_SHAPE, 3, "0.000 ", "ON", "  0"},
                    ModeColumnsCase{"shape_reference", iMode_SRF_SHAPE, -5, "0.000 ", "OFF", "  0"},
                    ModeColumnsCase{"sampling", iMode_SRF_SAMPLING, 12, "0.000 ", "OFF", "  3"},
                    ModeColumnsCase{"sampling_reference", iMode_SRF_SAMPLING, -1, "0.000 ", "OFF", "  0"},
                    ModeColumnsCase{"sat_pos", iMode_SAT_POS, 1, "0.000 ", "OFF", "  0"}),
    [](const testing::TestParamInfo<ModeColumnsCase> &info) { return std::string(info.param.pcName); });

struct RunFileCase {
    const char *pcMode;
    int iRun;
    const char *pcPath;
};

inline void PrintTo(const RunFileCase &c, std::ostream *os) { *os << c.pcMode << ", run " << c.iRun; }

class RunFilePath : public testing::TestWithParam<RunFileCase> {};

TEST_P(RunFilePath, NumberAtLeastFourDigitsOrSELA)
{
    stPERT_Run st;
    st.pcPERT_Mode = GetParam().pcMode;
    st.pcSat_Name = "ZEPH7";
    st.iPERT_Run = GetParam().iRun;
    EXPECT_EQ(SELA_PERT_RUN_FILE_PATH(st, "CH1"), GetParam().pcPath);
}

INSTANTIATE_TEST_SUITE_P(SELA_PERT_RUN_FILE_PATH, RunFilePath,
                         testing::Values(RunFileCase{"SRF_SHIFT", 7, "./results/PERT_run_SRF_SHIFT_ZEPH7_CH1_0007.txt"},
                                         RunFileCase{"SRF_SHIFT", 0, "./results/PERT_run_SRF_SHIFT_ZEPH7_CH1_0000.txt"},
                                         RunFileCase{"SRF_SHIFT", 123456,
                                                     "./results/PERT_run_SRF_SHIFT_ZEPH7_CH1_123456.txt"},
                                         RunFileCase{"SRF_SHIFT", -1, "./results/PERT_run_SRF_SHIFT_ZEPH7_CH1_SELA.txt"},
                                         RunFileCase{"SRF_SHIFT_b", 2,
                                                     "./results/PERT_run_SRF_SHIFT_b_ZEPH7_CH1_0002.txt"}));

// A sanity check block as the application's appender writes it.
std::string Block(const std::string &sObs, const std::string &sUser, const std::string &sImgt)
{
    return sObs + "\n" + Pad("Quantity", 40) + Pad("User", 30) + Pad("Imgt Processing", 30) + "\n" +
           Pad("Observed Irradiance", 40) + Pad(sUser, 30) + Pad(sImgt, 30) + "\n" + Pad("Observed DC", 40) +
           Pad("1.0", 30) + Pad("1.0", 30) + "\n" + Pad("DC Offset", 40) + Pad("0.0", 30) + Pad("0.0", 30) + "\n" +
           Pad("Total number of pixels", 40) + Pad("3", 30) + Pad("3", 30) + "\n\n";
}

class SanityRead : public testing::Test {
protected:
    void TearDown() override { fs::remove(Path()); }
    static std::string Path()
    {
        return (fs::temp_directory_path() / ("sela_pert_sanity_" + std::to_string(getpid()) + ".info")).string();
    }
    // Reads the file for the rows of vNames into vUser, vImgt and stRead.
    int Read(const std::vector<std::string> &vNames)
    {
        return SELA_PERT_READ_SANITY(Path(), vNames, &vUser, &vImgt, &stRead);
    }
    std::vector<double> vUser = {5.0, 5.0, 5.0}, vImgt = {6.0, 6.0, 6.0};  // left from another channel
    stSanity_Read stRead;
};

TEST_F(SanityRead, ThirdLineOfEachBlock)
{
    sela_test::WriteFile(Path(), Block("a.nc", "0.125000000000000000", "0.250000000000000000") +
                                     Block("b.nc", "-999.000000000000000000", "1e-3") + Block("c.nc", "7", "8"));
    ASSERT_EQ(Read({"a.nc", "b.nc"}), 0);
    EXPECT_EQ(vUser, (std::vector<double>{0.125, -999.0}));
    EXPECT_EQ(vImgt, (std::vector<double>{0.25, 0.001}));
    EXPECT_TRUE(stRead.vNo_Block.empty());
    EXPECT_FALSE(stRead.bLong_Line);
}

TEST_F(SanityRead, ShortFileGivesFillValuesNeverOldOnes)
{
    sela_test::WriteFile(Path(), Block("a.nc", "0.5", "0.75") + "b.nc\nQuantity\n");
    ASSERT_EQ(Read({"a.nc", "b.nc", "c.nc"}), 0);
    EXPECT_EQ(vUser, (std::vector<double>{0.5, -999.0, -999.0}));
    EXPECT_EQ(vImgt, (std::vector<double>{0.75, -999.0, -999.0}));
    EXPECT_EQ(stRead.vNo_Block, (std::vector<size_t>{1, 2}));
}

// Each value of the line is read on its own: one that does not read gives
// the fill value in its own column and lists its row; the other keeps its
// value. Only the first labelled line of the block counts.
struct ValueCase {
    const char *pcName;
    std::string sBlock;  // the block of a.nc; b.nc follows with 3 and 4
    double dUser, dImgt;  // of a.nc
    std::vector<size_t> vNo_User, vNo_Imgt;
};

inline void PrintTo(const ValueCase &c, std::ostream *os) { *os << c.pcName; }

class SanityValues : public SanityRead, public testing::WithParamInterface<ValueCase> {};

TEST_P(SanityValues, EachValueReadOnItsOwn)
{
    const ValueCase &c = GetParam();
    sela_test::WriteFile(Path(), c.sBlock + Block("b.nc", "3", "4"));
    ASSERT_EQ(Read({"a.nc", "b.nc"}), 0);
    EXPECT_EQ(vUser, (std::vector<double>{c.dUser, 3.0}));
    EXPECT_EQ(vImgt, (std::vector<double>{c.dImgt, 4.0}));
    EXPECT_EQ(stRead.vNo_User, c.vNo_User);
    EXPECT_EQ(stRead.vNo_Imgt, c.vNo_Imgt);
    EXPECT_TRUE(stRead.vNo_Block.empty()) << "each row has its block";
    EXPECT_TRUE(stRead.vNo_Irradiance.empty()) << "each block has its line";
}

INSTANTIATE_TEST_SUITE_P(
    SELA_PERT_READ_SANITY, SanityValues,
    testing::Values(ValueCase{"both", Block("a.nc", "1", "2"), 1.0, 2.0, {}, {}},
                    ValueCase{"user_not_a_number", Block("a.nc", "n/a", "0.5"), -999.0, 0.5, {0}, {}},
                    ValueCase{"imgt_not_a_number", Block("a.nc", "0.5", "n/a"), 0.5, -999.0, {}, {0}},
                    ValueCase{"imgt_missing", Block("a.nc", "0.5", ""), 0.5, -999.0, {}, {0}},
                    ValueCase{"neither", Block("a.nc", "abc", "x"), -999.0, -999.0, {0}, {0}},
                    ValueCase{"neither_given", Block("a.nc", "", ""), -999.0, -999.0, {0}, {0}},
                    // A number run into other characters reads as scanf
                    // reads it; what follows it is the next value.
                    ValueCase{"user_run_into_letters", Block("a.nc", "1.5x", "2"), 1.5, -999.0, {}, {0}},
                    // The first labelled line decides: a later one in the
                    // block is not read, even where it would read.
                    ValueCase{"later_readable_line_not_taken",
                              "a.nc\n" + Pad("Observed Irradiance", 40) + Pad("n/a", 30) + Pad("n/a", 30) + "\n" +
                                  Pad("Observed Irradiance", 40) + Pad("7", 30) + Pad("8", 30) + "\n\n",
                              -999.0, -999.0, {0}, {0}}),
    [](const testing::TestParamInfo<ValueCase> &info) { return std::string(info.param.pcName); });

TEST_F(SanityRead, LongLinesAreReadWhole)
{
    const std::string sLong(450, 'n');
    sela_test::WriteFile(Path(), Block(sLong, "1", "2") + Block(sLong + ".nc", "3", "4"));
    ASSERT_EQ(Read({sLong, sLong + ".nc"}), 0);
    EXPECT_EQ(vUser, (std::vector<double>{1.0, 3.0}));
    EXPECT_EQ(vImgt, (std::vector<double>{2.0, 4.0}));
}

// The reader takes the two numbers of each "Observed Irradiance" line
// exactly as sscanf(line, "%s %s %lf %lf") == 4 gives them, whatever the
// line holds: usual values, other number forms (infinities, NaN, hex,
// exponents without digits), numbers run into each other or into letters,
// missing fields and odd blanks. Where that scan stops short, each value is
// what scanf's "%lf" reads in its place (the second read after the first
// number, or after the word where the first did not read), the fill value
// where it reads nothing. The cases are the forms below and lines drawn
// from their characters. A line in its place whose first two words are not
// that label gives fill values.
TEST_F(SanityRead, EveryLineAsScanfReadsIt)
{
    std::vector<std::string> vTails = {
        "0.125000000000000000          0.250000000000000000          ",
        "-999.000000000000000000       -999.000000000000000000       ",
        "10000000000.000000000000000000000.500000000000000000",
        "1.5 2.5", "1e 2", "1e+ 2", "1E- 2", "100ergs 2", "0x 2", "0x1p 2", "0x1p3 2", "0X1P-2 3", "0x.8p1 1",
        "0x1.8 2", "0xg 2", "inf 2", "INF NAN", "infin 2", "infinity 2", "-infinity -inf", "inf5 2", "nan 2",
        "-nan 2", "nan(12) 2", "nan(12 2", "nanx 2", "1.5-2.5", "1.5+2.5", "1.5,2.5", "1.5e3e 2", ".5 .5", "5. 5.",
        "- 2", "+.e1 2", "1.5\v2.5", "1.5\f2.5\r", "\t1.5\t2.5\t", "1.5", "", "1.5 2.5x", "1.5 2.5e",
        "1.5 2.5e+", "1.5 nan(", "in 1", "1.e5 2", "00012 3", "1e400 1e-400", "-1e-320 4.9e-324",
        "1.5 2.5 3.5", "++1 2", "1..5 2", "1.5e+07 -2.5E-07"};
    // Lines drawn from the characters of those forms, with a fixed seed.
    const std::string sAlphabet = "0123456789.eE+-xXpPinfaINFA()  \t,";
    std::mt19937 stRandom(20260514);
    for (int k = 0; k < 3000; k++) {
        std::string sTail;
        const size_t iLength = stRandom() % 14;
        for (size_t j = 0; j < iLength; j++) sTail += sAlphabet[stRandom() % sAlphabet.size()];
        vTails.push_back(sTail);
    }
    // Lines whose first two words are not the usual ones.
    std::vector<std::string> vLines;
    for (const std::string &sTail : vTails) vLines.push_back("Observed Irradiance                     " + sTail);
    for (const char *pcLine : {"", "   ", "Observed", "Observed Irradiance", "Observed Irradiance ", "  a  b  1  2",
                               "a\tb\t3\t4", "a b\v5\f6"})
        vLines.emplace_back(pcLine);

    std::string sFile;
    std::vector<std::string> vNames;
    for (const std::string &sLine : vLines) {
        vNames.push_back("f" + std::to_string(vNames.size()) + ".nc");
        sFile += vNames.back() + "\nQuantity\n" + sLine + "\nDC\nOff\nPix\n\n";
    }
    sela_test::WriteFile(Path(), sFile);
    ASSERT_EQ(Read(vNames), 0);
    ASSERT_EQ(vUser.size(), vLines.size());
    for (size_t d = 0; d < vLines.size(); d++) {
        const char *pcLine = vLines[d].c_str();
        std::vector<char> cWord1(vLines[d].size() + 1), cWord2(vLines[d].size() + 1);
        double dUser = 0.0, dImgt = 0.0;
        const int iRead = std::sscanf(pcLine, "%s %s %lf %lf", cWord1.data(), cWord2.data(), &dUser, &dImgt);
        // Only the line of the label gives values.
        const bool bLabel = iRead >= 2 && std::string(cWord1.data()) == "Observed" &&
                            std::string(cWord2.data()) == "Irradiance";
        // Each value where the whole scan stops short: scanf's "%lf" in its
        // place, the word skipped where it reads nothing.
        int iPos = 0, iUsed = 0;
        double dUser_Own = d_FillValue, dImgt_Own = d_FillValue;
        if (bLabel && iRead < 4) {
            std::sscanf(pcLine, "%*s %*s%n", &iPos);
            if (std::sscanf(pcLine + iPos, "%lf%n", &dUser_Own, &iUsed) == 1) {
                iPos += iUsed;
            } else {
                dUser_Own = d_FillValue;
                iUsed = 0;
                std::sscanf(pcLine + iPos, "%*s%n", &iUsed);
                iPos += iUsed;
            }
            if (std::sscanf(pcLine + iPos, "%lf", &dImgt_Own) != 1) dImgt_Own = d_FillValue;
        }
        const bool bRead = bLabel && iRead == 4;
        if (bLabel && !bRead) {
            dUser = dUser_Own;
            dImgt = dImgt_Own;
        }
        // Bit for bit, so that NaN and -0.0 compare as themselves.
        const auto Bits = [](double d) {
            uint64_t i = 0;
            std::memcpy(&i, &d, sizeof i);
            return i;
        };
        EXPECT_EQ(Bits(vUser[d]), Bits(bLabel ? dUser : d_FillValue)) << "line '" << vLines[d] << "'";
        EXPECT_EQ(Bits(vImgt[d]), Bits(bLabel ? dImgt : d_FillValue)) << "line '" << vLines[d] << "'";
    }
}

TEST_F(SanityRead, MissingFileReturnsOneAndKeepsTheArrays)
{
    EXPECT_EQ(Read({"a.nc", "b.nc", "c.nc"}), 1);
    EXPECT_EQ(vUser, (std::vector<double>{5.0, 5.0, 5.0}));
    EXPECT_EQ(stRead.sReason, "No such file or directory");
}

// Each row takes the block that names its observation file, wherever it
// stands: a block left out (a crash, a full disk) shifts no later row, a
// block of another file fills no row, and the first block of a name counts.
struct BlockOrderCase {
    const char *pcName;
    std::vector<std::string> vBlocks;  // the file name of each block, in file order; values 1, 2, 3, ...
    std::vector<double> vUser;         // per row a.nc, b.nc, c.nc: the User value read
    std::vector<size_t> vNo_Block;
};

inline void PrintTo(const BlockOrderCase &c, std::ostream *os) { *os << c.pcName; }

class SanityBlockOrder : public SanityRead, public testing::WithParamInterface<BlockOrderCase> {};

TEST_P(SanityBlockOrder, EachRowTakesTheBlockOfItsFile)
{
    std::string sFile;
    for (size_t k = 0; k < GetParam().vBlocks.size(); ++k)
        sFile += Block(GetParam().vBlocks[k], std::to_string(k + 1), std::to_string(-static_cast<int>(k + 1)));
    sela_test::WriteFile(Path(), sFile);
    ASSERT_EQ(Read({"a.nc", "b.nc", "c.nc"}), 0);
    EXPECT_EQ(vUser, GetParam().vUser);
    std::vector<double> vExpected_Imgt;
    for (const double d : GetParam().vUser) vExpected_Imgt.push_back(d == -999.0 ? d : -d);
    EXPECT_EQ(vImgt, vExpected_Imgt);
    EXPECT_EQ(stRead.vNo_Block, GetParam().vNo_Block);
}

INSTANTIATE_TEST_SUITE_P(
    SELA_PERT_READ_SANITY, SanityBlockOrder,
    testing::Values(BlockOrderCase{"in_order", {"a.nc", "b.nc", "c.nc"}, {1, 2, 3}, {}},
                    BlockOrderCase{"middle_left_out", {"a.nc", "c.nc"}, {1, -999, 2}, {1}},
                    BlockOrderCase{"first_left_out", {"b.nc", "c.nc"}, {-999, 1, 2}, {0}},
                    BlockOrderCase{"another_file", {"a.nc", "x.nc", "c.nc"}, {1, -999, 3}, {1}},
                    BlockOrderCase{"other_order", {"c.nc", "a.nc", "b.nc"}, {2, 3, 1}, {}},
                    BlockOrderCase{"name_twice", {"a.nc", "a.nc", "b.nc", "c.nc"}, {1, 3, 4}, {}},
                    BlockOrderCase{"name_as_part", {"a.nc ", "./data/b.nc", "c"}, {-999, -999, -999}, {0, 1, 2}},
                    BlockOrderCase{"none", {}, {-999, -999, -999}, {0, 1, 2}}),
    [](const testing::TestParamInfo<BlockOrderCase> &info) { return std::string(info.param.pcName); });

// A line is read up to the longest a sanity check block can hold, so that a
// file of one endless line costs no more: the blocks before it are read.
TEST_F(SanityRead, LineLongerThanABlockCanHoldEndsTheReading)
{
    // The longest line the application can write: two numbers of the
    // largest magnitude in the irradiance line.
    char cLongest[1024];
    const int iLongest = std::snprintf(cLongest, sizeof cLongest, "%-40s%-30.18f%-30.18f", "Observed Irradiance",
                                       -1.7976931348623157e308, -1.7976931348623157e308);
    ASSERT_EQ(static_cast<size_t>(iLongest), iMax_Sanity_Line);
    std::string sFile = Block("a.nc", "1", "2");
    sFile += "b.nc\nQuantity\n" + std::string(cLongest) + "\nDC\nOff\nPix\n\n";
    sFile += "c.nc\n" + std::string(iMax_Sanity_Line + 1, 'x') + "\n" + Block("c.nc", "5", "6");
    sela_test::WriteFile(Path(), sFile);
    ASSERT_EQ(Read({"a.nc", "b.nc", "c.nc"}), 0);
    EXPECT_EQ(vUser, (std::vector<double>{1.0, -1.7976931348623157e308, -999.0}));
    EXPECT_EQ(stRead.vNo_Block, (std::vector<size_t>{2}));
    EXPECT_TRUE(stRead.bLong_Line);

    // One line of 64 MiB without a newline: the same.
    sela_test::WriteFile(Path(), Block("a.nc", "1", "2") + std::string(64u << 20, '7'));
    ASSERT_EQ(Read({"a.nc", "b.nc"}), 0);
    EXPECT_EQ(vUser, (std::vector<double>{1.0, -999.0}));
    EXPECT_TRUE(stRead.bLong_Line);
}

// What stands at the name and is not a regular file is refused, not opened
// (a FIFO would block the read until a writer comes, a device feed it
// without end); a link to a regular file is read.
TEST_F(SanityRead, OnlyARegularFileIsRead)
{
    const fs::path fifo = Path() + ".fifo", file = Path() + ".file";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    sela_test::WriteFile(file, Block("a.nc", "1", "2"));
    struct Case {
        fs::path target;  // what the link at Path() points to
        std::string sReason;
    };
    for (const Case &c : {Case{fifo, "Not a regular file (a symbolic link to a FIFO)"},
                          Case{"/dev/zero", "Not a regular file (a symbolic link to a character device)"},
                          Case{fs::temp_directory_path(), "Not a regular file (a symbolic link to a folder)"},
                          Case{file, ""}}) {
        fs::remove(Path());
        fs::create_symlink(c.target, Path());
        stRead.sReason.clear();
        EXPECT_EQ(Read({"a.nc"}), c.sReason.empty() ? 0 : 1) << c.target;
        EXPECT_EQ(stRead.sReason, c.sReason) << c.target;
    }
    EXPECT_EQ(vUser, (std::vector<double>{1.0}));
    fs::remove(Path());
    ASSERT_EQ(mkfifo(Path().c_str(), 0600), 0);
    EXPECT_EQ(Read({"a.nc"}), 1);
    EXPECT_EQ(stRead.sReason, "Not a regular file (a FIFO)");
    fs::remove(fifo);
    fs::remove(file);
}

// Each value is taken from the line that carries its label, within the block
// of the row's file, wherever the line stands in the block: a block without
// its heading, with its lines in another order or with lines added gives the
// row's own values, never those of another line or block; a block without
// the line gives fill values and is listed.
struct LabelCase {
    const char *pcName;
    std::string sFile;
    std::vector<double> vUser, vImgt;  // rows a.nc, b.nc
    std::vector<size_t> vNo_Block, vNo_Irradiance;
};

inline void PrintTo(const LabelCase &c, std::ostream *os) { *os << c.pcName; }

class SanityLabels : public SanityRead, public testing::WithParamInterface<LabelCase> {};

TEST_P(SanityLabels, EachValueFromTheLineOfItsLabel)
{
    sela_test::WriteFile(Path(), GetParam().sFile);
    ASSERT_EQ(Read({"a.nc", "b.nc"}), 0);
    EXPECT_EQ(vUser, GetParam().vUser);
    EXPECT_EQ(vImgt, GetParam().vImgt);
    EXPECT_EQ(stRead.vNo_Block, GetParam().vNo_Block);
    EXPECT_EQ(stRead.vNo_Irradiance, GetParam().vNo_Irradiance);
}

namespace {

const std::string kHeading = Pad("Quantity", 40) + Pad("User", 30) + Pad("Imgt Processing", 30) + "\n";
const std::string kDC = Pad("Observed DC", 40) + Pad("47723.5", 30) + Pad("47723.25", 30) + "\n";
const std::string kRest = Pad("DC Offset", 40) + Pad("1.0", 30) + Pad("1.0", 30) + "\n" +
                          Pad("Total number of pixels", 40) + Pad("3", 30) + Pad("3", 30) + "\n";
std::string IrrLine(const char *pcUser, const char *pcImgt)
{
    return Pad("Observed Irradiance", 40) + Pad(pcUser, 30) + Pad(pcImgt, 30) + "\n";
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(
    SELA_PERT_READ_SANITY, SanityLabels,
    testing::Values(
        LabelCase{"as_written", Block("a.nc", "1", "2") + Block("b.nc", "3", "4"), {1, 3}, {2, 4}, {}, {}},
        LabelCase{"no_heading",
                  "a.nc\n" + IrrLine("1", "2") + kDC + kRest + "\nb.nc\n" + IrrLine("3", "4") + kDC + kRest + "\n",
                  {1, 3}, {2, 4}, {}, {}},
        LabelCase{"dc_before_irradiance",
                  "a.nc\n" + kHeading + kDC + IrrLine("1", "2") + kRest + "\n" + Block("b.nc", "3", "4"),
                  {1, 3}, {2, 4}, {}, {}},
        LabelCase{"lines_added",
                  "a.nc\n" + kHeading + "Note written by another tool\n" + kDC + kDC + IrrLine("1", "2") + kRest +
                      "\n" + Block("b.nc", "3", "4"),
                  {1, 3}, {2, 4}, {}, {}},
        LabelCase{"no_irradiance_line",
                  "a.nc\n" + kHeading + kDC + kRest + "\n" + Block("b.nc", "3", "4"),
                  {-999, 3}, {-999, 4}, {}, {0}},
        // The next block's line is not taken: the block ends at the next
        // line naming an observation file, or at an empty line.
        LabelCase{"no_irradiance_line_nor_empty_line",
                  "a.nc\n" + kHeading + kDC + kRest + Block("b.nc", "3", "4"),
                  {-999, 3}, {-999, 4}, {}, {0}},
        LabelCase{"no_irradiance_line_before_another_files_block",
                  "a.nc\n" + kHeading + kDC + kRest + "\n" + Block("x.nc", "7", "8") + Block("b.nc", "3", "4"),
                  {-999, 3}, {-999, 4}, {}, {0}},
        LabelCase{"irradiance_line_twice", "a.nc\n" + IrrLine("1", "2") + IrrLine("5", "6") + "\n" +
                                               Block("b.nc", "3", "4"),
                  {1, 3}, {2, 4}, {}, {}},
        LabelCase{"label_in_other_words",
                  "a.nc\n" + kHeading + Pad("Observed Irradiances", 40) + Pad("1", 30) + Pad("2", 30) + "\n" +
                      Pad("Irradiance Observed", 40) + Pad("1", 30) + Pad("2", 30) + "\n" + kDC + kRest + "\n" +
                      Block("b.nc", "3", "4"),
                  {-999, 3}, {-999, 4}, {}, {0}},
        // Cut short by the end of the file before its line: no block, as
        // a block that the application did not finish.
        LabelCase{"cut_short", Block("a.nc", "1", "2") + "b.nc\n" + kHeading + kDC, {1, -999}, {2, -999}, {1}, {}}),
    [](const testing::TestParamInfo<LabelCase> &info) { return std::string(info.param.pcName); });

// A file that is opened but cannot be read (here the reader's own memory at
// address 0, which the system refuses with EIO) is a failure with the
// system's reason, not an end of file that would leave fill values.
TEST_F(SanityRead, ReadErrorIsAFailureWithTheSystemsReason)
{
    fs::create_symlink("/proc/self/mem", Path());
    EXPECT_EQ(Read({"a.nc", "b.nc", "c.nc"}), 1);
    EXPECT_TRUE(stRead.bRead_Failed);
    EXPECT_EQ(stRead.sReason, "Input/output error");
    EXPECT_EQ(vUser, (std::vector<double>{5.0, 5.0, 5.0})) << "the arrays are left alone";
}

// The names of an interrupted run's temporary tables, of any mode,
// satellite, channel and run, and no other name.
TEST(SELA_PERT_IS_RUN_FILE_NAME, TemporaryTablesOfAnyRunAndNoOtherName)
{
    struct Case {
        const char *pcEntry;
        bool bTemporary_Table;
    };
    for (const Case &c : {Case{".tmp_PERT_run_SAT_POS_ZEPH7_CH1_0007.txt", true},
                          Case{".tmp_PERT_run_SRF_SHIFT_b_ZEPH7_VIS041_SELA.txt", true},
                          Case{".tmp_PERT_run_SAT_POS_ZEPH7_CH1_123456.txt", true},
                          Case{"PERT_run_SAT_POS_ZEPH7_CH1_0007.txt", false},
                          Case{".tmp_PERT_run_SAT_POS_ZEPH7_CH1_007.txt", false},
                          Case{".tmp_PERT_run_SAT_POS_ZEPH7_CH1_00x7.txt", false},
                          Case{".tmp_PERT_run_notes.txt", false},
                          Case{".tmp_PERT_run__SELA.txt", false},
                          Case{".tmp_PERT_run_SAT_POS_ZEPH7_CH1_0007.txt.bak", false},
                          Case{".tmp_SELA_ROLO_results_ZEPH7+INS.nc", false},
                          Case{".tmp_", false},
                          Case{"", false}})
        EXPECT_EQ(SELA_PERT_IS_RUN_FILE_NAME(SELA_TEMP_FILE_FINAL_NAME(c.pcEntry)), c.bTemporary_Table) << c.pcEntry;
}

namespace {

using namespace sela_test;

// What shows that a table was left as it was, not even rewritten: its
// bytes, its inode (a rename over it gives another) and its modification
// time.
struct TableState {
    std::string sBytes;
    ino_t iInode = 0;
    long lMtime_s = 0, lMtime_ns = 0;
    bool operator==(const TableState &) const = default;
};

// Every PERT run file of results_PERT by name.
std::map<std::string, TableState> TableStates(const DriverWorkspace &ws)
{
    std::map<std::string, TableState> m;
    for (const auto &e : fs::directory_iterator(ws / "results_PERT")) {
        const std::string sName = e.path().filename().string();
        if (sName.rfind("PERT_run_", 0) != 0) continue;
        struct stat st {};
        EXPECT_EQ(stat(e.path().c_str(), &st), 0) << sName;
        m[sName] = TableState{ReadFile(e.path()), st.st_ino, st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
    }
    return m;
}

// The temporary names of tables in results_PERT.
std::vector<std::string> Temporaries(const DriverWorkspace &ws) { return ResultsEntries(ws, ".tmp_PERT_run_"); }

const std::string kResultsPath = "./results/SELA_ROLO_results,ZEPH7+INS.nc";
const std::string kTableChannels =
    ConsoleLine("SELA_INPUT_READ_CHANS", "Total number of channels to calibrate:  2");

// The application's answer: the results file with these channels and
// iDates dates, the sanity check file of CH1 and, when bCH2, of CH2, with a
// block for each of the first iFiles observation files (none for CH2 when
// bCH2_Blocks is false).
std::string ResultsOf(const std::vector<std::string> &vChannels, int iDates, int iFiles = 3, bool bCH2 = true,
                      bool bCH2_Blocks = true)
{
    std::string s = "results SELA_ROLO_results,ZEPH7+INS.nc\n";
    for (const std::string &sChan : vChannels) s += "channel " + sChan + "\n";
    for (int d = 0; d < iDates; ++d) {
        s += "date " + std::to_string(1400000000 + d) + " 35.5";
        for (size_t c = 0; c < vChannels.size(); ++c) s += " 2.5";
        s += "\n";
    }
    s += "sanity sanity_check_ZEPH7+INS+CH1.info\n";
    for (int d = 0; d < iFiles; ++d) s += "block obs" + std::to_string(d) + " 0.5 0.625\n";
    if (bCH2) {
        s += "sanity sanity_check_ZEPH7+INS+CH2.info\n";
        for (int d = 0; bCH2_Blocks && d < iFiles; ++d) s += "block obs" + std::to_string(d) + " 1.5 1.625\n";
    }
    return s;
}

}  // namespace

// A run that stops on what the results file or the application's files
// hold, or on a table it cannot write, leaves every earlier table of its
// name as it was (not even rewritten: the table of a channel it left out
// is not removed, the table of a channel before the failure is not
// replaced) and no temporary table; the refusal of what the results file
// holds is followed by the line naming it.
struct EarlierTablesCase {
    const char *pcName;
    std::string sScenario;
    bool bTemporary_Folder;  // a folder at the temporary name of CH2's table
    std::vector<std::string> vLines;  // after the channel and file counts
};

inline void PrintTo(const EarlierTablesCase &c, std::ostream *os) { *os << c.pcName; }

class EarlierTables : public DriverRunTest, public testing::WithParamInterface<EarlierTablesCase> {};

TEST_P(EarlierTables, StayAsTheyWereWhenARunStops)
{
    const EarlierTablesCase &c = GetParam();
    ASSERT_EQ(Run({kSat, "SAT_POS", "1", "7"}).iStatus, 0);
    const fs::path tempFolder = Results(".tmp_PERT_run_SAT_POS_ZEPH7_CH2_0007.txt");
    if (c.bTemporary_Folder) fs::create_directory(tempFolder);
    const std::map<std::string, TableState> mBefore = TableStates(ws);
    ASSERT_EQ(mBefore.size(), 2u);

    ws.Scenario(c.sScenario);
    const RunResult r = Run({kSat, "SAT_POS", "1", "7"});
    EXPECT_EQ(r.iStatus, 1);
    std::vector<std::string> vExpected = {
        kTableChannels, ConsoleLine("main_PERT", "Number of lunar observation files for the perturbation analysis:    3")};
    vExpected.insert(vExpected.end(), c.vLines.begin(), c.vLines.end());
    EXPECT_EQ(MaskedLines(r.sOut), vExpected);
    EXPECT_TRUE(TableStates(ws) == mBefore) << "an earlier table was removed, replaced or rewritten";
    EXPECT_EQ(Temporaries(ws), c.bTemporary_Folder ? std::vector<std::string>{tempFolder.filename().string()}
                                                   : std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    main_PERT, EarlierTables,
    testing::Values(
        EarlierTablesCase{"unsafe_name_of_the_last_channel",
                          ResultsOf({"CH1", "../x"}, 3),
                          false,
                          {ConsoleLine("main_PERT", "The channel name ../x of the results file cannot be part of a file name"),
                           ConsoleLine("main_PERT", "File " + kResultsPath +
                                                        ": the channel_name at index 1 cannot be part of a file name "
                                                        "(it holds a /, a control character, or is . or ..)")}},
        EarlierTablesCase{"name_given_twice",
                          ResultsOf({"CH1", "CH1"}, 3),
                          false,
                          {ConsoleLine("main_PERT",
                                       "The channel name CH1 is given more than once in the results file " + kResultsPath),
                           ConsoleLine("main_PERT", "File " + kResultsPath +
                                                        ": the channel_name at index 1 repeats the name at index 0: "
                                                        "each channel has one table")}},
        EarlierTablesCase{"name_of_no_channel_to_calibrate",
                          ResultsOf({"CH1", "CH3"}, 3),
                          false,
                          {ConsoleLine("main_PERT", "The channel name CH3 of the results file is not a channel to "
                                                    "calibrate of the SRF file"),
                           ConsoleLine("main_PERT", "File " + kResultsPath +
                                                        ": the channel_name at index 1 names none of the 2 channels "
                                                        "to calibrate of the SRF file")}},
        EarlierTablesCase{"more_dates_than_files",
                          ResultsOf({"CH1", "CH2"}, 4),
                          false,
                          {ConsoleLine("main_PERT", "The results file holds 4 dates for 3 lunar observation files"),
                           ConsoleLine("main_PERT", "File " + kResultsPath +
                                                        ": the dimension date is 4, where the run needs one date per "
                                                        "lunar observation file: not read")}},
        EarlierTablesCase{"second_sanity_file_missing",
                          ResultsOf({"CH1", "CH2"}, 3, 3, false),
                          false,
                          {ConsoleLine("main_PERT", "Problem in the opening of the sanity check file    0"),
                           ConsoleLine("main_PERT",
                                       "File ./results/sanity_check_ZEPH7+INS+CH2.info: No such file or directory")}},
        EarlierTablesCase{"second_table_cannot_be_created",
                          ResultsOf({"CH1", "CH2"}, 3),
                          true,
                          {ConsoleLine("main_PERT", "Problem in the creation of the PERT file containing the output "
                                                    "of the perturbation run    0"),
                           ConsoleLine("main_PERT", "File ./results/.tmp_PERT_run_SAT_POS_ZEPH7_CH2_0007.txt: Is a "
                                                    "directory")}}),
    [](const testing::TestParamInfo<EarlierTablesCase> &info) { return std::string(info.param.pcName); });

// A run killed while it writes its tables (here while it writes the second
// of two, the first one written) leaves every earlier table of its name as
// it was: every table is written under its temporary name before any is
// renamed. The next run, of another RUN_NUM, removes the temporary tables
// it left, and no other file. The driver is held between its tables by its
// own output: its standard output is a pipe of one page that the test stops
// reading at the first line about the second table, and the lines of that
// table that follow exceed what the pipe and the driver's buffer can hold,
// so the driver cannot reach its renames before it is killed.
class KilledBetweenTables : public DriverRunTest, public testing::WithParamInterface<int> {};

TEST_P(KilledBetweenTables, LeavesEveryEarlierTableAndTheNextRunRemovesItsTemporaries)
{
    // Names of one length, as the listing needs, after the three of the
    // workspace.
    constexpr int iFiles = 128;
    for (int i = 3; i < iFiles; ++i) ws.AddObs(string_printf("ZEPH7_2014081300%04d_L1.nc", i), "pert_obs_a");
    ws.Scenario(ResultsOf({"CH1", "CH2"}, iFiles, iFiles));
    snapBefore = ws.Unperturbed();
    const RunResult rFirst = Run({kSat, "SAT_POS", "1", "7"});
    ASSERT_EQ(rFirst.iStatus, 0) << rFirst.sOut;
    const std::map<std::string, TableState> mBefore = TableStates(ws);
    ASSERT_EQ(mBefore.size(), 2u);
    WriteFile(Results(".tmp_PERT_run_notes.txt"), "a file of the user's\n");
    WriteFile(Results(".tmp_notes.txt"), "a file of the user's\n");

    // CH2's sanity check file holds no block: a line per row of its table.
    ws.Scenario(ResultsOf({"CH1", "CH2"}, iFiles, iFiles, true, false));
    int iPipe[2];
    ASSERT_EQ(pipe2(iPipe, O_CLOEXEC), 0);
    fcntl(iPipe[1], F_SETPIPE_SZ, 4096);
    const int iCapacity = fcntl(iPipe[1], F_GETPIPE_SZ);
    // The driver's buffer of standard output is at most 16 KiB.
    const std::string sMarker = "sanity_check_ZEPH7+INS+CH2.info holds no block";
    const size_t iLine = ConsoleLine("main_PERT", "The sanity check file ./results/sanity_check_ZEPH7+INS+CH2.info "
                                                  "holds no block for the lunar observation file "
                                                  "ZEPH7_20140813000003_L1.nc, fill values in the PERT run file "
                                                  "./results/PERT_run_SAT_POS_ZEPH7_CH2_0007.txt")
                             .size();
    ASSERT_GT((iFiles - 4) * iLine, static_cast<size_t>(iCapacity) + 16384u) << "too few lines to hold the driver";
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(ws.Root().c_str()) != 0 || dup2(iPipe[1], STDOUT_FILENO) < 0) _exit(120);
        execl(SELA_PERT_EXE, SELA_PERT_EXE, kSat, "SAT_POS", "1", "7", static_cast<char *>(nullptr));
        _exit(122);
    }
    close(iPipe[1]);
    ASSERT_GT(pid, 0);
    std::string sOut;
    char cBuf[4096];
    while (sOut.find(sMarker) == std::string::npos) {
        const ssize_t n = read(iPipe[0], cBuf, sizeof cBuf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        sOut.append(cBuf, static_cast<size_t>(n));
    }
    const bool bHeld = sOut.find(sMarker) != std::string::npos;
    EXPECT_TRUE(bHeld) << "the driver ended before its second table:\n" << sOut;
    // Held: the first table is whole under its temporary name, no table
    // renamed.
    if (bHeld) {
        EXPECT_TRUE(TableStates(ws) == mBefore) << "a table was replaced before every table was written";
        EXPECT_EQ(Lines(ReadFile(Results(".tmp_PERT_run_SAT_POS_ZEPH7_CH1_0007.txt"))).size(),
                  static_cast<size_t>(iFiles) + 1);
    }
    kill(pid, GetParam());
    int iWait = 0;
    while (waitpid(pid, &iWait, 0) < 0 && errno == EINTR) {}
    close(iPipe[0]);
    EXPECT_TRUE(WIFSIGNALED(iWait) && WTERMSIG(iWait) == GetParam()) << iWait;
    EXPECT_TRUE(TableStates(ws) == mBefore) << "an earlier table changed";
    EXPECT_EQ(Temporaries(ws), (std::vector<std::string>{".tmp_PERT_run_SAT_POS_ZEPH7_CH1_0007.txt",
                                                         ".tmp_PERT_run_SAT_POS_ZEPH7_CH2_0007.txt",
                                                         ".tmp_PERT_run_notes.txt"}));

    // The next run, of another number, removes them; the user's files stay.
    ws.Scenario(ResultsOf({"CH1", "CH2"}, iFiles, iFiles));
    const RunResult r = Run({kSat, "SAT_POS", "1", "8"});
    EXPECT_EQ(r.iStatus, 0) << r.sOut;
    EXPECT_EQ(Temporaries(ws), std::vector<std::string>{".tmp_PERT_run_notes.txt"});
    EXPECT_EQ(ReadFile(Results(".tmp_notes.txt")), "a file of the user's\n");
    std::map<std::string, TableState> mAfter = TableStates(ws);
    EXPECT_EQ(mAfter.erase("PERT_run_SAT_POS_ZEPH7_CH1_0008.txt") + mAfter.erase("PERT_run_SAT_POS_ZEPH7_CH2_0008.txt"),
              2u);
    EXPECT_TRUE(mAfter == mBefore);
}

INSTANTIATE_TEST_SUITE_P(main_PERT, KilledBetweenTables, testing::Values(SIGKILL, SIGTERM, SIGINT, SIGHUP),
                         [](const testing::TestParamInfo<int> &info) { return std::string(sigabbrev_np(info.param)); });
