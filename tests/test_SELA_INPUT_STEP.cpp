// The step layer: the whole string variable read and the failure message
// that is formed only when a step fails.
#include "SELA_INPUT_STEP.h"

#include <gtest/gtest.h>
#include <netcdf.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "console_capture.h"
#include "input_workspace.h"

using sela_test::ConsoleLine;
using sela_test::InputWorkspace;
using sela_test::MaskedLines;
using sela_test::Printed;
using sela_test::WithCode;

namespace {

// A netCDF-4 file "strings.nc" in the current directory with string
// variables of each shape the helper meets, and one double variable.
void WriteStringFile()
{
    // Each handle starts at -1. ASSERT_EQ in a void helper returns only from the helper, so a
    // failed setup step leaves the caller to fail at its own nc_open.
    int iNC = -1, iDim_N = -1, iDim_R = -1, iDim_C = -1, iDim_Empty = -1;
    int iOne = -1, iTwo = -1, iNone = -1, iScalar = -1, iNumber = -1;
    // NC_NETCDF4 is required because NC_STRING variables exist only in the netCDF-4 format.
    // NC_CLOBBER replaces a strings.nc written by an earlier test.
    ASSERT_EQ(nc_create("strings.nc", NC_NETCDF4 | NC_CLOBBER, &iNC), NC_NOERR);
    ASSERT_EQ(nc_def_dim(iNC, "n", 4, &iDim_N), NC_NOERR);
    ASSERT_EQ(nc_def_dim(iNC, "r", 2, &iDim_R), NC_NOERR);
    ASSERT_EQ(nc_def_dim(iNC, "c", 3, &iDim_C), NC_NOERR);
    // A length of 0 equals NC_UNLIMITED, so "empty" is a record dimension with no records yet.
    // That leaves "none" with zero values.
    ASSERT_EQ(nc_def_dim(iNC, "empty", 0, &iDim_Empty), NC_NOERR);
    ASSERT_EQ(nc_def_var(iNC, "one", NC_STRING, 1, &iDim_N, &iOne), NC_NOERR);
    // R comes before C, so C varies fastest and storage runs row by row: r0c0, r0c1, r0c2, then
    // r1c0.
    const int iRC[2] = {iDim_R, iDim_C};
    ASSERT_EQ(nc_def_var(iNC, "two", NC_STRING, 2, iRC, &iTwo), NC_NOERR);
    ASSERT_EQ(nc_def_var(iNC, "none", NC_STRING, 1, &iDim_Empty, &iNone), NC_NOERR);
    // No dimensions and a null id array define a scalar, which holds exactly one value.
    ASSERT_EQ(nc_def_var(iNC, "scalar", NC_STRING, 0, nullptr, &iScalar), NC_NOERR);
    ASSERT_EQ(nc_def_var(iNC, "number", NC_DOUBLE, 1, &iDim_N, &iNumber), NC_NOERR);
    ASSERT_EQ(nc_enddef(iNC), NC_NOERR);
    // A null string, an empty one, and one longer than any small buffer.
    const std::string sLong(300, 'x');
    // Index 1 holds a null pointer and index 2 an empty string; the test expects both to come back
    // as "". The 300-character value checks that long texts are not cut.
    const char *pcOne[4] = {"B1", nullptr, "", sLong.c_str()};
    ASSERT_EQ(nc_put_var_string(iNC, iOne, pcOne), NC_NOERR);
    const char *pcTwo[6] = {"r0c0", "r0c1", "r0c2", "r1c0", "r1c1", "r1c2"};
    ASSERT_EQ(nc_put_var_string(iNC, iTwo, pcTwo), NC_NOERR);
    const char *pcScalar[1] = {"alone"};
    ASSERT_EQ(nc_put_var_string(iNC, iScalar, pcScalar), NC_NOERR);
    const double dNumbers[4] = {1, 2, 3, 4};
    // "number" is what the failure test tries to read as strings.
    ASSERT_EQ(nc_put_var_double(iNC, iNumber, dNumbers), NC_NOERR);
    // Closing writes the file out before each test reopens it NC_NOWRITE.
    ASSERT_EQ(nc_close(iNC), NC_NOERR);
}

// One row of the parameterised read: the row's name, the variable of strings.nc to read, and the
// texts expected in storage order.
struct AllStringsCase {
    const char *pcName;
    const char *pcVar;
    std::vector<std::string> vExpected;
};

// This lets gtest print a row by its name in failure messages instead of its raw bytes.
void PrintTo(const AllStringsCase &stCase, std::ostream *os) { *os << stCase.pcName; }

class AllStrings : public testing::TestWithParam<AllStringsCase> {};

}  // namespace

