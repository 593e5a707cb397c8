// SRF file reader: channels to calibrate, names from the file name, WMO codes,
// and every failure path with its message and status.
#include <gtest/gtest.h>

#include <netcdf.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>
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
using sela_test::Lines;
using sela_test::MaskedLines;
using sela_test::StdoutCapture;
using sela_test::WithCode;
namespace fs = std::filesystem;

namespace {

// Routine name that ConsoleLine puts in front of every expected console line, so the expected
// lines read as this reader's output.
const char cRoutine[] = "SELA_INPUT_READ_CHANS";
// Name that every fixture is copied under in SRFs. It splits at the comma, the plus and the
// underscore into satellite SAT1 and instrument INS, which the read test checks.
const char cSRF_Name[] = "SRF,SAT1+INS_v1.nc";

// The expected console lines of a sequence of messages, split as printed.
std::vector<std::string> Expected(const std::vector<std::string> &vMessages)
{
    // All messages are joined, each through ConsoleLine and ended by a newline, and then cut again
    // with Lines. The expected list is then line by line, in the same shape MaskedLines gives the
    // captured output.
    std::string sAll;
    for (const std::string &s : vMessages) sAll += ConsoleLine(cRoutine, s) + "\n";
    return Lines(sAll);
}

// One channel the reader should keep: its name, its central wavelength, and the wavelengths and
// responses of the samples kept, in file order.
struct ChannelExpected {
    std::string sName;
    double dLambda;
    std::vector<double> vWavelength;
    std::vector<double> vSRF;
};

// The channels of the record, in order, against the expected ones (the
// central wavelength is copied unchanged).
void ExpectChannels(const stList_Chans &stList, const std::vector<ChannelExpected> &vExpected)
{
    // ASSERT rather than EXPECT: when the counts differ, the loop below would index past the end
    // of ppstChannel.
    ASSERT_EQ(stList.ppstChannel.size(), vExpected.size());
    for (std::size_t i = 0; i < vExpected.size(); i++) {
        const stChannel &stChan = stList.ppstChannel[i];
        // Each failure inside the loop is labelled with the expected channel name, so a wrong
        // sample points at its channel.
        SCOPED_TRACE(vExpected[i].sName);
        EXPECT_EQ(stChan.pcChan_Name, vExpected[i].sName);
        EXPECT_EQ(stChan.dChan_Lambda, vExpected[i].dLambda);
        // The stored sample count must match the kept wavelengths. For NEG, whose run stops at
        // index 2, that is 2, not the file's sample dimension.
        EXPECT_EQ(stChan.iChan_Lambda_Num, static_cast<int>(vExpected[i].vWavelength.size()));
        // The vector comparison uses exact double equality, with no tolerance. The reader must
        // hand back the values as stored, not rounded or recomputed.
        EXPECT_EQ(stChan.pdChan_Lambda_SRF, vExpected[i].vWavelength);
        EXPECT_EQ(stChan.pdChan_SRF, vExpected[i].vSRF);
    }
}

}  // namespace

// One good SRF file: its fixture, the extra lines printed after the count line, and the channels
// kept in order.
struct ReadCase {
    const char *pcName;
    const char *pcFixture;
    std::vector<std::string> vMessages;  // after "Total number of channels to calibrate"
    std::vector<ChannelExpected> vChannels;
};

// gtest prints a parameter through this overload, so a failing case shows its name rather than the
// struct's bytes.
inline void PrintTo(const ReadCase &stCase, std::ostream *os) { *os << stCase.pcName; }

// Fixture with no state of its own; each instantiated ReadCase runs the test below once.
class SELA_INPUT_READ_CHANS_Read : public testing::TestWithParam<ReadCase> {};

TEST_P(SELA_INPUT_READ_CHANS_Read, KeepsTheChannelsToCalibrateInFileOrder)
{
    const ReadCase &stCase = GetParam();
    InputWorkspace ws;
    // The reader gets only the bare file name and looks for it under ./SRFs/, as its messages
    // show. The fixture therefore goes into SRFs inside the workspace.
    const fs::path pFile = ws.Copy(stCase.pcFixture, "SRFs", cSRF_Name);
    // Checksum taken before the read, so the test can show that the reader leaves the file
    // unchanged.
    const auto iSum_Before = FileChecksum(pFile);

    stList_Chans stList;
    // The record is initialised before the read, and the capture starts after it, so only the
    // reader's own output is compared.
    SELA_INIT_STRUCT_LIST_CHANS(&stList);
    StdoutCapture capture;
    // ASSERT: on a failed read the record checks below would only repeat the failure.
    ASSERT_EQ(SELA_INPUT_READ_CHANS(cSRF_Name, &stList), 0);
    // The count line always comes first, with two blanks after the colon. For InAndOutOfTheRange
    // it reads "Total number of channels to calibrate:  5", one per expected channel.
    std::vector<std::string> vMessages = {"Total number of channels to calibrate:  " +
                                          std::to_string(stCase.vChannels.size())};
    // Any lines naming samples left out follow the count line, in the order of the channels.
    vMessages.insert(vMessages.end(), stCase.vMessages.begin(), stCase.vMessages.end());
    EXPECT_EQ(MaskedLines(capture.Take()), Expected(vMessages));

    EXPECT_EQ(stList.pcSat, "SAT1");
    EXPECT_EQ(stList.pcInstr, "INS");
    // The WMO code is stored as text, the two numbers in parentheses with a comma and no blank.
    EXPECT_EQ(stList.pcWMO_Instr_Code, "(12,345)");
    // iChan_Num counts the channels kept, not the channel dimension of the file. UV and IR are
    // dropped in srf_valid, so 5 are kept.
    EXPECT_EQ(stList.iChan_Num, static_cast<int>(stCase.vChannels.size()));
    ExpectChannels(stList, stCase.vChannels);
    // The read opens the file without writing to it: the checksum is unchanged.
    EXPECT_EQ(FileChecksum(pFile), iSum_Before);
}

