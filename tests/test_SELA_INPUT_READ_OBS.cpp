// Channel reader of the lunar observation files: channel selection, unpacking
// of the DC values and imagettes, and the failure paths.
#include <gtest/gtest.h>
#include <netcdf.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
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
using sela_test::FileNamed;
using sela_test::StatusReason;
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
// "text-scale:<var>" makes its scale_factor a text, "two-scales:<var>" and
// "two-offsets:<var>" give its scale_factor or its add_offset two values,
// "unsigned:<var>=<text>" gives it the attribute _Unsigned,
// "value:<var>=<number>" writes its first value. Edits separated by ";" are
// made in turn.
void Spoil(const fs::path &pPath, const std::string &sEdits)
{
    const std::size_t iNext = sEdits.find(';');
    if (iNext != std::string::npos) {
        Spoil(pPath, sEdits.substr(0, iNext));
        Spoil(pPath, sEdits.substr(iNext + 1));
        return;
    }
    const std::string &sEdit = sEdits;
    const std::size_t iColon = sEdit.find(':');
    ASSERT_NE(iColon, std::string::npos) << sEdit;
    const std::string sKind = sEdit.substr(0, iColon);
    const std::size_t iEqual = sEdit.find('=');
    const std::string sName = sEdit.substr(iColon + 1, iEqual == std::string::npos ? std::string::npos
                                                                                    : iEqual - iColon - 1);
    const std::string sArg = iEqual == std::string::npos ? std::string() : sEdit.substr(iEqual + 1);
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
        } else if (sKind == "unsigned") {
            ASSERT_EQ(nc_put_att_text(iNC_id, iId, "_Unsigned", sArg.size(), sArg.c_str()), NC_NOERR);
        } else if (sKind == "value") {
            ASSERT_EQ(nc_enddef(iNC_id), NC_NOERR);
            const std::size_t iFirst[1] = {0};
            const double dValue = std::strtod(sArg.c_str(), nullptr);
            ASSERT_EQ(nc_put_var1_double(iNC_id, iId, iFirst, &dValue), NC_NOERR);
        } else {
            ASSERT_TRUE(sKind == "two-scales" || sKind == "two-offsets") << sKind;
            const double dValues[2] = {2.0, 3.0};
            ASSERT_EQ(nc_put_att_double(iNC_id, iId, sKind == "two-scales" ? "scale_factor" : "add_offset",
                                        NC_DOUBLE, 2, dValues),
                      NC_NOERR);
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

namespace {

// Writes the rows of channel_name of a test's own copy of a file whose rows
// are iStrlen characters wide, each row padded with NULs to that width.
void WriteNameRows(const fs::path &pPath, const std::vector<std::string> &vRows, std::size_t iStrlen)
{
    std::string sText;
    for (const std::string &sRow : vRows) {
        ASSERT_LE(sRow.size(), iStrlen) << sRow;
        sText += sRow + std::string(iStrlen - sRow.size(), '\0');
    }
    int iNC_id = -1, iVar_id = -1;
    ASSERT_EQ(nc_open(pPath.c_str(), NC_WRITE, &iNC_id), NC_NOERR);
    ASSERT_EQ(nc_inq_varid(iNC_id, "channel_name", &iVar_id), NC_NOERR);
    ASSERT_EQ(nc_put_var_text(iNC_id, iVar_id, sText.data()), NC_NOERR);
    ASSERT_EQ(nc_close(iNC_id), NC_NOERR);
}

struct PaddedCase {
    const char *pcName;
    std::vector<std::string> vRows;  // the rows of B10, B1, B2 (6 characters wide)
    const char *pcChan;
    double dIrr;  // irr_obs of the row taken; 0: no row taken
};

inline void PrintTo(const PaddedCase &stCase, std::ostream *os) { *os << stCase.pcName; }

}  // namespace

class SELA_INPUT_READ_OBS_Padded : public testing::TestWithParam<PaddedCase> {};

// Blanks and NULs around a name are not part of it: B1 padded takes its own
// row, not the row of B10 that contains it, whatever the padding; blanks
// inside a name stay, and a row of blanks is no name.
TEST_P(SELA_INPUT_READ_OBS_Padded, BlanksAndNulsAroundANameAreNotPartOfIt)
{
    const PaddedCase &stCase = GetParam();
    InputWorkspace ws;
    const fs::path pFile = ws.Copy("obs_valid_wide_names", "data", cObs_Name);
    WriteNameRows(pFile, stCase.vRows, 6);
    stSELA_OBS stObs;
    StdoutCapture capture;
    const int iStatus = SELA_INPUT_READ_OBS(cObs_Name, stCase.pcChan, &stObs);
    if (stCase.dIrr == 0.0) {
        EXPECT_EQ(iStatus, 1);
        EXPECT_EQ(MaskedLines(capture.Take()), std::vector<std::string>{ConsoleLine(cRoutine, cNo_Match)});
        return;
    }
    EXPECT_TRUE(capture.Take().empty());
    ASSERT_EQ(iStatus, 0);
    EXPECT_EQ(stObs.dIrr_OBS, stCase.dIrr);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SELA_INPUT_READ_OBS_Padded,
    testing::Values(PaddedCase{"TrailingBlanks", {"B10   ", "B1    ", "B2    "}, "B1", 2.5},
                    PaddedCase{"TrailingBlanksLongerName", {"B10   ", "B1    ", "B2    "}, "B10", 1.25},
                    PaddedCase{"LeadingBlanks", {"  B10", " B1", "B2"}, "B1", 2.5},
                    PaddedCase{"LeadingNuls", {std::string("\0B10", 4), std::string("\0\0B1", 4), " B2"}, "B1", 2.5},
                    PaddedCase{"BlanksThenNulThenText", {"B10", std::string("B1 \0B", 5), "B2"}, "B1", 2.5},
                    PaddedCase{"BlanksAroundBoth", {" B10 ", " B1  ", " B2  "}, "B2", 3.75},
                    PaddedCase{"BlankInsideKept", {"B 10", "B1", "B2"}, "B10", 0.0},
                    PaddedCase{"RowOfBlanksIsNoName", {"      ", "B1", "B2"}, "B10", 0.0}),
    [](const testing::TestParamInfo<PaddedCase> &info) { return std::string(info.param.pcName); });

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
    // The line of the time and position reader when the file fails there
    // through the application's entry point; "": it passes them.
    std::string sRolo_Message = {};
    // The reason in the line that names the file after the failure line;
    // nullptr: the text of the status that ends the line, when it ends with
    // one; "": no such line.
    const char *pcReason = nullptr;
};

inline void PrintTo(const FailCase &stCase, std::ostream *os) { *os << stCase.pcName; }

// The file as the reader names it in its refusals.
const std::string sPath = std::string("./data/") + cObs_Name;

// The lines of a failure case under cRoutine_Call: its message, and the
// line that names the file (see pcReason).
std::vector<std::string> CaseLines(const FailCase &stCase, const char *cRoutine_Call, const std::string &sMessage)
{
    std::vector<std::string> vLines = {ConsoleLine(cRoutine_Call, sMessage)};
    const bool bWith_Status = sMessage.size() > 16 && sMessage.compare(sMessage.size() - 16, 12, "NetCDF file ") == 0;
    if (stCase.pcReason != nullptr && *stCase.pcReason != '\0')
        vLines.push_back(ConsoleLine(cRoutine_Call, FileNamed(sPath, stCase.pcReason)));
    else if (stCase.pcReason == nullptr && bWith_Status)
        vLines.push_back(ConsoleLine(cRoutine_Call,
                                     FileNamed(sPath, StatusReason(std::stoi(sMessage.substr(sMessage.size() - 4))))));
    return vLines;
}

class SELA_INPUT_READ_OBS_Failures : public testing::TestWithParam<FailCase> {};

// The file of a failure case in the workspace: data/<cObs_Name>.
fs::path PlaceFailCase(const InputWorkspace &ws, const FailCase &stCase)
{
    const fs::path pFile = (stCase.pcFixture != nullptr && ws.PlaceCut(stCase.pcFixture, "data", cObs_Name))
                               ? fs::path("data") / cObs_Name
                               : ws.Place(stCase.pcFixture, "data", cObs_Name, "irr_obs\n1.25\n");
    if (stCase.pcSpoil != nullptr) Spoil(ws.Root() / pFile, stCase.pcSpoil);
    return pFile;
}

