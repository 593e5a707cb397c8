// Workspace lock, working copy checks and removal of earlier results.
#include "SELA_PERT_WORKSPACE.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "SELA_PERT_NAMES.h"
#include "SELA_REPORT.h"
#include "SELA_RESULTS_NAMES.h"
#include "SELA_STREAMS.h"
#include "SELA_const.h"
#include "SELA_const_PERT.h"
#include "misc.h"

namespace {

// Whether both paths can be examined and are one file.
bool SameFile(const std::string &sA, const std::string &sB)
{
    struct stat stA {}, stB {};
    if (stat(sA.c_str(), &stA) != 0 || stat(sB.c_str(), &stB) != 0) return false;
    return stA.st_dev == stB.st_dev && stA.st_ino == stB.st_ino;
}

}  // namespace

bool SELA_PERT_IS_WORKSPACE()
{
    for (const char *pcName : {"data_SELA", "SRFs_SELA", "results_SELA"}) {
        struct stat stEntry {};
        if (lstat(pcName, &stEntry) == 0 || (errno != ENOENT && errno != ENOTDIR)) return true;
    }
    return false;
}

int SELA_PERT_WORKSPACE_LOCK::Take(const std::string &cRoutine)
{
    // Opened for reading and writing where the file allows it, as an
    // exclusive lock on a network filesystem needs. O_NOFOLLOW: a symbolic
    // link of that name is refused, never followed, so the lock file is never
    // made inside another folder. No O_CLOEXEC: the SELA application inherits
    // the descriptor, so a driver killed while its application still runs
    // keeps the workspace locked until that application ends too.
    int iErrno = 0;
    stFd_.Reset(open(cWorkspace_Lock_File, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, 0666));
    if (stFd_.Valid()) {
        // Made now: the owner may read and write it whatever the umask took,
        // so that every later run opens it as this one did.
        struct stat stMade {};
        if (fstat(stFd_.Get(), &stMade) == 0)
            (void)fchmod(stFd_.Get(), (stMade.st_mode & 07777) | S_IRUSR | S_IWUSR);
    } else if (errno == EEXIST) {
        stFd_.Reset(open(cWorkspace_Lock_File, O_RDWR | O_NOFOLLOW));
        iErrno = stFd_.Valid() ? 0 : errno;
        // A lock file that only reads (made under a umask that took the
        // owner's write bit) still locks: flock needs no write permission.
        if (iErrno == EACCES) {
            stFd_.Reset(open(cWorkspace_Lock_File, O_RDONLY | O_NOFOLLOW));
            if (stFd_.Valid()) iErrno = 0;
        }
    } else {
        iErrno = errno;
    }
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

namespace {

// The names that the listing of the unperturbed folder "./data/" would take
// together with the working copies listed (holding SAT_NAME, of their
// length) and that are missing from that list, in byte order. A folder that
// cannot be read gives none: the step that reads it reports it.
std::vector<std::string> WithoutWorkingCopy(const stPERT_Run &stRun)
{
    const stList_Strings &stList = stRun.stFiles_List;
    const std::set<std::string> sListed(stList.ppcList.begin(), stList.ppcList.end());
    std::vector<std::string> vMissing;
    const SELA_DIR_STREAM pDir(opendir(cDirectory_SELA_data));
    while (const struct dirent *pstEntry = pDir ? readdir(pDir.get()) : nullptr) {
        const std::string sName = pstEntry->d_name;
        if (sName.find(stRun.pcSat_Name) != std::string::npos &&
            sName.size() == static_cast<size_t>(stList.iString_Length) && sListed.count(sName) == 0)
            vMissing.push_back(sName);
    }
    std::sort(vMissing.begin(), vMissing.end(), string_less);
    return vMissing;
}

}  // namespace

int SELA_PERT_CHECK_WORKING_COPIES(const stPERT_Run &stRun)
{
    // A lunar observation file without its working copy would be left out of
    // the run's tables without a word.
    const std::vector<std::string> vMissing = WithoutWorkingCopy(stRun);
    for (const std::string &sName : vMissing) {
        SELA_REPORT_PRINT_MESSAGE(stRun.cRoutine, "The lunar observation file " + std::string(cDirectory_SELA_data) +
                                                      sName + " has no working copy: copy it into " +
                                                      cDirectory_SELA_PERT_data);
        SELA_REPORT_PRINT_FILE_REASON(stRun.cRoutine, cDirectory_SELA_PERT_data + sName,
                                      SELA_REPORT_FAILURE_REASON(0, ENOENT));
    }
    if (!vMissing.empty()) return 1;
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

namespace {

// What stands at a name that the application writes.
enum class eExact_Entry { None, To_Remove, In_The_Way };

// A regular file or a symbolic link (the link itself) is to be removed;
// anything else there is in the way, *psReason saying what it is.
eExact_Entry ExactEntry(const std::string &sPath, std::string *psReason)
{
    struct stat stEntry {};
    if (lstat(sPath.c_str(), &stEntry) != 0) return eExact_Entry::None;  // none there, or none to be seen
    if (S_ISREG(stEntry.st_mode) || S_ISLNK(stEntry.st_mode)) return eExact_Entry::To_Remove;
    *psReason = std::string(S_ISDIR(stEntry.st_mode) ? "a folder" : "not a regular file") +
                " where the SELA application writes a file of its own: move or rename it";
    return eExact_Entry::In_The_Way;
}

}  // namespace

int SELA_PERT_REMOVE_EARLIER_RESULTS(const stPERT_Run &stRun)
{
    const std::string sDir = cDirectory_SELA_PERT_Res;
    const stList_Chans &stChans = stRun.stList_Chans;
    const std::string sMark = SELA_RESULTS_MARK(stRun.pcSat_Name);
    const std::string sResults = SELA_RESULTS_FILE_NAME(stRun.pcSat_Name, stChans.pcInstr);

    // The names the application writes: its results file and that file's
    // temporary name, and the sanity check file of each channel, under
    // SAT_NAME (which the driver reads) and under the SRF file's satellite
    // (which the application writes).
    std::set<std::string> sExact = {sResults, SELA_RESULTS_TEMP_NAME(stRun.pcSat_Name, stChans.pcInstr)};
    for (const stChannel &stChan : stChans.ppstChannel)
        for (const std::string *psSat : {&stRun.pcSat_Name, &stChans.pcSat})
            sExact.insert(SELA_RESULTS_SANITY_NAME(*psSat, stChans.pcInstr, stChan.pcChan_Name));

    // Every other entry whose name holds the mark would be listed with the
    // results file after the application has run.
    std::set<std::string> sMarked;
    {
        // A folder that cannot be read gives no results listing either.
        const SELA_DIR_STREAM pDir(opendir(sDir.c_str()));
        while (const struct dirent *pstEntry = pDir ? readdir(pDir.get()) : nullptr) {
            const std::string sName = pstEntry->d_name;
            if (sName.find(sMark) != std::string::npos && sExact.count(sName) == 0) sMarked.insert(sName);
        }
    }

    // Nothing is removed while anything is in the way: a run that stops
    // here leaves the folder as it was.
    std::vector<std::pair<std::string, std::string>> vIn_The_Way;
    for (const std::string &sName : sMarked)
        vIn_The_Way.emplace_back(sDir + sName, "its name holds " + sMark + ", as only the results file " + sResults +
                                                   " of the SELA application may: move or rename it");
    std::vector<std::string> vRemove;
    for (const std::string &sName : sExact) {
        std::string sReason;
        switch (ExactEntry(sDir + sName, &sReason)) {
        case eExact_Entry::None:
            break;
        case eExact_Entry::To_Remove:
            vRemove.push_back(sDir + sName);
            break;
        case eExact_Entry::In_The_Way:
            vIn_The_Way.emplace_back(sDir + sName, sReason);
            break;
        }
    }
    if (!vIn_The_Way.empty()) {
        SELA_REPORT_PRINT_MESSAGE(stRun.cRoutine, "Cannot make way in " + sDir + " for the results of the SELA "
                                                  "application");
        for (const auto &[sPath, sReason] : vIn_The_Way) SELA_REPORT_PRINT_FILE_REASON(stRun.cRoutine, sPath, sReason);
        return 1;
    }
    for (const std::string &sPath : vRemove) {
        if (unlink(sPath.c_str()) != 0 && errno != ENOENT) {
            const int iErrno = errno;
            SELA_REPORT_PRINT_MESSAGE(stRun.cRoutine, "Cannot remove the earlier results file " + sPath);
            SELA_REPORT_PRINT_FILE_REASON(stRun.cRoutine, sPath, SELA_REPORT_FAILURE_REASON(0, iErrno));
            return 1;
        }
    }
    return 0;
}
