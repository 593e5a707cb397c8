// Directory listing: counting and listing the entries whose names contain a
// reference text.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "SELA_INPUT.h"
#include "SELA_INIT_STRUCT.h"
#include "console_capture.h"
#include "input_workspace.h"

using sela_test::ConsoleLine;
using sela_test::InputWorkspace;
using sela_test::MaskedLines;
using sela_test::StdoutCapture;
namespace fs = std::filesystem;

namespace {

// Creates the entries of ./data_PERT/: a name ending in "/" is a directory.
void MakeEntries(const InputWorkspace &ws, const std::vector<std::string> &vEntries)
{
    // A trailing "/" makes a directory, with any parents. Any other name becomes a file holding
    // "x", so every entry exists before the listing runs.
    for (const std::string &sEntry : vEntries) {
        if (!sEntry.empty() && sEntry.back() == '/')
            fs::create_directories(ws.Root() / "data_PERT" / sEntry);
        else
            ws.Write("data_PERT/" + sEntry, "x");
    }
}

// This is the first console line of every failed listing, with the "File" lines, if any, after it.
const std::string sNoUseful = "Cannot find any useful file in the directory ./data_PERT/";

}  // namespace

// vExpected empty marks a case whose listing must fail. vFile_Lines then holds the text after
// "File ./data_PERT/" for each name reported, in the order printed.
struct ListCase {
    const char *pcName;
    std::vector<std::string> vEntries;
    std::string sRef;
    std::vector<std::string> vExpected;  // empty: the listing fails
    // A failed listing's lines after its own: "<path>: <reason>" of each
    // "File" line.
    std::vector<std::string> vFile_Lines = {};
};

// This makes GoogleTest print the case name when a parameter is shown, instead of the bytes of the
// struct.
inline void PrintTo(const ListCase &stCase, std::ostream *os) { *os << stCase.pcName; }

class SELA_INPUT_LIST_FILES_Cases : public testing::TestWithParam<ListCase> {};

TEST_P(SELA_INPUT_LIST_FILES_Cases, ListsMatchingNamesInByteOrder)
{
    const ListCase &stCase = GetParam();
    InputWorkspace ws;
    MakeEntries(ws, stCase.vEntries);

    stList_Strings stList;
    SELA_INIT_STRUCT_LIST_STRINGS(&stList);
    // The value 77 can come from nothing but this line. On failure the count must still be 77 and
    // the list empty. On success the count must equal the number of names.
    stList.iString_Num = 77;  // shows that a failed listing leaves the record alone

    StdoutCapture capture;
    const int iStatus = SELA_INPUT_LIST_FILES(stCase.sRef, "./data_PERT/", &stList);
    const std::vector<std::string> vLines = MaskedLines(capture.Take());

    // A failed case expects exactly the common line followed by one "File" line per reported name,
    // and nothing else.
    if (stCase.vExpected.empty()) {
        EXPECT_EQ(iStatus, 1);
        std::vector<std::string> vExpected_Lines = {ConsoleLine("SELA_INPUT_LIST_FILES", sNoUseful)};
        for (const std::string &s : stCase.vFile_Lines)
            vExpected_Lines.push_back(ConsoleLine("SELA_INPUT_LIST_FILES", "File ./data_PERT/" + s));
        EXPECT_EQ(vLines, vExpected_Lines);
        EXPECT_EQ(stList.iString_Num, 77);
        EXPECT_TRUE(stList.ppcList.empty());
    } else {
        EXPECT_EQ(iStatus, 0);
        EXPECT_TRUE(vLines.empty());
        EXPECT_EQ(stList.ppcList, stCase.vExpected);
        EXPECT_EQ(stList.iString_Num, static_cast<int>(stCase.vExpected.size()));
        // iString_Length is compared with the first name alone, since a successful listing holds
        // names of one length.
        EXPECT_EQ(stList.iString_Length, static_cast<int>(stCase.vExpected[0].size()));
    }
}