// The line of a leading run cut short at index k before valid wavelengths.
std::string LeftOut(std::size_t k, std::size_t iLast, const std::string &sChan)
{
    // Text for samples k to iLast, both included. For LeftOut(2, 3, "NEG"), NEG keeps 0.80 and
    // 0.81 at indexes 0 and 1; the -1.0 at index 2 ends the run; the valid wavelength after it at
    // index 3 is left out too, so the line names indexes 2 to 3.
    return "The samples at indexes " + std::to_string(k) + " to " + std::to_string(iLast) + " of the channel " +
           sChan + " of the SRF file ./SRFs/" + cSRF_Name +
           " are left out: the wavelength at index " + std::to_string(k) + " is not a positive number";
}

// A leading run cut short by a NaN, a 0 or a negative wavelength keeps its
// count; a line names the samples left out when valid wavelengths follow.
// Fill after the last sample (NaN, 0, -999, an infinity) gives no line, nor
// does a channel that is not calibrated.
INSTANTIATE_TEST_SUITE_P(
    Channels, SELA_INPUT_READ_CHANS_Read,
    testing::Values(
        // UV begins just below 0.3 and IR ends just above 2.5: both dropped.
        // NEG's -1.0 ends its run before a valid wavelength.
        ReadCase{"InAndOutOfTheRange",
                 "srf_valid",
                 {LeftOut(2, 3, "NEG")},
                 {{"B1", 0.42, {0.40, 0.41, 0.42, 0.43, 0.44}, {0.10, 0.11, 0.12, 0.13, 0.14}},
                  {"B11", 0.51, {0.50, 0.51, 0.52}, {0.20, 0.21, 0.22}},
                  {"EDGE", 1.4, {0.3, 1.0, 2.5}, {0.30, 0.31, 0.32}},
                  {"FULL", 0.85, {0.6, 0.7, 0.8, 0.9, 1.0, 1.1}, {0.50, 0.51, 0.52, 0.53, 0.54, 0.55}},
                  {"NEG", 0.805, {0.80, 0.81}, {0.60, 0.61}}}},
        // The same file with every numeric variable stored big-endian.
        ReadCase{"BigEndian",
                 "srf_valid_big",
                 {LeftOut(2, 3, "NEG")},
                 {{"B1", 0.42, {0.40, 0.41, 0.42, 0.43, 0.44}, {0.10, 0.11, 0.12, 0.13, 0.14}},
                  {"B11", 0.51, {0.50, 0.51, 0.52}, {0.20, 0.21, 0.22}},
                  {"EDGE", 1.4, {0.3, 1.0, 2.5}, {0.30, 0.31, 0.32}},
                  {"FULL", 0.85, {0.6, 0.7, 0.8, 0.9, 1.0, 1.1}, {0.50, 0.51, 0.52, 0.53, 0.54, 0.55}},
                  {"NEG", 0.805, {0.80, 0.81}, {0.60, 0.61}}}},
        // Blanks around an id are not part of the channel's name.
        ReadCase{"BlankPaddedId", "srf_one_id", {}, {{"VIS041", 0.41, {0.40, 0.41, 0.42}, {0.1, 0.2, 0.3}}}},
        ReadCase{"BlanksAroundIds",
                 "srf_two_ids",
                 {},
                 {{"B1", 0.51, {0.50, 0.51, 0.52}, {0.1, 0.2, 0.3}}, {"B2", 0.61, {0.60, 0.61, 0.62}, {0.4, 0.5, 0.6}}}},
        // Unsigned counts stored as short with _Unsigned = "true".
        ReadCase{"UnsignedResponses",
                 "srf_unsigned",
                 {},
                 {{"B1", 0.51, {0.50, 0.51, 0.52}, {1000, 32767, 2}},
                  {"B2", 0.61, {0.60, 0.61, 0.62}, {40000, 50000, 65535}}}},
        // A NaN fill value marks what the reader's rule already leaves out.
        ReadCase{"NanFillValues",
                 "srf_nan_fill",
                 {},
                 {{"B1", 0.51, {0.50, 0.51, 0.52}, {0.5, 0.75, 1.0}}, {"B2", 0.61, {0.60, 0.61}, {0.25, 0.5}}}},
        ReadCase{"RunsCutShort",
                 "srf_gap",
                 {LeftOut(2, 4, "GAPNAN"), LeftOut(1, 5, "GAPZERO")},
                 {{"GAPNAN", 0.52, {0.5, 0.51}, {0.1, 0.1}},
                  {"GAPZERO", 0.6, {0.6}, {0.2}},
                  {"FILLNAN", 0.71, {0.7, 0.71, 0.72}, {0.3, 0.3, 0.3}},
                  {"FILLNEG", 0.82, {0.8, 0.81, 0.82, 0.83}, {0.4, 0.4, 0.4, 0.4}}}}),
    [](const testing::TestParamInfo<ReadCase> &info) { return std::string(info.param.pcName); });

