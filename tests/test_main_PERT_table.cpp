// PERT run file names, heading and rows, and the reading of the observed
// irradiances from a sanity check file.
#include "SELA_PERT_TABLE.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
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
    std::vector<double> vUser = {5.0, 5.0, 5.0}, vImgt = {6.0, 6.0, 6.0};  // left from another channel
};

TEST_F(SanityRead, ThirdLineOfEachBlock)
{
    sela_test::WriteFile(Path(), Block("a.nc", "0.125000000000000000", "0.250000000000000000") +
                                     Block("b.nc", "-999.000000000000000000", "1e-3") + Block("c.nc", "7", "8"));
    ASSERT_EQ(SELA_PERT_READ_SANITY(Path(), 2, &vUser, &vImgt), 0);
    EXPECT_EQ(vUser, (std::vector<double>{0.125, -999.0}));
    EXPECT_EQ(vImgt, (std::vector<double>{0.25, 0.001}));
}

TEST_F(SanityRead, ShortFileGivesFillValuesNeverOldOnes)
{
    sela_test::WriteFile(Path(), Block("a.nc", "0.5", "0.75") + "b.nc\nQuantity\n");
    ASSERT_EQ(SELA_PERT_READ_SANITY(Path(), 3, &vUser, &vImgt), 0);
    EXPECT_EQ(vUser, (std::vector<double>{0.5, -999.0, -999.0}));
    EXPECT_EQ(vImgt, (std::vector<double>{0.75, -999.0, -999.0}));
}

TEST_F(SanityRead, LineWithoutTwoNumbersGivesFillValues)
{
    sela_test::WriteFile(Path(), Block("a.nc", "0.5", "") + Block("b.nc", "abc", "0.5") + Block("c.nc", "1", "2"));
    ASSERT_EQ(SELA_PERT_READ_SANITY(Path(), 3, &vUser, &vImgt), 0);
    EXPECT_EQ(vUser, (std::vector<double>{-999.0, -999.0, 1.0}));
    EXPECT_EQ(vImgt, (std::vector<double>{-999.0, -999.0, 2.0}));
}

TEST_F(SanityRead, LongLinesAreReadWhole)
{
    const std::string sLong(450, 'n');
    sela_test::WriteFile(Path(), Block(sLong, "1", "2") + Block(sLong + ".nc", "3", "4"));
    ASSERT_EQ(SELA_PERT_READ_SANITY(Path(), 2, &vUser, &vImgt), 0);
    EXPECT_EQ(vUser, (std::vector<double>{1.0, 3.0}));
    EXPECT_EQ(vImgt, (std::vector<double>{2.0, 4.0}));
}

TEST_F(SanityRead, MissingFileReturnsOneAndKeepsTheArrays)
{
    EXPECT_EQ(SELA_PERT_READ_SANITY(Path(), 3, &vUser, &vImgt), 1);
    EXPECT_EQ(vUser, (std::vector<double>{5.0, 5.0, 5.0}));
}