// The expected lists are in byte order. In DigitsUpperLower, '9' (0x39) < 'B' (0x42) < 'a' (0x61).
// In HighBytesLast, 0xC3 sorts after 'z' (0x7A). In ContainedAnywhere, 'S' (0x53) < '_' (0x5F). In
// LengthsDifferShortFirst there is one name of 9 bytes and one of 10; the tie goes to 9, so the
// 10-byte name is reported. In EmptyReferenceMatchesDotEntries, "" matches ".", ".." and "ab", so
// length 2 has two names and "." is the stray.
INSTANTIATE_TEST_SUITE_P(
    Listing, SELA_INPUT_LIST_FILES_Cases,
    testing::Values(
        ListCase{"OtherNamesLeftOut", {"SAT1_b.nc", "SAT1_a.nc", "other.nc"}, "SAT1", {"SAT1_a.nc", "SAT1_b.nc"}},
        ListCase{"DigitsUpperLower", {"X_a1", "X_B2", "X_9z"}, "X_", {"X_9z", "X_B2", "X_a1"}},
        ListCase{"HighBytesLast", {"X_\xc3\xa9", "X_zz", "X_AB"}, "X_", {"X_AB", "X_zz", "X_\xc3\xa9"}},
        ListCase{"ContainedAnywhere", {"a_SAT1.nc", "SAT1_a.nc", "aSAT1b.nc"}, "SAT1",
                 {"SAT1_a.nc", "aSAT1b.nc", "a_SAT1.nc"}},
        ListCase{"MatchingDirectoryListed", {"SAT1_d/", "SAT1_f"}, "SAT1", {"SAT1_d", "SAT1_f"}},
        ListCase{"ContentsOfDirectoriesNotRead", {"sub/", "sub/SAT1_z", "SAT1_y"}, "SAT1", {"SAT1_y"}},
        ListCase{"SingleMatch", {"SAT1_20140513165320_L1.nc", "SAT2.nc"}, "SAT1", {"SAT1_20140513165320_L1.nc"}},
        // Names of different lengths: each name not of the length most of
        // them have is named (the shortest length wins a tie).
        ListCase{"LengthsDifferShortFirst", {"SAT1_x.nc", "SAT1_xy.nc"}, "SAT1", {},
                 {"SAT1_xy.nc: its name holds SAT1 and has 10 bytes, beside 1 name of 9 bytes: the names that hold "
                  "SAT1 must all be of one length, move or rename it"}},
        ListCase{"LengthsDifferLongFirst", {"SAT1_xy.nc", "SAT1_x.nc", "SAT1_z.nc"}, "SAT1", {},
                 {"SAT1_xy.nc: its name holds SAT1 and has 10 bytes, beside 2 names of 9 bytes: the names that hold "
                  "SAT1 must all be of one length, move or rename it"}},
        ListCase{"ShortStrayAmongLongNames", {"SAT1_xy.nc", "SAT1_zz.nc", "SAT1_x.nc"}, "SAT1", {},
                 {"SAT1_x.nc: its name holds SAT1 and has 9 bytes, beside 2 names of 10 bytes: the names that hold "
                  "SAT1 must all be of one length, move or rename it"}},
        // The resource file that a copy from another system leaves beside
        // each file.
        ListCase{"AppleDoubleFile",
                 {"ZEPH7_20140513165320_L1.nc", "ZEPH7_20140613120000_L1.nc", "._ZEPH7_20140513165320_L1.nc"},
                 "ZEPH7",
                 {},
                 {"._ZEPH7_20140513165320_L1.nc: its name holds ZEPH7 and has 28 bytes, beside 2 names of 26 bytes: "
                  "the names that hold ZEPH7 must all be of one length, move or rename it"}},
        ListCase{"StraysOfTwoLengthsInByteOrder",
                 {"SAT1_a.nc", "SAT1_b.nc~", "SAT1_c.nc", "._SAT1_a.nc", "SAT1_d.nc"}, "SAT1", {},
                 {"._SAT1_a.nc: its name holds SAT1 and has 11 bytes, beside 3 names of 9 bytes: the names that hold "
                  "SAT1 must all be of one length, move or rename it",
                  "SAT1_b.nc~: its name holds SAT1 and has 10 bytes, beside 3 names of 9 bytes: the names that hold "
                  "SAT1 must all be of one length, move or rename it"}},
        ListCase{"StrayFolder", {"SAT1_a.nc", "SAT1_b.nc", "SAT1_old/"}, "SAT1", {},
                 {"SAT1_old: its name holds SAT1 and has 8 bytes, beside 2 names of 9 bytes: the names that hold "
                  "SAT1 must all be of one length, move or rename it"}},
        ListCase{"NothingMatches", {"other.nc"}, "SAT1", {}},
        ListCase{"EmptyDirectory", {}, "SAT1", {}},
        ListCase{"EmptyReferenceMatchesDotEntries", {"ab"}, "", {},
                 {".: its name holds  and has 1 bytes, beside 2 names of 2 bytes: the names that hold  must all be "
                  "of one length, move or rename it"}}),
    [](const testing::TestParamInfo<ListCase> &info) { return std::string(info.param.pcName); });