// The two numbers of the WMO code may be any 32-bit value, here 2147483647 with either sign,
// printed in full in the code text.
TEST(SELA_INPUT_READ_CHANS, CodesOfAnyThirtyTwoBitValue)
{
    InputWorkspace ws;
    // A second file name: everything before the last comma is ignored, so satellite S2 and
    // instrument IMG come from "S2+IMG_1".
    ws.Copy("srf_alpha_beta", "SRFs", "x,S2+IMG_1.nc");
    stList_Chans stList;
    StdoutCapture capture;
    ASSERT_EQ(SELA_INPUT_READ_CHANS("x,S2+IMG_1.nc", &stList), 0);
    // The fixture has two channels to calibrate, and nothing else is printed.
    EXPECT_EQ(MaskedLines(capture.Take()), Expected({"Total number of channels to calibrate:  2"}));
    EXPECT_EQ(stList.pcWMO_Instr_Code, "(-2147483647,2147483647)");
}

// One file name for the reader. pcSat set means the name is accepted, with the satellite and
// instrument names expected. A null pcSat means the name is refused with pcMessage followed by the
// name.
struct NameCase {
    const char *pcName;
    const char *pcFile;  // may hold one directory level below ./SRFs/
    const char *pcSat;   // nullptr: refused
    const char *pcInstr;
    const char *pcMessage;
};

// A case prints as its file name, the input under test.
inline void PrintTo(const NameCase &stCase, std::ostream *os) { *os << stCase.pcFile; }

class SELA_INPUT_READ_CHANS_Names : public testing::TestWithParam<NameCase> {};

TEST_P(SELA_INPUT_READ_CHANS_Names, SatelliteAndInstrumentFromTheName)
{
    const NameCase &stCase = GetParam();
    InputWorkspace ws;
    // The name may hold a slash, so the file can sit one directory below SRFs. For
    // "SRF,S/AT1+INS_v1.nc" it is AT1+INS_v1.nc inside SRFs/SRF,S.
    const fs::path pFile = fs::path("SRFs") / stCase.pcFile;
    // The parent directory is created so the file really exists under that name. A refusal then
    // comes from the name alone, not from a missing file.
    fs::create_directories(ws.Root() / pFile.parent_path());
    // Every name case holds the same valid content, so the name alone decides the outcome.
    fs::copy_file(sela_test::FixturePath("srf_valid"), ws.Root() / pFile);

    stList_Chans stList;
    SELA_INIT_STRUCT_LIST_CHANS(&stList);
    StdoutCapture capture;
    // The status is kept rather than asserted, because acceptance and refusal are both expected
    // outcomes here.
    const int iStatus = SELA_INPUT_READ_CHANS(stCase.pcFile, &stList);
    const std::vector<std::string> vLines = MaskedLines(capture.Take());
    if (stCase.pcSat != nullptr) {
        EXPECT_EQ(iStatus, 0);
        EXPECT_EQ(stList.pcSat, stCase.pcSat);
        EXPECT_EQ(stList.pcInstr, stCase.pcInstr);
    } else {
        EXPECT_EQ(iStatus, 1);
        // A refusal prints one message, the fixed text with the file name exactly as it was
        // passed.
        EXPECT_EQ(vLines, Expected({std::string(stCase.pcMessage) + stCase.pcFile}));
        // On refusal nothing is stored: no names, a zero count and no channels. The record stays
        // as the initialisation left it.
        EXPECT_TRUE(stList.pcSat.empty());
        EXPECT_TRUE(stList.pcInstr.empty());
        EXPECT_EQ(stList.iChan_Num, 0);
        EXPECT_TRUE(stList.ppstChannel.empty());
    }
}

// Printed when the name lacks a comma, then a plus, then an underscore after the plus, in that
// order.
const char cBad_Pattern[] = "The SRF file name does not read ...,satellite+instrument_...: ";
// Printed when a part of the name splits correctly but is . or .., or holds a slash.
const char cBad_Name[] = "The satellite or instrument name of the SRF file cannot name a file: ";

