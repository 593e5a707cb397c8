// Time-and-position reader of the lunar observation files: values, calendar
// texts from the file name, and every failure path with its status.
#include <gtest/gtest.h>
#include <netcdf.h>

#include <cstdio>
#include <cstdlib>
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

// Tests the routine that reads a lunar observation file's time, satellite position and reference
// frame into an stROLO_INPUTS record. Each test places a file under data in a fresh
// InputWorkspace, initialises the record with SELA_INIT_STRUCT_ROLO_INPUTS, and captures stdout
// around the read. On success the status is 0, nothing is printed and the fields hold the expected
// values. On failure the status is 1, there are exactly two console lines (the failure, then the
// file named with a reason), and the record keeps its initial values. Each test that places a file
// also checks its checksum afterwards, so a read never changes the file.
const char cRoutine[] = "SELA_INPUT_READ_ROLO_INPUTS";
// Every file-based test places its file under this one name, so the calendar text from the name is
// 2014-05-13T16:53:20 wherever the name is not the case under test.
const char cObs_Name[] = "XYZ1_20140513165320_L1.nc";

// Checks the record still holds what the init routine leaves: -999 for the time and the three
// coordinates, and empty strings for the calendar text and the frame. A refused read must leave
// all six untouched.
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

// The parameter is a fixture name, copied under the fixed observation name so that only the file's
// format or encoding varies.
class SELA_INPUT_READ_ROLO_INPUTS_Kinds : public testing::TestWithParam<const char *> {};

TEST_P(SELA_INPUT_READ_ROLO_INPUTS_Kinds, ReadsTimePositionAndFrame)
{
    InputWorkspace ws;
    const fs::path pFile = ws.Copy(GetParam(), "data", cObs_Name);
    const auto iSum_Before = FileChecksum(pFile);
    stROLO_INPUTS stIn;
    SELA_INIT_STRUCT_ROLO_INPUTS(&stIn);
    StdoutCapture capture;
    // ASSERT rather than EXPECT, so a failed read stops before the field checks report meaningless
    // values.
    ASSERT_EQ(SELA_INPUT_READ_ROLO_INPUTS(cObs_Name, &stIn), 0);
    // A successful read prints nothing at all.
    EXPECT_TRUE(capture.Take().empty());
    EXPECT_EQ(stIn.dEpoch_Time, 1.4e9);
    EXPECT_EQ(stIn.pcEpoch_Calend, "2014-05-13T16:53:20");
    EXPECT_EQ(stIn.dX_Sat, 1000.0);  // the fourth element, 4.0, is not read
    EXPECT_EQ(stIn.dY_Sat, 2000.0);
    EXPECT_EQ(stIn.dZ_Sat, 3000.0);
    // Classic: "J2000" then NUL padding; netCDF-4: "J2000" fills the dimension.
    EXPECT_EQ(stIn.pcRef_Frame, "J2000");
    // The reader must not modify the file: its checksum after the read equals the checksum before.
    EXPECT_EQ(FileChecksum(pFile), iSum_Before);
}

// An int "date" holds whole seconds exactly; big-endian variables read as
// the machine's own.
INSTANTIATE_TEST_SUITE_P(FileKinds, SELA_INPUT_READ_ROLO_INPUTS_Kinds,
                         testing::Values("obs_valid", "obs_valid_nc4", "obs_valid_64bit", "obs_valid_cdf5",
                                         "obs_valid_rec", "obs_date_int", "obs_valid_big"));

// One file name and the calendar text expected from it.
struct NameCase {
    const char *pcFile;
    const char *pcCalend;  // nullptr: the name is refused
};

// Lets gtest show the file name in test output instead of the struct's raw bytes.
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
    // The status is kept rather than asserted, because the expected status depends on whether
    // pcCalend is null.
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
        // A refused name leaves the whole record at its initial values, time included, even though
        // the file's data is valid.
        ExpectInitial(stIn);
    }
}

// The cases pin the rule: the calendar text is built from the fourteen characters before the last
// underscore, with no digit check. For XYZ1_20140513165320_L1_v2.nc those are 40513165320_L1,
// giving 4051-31-65T32:0_:L1. Thirteen characters (2014051316532_L1.nc), no underscore, or an
// underscore at the start are refused.
INSTANTIATE_TEST_SUITE_P(
    FileName, SELA_INPUT_READ_ROLO_INPUTS_Names,
    testing::Values(NameCase{"XYZ1_20140513165320_L1_v2.nc", "4051-31-65T32:0_:L1"},
                    NameCase{"XYZ1_2014AB13165320_L1.nc", "2014-AB-13T16:53:20"},
                    NameCase{"XYZ1_19991231235959_L1.nc", "1999-12-31T23:59:59"},
                    NameCase{"20140513165320_L1.nc", "2014-05-13T16:53:20"},
                    NameCase{"2014051316532_L1.nc", nullptr},
                    NameCase{"XYZ1-20140513165320.nc", nullptr},
                    NameCase{"_20140513165320.nc", nullptr}));

