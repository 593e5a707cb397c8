// Writers of the working copies: satellite position and SRF columns, read
// back from the files; the unperturbed files stay unchanged.
#include <gtest/gtest.h>
#include <netcdf.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "SELA_INIT_STRUCT.h"
#include "SELA_INPUT.h"
#include "SELA_INPUT_PERT.h"
#include "SELA_NCDF_GUARD.h"
#include "console_capture.h"
#include "input_workspace.h"
#include "unprivileged.h"

using sela_test::ConsoleLine;
using sela_test::FileChecksum;
using sela_test::FileNamed;
using sela_test::StatusReason;
using sela_test::InputWorkspace;
using sela_test::MaskedLines;
using sela_test::Ncdump;
using sela_test::ReadAllDoubles;
using sela_test::StdoutCapture;
using sela_test::WithCode;
using sela_test::WithoutValuesOf;
namespace fs = std::filesystem;

namespace {

const char cObs_Name[] = "XYZ1_20140513165320_L1.nc";
const char cSRF_Name[] = "SRF,SAT1+INS_v1.nc";

// Column j of a (sample, channel) table of iChans channels.
std::vector<double> Column(const std::vector<double> &vTable, std::size_t iChans, std::size_t j)
{
    std::vector<double> vColumn;
    for (std::size_t k = j; k < vTable.size(); k += iChans) vColumn.push_back(vTable[k]);
    return vColumn;
}

// Reads the SRF file of ./SRFs/ (silently) and gives every channel marker
// values: wavelengths 10 m + k, responses -(10 m + k), m = 1, 2, ... in list order.
stList_Chans ReadAndMark(const std::string &sName)
{
    stList_Chans stList;
    SELA_INIT_STRUCT_LIST_CHANS(&stList);
    StdoutCapture capture;
    EXPECT_EQ(SELA_INPUT_READ_CHANS(sName, &stList), 0);
    capture.Take();
    for (std::size_t m = 0; m < stList.ppstChannel.size(); m++) {
        stChannel &stChan = stList.ppstChannel[m];
        for (std::size_t k = 0; k < stChan.pdChan_SRF.size(); k++) {
            stChan.pdChan_Lambda_SRF[k] = 10.0 * static_cast<double>(m + 1) + static_cast<double>(k);
            stChan.pdChan_SRF[k] = -stChan.pdChan_Lambda_SRF[k];
        }
    }
    return stList;
}

std::vector<double> Marks(std::size_t m, std::size_t n)
{
    std::vector<double> v;
    for (std::size_t k = 0; k < n; k++) v.push_back(10.0 * static_cast<double>(m + 1) + static_cast<double>(k));
    return v;
}

// A list of the one channel ALPHA of three samples.
stList_Chans Alpha(const std::vector<double> &vWl, const std::vector<double> &vSrf)
{
    stList_Chans stList;
    SELA_INIT_STRUCT_LIST_CHANS(&stList);
    stChannel stChan;
    SELA_INIT_STRUCT_CHANNEL(&stChan);
    stChan.pcChan_Name = "ALPHA";
    stChan.iChan_Lambda_Num = 3;
    stChan.pdChan_Lambda_SRF = vWl;
    stChan.pdChan_SRF = vSrf;
    stList.ppstChannel.push_back(stChan);
    stList.iChan_Num = 1;
    return stList;
}

}  // namespace

// ---------------------------------------------------------------- sat_pos

class SELA_INPUT_OVERW_OBS_PERT_Kinds : public testing::TestWithParam<const char *> {};

TEST_P(SELA_INPUT_OVERW_OBS_PERT_Kinds, WritesThreeElementsOnly)
{
    InputWorkspace ws;
    const fs::path pOrig = ws.Copy(GetParam(), "data", cObs_Name);
    const fs::path pCopy = ws.Copy(GetParam(), "data_PERT", cObs_Name);
    const auto iSum_Orig = FileChecksum(pOrig);

    stROLO_INPUTS stIn;
    SELA_INIT_STRUCT_ROLO_INPUTS(&stIn);
    stIn.dX_Sat = 1000.125;
    stIn.dY_Sat = -2000.5;
    stIn.dZ_Sat = 3e5;
    StdoutCapture capture;
    ASSERT_EQ(SELA_INPUT_OVERW_OBS_PERT(cObs_Name, &stIn), 0);
    EXPECT_TRUE(capture.Take().empty());

    EXPECT_EQ(ReadAllDoubles(pCopy, "sat_pos"), (std::vector<double>{1000.125, -2000.5, 3e5, 4.0}));
    // Everything else, header and every other variable's values, as in the
    // unperturbed file.
    EXPECT_EQ(WithoutValuesOf(Ncdump(pCopy), {"sat_pos"}), WithoutValuesOf(Ncdump(pOrig), {"sat_pos"}));
    EXPECT_EQ(FileChecksum(pOrig), iSum_Orig);
}

INSTANTIATE_TEST_SUITE_P(FileKinds, SELA_INPUT_OVERW_OBS_PERT_Kinds,
                         testing::Values("obs_valid", "obs_valid_nc4", "obs_valid_64bit", "obs_valid_cdf5",
                                         "obs_valid_rec"));

TEST(SELA_INPUT_OVERW_OBS_PERT, ReferenceRunWritesTheUnperturbedPosition)
{
    InputWorkspace ws;
    const fs::path pOrig = ws.Copy("obs_valid", "data", cObs_Name);
    const fs::path pCopy = ws.Copy("obs_valid", "data_PERT", cObs_Name);
    stROLO_INPUTS stIn;
    SELA_INIT_STRUCT_ROLO_INPUTS(&stIn);
    stIn.dX_Sat = stIn.dY_Sat = stIn.dZ_Sat = 7.0;
    ASSERT_EQ(SELA_INPUT_OVERW_OBS_PERT(cObs_Name, &stIn), 0);  // a perturbed run first
    SELA_INIT_STRUCT_ROLO_INPUTS(&stIn);
    ASSERT_EQ(SELA_INPUT_READ_ROLO_INPUTS(cObs_Name, &stIn), 0);
    ASSERT_EQ(SELA_INPUT_OVERW_OBS_PERT(cObs_Name, &stIn), 0);
    EXPECT_EQ(ReadAllDoubles(pCopy, "sat_pos"), ReadAllDoubles(pOrig, "sat_pos"));
    EXPECT_EQ(Ncdump(pCopy), Ncdump(pOrig));
}

struct ObsFailCase {
    const char *pcName;
    const char *pcFixture;  // nullptr: no working copy; "header:"/"short:" + fixture: cut short
    std::string sMessage;
    std::vector<double> vSat_Pos_After;  // sat_pos of the working copy afterwards
    bool bCopy_Unchanged = false;        // the working copy stays byte for byte
    // The reason in the line that names the working copy after the failure
    // line (the status's text when nullptr).
    const char *pcReason = nullptr;
};