// The cases follow the rule their names give. In "p,q+r,S1+INS_A_B.nc" only "S1+INS_A_B.nc" after
// the last comma counts, giving S1 and INS. "a,+_x.nc" gives two empty names and is still
// accepted. "SRF+INS,SAT1_v1.nc" has no plus after its last comma and is refused.
INSTANTIATE_TEST_SUITE_P(
    FileName, SELA_INPUT_READ_CHANS_Names,
    testing::Values(NameCase{"Simple", "a,b,S1+INS_x.nc", "S1", "INS", nullptr},
                    NameCase{"LastCommaLastPlusFirstUnderscore", "p,q+r,S1+INS_A_B.nc", "S1", "INS", nullptr},
                    NameCase{"EmptyNames", "a,+_x.nc", "", "", nullptr},
                    NameCase{"NoComma", "SRF_SAT1+INS_v1.nc", nullptr, nullptr, cBad_Pattern},
                    NameCase{"NoPlus", "SRF,SAT1_INS_v1.nc", nullptr, nullptr, cBad_Pattern},
                    NameCase{"PlusBeforeComma", "SRF+INS,SAT1_v1.nc", nullptr, nullptr, cBad_Pattern},
                    NameCase{"NoUnderscoreAfterPlus", "SRF_v1,SAT1+INS.nc", nullptr, nullptr, cBad_Pattern},
                    NameCase{"SatelliteDotDot", "SRF,..+INS_v1.nc", nullptr, nullptr, cBad_Name},
                    NameCase{"SatelliteDot", "SRF,.+INS_v1.nc", nullptr, nullptr, cBad_Name},
                    NameCase{"InstrumentDotDot", "SRF,SAT1+.._v1.nc", nullptr, nullptr, cBad_Name},
                    NameCase{"SatelliteWithSlash", "SRF,S/AT1+INS_v1.nc", nullptr, nullptr, cBad_Name}),
    [](const testing::TestParamInfo<NameCase> &info) { return std::string(info.param.pcName); });

// One read that must fail with status 1: the fixture, or none, the exact lines printed, and what
// is left in the record afterwards.
struct FailCase {
    const char *pcName;
    const char *pcFixture;  // nullptr: no file
    std::vector<std::string> vMessages;
    std::size_t iChannels_Kept;  // channels in the record after the failure
    // The default lets cases that fail before the count line leave this field out.
    int iChan_Num_After = 0;     // 0: the record was not touched
};

// A failure case prints as its name.
inline void PrintTo(const FailCase &stCase, std::ostream *os) { *os << stCase.pcName; }

class SELA_INPUT_READ_CHANS_Failures : public testing::TestWithParam<FailCase> {};

TEST_P(SELA_INPUT_READ_CHANS_Failures, OneMessageAndStatusOne)
{
    const FailCase &stCase = GetParam();
    InputWorkspace ws;
    fs::path pFile;
    // With no fixture, nothing is copied and the open fails. pFile then stays empty, and its
    // checksum is compared only when a file was copied.
    if (stCase.pcFixture != nullptr) pFile = ws.Copy(stCase.pcFixture, "SRFs", cSRF_Name);
    const auto iSum_Before = FileChecksum(pFile);

    stList_Chans stList;
    SELA_INIT_STRUCT_LIST_CHANS(&stList);
    StdoutCapture capture;
    // EXPECT, not ASSERT, so the lines and the record are still checked when the status is wrong.
    EXPECT_EQ(SELA_INPUT_READ_CHANS(cSRF_Name, &stList), 1);
    EXPECT_EQ(MaskedLines(capture.Take()), Expected(stCase.vMessages));
    // Channels stored before the failing one stay in the record. With srf_unsafe_channel the
    // channel at index 0 is kept and the one at index 1 stops the read, so 1 remains.
    EXPECT_EQ(stList.ppstChannel.size(), stCase.iChannels_Kept);
    // iChan_Num is set when the count line is printed and is not reset by a later failure. With
    // srf_no_srf it stays 2 though no channel is kept.
    EXPECT_EQ(stList.iChan_Num, stCase.iChan_Num_After);
    // The satellite name is present exactly when the count was set: a failure before the count
    // leaves both unset.
    EXPECT_EQ(stList.pcSat.empty(), stCase.iChan_Num_After == 0);
    if (stCase.pcFixture != nullptr) {
        EXPECT_EQ(FileChecksum(pFile), iSum_Before);
    }
}

// These two pieces build the message of a variable that cannot be read, e.g. "Problem in the
// reading of the variable srf from the NetCDF file ".
const std::string sVar = "Problem in the reading of the variable ";
const std::string sFrom = " from the NetCDF file ";

// The line that names the SRF file with sReason.
std::string sNamed(const std::string &sReason) { return FileNamed("./SRFs/SRF,SAT1+INS_v1.nc", sReason); }

