// Time-and-position reader of the lunar observation files: values, calendar
// texts from the file name, and every failure path with its status.
#include <gtest/gtest.h>
#include <netcdf.h>

#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "SELA_INIT_STRUCT.h"
#include "SELA_INPUT.h"
#include "SELA_NCDF_GUARD.h"
#include "console_capture.h"
#include "input_workspace.h"

using sela_test::ConsoleLine;
using sela_test::FileChecksum;
using sela_test::FileNamed;
using sela_test::InputWorkspace;
using sela_test::MaskedLines;
using sela_test::StatusReason;
using sela_test::StdoutCapture;
using sela_test::WithCode;
namespace fs = std::filesystem;

namespace {

const char cRoutine[] = "SELA_INPUT_READ_ROLO_INPUTS";
const char cObs_Name[] = "XYZ1_20140513165320_L1.nc";

void ExpectInitial(const stROLO_INPUTS &stIn)
{
    EXPECT_EQ(stIn.dEpoch_Time, -999.0);
    EXPECT_EQ(stIn.dX_Sat, -999.0);
    EXPECT_EQ(stIn.dY_Sat, -999.0);
    EXPECT_EQ(stIn.dZ_Sat, -999.0);
    EXPECT_TRUE(stIn.pcEpoch_Calend.empty());
    EXPECT_TRUE(stIn.pcRef_Frame.empty());
}

}  // namespace

class SELA_INPUT_READ_ROLO_INPUTS_Kinds : public testing::TestWithParam<const char *> {};

TEST_P(SELA_INPUT_READ_ROLO_INPUTS_Kinds, ReadsTimePositionAndFrame)
{
    InputWorkspace ws;
    const fs::path pFile = ws.Copy(GetParam(), "data", cObs_Name);
    const auto iSum_Before = FileChecksum(pFile);
    stROLO_INPUTS stIn;
    SELA_INIT_STRUCT_ROLO_INPUTS(&stIn);
    StdoutCapture capture;
    ASSERT_EQ(SELA_INPUT_READ_ROLO_INPUTS(cObs_Name, &stIn), 0);
    EXPECT_TRUE(capture.Take().empty());
    EXPECT_EQ(stIn.dEpoch_Time, 1.4e9);
    EXPECT_EQ(stIn.pcEpoch_Calend, "2014-05-13T16:53:20");
    EXPECT_EQ(stIn.dX_Sat, 1000.0);  // the fourth element, 4.0, is not read
    EXPECT_EQ(stIn.dY_Sat, 2000.0);
    EXPECT_EQ(stIn.dZ_Sat, 3000.0);
    // Classic: "J2000" then NUL padding; netCDF-4: "J2000" fills the dimension.
    EXPECT_EQ(stIn.pcRef_Frame, "J2000");
    EXPECT_EQ(FileChecksum(pFile), iSum_Before);
}

// An int "date" holds whole seconds exactly; big-endian variables read as
// the machine's own.
INSTANTIATE_TEST_SUITE_P(FileKinds, SELA_INPUT_READ_ROLO_INPUTS_Kinds,
                         testing::Values("obs_valid", "obs_valid_nc4", "obs_valid_64bit", "obs_valid_cdf5",
                                         "obs_valid_rec", "obs_date_int", "obs_valid_big"));

struct NameCase {
    const char *pcFile;
    const char *pcCalend;  // nullptr: the name is refused
};

inline void PrintTo(const NameCase &stCase, std::ostream *os) { *os << stCase.pcFile; }

class SELA_INPUT_READ_ROLO_INPUTS_Names : public testing::TestWithParam<NameCase> {};

TEST_P(SELA_INPUT_READ_ROLO_INPUTS_Names, CalendarTextFromTheName)
{
    const NameCase &stCase = GetParam();
    InputWorkspace ws;
    ws.Copy("obs_valid", "data", stCase.pcFile);
    stROLO_INPUTS stIn;
    SELA_INIT_STRUCT_ROLO_INPUTS(&stIn);
    StdoutCapture capture;
    const int iStatus = SELA_INPUT_READ_ROLO_INPUTS(stCase.pcFile, &stIn);
    const std::vector<std::string> vLines = MaskedLines(capture.Take());
    if (stCase.pcCalend != nullptr) {
        EXPECT_EQ(iStatus, 0);
        EXPECT_TRUE(vLines.empty());
        EXPECT_EQ(stIn.pcEpoch_Calend, stCase.pcCalend);
        EXPECT_EQ(stIn.dEpoch_Time, 1.4e9);  // the name's time is not compared with "date"
    } else {
        EXPECT_EQ(iStatus, 1);
        EXPECT_EQ(vLines, std::vector<std::string>{ConsoleLine(
                              cRoutine, std::string("The lunar observation file name has no YYYYMMDDhhmmss_ time: ") +
                                            stCase.pcFile)});
        ExpectInitial(stIn);
    }
}