// The count meets the failure and reports it; the listing adds no line of
// its own for the same failure.
TEST(SELA_INPUT_LIST_FILES, MissingDirectoryIsReportedOnceByTheCount)
{
    // The directory is missing, so the count fails first. Both lines carry the count's name, and
    // the record keeps the zeros the initialiser gave it.
    InputWorkspace ws;
    stList_Strings stList;
    SELA_INIT_STRUCT_LIST_STRINGS(&stList);
    StdoutCapture capture;
    EXPECT_EQ(SELA_INPUT_LIST_FILES("SAT1", "./nowhere/", &stList), 1);
    EXPECT_EQ(MaskedLines(capture.Take()),
              (std::vector<std::string>{
                  ConsoleLine("SELA_INPUT_COUNT_FILES", "Cannot access the directory ./nowhere/"),
                  ConsoleLine("SELA_INPUT_COUNT_FILES", "File ./nowhere/: No such file or directory")}));
    EXPECT_EQ(stList.iString_Num, 0);
    EXPECT_EQ(stList.iString_Length, 0);
    EXPECT_TRUE(stList.ppcList.empty());
}

// iInfo[0] receives the number of matching names and iInfo[1] their shared length. No match gives
// 0 and 0. Matching names of 12 and 9 bytes give -1 and -1 as the marker. None of the three calls
// prints anything.
TEST(SELA_INPUT_COUNT_FILES, ReportsCountAndLengthOrMarker)
{
    InputWorkspace ws;
    MakeEntries(ws, {"SAT1_a.nc", "SAT1_b.nc", "SAT2_long.nc", "SAT2_x.nc"});
    StdoutCapture capture;

    int iInfo[2] = {-1, -1};
    EXPECT_EQ(SELA_INPUT_COUNT_FILES("SAT1", "./data_PERT/", iInfo), 0);
    EXPECT_EQ(iInfo[0], 2);
    EXPECT_EQ(iInfo[1], 9);

    // Both slots are reset to 5 so each result below proves the call wrote both slots.
    iInfo[0] = iInfo[1] = 5;
    EXPECT_EQ(SELA_INPUT_COUNT_FILES("none", "./data_PERT/", iInfo), 0);
    EXPECT_EQ(iInfo[0], 0);
    EXPECT_EQ(iInfo[1], 0);

    iInfo[0] = iInfo[1] = 5;
    EXPECT_EQ(SELA_INPUT_COUNT_FILES("SAT2", "./data_PERT/", iInfo), 0);
    EXPECT_EQ(iInfo[0], -1);
    EXPECT_EQ(iInfo[1], -1);
    EXPECT_TRUE(capture.Take().empty());
}

TEST(SELA_INPUT_COUNT_FILES, MissingDirectoryLeavesThePair)
{
    InputWorkspace ws;
    int iInfo[2] = {-1, -1};
    StdoutCapture capture;
    // A directory that cannot be opened gives status 1 and two lines: the access failure, then the
    // system's reason.
    EXPECT_EQ(SELA_INPUT_COUNT_FILES("SAT1", "./nowhere/", iInfo), 1);
    EXPECT_EQ(MaskedLines(capture.Take()),
              (std::vector<std::string>{
                  ConsoleLine("SELA_INPUT_COUNT_FILES", "Cannot access the directory ./nowhere/"),
                  ConsoleLine("SELA_INPUT_COUNT_FILES", "File ./nowhere/: No such file or directory")}));
    // On failure the pair keeps whatever it held before the call.
    EXPECT_EQ(iInfo[0], -1);
    EXPECT_EQ(iInfo[1], -1);
}