TEST_P(AllStrings, EveryValueInStorageOrder)
{
    const AllStringsCase &stCase = GetParam();
    InputWorkspace ws({});
    WriteStringFile();
    int iNC = -1, iVar = -1;
    ASSERT_EQ(nc_open("strings.nc", NC_NOWRITE, &iNC), NC_NOERR);
    ASSERT_EQ(nc_inq_varid(iNC, stCase.pcVar, &iVar), NC_NOERR);
    // The vector starts with three unrelated texts. The expectation therefore proves that the call
    // replaces the contents rather than appending; for "none" the vector must end up empty.
    std::vector<std::string> vTexts = {"left", "from", "before"};
    EXPECT_EQ(SELA_NCDF_GET_ALL_STRINGS(iNC, iVar, &vTexts), NC_NOERR);
    EXPECT_EQ(vTexts, stCase.vExpected);
    EXPECT_EQ(nc_close(iNC), NC_NOERR);
}

// The last argument names each instance after pcName. The four names are distinct and hold only
// letters, as gtest requires.
INSTANTIATE_TEST_SUITE_P(
    SELA_NCDF_GET_ALL_STRINGS, AllStrings,
    testing::Values(AllStringsCase{"NullAndEmptyGiveEmptyTexts", "one", {"B1", "", "", std::string(300, 'x')}},
                    AllStringsCase{"TwoDimensionsRowByRow", "two", {"r0c0", "r0c1", "r0c2", "r1c0", "r1c1", "r1c2"}},
                    AllStringsCase{"NoValuesGiveNoTexts", "none", {}},
                    AllStringsCase{"ScalarIsOneValue", "scalar", {"alone"}}),
    [](const testing::TestParamInfo<AllStringsCase> &info) { return std::string(info.param.pcName); });

TEST(SELA_NCDF_GET_ALL_STRINGS, FailureLeavesTheTextsAlone)
{
    InputWorkspace ws({});
    WriteStringFile();
    int iNC = -1, iNumber = -1;
    ASSERT_EQ(nc_open("strings.nc", NC_NOWRITE, &iNC), NC_NOERR);
    ASSERT_EQ(nc_inq_varid(iNC, "number", &iNumber), NC_NOERR);
    // vBefore stays untouched, so comparing against it detects any change a failed call makes to
    // vTexts.
    const std::vector<std::string> vBefore = {"kept"};
    std::vector<std::string> vTexts = vBefore;
    // A numeric variable cannot be read as strings; an unknown id is no variable.
    EXPECT_NE(SELA_NCDF_GET_ALL_STRINGS(iNC, iNumber, &vTexts), NC_NOERR);
    EXPECT_EQ(vTexts, vBefore);
    // Id 99 is past the five variables defined, and the test expects NC_ENOTVAR to come back
    // unchanged.
    EXPECT_EQ(SELA_NCDF_GET_ALL_STRINGS(iNC, 99, &vTexts), NC_ENOTVAR);
    EXPECT_EQ(vTexts, vBefore);
    EXPECT_EQ(nc_close(iNC), NC_NOERR);
}

