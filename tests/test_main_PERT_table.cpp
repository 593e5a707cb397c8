// PERT run file names, heading and rows, and the reading of the observed
// irradiances from a sanity check file.
#include "SELA_PERT_TABLE.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "driver_workspace.h"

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

TEST_F(SanityRead, LineWithoutTwoNumbersGivesFillValues)
{
    sela_test::WriteFile(Path(), Block("a.nc", "0.5", "") + Block("b.nc", "abc", "0.5") + Block("c.nc", "1", "2"));
    ASSERT_EQ(Read({"a.nc", "b.nc", "c.nc"}), 0);
    EXPECT_EQ(vUser, (std::vector<double>{-999.0, -999.0, 1.0}));
    EXPECT_EQ(vImgt, (std::vector<double>{-999.0, -999.0, 2.0}));
    EXPECT_TRUE(stRead.vNo_Block.empty()) << "each row has its block";
}

TEST_F(SanityRead, LongLinesAreReadWhole)
{
    const std::string sLong(450, 'n');
    sela_test::WriteFile(Path(), Block(sLong, "1", "2") + Block(sLong + ".nc", "3", "4"));
    ASSERT_EQ(Read({sLong, sLong + ".nc"}), 0);
    EXPECT_EQ(vUser, (std::vector<double>{1.0, 3.0}));
    EXPECT_EQ(vImgt, (std::vector<double>{2.0, 4.0}));
}

// The reader takes the two numbers of each "Observed Irradiance" line
// exactly as sscanf(line, "%s %s %lf %lf") == 4 gives them (fill values
// otherwise), whatever the line holds: usual values, other number forms
// (infinities, NaN, hex, exponents without digits), numbers run into each
// other or into letters, missing fields and odd blanks. The cases are the
// forms below and lines drawn from their characters. A line in its place
// whose first two words are not that label gives fill values.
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
        std::vector<char> cWord1(vLines[d].size() + 1), cWord2(vLines[d].size() + 1);
        double dUser = 0.0, dImgt = 0.0;
        const int iRead =
            std::sscanf(vLines[d].c_str(), "%s %s %lf %lf", cWord1.data(), cWord2.data(), &dUser, &dImgt);
        // Only the line of the label gives values.
        const bool bRead = iRead == 4 && std::string(cWord1.data()) == "Observed" &&
                           std::string(cWord2.data()) == "Irradiance";
        // Bit for bit, so that NaN and -0.0 compare as themselves.
        const auto Bits = [](double d) {
            uint64_t i = 0;
            std::memcpy(&i, &d, sizeof i);
            return i;
        };
        EXPECT_EQ(Bits(vUser[d]), Bits(bRead ? dUser : d_FillValue)) << "line '" << vLines[d] << "'";
        EXPECT_EQ(Bits(vImgt[d]), Bits(bRead ? dImgt : d_FillValue)) << "line '" << vLines[d] << "'";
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