// Failures before the count line, such as a missing attribute, dimension or size limit, leave the
// record untouched. Later ones print the count first and keep the channels stored before. Each
// limit is checked on its own and on the product: 65536 channels and 1048576 samples are each
// within their limits, but 65536 × 1048576 = 68719476736 values exceed 67108864.
INSTANTIATE_TEST_SUITE_P(
    Failure, SELA_INPUT_READ_CHANS_Failures,
    testing::Values(
        FailCase{"MissingFile",
                 nullptr,
                 {WithCode("Problem in the opening of the NetCDF file ", 2),
                  FileNamed("./SRFs/SRF,SAT1+INS_v1.nc", "No such file or directory")},
                 0},
        FailCase{"MissingInstrumentCode",
                 "srf_no_instr_code",
                 {WithCode("Problem in the reading of the global attribute wmo_satellite_instrument_code" + sFrom,
                           -43),
                  sNamed(StatusReason(-43))},
                 0},
        FailCase{"TextCode",
                 "srf_wmo_text",
                 {WithCode("Problem in the reading of the global attribute wmo_satellite_code" + sFrom, -45),
                  sNamed(StatusReason(-45))},
                 0},
        FailCase{"TwoValuedCode",
                 "srf_wmo_two_values",
                 {WithCode("Problem in the reading of the global attribute wmo_satellite_code" + sFrom, -57),
                  sNamed(StatusReason(-57))},
                 0},
        FailCase{"MissingSampleDimension",
                 "srf_no_sample_dim",
                 {WithCode("Problem in the reading of the dimension sample" + sFrom, -46),
                  sNamed(StatusReason(-46))},
                 0},
        FailCase{"MissingChannelDimension",
                 "srf_no_channel_dim",
                 {WithCode("Problem in the reading of the dimension channel" + sFrom, NC_EBADDIM),
                  sNamed(StatusReason(-46))},
                 0},
        FailCase{"MissingChannelVariable",
                 "srf_no_channel_var",
                 {"Total number of channels to calibrate:  2", WithCode(sVar + "channel" + sFrom, NC_ENOTVAR),
                  sNamed(StatusReason(-49))},
                 0,
                 2},
        FailCase{"TransposedWavelength", "srf_transposed", {WithCode(sVar + "wavelength" + sFrom, -46),
                  sNamed(StatusReason(-46))}, 0},
        FailCase{"NoChannelInRange", "srf_all_out", {"Cannot find channels to calibrate",
                  sNamed("no channel has a leading run of positive wavelengths within 0.3 to 2.5 um (the range of "
                         "the lunar model)")}, 0},
        FailCase{"NoSample", "srf_no_sample", {"Cannot find channels to calibrate",
                  sNamed("the file has no sample")}, 0},
        FailCase{"MissingSrf",
                 "srf_no_srf",
                 {"Total number of channels to calibrate:  2", WithCode(sVar + "srf" + sFrom, -49),
                  sNamed(StatusReason(-49))},
                 0,
                 2},
        FailCase{"ClassicFileWithCharIdentifiers",
                 "srf_char_id",
                 {"Total number of channels to calibrate:  2", WithCode(sVar + "channel_id" + sFrom, -45),
                  sNamed("channel_id is of type char: the reader needs channel_id(channel) of type string, which "
                         "only a netCDF-4 file can hold")},
                 0,
                 2},
        FailCase{"ChannelNamingAParentDirectory",
                 "srf_unsafe_channel",
                 {"Total number of channels to calibrate:  2",
                  "The channel name of the SRF file cannot name a file: ../B2",
                  sNamed("the channel_id at index 1 cannot be part of a file name (it holds a /, a control "
                         "character, or is . or ..)")},
                 1,
                 2},
        FailCase{"EmptyChannelIdOfAChannelToCalibrate",
                 "srf_empty_id",
                 {"Total number of channels to calibrate:  2",
                  "The channel to calibrate at index 2 of the SRF file has an empty channel_id",
                  sNamed("the channel_id at index 2 is empty: it names no channel")},
                 1,
                 2},
        FailCase{"BlankChannelIdOfAChannelToCalibrate",
                 "srf_blank_id",
                 {"Total number of channels to calibrate:  2",
                  "The channel to calibrate at index 2 of the SRF file has an empty channel_id",
                  sNamed("the channel_id at index 2 is empty: it names no channel")},
                 1,
                 2},
        FailCase{"UnsignedNeitherTrueNorFalse",
                 "srf_unsigned_bad",
                 {"Total number of channels to calibrate:  2", WithCode(sVar + "srf" + sFrom, NC_EBADTYPE),
                  sNamed("the variable srf has an _Unsigned attribute other than the text \"true\" or \"false\": "
                         "not read")},
                 0,
                 2},
        // Packed values would be used as stored: refused, the file named.
        FailCase{"PackedWavelength",
                 "srf_wavelength_packed",
                 {WithCode(sVar + "wavelength" + sFrom, NC_EBADTYPE),
                  FileNamed("./SRFs/SRF,SAT1+INS_v1.nc", "the variable wavelength is packed (add_offset), which "
                                                          "the reader does not unpack for it: not read")},
                 0,
                 0},
        FailCase{"PackedResponse",
                 "srf_packed",
                 {"Total number of channels to calibrate:  5",
                  WithCode(sVar + "srf" + sFrom, NC_EBADTYPE),
                  FileNamed("./SRFs/SRF,SAT1+INS_v1.nc", "the variable srf is packed (scale_factor), which the "
                                                          "reader does not unpack for it: not read")},
                 0,
                 5},
        FailCase{"InfiniteWavelength",
                 "srf_inf_wavelength",
                 {"Total number of channels to calibrate:  2",
                  "The SRF of the channel B2 holds a wavelength or response that is not a finite number",
                  sNamed("the wavelength or srf column at index 1 holds an infinite value or a NaN among its "
                         "samples to calibrate")},
                 1,
                 2},
        FailCase{"NanResponse",
                 "srf_nan_response",
                 {"Total number of channels to calibrate:  2",
                  "The SRF of the channel B1 holds a wavelength or response that is not a finite number",
                  sNamed("the wavelength or srf column at index 0 holds an infinite value or a NaN among its "
                         "samples to calibrate")},
                 0,
                 2},
        FailCase{"InfiniteResponse",
                 "srf_inf_response",
                 {"Total number of channels to calibrate:  2",
                  "The SRF of the channel B2 holds a wavelength or response that is not a finite number",
                  sNamed("the wavelength or srf column at index 1 holds an infinite value or a NaN among its "
                         "samples to calibrate")},
                 1,
                 2},
        // Sizes declared beyond the reader's limits, refused before anything
        // is allocated.
        FailCase{"ChannelsBeyondTheirLimit",
                 "srf_many_channels",
                 {"The dimension channel of the NetCDF file ./SRFs/SRF,SAT1+INS_v1.nc is 100000, beyond the limit "
                  "of 65536"},
                 0},
        FailCase{"SamplesBeyondTheirLimit",
                 "srf_many_samples",
                 {"The dimension sample of the NetCDF file ./SRFs/SRF,SAT1+INS_v1.nc is 1099511627776, beyond the "
                  "limit of 1048576"},
                 0},
        FailCase{"ValuesBeyondTheirLimit",
                 "srf_many_values",
                 {"The dimensions channel (65536) x sample (1048576) of the NetCDF file ./SRFs/SRF,SAT1+INS_v1.nc are "
                  "beyond the limit of 67108864 values"},
                 0},
        FailCase{"ChannelIdBeyondItsLimit",
                 "srf_long_id",
                 {"Total number of channels to calibrate:  2",
                  "The channel_id at index 2 of the NetCDF file ./SRFs/SRF,SAT1+INS_v1.nc has 1025 characters, "
                  "beyond the limit of 1024"},
                 1,
                 2},
        FailCase{"ALunarObservationFile",
                 "obs_valid",
                 {WithCode("Problem in the reading of the global attribute wmo_satellite_code" + sFrom, -43),
                  sNamed(StatusReason(-43))},
                 0}),
    [](const testing::TestParamInfo<FailCase> &info) { return std::string(info.param.pcName); });

