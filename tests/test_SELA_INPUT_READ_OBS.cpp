// Channel reader of the lunar observation files: channel selection, unpacking
// of the DC values and imagettes, and the failure paths.
#include <gtest/gtest.h>
#include <netcdf.h>

#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "SELA_INIT_STRUCT.h"
#include "SELA_INPUT.h"
#include "console_capture.h"
#include "input_workspace.h"

using sela_test::ConsoleLine;
using sela_test::FileChecksum;
using sela_test::InputWorkspace;
using sela_test::MaskedLines;
using sela_test::StdoutCapture;
using sela_test::WithCode;
namespace fs = std::filesystem;

namespace {

const char cRoutine[] = "SELA_INPUT_READ_OBS";
const char cObs_Name[] = "XYZ1_20140513165320_L1.nc";
const char cNo_Match[] = "Problem in the matching of the channel name between the SRF file and the lunar observation file";

// Removes attributes of variables of a netCDF file (a test's own copy).
void DeleteAtts(const fs::path &pPath, const std::vector<std::pair<const char *, const char *>> &vAtts)
{
    int iNC_id = -1;
    ASSERT_EQ(nc_open(pPath.c_str(), NC_WRITE, &iNC_id), NC_NOERR);
    ASSERT_EQ(nc_redef(iNC_id), NC_NOERR);
    for (const auto &[pcVar, pcAtt] : vAtts) {
        int iVar_id = -1;
        ASSERT_EQ(nc_inq_varid(iNC_id, pcVar, &iVar_id), NC_NOERR);
        ASSERT_EQ(nc_del_att(iNC_id, iVar_id, pcAtt), NC_NOERR);
    }
    ASSERT_EQ(nc_close(iNC_id), NC_NOERR);
}

// Spoils a test's own copy of a good file: "dim:<name>" or "var:<name>"
// renames that dimension or variable (so the reader misses it),
// "text-scale:<var>" makes its scale_factor a text, "two-scales:<var>" gives
// it two values.
void Spoil(const fs::path &pPath, const std::string &sEdit)
{
    const std::size_t iColon = sEdit.find(':');
    ASSERT_NE(iColon, std::string::npos) << sEdit;
    const std::string sKind = sEdit.substr(0, iColon);
    const std::string sName = sEdit.substr(iColon + 1);
    const std::string sRenamed = sName + "_gone";
    int iNC_id = -1;
    ASSERT_EQ(nc_open(pPath.c_str(), NC_WRITE, &iNC_id), NC_NOERR);
    ASSERT_EQ(nc_redef(iNC_id), NC_NOERR);
    int iId = -1;
    if (sKind == "dim") {
        ASSERT_EQ(nc_inq_dimid(iNC_id, sName.c_str(), &iId), NC_NOERR);
        ASSERT_EQ(nc_rename_dim(iNC_id, iId, sRenamed.c_str()), NC_NOERR);
    } else {
        ASSERT_EQ(nc_inq_varid(iNC_id, sName.c_str(), &iId), NC_NOERR);
        if (sKind == "var") {
            ASSERT_EQ(nc_rename_var(iNC_id, iId, sRenamed.c_str()), NC_NOERR);
        } else if (sKind == "text-scale") {
            ASSERT_EQ(nc_put_att_text(iNC_id, iId, "scale_factor", 3, "2.0"), NC_NOERR);
        } else {
            ASSERT_EQ(sKind, "two-scales");
            const double dScales[2] = {2.0, 3.0};
            ASSERT_EQ(nc_put_att_double(iNC_id, iId, "scale_factor", NC_DOUBLE, 2, dScales), NC_NOERR);
        }
    }
    ASSERT_EQ(nc_close(iNC_id), NC_NOERR);
}

}  // namespace

class SELA_INPUT_READ_OBS_Kinds : public testing::TestWithParam<const char *> {};