// The lines of a failed write of a working copy under cRoutine_Call: the
// message, then the line that names the copy pcCopy with pcReason, or with
// the text of the status iStatus when pcReason is nullptr.
std::vector<std::string> FailureLines(const char *cRoutine_Call, const std::string &sMessage, const char *pcCopy,
                                      const char *pcReason, int iStatus)
{
    return {ConsoleLine(cRoutine_Call, sMessage),
            ConsoleLine(cRoutine_Call, FileNamed(pcCopy, pcReason != nullptr ? pcReason : StatusReason(iStatus)))};
}

// The status at the end of a failure line made by WithCode.
int StatusOf(const std::string &sMessage) { return std::stoi(sMessage.substr(sMessage.size() - 4)); }

inline void PrintTo(const ObsFailCase &stCase, std::ostream *os) { *os << stCase.pcName; }

class SELA_INPUT_OVERW_OBS_PERT_Failures : public testing::TestWithParam<ObsFailCase> {};

TEST_P(SELA_INPUT_OVERW_OBS_PERT_Failures, OneMessageAndStatusOne)
{
    const ObsFailCase &stCase = GetParam();
    InputWorkspace ws;
    const fs::path pOrig = ws.Copy("obs_valid", "data", cObs_Name);
    const auto iSum_Orig = FileChecksum(pOrig);
    if (stCase.pcFixture != nullptr && !ws.PlaceCut(stCase.pcFixture, "data_PERT", cObs_Name))
        ws.Copy(stCase.pcFixture, "data_PERT", cObs_Name);
    const fs::path pCopy = fs::path("data_PERT") / cObs_Name;
    const std::string sCopy_Before = sela_test::FileBytes(pCopy);
    stROLO_INPUTS stIn;
    stIn.dX_Sat = 1.0;
    stIn.dY_Sat = 2.0;
    stIn.dZ_Sat = 3.0;
    StdoutCapture capture;
    EXPECT_EQ(SELA_INPUT_OVERW_OBS_PERT(cObs_Name, &stIn), 1);
    EXPECT_EQ(MaskedLines(capture.Take()),
              FailureLines("SELA_INPUT_OVERW_OBS_PERT", stCase.sMessage,
                           (std::string("./data_PERT/") + cObs_Name).c_str(), stCase.pcReason,
                           StatusOf(stCase.sMessage)));
    if (!stCase.vSat_Pos_After.empty()) {
        EXPECT_EQ(ReadAllDoubles(pCopy, "sat_pos"), stCase.vSat_Pos_After);
    }
    if (stCase.bCopy_Unchanged) {
        EXPECT_EQ(sela_test::FileBytes(pCopy), sCopy_Before);
    }
    EXPECT_EQ(FileChecksum(pOrig), iSum_Orig);
}

const std::string sOverw_Pos = "Problem in the overwriting of the variable sat_pos of the NetCDF file ";
// A classic-format working copy cut short of its data: refused before the
// library opens it for writing (its close would pad the file).
const std::string sTruncated = WithCode("Problem in the opening of the NetCDF file ", NC_ETRUNC);
const char sTruncated_Reason[] = "NetCDF: File likely truncated or possibly corrupted (status -64)";

INSTANTIATE_TEST_SUITE_P(
    Failure, SELA_INPUT_OVERW_OBS_PERT_Failures,
    testing::Values(
        ObsFailCase{"MissingWorkingCopy", nullptr, WithCode("Problem in the opening of the NetCDF file ", 2), {}, false,
                    "No such file or directory"},
        // The third write fails; the first two stay written.
        ObsFailCase{"SatPosOfTwoElements", "obs_sat_pos2", WithCode(sOverw_Pos, NC_EINVALCOORDS), {1.0, 2.0}},
        ObsFailCase{"SatPosOfTwoDimensions", "obs_sat_pos_2d", WithCode(sOverw_Pos, NC_EBADDIM),
                    {1000.0, 2000.0, 3000.0, 4.0}},
        ObsFailCase{"NoSatPos", "srf_valid", WithCode(sOverw_Pos, NC_ENOTVAR), {}},
        ObsFailCase{"ClassicHeaderOnly", "header:obs_valid", sTruncated, {}, true, sTruncated_Reason},
        ObsFailCase{"ClassicOneByteShort", "short:obs_valid", sTruncated, {}, true, sTruncated_Reason},
        ObsFailCase{"Offset64HeaderOnly", "header:obs_valid_64bit", sTruncated, {}, true, sTruncated_Reason},
        ObsFailCase{"Offset64OneByteShort", "short:obs_valid_64bit", sTruncated, {}, true, sTruncated_Reason},
        ObsFailCase{"Data64HeaderOnly", "header:obs_valid_cdf5", sTruncated, {}, true, sTruncated_Reason},
        ObsFailCase{"Data64OneByteShort", "short:obs_valid_cdf5", sTruncated, {}, true, sTruncated_Reason},
        ObsFailCase{"RecordsHeaderOnly", "header:obs_valid_rec", sTruncated, {}, true, sTruncated_Reason},
        ObsFailCase{"RecordsOneByteShort", "short:obs_valid_rec", sTruncated, {}, true, sTruncated_Reason}),
    [](const testing::TestParamInfo<ObsFailCase> &info) { return std::string(info.param.pcName); });

// A working copy whose sat_pos is of another numeric type than double takes
// the values the type holds (the library converting) and refuses, before
// anything is written, one it cannot hold: what the reader reads, the
// writer writes. The system's reader reads the copy back.
struct ObsTypeCase {
    const char *pcName;
    const char *pcFixture;
    double dPos[3];
    std::vector<double> vSat_Pos_After;  // empty: refused with -60, the copy unchanged
};

inline void PrintTo(const ObsTypeCase &stCase, std::ostream *os) { *os << stCase.pcName; }

class SELA_INPUT_OVERW_OBS_PERT_Types : public testing::TestWithParam<ObsTypeCase> {};