// Shows the exact layout of the no-sample failure: two lines, the second naming the file at once.
TEST(SELA_INPUT_READ_CHANS, NoSampleLeavesTheRecordAndNamesTheFileOnTheNextLine)
{
    InputWorkspace ws;
    // srf_no_sample has no sample, so no channel can be calibrated.
    ws.Copy("srf_no_sample", "SRFs", cSRF_Name);
    stList_Chans stList;
    StdoutCapture capture;
    EXPECT_EQ(SELA_INPUT_READ_CHANS(cSRF_Name, &stList), 1);
    const std::string sOut = capture.Take();
    // The message in its 50-character field, then at once the line naming
    // the file: no empty line between them.
    const std::string sMessage = "Cannot find channels to calibrate";
    // The 33-character message is padded with 17 blanks to 50, then a newline. Finding that exact
    // text shows the padding and that the message ends its line.
    const std::size_t iMessage = sOut.find(sMessage + std::string(50 - sMessage.size(), ' ') + "\n");
    ASSERT_NE(iMessage, std::string::npos) << sOut;
    // Skipping the 50-character field and its newline leaves exactly the line that names the file.
    const std::string sNamed_Line = sOut.substr(iMessage + 51);
    // One newline in what is left: the naming line is the last output and no empty line follows
    // the message.
    EXPECT_EQ(std::count(sNamed_Line.begin(), sNamed_Line.end(), '\n'), 1);
    EXPECT_TRUE(sNamed_Line.ends_with(": File ./SRFs/SRF,SAT1+INS_v1.nc: the file has no sample\n")) << sNamed_Line;
    // Two newlines in the whole output: nothing is printed before the message either.
    EXPECT_EQ(std::count(sOut.begin(), sOut.end(), '\n'), 2) << sOut;
}

// A file that the netCDF library cannot open. It is a text file, or a fixture cut to iBytes bytes;
// iStatus is the open status expected.
struct BrokenFileCase {
    const char *pcName;
    const char *pcFixture;  // nullptr: a text file
    std::size_t iBytes;
    int iStatus;
    const char *pcReason;  // of the line that names the file
};

inline void PrintTo(const BrokenFileCase &stCase, std::ostream *os) { *os << stCase.pcName; }

// Reason for a file the library does not take for netCDF at all, with its status number.
const char sNotNetcdf[] = "NetCDF: Unknown file format (status -51)";
// Reason for a file taken for HDF5 but unreadable, with its status number.
const char sHdf[] = "NetCDF: HDF error (status -101)";

class SELA_INPUT_READ_CHANS_Broken : public testing::TestWithParam<BrokenFileCase> {};