TEST_P(SELA_INPUT_READ_OBS_Failures, OneMessageFieldsStoredSoFar)
{
    const FailCase &stCase = GetParam();
    InputWorkspace ws;
    const fs::path pFile = PlaceFailCase(ws, stCase);
    const auto iSum_Before = FileChecksum(pFile);

    stSELA_OBS stObs;
    SELA_INIT_STRUCT_SELA_OBS(&stObs);
    StdoutCapture capture;
    EXPECT_EQ(SELA_INPUT_READ_OBS(cObs_Name, stCase.pcChan, &stObs), 1);
    EXPECT_EQ(MaskedLines(capture.Take()), CaseLines(stCase, cRoutine, stCase.sMessage));
    EXPECT_EQ(stObs.iCols, stCase.iCols);
    EXPECT_EQ(stObs.iRows, stCase.iRows);
    EXPECT_EQ(stObs.pdImgt_Rad.size(), stCase.iRad_Size);
    EXPECT_TRUE(stObs.pdImgt_DC.empty());
    EXPECT_EQ(FileChecksum(pFile), iSum_Before);
}

// The application's entry points: the time and position first, the file
// record with them, then the channel from the record (twice: a record gives
// every channel the same line).
TEST_P(SELA_INPUT_READ_OBS_Failures, SameThroughTheApplicationsEntryPoints)
{
    const FailCase &stCase = GetParam();
    InputWorkspace ws;
    const fs::path pFile = PlaceFailCase(ws, stCase);
    const auto iSum_Before = FileChecksum(pFile);

    stROLO_INPUTS stInputs;
    SELA_INIT_STRUCT_ROLO_INPUTS(&stInputs);
    stSELA_OBS_FILE stFile;
    StdoutCapture capture;
    const int iFile_Status = SELA_INPUT_READ_ROLO_OBS_FILE(cObs_Name, &stInputs, &stFile);
    if (!stCase.sRolo_Message.empty()) {
        EXPECT_EQ(iFile_Status, 1);
        EXPECT_EQ(MaskedLines(capture.Take()),
                  CaseLines(stCase, "SELA_INPUT_READ_ROLO_INPUTS", stCase.sRolo_Message));
        EXPECT_EQ(FileChecksum(pFile), iSum_Before);
        return;
    }
    ASSERT_EQ(iFile_Status, 0);
    EXPECT_EQ(stInputs.pcEpoch_Calend, "2014-05-13T16:53:20");
    EXPECT_TRUE(capture.Take().empty());
    for (int iRound = 0; iRound < 2; iRound++) {
        SCOPED_TRACE(iRound);
        stSELA_OBS stObs;
        SELA_INIT_STRUCT_SELA_OBS(&stObs);
        StdoutCapture round;
        EXPECT_EQ(SELA_INPUT_READ_OBS_CHANNEL(&stFile, stCase.pcChan, &stObs), 1);
        EXPECT_EQ(MaskedLines(round.Take()), CaseLines(stCase, cRoutine, stCase.sMessage));
        EXPECT_EQ(stObs.iCols, stCase.iCols);
        EXPECT_EQ(stObs.iRows, stCase.iRows);
        EXPECT_EQ(stObs.pdImgt_Rad.size(), stCase.iRad_Size);
        EXPECT_TRUE(stObs.pdImgt_DC.empty());
    }
    StdoutCapture closing;
    EXPECT_EQ(SELA_INPUT_CLOSE_OBS_FILE(&stFile), 0);
    EXPECT_TRUE(closing.Take().empty());
    EXPECT_EQ(FileChecksum(pFile), iSum_Before);
}

const std::string sFrom = " from the NetCDF file ";
const std::string sOpen = "Problem in the opening of the NetCDF file ";
// A classic-format file cut short of its data.
const std::string sTruncated = WithCode(sOpen, NC_ETRUNC);
const char sTruncated_Reason[] = "NetCDF: File likely truncated or possibly corrupted (status -64)";

// A classic-format file cut short, refused at its opening by every entry point.
FailCase CutShort(const char *pcName, const char *pcFixture)
{
    return FailCase{pcName, pcFixture, "B1", sTruncated, 0, 0, 0, nullptr, sTruncated, sTruncated_Reason};
}

INSTANTIATE_TEST_SUITE_P(
    Failure, SELA_INPUT_READ_OBS_Failures,
    testing::Values(
        FailCase{"MissingFile", nullptr, "B1", WithCode(sOpen, 2), 0, 0, 0, nullptr, WithCode(sOpen, 2),
                 "No such file or directory"},
        FailCase{"NotNetcdf", "", "B1", WithCode(sOpen, NC_ENOTNC), 0, 0, 0, nullptr, WithCode(sOpen, NC_ENOTNC),
                 "NetCDF: Unknown file format (status -51)"},
        // A dimension the file lacks, or a variable of another type or
        // other dimensions: the line naming the file says what the reader
        // needs, when the variable read along it shows what the file holds.
        FailCase{"MissingRowDimension", "obs_no_row", "B1",
                 WithCode("Problem in the reading of the dimension row" + sFrom, -46), 5, 0, 0, nullptr, "",
                 "the variable rad_obs_imgt has dimensions (line, col, chan): the reader needs (row, col, chan)"},
        FailCase{"AnSrfFile", "srf_valid", "B1",
                 WithCode("Problem in the reading of the dimension chan_strlen" + sFrom, -46), 0, 0, 0, nullptr,
                 WithCode("Problem in the reading of the variable time_imgt" + sFrom, NC_ENOTVAR)},
        FailCase{"NoChannel", "obs_no_chan", "B1", cNo_Match, 5, 4, 0},
        FailCase{"NoRowContainsTheName", "obs_valid", "B3", cNo_Match, 5, 4, 0},
        FailCase{"EmptyName", "obs_valid", "", cNo_Match, 5, 4, 0},
        CutShort("ClassicHeaderOnly", "header:obs_valid"),
        CutShort("ClassicOneByteShort", "short:obs_valid"),
        CutShort("Offset64HeaderOnly", "header:obs_valid_64bit"),
        CutShort("Offset64OneByteShort", "short:obs_valid_64bit"),
        CutShort("Data64HeaderOnly", "header:obs_valid_cdf5"),
        CutShort("Data64OneByteShort", "short:obs_valid_cdf5"),
        CutShort("RecordsHeaderOnly", "header:obs_valid_rec"),
        CutShort("RecordsOneByteShort", "short:obs_valid_rec"),
        FailCase{"TextScaleFactor", "obs_bad_att", "B1",
                 WithCode("Problem in the reading of the variable dc_obs scale_factor attribute" + sFrom, -45), 5, 4,
                 0, nullptr, "", "the attribute scale_factor of dc_obs is char: the reader needs one number"},
        FailCase{"TransposedImagette", "obs_imgt_transposed", "B1",
                 WithCode("Problem in the reading of the variable rad_obs_imgt" + sFrom, -46), 5, 4, 20, nullptr, "",
                 "the variable rad_obs_imgt has dimensions (chan, row, col): the reader needs (row, col, chan)"},
        // A good file with one dimension or variable renamed away.
        FailCase{"NoChanDimension", "obs_valid", "B1",
                 WithCode("Problem in the reading of the dimension chan" + sFrom, NC_EBADDIM), 0, 0, 0, "dim:chan", "",
                 "the variable channel_name has dimensions (chan_gone, chan_strlen): the reader needs (chan, "
                 "chan_strlen)"},
        FailCase{"NoColDimension", "obs_valid", "B1",
                 WithCode("Problem in the reading of the dimension col" + sFrom, NC_EBADDIM), 0, 0, 0, "dim:col", "",
                 "the variable rad_obs_imgt has dimensions (row, col_gone, chan): the reader needs (row, col, chan)"},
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
        // A file refused at a DC imagette step reads no imagette: the
        // radiance imagette is sized, of zeros.
        FailCase{"NoDcImagette", "obs_valid", "B1",
                 WithCode("Problem in the reading of the variable dc_obs_imgt" + sFrom, NC_ENOTVAR), 5, 4, 20,
                 "var:dc_obs_imgt"},
        FailCase{"DcImagetteTextScaleFactor", "obs_valid", "B1",
                 WithCode("Problem in the reading of the variable dc_obs_imgt scale_factor attribute" + sFrom,
                          NC_EBADTYPE),
                 5, 4, 20, "text-scale:dc_obs_imgt", "",
                 "the attribute scale_factor of dc_obs_imgt is char: the reader needs one number"},
        // One channel's value beyond an int's range fails that channel's
        // read alone (B2 of this file reads, see FileKinds).
        FailCase{"MoonPixNumOutOfRange", "obs_range", "B10",
                 WithCode("Problem in the reading of the variable moon_pix_num" + sFrom, NC_ERANGE), 5, 4, 0},
        // An _Unsigned count that an int cannot hold fails its channel as
        // a value beyond an int's range does (B1 of this file reads, see
        // UnsignedThresholdOfAnotherChannel).
        FailCase{"UnsignedThresholdBeyondAnInt", "obs_valid", "B10",
                 WithCode("Problem in the reading of the variable moon_mask_thld" + sFrom, NC_ERANGE), 5, 4, 0,
                 "unsigned:moon_pix_thld=true;value:moon_pix_thld=-1"},
        // A value the record keeps as an int that is not whole refuses its
        // variable for every channel: never truncated.
        FailCase{"FractionalPixelCount", "obs_range", "B2",
                 WithCode("Problem in the reading of the variable moon_pix_num" + sFrom, NC_EBADTYPE), 5, 4, 0,
                 "value:moon_pix_num=64.5", {},
                 "the variable moon_pix_num holds 64.5, where the reader needs whole numbers: not read"},
        FailCase{"NaNPixelCountWithoutNaNFill", "obs_range", "B2",
                 WithCode("Problem in the reading of the variable moon_pix_num" + sFrom, NC_EBADTYPE), 5, 4, 0,
                 "value:moon_pix_num=nan", {},
                 "the variable moon_pix_num holds nan, where the reader needs whole numbers: not read"},
        FailCase{"UnsignedNeitherTrueNorFalse", "obs_valid", "B1",
                 WithCode("Problem in the reading of the variable dc_obs_imgt" + sFrom, NC_EBADTYPE), 5, 4, 20,
                 "unsigned:dc_obs_imgt=yes", {},
                 "the variable dc_obs_imgt has an _Unsigned attribute other than the text \"true\" or \"false\": "
                 "not read"},
        FailCase{"DcObsTwoOffsets", "obs_valid", "B1",
                 WithCode("Problem in the reading of the variable dc_obs add_offset attribute" + sFrom, NC_EEDGE), 5,
                 4, 0, "two-offsets:dc_obs", "", "the attribute add_offset of dc_obs holds 2 values: the reader needs one"},
        // Channel names as the field's Python tools write them by default.
        FailCase{"StringChannelNames", "obs_string_names", "B1",
                 WithCode("Problem in the reading of the variable channel_name" + sFrom, NC_EBADTYPE), 5, 4, 0, nullptr,
                 "", "the variable channel_name is string: the reader needs char (chan, chan_strlen)"},
        FailCase{"NameWidthDimensionOfXarray", "obs_xarray_names", "B1",
                 WithCode("Problem in the reading of the dimension chan_strlen" + sFrom, NC_EBADDIM), 0, 0, 0, nullptr,
                 "", "the variable channel_name has dimensions (chan, string16): the reader needs (chan, chan_strlen)"},
        FailCase{"DcImagetteTwoScaleFactors", "obs_valid", "B1",
                 WithCode("Problem in the reading of the variable dc_obs_imgt scale_factor attribute" + sFrom,
                          NC_EEDGE),
                 5, 4, 20, "two-scales:dc_obs_imgt", "",
                 "the attribute scale_factor of dc_obs_imgt holds 2 values: the reader needs one"},
        // Sizes declared beyond the reader's limits (nothing written), each
        // refused at its own step before anything is allocated.
        FailCase{"NameLengthBeyondItsLimit", "app_obs_huge_strlen", "VIS06",
                 "The dimension chan_strlen of the NetCDF file " + sPath + " is 1099511627776, beyond the limit of 1024",
                 0, 0, 0},
        FailCase{"ChannelsBeyondTheirLimit", "obs_many_chans", "B1",
                 "The dimension chan of the NetCDF file " + sPath + " is 100000, beyond the limit of 65536", 0, 0, 0},
        FailCase{"SidesBeyondTheirLimit", "app_obs_huge_imgt", "VIS06",
                 "The dimension col of the NetCDF file " + sPath + " is 65536, beyond the limit of 8192", 0, 0, 0},
        // 2^32 x 2^32 pixels: a count that wraps to 0.
        FailCase{"PixelCountThatWraps", "app_obs_wrapping_imgt", "VIS06",
                 "The dimension col of the NetCDF file " + sPath + " is 4294967296, beyond the limit of 8192", 0, 0,
                 0},
        FailCase{"RowsBeyondTheirLimit", "obs_huge_row", "B1",
                 "The dimension row of the NetCDF file " + sPath + " is 4294967296, beyond the limit of 8192", 5, 0,
                 0},
        FailCase{"NamesBeyondTheirLimit", "obs_name_block", "B1",
                 "The dimensions chan (20000) x chan_strlen (1000) of the NetCDF file " + sPath +
                     " are beyond the limit of 16777216 values",
                 5, 4, 0}),
    [](const testing::TestParamInfo<FailCase> &info) { return std::string(info.param.pcName); });