TEST_P(SELA_INPUT_OVERW_OBS_PERT_Types, WritesWhatTheTypeHoldsAndTheReaderReadsIt)
{
    const ObsTypeCase &stCase = GetParam();
    InputWorkspace ws({"data_PERT"});
    fs::create_directory_symlink("data_PERT", "data");  // the reader reads the working copy
    const fs::path pCopy = ws.Copy(stCase.pcFixture, "data_PERT", cObs_Name);
    const std::string sDump_Before = Ncdump(pCopy);
    stROLO_INPUTS stIn;
    SELA_INIT_STRUCT_ROLO_INPUTS(&stIn);
    stIn.dX_Sat = stCase.dPos[0];
    stIn.dY_Sat = stCase.dPos[1];
    stIn.dZ_Sat = stCase.dPos[2];
    StdoutCapture capture;
    const int iStatus = SELA_INPUT_OVERW_OBS_PERT(cObs_Name, &stIn);
    const std::vector<std::string> vLines = MaskedLines(capture.Take());
    if (stCase.vSat_Pos_After.empty()) {
        EXPECT_EQ(iStatus, 1);
        EXPECT_EQ(vLines, FailureLines("SELA_INPUT_OVERW_OBS_PERT", WithCode(sOverw_Pos, NC_ERANGE),
                                       (std::string("./data_PERT/") + cObs_Name).c_str(), nullptr, NC_ERANGE));
        EXPECT_EQ(Ncdump(pCopy), sDump_Before);
        return;
    }
    ASSERT_EQ(iStatus, 0);
    EXPECT_TRUE(vLines.empty());
    EXPECT_EQ(ReadAllDoubles(pCopy, "sat_pos"), stCase.vSat_Pos_After);
    EXPECT_EQ(WithoutValuesOf(Ncdump(pCopy), {"sat_pos"}), WithoutValuesOf(sDump_Before, {"sat_pos"}));
    stROLO_INPUTS stBack;
    SELA_INIT_STRUCT_ROLO_INPUTS(&stBack);
    ASSERT_EQ(SELA_INPUT_READ_ROLO_INPUTS(cObs_Name, &stBack), 0);
    EXPECT_EQ(stBack.dX_Sat, stCase.vSat_Pos_After[0]);
    EXPECT_EQ(stBack.dY_Sat, stCase.vSat_Pos_After[1]);
    EXPECT_EQ(stBack.dZ_Sat, stCase.vSat_Pos_After[2]);
}

const double dFloat_Beyond = 1e39;  // beyond the largest float

INSTANTIATE_TEST_SUITE_P(
    Types, SELA_INPUT_OVERW_OBS_PERT_Types,
    testing::Values(
        ObsTypeCase{"FloatTakesTheNearestFloats", "obs_sat_pos_float", {1000.1, -2000.5, 3e5},
                    {static_cast<double>(1000.1f), -2000.5, 3e5, 4.0}},
        ObsTypeCase{"FloatRefusesAValueBeyondItsRange", "obs_sat_pos_float", {1.0, 2.0, -dFloat_Beyond}, {}},
        ObsTypeCase{"IntTakesWholeValues", "obs_sat_pos_int", {-2147483648.0, 2147483647.0, 42164.0},
                    {-2147483648.0, 2147483647.0, 42164.0, 4.0}},
        ObsTypeCase{"IntRefusesAFraction", "obs_sat_pos_int", {1000.0, 2000.5, 3000.0}, {}},
        ObsTypeCase{"IntRefusesAValueBeyondItsRange", "obs_sat_pos_int", {2147483648.0, 0.0, 0.0}, {}},
        ObsTypeCase{"IntRefusesANaN", "obs_sat_pos_int", {0.0, std::nan(""), 0.0}, {}},
        // Variables stored big-endian: the values read back as written.
        ObsTypeCase{"BigEndianDouble", "obs_valid_big", {1000.1, -2000.5, 3e5}, {1000.1, -2000.5, 3e5, 4.0}},
        ObsTypeCase{"BigEndianFloat", "obs_sat_pos_float_big", {1000.1, -2000.5, 3e5},
                    {static_cast<double>(1000.1f), -2000.5, 3e5, 4.0}},
        ObsTypeCase{"BigEndianInt", "obs_sat_pos_int_big", {-2147483648.0, 2147483647.0, 42164.0},
                    {-2147483648.0, 2147483647.0, 42164.0, 4.0}}),
    [](const testing::TestParamInfo<ObsTypeCase> &info) { return std::string(info.param.pcName); });

// ---------------------------------------------------------------- SRF columns

const std::string sOverw_Wl = "Problem in the overwriting of the variable wavelength of the NetCDF file ";

// File channels of srf_valid: UV, B1 (5 samples), B11 (3), EDGE (3), IR, FULL (6), NEG (2).
class SELA_INPUT_OVERW_SRF_PERT_Test : public testing::Test {
protected:
    void SetUp() override
    {
        pOrig_ = ws_.Copy("srf_valid", "SRFs", cSRF_Name);
        pCopy_ = ws_.Copy("srf_valid", "SRFs_PERT", cSRF_Name);
        iSum_Orig_ = FileChecksum(pOrig_);
        vWl_Orig_ = ReadAllDoubles(pOrig_, "wavelength");
        vSRF_Orig_ = ReadAllDoubles(pOrig_, "srf");
    }
    void TearDown() override { EXPECT_EQ(FileChecksum(pOrig_), iSum_Orig_); }

    std::vector<double> Wl(std::size_t j) { return Column(ReadAllDoubles(pCopy_, "wavelength"), 7, j); }
    std::vector<double> Srf(std::size_t j) { return Column(ReadAllDoubles(pCopy_, "srf"), 7, j); }
    std::vector<double> WlOrig(std::size_t j) { return Column(vWl_Orig_, 7, j); }
    std::vector<double> SrfOrig(std::size_t j) { return Column(vSRF_Orig_, 7, j); }

    InputWorkspace ws_;
    fs::path pOrig_, pCopy_;
    std::uint64_t iSum_Orig_ = 0;
    std::vector<double> vWl_Orig_, vSRF_Orig_;
};

std::vector<double> Negated(std::vector<double> v)
{
    for (double &d : v) d = -d;
    return v;
}

std::vector<double> Join(std::vector<double> vHead, const std::vector<double> &vTail)
{
    vHead.insert(vHead.end(), vTail.begin(), vTail.end());
    return vHead;
}

TEST_F(SELA_INPUT_OVERW_SRF_PERT_Test, B1FirstEachChannelWritesItsOwnColumn)
{
    stList_Chans stList = ReadAndMark(cSRF_Name);  // B1, B11, EDGE, FULL, NEG
    StdoutCapture capture;
    ASSERT_EQ(SELA_INPUT_OVERW_SRF_PERT(cSRF_Name, &stList), 0);
    EXPECT_TRUE(capture.Take().empty());

    // Column B1: B1's own five samples; B11 (list 1) has a column of its own
    // and does not write this one.
    EXPECT_EQ(Wl(1), Join(Marks(0, 5), {WlOrig(1)[5]}));
    EXPECT_EQ(Srf(1), Join(Negated(Marks(0, 5)), {SrfOrig(1)[5]}));
    // Column B11: its own three, then 0.0 and the fill values of the file.
    EXPECT_EQ(Wl(2), Join(Marks(1, 3), {0.0, -999.0, -999.0}));
    EXPECT_EQ(Srf(2), Join(Negated(Marks(1, 3)), {SrfOrig(2)[3], SrfOrig(2)[4], SrfOrig(2)[5]}));
    // Columns of channels not calibrated are not written.
    EXPECT_EQ(Wl(0), WlOrig(0));
    EXPECT_EQ(Wl(4), WlOrig(4));
    EXPECT_EQ(Srf(4), SrfOrig(4));
    // The others: their own samples, the rest of the column as before.
    EXPECT_EQ(Wl(3), Join(Marks(2, 3), {WlOrig(3)[3], WlOrig(3)[4], WlOrig(3)[5]}));
    EXPECT_EQ(Wl(5), Marks(3, 6));
    EXPECT_EQ(Srf(6), Join(Negated(Marks(4, 2)), {SrfOrig(6)[2], SrfOrig(6)[3], SrfOrig(6)[4], SrfOrig(6)[5]}));
    EXPECT_EQ(ReadAllDoubles(pCopy_, "channel"), ReadAllDoubles(pOrig_, "channel"));
    // Nothing but the two written variables changes.
    EXPECT_EQ(WithoutValuesOf(Ncdump(pCopy_), {"wavelength", "srf"}),
              WithoutValuesOf(Ncdump(pOrig_), {"wavelength", "srf"}));
}