TEST_P(SELA_INPUT_READ_CHANS_Broken, RefusedAtTheOpening)
{
    const BrokenFileCase &stCase = GetParam();
    InputWorkspace ws;
    // A comma-separated text file under the SRF name: the reader must refuse it when opening, not
    // parse it.
    if (stCase.pcFixture == nullptr)
        ws.Write(std::string("SRFs/") + cSRF_Name, "wavelength,srf\n0.4,0.1\n");
    else
        ws.CopyTruncated(stCase.pcFixture, "SRFs", cSRF_Name, stCase.iBytes);
    // Path relative to the current directory, the same place the reader opens as ./SRFs/.
    const auto iSum_Before = FileChecksum(fs::path("SRFs") / cSRF_Name);
    stList_Chans stList;
    StdoutCapture capture;
    EXPECT_EQ(SELA_INPUT_READ_CHANS(cSRF_Name, &stList), 1);
    EXPECT_EQ(MaskedLines(capture.Take()),
              Expected({WithCode("Problem in the opening of the NetCDF file ", stCase.iStatus),
                        FileNamed(std::string("./SRFs/") + cSRF_Name, stCase.pcReason)}));
    EXPECT_EQ(FileChecksum(fs::path("SRFs") / cSRF_Name), iSum_Before);
    // Refused at the opening, so no channel is stored.
    EXPECT_TRUE(stList.ppstChannel.empty());
}

// An empty file counts as an unknown format, like text. A fixture cut at 600 or 4000 bytes still
// starts as HDF5 and fails in the HDF layer when opened.
INSTANTIATE_TEST_SUITE_P(Broken, SELA_INPUT_READ_CHANS_Broken,
                         testing::Values(BrokenFileCase{"TextFile", nullptr, 0, NC_ENOTNC, sNotNetcdf},
                                         BrokenFileCase{"EmptyFile", "srf_valid", 0, NC_ENOTNC, sNotNetcdf},
                                         BrokenFileCase{"TruncatedHeader", "srf_valid", 600, NC_EHDFERR, sHdf},
                                         BrokenFileCase{"TruncatedData", "srf_valid", 4000, NC_EHDFERR, sHdf}),
                         [](const testing::TestParamInfo<BrokenFileCase> &info) {
                             // Each instantiated test is named after the case.
                             return std::string(info.param.pcName);
                         });

// channel_id as HDF5 fixed-length strings (an h5py writer's usual form), of
// one, two and several channels, each padding: the channels and lines are
// those of the same file with netCDF strings, the ids without their padding
// and blanks.
struct FixedCase {
    // vNames lists the names expected after padding and blanks are stripped, in file order.
    const char *pcName;
    const char *pcFixture;
    const char *pcPad;   // make_h5_srf's padding: null, space or term
    const char *pcSize;  // its string size ("" for the longest id)
    std::vector<std::string> vNames;
};

// A fixed-length case prints as its name.
inline void PrintTo(const FixedCase &stCase, std::ostream *os) { *os << stCase.pcName; }

// Fixture with no state of its own, one run per padding and size.
class SELA_INPUT_READ_CHANS_Fixed : public testing::TestWithParam<FixedCase> {};

namespace {

// Rewrites the built fixture sFixture with channel_id as HDF5 fixed-length
// strings into SRFs/<cSRF_Name> of the current workspace: make_h5_srf's status.
int MakeFixedSrf(const std::string &sFixture, const std::string &sPad, const std::string &sSize,
                 const std::string &sOption = "")
{
    // The tool, the source fixture and the destination are each quoted. An empty size becomes '',
    // an empty argument that keeps the later ones in place.
    const std::string sCommand = std::string("'") + SELA_MAKE_H5_SRF + "' '" + sela_test::FixturePath(sFixture).string() +
                                 "' 'SRFs/" + cSRF_Name + "' " + sPad + " '" + sSize + "' " + sOption;
    // Output still buffered in the test process is written before the child runs, so it cannot
    // appear after the child's output.
    std::fflush(stdout);
    // The raw status from std::system, which the callers require to be 0.
    return std::system(sCommand.c_str());
}

}  // namespace

// Reads the netCDF-string fixture first as the reference. It then rewrites the same data with
// fixed-length ids and expects an identical read.
TEST_P(SELA_INPUT_READ_CHANS_Fixed, ReadAsTheSameIdsInNetcdfStrings)
{
    const FixedCase &stCase = GetParam();
    InputWorkspace ws;
    ws.Copy(stCase.pcFixture, "SRFs", cSRF_Name);
    stList_Chans stNetcdf;
    SELA_INIT_STRUCT_LIST_CHANS(&stNetcdf);
    std::string sNetcdf_Out;
    {
        // The capture is scoped so it ends before the tool runs and only the reference read is
        // captured.
        StdoutCapture capture;
        ASSERT_EQ(SELA_INPUT_READ_CHANS(cSRF_Name, &stNetcdf), 0);
        sNetcdf_Out = capture.Take();
    }

    // The tool writes SRFs/<cSRF_Name> from the fixture in place of the copy just read.
    ASSERT_EQ(MakeFixedSrf(stCase.pcFixture, stCase.pcPad, stCase.pcSize), 0);
    const fs::path pFile = fs::path("SRFs") / cSRF_Name;
    // The file is what the netCDF library takes for strings.
    EXPECT_NE(sela_test::Ncdump(pFile, "-h").find("string channel_id(channel) ;"), std::string::npos);
    // Checksum of the rewritten file, taken before the second read.
    const auto iSum_Before = FileChecksum(pFile);
    stList_Chans stList;
    SELA_INIT_STRUCT_LIST_CHANS(&stList);
    StdoutCapture capture;
    ASSERT_EQ(SELA_INPUT_READ_CHANS(cSRF_Name, &stList), 0);
    // Both reads are compared after MaskedLines, so the printed lines must match exactly.
    EXPECT_EQ(MaskedLines(capture.Take()), MaskedLines(sNetcdf_Out));
    std::vector<std::string> vNames;
    // The names read from fixed-length strings must equal vNames: no nul bytes, padding or blanks
    // left in them.
    for (const stChannel &stChan : stList.ppstChannel) vNames.push_back(stChan.pcChan_Name);
    EXPECT_EQ(vNames, stCase.vNames);
    std::vector<ChannelExpected> vExpected;
    // The reference read's channels become the expected ones, so every wavelength and response
    // must match too.
    for (const stChannel &stChan : stNetcdf.ppstChannel)
        vExpected.push_back({stChan.pcChan_Name, stChan.dChan_Lambda, stChan.pdChan_Lambda_SRF, stChan.pdChan_SRF});
    ExpectChannels(stList, vExpected);
    EXPECT_EQ(stList.pcWMO_Instr_Code, stNetcdf.pcWMO_Instr_Code);
    EXPECT_EQ(FileChecksum(pFile), iSum_Before);
}