namespace {

// What the reader gives for one channel: status, lines and record.
struct ChannelRead {
    int iStatus = -1;
    std::vector<std::string> vLines;
    stSELA_OBS stObs;
};

// Each channel of a file as SELA_INPUT_READ_OBS gives it (imagettes read
// whole for files this small).
ChannelRead ReadAlone(const char *pcChan)
{
    ChannelRead stRead;
    StdoutCapture capture;
    stRead.iStatus = SELA_INPUT_READ_OBS(cObs_Name, pcChan, &stRead.stObs);
    stRead.vLines = MaskedLines(capture.Take());
    return stRead;
}

void ExpectSameRead(const ChannelRead &stGot, const ChannelRead &stWant)
{
    EXPECT_EQ(stGot.iStatus, stWant.iStatus);
    EXPECT_EQ(stGot.vLines, stWant.vLines);
    EXPECT_EQ(stGot.stObs.dIrr_OBS, stWant.stObs.dIrr_OBS);
    EXPECT_EQ(stGot.stObs.iThld_DC, stWant.stObs.iThld_DC);
    EXPECT_EQ(stGot.stObs.pdImgt_Rad, stWant.stObs.pdImgt_Rad);
    EXPECT_EQ(stGot.stObs.pdImgt_DC, stWant.stObs.pdImgt_DC);
}

struct GroupCase {
    const char *pcName;
    const char *pcFixture;
    std::size_t iBudget;  // bytes of a radiance group
    std::size_t iGroup_Chans;
};

inline void PrintTo(const GroupCase &stCase, std::ostream *os) { *os << stCase.pcName; }

}  // namespace

class SELA_INPUT_READ_OBS_Groups : public testing::TestWithParam<GroupCase> {};

// Channels asked for out of file order, from a record whose imagettes are
// read a group of channels at a time: every channel as read whole, with its
// own status (obs_range: moon_pix_num of B10 beyond an int's range), and no
// group beyond the budget but for a channel larger than it.
TEST_P(SELA_INPUT_READ_OBS_Groups, EveryChannelAsReadWhole)
{
    const GroupCase &stCase = GetParam();
    InputWorkspace ws;
    const fs::path pFile = ws.Copy(stCase.pcFixture, "data", cObs_Name);
    const auto iSum_Before = FileChecksum(pFile);
    const char *const pcChans[] = {"B2", "B10", "B1", "B2"};
    std::vector<ChannelRead> vWhole;
    for (const char *pcChan : pcChans) vWhole.push_back(ReadAlone(pcChan));

    stSELA_OBS_FILE stFile;
    stFile.iGroup_Budget = stCase.iBudget;
    StdoutCapture capture;
    ASSERT_EQ(SELA_INPUT_READ_OBS_FILE(cObs_Name, &stFile), 0);
    EXPECT_TRUE(capture.Take().empty());
    EXPECT_EQ(stFile.iGroup_Chans, stCase.iGroup_Chans);
    const std::size_t iChannel_Values = 4 * 5;
    for (std::size_t i = 0; i < std::size(pcChans); i++) {
        SCOPED_TRACE(pcChans[i]);
        ChannelRead stRead;
        StdoutCapture round;
        stRead.iStatus = SELA_INPUT_READ_OBS_CHANNEL(&stFile, pcChans[i], &stRead.stObs);
        stRead.vLines = MaskedLines(round.Take());
        ExpectSameRead(stRead, vWhole[i]);
        EXPECT_LE(stFile.stImgt_Rad.vGroup.size(), stCase.iGroup_Chans * iChannel_Values);
        EXPECT_LE(stFile.stImgt_DC.vGroup.size(), stCase.iGroup_Chans * iChannel_Values);
    }
    EXPECT_EQ(SELA_INPUT_CLOSE_OBS_FILE(&stFile), 0);
    EXPECT_EQ(FileChecksum(pFile), iSum_Before);
}

INSTANTIATE_TEST_SUITE_P(
    Budgets, SELA_INPUT_READ_OBS_Groups,
    testing::Values(GroupCase{"Whole", "obs_valid", iImgt_Group_Bytes, 3},
                    GroupCase{"TwoChannels", "obs_valid", 2 * 20 * sizeof(double), 2},
                    GroupCase{"OneChannel", "obs_valid", 20 * sizeof(double), 1},
                    GroupCase{"LessThanOneChannel", "obs_valid", 1, 1},
                    GroupCase{"RecordsTwoChannels", "obs_valid_rec", 2 * 20 * sizeof(double), 2},
                    GroupCase{"NetCDF4TwoChannels", "obs_valid_nc4", 2 * 20 * sizeof(double), 2},
                    GroupCase{"OutOfRangeWhole", "obs_range", iImgt_Group_Bytes, 3},
                    GroupCase{"OutOfRangeTwoChannels", "obs_range", 2 * 20 * sizeof(double), 2},
                    GroupCase{"OutOfRangeOneChannel", "obs_range", 20 * sizeof(double), 1}),
    [](const testing::TestParamInfo<GroupCase> &info) { return std::string(info.param.pcName); });