INSTANTIATE_TEST_SUITE_P(
    FileName, SELA_INPUT_READ_ROLO_INPUTS_Names,
    testing::Values(NameCase{"XYZ1_20140513165320_L1_v2.nc", "4051-31-65T32:0_:L1"},
                    NameCase{"XYZ1_2014AB13165320_L1.nc", "2014-AB-13T16:53:20"},
                    NameCase{"XYZ1_19991231235959_L1.nc", "1999-12-31T23:59:59"},
                    NameCase{"20140513165320_L1.nc", "2014-05-13T16:53:20"},
                    NameCase{"2014051316532_L1.nc", nullptr},
                    NameCase{"XYZ1-20140513165320.nc", nullptr},
                    NameCase{"_20140513165320.nc", nullptr}));

struct FailCase {
    const char *pcName;
    const char *pcFixture;  // nullptr: no file; "" : a text file; "header:"/"short:" + fixture: cut short
    std::string sMessage;
    bool bAny_Code = false;  // the library's code for a damaged file is not pinned
    // The reason in the line that names the file after the failure line
    // (with bAny_Code, any reason: give ""); nullptr: the text of the
    // status that ends sMessage.
    const char *pcReason = nullptr;
};

inline void PrintTo(const FailCase &stCase, std::ostream *os) { *os << stCase.pcName; }

class SELA_INPUT_READ_ROLO_INPUTS_Failures : public testing::TestWithParam<FailCase> {};

TEST_P(SELA_INPUT_READ_ROLO_INPUTS_Failures, OneMessageAndTheRecordUntouched)
{
    const FailCase &stCase = GetParam();
    InputWorkspace ws;
    const fs::path pFile = fs::path("data") / cObs_Name;
    const std::string sFixture = (stCase.pcFixture != nullptr) ? stCase.pcFixture : "";
    if (sFixture == "magic")
        ws.Write(pFile.string(), "CDF\001 and nothing of a header\n");
    else if (sFixture.starts_with("truncated:"))
        ws.CopyTruncated(sFixture.substr(10), "data", cObs_Name, 700);
    else if (!ws.PlaceCut(sFixture, "data", cObs_Name))
        ws.Place(stCase.pcFixture, "data", cObs_Name, "date,sat_pos\n1.4e9,1000,2000,3000\n");
    const auto iSum_Before = FileChecksum(pFile);

    stROLO_INPUTS stIn;
    SELA_INIT_STRUCT_ROLO_INPUTS(&stIn);
    StdoutCapture capture;
    EXPECT_EQ(SELA_INPUT_READ_ROLO_INPUTS(cObs_Name, &stIn), 1);
    const std::vector<std::string> vLines = MaskedLines(capture.Take());
    const std::string &sMessage = stCase.sMessage;
    const std::string sNamed =
        FileNamed("./data/" + std::string(cObs_Name),
                  stCase.pcReason != nullptr ? std::string(stCase.pcReason)
                                             : StatusReason(std::stoi(sMessage.substr(sMessage.size() - 4))));
    if (stCase.bAny_Code) {
        ASSERT_EQ(vLines.size(), 2u);
        const std::size_t iHead = 57 + stCase.sMessage.size();  // time, routine, message
        EXPECT_EQ(vLines[0].substr(0, iHead), ConsoleLine(cRoutine, stCase.sMessage).substr(0, iHead));
        const std::size_t iNamed = 57 + sNamed.size();
        EXPECT_EQ(vLines[1].substr(0, iNamed), ConsoleLine(cRoutine, sNamed).substr(0, iNamed));
    } else {
        EXPECT_EQ(vLines, (std::vector<std::string>{ConsoleLine(cRoutine, stCase.sMessage),
                                                    ConsoleLine(cRoutine, sNamed)}));
    }
    ExpectInitial(stIn);
    EXPECT_EQ(FileChecksum(pFile), iSum_Before);
}

const std::string sOpen = "Problem in the opening of the NetCDF file ";
const std::string sDate = "Problem in the reading of the variable time_imgt from the NetCDF file ";
const std::string sPos = "Problem in the reading of the variable sat_pos from the NetCDF file ";
const std::string sStrlen = "Problem in the reading of the variable satref_strlen from the NetCDF file ";
const std::string sRef = "Problem in the reading of the variable satpos_ref from the NetCDF file ";
const char sNot_Netcdf[] = "NetCDF: Unknown file format (status -51)";
const char sTruncated[] = "NetCDF: File likely truncated or possibly corrupted (status -64)";

// A classic-format file cut short, refused at its opening.
FailCase CutShort(const char *pcName, const char *pcFixture)
{
    return FailCase{pcName, pcFixture, WithCode(sOpen, NC_ETRUNC), false, sTruncated};
}