// Every form of the message prints the same line; none prints on success.
TEST(NcSteps, MessageFormsPrintTheSameLine)
{
    // The text ends in a space and names no file. This step knows no path, so exactly one line is
    // expected.
    const std::string sText = "Problem in the reading of the variable irr_obs from the NetCDF file ";
    const std::vector<std::string> vLine = {ConsoleLine("ROUTINE", WithCode(sText, NC_ENOTVAR))};
    const NcSteps stStep("ROUTINE");
    // Line runs one step while capturing what it prints, checks that the step reported a failure,
    // and returns the captured lines masked for comparison.
    const auto Line = [&](auto fStep) {
        bool bFailed = false;
        const std::string sOut = Printed([&] { bFailed = fStep(); });
        EXPECT_TRUE(bFailed);
        return MaskedLines(sOut);
    };
    EXPECT_EQ(Line([&] {
                  return stStep.Failed(NC_ENOTVAR,
                                       "Problem in the reading of the variable irr_obs from the NetCDF file ");
              }),
              vLine);
    EXPECT_EQ(Line([&] { return stStep.Failed(NC_ENOTVAR, sText); }), vLine);
    // "Problem in the reading" is 22 characters long, so substr(22) starts at " of the variable"
    // and the concatenation rebuilds sText exactly.
    EXPECT_EQ(Line([&] { return stStep.Failed(NC_ENOTVAR, std::string("Problem in the reading") + sText.substr(22)); }),
              vLine);
    EXPECT_EQ(Line([&] {
                  // The three pieces join into exactly sText, so this form must print the same
                  // line as the plain string forms.
                  return stStep.Failed(NC_ENOTVAR, NcMessage("Problem in the reading of the variable ", "irr_obs",
                                                             " from the NetCDF file "));
              }),
              vLine);

    // bFailed starts true, so only a false return from Failed can make the EXPECT_FALSE below
    // pass.
    bool bFailed = true;
    EXPECT_EQ(Printed([&] {
                  // With NC_NOERR nothing is printed, and the message pieces are never joined.
                  bFailed = stStep.Failed(NC_NOERR, NcMessage("never ", "formed", ""));
              }),
              "");
    EXPECT_FALSE(bFailed);
}

TEST(NcSteps, KeptFailureHoldsTheJoinedMessage)
{
    // The step given &stKept stores its failure in this record instead of printing it.
    NcFailure stKept;
    const NcSteps stStep("ROUTINE", &stKept);
    EXPECT_EQ(Printed([&] {
                  EXPECT_TRUE(stStep.Failed(NC_EBADTYPE, NcMessage("Problem in the reading of the variable ", "dc_obs",
                                                                   " from the NetCDF file ")));
              }),
              "");
    EXPECT_EQ(stKept.iStatus, NC_EBADTYPE);
    // The record holds the pieces already joined into one string, together with the status.
    EXPECT_EQ(stKept.sMessage, "Problem in the reading of the variable dc_obs from the NetCDF file ");
    // A fresh step with no record prints the kept failure through Report, which returns true.
    const std::string sOut = Printed([&] { EXPECT_TRUE(NcSteps("ROUTINE").Report(stKept)); });
    EXPECT_EQ(MaskedLines(sOut), std::vector<std::string>{ConsoleLine(
                                     "ROUTINE", WithCode("Problem in the reading of the variable dc_obs from the "
                                                         "NetCDF file ",
                                                         NC_EBADTYPE))});
}

// One opening case: its label, how the file at the path is made, the open's expected status, and
// the reason expected on the line naming the file.
struct OpenCase {
    const char *pcLabel;
    const char *pcFixture;  // nullptr: no file; "": a text file; "header:" + fixture: its header only
    int iStatus;
    const char *pcReason;
};

inline void PrintTo(const OpenCase &c, std::ostream *os) { *os << c.pcLabel; }

class NcStepsOpen : public testing::TestWithParam<OpenCase> {};