// 64 channels of 512 x 512 imagettes (128 MiB of radiances): the record reads
// them 8 channels at a time and its imagette buffers never outgrow the budget.
TEST(SELA_INPUT_READ_OBS_FILE, ManyChannelsStayWithinTheBudget)
{
    InputWorkspace ws;
    ws.Copy("obs_many_imgt", "data", cObs_Name);
    stSELA_OBS_FILE stFile;
    StdoutCapture capture;
    ASSERT_EQ(SELA_INPUT_READ_OBS_FILE(cObs_Name, &stFile), 0);
    EXPECT_EQ(stFile.iGroup_Chans, iImgt_Group_Bytes / (512 * 512 * sizeof(double)));
    stSELA_OBS stObs;
    for (int c = 0; c < 64; c++) {
        char sChan[8];
        std::snprintf(sChan, sizeof sChan, "C%d", c);
        ASSERT_EQ(SELA_INPUT_READ_OBS_CHANNEL(&stFile, sChan, &stObs), 0) << sChan;
        ASSERT_EQ(stObs.pdImgt_Rad.size(), 512u * 512u);
        ASSERT_EQ(stObs.pdImgt_DC.size(), 512u * 512u);
        EXPECT_LE(stFile.stImgt_Rad.vGroup.capacity() * sizeof(double), iImgt_Group_Bytes) << sChan;
        EXPECT_LE(stFile.stImgt_DC.vGroup.capacity() * sizeof(double), iImgt_Group_Bytes) << sChan;
    }
    EXPECT_EQ(stObs.pdImgt_Rad[0], NC_FILL_DOUBLE);  // nothing written
    EXPECT_EQ(SELA_INPUT_CLOSE_OBS_FILE(&stFile), 0);
    EXPECT_TRUE(capture.Take().empty());
}

// A record read for one file and then another: the second file's values,
// never a group of the first.
TEST(SELA_INPUT_READ_OBS_FILE, RecordReusedForAnotherFile)
{
    InputWorkspace ws;
    ws.Copy("obs_valid", "data", cObs_Name);
    const ChannelRead stWant = ReadAlone("B2");
    ws.Copy("obs_range", "data", cObs_Name);
    ws.Copy("obs_valid", "data", "SECOND_20140513165320_L1.nc");
    for (const std::size_t iBudget : {iImgt_Group_Bytes, std::size_t{2 * 20 * sizeof(double)}}) {
        SCOPED_TRACE(iBudget);
        stSELA_OBS_FILE stFile;
        stFile.iGroup_Budget = iBudget;
        stSELA_OBS stObs;
        StdoutCapture capture;
        ASSERT_EQ(SELA_INPUT_READ_OBS_FILE(cObs_Name, &stFile), 0);
        ASSERT_EQ(SELA_INPUT_READ_OBS_CHANNEL(&stFile, "B2", &stObs), 0);
        ASSERT_EQ(SELA_INPUT_READ_OBS_FILE("SECOND_20140513165320_L1.nc", &stFile), 0);
        ChannelRead stGot;
        stGot.iStatus = SELA_INPUT_READ_OBS_CHANNEL(&stFile, "B2", &stGot.stObs);
        stGot.vLines = MaskedLines(capture.Take());
        ExpectSameRead(stGot, stWant);
    }
}

// The frame name's length is checked like the others: the time and position
// reader refuses it at its step, through either entry point.
TEST(SELA_INPUT_READ_ROLO_OBS_FILE, FrameNameBeyondItsLimit)
{
    InputWorkspace ws;
    const fs::path pFile = ws.Copy("obs_long_frame", "data", cObs_Name);
    const auto iSum_Before = FileChecksum(pFile);
    const std::string sLine = ConsoleLine("SELA_INPUT_READ_ROLO_INPUTS",
                                          "The dimension sat_ref_strlen of the NetCDF file " + sPath +
                                              " is 1099511627776, beyond the limit of 1024");
    stROLO_INPUTS stInputs;
    SELA_INIT_STRUCT_ROLO_INPUTS(&stInputs);
    stSELA_OBS_FILE stFile;
    StdoutCapture capture;
    EXPECT_EQ(SELA_INPUT_READ_ROLO_OBS_FILE(cObs_Name, &stInputs, &stFile), 1);
    EXPECT_EQ(SELA_INPUT_READ_ROLO_INPUTS(cObs_Name, &stInputs), 1);
    EXPECT_EQ(MaskedLines(capture.Take()), (std::vector<std::string>{sLine, sLine}));
    EXPECT_EQ(stInputs.dEpoch_Time, -999.0);
    EXPECT_TRUE(stInputs.pcRef_Frame.empty());
    EXPECT_EQ(FileChecksum(pFile), iSum_Before);
}

// Imagettes in compressed chunks that span two channels (radiance) and three
// (DC): each variable is read in groups of whole chunks along "chan",
// whatever the budget, and every channel, asked for in any order, is the one
// SELA_INPUT_READ_OBS gives.
TEST(SELA_INPUT_READ_OBS_FILE, ChunkedImagettesAreReadInGroupsOfWholeChunks)
{
    InputWorkspace ws;
    const fs::path pFile = ws.Copy("obs_chunked_nc4", "data", cObs_Name);
    const auto iSum_Before = FileChecksum(pFile);
    const char *const pcChans[] = {"B2", "B10", "B1", "B2"};
    std::vector<ChannelRead> vWhole;
    for (const char *pcChan : pcChans) vWhole.push_back(ReadAlone(pcChan));
    ASSERT_EQ(vWhole[0].iStatus, 0);
    const struct {
        std::size_t iBudget, iRad_Group, iDC_Group;
    } stCases[] = {{1, 2, 3}, {20 * sizeof(double), 2, 3}, {2 * 20 * sizeof(double), 2, 3}, {iImgt_Group_Bytes, 3, 3}};
    for (const auto &stCase : stCases) {
        SCOPED_TRACE(stCase.iBudget);
        stSELA_OBS_FILE stFile;
        stFile.iGroup_Budget = stCase.iBudget;
        {
            StdoutCapture capture;
            ASSERT_EQ(SELA_INPUT_READ_OBS_FILE(cObs_Name, &stFile), 0);
            EXPECT_TRUE(capture.Take().empty());
        }
        EXPECT_EQ(stFile.stImgt_Rad.iGroup_Chans, stCase.iRad_Group);
        EXPECT_EQ(stFile.stImgt_DC.iGroup_Chans, stCase.iDC_Group);
        for (std::size_t i = 0; i < std::size(pcChans); i++) {
            SCOPED_TRACE(pcChans[i]);
            ChannelRead stRead;
            StdoutCapture round;
            stRead.iStatus = SELA_INPUT_READ_OBS_CHANNEL(&stFile, pcChans[i], &stRead.stObs);
            stRead.vLines = MaskedLines(round.Take());
            ExpectSameRead(stRead, vWhole[i]);
            EXPECT_LE(stFile.stImgt_Rad.vGroup.size(), stCase.iRad_Group * 20);
            EXPECT_LE(stFile.stImgt_DC.vGroup.size(), stCase.iDC_Group * 20);
        }
        EXPECT_EQ(SELA_INPUT_CLOSE_OBS_FILE(&stFile), 0);
    }
    EXPECT_EQ(FileChecksum(pFile), iSum_Before);
}

// Chunks of 2048 x 2048 pixels spanning 4 channels: a group of whole chunks
// would take 128 MiB of radiances, beyond the limit. Every channel gets the
// line naming the file and the chunks' shape, nothing is read, and the file
// is not held open.
TEST(SELA_INPUT_READ_OBS_FILE, ChunksBeyondTheLimitAreRefused)
{
    InputWorkspace ws;
    const fs::path pFile = ws.Copy("obs_wide_chunks", "data", cObs_Name);
    const std::string sLine = ConsoleLine(
        cRoutine, "The chunks (512, 512, 4) of the variable rad_obs_imgt of the NetCDF file " + sPath +
                      " span 4 channels of 2048 x 2048 pixels: reading each chunk once takes 134217728 bytes of "
                      "imagettes, beyond the limit of 100663296");
    stSELA_OBS_FILE stFile;
    StdoutCapture quiet;
    EXPECT_EQ(SELA_INPUT_READ_OBS_FILE(cObs_Name, &stFile), 1);
    EXPECT_EQ(stFile.eFailed, SELA_OBS_STEP::Rad);
    EXPECT_LT(stFile.stOpen.Id(), 0);
    EXPECT_TRUE(quiet.Take().empty());
    stSELA_OBS stObs;
    for (const char *pcChan : {"C0", "C3"}) {
        StdoutCapture capture;
        EXPECT_EQ(SELA_INPUT_READ_OBS_CHANNEL(&stFile, pcChan, &stObs), 1);
        EXPECT_EQ(MaskedLines(capture.Take()), std::vector<std::string>{sLine}) << pcChan;
        EXPECT_TRUE(stFile.stImgt_Rad.vGroup.empty());
    }
    EXPECT_EQ(stObs.iRows, 2048);
    EXPECT_EQ(stObs.dIrr_OBS, 4.0);
}

