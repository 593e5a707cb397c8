// The temporary file of a file the system writes: its name, its exclusive
// creation that never goes through a link, the rename into place, and the
// removal of a temporary file that was not renamed.
#include <gtest/gtest.h>
#include <netcdf.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "SELA_TEMP_FILE.h"
#include "input_workspace.h"

namespace {

namespace fs = std::filesystem;
using sela_test::FileBytes;
using sela_test::InputWorkspace;

bool Exists(const fs::path &p) { return fs::exists(fs::symlink_status(p)); }

// Writes sText into the temporary file through a stream from Open(): 0 or
// errno.
int WriteTemporary(SELA_TEMP_FILE &stTemp, const std::string &sText)
{
    std::FILE *fp = stTemp.Open();
    if (!fp) return errno;
    std::fputs(sText.c_str(), fp);
    return std::fclose(fp) != 0 ? errno : 0;
}

// The same, then renamed into place.
int WriteThrough(SELA_TEMP_FILE &stTemp, const std::string &sText)
{
    const int iStatus = WriteTemporary(stTemp, sText);
    return iStatus != 0 ? iStatus : stTemp.Commit();
}

}  // namespace

TEST(SELA_TEMP_FILE, PathIsInTheFinalFolderWithoutAComma)
{
    const struct {
        const char *pcFinal, *pcTemp;
    } kCases[] = {
        {"./results/SELA_ROLO_results,ZEPH7+IMGR.nc", "./results/.tmp_SELA_ROLO_results_ZEPH7+IMGR.nc"},
        {"./results_PERT/PERT_run_SAT_POS_ZEPH7_CH1_0007.txt", "./results_PERT/.tmp_PERT_run_SAT_POS_ZEPH7_CH1_0007.txt"},
        {"a,b,c", ".tmp_a_b_c"},
        // Only the name changes: a "," of a folder stays.
        {"x,y/z,w", "x,y/.tmp_z_w"},
        {"/abs/f", "/abs/.tmp_f"},
    };
    for (const auto &c : kCases) EXPECT_EQ(SELA_TEMP_FILE(c.pcFinal).Path(), c.pcTemp) << c.pcFinal;
}

TEST(SELA_TEMP_FILE, WrittenThenRenamedOverTheFinalName)
{
    InputWorkspace ws({"out"});
    ws.Write("out/a,b.txt", "earlier\n");
    {
        SELA_TEMP_FILE stTemp("out/a,b.txt");
        ASSERT_EQ(WriteTemporary(stTemp, "new\n"), 0);
        EXPECT_EQ(FileBytes("out/.tmp_a_b.txt"), "new\n");
        EXPECT_EQ(FileBytes("out/a,b.txt"), "earlier\n") << "nothing at the final name before the rename";
        EXPECT_EQ(stTemp.Commit(), 0);
    }
    EXPECT_EQ(FileBytes("out/a,b.txt"), "new\n");
    EXPECT_FALSE(Exists("out/.tmp_a_b.txt"));
}

TEST(SELA_TEMP_FILE, UncommittedTemporaryFileIsRemoved)
{
    InputWorkspace ws({"out"});
    ws.Write("out/f.txt", "earlier\n");
    {
        SELA_TEMP_FILE stTemp("out/f.txt");
        ASSERT_EQ(WriteTemporary(stTemp, "half a table"), 0);
        EXPECT_TRUE(Exists("out/.tmp_f.txt"));
    }
    EXPECT_FALSE(Exists("out/.tmp_f.txt"));
    EXPECT_EQ(FileBytes("out/f.txt"), "earlier\n");
}

// What may stand at the temporary name before the file is created.
TEST(SELA_TEMP_FILE, StaleEntryIsRemovedNeverFollowed)
{
    const struct {
        const char *pcName;
        std::function<void(const InputWorkspace &)> prepare;
    } kCases[] = {
        {"stale file", [](const InputWorkspace &w) { w.Write("out/.tmp_f.txt", "a stopped run's\n"); }},
        {"link to a file of the unperturbed set",
         [](const InputWorkspace &w) {
             w.Write("kept/victim.txt", "unperturbed work\n");
             fs::create_symlink("../kept/victim.txt", "out/.tmp_f.txt");
         }},
        {"dangling link into the unperturbed set",
         [](const InputWorkspace &) { fs::create_symlink("../kept/victim.txt", "out/.tmp_f.txt"); }},
        {"link to a folder", [](const InputWorkspace &) { fs::create_directory_symlink("../kept", "out/.tmp_f.txt"); }},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.pcName);
        InputWorkspace ws({"out", "kept"});
        c.prepare(ws);
        const bool bVictim = Exists("kept/victim.txt");
        SELA_TEMP_FILE stTemp("out/f.txt");
        ASSERT_EQ(WriteThrough(stTemp, "table\n"), 0);
        EXPECT_EQ(FileBytes("out/f.txt"), "table\n");
        EXPECT_FALSE(fs::is_symlink("out/f.txt"));
        EXPECT_FALSE(Exists("out/.tmp_f.txt"));
        EXPECT_EQ(Exists("kept/victim.txt"), bVictim);
        if (bVictim) {
            EXPECT_EQ(FileBytes("kept/victim.txt"), "unperturbed work\n");
        }
        EXPECT_TRUE(fs::is_empty("kept") || bVictim);
    }
}