// A failed opening is followed by the line that names the file, printed at
// once or kept with the failure and printed with it; the record of a kept
// failure of another step carries no such line.
TEST_P(NcStepsOpen, TheLineAfterTheOpeningNamesTheFile)
{
    const OpenCase &c = GetParam();
    InputWorkspace ws;
    // The file name contains a space, so the line naming the file must carry the path intact.
    const std::string sPath = (ws.Root() / "data" / "obs a.nc").string();
    // A null spec becomes "" for PlaceCut. When PlaceCut returns false, Place still receives the
    // original pointer, so it can tell "no file" from "a text file".
    if (!ws.PlaceCut(c.pcFixture != nullptr ? c.pcFixture : "", "data", "obs a.nc"))
        ws.Place(c.pcFixture, "data", "obs a.nc", "irr_obs\n1.25\n");
    // Two lines are expected: the opening line with the case's status, then the line naming the
    // file with the case's reason.
    const std::vector<std::string> vLines = {
        ConsoleLine("ROUTINE", WithCode("Problem in the opening of the NetCDF file ", c.iStatus)),
        ConsoleLine("ROUTINE", sela_test::FileNamed(sPath, c.pcReason))};

    NcSteps stPrinting("ROUTINE");
    bool bFailed = false;
    // OpenFailed returns true on failure. The next check shows the path is remembered even though
    // nothing was opened.
    EXPECT_EQ(MaskedLines(Printed([&] { bFailed = stPrinting.OpenFailed(sPath, NC_NOWRITE); })), vLines);
    EXPECT_TRUE(bFailed);
    EXPECT_EQ(stPrinting.Path(), sPath);

    NcFailure stKept;
    NcSteps stKeeping("ROUTINE", &stKept);
    EXPECT_EQ(Printed([&] { EXPECT_TRUE(stKeeping.OpenFailed(sPath, NC_NOWRITE)); }), "");
    EXPECT_EQ(stKept.iStatus, c.iStatus);
    EXPECT_EQ(stKept.sFile_Path, sPath);
    // Reported as often as asked, and handed on whole to another kept record.
    for (int iRound = 0; iRound < 2; iRound++)
        EXPECT_EQ(MaskedLines(Printed([&] { EXPECT_TRUE(NcSteps("ROUTINE").Report(stKept)); })), vLines);
    NcFailure stCopy;
    // Reporting into a step that keeps a record copies the failure, path and reason into stCopy
    // and prints nothing.
    EXPECT_EQ(Printed([&] { EXPECT_TRUE(NcSteps("ROUTINE", &stCopy).Report(stKept)); }), "");
    EXPECT_EQ(stCopy.sFile_Path, sPath);
    EXPECT_EQ(stCopy.sFile_Reason, c.pcReason);

    // A later step failure kept in the same record replaces the whole of it,
    // its own line naming the file with its own reason.
    EXPECT_TRUE(stKeeping.Failed(NC_ENOTVAR, "Problem in the reading of the variable x from the NetCDF file "));
    EXPECT_EQ(stKept.sFile_Path, sPath);
    // The second line now carries the library's text for NC_ENOTVAR, not the opening's reason.
    EXPECT_EQ(MaskedLines(Printed([&] { NcSteps("ROUTINE").Report(stKept); })),
              (std::vector<std::string>{
                  ConsoleLine("ROUTINE", WithCode("Problem in the reading of the variable x from the NetCDF file ",
                                                  NC_ENOTVAR)),
                  ConsoleLine("ROUTINE", sela_test::FileNamed(sPath, "NetCDF: Variable not found (status -49)"))}));
}