// The size sets the string length. "OneChannelBlankPadded" stores VIS041, 6 characters, in 8 with
// two blanks. For srf_valid, "" means the length of the longest ids, EDGE and FULL at 4, so B1 and
// B11 are nul-padded up to 4.
INSTANTIATE_TEST_SUITE_P(
    Hdf5, SELA_INPUT_READ_CHANS_Fixed,
    testing::Values(FixedCase{"OneChannelNulPadded", "srf_one_id", "null", "", {"VIS041"}},
                    FixedCase{"OneChannelBlankPadded", "srf_one_id", "space", "8", {"VIS041"}},
                    FixedCase{"TwoChannelsNulPadded", "srf_two_ids", "null", "8", {"B1", "B2"}},
                    FixedCase{"TwoChannelsNulTerminated", "srf_two_ids", "term", "", {"B1", "B2"}},
                    FixedCase{"SeveralChannelsNulPadded", "srf_valid", "null", "8", {"B1", "B11", "EDGE", "FULL", "NEG"}},
                    FixedCase{"SeveralChannelsExactLength", "srf_valid", "null", "", {"B1", "B11", "EDGE", "FULL", "NEG"}},
                    FixedCase{"SeveralChannelsBlankPadded", "srf_valid", "space", "16",
                              {"B1", "B11", "EDGE", "FULL", "NEG"}}),
    [](const testing::TestParamInfo<FixedCase> &info) { return std::string(info.param.pcName); });

// Fixed-length ids the reader cannot take are refused with the line naming
// the file: strings longer than a channel name may be (before they are
// read), and fewer values than the dimension netCDF gives them (never read
// past their end).
struct FixedRefusal {
    // A fixed-length form the reader must refuse: the string size and option passed to the tool,
    // and the reason on the line naming the file.
    const char *pcName;
    const char *pcSize;
    const char *pcOption;
    const char *pcReason;
};

inline void PrintTo(const FixedRefusal &stCase, std::ostream *os) { *os << stCase.pcName; }

class SELA_INPUT_READ_CHANS_Fixed_Refused : public testing::TestWithParam<FixedRefusal> {};

TEST_P(SELA_INPUT_READ_CHANS_Fixed_Refused, NamesTheFileAndKeepsNoChannel)
{
    const FixedRefusal &stCase = GetParam();
    InputWorkspace ws;
    // No fixture is copied: the tool writes SRFs/<cSRF_Name> itself from srf_two_ids with nul
    // padding and this case's size and option.
    ASSERT_EQ(MakeFixedSrf("srf_two_ids", "null", stCase.pcSize, stCase.pcOption), 0);
    stList_Chans stList;
    SELA_INIT_STRUCT_LIST_CHANS(&stList);
    StdoutCapture capture;
    EXPECT_EQ(SELA_INPUT_READ_CHANS(cSRF_Name, &stList), 1);
    // The count line comes first, since the refusal happens when channel_id is read, after the
    // dimensions.
    EXPECT_EQ(MaskedLines(capture.Take()),
              Expected({"Total number of channels to calibrate:  2", WithCode(sVar + "channel_id" + sFrom, NC_EDIMSIZE),
                        sNamed(stCase.pcReason)}));
    // The refusal comes before any channel is stored, so none is left.
    EXPECT_TRUE(stList.ppstChannel.empty());
}

// 1025 is one character beyond the 1024 limit on a channel name, and the ids are refused before
// they are read. The "short" option gives channel_id fewer values than its dimension of 2, and the
// ids are refused rather than read past their end.
INSTANTIATE_TEST_SUITE_P(
    Hdf5, SELA_INPUT_READ_CHANS_Fixed_Refused,
    testing::Values(FixedRefusal{"BeyondTheNameLimit", "1025", "",
                                 "the variable channel_id holds strings of 1025 characters, beyond the limit of 1024"},
                    FixedRefusal{"FewerValuesThanTheDimension", "", "short",
                                 "the variable channel_id holds 1 values where its dimension has 2: the reader needs "
                                 "one per channel"}),
    [](const testing::TestParamInfo<FixedRefusal> &info) { return std::string(info.param.pcName); });
