// Whole reference runs of the driver with the stand-in application on a demo
// workspace of many channels, started under a small limit of open
// descriptors (with descriptors already in use, inherited by both
// programs): the sanity check files, the results file, the PERT run files
// and the console lines are those of a run without the limit.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "console_capture.h"
#include "input_workspace.h"

namespace {

using sela_test::FileBytes;
namespace fs = std::filesystem;

const int iChannels = 64;  // the demo tool's most: more than the limits below

// A demo workspace of this build's driver and stand-in: 3 observation files
// of the smallest imagettes, 64 channels to calibrate.
class DemoWorkspace {
public:
    DemoWorkspace()
    {
        std::string sTemplate = (fs::temp_directory_path() / "sela_fd_limit_XXXXXX").string();
        if (mkdtemp(sTemplate.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        pRoot_ = fs::path(sTemplate) / "ws";
        const std::string sCommand = std::string("'") + SELA_DEMO_TOOL + "' --files 3 --channels " +
                                     std::to_string(iChannels) + " --imagette 8 --driver '" + SELA_PERT_EXE +
                                     "' --app '" + SELA_APP_EXE + "' '" + pRoot_.string() + "' >/dev/null 2>&1";
        std::fflush(stdout);
        bMade_ = std::system(sCommand.c_str()) == 0;
    }
    ~DemoWorkspace()
    {
        std::error_code ec;
        fs::remove_all(pRoot_.parent_path(), ec);
    }
    DemoWorkspace(const DemoWorkspace &) = delete;
    DemoWorkspace &operator=(const DemoWorkspace &) = delete;

    bool Made() const { return bMade_; }
    const fs::path &Root() const { return pRoot_; }

private:
    fs::path pRoot_;
    bool bMade_ = false;
};

// What one run left: its exit status, its console lines without their time
// column, and every file of results_PERT with its bytes.
struct RunOutputs {
    int iStatus = -1;
    std::vector<std::string> vConsole;
    std::map<std::string, std::string> mResults;
};

// Empties results_PERT, then runs "./SELA_PERT.exe ZEPH7 SRF_SHIFT 1 -1" in the
// workspace with only 0, 1, 2 and iIn_Use more descriptors open (inherited
// by the driver and the application it starts), under a soft limit of
// iLimit descriptors (RLIM_INFINITY: the test's own limit). The run is
// waited for by its end.
RunOutputs RunDriver(const fs::path &pRoot, rlim_t iLimit, int iIn_Use)
{
    for (const auto &entry : fs::directory_iterator(pRoot / "results_PERT")) fs::remove(entry.path());
    const fs::path pOut = pRoot.parent_path() / "console.txt";
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(pRoot.c_str()) != 0) _exit(120);
        const int iOut = open(pOut.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (iOut < 0 || dup2(iOut, STDOUT_FILENO) < 0 || dup2(iOut, STDERR_FILENO) < 0) _exit(121);
        close_range(3, ~0U, 0);
        if (fcntl(STDIN_FILENO, F_GETFD) == -1 && open("/dev/null", O_RDONLY) != STDIN_FILENO) _exit(122);
        for (int k = 0; k < iIn_Use; ++k)
            if (open("/dev/null", O_RDONLY) < 0) _exit(123);
        if (iLimit != RLIM_INFINITY) {
            struct rlimit stLimit {};
            if (getrlimit(RLIMIT_NOFILE, &stLimit) != 0) _exit(124);
            stLimit.rlim_cur = iLimit;
            if (setrlimit(RLIMIT_NOFILE, &stLimit) != 0) _exit(124);
        }
        char cExe[] = "./SELA_PERT.exe", cSat[] = "ZEPH7", cMode[] = "SRF_SHIFT", cArg[] = "1", cRun[] = "-1";
        char *argv[] = {cExe, cSat, cMode, cArg, cRun, nullptr};
        execv(cExe, argv);
        _exit(125);
    }
    RunOutputs stRun;
    int iWait = 0;
    pid_t iWaited = -1;
    if (pid > 0)
        while ((iWaited = waitpid(pid, &iWait, 0)) < 0 && errno == EINTR) {}
    if (iWaited != pid) {
        ADD_FAILURE() << "cannot wait for the driver: " << std::strerror(errno);
        return stRun;
    }
    stRun.iStatus = WIFEXITED(iWait) ? WEXITSTATUS(iWait) : 200 + WTERMSIG(iWait);
    for (std::string &sLine : sela_test::Lines(FileBytes(pOut)))
        stRun.vConsole.push_back(sLine.size() > 21 ? sLine.substr(21) : sLine);
    for (const auto &entry : fs::directory_iterator(pRoot / "results_PERT"))
        stRun.mResults[entry.path().filename().string()] = FileBytes(entry.path());
    return stRun;
}

struct LimitCase {
    const char *pcName;
    rlim_t iLimit;
    int iIn_Use;  // descriptors open besides 0, 1 and 2 when the driver starts
};

inline void PrintTo(const LimitCase &c, std::ostream *os) { *os << c.pcName; }

class DescriptorLimit : public testing::TestWithParam<LimitCase> {};

}  // namespace

TEST_P(DescriptorLimit, SameFilesAndLinesAsWithoutTheLimit)
{
    const LimitCase &c = GetParam();
    struct rlimit stOwn {};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &stOwn), 0);
    if (stOwn.rlim_max != RLIM_INFINITY && stOwn.rlim_max < c.iLimit) GTEST_SKIP() << "hard limit too low";
    DemoWorkspace ws;
    ASSERT_TRUE(ws.Made());

    const RunOutputs stFree = RunDriver(ws.Root(), RLIM_INFINITY, 0);
    ASSERT_EQ(stFree.iStatus, 0) << testing::PrintToString(stFree.vConsole);
    // A sanity check file and a PERT run file per channel, and the results file.
    ASSERT_EQ(stFree.mResults.size(), 2u * iChannels + 1);

    const RunOutputs stLimited = RunDriver(ws.Root(), c.iLimit, c.iIn_Use);
    EXPECT_EQ(stLimited.iStatus, 0);
    EXPECT_EQ(stLimited.vConsole, stFree.vConsole);
    ASSERT_EQ(stLimited.mResults.size(), stFree.mResults.size());
    for (const auto &[sName, sBytes] : stFree.mResults) {
        const auto it = stLimited.mResults.find(sName);
        ASSERT_NE(it, stLimited.mResults.end()) << sName;
        EXPECT_TRUE(it->second == sBytes) << sName << " differs";
    }
}

// Each limit is below the number of channels. From 20 descriptors in use
// on, a quarter of the limit kept open besides those in use (what the
// number kept open was) leaves a run too few to create its sanity check
// files; 24 in use leave it four.
INSTANTIATE_TEST_SUITE_P(Limits, DescriptorLimit,
                         testing::Values(LimitCase{"ThirtyTwo", 32, 0}, LimitCase{"ThirtyTwoTwentyInUse", 32, 20},
                                         LimitCase{"ThirtyTwoTwentyFourInUse", 32, 24},
                                         LimitCase{"SixtyFourFortyEightInUse", 64, 48}),
                         [](const testing::TestParamInfo<LimitCase> &info) { return std::string(info.param.pcName); });