// Reasons are the library's texts followed by "(status N)". The exception is the missing file: its
// status 2 comes with the plain system text and no suffix.
INSTANTIATE_TEST_SUITE_P(
    Files, NcStepsOpen,
    testing::Values(OpenCase{"Missing", nullptr, 2, "No such file or directory"},
                    OpenCase{"NotNetcdf", "", NC_ENOTNC, "NetCDF: Unknown file format (status -51)"},
                    OpenCase{"ClassicHeaderOnly", "header:obs_valid", NC_ETRUNC,
                             "NetCDF: File likely truncated or possibly corrupted (status -64)"}),
    [](const testing::TestParamInfo<OpenCase> &info) { return std::string(info.param.pcLabel); });

// Each kind of step that fails on a dataset whose path the steps know
// (opened, adopted, or given) prints its line and then exactly one line
// naming the file: the library's text and status, or the reason the step
// gives; kept, the same two lines come back at Report().
struct NamedStepCase {
    // One failing step: the expected first line, the expected reason on the line naming the file,
    // and a function that runs the step and returns its failure flag.
    const char *pcLabel;
    std::string sLine;
    std::string sReason;
    // A plain function pointer, which the captureless lambdas in the rows convert to.
    bool (*pfStep)(const NcSteps &);
};

inline void PrintTo(const NamedStepCase &c, std::ostream *os) { *os << c.pcLabel; }

class NcStepsNamed : public testing::TestWithParam<NamedStepCase> {};

TEST_P(NcStepsNamed, TheFailedStepIsFollowedByOneLineNamingTheFile)
{
    const NamedStepCase &c = GetParam();
    InputWorkspace ws;
    // Every variant below works on this one copy of the packed fixture and its path.
    const std::string sPath = ws.Copy("obs_sat_pos_packed", "data", "obs.nc").string();
    const std::vector<std::string> vLines = {ConsoleLine("ROUTINE", c.sLine),
                                             ConsoleLine("ROUTINE", sela_test::FileNamed(sPath, c.sReason))};

    NcSteps stOpened("ROUTINE");
    // ASSERT_FALSE is used because OpenFailed returns false when the open succeeds.
    ASSERT_FALSE(stOpened.OpenFailed(sPath, NC_NOWRITE));
    EXPECT_EQ(MaskedLines(Printed([&] { EXPECT_TRUE(c.pfStep(stOpened)); })), vLines);

    NcSteps stAdopting("ROUTINE");
    // The open dataset moves to stAdopting together with its path, and below on to stKeeping. Each
    // step therefore acts on the same open file.
    stAdopting.Adopt(std::move(stOpened.Dataset()), sPath);
    EXPECT_EQ(MaskedLines(Printed([&] { EXPECT_TRUE(c.pfStep(stAdopting)); })), vLines);

    NcFailure stKept;
    NcSteps stKeeping("ROUTINE", &stKept);
    stKeeping.Adopt(std::move(stAdopting.Dataset()), sPath);
    EXPECT_EQ(Printed([&] { EXPECT_TRUE(c.pfStep(stKeeping)); }), "");
    EXPECT_EQ(MaskedLines(Printed([&] { EXPECT_TRUE(NcSteps("ROUTINE").Report(stKept)); })), vLines);

    // Steps given the path of a dataset held elsewhere name it too.
    NcFailure stGiven_Kept;
    // This step holds no dataset, only the path. For NC_ENOTVAR it keeps the library's text as the
    // reason.
    const NcSteps stGiven("ROUTINE", &stGiven_Kept, sPath);
    EXPECT_EQ(Printed([&] { EXPECT_TRUE(stGiven.Failed(NC_ENOTVAR, "x ")); }), "");
    EXPECT_EQ(stGiven_Kept.sFile_Path, sPath);
    EXPECT_EQ(stGiven_Kept.sFile_Reason, "NetCDF: Variable not found (status -49)");
}

// The string has static storage, so the captureless lambdas in the rows below can use it without
// capturing it.
const std::string sVar = "Problem in the reading of the variable ";