// Channel B2 is row 2 of 3: the block (0, 0, 2) of (4, 5, 1).
TEST_P(SELA_INPUT_READ_OBS_Kinds, ReadsTheSelectedChannel)
{
    InputWorkspace ws;
    const fs::path pFile = ws.Copy(GetParam(), "data", cObs_Name);
    const auto iSum_Before = FileChecksum(pFile);
    stSELA_OBS stObs;
    SELA_INIT_STRUCT_SELA_OBS(&stObs);
    StdoutCapture capture;
    ASSERT_EQ(SELA_INPUT_READ_OBS(cObs_Name, "B2", &stObs), 0);
    EXPECT_TRUE(capture.Take().empty());

    EXPECT_EQ(stObs.iRows, 4);
    EXPECT_EQ(stObs.iCols, 5);
    EXPECT_EQ(stObs.dIrr_OBS, 3.75);
    EXPECT_EQ(stObs.dDC_OBS, -489.5);      // -999 * 0.5 + 10.0: no fill value for dc_obs
    EXPECT_EQ(stObs.dOffDC_OBS, 44.5);     // 22.0 * 2.0 + 0.5
    EXPECT_EQ(stObs.iNumPix_OBS, 13);
    EXPECT_EQ(stObs.dPixSA_OBS, 3e-10);
    EXPECT_EQ(stObs.dOverSamp_OBS, 3.5);
    EXPECT_EQ(stObs.iThld_DC, 70);
    EXPECT_EQ(stObs.dCal_Coef, -999.0);    // not set by the reader
    EXPECT_EQ(stObs.iCal_Off, -999);
    ASSERT_EQ(stObs.pdImgt_Rad.size(), 20u);
    ASSERT_EQ(stObs.pdImgt_DC.size(), 20u);
    for (int r = 0; r < 4; r++) {
        for (int c = 0; c < 5; c++) {
            const std::size_t k = static_cast<std::size_t>(r * 5 + c);
            EXPECT_EQ(stObs.pdImgt_Rad[k], 100.0 * r + 10.0 * c + 2.5) << r << "," << c;
            EXPECT_EQ(stObs.pdImgt_DC[k], (100.0 * r + 10.0 * c + 2.0) * 2.0 + 1.0) << r << "," << c;
        }
    }
    EXPECT_EQ(stObs.pdImgt_Rad[8], 132.5);  // row 1, column 3
    EXPECT_EQ(FileChecksum(pFile), iSum_Before);
}

INSTANTIATE_TEST_SUITE_P(FileKinds, SELA_INPUT_READ_OBS_Kinds,
                         testing::Values("obs_valid", "obs_valid_nc4", "obs_valid_64bit", "obs_valid_cdf5",
                                         "obs_valid_rec",
                                         // A value of another channel beyond an int's range stays
                                         // that channel's failure.
                                         "obs_range"));

struct SelectCase {
    const char *pcChan;
    double dIrr;  // irr_obs of the selected row
};

inline void PrintTo(const SelectCase &stCase, std::ostream *os) { *os << '"' << stCase.pcChan << '"'; }

class SELA_INPUT_READ_OBS_Select : public testing::TestWithParam<SelectCase> {};

// Rows B10, B1, B2: the row equal to the name wins, else the first row that
// contains it.
TEST_P(SELA_INPUT_READ_OBS_Select, EqualRowElseFirstRowContainingTheName)
{
    InputWorkspace ws;
    ws.Copy("obs_valid", "data", cObs_Name);
    stSELA_OBS stObs;
    StdoutCapture capture;
    const int iStatus = SELA_INPUT_READ_OBS(cObs_Name, GetParam().pcChan, &stObs);
    EXPECT_TRUE(capture.Take().empty());
    ASSERT_EQ(iStatus, 0);
    EXPECT_EQ(stObs.dIrr_OBS, GetParam().dIrr);
}

INSTANTIATE_TEST_SUITE_P(Selection, SELA_INPUT_READ_OBS_Select,
                         testing::Values(SelectCase{"B1", 2.5}, SelectCase{"B10", 1.25}, SelectCase{"B2", 3.75},
                                         SelectCase{"0", 1.25}, SelectCase{"1", 1.25}, SelectCase{"2", 3.75}));