namespace {

// An attribute a test gives a variable of its own copy of a file.
struct AddedAtt {
    const char *pcVar;
    const char *pcAtt;
    nc_type iType;
    double dValue;
    const char *pcText = nullptr;  // a text attribute instead of dValue
};

void AddAtt(const fs::path &pPath, const AddedAtt &stAtt)
{
    int iNC_id = -1, iVar_id = -1;
    ASSERT_EQ(nc_open(pPath.c_str(), NC_WRITE, &iNC_id), NC_NOERR);
    ASSERT_EQ(nc_redef(iNC_id), NC_NOERR);
    ASSERT_EQ(nc_inq_varid(iNC_id, stAtt.pcVar, &iVar_id), NC_NOERR);
    if (stAtt.pcText != nullptr)
        ASSERT_EQ(nc_put_att_text(iNC_id, iVar_id, stAtt.pcAtt, std::strlen(stAtt.pcText), stAtt.pcText), NC_NOERR);
    else
        ASSERT_EQ(nc_put_att_double(iNC_id, iVar_id, stAtt.pcAtt, stAtt.iType, 1, &stAtt.dValue), NC_NOERR);
    ASSERT_EQ(nc_close(iNC_id), NC_NOERR);
}

struct EncodingCase {
    const char *pcName;
    AddedAtt stAtt;
    const char *pcItem;    // the variable the failure line names; nullptr: read as without the attribute
    const char *pcReason;  // after "File <path>: "
};

inline void PrintTo(const EncodingCase &stCase, std::ostream *os) { *os << stCase.pcName; }

}  // namespace

class SELA_INPUT_READ_OBS_Encoding : public testing::TestWithParam<EncodingCase> {};

// A variable the channel reader reads, packed where the format packs nothing
// or with missing values marked otherwise than by -999, is never used raw:
// each channel gets the variable's line with NC_EBADTYPE and the line naming
// the file, printed by the reader or kept for SELA_INPUT_PRINT_OBS_LINES. The
// fill value -999 the format uses, a NaN fill (what the reader's own rule
// takes for missing) and an _Unsigned of "true" on values that are not
// negative, or "false", read as before.
TEST_P(SELA_INPUT_READ_OBS_Encoding, RefusedOrReadAsBefore)
{
    const EncodingCase &stCase = GetParam();
    InputWorkspace ws;
    ws.Copy("obs_valid", "data", cObs_Name);
    const ChannelRead stPlain = ReadAlone("B2");
    ASSERT_EQ(stPlain.iStatus, 0);
    const fs::path pFile = ws.Copy("obs_valid", "data", cObs_Name);
    AddAtt(pFile, stCase.stAtt);
    const auto iSum_Before = FileChecksum(pFile);

    const ChannelRead stGot = ReadAlone("B2");
    if (stCase.pcItem == nullptr) {
        ExpectSameRead(stGot, stPlain);
    } else {
        const std::vector<std::string> vWant = {
            ConsoleLine(cRoutine, WithCode(std::string("Problem in the reading of the variable ") + stCase.pcItem +
                                               " from the NetCDF file ",
                                           NC_EBADTYPE)),
            ConsoleLine(cRoutine, "File " + sPath + ": " + stCase.pcReason)};
        EXPECT_EQ(stGot.iStatus, 1);
        EXPECT_EQ(stGot.vLines, vWant);

        stSELA_OBS_FILE stFile;
        stSELA_OBS_LINES stLines;
        stSELA_OBS stObs;
        StdoutCapture quiet;
        EXPECT_EQ(SELA_INPUT_READ_OBS_FILE(cObs_Name, &stFile), 1);
        EXPECT_EQ(SELA_INPUT_READ_OBS_CHANNEL(&stFile, "B10", &stObs, &stLines), 1);
        EXPECT_TRUE(quiet.Take().empty());
        StdoutCapture capture;
        SELA_INPUT_PRINT_OBS_LINES(stLines);
        EXPECT_EQ(MaskedLines(capture.Take()), vWant);
    }
    EXPECT_EQ(FileChecksum(pFile), iSum_Before);
}

INSTANTIATE_TEST_SUITE_P(
    Attributes, SELA_INPUT_READ_OBS_Encoding,
    testing::Values(
        EncodingCase{"PackedRadiance", {"rad_obs_imgt", "scale_factor", NC_DOUBLE, 0.01}, "rad_obs_imgt",
                     "the variable rad_obs_imgt is packed (scale_factor), which the reader does not unpack for it: "
                     "not read"},
        EncodingCase{"ShiftedIrradiance", {"irr_obs", "add_offset", NC_DOUBLE, 1.0}, "irr_obs",
                     "the variable irr_obs is packed (add_offset), which the reader does not unpack for it: not read"},
        EncodingCase{"ScaledThreshold", {"moon_pix_thld", "scale_factor", NC_FLOAT, 2.0}, "moon_mask_thld",
                     "the variable moon_pix_thld is packed (scale_factor), which the reader does not unpack for it: "
                     "not read"},
        EncodingCase{"DCImagetteFillZero", {"dc_obs_imgt", "_FillValue", NC_INT, 0.0}, "dc_obs_imgt",
                     "the variable dc_obs_imgt marks missing values by its _FillValue, not by -999 as the reader "
                     "does: not read"},
        EncodingCase{"RadianceFillHuge", {"rad_obs_imgt", "_FillValue", NC_DOUBLE, 9.96921e36}, "rad_obs_imgt",
                     "the variable rad_obs_imgt marks missing values by its _FillValue, not by -999 as the reader "
                     "does: not read"},
        EncodingCase{"DCOffsetMissingValue", {"dc_obs_offset", "missing_value", NC_DOUBLE, -1.0}, "dc_obs_offset",
                     "the variable dc_obs_offset marks missing values by its missing_value, not by -999 as the "
                     "reader does: not read"},
        EncodingCase{"DCImagetteFillNinetyNine", {"dc_obs_imgt", "_FillValue", NC_INT, -999.0}, nullptr, ""},
        EncodingCase{"RadianceFillNinetyNine", {"rad_obs_imgt", "_FillValue", NC_DOUBLE, -999.0}, nullptr, ""},
        EncodingCase{"PixelCountMissingNinetyNine", {"moon_pix_num", "missing_value", NC_INT, -999.0}, nullptr, ""},
        EncodingCase{"IrradianceFillNaN", {"irr_obs", "_FillValue", NC_DOUBLE, NAN}, nullptr, ""},
        EncodingCase{"RadianceFillNaN", {"rad_obs_imgt", "_FillValue", NC_DOUBLE, NAN}, nullptr, ""},
        EncodingCase{"SolidAngleFillNaN", {"pix_solid_ang", "_FillValue", NC_DOUBLE, NAN}, nullptr, ""},
        EncodingCase{"OversamplingFillNaN", {"ovrsamp_fa", "_FillValue", NC_DOUBLE, NAN}, nullptr, ""},
        EncodingCase{"DCOffsetMissingNaN", {"dc_obs_offset", "missing_value", NC_DOUBLE, NAN}, nullptr, ""},
        EncodingCase{"ThresholdMissingNaN", {"moon_pix_thld", "missing_value", NC_FLOAT, NAN}, nullptr, ""},
        EncodingCase{"DCImagetteUnsigned", {"dc_obs_imgt", "_Unsigned", NC_CHAR, 0.0, "true"}, nullptr, ""},
        EncodingCase{"DCUnsignedCapitals", {"dc_obs", "_Unsigned", NC_CHAR, 0.0, "TRUE"}, nullptr, ""},
        EncodingCase{"PixelCountSigned", {"moon_pix_num", "_Unsigned", NC_CHAR, 0.0, "false"}, nullptr, ""},
        EncodingCase{"IrradianceUnsignedNumber", {"irr_obs", "_Unsigned", NC_INT, 1.0}, "irr_obs",
                     "the variable irr_obs has an _Unsigned attribute other than the text \"true\" or \"false\": "
                     "not read"}),
    [](const testing::TestParamInfo<EncodingCase> &info) { return std::string(info.param.pcName); });

namespace {

// What a channel of obs_decode reads as, with some of its attributes removed.
struct DecodeCase {
    const char *pcName;
    std::vector<std::pair<const char *, const char *>> vDelete;
    const char *pcChan;
    double dIrr, dDC, dOffDC;
    int iNumPix, iThld;
    std::vector<double> vRad, vDC;
};

inline void PrintTo(const DecodeCase &stCase, std::ostream *os) { *os << stCase.pcName; }

}  // namespace