TEST_F(SELA_INPUT_OVERW_SRF_PERT_Test, B11FirstLeavesB1ValuesInColumnB1)
{
    stList_Chans stList = ReadAndMark(cSRF_Name);
    std::swap(stList.ppstChannel[0], stList.ppstChannel[1]);  // B11 (marks 20..), then B1 (marks 10..)
    ASSERT_EQ(SELA_INPUT_OVERW_SRF_PERT(cSRF_Name, &stList), 0);
    EXPECT_EQ(Wl(1), Join(Marks(0, 5), {WlOrig(1)[5]}));
    EXPECT_EQ(Srf(1), Join(Negated(Marks(0, 5)), {SrfOrig(1)[5]}));
    EXPECT_EQ(Wl(2), Join(Marks(1, 3), {0.0, -999.0, -999.0}));
}

TEST_F(SELA_INPUT_OVERW_SRF_PERT_Test, ShortWorkingCopyKeepsColumnsWrittenBefore)
{
    ws_.Copy("srf_short", "SRFs_PERT", cSRF_Name);  // four samples per column
    stList_Chans stList = ReadAndMark(cSRF_Name);
    std::swap(stList.ppstChannel[0], stList.ppstChannel[1]);  // B11 (3 samples) first, then B1 (5)
    StdoutCapture capture;
    EXPECT_EQ(SELA_INPUT_OVERW_SRF_PERT(cSRF_Name, &stList), 1);
    EXPECT_EQ(MaskedLines(capture.Take()),
              FailureLines("SELA_INPUT_OVERW_SRF_PERT",
                           WithCode(sOverw_Wl, NC_EEDGE),
                           (std::string("./SRFs_PERT/") + cSRF_Name).c_str(), nullptr, NC_EEDGE));
    const std::vector<double> vWl = ReadAllDoubles(pCopy_, "wavelength");
    EXPECT_EQ(Column(vWl, 7, 1), (std::vector<double>{0.40, 0.41, 0.42, 0.43}));  // B1 failed, B11 kept off it
    EXPECT_EQ(Column(vWl, 7, 2), Join(Marks(1, 3), {0.0}));
    EXPECT_EQ(Column(vWl, 7, 3), (std::vector<double>{0.3, 1.0, 2.5, 0.0}));  // EDGE never reached
}

TEST_F(SELA_INPUT_OVERW_SRF_PERT_Test, RecordClaimingMoreSamplesThanItHoldsIsRefused)
{
    stList_Chans stList = ReadAndMark(cSRF_Name);
    stList.ppstChannel[4].iChan_Lambda_Num = 3;  // NEG holds 2
    StdoutCapture capture;
    EXPECT_EQ(SELA_INPUT_OVERW_SRF_PERT(cSRF_Name, &stList), 1);
    EXPECT_EQ(MaskedLines(capture.Take()),
              FailureLines("SELA_INPUT_OVERW_SRF_PERT",
                           WithCode(sOverw_Wl, NC_EINVAL),
                           (std::string("./SRFs_PERT/") + cSRF_Name).c_str(), nullptr, NC_EINVAL));
    EXPECT_EQ(Wl(6), WlOrig(6));
}

TEST(SELA_INPUT_OVERW_SRF_PERT, ReferenceRunRestoresTheUnperturbedValues)
{
    InputWorkspace ws;
    const fs::path pOrig = ws.Copy("srf_alpha_beta", "SRFs", cSRF_Name);
    const fs::path pCopy = ws.Copy("srf_alpha_beta", "SRFs_PERT", cSRF_Name);
    stList_Chans stMarked = ReadAndMark(cSRF_Name);
    ASSERT_EQ(SELA_INPUT_OVERW_SRF_PERT(cSRF_Name, &stMarked), 0);  // a perturbed run first
    // ALPHA and BETA each write their own column only.
    EXPECT_EQ(ReadAllDoubles(pCopy, "wavelength"),
              (std::vector<double>{10.0, 20.0, 11.0, 21.0, 12.0, 0.0, 0.0, 0.0}));

    stList_Chans stList;
    StdoutCapture capture;
    ASSERT_EQ(SELA_INPUT_READ_CHANS(cSRF_Name, &stList), 0);
    ASSERT_EQ(SELA_INPUT_OVERW_SRF_PERT(cSRF_Name, &stList), 0);
    capture.Take();
    EXPECT_EQ(ReadAllDoubles(pCopy, "wavelength"), ReadAllDoubles(pOrig, "wavelength"));
    EXPECT_EQ(ReadAllDoubles(pCopy, "srf"), ReadAllDoubles(pOrig, "srf"));
    EXPECT_EQ(Ncdump(pCopy), Ncdump(pOrig));
}

TEST(SELA_INPUT_OVERW_SRF_PERT, ColumnOfAChannelNotCalibratedIsNotWrittenByAnother)
{
    InputWorkspace ws;
    ws.Copy("srf_b1_dropped", "SRFs", cSRF_Name);
    const fs::path pCopy = ws.Copy("srf_b1_dropped", "SRFs_PERT", cSRF_Name);
    stList_Chans stList = ReadAndMark(cSRF_Name);  // B11 only
    ASSERT_EQ(stList.iChan_Num, 1);
    ASSERT_EQ(SELA_INPUT_OVERW_SRF_PERT(cSRF_Name, &stList), 0);
    // B11 writes column B11; column B1 keeps its values.
    EXPECT_EQ(ReadAllDoubles(pCopy, "wavelength"), (std::vector<double>{0.20, 10.0, 0.21, 11.0, 0.22, 12.0}));
}

struct MatchCase {
    const char *pcName;
    const char *pcFixture;  // the working copy
    const char *pcChan;     // name of the one channel of the list
    std::vector<std::size_t> vColumns;  // the columns it writes
};

inline void PrintTo(const MatchCase &stCase, std::ostream *os) { *os << stCase.pcName; }