// One failing read: the file to place, the first console line expected, and the reason in the
// second line.
struct FailCase {
    const char *pcName;
    // The special fixture "magic" and the prefix "truncated:" are also recognised by the test
    // body.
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
    // The reader receives only the bare name, and the line naming the file shows it as ./data/
    // followed by that name.
    const fs::path pFile = fs::path("data") / cObs_Name;
    const std::string sFixture = (stCase.pcFixture != nullptr) ? stCase.pcFixture : "";
    // "magic" writes only a header's first four bytes and then text, so the file starts like a
    // classic netCDF file but has no header.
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
    // EXPECT rather than ASSERT, so the console lines and the record are still checked when the
    // status is wrong.
    EXPECT_EQ(SELA_INPUT_READ_ROLO_INPUTS(cObs_Name, &stIn), 1);
    const std::vector<std::string> vLines = MaskedLines(capture.Take());
    const std::string &sMessage = stCase.sMessage;
    // When no reason is given, the status number is parsed from the last four characters of
    // sMessage. std::stoi stops at the first non-digit, so a trailing character after the number
    // there is ignored.
    const std::string sNamed =
        FileNamed("./data/" + std::string(cObs_Name),
                  stCase.pcReason != nullptr ? std::string(stCase.pcReason)
                                             : StatusReason(std::stoi(sMessage.substr(sMessage.size() - 4))));
    // With a damaged file the library's status is not pinned, so each line is compared only up to
    // the end of the fixed text.
    if (stCase.bAny_Code) {
        // ASSERT before indexing, so vLines[1] is never read from a shorter vector.
        ASSERT_EQ(vLines.size(), 2u);
        const std::size_t iHead = 57 + stCase.sMessage.size();  // time, routine, message
        EXPECT_EQ(vLines[0].substr(0, iHead), ConsoleLine(cRoutine, stCase.sMessage).substr(0, iHead));
        const std::size_t iNamed = 57 + sNamed.size();
        EXPECT_EQ(vLines[1].substr(0, iNamed), ConsoleLine(cRoutine, sNamed).substr(0, iNamed));
    } else {
        // Otherwise the two lines must match exactly and there must be no others.
        EXPECT_EQ(vLines, (std::vector<std::string>{ConsoleLine(cRoutine, stCase.sMessage),
                                                    ConsoleLine(cRoutine, sNamed)}));
    }
    ExpectInitial(stIn);
    EXPECT_EQ(FileChecksum(pFile), iSum_Before);
}

// Fixed texts that the reader prints before the status code for each step that can fail.
const std::string sOpen = "Problem in the opening of the NetCDF file ";
const std::string sDate = "Problem in the reading of the variable time_imgt from the NetCDF file ";
const std::string sPos = "Problem in the reading of the variable sat_pos from the NetCDF file ";
const std::string sStrlen = "Problem in the reading of the variable satref_strlen from the NetCDF file ";
const std::string sRef = "Problem in the reading of the variable satpos_ref from the NetCDF file ";
// The reasons that the second line gives for a file that is not netCDF and for a file cut short.
const char sNot_Netcdf[] = "NetCDF: Unknown file format (status -51)";
const char sTruncated[] = "NetCDF: File likely truncated or possibly corrupted (status -64)";

// A classic-format file cut short, refused at its opening.
FailCase CutShort(const char *pcName, const char *pcFixture)
{
    // The exact code and reason are pinned here, unlike the "truncated:" cases, which accept any
    // code.
    return FailCase{pcName, pcFixture, WithCode(sOpen, NC_ETRUNC), false, sTruncated};
}

