// Workspace lock, working copy checks and removal of earlier results.
#include "SELA_PERT_WORKSPACE.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "SELA_REPORT.h"
#include "SELA_STREAMS.h"
#include "SELA_const_PERT.h"

namespace {

// Whether both paths can be examined and are one file.
bool SameFile(const std::string &sA, const std::string &sB)
{
    struct stat stA {}, stB {};
    if (stat(sA.c_str(), &stA) != 0 || stat(sB.c_str(), &stB) != 0) return false;
    return stA.st_dev == stB.st_dev && stA.st_ino == stB.st_ino;
}

bool StartsWith(const std::string &s, const std::string &sPrefix)
{
    return s.compare(0, sPrefix.size(), sPrefix) == 0;
}

bool EndsWith(const std::string &s, const std::string &sSuffix)
{
    return s.size() >= sSuffix.size() && s.compare(s.size() - sSuffix.size(), sSuffix.size(), sSuffix) == 0;
}

}  // namespace

int SELA_PERT_WORKSPACE_LOCK::Take(const std::string &cRoutine)
{
    // Opened for reading and writing, as an exclusive lock on a network
    // filesystem needs. O_NOFOLLOW: a symbolic link of that name is refused,
    // never followed, so the lock file is never made inside another folder.
    // No O_CLOEXEC: the SELA application inherits the descriptor, so a driver
    // killed while its application still runs keeps the workspace locked
    // until that application ends too.
    stFd_.Reset(open(cWorkspace_Lock_File, O_RDWR | O_CREAT | O_NOFOLLOW, 0666));
    int iErrno = stFd_.Valid() ? 0 : errno;
    struct stat stLock {};
    if (stFd_.Valid() && fstat(stFd_.Get(), &stLock) == 0 && !S_ISREG(stLock.st_mode)) {
        SELA_REPORT_PRINT_MESSAGE(cRoutine, std::string("Cannot lock the workspace: ") + cWorkspace_Lock_File +
                                                " is not a regular file");
        return 1;
    }
    if (stFd_.Valid() && flock(stFd_.Get(), LOCK_EX | LOCK_NB) != 0) {
        iErrno = errno;
        if (iErrno == EWOULDBLOCK) {
            SELA_REPORT_PRINT_MESSAGE(cRoutine,
                                      "Another run is using this workspace: runs in one workspace must follow one another");
            return 1;
        }
    }
    if (iErrno != 0) {
        SELA_REPORT_PRINT_MESSAGE(cRoutine, std::string("Cannot lock the workspace: ") + std::strerror(iErrno));
        return 1;
    }
    return 0;
}

int SELA_PERT_CHECK_WORKING_COPIES(const stPERT_Run &stRun)
{
    for (int i = 0; i < stRun.iFiles_to_PERT; ++i) {
        const std::string &sName = stRun.stFiles_List.ppcList[static_cast<size_t>(i)];
        const std::string sWork = cDirectory_SELA_PERT_data + sName;
        if (SameFile(sWork, cDirectory_SELA_data + sName)) {
            SELA_REPORT_PRINT_MESSAGE(stRun.cRoutine, "The working copy " + sWork + " is the unperturbed file itself");
            return 1;
        }
    }
    const std::string &sSrf = stRun.stFiles_List_SRF.ppcList.front();
    const std::string sWork = cDirectory_SELA_PERT_SRF + sSrf;
    if (SameFile(sWork, cDirectory_SELA_SRF + sSrf)) {
        SELA_REPORT_PRINT_MESSAGE(stRun.cRoutine, "The working copy " + sWork + " is the unperturbed file itself");
        return 1;
    }
    if (SameFile("results_PERT", "results_SELA")) {
        SELA_REPORT_PRINT_MESSAGE(stRun.cRoutine, "The directory results_PERT is the directory results_SELA");
        return 1;
    }
    return 0;
}

int SELA_PERT_REMOVE_EARLIER_RESULTS(const stPERT_Run &stRun)
{
    const std::string sDir = "./results_PERT/";
    const std::string sResults = "," + stRun.pcSat_Name;
    const std::string sSanity = "sanity_check_" + stRun.pcSat_Name + "+";
    std::vector<std::string> vNames;
    {
        // A folder that cannot be read gives no results listing either.
        const SELA_DIR_STREAM pDir(opendir(sDir.c_str()));
        if (!pDir) return 0;
        while (const struct dirent *pstEntry = readdir(pDir.get())) {
            const std::string sName = pstEntry->d_name;
            if (sName.find(sResults) != std::string::npos ||
                (StartsWith(sName, sSanity) && EndsWith(sName, ".info")))
                vNames.push_back(sName);
        }
    }
    for (const std::string &sName : vNames) {
        const std::string sPath = sDir + sName;
        struct stat stEntry {};
        if (lstat(sPath.c_str(), &stEntry) != 0) continue;  // gone already
        if (!S_ISREG(stEntry.st_mode) && !S_ISLNK(stEntry.st_mode)) continue;
        if (unlink(sPath.c_str()) != 0 && errno != ENOENT) {
            SELA_REPORT_PRINT_MESSAGE(stRun.cRoutine, "Cannot remove the earlier results file " + sPath);
            return 1;
        }
    }
    return 0;
}