class SELA_INPUT_OVERW_SRF_PERT_Match : public testing::TestWithParam<MatchCase> {};

// A list of one channel of two samples (wavelengths 10, 11, responses -10,
// -11): the columns given take them, every other column stays as it was.
TEST_P(SELA_INPUT_OVERW_SRF_PERT_Match, WritesTheEqualColumnElseTheContainedOnes)
{
    const MatchCase &stCase = GetParam();
    InputWorkspace ws;
    const fs::path pOrig = ws.Copy(stCase.pcFixture, "SRFs", cSRF_Name);
    const fs::path pCopy = ws.Copy(stCase.pcFixture, "SRFs_PERT", cSRF_Name);
    stList_Chans stList;
    SELA_INIT_STRUCT_LIST_CHANS(&stList);
    stChannel stChan;
    SELA_INIT_STRUCT_CHANNEL(&stChan);
    stChan.pcChan_Name = stCase.pcChan;
    stChan.iChan_Lambda_Num = 2;
    stChan.pdChan_Lambda_SRF = {10.0, 11.0};
    stChan.pdChan_SRF = {-10.0, -11.0};
    stList.ppstChannel.push_back(stChan);
    stList.iChan_Num = 1;

    StdoutCapture capture;
    ASSERT_EQ(SELA_INPUT_OVERW_SRF_PERT(cSRF_Name, &stList), 0);
    EXPECT_TRUE(capture.Take().empty());
    const std::vector<double> vWl_Orig = ReadAllDoubles(pOrig, "wavelength");
    const std::vector<double> vSrf_Orig = ReadAllDoubles(pOrig, "srf");
    const std::vector<double> vWl = ReadAllDoubles(pCopy, "wavelength");
    const std::vector<double> vSrf = ReadAllDoubles(pCopy, "srf");
    const std::size_t iChans = ReadAllDoubles(pOrig, "channel").size();
    for (std::size_t j = 0; j < iChans; j++) {
        SCOPED_TRACE(j);
        std::vector<double> vWl_Expected = Column(vWl_Orig, iChans, j);
        std::vector<double> vSrf_Expected = Column(vSrf_Orig, iChans, j);
        if (std::find(stCase.vColumns.begin(), stCase.vColumns.end(), j) != stCase.vColumns.end()) {
            vWl_Expected[0] = 10.0, vWl_Expected[1] = 11.0;
            vSrf_Expected[0] = -10.0, vSrf_Expected[1] = -11.0;
        }
        EXPECT_EQ(Column(vWl, iChans, j), vWl_Expected);
        EXPECT_EQ(Column(vSrf, iChans, j), vSrf_Expected);
    }
}

// srf_valid: UV, B1, B11, EDGE, IR, FULL, NEG; srf_empty_id: "", B1, "";
// srf_one_id: "VIS041 "; srf_two_ids: " B1", "B2  "; srf_blank_id: "", " B1 ", "  ".
INSTANTIATE_TEST_SUITE_P(
    Identifiers, SELA_INPUT_OVERW_SRF_PERT_Match,
    testing::Values(MatchCase{"EqualToB1", "srf_valid", "B1", {1}},
                    MatchCase{"EqualToB11NotB1", "srf_valid", "B11", {2}},
                    MatchCase{"BigEndianEqualToB11NotB1", "srf_valid_big", "B11", {2}},
                    MatchCase{"B10ContainsB1Only", "srf_valid", "B10", {1}},
                    MatchCase{"B111ContainsB1AndB11", "srf_valid", "B111", {1, 2}},
                    MatchCase{"NoIdentifierInTheName", "srf_valid", "VIS", {}},
                    MatchCase{"EmptyIdentifiersNeverMatch", "srf_empty_id", "B1", {1}},
                    MatchCase{"ContainedWithEmptyIdentifiers", "srf_empty_id", "XB1", {1}},
                    MatchCase{"EmptyNameMatchesNothing", "srf_empty_id", "", {}},
                    // Blanks around an identifier are not part of it.
                    MatchCase{"BlankPaddedIdentifier", "srf_one_id", "VIS041", {0}},
                    MatchCase{"BlanksAroundTheIdentifiers", "srf_two_ids", "B2", {1}},
                    MatchCase{"BlankIdentifiersNeverMatch", "srf_blank_id", "B1", {1}}),
    [](const testing::TestParamInfo<MatchCase> &info) { return std::string(info.param.pcName); });

struct SrfFailCase {
    const char *pcName;
    const char *pcFixture;  // working copy; nullptr: none
    std::string sMessage;
    std::vector<double> vWl_After = {};   // wavelength of the working copy afterwards (empty: not checked)
    std::vector<double> vSrf_After = {};  // srf of the working copy afterwards (empty: not checked)
    const char *pcReason = nullptr;  // as in ObsFailCase
};

inline void PrintTo(const SrfFailCase &stCase, std::ostream *os) { *os << stCase.pcName; }

class SELA_INPUT_OVERW_SRF_PERT_Failures : public testing::TestWithParam<SrfFailCase> {};

TEST_P(SELA_INPUT_OVERW_SRF_PERT_Failures, OneMessageAndStatusOne)
{
    const SrfFailCase &stCase = GetParam();
    InputWorkspace ws;
    const fs::path pOrig = ws.Copy("srf_alpha_beta", "SRFs", cSRF_Name);
    const auto iSum_Orig = FileChecksum(pOrig);
    if (stCase.pcFixture != nullptr) ws.Copy(stCase.pcFixture, "SRFs_PERT", cSRF_Name);
    stList_Chans stList = ReadAndMark(cSRF_Name);
    StdoutCapture capture;
    EXPECT_EQ(SELA_INPUT_OVERW_SRF_PERT(cSRF_Name, &stList), 1);
    EXPECT_EQ(MaskedLines(capture.Take()),
              FailureLines("SELA_INPUT_OVERW_SRF_PERT", stCase.sMessage,
                           (std::string("./SRFs_PERT/") + cSRF_Name).c_str(), stCase.pcReason,
                           StatusOf(stCase.sMessage)));
    const fs::path pCopy = fs::path("SRFs_PERT") / cSRF_Name;
    if (!stCase.vWl_After.empty()) {
        EXPECT_EQ(ReadAllDoubles(pCopy, "wavelength"), stCase.vWl_After);
    }
    if (!stCase.vSrf_After.empty()) {
        EXPECT_EQ(ReadAllDoubles(pCopy, "srf"), stCase.vSrf_After);
    }
    EXPECT_EQ(FileChecksum(pOrig), iSum_Orig);
}

const std::string sFrom = " from the NetCDF file ";