// The name generator uses pcName, so each case runs under a readable test name rather than an
// index.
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
    // Two different files are used so that the path reported for a dataset id shows which file it
    // refers to.
    InputWorkspace ws;
    const fs::path pFirst = ws.Root() / ws.Copy("obs_valid", "data", cObs_Name);
    const fs::path pSecond = ws.Root() / ws.Copy("obs_valid_64bit", "data", "second.nc");
    // Returns the path the library holds for an id, or "(closed)" when the id is no longer valid.
    // The first call gets the length, the second fills a buffer one byte longer for the
    // terminating NUL, and the resize then drops that NUL.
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
    // After the second Open, the first id either no longer resolves or has been reused for the
    // second file, so it must not still give the first path.
    EXPECT_NE(PathOf(iFirst), pFirst.string());
    EXPECT_EQ(PathOf(stNC.Id()), pSecond.string());
    const int iSecond = stNC.Id();
    // Create must also close the dataset already held before it makes the new file.
    ASSERT_EQ(stNC.Create((ws.Root() / "new.nc").string(), NC_CLOBBER), NC_NOERR);
    EXPECT_NE(PathOf(iSecond), pSecond.string());
    EXPECT_EQ(stNC.Close(), NC_NOERR);
}

// A time and a position as users' tools write them: each case's file is
// written by ncgen at test time (netCDF-4) from its declarations and values.
struct UnitCase {
    const char *pcName;
    const char *pcDate_Type = "double";
    const char *pcDate_Atts = "";  // CDL attribute lines of date
    const char *pcDate = "1.4e9";
    const char *pcPos_Type = "double";
    const char *pcPos_Atts = "";
    const char *pcPos = "1000, 2000, 3000";
    // A tolerance of 0 makes EXPECT_NEAR demand exact equality.
    double dDate = 1.4e9;  // expected, within dTolerance (0: exactly)
    double dPos[3] = {1000.0, 2000.0, 3000.0};
    double dTolerance = 0.0;
    const char *pcReason = nullptr;  // a refusal: the reason of the line naming the file
    // Picks which fixed message leads the refusal; the status in that line is always NC_EBADTYPE.
    bool bPos_Refused = false;       // the refusal is sat_pos's (else date's)
};

inline void PrintTo(const UnitCase &stCase, std::ostream *os) { *os << stCase.pcName; }

class SELA_INPUT_READ_ROLO_INPUTS_Units : public testing::TestWithParam<UnitCase> {};

TEST_P(SELA_INPUT_READ_ROLO_INPUTS_Units, ConvertedToSecondsAndKilometresOrRefused)
{
    // Builds CDL for a file with date, a three-element sat_pos and an eight-character sat_pos_ref
    // set to J2000. Each attribute string is inserted as its own lines after its variable.
    const UnitCase &c = GetParam();
    InputWorkspace ws;
    const std::string sCdl = std::string("netcdf units {\ndimensions:\n\tpos = 3 ;\n\tsat_ref_strlen = 8 ;\n") +
                             "variables:\n\t" + c.pcDate_Type + " date ;\n" + c.pcDate_Atts + "\n\t" + c.pcPos_Type +
                             " sat_pos(pos) ;\n" + c.pcPos_Atts + "\n\tchar sat_pos_ref(sat_ref_strlen) ;\n" +
                             "data:\n date = " + c.pcDate + " ;\n sat_pos = " + c.pcPos +
                             " ;\n sat_pos_ref = \"J2000\" ;\n}\n";
    ws.Write("units.cdl", sCdl);
    const fs::path pFile = fs::path("data") / cObs_Name;
    // The child process writes to the same stdout, so buffered output is flushed first and cannot
    // appear after the child's output.
    std::fflush(stdout);
    // If ncgen fails, the generated CDL is printed with the failure.
    ASSERT_EQ(std::system(("ncgen -k nc4 -o '" + (ws.Root() / pFile).string() + "' units.cdl").c_str()), 0) << sCdl;
    const auto iSum_Before = FileChecksum(pFile);

    stROLO_INPUTS stIn;
    SELA_INIT_STRUCT_ROLO_INPUTS(&stIn);
    StdoutCapture capture;
    const int iStatus = SELA_INPUT_READ_ROLO_INPUTS(cObs_Name, &stIn);
    const std::vector<std::string> vLines = MaskedLines(capture.Take());
    if (c.pcReason == nullptr) {
        EXPECT_EQ(iStatus, 0);
        // gtest evaluates the streamed message only when the check fails, so front() is called
        // only when vLines is not empty.
        EXPECT_TRUE(vLines.empty()) << vLines.front();
        EXPECT_NEAR(stIn.dEpoch_Time, c.dDate, c.dTolerance);
        EXPECT_NEAR(stIn.dX_Sat, c.dPos[0], c.dTolerance);
        EXPECT_NEAR(stIn.dY_Sat, c.dPos[1], c.dTolerance);
        EXPECT_NEAR(stIn.dZ_Sat, c.dPos[2], c.dTolerance);
    } else {
        EXPECT_EQ(iStatus, 1);
        EXPECT_EQ(vLines, (std::vector<std::string>{
                              ConsoleLine(cRoutine, WithCode(c.bPos_Refused ? sPos : sDate, NC_EBADTYPE)),
                              ConsoleLine(cRoutine, FileNamed("./data/" + std::string(cObs_Name), c.pcReason))}));
        ExpectInitial(stIn);
    }
    EXPECT_EQ(FileChecksum(pFile), iSum_Before);
}