struct UnpackCase {
    const char *pcName;
    bool bScale;   // keep scale_factor on dc_obs, dc_obs_offset, dc_obs_imgt
    bool bOffset;  // keep add_offset on the same
    double dDC;    // dc_obs 1000 (scale 0.5, offset 10.0)
    double dOffDC; // dc_obs_offset 20.0 (scale 2.0, offset 0.5)
    std::vector<double> vPixels;  // packed -999, 3, 20 (scale 2.0, offset 1.0)
};

inline void PrintTo(const UnpackCase &stCase, std::ostream *os) { *os << stCase.pcName; }

class SELA_INPUT_READ_OBS_Unpack : public testing::TestWithParam<UnpackCase> {};

TEST_P(SELA_INPUT_READ_OBS_Unpack, ScaleThenOffsetFillPixelsKept)
{
    const UnpackCase &stCase = GetParam();
    InputWorkspace ws;
    const fs::path pFile = ws.Copy("obs_valid", "data", cObs_Name);
    std::vector<std::pair<const char *, const char *>> vDelete;
    for (const char *pcVar : {"dc_obs", "dc_obs_offset", "dc_obs_imgt"}) {
        if (!stCase.bScale) vDelete.emplace_back(pcVar, "scale_factor");
        if (!stCase.bOffset) vDelete.emplace_back(pcVar, "add_offset");
    }
    DeleteAtts(ws.Root() / pFile, vDelete);

    stSELA_OBS stObs;
    StdoutCapture capture;
    ASSERT_EQ(SELA_INPUT_READ_OBS(cObs_Name, "B10", &stObs), 0);
    EXPECT_TRUE(capture.Take().empty());
    EXPECT_EQ(stObs.dDC_OBS, stCase.dDC);
    EXPECT_EQ(stObs.dOffDC_OBS, stCase.dOffDC);
    ASSERT_EQ(stObs.pdImgt_DC.size(), 20u);
    EXPECT_EQ(std::vector<double>(stObs.pdImgt_DC.begin(), stObs.pdImgt_DC.begin() + 3), stCase.vPixels);
}

INSTANTIATE_TEST_SUITE_P(
    Attributes, SELA_INPUT_READ_OBS_Unpack,
    testing::Values(UnpackCase{"ScaleAndOffset", true, true, 510.0, 40.5, {-999.0, 7.0, 41.0}},
                    UnpackCase{"ScaleOnly", true, false, 500.0, 40.0, {-999.0, 6.0, 40.0}},
                    UnpackCase{"OffsetOnly", false, true, 1010.0, 20.5, {-999.0, 4.0, 21.0}},
                    UnpackCase{"Neither", false, false, 1000.0, 20.0, {-999.0, 3.0, 20.0}}),
    [](const testing::TestParamInfo<UnpackCase> &info) { return std::string(info.param.pcName); });

TEST(SELA_INPUT_READ_OBS, ImagettesWithoutRowsAreEmpty)
{
    InputWorkspace ws;
    ws.Copy("obs_empty_imgt", "data", cObs_Name);
    stSELA_OBS stObs;
    StdoutCapture capture;
    ASSERT_EQ(SELA_INPUT_READ_OBS(cObs_Name, "B2", &stObs), 0);
    EXPECT_TRUE(capture.Take().empty());
    EXPECT_EQ(stObs.iRows, 0);
    EXPECT_EQ(stObs.iCols, 5);
    EXPECT_TRUE(stObs.pdImgt_Rad.empty());
    EXPECT_TRUE(stObs.pdImgt_DC.empty());
    EXPECT_EQ(stObs.iThld_DC, 70);
}

struct FailCase {
    const char *pcName;
    const char *pcFixture;  // nullptr: no file; "": a text file; "header:"/"short:" + fixture: cut short
    const char *pcChan;
    std::string sMessage;
    int iCols, iRows;       // as left in the record
    std::size_t iRad_Size;  // pdImgt_Rad after the failure
    const char *pcSpoil = nullptr;  // an edit of the copy (see Spoil), or none
};

inline void PrintTo(const FailCase &stCase, std::ostream *os) { *os << stCase.pcName; }

class SELA_INPUT_READ_OBS_Failures : public testing::TestWithParam<FailCase> {};