INSTANTIATE_TEST_SUITE_P(
    Failure, SELA_INPUT_OVERW_SRF_PERT_Failures,
    testing::Values(
        SrfFailCase{"MissingWorkingCopy", nullptr, WithCode("Problem in the opening of the NetCDF file ", 2), {}, {},
                    "No such file or directory"},
        SrfFailCase{"ALunarObservationFile", "obs_valid",
                    WithCode("Problem in the reading of the dimension channel" + sFrom, NC_EBADDIM)},
        SrfFailCase{"TransposedColumns", "srf_transposed",
                    WithCode("Problem in the reading of the variable wavelength" + sFrom, NC_EBADDIM)},
        SrfFailCase{"MissingSrf", "srf_no_srf", WithCode("Problem in the reading of the variable srf" + sFrom, -49)},
        SrfFailCase{"CharIdentifiers", "srf_char_id",
                    WithCode("Problem in the reading of the variable channel_id" + sFrom, NC_EBADTYPE)},
        // ALPHA (marks 10, 11, 12) writes its wavelengths, then its three
        // responses overrun the two samples of srf: the wavelengths stay
        // written, srf and BETA's column stay as they were.
        SrfFailCase{"SrfShorterThanTheChannel", "srf_short_srf",
                    WithCode("Problem in the overwriting of the variable srf of the NetCDF file ", NC_EEDGE),
                    {10.0, 1.50, 11.0, 1.51, 12.0, 0.0, 0.0, 0.0},
                    {0.1, 0.5, 0.2, 0.6}}),
    [](const testing::TestParamInfo<SrfFailCase> &info) { return std::string(info.param.pcName); });

// A working copy whose wavelength and srf are of other numeric types than
// double: ALPHA (three samples) written into column 0, the values the types
// hold converted by the library, and a channel with a value they cannot hold
// refused before either variable is written. The system's reader reads the
// written copy back.
struct SrfTypeCase {
    const char *pcName;
    const char *pcFixture;  // the working copy: srf_float or srf_int (ALPHA, BETA; 4 samples)
    std::vector<double> vWl, vSrf;  // ALPHA's three samples
    const char *pcRefused;          // the variable whose line refuses the channel; nullptr: written
};

inline void PrintTo(const SrfTypeCase &stCase, std::ostream *os) { *os << stCase.pcName; }

class SELA_INPUT_OVERW_SRF_PERT_Types : public testing::TestWithParam<SrfTypeCase> {};

// The value that a variable of the working copy's type takes for d.
double AsStored(const char *pcFixture, double d)
{
    return std::string(pcFixture).starts_with("srf_float") ? static_cast<double>(static_cast<float>(d)) : d;
}

TEST_P(SELA_INPUT_OVERW_SRF_PERT_Types, WritesWhatTheTypesHoldAndTheReaderReadsIt)
{
    const SrfTypeCase &stCase = GetParam();
    InputWorkspace ws({"SRFs_PERT"});
    fs::create_directory_symlink("SRFs_PERT", "SRFs");  // the reader reads the working copy
    const fs::path pCopy = ws.Copy(stCase.pcFixture, "SRFs_PERT", cSRF_Name);
    const std::string sDump_Before = Ncdump(pCopy);
    const std::vector<double> vWl_Before = ReadAllDoubles(pCopy, "wavelength");
    const std::vector<double> vSrf_Before = ReadAllDoubles(pCopy, "srf");

    stList_Chans stList = Alpha(stCase.vWl, stCase.vSrf);
    StdoutCapture capture;
    const int iStatus = SELA_INPUT_OVERW_SRF_PERT(cSRF_Name, &stList);
    const std::vector<std::string> vLines = MaskedLines(capture.Take());
    if (stCase.pcRefused != nullptr) {
        EXPECT_EQ(iStatus, 1);
        EXPECT_EQ(vLines, FailureLines("SELA_INPUT_OVERW_SRF_PERT",
                                       WithCode(std::string("Problem in the overwriting of the variable ") +
                                                    stCase.pcRefused + " of the NetCDF file ",
                                                NC_ERANGE),
                                       (std::string("./SRFs_PERT/") + cSRF_Name).c_str(), nullptr, NC_ERANGE));
        EXPECT_EQ(Ncdump(pCopy), sDump_Before);
        return;
    }
    ASSERT_EQ(iStatus, 0);
    EXPECT_TRUE(vLines.empty());
    std::vector<double> vWl = vWl_Before, vSrf = vSrf_Before;
    for (std::size_t k = 0; k < 3; k++) {
        vWl[2 * k] = AsStored(stCase.pcFixture, stCase.vWl[k]);
        vSrf[2 * k] = AsStored(stCase.pcFixture, stCase.vSrf[k]);
    }
    EXPECT_EQ(ReadAllDoubles(pCopy, "wavelength"), vWl);
    EXPECT_EQ(ReadAllDoubles(pCopy, "srf"), vSrf);
    EXPECT_EQ(WithoutValuesOf(Ncdump(pCopy), {"wavelength", "srf"}),
              WithoutValuesOf(sDump_Before, {"wavelength", "srf"}));

    // Read back as a run reads it: ALPHA's leading run of positive
    // wavelengths, as stored.
    stList_Chans stBack;
    SELA_INIT_STRUCT_LIST_CHANS(&stBack);
    StdoutCapture capture_back;
    ASSERT_EQ(SELA_INPUT_READ_CHANS(cSRF_Name, &stBack), 0);
    capture_back.Take();
    ASSERT_FALSE(stBack.ppstChannel.empty());
    EXPECT_EQ(stBack.ppstChannel[0].pcChan_Name, "ALPHA");
    const std::vector<double> vWl_Alpha = Column(vWl, 2, 0), vSrf_Alpha = Column(vSrf, 2, 0);
    EXPECT_EQ(stBack.ppstChannel[0].pdChan_Lambda_SRF, std::vector<double>(vWl_Alpha.begin(), vWl_Alpha.begin() + 3));
    EXPECT_EQ(stBack.ppstChannel[0].pdChan_SRF, std::vector<double>(vSrf_Alpha.begin(), vSrf_Alpha.begin() + 3));
}