TEST(SELA_TEMP_FILE, FolderAtTheTemporaryNameStaysAndFailsTheCreation)
{
    InputWorkspace ws({"out/.tmp_f.txt"});
    ws.Write("out/.tmp_f.txt/kept", "kept\n");
    ws.Write("out/f.txt", "earlier\n");
    {
        SELA_TEMP_FILE stTemp("out/f.txt");
        bool bCalled = false;
        EXPECT_EQ(stTemp.Create([&bCalled](const std::string &) {
            bCalled = true;
            return 0;
        }),
                  EISDIR);
        EXPECT_FALSE(bCalled);
        errno = 0;
        EXPECT_EQ(stTemp.Open(), nullptr);
        EXPECT_EQ(errno, EISDIR);
        EXPECT_EQ(stTemp.Commit(), ENOENT) << "nothing was created to rename";
    }
    EXPECT_EQ(FileBytes("out/.tmp_f.txt/kept"), "kept\n");
    EXPECT_EQ(FileBytes("out/f.txt"), "earlier\n");
}

TEST(SELA_TEMP_FILE, FailedCreationReturnsItsStatusAndRemovesNothingItDidNotCreate)
{
    InputWorkspace ws({"out"});
    {
        SELA_TEMP_FILE stTemp("out/f.txt");
        EXPECT_EQ(stTemp.Create([](const std::string &sPath) {
            // Someone else's file appears at the name: not this object's.
            std::FILE *fp = std::fopen(sPath.c_str(), "w");
            if (fp) std::fclose(fp);
            return NC_EEXIST;
        }),
                  NC_EEXIST);
    }
    EXPECT_TRUE(Exists("out/.tmp_f.txt"));
    // A missing folder: open's own reason.
    SELA_TEMP_FILE stMissing("no_such_dir/f.txt");
    errno = 0;
    EXPECT_EQ(stMissing.Open(), nullptr);
    EXPECT_EQ(errno, ENOENT);
}

TEST(SELA_TEMP_FILE, FailedRenameReturnsItsReasonAndRemovesTheTemporaryFile)
{
    // A non-empty folder at the final name cannot be replaced.
    InputWorkspace ws({"out/f.txt"});
    ws.Write("out/f.txt/kept", "kept\n");
    {
        SELA_TEMP_FILE stTemp("out/f.txt");
        EXPECT_EQ(WriteThrough(stTemp, "table\n"), EISDIR);
    }
    EXPECT_FALSE(Exists("out/.tmp_f.txt"));
    EXPECT_EQ(FileBytes("out/f.txt/kept"), "kept\n");
}

// The results file of the stand-in is created by netCDF with NC_NOCLOBBER:
// the installed library must refuse a link at the path in the classic
// format it writes, dangling or not, and create nothing through it.
TEST(SELA_TEMP_FILE, NetcdfNoClobberRefusesALinkInTheClassicFormat)
{
    InputWorkspace ws({"out", "kept"});
    fs::create_symlink("../kept/victim.nc", "out/link.nc");
    int iNc = -1;
    EXPECT_EQ(nc_create("out/link.nc", NC_NOCLOBBER, &iNc), NC_EEXIST);
    EXPECT_FALSE(Exists("kept/victim.nc"));
    ws.Write("kept/victim.nc", "unperturbed work");
    EXPECT_EQ(nc_create("out/link.nc", NC_NOCLOBBER, &iNc), NC_EEXIST);
    EXPECT_EQ(FileBytes("kept/victim.nc"), "unperturbed work");
    // Through the helper the link goes and a file of the system's is made.
    SELA_TEMP_FILE stTemp("out/r.nc");
    fs::create_symlink("../kept/victim.nc", "out/.tmp_r.nc");
    ASSERT_EQ(stTemp.Create([&iNc](const std::string &sPath) { return nc_create(sPath.c_str(), NC_NOCLOBBER, &iNc); }),
              NC_NOERR);
    ASSERT_EQ(nc_close(iNc), NC_NOERR);
    EXPECT_EQ(stTemp.Commit(), 0);
    EXPECT_FALSE(fs::is_symlink("out/r.nc"));
    EXPECT_EQ(FileBytes("kept/victim.nc"), "unperturbed work");
}
