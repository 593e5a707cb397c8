// Directory listing when the directory changes between the count and the
// listing. The program replaces opendir with a wrapper that runs a test's
// action just before the second opening of the directory, then opens it.
#include <dirent.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <functional>
#include <string>
#include <vector>

#include "SELA_INPUT.h"
#include "SELA_INIT_STRUCT.h"
#include "console_capture.h"
#include "input_workspace.h"

namespace {
// This counts every opendir call in the process. Each test sets it to 0, so call 1 is the count's
// scan and call 2 is the listing's own scan.
int iOpendir_Calls = 0;
// This action runs once, at the second opening. Tests clear it afterwards so that later opens run
// nothing.
std::function<void()> fBefore_Second_Open;
}  // namespace

// RTLD_NEXT finds the next opendir in the lookup order, and the static local makes that lookup
// happen only once. The action runs before the real opening, so the second scan sees the changed
// directory.
extern "C" DIR *opendir(const char *pcName)
{
    using Opendir = DIR *(*)(const char *);
    static const Opendir pReal = reinterpret_cast<Opendir>(dlsym(RTLD_NEXT, "opendir"));
    if (++iOpendir_Calls == 2 && fBefore_Second_Open) fBefore_Second_Open();
    return pReal(pcName);
}

using sela_test::ConsoleLine;
using sela_test::InputWorkspace;
using sela_test::MaskedLines;
using sela_test::StdoutCapture;
namespace fs = std::filesystem;

struct ChangeCase {
    const char *pcName;
    // These entries are removed, and those in vAdd are created, inside the action, between the two
    // scans.
    std::vector<std::string> vRemove;  // entries removed between the scans
    std::vector<std::string> vAdd;     // entries added between the scans
};

inline void PrintTo(const ChangeCase &stCase, std::ostream *os) { *os << stCase.pcName; }

class SELA_INPUT_LIST_FILES_Change : public testing::TestWithParam<ChangeCase> {};

TEST_P(SELA_INPUT_LIST_FILES_Change, FailsInsteadOfReturningAPartialList)
{
    InputWorkspace ws;
    // The count sees three names of 9 bytes, which fixes the room the listing makes.
    for (const char *pcName : {"SAT1_a.nc", "SAT1_b.nc", "SAT1_c.nc"}) ws.Write(std::string("data_PERT/") + pcName, "x");
    iOpendir_Calls = 0;
    // The lambda captures ws by reference, so it must be cleared before ws goes out of scope.
    fBefore_Second_Open = [&] {
        for (const std::string &s : GetParam().vRemove) fs::remove(ws.Root() / "data_PERT" / s);
        for (const std::string &s : GetParam().vAdd) ws.Write("data_PERT/" + s, "x");
    };
    stList_Strings stList;
    SELA_INIT_STRUCT_LIST_STRINGS(&stList);
    StdoutCapture capture;
    const int iStatus = SELA_INPUT_LIST_FILES("SAT1", "./data_PERT/", &stList);
    const std::vector<std::string> vLines = MaskedLines(capture.Take());
    // Clearing the action right after the call keeps it from running, with a dangling capture, on
    // any later opendir.
    fBefore_Second_Open = nullptr;

    // Exactly two openings show that the listing rescans once after the count and opens nothing
    // else.
    EXPECT_EQ(iOpendir_Calls, 2);
    EXPECT_EQ(iStatus, 1);
    EXPECT_EQ(vLines, std::vector<std::string>{ConsoleLine(
                          "SELA_INPUT_LIST_FILES", "Cannot find any useful file in the directory ./data_PERT/")});
    // Room for the three names counted, never more.
    EXPECT_EQ(stList.iString_Num, 3);
    EXPECT_EQ(stList.ppcList.size(), 3u);
}

// The three cases give 2 names instead of 3, 5 instead of 3, and 3 names where one now has 10
// bytes. In each, the second scan disagrees with the count.
INSTANTIATE_TEST_SUITE_P(
    BetweenScans, SELA_INPUT_LIST_FILES_Change,
    testing::Values(ChangeCase{"FewerNames", {"SAT1_b.nc"}, {}},
                    ChangeCase{"MoreNames", {}, {"SAT1_d.nc", "SAT1_e.nc"}},
                    ChangeCase{"NameOfAnotherLength", {"SAT1_b.nc"}, {"SAT1_bb.nc"}}),
    [](const testing::TestParamInfo<ChangeCase> &info) { return std::string(info.param.pcName); });

TEST(SELA_INPUT_LIST_FILES_Change, UnchangedDirectoryListsNormally)
{
    InputWorkspace ws;
    for (const char *pcName : {"SAT1_b.nc", "SAT1_a.nc"}) ws.Write(std::string("data_PERT/") + pcName, "x");
    iOpendir_Calls = 0;
    // The action is empty, but it is not null, so the wrapper still runs at call 2 and nothing in
    // the directory changes.
    fBefore_Second_Open = [] {};
    stList_Strings stList;
    StdoutCapture capture;
    EXPECT_EQ(SELA_INPUT_LIST_FILES("SAT1", "./data_PERT/", &stList), 0);
    fBefore_Second_Open = nullptr;
    EXPECT_TRUE(capture.Take().empty());
    EXPECT_EQ(stList.ppcList, (std::vector<std::string>{"SAT1_a.nc", "SAT1_b.nc"}));
}

TEST(SELA_INPUT_LIST_FILES_Change, DirectoryGoneAtTheSecondScan)
{
    InputWorkspace ws;
    for (const char *pcName : {"SAT1_b.nc", "SAT1_a.nc"}) ws.Write(std::string("data_PERT/") + pcName, "x");
    iOpendir_Calls = 0;
    // Renaming the directory makes the listing's own opening fail, so both lines carry the
    // listing's name rather than the count's.
    fBefore_Second_Open = [&] { fs::rename(ws.Root() / "data_PERT", ws.Root() / "moved"); };
    stList_Strings stList;
    StdoutCapture capture;
    EXPECT_EQ(SELA_INPUT_LIST_FILES("SAT1", "./data_PERT/", &stList), 1);
    const std::vector<std::string> vLines = MaskedLines(capture.Take());
    fBefore_Second_Open = nullptr;
    EXPECT_EQ(vLines, (std::vector<std::string>{
                          ConsoleLine("SELA_INPUT_LIST_FILES", "Cannot access the directory ./data_PERT/"),
                          ConsoleLine("SELA_INPUT_LIST_FILES", "File ./data_PERT/: No such file or directory")}));
    // The count's 2 and 9 stay in the record, along with two empty names, because the room is made
    // before the second opening fails.
    EXPECT_EQ(stList.iString_Num, 2);
    EXPECT_EQ(stList.iString_Length, 9);
    EXPECT_EQ(stList.ppcList, (std::vector<std::string>{"", ""}));
}