INSTANTIATE_TEST_SUITE_P(
    Types, SELA_INPUT_OVERW_SRF_PERT_Types,
    testing::Values(
        SrfTypeCase{"FloatTakesTheNearestFloats", "srf_float", {0.6, 0.61, 0.62}, {0.25, 0.7, 1.0}, nullptr},
        SrfTypeCase{"FloatRefusesAWavelengthBeyondItsRange", "srf_float", {0.6, dFloat_Beyond, 0.62},
                    {0.25, 0.7, 1.0}, "wavelength"},
        SrfTypeCase{"FloatRefusesAResponseBeyondItsRange", "srf_float", {0.6, 0.61, 0.62},
                    {0.25, -dFloat_Beyond, 1.0}, "srf"},
        SrfTypeCase{"IntegersTakeWholeValues", "srf_int", {1.0, 2.0, 2.0}, {-32768.0, 1.0, 32767.0}, nullptr},
        SrfTypeCase{"IntegerRefusesAFraction", "srf_int", {1.0, 1.5, 2.0}, {0.0, 1.0, 1.0}, "wavelength"},
        SrfTypeCase{"ShortRefusesAValueBeyondItsRange", "srf_int", {1.0, 2.0, 2.0}, {0.0, 32768.0, 1.0}, "srf"},
        // Variables stored big-endian: the values read back as written.
        SrfTypeCase{"BigEndianDoubles", "srf_alpha_beta_big", {0.6, 0.61, 0.62}, {0.25, 0.7, 1.0}, nullptr},
        SrfTypeCase{"BigEndianFloats", "srf_float_big", {0.6, 0.61, 0.62}, {0.25, 0.7, 1.0}, nullptr},
        SrfTypeCase{"BigEndianIntAndShort", "srf_int_big", {1.0, 2.0, 2.0}, {-32768.0, 1.0, 32767.0}, nullptr}),
    [](const testing::TestParamInfo<SrfTypeCase> &info) { return std::string(info.param.pcName); });

// ---------------------------------------------------------------- read-back

namespace {

// The opens of the file p while fBody runs, as inotify reports them (closes
// are watched too, so that no two opens in a row merge into one event).
int OpensDuring(const fs::path &p, const std::function<void()> &fBody)
{
    const int iFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (iFd < 0 || inotify_add_watch(iFd, p.c_str(), IN_OPEN | IN_CLOSE) < 0) {
        ADD_FAILURE() << "inotify on " << p << ": " << std::strerror(errno);
        if (iFd >= 0) close(iFd);
        return -1;
    }
    fBody();
    int iOpens = 0;
    alignas(inotify_event) char cEvents[4096];
    for (ssize_t n; (n = read(iFd, cEvents, sizeof cEvents)) > 0;)
        for (ssize_t k = 0; k < n;) {
            const auto *pstEvent = reinterpret_cast<const inotify_event *>(cEvents + k);
            if ((pstEvent->mask & IN_OPEN) != 0) iOpens++;
            k += static_cast<ssize_t>(sizeof(inotify_event) + pstEvent->len);
        }
    close(iFd);
    return iOpens;
}

// The opens of p by one open and close with iMode through the system's
// dataset guard.
int OpensOfOneOpen(const fs::path &p, int iMode)
{
    return OpensDuring(p, [&] {
        NcDataset stNC;
        EXPECT_EQ(stNC.Open(p.string(), iMode), NC_NOERR) << p;
        EXPECT_EQ(stNC.Close(), NC_NOERR) << p;
    });
}

stROLO_INPUTS Position(double dX, double dY, double dZ)
{
    stROLO_INPUTS stIn;
    SELA_INIT_STRUCT_ROLO_INPUTS(&stIn);
    stIn.dX_Sat = dX;
    stIn.dY_Sat = dY;
    stIn.dZ_Sat = dZ;
    return stIn;
}

// A working copy for one writer: an observation file (sat_pos written) or
// an SRF file (ALPHA's column written), placed in both sets.
struct CopyCase {
    const char *pcName;
    const char *pcFixture;
    bool bSRF;
};

const char *Set(const CopyCase &c) { return c.bSRF ? "SRFs" : "data"; }
const char *CopyName(const CopyCase &c) { return c.bSRF ? cSRF_Name : cObs_Name; }
std::string CopyPath(const CopyCase &c)
{
    return std::string("./") + Set(c) + "_PERT/" + CopyName(c);
}

}  // namespace

struct OpensCase {
    CopyCase stCopy;
    bool bRead_Again;  // opened again after the close
};

inline void PrintTo(const OpensCase &c, std::ostream *os) { *os << c.stCopy.pcName; }

class WorkingCopyOpens : public testing::TestWithParam<OpensCase> {};

// A writer opens its working copy once to write it and read back what it
// wrote; only a copy whose written variable storing may change (stored in
// the other byte order, or through a filter that may change values) is
// opened again after the close, to read back what was stored.
TEST_P(WorkingCopyOpens, AgainAfterTheCloseOnlyWhereStoringMayChangeTheValues)
{
    const OpensCase &c = GetParam();
    InputWorkspace ws;
    ws.Copy(c.stCopy.pcFixture, Set(c.stCopy), CopyName(c.stCopy));
    const fs::path pCopy = ws.Copy(c.stCopy.pcFixture, std::string(Set(c.stCopy)) + "_PERT", CopyName(c.stCopy));
    const int iWrite = OpensOfOneOpen(pCopy, NC_WRITE);
    const int iRead = OpensOfOneOpen(pCopy, NC_NOWRITE);
    ASSERT_GT(iWrite, 0);
    ASSERT_GT(iRead, 0);

    const stROLO_INPUTS stIn = Position(1000.25, -2000.5, 3e5);
    const stList_Chans stList = Alpha({0.5, 0.75, 1.0}, {0.25, 0.5, 1.0});
    int iStatus = -1;
    StdoutCapture capture;
    const int iOpens = OpensDuring(pCopy, [&] {
        iStatus = c.stCopy.bSRF ? SELA_INPUT_OVERW_SRF_PERT(cSRF_Name, &stList)
                                : SELA_INPUT_OVERW_OBS_PERT(cObs_Name, &stIn);
    });
    const std::string sOut = capture.Take();
    EXPECT_EQ(iStatus, 0) << sOut;
    EXPECT_EQ(iOpens, iWrite + (c.bRead_Again ? iRead : 0)) << "one open: " << iWrite << " to write, " << iRead
                                                            << " to read";
    if (c.stCopy.bSRF) {
        EXPECT_EQ(Column(ReadAllDoubles(pCopy, "wavelength"), 2, 0), (std::vector<double>{0.5, 0.75, 1.0, 0.0}));
    } else {
        EXPECT_EQ(ReadAllDoubles(pCopy, "sat_pos"), (std::vector<double>{1000.25, -2000.5, 3e5, 4.0}));
    }
}

INSTANTIATE_TEST_SUITE_P(
    ReadBack, WorkingCopyOpens,
    testing::Values(OpensCase{{"Classic", "obs_valid", false}, false},
                    OpensCase{{"Netcdf4", "obs_valid_nc4", false}, false},
                    OpensCase{{"Compressed", "obs_sat_pos_deflate", false}, false},
                    OpensCase{{"BigEndian", "obs_valid_big", false}, true},
                    OpensCase{{"ScaleOffsetFilter", "obs_sat_pos_scale_offset", false}, true},
                    OpensCase{{"Srf", "srf_alpha_beta", true}, false},
                    OpensCase{{"SrfBigEndian", "srf_alpha_beta_big", true}, true}),
    [](const testing::TestParamInfo<OpensCase> &info) { return std::string(info.param.stCopy.pcName); });