class SELA_INPUT_READ_OBS_Decode : public testing::TestWithParam<DecodeCase> {};

// Values read as the file states them: doubles with their fractions, a
// negative value of an _Unsigned variable + 2^bits before it is unpacked
// (the -999 the variable declares as its fill stays the fill), and a value
// the file marks missing by its NaN fill as the reader's fill -999; the same
// through the record read a channel at a time.
TEST_P(SELA_INPUT_READ_OBS_Decode, ValuesAsTheFileStatesThem)
{
    const DecodeCase &stCase = GetParam();
    InputWorkspace ws;
    const fs::path pFile = ws.Copy("obs_decode", "data", cObs_Name);
    if (!stCase.vDelete.empty()) DeleteAtts(ws.Root() / pFile, stCase.vDelete);
    const auto iSum_Before = FileChecksum(pFile);

    const ChannelRead stRead = ReadAlone(stCase.pcChan);
    ASSERT_EQ(stRead.iStatus, 0);
    EXPECT_TRUE(stRead.vLines.empty());
    const stSELA_OBS &stObs = stRead.stObs;
    EXPECT_EQ(stObs.dIrr_OBS, stCase.dIrr);
    EXPECT_EQ(stObs.dDC_OBS, stCase.dDC);
    EXPECT_EQ(stObs.dOffDC_OBS, stCase.dOffDC);
    EXPECT_EQ(stObs.iNumPix_OBS, stCase.iNumPix);
    EXPECT_EQ(stObs.iThld_DC, stCase.iThld);
    EXPECT_EQ(stObs.pdImgt_Rad, stCase.vRad);
    EXPECT_EQ(stObs.pdImgt_DC, stCase.vDC);

    stSELA_OBS_FILE stFile;
    stFile.iGroup_Budget = 1;
    ChannelRead stGot;
    StdoutCapture capture;
    ASSERT_EQ(SELA_INPUT_READ_OBS_FILE(cObs_Name, &stFile), 0);
    stGot.iStatus = SELA_INPUT_READ_OBS_CHANNEL(&stFile, stCase.pcChan, &stGot.stObs);
    EXPECT_EQ(SELA_INPUT_CLOSE_OBS_FILE(&stFile), 0);
    stGot.vLines = MaskedLines(capture.Take());
    ExpectSameRead(stGot, stRead);
    EXPECT_EQ(FileChecksum(pFile), iSum_Before);
}

INSTANTIATE_TEST_SUITE_P(
    Files, SELA_INPUT_READ_OBS_Decode,
    testing::Values(
        DecodeCase{"B10", {}, "B10", 1.25, 15756.75, 65535.0, 255, 64, {0.5, 10.5, 100.5, 110.5},
                   {-999.0, 16384.0, 32767.0, 50.0}},
        DecodeCase{"B1", {}, "B1", -999.0, 7.5, 40.0, 12, -999, {-999.0, 11.5, 101.5, 111.5},
                   {0.5, 64.5, 65.0, 65.5}},
        DecodeCase{"B2", {}, "B2", 3.75, -999.0, 40000.0, 128, 70, {2.5, 12.5, 102.5, 112.5},
                   {32767.5, 1.5, 2.5, -999.0}},
        // Without its fill, -999 is a count of 64537 like any other.
        DecodeCase{"B10NoDCFill", {{"dc_obs_imgt", "_FillValue"}}, "B10", 1.25, 15756.75, 65535.0, 255, 64,
                   {0.5, 10.5, 100.5, 110.5}, {32268.5, 16384.0, 32767.0, 50.0}},
        DecodeCase{"B10Signed",
                   {{"dc_obs_imgt", "_Unsigned"}, {"dc_obs_offset", "_Unsigned"}, {"moon_pix_num", "_Unsigned"}},
                   "B10", 1.25, 15756.75, -1.0, -1, 64, {0.5, 10.5, 100.5, 110.5}, {-999.0, -16384.0, -1.0, 50.0}}),
    [](const testing::TestParamInfo<DecodeCase> &info) { return std::string(info.param.pcName); });

// A DC pixel stored as a double beyond an int's range is read as stored
// (obs_range: packed 1e12 at (3, 4) of B1, scale 2, offset 1).
TEST(SELA_INPUT_READ_OBS, DoubleDCPixelBeyondAnIntIsRead)
{
    InputWorkspace ws;
    ws.Copy("obs_range", "data", cObs_Name);
    const ChannelRead stRead = ReadAlone("B1");
    ASSERT_EQ(stRead.iStatus, 0);
    EXPECT_TRUE(stRead.vLines.empty());
    ASSERT_EQ(stRead.stObs.pdImgt_DC.size(), 20u);
    EXPECT_EQ(stRead.stObs.pdImgt_DC[19], 2e12 + 1.0);
    EXPECT_EQ(stRead.stObs.pdImgt_DC[18], 331.0 * 2.0 + 1.0);
}

// An _Unsigned threshold beyond an int's range fails its own channel only.
TEST(SELA_INPUT_READ_OBS, UnsignedThresholdOfAnotherChannel)
{
    InputWorkspace ws;
    const fs::path pFile = ws.Copy("obs_valid", "data", cObs_Name);
    Spoil(ws.Root() / pFile, "unsigned:moon_pix_thld=true;value:moon_pix_thld=-1");
    const ChannelRead stRead = ReadAlone("B1");
    ASSERT_EQ(stRead.iStatus, 0);
    EXPECT_TRUE(stRead.vLines.empty());
    EXPECT_EQ(stRead.stObs.iThld_DC, 60);
}

namespace {

struct LayoutCase {
    const char *pcName;
    const char *pcFixture;  // obs_layouts in another layout (tests/layouts.cmake)
};

inline void PrintTo(const LayoutCase &stCase, std::ostream *os) { *os << stCase.pcName; }

}  // namespace

class SELA_INPUT_READ_OBS_Layouts : public testing::TestWithParam<LayoutCase> {};

// The same observation stored in chunks of any shape, compressed or not, or
// along an unlimited "chan": every channel, asked for out of file order from
// one record, reads as from the contiguous file (values, status and lines),
// whether the imagettes are read whole, in groups of two channels or one by
// one.
TEST_P(SELA_INPUT_READ_OBS_Layouts, EveryChannelAsFromTheContiguousFile)
{
    const LayoutCase &stCase = GetParam();
    InputWorkspace ws;
    ws.Copy("obs_layouts", "data", cObs_Name);
    const char *const pcChans[] = {"B3", "B1", "B5", "B2", "B4", "B1"};
    std::vector<ChannelRead> vContiguous;
    for (const char *pcChan : pcChans) vContiguous.push_back(ReadAlone(pcChan));
    ASSERT_EQ(vContiguous[1].iStatus, 0);
    ASSERT_EQ(vContiguous[1].stObs.pdImgt_Rad.size(), 90u);
    EXPECT_EQ(vContiguous[1].stObs.pdImgt_Rad[89], 980.25);  // row 9, col 8 of B1
    EXPECT_EQ(vContiguous[3].stObs.pdImgt_DC[0], -999.0);    // the fill pixel of B2

    const fs::path pFile = ws.Copy(stCase.pcFixture, "data", cObs_Name);
    const auto iSum_Before = FileChecksum(pFile);
    for (const std::size_t iBudget : {iImgt_Group_Bytes, std::size_t{2 * 90 * sizeof(double)}, std::size_t{1}}) {
        SCOPED_TRACE(iBudget);
        stSELA_OBS_FILE stFile;
        stFile.iGroup_Budget = iBudget;
        {
            StdoutCapture capture;
            ASSERT_EQ(SELA_INPUT_READ_OBS_FILE(cObs_Name, &stFile), 0);
            EXPECT_TRUE(capture.Take().empty());
        }
        for (std::size_t i = 0; i < std::size(pcChans); i++) {
            SCOPED_TRACE(pcChans[i]);
            ChannelRead stRead;
            StdoutCapture round;
            stRead.iStatus = SELA_INPUT_READ_OBS_CHANNEL(&stFile, pcChans[i], &stRead.stObs);
            stRead.vLines = MaskedLines(round.Take());
            ExpectSameRead(stRead, vContiguous[i]);
            EXPECT_EQ(stRead.stObs.dDC_OBS, vContiguous[i].stObs.dDC_OBS);
            EXPECT_EQ(stRead.stObs.dOffDC_OBS, vContiguous[i].stObs.dOffDC_OBS);
            EXPECT_EQ(stRead.stObs.iNumPix_OBS, vContiguous[i].stObs.iNumPix_OBS);
            EXPECT_EQ(stRead.stObs.dPixSA_OBS, vContiguous[i].stObs.dPixSA_OBS);
            EXPECT_EQ(stRead.stObs.dOverSamp_OBS, vContiguous[i].stObs.dOverSamp_OBS);
        }
        EXPECT_EQ(SELA_INPUT_CLOSE_OBS_FILE(&stFile), 0);
    }
    EXPECT_EQ(FileChecksum(pFile), iSum_Before);
}