TEST_P(SELA_INPUT_READ_OBS_Failures, OneMessageFieldsStoredSoFar)
{
    const FailCase &stCase = GetParam();
    InputWorkspace ws;
    const fs::path pFile = (stCase.pcFixture != nullptr && ws.PlaceCut(stCase.pcFixture, "data", cObs_Name))
                               ? fs::path("data") / cObs_Name
                               : ws.Place(stCase.pcFixture, "data", cObs_Name, "irr_obs\n1.25\n");
    if (stCase.pcSpoil != nullptr) Spoil(ws.Root() / pFile, stCase.pcSpoil);
    const auto iSum_Before = FileChecksum(pFile);

    stSELA_OBS stObs;
    SELA_INIT_STRUCT_SELA_OBS(&stObs);
    StdoutCapture capture;
    EXPECT_EQ(SELA_INPUT_READ_OBS(cObs_Name, stCase.pcChan, &stObs), 1);
    EXPECT_EQ(MaskedLines(capture.Take()), std::vector<std::string>{ConsoleLine(cRoutine, stCase.sMessage)});
    EXPECT_EQ(stObs.iCols, stCase.iCols);
    EXPECT_EQ(stObs.iRows, stCase.iRows);
    EXPECT_EQ(stObs.pdImgt_Rad.size(), stCase.iRad_Size);
    EXPECT_TRUE(stObs.pdImgt_DC.empty());
    EXPECT_EQ(FileChecksum(pFile), iSum_Before);
}

const std::string sFrom = " from the NetCDF file ";
// A classic-format file cut short of its data.
const std::string sTruncated = WithCode("Problem in the opening of the NetCDF file ", NC_ETRUNC);