// Values that the working copy stores otherwise than written stop the
// writer with its overwriting line, -36, and the line naming the file and
// the first value that differs: read back from the open file (the library
// quantizes them as it writes), or only once the file is closed (the
// scale-offset filter rounds them as the chunk is stored). Only a variable
// stored in the other byte order than the machine's is said to be so.
struct ReadBackCase {
    CopyCase stCopy;
    const char *pcVar;  // the variable of the overwriting line
    std::string sReason;  // "*": any value read back (the library's garbled bytes)
};

inline void PrintTo(const ReadBackCase &c, std::ostream *os) { *os << c.stCopy.pcName; }

class WorkingCopyReadBack : public testing::TestWithParam<ReadBackCase> {};

TEST_P(WorkingCopyReadBack, ValueStoredOtherwiseThanWrittenIsReported)
{
    const ReadBackCase &c = GetParam();
    InputWorkspace ws;
    const fs::path pOrig = ws.Copy(c.stCopy.pcFixture, Set(c.stCopy), CopyName(c.stCopy));
    const auto iSum_Orig = FileChecksum(pOrig);
    ws.Copy(c.stCopy.pcFixture, std::string(Set(c.stCopy)) + "_PERT", CopyName(c.stCopy));
    const stROLO_INPUTS stIn = Position(1000.123456, -2000.5, 3e5);
    const stList_Chans stList = Alpha({0.613, 0.62, 0.63}, {0.25, 0.5, 1.0});
    const char *pcRoutine = c.stCopy.bSRF ? "SELA_INPUT_OVERW_SRF_PERT" : "SELA_INPUT_OVERW_OBS_PERT";
    StdoutCapture capture;
    EXPECT_EQ(c.stCopy.bSRF ? SELA_INPUT_OVERW_SRF_PERT(cSRF_Name, &stList)
                            : SELA_INPUT_OVERW_OBS_PERT(cObs_Name, &stIn),
              1);
    const std::vector<std::string> vLines = MaskedLines(capture.Take());
    ASSERT_EQ(vLines.size(), 2u);
    EXPECT_EQ(vLines[0], ConsoleLine(pcRoutine, WithCode(std::string("Problem in the overwriting of the variable ") +
                                                             c.pcVar + " of the NetCDF file ",
                                                         NC_EINVAL)));
    const std::size_t iAny = c.sReason.find('*');
    const std::string sFile_Line = ConsoleLine(pcRoutine, FileNamed(CopyPath(c.stCopy), c.sReason));
    if (iAny == std::string::npos) {
        EXPECT_EQ(vLines[1], sFile_Line);
    } else {
        const std::size_t iHead = sFile_Line.find(c.sReason) + iAny;
        EXPECT_TRUE(vLines[1].starts_with(sFile_Line.substr(0, iHead)) &&
                    vLines[1].ends_with(sFile_Line.substr(iHead + 1)))
            << vLines[1];
    }
    EXPECT_EQ(FileChecksum(pOrig), iSum_Orig);
}

INSTANTIATE_TEST_SUITE_P(
    ReadBack, WorkingCopyReadBack,
    testing::Values(
        ReadBackCase{{"Quantized", "obs_sat_pos_quantized", false},
                     "sat_pos",
                     "1000.123456 written to sat_pos[0] reads back as 1000"},
        ReadBackCase{{"QuantizedBigEndian", "obs_sat_pos_quantized_big", false},
                     "sat_pos",
                     "1000.123456 written to sat_pos[0] reads back as * (the variable is stored in the other "
                     "byte order than the machine's)"},
        ReadBackCase{{"ScaleOffsetFilter", "obs_sat_pos_scale_offset", false},
                     "sat_pos",
                     "1000.123456 written to sat_pos[0] reads back as 1000.1199999999999 once the file is "
                     "closed"},
        ReadBackCase{{"SrfQuantized", "srf_quantized", true},
                     "wavelength",
                     "0.61299999999999999 written to wavelength[0, 0] reads back as 0.611328125"}),
    [](const testing::TestParamInfo<ReadBackCase> &info) { return std::string(info.param.stCopy.pcName); });

// A working copy that cannot be written is refused at the open for writing
// with the open's status and "Permission denied": the library gives a
// netCDF-4 file only the HDF5 layer's status (-101), a classic file the
// system's (13). The copy stays as it was.
struct ReadOnlyCase {
    CopyCase stCopy;
    int iStatus;
};

inline void PrintTo(const ReadOnlyCase &c, std::ostream *os) { *os << c.stCopy.pcName; }

class ReadOnlyWorkingCopy : public testing::TestWithParam<ReadOnlyCase> {};

TEST_P(ReadOnlyWorkingCopy, IsRefusedWithPermissionDenied)
{
    const ReadOnlyCase &c = GetParam();
    std::optional<sela_test::UserIds> user;
    if (!sela_test::UserLackingRights(&user)) GTEST_SKIP() << "running as root, and no unprivileged user";
    InputWorkspace ws;
    ws.Copy(c.stCopy.pcFixture, Set(c.stCopy), CopyName(c.stCopy));
    const fs::path pCopy = ws.Copy(c.stCopy.pcFixture, std::string(Set(c.stCopy)) + "_PERT", CopyName(c.stCopy));
    if (user) sela_test::GiveTo(ws.Root(), *user);
    fs::permissions(pCopy, fs::perms::owner_read);
    const std::string sBefore = sela_test::FileBytes(pCopy);
    const stROLO_INPUTS stIn = Position(1.0, 2.0, 3.0);
    const stList_Chans stList = Alpha({0.5, 0.75, 1.0}, {0.25, 0.5, 1.0});
    const sela_test::ChildRun r = sela_test::RunInChild(user, [&] {
        return c.stCopy.bSRF ? SELA_INPUT_OVERW_SRF_PERT(cSRF_Name, &stList)
                             : SELA_INPUT_OVERW_OBS_PERT(cObs_Name, &stIn);
    });
    EXPECT_EQ(r.iStatus, 1);
    EXPECT_EQ(MaskedLines(r.sOut),
              FailureLines(c.stCopy.bSRF ? "SELA_INPUT_OVERW_SRF_PERT" : "SELA_INPUT_OVERW_OBS_PERT",
                           WithCode("Problem in the opening of the NetCDF file ", c.iStatus),
                           CopyPath(c.stCopy).c_str(), "Permission denied", c.iStatus));
    EXPECT_EQ(sela_test::FileBytes(pCopy), sBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Failure, ReadOnlyWorkingCopy,
    testing::Values(ReadOnlyCase{{"Netcdf4", "obs_valid_nc4", false}, NC_EHDFERR},
                    ReadOnlyCase{{"Classic", "obs_valid", false}, EACCES},
                    ReadOnlyCase{{"Srf", "srf_alpha_beta", true}, NC_EHDFERR}),
    [](const testing::TestParamInfo<ReadOnlyCase> &info) { return std::string(info.param.stCopy.pcName); });