// Times: 2024-01-20T06:11:45Z is 1705731105 s, 2000-01-01 946684800 s.
INSTANTIATE_TEST_SUITE_P(
    Units, SELA_INPUT_READ_ROLO_INPUTS_Units,
    testing::Values(
        // The demo's own units and no units: the values exactly as stored.
        UnitCase{.pcName = "FormatUnits",
                 .pcDate_Atts = "\t\tdate:units = \"seconds since 1970-01-01T00:00:00Z\" ;",
                 .pcDate = "1400000000.123456789",
                 .pcPos_Atts = "\t\tsat_pos:units = \"km\" ;",
                 .pcPos = "1000.1234567891234, 2000, 3000",
                 .dDate = 1400000000.123456789,
                 .dPos = {1000.1234567891234, 2000.0, 3000.0}},
        UnitCase{.pcName = "SecondsSince1970Utc",
                 .pcDate_Atts = "\t\tdate:units = \"seconds since 1970-01-01 00:00:00 UTC\" ;"},
        UnitCase{.pcName = "NoUnitsInt64", .pcDate_Type = "int64", .pcDate = "1400000000"},
        // xarray's encodings of a time.
        UnitCase{.pcName = "DaysSinceDouble",
                 .pcDate_Atts = "\t\tdate:units = \"days since 2024-01-20 06:11:45\" ;",
                 .pcDate = "0.5",
                 .dDate = 1705731105.0 + 43200.0},
        UnitCase{.pcName = "DaysSinceInt64StandardCalendar",
                 .pcDate_Type = "int64",
                 .pcDate_Atts = "\t\tdate:units = \"days since 2024-01-20 06:11:45\" ;\n"
                                "\t\tdate:calendar = \"Standard\" ;",
                 .pcDate = "2",
                 .dDate = 1705731105.0 + 2 * 86400.0},
        UnitCase{.pcName = "MillisecondsSince1970",
                 .pcDate_Type = "int64",
                 .pcDate_Atts = "\t\tdate:units = \"milliseconds since 1970-01-01\" ;\n"
                                "\t\tdate:calendar = \"proleptic_gregorian\" ;",
                 .pcDate = "1705774305123",
                 .dDate = 1705774305.123,
                 .dTolerance = 1e-6},
        UnitCase{.pcName = "HoursSince2000",
                 .pcDate_Atts = "\t\tdate:units = \"hours since 2000-01-01\" ;\n\t\tdate:calendar = \"gregorian\" ;",
                 .pcDate = "210000.5",
                 .dDate = 946684800.0 + 210000.5 * 3600.0},
        UnitCase{.pcName = "OriginWithZone",
                 .pcDate_Atts = "\t\tdate:units = \"days since 2024-01-20T06:11:45+01:00\" ;",
                 .pcDate = "0",
                 .dDate = 1705731105.0 - 3600.0},
        UnitCase{.pcName = "UnitsAsString",
                 .pcDate_Atts = "\t\tstring date:units = \"hours since 2000-01-01\" ;",
                 .pcDate = "1",
                 .dDate = 946684800.0 + 3600.0},
        // Positions in metres, and lengths equal to a kilometre.
        UnitCase{.pcName = "PositionInMetres",
                 .pcPos_Atts = "\t\tsat_pos:units = \"m\" ;",
                 .pcPos = "1000000, -2000000.5, 3000000",
                 .dPos = {1000.0, -2000.0005, 3000.0},
                 .dTolerance = 1e-9},
        UnitCase{.pcName = "FloatPositionInMeters",
                 .pcPos_Type = "float",
                 .pcPos_Atts = "\t\tsat_pos:units = \" meters \" ;",
                 .pcPos = "1000000, 2000000, 3000000",
                 .dTolerance = 1e-9},
        UnitCase{.pcName = "KilometresSpelledOtherwise",
                 .pcPos_Atts = "\t\tsat_pos:units = \"1000 m\" ;",
                 .pcPos = "1000.1234567891234, 2000, 3000",
                 .dPos = {1000.1234567891234, 2000.0, 3000.0}},
        // NaN fill values say what the reader's rule does already.
        UnitCase{.pcName = "NaNFillValues",
                 .pcDate_Atts = "\t\tdate:_FillValue = NaN ;\n\t\tdate:missing_value = NaN ;",
                 .pcPos_Atts = "\t\tsat_pos:_FillValue = NaN ;\n\t\tsat_pos:missing_value = NaN ;"},
        // An int marked _Unsigned: 3000000000 s stored as -1294967296.
        UnitCase{.pcName = "UnsignedIntDate",
                 .pcDate_Type = "int",
                 .pcDate_Atts = "\t\tdate:_Unsigned = \"true\" ;",
                 .pcDate = "-1294967296",
                 .dDate = 3e9},
        UnitCase{.pcName = "UnsignedIntDateInHours",
                 .pcDate_Type = "int",
                 .pcDate_Atts = "\t\tdate:_Unsigned = \"TRUE\" ;\n\t\tdate:units = \"hours since 2000-01-01\" ;",
                 .pcDate = "-1",
                 .dDate = 946684800.0 + 4294967295.0 * 3600.0},
        // Refusals: a time without an origin, units of another quantity,
        // a text the library cannot read, calendars the reader does not
        // count in.
        UnitCase{.pcName = "DateInPlainSeconds",
                 .pcDate_Atts = "\t\tdate:units = \"s\" ;",
                 .pcReason = "the variable date has units \"s\": the reader needs a time since an origin (such as "
                             "seconds since 1970-01-01)"},
        UnitCase{.pcName = "DateInFurlongs",
                 .pcDate_Atts = "\t\tdate:units = \"furlongs\" ;",
                 .pcReason = "the variable date has units \"furlongs\": the reader needs a time since an origin "
                             "(such as seconds since 1970-01-01)"},
        UnitCase{.pcName = "DateUnitsWithANewline",
                 .pcDate_Atts = "\t\tdate:units = \"furlongs\\n\" ;",
                 .pcReason = "the variable date has units \"furlongs?\": the reader needs a time since an origin "
                             "(such as seconds since 1970-01-01)"},
        UnitCase{.pcName = "DateUnitsUnreadable",
                 .pcDate_Atts = "\t\tdate:units = \"days since yesterday\" ;",
                 .pcReason = "the variable date has units \"days since yesterday\", which the unit library cannot "
                             "read: the reader needs a time since an origin (such as seconds since 1970-01-01)"},
        UnitCase{.pcName = "DateUnitsNumeric",
                 .pcDate_Atts = "\t\tdate:units = 86400 ;",
                 .pcReason = "the variable date has units that are not text: the reader needs a time since an "
                             "origin (such as seconds since 1970-01-01)"},
        UnitCase{.pcName = "NoLeapCalendar",
                 .pcDate_Atts = "\t\tdate:units = \"days since 2024-01-20\" ;\n\t\tdate:calendar = \"noleap\" ;",
                 .pcDate = "1",
                 .pcReason = "the variable date has calendar \"noleap\": the reader counts time in the standard "
                             "calendar (standard, gregorian or proleptic_gregorian)"},
        UnitCase{.pcName = "ProlepticOriginBefore1582",
                 .pcDate_Atts = "\t\tdate:units = \"days since 1000-01-01\" ;\n"
                                "\t\tdate:calendar = \"proleptic_gregorian\" ;",
                 .pcDate = "370000",
                 .pcReason = "the variable date has units \"days since 1000-01-01\" in the proleptic_gregorian "
                             "calendar: the reader counts an origin before 1582-10-15 in the standard calendar "
                             "(Julian before that day)"},
        UnitCase{.pcName = "PositionInSeconds",
                 .pcPos_Atts = "\t\tsat_pos:units = \"m s-1\" ;",
                 .pcReason = "the variable sat_pos has units \"m s-1\": the reader needs a length (such as km or m)",
                 .bPos_Refused = true},
        UnitCase{.pcName = "UnsignedPosition",
                 .pcPos_Type = "int",
                 .pcPos_Atts = "\t\tsat_pos:_Unsigned = \"true\" ;",
                 .pcReason = "the variable sat_pos is marked _Unsigned: a position has a sign, the reader needs a "
                             "signed or floating-point type",
                 .bPos_Refused = true}),
    [](const testing::TestParamInfo<UnitCase> &info) { return std::string(info.param.pcName); });