INSTANTIATE_TEST_SUITE_P(
    Steps, NcStepsNamed,
    testing::Values(
        NamedStepCase{"MissingVariable", WithCode(sVar + "nothing from the NetCDF file ", NC_ENOTVAR),
                      "NetCDF: Variable not found (status -49)",
                      [](const NcSteps &s) {
                          // The fixture has no variable "nothing", so the case expects NC_ENOTVAR
                          // on the first line.
                          return s.VarFailed("nothing", NcVarRule::Unchecked(),
                                             NcMessage(sVar.c_str(), "nothing", " from the NetCDF file "),
                                             [](int) { return NC_NOERR; });
                      }},
        NamedStepCase{"VariableOfAnotherType", WithCode(sVar + "date from the NetCDF file ", NC_EBADTYPE),
                      "NetCDF: Not a valid data type or _FillValue type mismatch (status -45)",
                      [](const NcSteps &s) {
                          // The case expects "date" to be found but refused under the char rule,
                          // with NC_EBADTYPE.
                          return s.FindFailed("date", NcVarRule::Of(NcKind::Char),
                                              NcMessage(sVar.c_str(), "date", " from the NetCDF file "), nullptr);
                      }},
        NamedStepCase{"MissingDimension",
                      WithCode("Problem in the reading of the dimension none from the NetCDF file ", NC_EBADDIM),
                      "NetCDF: Invalid dimension ID or name (status -46)",
                      [](const NcSteps &s) {
                          // "none" is no dimension of the fixture. iLength is only an output and
                          // is not checked.
                          std::size_t iLength = 0;
                          return s.DimFailed("none", &iLength,
                                             "Problem in the reading of the dimension none from the NetCDF file ");
                      }},
        NamedStepCase{"MissingAttribute", WithCode("Problem in the reading of the attribute ", NC_ENOTATT),
                      "NetCDF: Attribute not found (status -43)",
                      [](const NcSteps &s) {
                          int iValue = 0;
                          // The attribute read's status goes straight into Failed, and the message
                          // does not name the attribute.
                          return s.Failed(SELA_NCDF_GET_ONE_ATT(s.Id(), NC_GLOBAL, "none", &iValue),
                                          "Problem in the reading of the attribute ");
                      }},
        // The packing's own reason, never a second line with the status's.
        NamedStepCase{"PackedVariable", WithCode(sVar + "sat_pos from the NetCDF file ", NC_EBADTYPE),
                      "the variable sat_pos is packed (scale_factor), which the reader does not unpack for it: "
                      "not read",
                      [](const NcSteps &s) {
                          int iVar = -1;
                          // If sat_pos is missing, && short-circuits and the lambda returns false,
                          // which fails the test's EXPECT_TRUE.
                          return nc_inq_varid(s.Id(), "sat_pos", &iVar) == NC_NOERR &&
                                 s.PackedFailed(iVar, "sat_pos",
                                                NcMessage(sVar.c_str(), "sat_pos", " from the NetCDF file "));
                      }},
        NamedStepCase{"GivenReason", WithCode("Problem in the reading of x ", NC_EBADTYPE),
                      "x is not what it should be",
                      [](const NcSteps &s) {
                          // The given reason replaces the library's text on the line naming the
                          // file.
                          return s.FailedWithReason(NC_EBADTYPE, "Problem in the reading of x ",
                                                    "x is not what it should be");
                      }}),
    [](const testing::TestParamInfo<NamedStepCase> &info) { return std::string(info.param.pcLabel); });

// Steps that know no path print their line alone (nothing to name).
TEST(NcSteps, WithoutAPathTheLineIsAlone)
{
    const NcSteps stStep("ROUTINE");
    // Without a path no second line is printed, so the reason "reason" appears nowhere in the
    // output.
    EXPECT_EQ(MaskedLines(Printed([&] { EXPECT_TRUE(stStep.FailedWithReason(NC_EBADTYPE, "x ", "reason")); })),
              std::vector<std::string>{ConsoleLine("ROUTINE", WithCode("x ", NC_EBADTYPE))});
}