INSTANTIATE_TEST_SUITE_P(
    ChunkShapes, SELA_INPUT_READ_OBS_Layouts,
    testing::Values(LayoutCase{"OneChannel", "obs_layouts_one_channel"},
                    LayoutCase{"OneChannelCompressed", "obs_layouts_one_channel_deflate"},
                    LayoutCase{"Odd", "obs_layouts_odd"}, LayoutCase{"OddCompressed", "obs_layouts_odd_deflate"},
                    LayoutCase{"OneValue", "obs_layouts_one_value"},
                    LayoutCase{"OneValueCompressed", "obs_layouts_one_value_deflate"},
                    LayoutCase{"UnlimitedChan", "obs_layouts_unlimited"},
                    LayoutCase{"UnlimitedChanCompressed", "obs_layouts_unlimited_deflate"}),
    [](const testing::TestParamInfo<LayoutCase> &info) { return std::string(info.param.pcName); });

namespace {

// A count of this process's reads so far from /proc/self/io: pcFormat
// "syscr: %lld" for the read system calls, "rchar: %lld" for the bytes
// they read; -1 when the system does not say.
long long IoCount(const char *pcFormat)
{
    std::FILE *pFile = std::fopen("/proc/self/io", "r");
    if (pFile == nullptr) return -1;
    long long iCount = -1;
    char cLine[128];
    while (std::fgets(cLine, sizeof cLine, pFile) != nullptr)
        if (std::sscanf(cLine, pcFormat, &iCount) == 1) break;
    std::fclose(pFile);
    return iCount;
}

long long ReadCalls() { return IoCount("syscr: %lld"); }
long long BytesRead() { return IoCount("rchar: %lld"); }

// How WriteChunkedObs stores the imagettes: the channels a chunk of each
// spans (its rows and columns whole), and whether their values are written.
struct ChunkedObs {
    std::size_t iRad_Chunk_Chans = 1;
    std::size_t iDC_Chunk_Chans = 1;
    bool bImagettes = true;
};

// Writes an observation file of iChans channels (CA, CB, ...) of iSide x
// iSide pixels, every value set (but the imagettes' without
// stLayout.bImagettes), with both imagettes uncompressed in chunks of
// stLayout.
void WriteChunkedObs(const fs::path &pPath, std::size_t iChans, std::size_t iSide, const ChunkedObs &stLayout = {})
{
    int iNC_id = -1, iChan = -1, iStrlen = -1, iRow = -1, iCol = -1;
    ASSERT_EQ(nc_create(pPath.c_str(), NC_NETCDF4 | NC_CLOBBER, &iNC_id), NC_NOERR);
    ASSERT_EQ(nc_def_dim(iNC_id, "chan", iChans, &iChan), NC_NOERR);
    ASSERT_EQ(nc_def_dim(iNC_id, "chan_strlen", 4, &iStrlen), NC_NOERR);
    ASSERT_EQ(nc_def_dim(iNC_id, "row", iSide, &iRow), NC_NOERR);
    ASSERT_EQ(nc_def_dim(iNC_id, "col", iSide, &iCol), NC_NOERR);
    const int iNames_Dims[2] = {iChan, iStrlen};
    int iNames = -1, iRad = -1, iDC = -1;
    ASSERT_EQ(nc_def_var(iNC_id, "channel_name", NC_CHAR, 2, iNames_Dims, &iNames), NC_NOERR);
    std::vector<int> viValues;
    for (const char *pcVar : {"irr_obs", "dc_obs", "dc_obs_offset", "moon_pix_num", "pix_solid_ang", "ovrsamp_fa",
                              "moon_pix_thld"}) {
        int iVar = -1;
        ASSERT_EQ(nc_def_var(iNC_id, pcVar, NC_DOUBLE, 1, &iChan, &iVar), NC_NOERR);
        viValues.push_back(iVar);
    }
    const int iImgt_Dims[3] = {iRow, iCol, iChan};
    const std::size_t iRad_Chunk[3] = {iSide, iSide, stLayout.iRad_Chunk_Chans};
    const std::size_t iDC_Chunk[3] = {iSide, iSide, stLayout.iDC_Chunk_Chans};
    ASSERT_EQ(nc_def_var(iNC_id, "rad_obs_imgt", NC_DOUBLE, 3, iImgt_Dims, &iRad), NC_NOERR);
    ASSERT_EQ(nc_def_var(iNC_id, "dc_obs_imgt", NC_INT, 3, iImgt_Dims, &iDC), NC_NOERR);
    ASSERT_EQ(nc_def_var_chunking(iNC_id, iRad, NC_CHUNKED, iRad_Chunk), NC_NOERR);
    ASSERT_EQ(nc_def_var_chunking(iNC_id, iDC, NC_CHUNKED, iDC_Chunk), NC_NOERR);
    ASSERT_EQ(nc_enddef(iNC_id), NC_NOERR);
    std::string sNames(iChans * 4, '\0');
    for (std::size_t c = 0; c < iChans; c++) {
        sNames[4 * c] = 'C';
        sNames[4 * c + 1] = static_cast<char>('A' + c % 26);
        if (c >= 26) sNames[4 * c + 2] = static_cast<char>('0' + c / 26);
    }
    ASSERT_EQ(nc_put_var_text(iNC_id, iNames, sNames.data()), NC_NOERR);
    const std::vector<double> vOnes(iChans, 1.0);
    for (const int iVar : viValues) ASSERT_EQ(nc_put_var_double(iNC_id, iVar, vOnes.data()), NC_NOERR);
    if (!stLayout.bImagettes) {
        ASSERT_EQ(nc_close(iNC_id), NC_NOERR);
        return;
    }
    std::vector<double> vRad(iSide * iSide * iChans);
    std::vector<int> vDC(vRad.size());
    for (std::size_t k = 0; k < vRad.size(); k++) {
        vRad[k] = 0.5 * static_cast<double>(k);
        vDC[k] = static_cast<int>(k);
    }
    ASSERT_EQ(nc_put_var_double(iNC_id, iRad, vRad.data()), NC_NOERR);
    ASSERT_EQ(nc_put_var_int(iNC_id, iDC, vDC.data()), NC_NOERR);
    ASSERT_EQ(nc_close(iNC_id), NC_NOERR);
}

}  // namespace

// Imagettes in uncompressed chunks of one channel (8 channels of 64 x 64
// pixels, 65536 values): reading every channel takes a number of read
// system calls that does not grow with the number of values (each chunk
// read in one piece, not one call per value), and gives the values
// written.
TEST(SELA_INPUT_READ_OBS_FILE, OneChannelChunksAreReadInFewSystemCalls)
{
    InputWorkspace ws;
    const std::size_t iChans = 8, iSide = 64;
    WriteChunkedObs(ws.Root() / "data" / cObs_Name, iChans, iSide);
    if (ReadCalls() < 0) GTEST_SKIP() << "/proc/self/io gives no count of read calls";
    stSELA_OBS_FILE stFile;
    stSELA_OBS stObs;
    StdoutCapture capture;
    const long long iBefore = ReadCalls();
    ASSERT_EQ(SELA_INPUT_READ_OBS_FILE(cObs_Name, &stFile), 0);
    for (std::size_t c = 0; c < iChans; c++) {
        const std::string sChan = std::string("C") + static_cast<char>('A' + c);
        ASSERT_EQ(SELA_INPUT_READ_OBS_CHANNEL(&stFile, sChan, &stObs), 0) << sChan;
        ASSERT_EQ(stObs.pdImgt_Rad.size(), iSide * iSide);
        EXPECT_EQ(stObs.pdImgt_Rad[iSide * iSide - 1], 0.5 * static_cast<double>(iSide * iSide * iChans - iChans + c));
        EXPECT_EQ(stObs.pdImgt_DC[1], static_cast<double>(iChans + c));
    }
    EXPECT_EQ(SELA_INPUT_CLOSE_OBS_FILE(&stFile), 0);
    const long long iCalls = ReadCalls() - iBefore;
    EXPECT_TRUE(capture.Take().empty());
    // 16 chunks and the file's metadata: a few dozen calls; one call per
    // value would be 65536.
    EXPECT_LT(iCalls, 1000);
}

namespace {

struct ImgtRefusalCase {
    const char *pcName;
    const char *pcSpoil;  // see Spoil
    SELA_OBS_STEP eStep;
    std::string sMessage;  // the step's line
    std::string sReason;   // of the line naming the file
};

inline void PrintTo(const ImgtRefusalCase &stCase, std::ostream *os) { *os << stCase.pcName; }

const char cFirst_Name[] = "FIRST_20140513165320_L1.nc";

}  // namespace

class SELA_INPUT_READ_OBS_ImgtRefusal : public testing::TestWithParam<ImgtRefusalCase> {};