INSTANTIATE_TEST_SUITE_P(
    Failure, SELA_INPUT_READ_ROLO_INPUTS_Failures,
    testing::Values(FailCase{"MissingFile", nullptr, WithCode(sOpen, 2), false, "No such file or directory"},
                    FailCase{"NotNetcdf", "", WithCode(sOpen, NC_ENOTNC), false, sNot_Netcdf},
                    FailCase{"MissingDate", "obs_no_date", WithCode(sDate, -49)},
                    FailCase{"DateOfThreeValues", "obs_date3", WithCode(sDate, NC_EEDGE)},
                    FailCase{"SatPosOfTwoElements", "obs_sat_pos2", WithCode(sPos, NC_EEDGE)},
                    FailCase{"SatPosOfTwoDimensions", "obs_sat_pos_2d", WithCode(sPos, NC_EBADDIM)},
                    FailCase{"SatPosOfCharacters", "obs_sat_pos_text", WithCode(sPos, NC_EBADTYPE)},
                    // Packed values would be used as stored: refused, the file named.
                    FailCase{"PackedSatPos", "obs_sat_pos_packed", WithCode(sPos, NC_EBADTYPE), false,
                             "the variable sat_pos is packed (scale_factor), which the reader does not unpack "
                             "for it: not read"},
                    FailCase{"PackedDate", "obs_date_packed", WithCode(sDate, NC_EBADTYPE), false,
                             "the variable date is packed (add_offset), which the reader does not unpack for "
                             "it: not read"},
                    // A type that cannot hold a time in seconds exactly, even
                    // where this value fits (1.4e9 is exact in float).
                    FailCase{"FloatDate", "obs_date_float", WithCode(sDate, NC_EBADTYPE), false,
                             "date is float: a time in seconds since 1970 needs double or a 32/64-bit integer"},
                    FailCase{"ShortDate", "obs_date_short", WithCode(sDate, NC_EBADTYPE), false,
                             "date is short: a time in seconds since 1970 needs double or a 32/64-bit integer"},
                    FailCase{"MissingFrameDimension", "obs_no_strlen_dim", WithCode(sStrlen, -46)},
                    FailCase{"NumericFrame", "obs_frame_numeric", WithCode(sRef, NC_EBADTYPE)},
                    FailCase{"AnSrfFile", "srf_valid", WithCode(sDate, -49)},
                    FailCase{"HeaderMagicOnly", "magic", sOpen, true, ""},
                    FailCase{"TruncatedClassic", "truncated:obs_valid", sOpen, true, ""},
                    FailCase{"TruncatedNetcdf4", "truncated:obs_valid_nc4", sOpen, true, ""},
                    // Classic-format files cut after their header or one byte
                    // short of their data: the library would read zeros.
                    CutShort("ClassicHeaderOnly", "header:obs_valid"),
                    CutShort("ClassicOneByteShort", "short:obs_valid"),
                    CutShort("Offset64HeaderOnly", "header:obs_valid_64bit"),
                    CutShort("Offset64OneByteShort", "short:obs_valid_64bit"),
                    CutShort("Data64HeaderOnly", "header:obs_valid_cdf5"),
                    CutShort("Data64OneByteShort", "short:obs_valid_cdf5"),
                    CutShort("RecordsHeaderOnly", "header:obs_valid_rec"),
                    CutShort("RecordsOneByteShort", "short:obs_valid_rec")),
    [](const testing::TestParamInfo<FailCase> &info) { return std::string(info.param.pcName); });

// The guard every reader opens its file with: a second Open or Create closes
// the dataset it holds instead of losing its id (the library may give the
// freed id to the next dataset, but never keeps the first file under it).
TEST(NcDataset, OpeningAgainClosesTheDatasetHeld)
{
    InputWorkspace ws;
    const fs::path pFirst = ws.Root() / ws.Copy("obs_valid", "data", cObs_Name);
    const fs::path pSecond = ws.Root() / ws.Copy("obs_valid_64bit", "data", "second.nc");
    const auto PathOf = [](int iId) {
        std::size_t iLength = 0;
        if (nc_inq_path(iId, &iLength, nullptr) != NC_NOERR) return std::string("(closed)");
        std::string sPath(iLength + 1, '\0');
        nc_inq_path(iId, nullptr, sPath.data());
        sPath.resize(iLength);
        return sPath;
    };
    NcDataset stNC;
    ASSERT_EQ(stNC.Open(pFirst.string(), NC_NOWRITE), NC_NOERR);
    const int iFirst = stNC.Id();
    ASSERT_EQ(PathOf(iFirst), pFirst.string());
    ASSERT_EQ(stNC.Open(pSecond.string(), NC_NOWRITE), NC_NOERR);
    EXPECT_NE(PathOf(iFirst), pFirst.string());
    EXPECT_EQ(PathOf(stNC.Id()), pSecond.string());
    const int iSecond = stNC.Id();
    ASSERT_EQ(stNC.Create((ws.Root() / "new.nc").string(), NC_CLOBBER), NC_NOERR);
    EXPECT_NE(PathOf(iSecond), pSecond.string());
    EXPECT_EQ(stNC.Close(), NC_NOERR);
}
