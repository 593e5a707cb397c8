// A temporary workspace for running SELA_PERT.exe as a process: the seven
// directories, the fake SELA application as SELA_issuefour32.exe, fixtures
// copied into both sets, and helpers that run the driver, snapshot the
// unperturbed set and read the working copies back.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <netcdf.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "unprivileged.h"

namespace sela_test {

namespace fs = std::filesystem;

// Runs a program (a path, or a name found on the PATH) and waits for it;
// its standard output into sOut_File when given, else discarded. Its exit
// status (-1 when it could not be run).
inline int RunTool(std::vector<std::string> vArgs, const std::string &sOut_File = "/dev/null")
{
    std::vector<char *> argv;
    for (auto &s : vArgs) argv.push_back(s.data());
    argv.push_back(nullptr);
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        if (!std::freopen(sOut_File.c_str(), "w", stdout)) _exit(121);
        execvp(argv[0], argv.data());
        _exit(122);
    }
    int iWait = 0;
    if (pid < 0) return -1;
    while (waitpid(pid, &iWait, 0) < 0)
        if (errno != EINTR) return -1;
    return WIFEXITED(iWait) ? WEXITSTATUS(iWait) : -1;
}

inline std::string ReadFile(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void WriteFile(const fs::path &p, const std::string &s)
{
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << s;
}

// Left-aligns a text in a field of the given width (never cuts it).
inline std::string Pad(const std::string &s, size_t iWidth)
{
    return s.size() >= iWidth ? s : s + std::string(iWidth - s.size(), ' ');
}

// What one run of the driver left: exit status and standard output.
struct RunResult {
    int iStatus = -1;
    std::string sOut;
};

// Every regular file under a directory, by relative name, with its bytes.
using Snapshot = std::map<std::string, std::string>;

inline Snapshot TakeSnapshot(const fs::path &dir)
{
    Snapshot snap;
    for (const auto &e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file()) snap[fs::relative(e.path(), dir).string()] = ReadFile(e.path());
    return snap;
}

// FNV-1a over names and contents: one figure per snapshot for messages.
inline std::uint64_t Checksum(const Snapshot &snap)
{
    std::uint64_t h = 1469598103934665603ull;
    auto mix = [&h](const std::string &s) {
        for (unsigned char ch : s) h = (h ^ ch) * 1099511628211ull;
        h = (h ^ 0xffu) * 1099511628211ull;
    };
    for (const auto &[k, v] : snap) {
        mix(k);
        mix(v);
    }
    return h;
}

class DriverWorkspace {
public:
    DriverWorkspace()
    {
        std::string sTemplate = (fs::temp_directory_path() / "sela_pert_XXXXXX").string();
        if (!mkdtemp(sTemplate.data())) throw std::runtime_error("mkdtemp failed");
        root_ = sTemplate;
        for (const char *d : {"data_SELA", "data_PERT", "SRFs_SELA", "SRFs_PERT", "results_SELA", "results_PERT",
                              "CSPICE_kernels"})
            fs::create_directory(root_ / d);
        fs::copy_file(SELA_FAKE_APP, root_ / "SELA_issuefour32.exe");
        fs::permissions(root_ / "SELA_issuefour32.exe", fs::perms::owner_all | fs::perms::group_read |
                                                            fs::perms::group_exec);
    }
    ~DriverWorkspace()
    {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    DriverWorkspace(const DriverWorkspace &) = delete;
    DriverWorkspace &operator=(const DriverWorkspace &) = delete;

    const fs::path &Root() const { return root_; }
    fs::path operator/(const std::string &s) const { return root_ / s; }

    static fs::path Fixture(const std::string &sName) { return fs::path(SELA_FIXTURE_DIR) / (sName + ".nc"); }

    // Copies a fixture into data_SELA and data_PERT under one name; the
    // working copy may start from another fixture.
    void AddObs(const std::string &sName, const std::string &sFixture, const std::string &sWorkFixture = "")
    {
        Copy(Fixture(sFixture), root_ / "data_SELA" / sName);
        Copy(Fixture(sWorkFixture.empty() ? sFixture : sWorkFixture), root_ / "data_PERT" / sName);
    }
    void AddSrf(const std::string &sName, const std::string &sFixture)
    {
        Copy(Fixture(sFixture), root_ / "SRFs_SELA" / sName);
        Copy(Fixture(sFixture), root_ / "SRFs_PERT" / sName);
    }
    void Scenario(const std::string &sText) { WriteFile(root_ / "fake_app_scenario.txt", sText); }

    // Points the three links at one set ("SELA" or "PERT"), as a previous run
    // might have left them.
    void SetLinks(const std::string &sSet)
    {
        for (const char *l : {"data", "SRFs", "results"}) {
            std::error_code ec;
            fs::remove(root_ / l, ec);
            fs::create_directory_symlink(std::string(l) + "_" + sSet, root_ / l);
        }
    }
    std::string Link(const std::string &sName) const
    {
        std::error_code ec;
        const fs::path p = fs::read_symlink(root_ / sName, ec);
        return ec ? "(none)" : p.string();
    }
    // "SELA" or "PERT" when all three links agree on a set, else "mixed".
    std::string LinkSet() const
    {
        if (Link("data") == "data_SELA" && Link("SRFs") == "SRFs_SELA" && Link("results") == "results_SELA")
            return "SELA";
        if (Link("data") == "data_PERT" && Link("SRFs") == "SRFs_PERT" && Link("results") == "results_PERT")
            return "PERT";
        return "mixed";
    }

    // Runs the driver with the workspace as its current directory.
    RunResult Run(const std::vector<std::string> &vArgs, rlim_t iFileSizeLimit = RLIM_INFINITY) const
    {
        return Finish(Start(vArgs, "driver_stdout.txt", iFileSizeLimit), "driver_stdout.txt");
    }

    // Starts the driver without waiting, its standard output into the
    // workspace file sOut. A file size limit other than RLIM_INFINITY becomes
    // the soft limit of the driver and of the application it starts, with
    // SIGXFSZ ignored, so that a write past it fails as on a full disk.
    pid_t Start(const std::vector<std::string> &vArgs, const std::string &sOut,
                rlim_t iFileSizeLimit = RLIM_INFINITY) const
    {
        const fs::path out = root_ / sOut;
        std::string sExe = sExe_;
        // Opened while the test's rights hold: an unprivileged driver need
        // not reach the build folder.
        const int iExe = open(sExe.c_str(), O_RDONLY | O_CLOEXEC);
        if (iExe < 0) {
            ADD_FAILURE() << "cannot open " << sExe << ": " << std::strerror(errno);
            return -1;
        }
        std::fflush(stdout);
        const pid_t pid = fork();
        if (pid == 0) {
            if (chdir(root_.c_str()) != 0) _exit(120);
            std::FILE *fp = std::freopen(out.c_str(), "w", stdout);
            if (!fp) _exit(121);
            if (iFileSizeLimit != RLIM_INFINITY) {
                std::signal(SIGXFSZ, SIG_IGN);
                struct rlimit stLimit {};
                if (getrlimit(RLIMIT_FSIZE, &stLimit) != 0) _exit(123);
                stLimit.rlim_cur = iFileSizeLimit;
                if (setrlimit(RLIMIT_FSIZE, &stLimit) != 0) _exit(123);
            }
            if (user_) BecomeUser(*user_);
            if (umask_) umask(*umask_);
            std::vector<char *> argv;
            argv.push_back(sExe.data());
            std::vector<std::string> vCopy = vArgs;
            for (auto &s : vCopy) argv.push_back(s.data());
            argv.push_back(nullptr);
            fexecve(iExe, argv.data(), environ);
            _exit(122);
        }
        close(iExe);
        if (pid < 0) ADD_FAILURE() << "cannot start the driver: " << std::strerror(errno);
        return pid;
    }

    // Waits for a driver that Start began and takes its output file away. A
    // driver that cannot be waited for fails the test (status -1).
    RunResult Finish(pid_t pid, const std::string &sOut) const
    {
        const fs::path out = root_ / sOut;
        RunResult r;
        int iWait = 0;
        pid_t iWaited = -1;
        if (pid > 0)
            while ((iWaited = waitpid(pid, &iWait, 0)) < 0 && errno == EINTR) {}
        if (iWaited == pid && pid > 0)
            r.iStatus = WIFEXITED(iWait) ? WEXITSTATUS(iWait) : 200 + WTERMSIG(iWait);
        else
            ADD_FAILURE() << "cannot wait for the driver (process " << pid << "): " << std::strerror(errno);
        std::error_code ec;
        r.sOut = ReadFile(out);
        fs::remove(out, ec);
        return r;
    }

    // Makes the driver runs from now on lack root's rights, so that a test
    // of a refused permission means the same for every user. As root, the
    // workspace as it stands is given to an unprivileged user and the driver
    // runs as that user; otherwise the rights are already the user's own.
    // False (the test should skip) when root finds no such user.
    bool DropRights()
    {
        if (!UserLackingRights(&user_)) return false;
        if (user_) GiveTo(root_, *user_);
        return true;
    }

    // The driver program that runs from now on (SELA_PERT_EXE by default).
    void UseDriver(const std::string &sExe) { sExe_ = sExe; }

    // The umask of the driver runs from now on, and so of the application
    // they start.
    void SetUmask(mode_t iMask) { umask_ = iMask; }

    Snapshot Unperturbed() const
    {
        Snapshot s = TakeSnapshot(root_ / "data_SELA");
        for (auto &[k, v] : TakeSnapshot(root_ / "SRFs_SELA")) s["SRFs_SELA/" + k] = v;
        return s;
    }

    // The arguments the fake application recorded, or "" when it did not run.
    std::string AppRecord() const
    {
        return fs::exists(root_ / "fake_app_args.txt") ? ReadFile(root_ / "fake_app_args.txt") : "";
    }

private:
    static void Copy(const fs::path &from, const fs::path &to)
    {
        fs::copy_file(from, to, fs::copy_options::overwrite_existing);
    }
    fs::path root_;
    std::optional<UserIds> user_;
    std::string sExe_ = SELA_PERT_EXE;
    std::optional<mode_t> umask_;
};

// Every file of the perturbation set, by folder and name.
inline Snapshot WorkingSet(const DriverWorkspace &w)
{
    Snapshot s;
    for (const char *pcDir : {"data_PERT", "SRFs_PERT", "results_PERT"})
        for (auto &[k, v] : TakeSnapshot(w / pcDir)) s[std::string(pcDir) + "/" + k] = v;
    return s;
}

// A descriptor that becomes readable when the process ends, whether it is a
// child of the test or not; -1 when there is no such process.
inline int PidFd(pid_t pid)
{
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
}

// A point where one fake application waits for the test: the scenario
// command "gate" makes the first application that reaches it take the FIFO
// fake_app_gate, report its process id through the FIFO fake_app_arrived,
// then read the gate until no writer holds it. This object holds the gate
// open for writing (not inherited by what the test starts) until Open() or
// its end, so a failed test never leaves the application waiting, and a
// later application passes on. Every wait here ends on an event, never on
// time.
class AppGate {
public:
    explicit AppGate(const DriverWorkspace &ws)
    {
        const fs::path arrived = ws / "fake_app_arrived", gate = ws / "fake_app_gate";
        // Open to every user, whatever the umask: the application may run as
        // another user than the test.
        for (const fs::path &p : {arrived, gate})
            if (mkfifo(p.c_str(), 0666) != 0 || chmod(p.c_str(), 0666) != 0) throw std::runtime_error("mkfifo failed");
        // Neither open waits for the other end; O_RDWR holds a FIFO open for
        // writing without a reader (Linux).
        iArrived_ = open(arrived.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        iGate_ = open(gate.c_str(), O_RDWR | O_CLOEXEC);
        if (iArrived_ < 0 || iGate_ < 0) throw std::runtime_error("cannot open the FIFOs of the gate");
    }
    ~AppGate()
    {
        Open();
        close(iArrived_);
        if (iAppEnd_ >= 0) close(iAppEnd_);
    }
    AppGate(const AppGate &) = delete;
    AppGate &operator=(const AppGate &) = delete;

    // Blocks until the application stands at the gate (true), or until the
    // driver pidDriver has ended without it getting there (false).
    bool WaitForArrival(pid_t pidDriver)
    {
        const int iDriver = pidDriver > 0 ? PidFd(pidDriver) : -1;
        if (iDriver < 0) {
            ADD_FAILURE() << "cannot watch the driver (process " << pidDriver << "): " << std::strerror(errno);
            return false;
        }
        std::string sText;
        // Until the application's line is whole, the arrival FIFO comes first
        // when both are ready.
        for (bool bEnded = false; !bEnded && sText.find('\n') == std::string::npos;) {
            pollfd stFds[2] = {{iArrived_, POLLIN, 0}, {iDriver, POLLIN, 0}};
            if (poll(stFds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                ADD_FAILURE() << "poll: " << std::strerror(errno);
                break;
            }
            if (stFds[0].revents != 0) {
                char cBuf[64];
                const ssize_t n = read(iArrived_, cBuf, sizeof cBuf);
                if (n > 0) sText.append(cBuf, static_cast<size_t>(n));
                bEnded = n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN);
            } else {
                bEnded = stFds[1].revents != 0;
            }
        }
        close(iDriver);
        if (sText.find('\n') == std::string::npos) return false;
        // The application waits at the gate: its id is still its own.
        iAppEnd_ = PidFd(static_cast<pid_t>(std::stol(sText)));
        if (iAppEnd_ < 0) ADD_FAILURE() << "cannot watch the application: " << std::strerror(errno);
        return iAppEnd_ >= 0;
    }

    // Lets the application go on.
    void Open()
    {
        if (iGate_ >= 0) close(iGate_);
        iGate_ = -1;
    }

    // Blocks until the application that arrived has ended, even when it is no
    // child of its driver any more (its driver was killed). False when none
    // arrived.
    bool WaitForAppEnd() const
    {
        if (iAppEnd_ < 0) return false;
        pollfd stFd = {iAppEnd_, POLLIN, 0};
        while (poll(&stFd, 1, -1) < 0)
            if (errno != EINTR) return false;
        return true;
    }

private:
    int iArrived_ = -1;
    int iGate_ = -1;
    int iAppEnd_ = -1;
};

// sat_pos of a lunar observation file, all elements.
inline std::vector<double> ReadSatPos(const fs::path &p)
{
    int id = 0, iVar = 0, iDim = 0;
    size_t n = 0;
    EXPECT_EQ(nc_open(p.c_str(), NC_NOWRITE, &id), NC_NOERR) << p;
    EXPECT_EQ(nc_inq_varid(id, "sat_pos", &iVar), NC_NOERR);
    EXPECT_EQ(nc_inq_vardimid(id, iVar, &iDim), NC_NOERR);
    EXPECT_EQ(nc_inq_dimlen(id, iDim, &n), NC_NOERR);
    std::vector<double> v(n);
    EXPECT_EQ(nc_get_var_double(id, iVar, v.data()), NC_NOERR);
    nc_close(id);
    return v;
}

// One whole column (all samples) of wavelength or srf of an SRF file.
inline std::vector<double> ReadSrfColumn(const fs::path &p, const char *pcVar, size_t iChan)
{
    int id = 0, iVar = 0, iDim = 0;
    size_t n = 0;
    EXPECT_EQ(nc_open(p.c_str(), NC_NOWRITE, &id), NC_NOERR) << p;
    EXPECT_EQ(nc_inq_dimid(id, "sample", &iDim), NC_NOERR);
    EXPECT_EQ(nc_inq_dimlen(id, iDim, &n), NC_NOERR);
    EXPECT_EQ(nc_inq_varid(id, pcVar, &iVar), NC_NOERR);
    std::vector<double> v(n);
    const size_t start[2] = {0, iChan};
    const size_t count[2] = {n, 1};
    EXPECT_EQ(nc_get_vara_double(id, iVar, start, count, v.data()), NC_NOERR);
    nc_close(id);
    return v;
}

// The names in results_PERT that start with sPrefix, sorted.
inline std::vector<std::string> ResultsEntries(const DriverWorkspace &ws, const std::string &sPrefix)
{
    std::vector<std::string> v;
    for (const auto &e : fs::directory_iterator(ws / "results_PERT"))
        if (e.path().filename().string().rfind(sPrefix, 0) == 0) v.push_back(e.path().filename().string());
    std::sort(v.begin(), v.end());
    return v;
}

// Names and values of the standard workspace of the driver tests.
inline const char *const kSat = "ZEPH7";
inline const char *const kSrfName = "SRF,ZEPH7+INS_v1.nc";
inline const std::vector<std::string> kObsNames = {"ZEPH7_20140513165320_L1.nc", "ZEPH7_20140613120000_L1.nc",
                                                   "ZEPH7_20140713083015_L1.nc"};

// The application's normal answer for sSat (instrument INS): channels CH1 and
// CH2, one date per observation file, both sanity check files complete.
inline std::string NormalScenario(const std::string &sSat = kSat, int iDates = 3, bool bSecondSanity = true)
{
    static const char *const pcDates[3] = {"date 1400000000 35.5 1.25 2.5", "date 1402660800 -12.25 1.5 2.75",
                                           "date 1405240215 100.125 0.001 1e-5"};
    static const char *const pcCH1[3] = {"0.5 0.625", "0.75 0.875", "1.0 -999.0"};
    static const char *const pcCH2[3] = {"1.5 1.625", "1.75 1.875", "2.0 2.125"};
    std::string s = "results SELA_ROLO_results," + sSat + "+INS.nc\nchannel CH1\nchannel CH2\n";
    for (int d = 0; d < iDates; ++d) s += std::string(pcDates[d % 3]) + "\n";
    s += "sanity sanity_check_" + sSat + "+INS+CH1.info\n";
    for (int d = 0; d < iDates; ++d) s += "block obs" + std::to_string(d) + " " + pcCH1[d % 3] + "\n";
    if (bSecondSanity) {
        s += "sanity sanity_check_" + sSat + "+INS+CH2.info\n";
        for (int d = 0; d < iDates; ++d) s += "block obs" + std::to_string(d) + " " + pcCH2[d % 3] + "\n";
    }
    return s;
}

// A workspace with the SRF file (pert_srf), three lunar observation files
// (pert_obs_a, b, c; their working copies start from pert_obs_stale), the
// normal scenario, and the links left on the working copies as a stopped
// run leaves them. TearDown checks that the unperturbed set is unchanged.
class DriverRunTest : public testing::Test {
protected:
    void SetUp() override
    {
        ws.AddSrf(kSrfName, "pert_srf");
        ws.AddObs(kObsNames[0], "pert_obs_a", "pert_obs_stale");
        ws.AddObs(kObsNames[1], "pert_obs_b", "pert_obs_stale");
        ws.AddObs(kObsNames[2], "pert_obs_c", "pert_obs_stale");
        ws.Scenario(NormalScenario());
        ws.SetLinks("PERT");
        snapBefore = ws.Unperturbed();
    }
    void TearDown() override
    {
        const Snapshot snapAfter = ws.Unperturbed();
        EXPECT_EQ(Checksum(snapAfter), Checksum(snapBefore)) << "the unperturbed set changed";
        EXPECT_TRUE(snapAfter == snapBefore) << "the unperturbed set changed";
    }
    RunResult Run(const std::vector<std::string> &v, rlim_t iFileSizeLimit = RLIM_INFINITY)
    {
        return ws.Run(v, iFileSizeLimit);
    }
    fs::path Results(const std::string &s) const { return ws / ("results_PERT/" + s); }

    DriverWorkspace ws;
    Snapshot snapBefore;
};

// The PERT run files of results_PERT, by name, with their bytes.
inline Snapshot PertTables(const DriverWorkspace &ws)
{
    Snapshot s;
    for (const auto &e : fs::directory_iterator(ws / "results_PERT"))
        if (e.path().filename().string().rfind("PERT_run_", 0) == 0)
            s[e.path().filename().string()] = ReadFile(e.path());
    return s;
}

// Fills the sets of ws with a demo workspace of the demo tool pcDemo_Tool
// (two observation files, two channels to calibrate), each input file
// passed through fRewrite(path, set), and makes the real stand-in pcApp its
// application.
template <typename Rewrite>
void FillDemo(const DriverWorkspace &ws, const char *pcDemo_Tool, const char *pcApp, Rewrite fRewrite)
{
    const fs::path demo = ws / "demo";
    EXPECT_EQ(RunTool({pcDemo_Tool, "--files", "2", "--channels", "2", "--imagette", "8", demo.string()}), 0);
    for (const char *pcSet : {"data_SELA", "data_PERT", "SRFs_SELA", "SRFs_PERT"})
        for (const auto &e : fs::directory_iterator(demo / pcSet)) {
            const fs::path p = ws / pcSet / e.path().filename();
            fs::copy_file(e.path(), p);
            fRewrite(p, std::string(pcSet));
        }
    fs::remove_all(demo);
    fs::copy_file(pcApp, ws / "SELA_issuefour32.exe", fs::copy_options::overwrite_existing);
}

}  // namespace sela_test