// A file refused at a DC imagette step (8 channels of 64 x 64 pixels in
// chunks of one channel), read by a record that has just read a file whose
// DC imagette spans every channel in one chunk: nothing of that file (chunk
// shape, cache, group) stays in the record, and every channel gets the
// step's lines and a radiance imagette of zeros without a byte of either
// imagette read.
TEST_P(SELA_INPUT_READ_OBS_ImgtRefusal, EveryChannelGetsItsLinesAndNoImagetteIsRead)
{
    const ImgtRefusalCase &stCase = GetParam();
    const std::size_t iChans = 8, iSide = 64;
    InputWorkspace ws;
    WriteChunkedObs(ws.Root() / "data" / cFirst_Name, iChans, iSide, {1, iChans, true});
    const fs::path pFile = ws.Root() / "data" / cObs_Name;
    WriteChunkedObs(pFile, iChans, iSide);
    Spoil(pFile, stCase.pcSpoil);
    if (BytesRead() < 0) GTEST_SKIP() << "/proc/self/io gives no count of bytes read";

    stSELA_OBS_FILE stFile;
    {
        stSELA_OBS stObs;
        StdoutCapture quiet;
        ASSERT_EQ(SELA_INPUT_READ_OBS_FILE(cFirst_Name, &stFile), 0);
        ASSERT_EQ(SELA_INPUT_READ_OBS_CHANNEL(&stFile, "CA", &stObs), 0);
        ASSERT_EQ(stFile.stImgt_DC.iChunk[2], iChans);
        EXPECT_EQ(SELA_INPUT_READ_OBS_FILE(cObs_Name, &stFile), 1);
        EXPECT_EQ(quiet.Take(), "");
    }
    EXPECT_EQ(stFile.eFailed, stCase.eStep);
    EXPECT_EQ(stFile.stImgt_DC.iChunk[2], 0u);
    EXPECT_EQ(stFile.stImgt_DC.iCache_Bytes, 0u);
    EXPECT_EQ(stFile.stImgt_DC.iGroup_Chans, 1u);

    std::vector<stSELA_OBS_LINES> vLines(iChans);
    std::vector<stSELA_OBS> vObs(iChans);
    const long long iBefore = BytesRead();
    for (std::size_t c = 0; c < iChans; c++) {
        const std::string sChan = std::string("C") + static_cast<char>('A' + c);
        EXPECT_EQ(SELA_INPUT_READ_OBS_CHANNEL(&stFile, sChan, &vObs[c], &vLines[c]), 1) << sChan;
    }
    const long long iBytes = BytesRead() - iBefore;
    // One channel of DC is 16 KiB, the radiance group 256 KiB.
    EXPECT_LT(iBytes, static_cast<long long>(iSide * iSide * sizeof(int)));

    const std::vector<std::string> vWant = {ConsoleLine(cRoutine, stCase.sMessage),
                                            ConsoleLine(cRoutine, FileNamed(sPath, stCase.sReason))};
    for (std::size_t c = 0; c < iChans; c++) {
        SCOPED_TRACE(c);
        StdoutCapture capture;
        SELA_INPUT_PRINT_OBS_LINES(vLines[c]);
        EXPECT_EQ(MaskedLines(capture.Take()), vWant);
        EXPECT_EQ(vObs[c].pdImgt_Rad, std::vector<double>(iSide * iSide, 0.0));
        EXPECT_TRUE(vObs[c].pdImgt_DC.empty());
        EXPECT_EQ(vObs[c].dIrr_OBS, 1.0);
    }
    EXPECT_EQ(SELA_INPUT_CLOSE_OBS_FILE(&stFile), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, SELA_INPUT_READ_OBS_ImgtRefusal,
    testing::Values(
        ImgtRefusalCase{"NoDcImagette", "var:dc_obs_imgt", SELA_OBS_STEP::DC_Imgt,
                        WithCode("Problem in the reading of the variable dc_obs_imgt" + sFrom, NC_ENOTVAR),
                        StatusReason(NC_ENOTVAR)},
        ImgtRefusalCase{"DcImagetteTwoScaleFactors", "two-scales:dc_obs_imgt", SELA_OBS_STEP::DC_Imgt_Scale,
                        WithCode("Problem in the reading of the variable dc_obs_imgt scale_factor attribute" + sFrom,
                                 NC_EEDGE),
                        "the attribute scale_factor of dc_obs_imgt holds 2 values: the reader needs one"},
        ImgtRefusalCase{"DcImagetteTwoOffsets", "two-offsets:dc_obs_imgt", SELA_OBS_STEP::DC_Imgt_Offset,
                        WithCode("Problem in the reading of the variable dc_obs_imgt add_offset attribute" + sFrom,
                                 NC_EEDGE),
                        "the attribute add_offset of dc_obs_imgt holds 2 values: the reader needs one"}),
    [](const testing::TestParamInfo<ImgtRefusalCase> &info) { return std::string(info.param.pcName); });

// A DC imagette in chunks of (512, 512, 96) beside radiances in chunks of
// one channel (nothing written): a group of whole DC chunks (96 MiB) beside
// the radiance group (16 MiB) is beyond the limit. The file is refused at
// the chunks' step with the line naming it and the chunks' shape; the
// refused group is never set nor allocated, and no channel reads an
// imagette.
TEST(SELA_INPUT_READ_OBS_FILE, DcChunksBeyondTheLimitAreNeverAllocated)
{
    InputWorkspace ws;
    WriteChunkedObs(ws.Root() / "data" / cObs_Name, 96, 512, {1, 96, false});
    const std::string sLine = ConsoleLine(
        cRoutine, "The chunks (512, 512, 96) of the variable dc_obs_imgt of the NetCDF file " + sPath +
                      " span 96 channels of 512 x 512 pixels: reading each chunk once takes 218103808 bytes of "
                      "imagettes, beyond the limit of 100663296");
    stSELA_OBS_FILE stFile;
    {
        StdoutCapture quiet;
        EXPECT_EQ(SELA_INPUT_READ_OBS_FILE(cObs_Name, &stFile), 1);
        EXPECT_EQ(quiet.Take(), "");
    }
    EXPECT_EQ(stFile.eFailed, SELA_OBS_STEP::Chunks);
    EXPECT_EQ(stFile.stImgt_DC.iGroup_Chans, 1u);
    for (const char *pcChan : {"CA", "CZ", "CA3"}) {
        SCOPED_TRACE(pcChan);
        stSELA_OBS stObs;
        StdoutCapture capture;
        EXPECT_EQ(SELA_INPUT_READ_OBS_CHANNEL(&stFile, pcChan, &stObs), 1);
        EXPECT_EQ(MaskedLines(capture.Take()), std::vector<std::string>{sLine});
        EXPECT_EQ(stObs.pdImgt_Rad.size(), 512u * 512u);
        EXPECT_TRUE(stObs.pdImgt_DC.empty());
        EXPECT_EQ(stFile.stImgt_Rad.vGroup.capacity(), 0u);
        EXPECT_EQ(stFile.stImgt_DC.vGroup.capacity(), 0u);
    }
    EXPECT_EQ(SELA_INPUT_CLOSE_OBS_FILE(&stFile), 0);
}

// A record that reads a file whose DC imagette spans its 8 channels in one
// chunk, then a file whose radiance imagette does (groups of one channel
// otherwise): the second file's values, and the DC group's storage given
// back, so that the two groups together never hold more than one file's.
TEST(SELA_INPUT_READ_OBS_FILE, GroupsOfAnEarlierFileAreGivenBack)
{
    const std::size_t iChans = 8, iSide = 16;
    InputWorkspace ws;
    WriteChunkedObs(ws.Root() / "data" / cFirst_Name, iChans, iSide, {1, iChans, true});
    WriteChunkedObs(ws.Root() / "data" / cObs_Name, iChans, iSide, {iChans, 1, true});
    stSELA_OBS_FILE stFile;
    stFile.iGroup_Budget = 1;
    StdoutCapture quiet;
    for (const char *pcName : {cFirst_Name, cObs_Name}) {
        SCOPED_TRACE(pcName);
        ASSERT_EQ(SELA_INPUT_READ_OBS_FILE(pcName, &stFile), 0);
        for (std::size_t c = 0; c < iChans; c++) {
            stSELA_OBS stObs;
            const std::string sChan = std::string("C") + static_cast<char>('A' + c);
            ASSERT_EQ(SELA_INPUT_READ_OBS_CHANNEL(&stFile, sChan, &stObs), 0) << sChan;
            EXPECT_EQ(stObs.pdImgt_DC[1], static_cast<double>(iChans + c));
        }
    }
    EXPECT_EQ(stFile.stImgt_Rad.vGroup.size(), iSide * iSide * iChans);
    EXPECT_EQ(stFile.stImgt_DC.vGroup.capacity(), 0u);
    EXPECT_EQ(SELA_INPUT_CLOSE_OBS_FILE(&stFile), 0);
    EXPECT_EQ(quiet.Take(), "");
}