INSTANTIATE_TEST_SUITE_P(
    Failure, SELA_INPUT_READ_OBS_Failures,
    testing::Values(
        FailCase{"MissingFile", nullptr, "B1", WithCode("Problem in the opening of the NetCDF file ", 2), 0, 0, 0},
        FailCase{"NotNetcdf", "", "B1", WithCode("Problem in the opening of the NetCDF file ", NC_ENOTNC), 0, 0, 0},
        FailCase{"MissingRowDimension", "obs_no_row", "B1",
                 WithCode("Problem in the reading of the dimension row" + sFrom, -46), 5, 0, 0},
        FailCase{"AnSrfFile", "srf_valid", "B1",
                 WithCode("Problem in the reading of the dimension chan_strlen" + sFrom, -46), 0, 0, 0},
        FailCase{"NoChannel", "obs_no_chan", "B1", cNo_Match, 5, 4, 0},
        FailCase{"NoRowContainsTheName", "obs_valid", "B3", cNo_Match, 5, 4, 0},
        FailCase{"EmptyName", "obs_valid", "", cNo_Match, 5, 4, 0},
        FailCase{"ClassicHeaderOnly", "header:obs_valid", "B1", sTruncated, 0, 0, 0},
        FailCase{"ClassicOneByteShort", "short:obs_valid", "B1", sTruncated, 0, 0, 0},
        FailCase{"Offset64HeaderOnly", "header:obs_valid_64bit", "B1", sTruncated, 0, 0, 0},
        FailCase{"Offset64OneByteShort", "short:obs_valid_64bit", "B1", sTruncated, 0, 0, 0},
        FailCase{"Data64HeaderOnly", "header:obs_valid_cdf5", "B1", sTruncated, 0, 0, 0},
        FailCase{"Data64OneByteShort", "short:obs_valid_cdf5", "B1", sTruncated, 0, 0, 0},
        FailCase{"RecordsHeaderOnly", "header:obs_valid_rec", "B1", sTruncated, 0, 0, 0},
        FailCase{"RecordsOneByteShort", "short:obs_valid_rec", "B1", sTruncated, 0, 0, 0},
        FailCase{"TextScaleFactor", "obs_bad_att", "B1",
                 WithCode("Problem in the reading of the variable dc_obs scale_factor attribute" + sFrom, -45), 5, 4,
                 0},
        FailCase{"TransposedImagette", "obs_imgt_transposed", "B1",
                 WithCode("Problem in the reading of the variable rad_obs_imgt" + sFrom, -46), 5, 4, 20},
        // A good file with one dimension or variable renamed away.
        FailCase{"NoChanDimension", "obs_valid", "B1",
                 WithCode("Problem in the reading of the dimension chan" + sFrom, NC_EBADDIM), 0, 0, 0, "dim:chan"},
        FailCase{"NoColDimension", "obs_valid", "B1",
                 WithCode("Problem in the reading of the dimension col" + sFrom, NC_EBADDIM), 0, 0, 0, "dim:col"},
        FailCase{"NoChannelName", "obs_valid", "B1",
                 WithCode("Problem in the reading of the variable channel_name" + sFrom, NC_ENOTVAR), 5, 4, 0,
                 "var:channel_name"},
        FailCase{"NoIrrObs", "obs_valid", "B1",
                 WithCode("Problem in the reading of the variable irr_obs" + sFrom, NC_ENOTVAR), 5, 4, 0,
                 "var:irr_obs"},
        FailCase{"NoDcObs", "obs_valid", "B1",
                 WithCode("Problem in the reading of the variable dc_obs" + sFrom, NC_ENOTVAR), 5, 4, 0,
                 "var:dc_obs"},
        FailCase{"NoDcObsOffset", "obs_valid", "B1",
                 WithCode("Problem in the reading of the variable dc_obs_offset" + sFrom, NC_ENOTVAR), 5, 4, 0,
                 "var:dc_obs_offset"},
        FailCase{"NoMoonPixNum", "obs_valid", "B1",
                 WithCode("Problem in the reading of the variable moon_pix_num" + sFrom, NC_ENOTVAR), 5, 4, 0,
                 "var:moon_pix_num"},
        FailCase{"NoPixSolidAng", "obs_valid", "B1",
                 WithCode("Problem in the reading of the variable pix_solid_ang" + sFrom, NC_ENOTVAR), 5, 4, 0,
                 "var:pix_solid_ang"},
        // These two messages name the variables differently from the file.
        FailCase{"NoOvrsampFa", "obs_valid", "B1",
                 WithCode("Problem in the reading of the variable oversamp_fa" + sFrom, NC_ENOTVAR), 5, 4, 0,
                 "var:ovrsamp_fa"},
        FailCase{"NoMoonPixThld", "obs_valid", "B1",
                 WithCode("Problem in the reading of the variable moon_mask_thld" + sFrom, NC_ENOTVAR), 5, 4, 0,
                 "var:moon_pix_thld"},
        // The radiance imagette is stored before the DC imagette is read.
        FailCase{"NoDcImagette", "obs_valid", "B1",
                 WithCode("Problem in the reading of the variable dc_obs_imgt" + sFrom, NC_ENOTVAR), 5, 4, 20,
                 "var:dc_obs_imgt"},
        FailCase{"DcImagetteTextScaleFactor", "obs_valid", "B1",
                 WithCode("Problem in the reading of the variable dc_obs_imgt scale_factor attribute" + sFrom,
                          NC_EBADTYPE),
                 5, 4, 20, "text-scale:dc_obs_imgt"},
        // One channel's value beyond an int's range fails that channel's
        // read alone (B2 of this file reads, see FileKinds).
        FailCase{"MoonPixNumOutOfRange", "obs_range", "B10",
                 WithCode("Problem in the reading of the variable moon_pix_num" + sFrom, NC_ERANGE), 5, 4, 0},
        FailCase{"DcImagettePixelOutOfRange", "obs_range", "B1",
                 WithCode("Problem in the reading of the variable dc_obs_imgt" + sFrom, NC_ERANGE), 5, 4, 20},
        FailCase{"DcImagetteTwoScaleFactors", "obs_valid", "B1",
                 WithCode("Problem in the reading of the variable dc_obs_imgt scale_factor attribute" + sFrom,
                          NC_EEDGE),
                 5, 4, 20, "two-scales:dc_obs_imgt"}),
    [](const testing::TestParamInfo<FailCase> &info) { return std::string(info.param.pcName); });
