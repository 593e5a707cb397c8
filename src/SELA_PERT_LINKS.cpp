// Link switching and the start of the SELA application.
#include "SELA_PERT_LINKS.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "SELA_REPORT.h"

extern char **environ;

namespace {

const char *const pcLink_Names[3] = {"data", "SRFs", "results"};

// "Cannot point the link <name> at <target>", with the reason of a failed
// call when there is one (iErrno other than 0).
int LinkFailed(const std::string &cRoutine, const std::string &sName, const std::string &sTarget, int iErrno)
{
    std::string sMessage = "Cannot point the link " + sName + " at " + sTarget;
    if (iErrno != 0) sMessage += std::string(": ") + std::strerror(iErrno);
    SELA_REPORT_PRINT_MESSAGE(cRoutine, sMessage);
    return 1;
}

// The target of the symbolic link sPath, or false when it cannot be read.
bool ReadLink(const std::string &sPath, std::string *psTarget, int *piErrno)
{
    std::vector<char> cBuf(256);
    for (;;) {
        const ssize_t n = readlink(sPath.c_str(), cBuf.data(), cBuf.size());
        if (n < 0) {
            *piErrno = errno;
            return false;
        }
        if (static_cast<size_t>(n) < cBuf.size()) {
            psTarget->assign(cBuf.data(), static_cast<size_t>(n));
            return true;
        }
        cBuf.resize(cBuf.size() * 2);  // the target may have been cut
    }
}

// Replaces the link sName by one to sTarget in one step: the new link is made
// under a temporary name and renamed over the old one.
int ReplaceLink(const std::string &cRoutine, const std::string &sName, const std::string &sTarget)
{
    const std::string sTemp = ".tmp_link_" + sName;
    struct stat stEntry {};
    // A symlink left by a run that stopped here is stale; anything else of
    // that name is not the driver's and stays (symlink() then fails).
    if (lstat(sTemp.c_str(), &stEntry) == 0 && S_ISLNK(stEntry.st_mode) && unlink(sTemp.c_str()) != 0)
        return LinkFailed(cRoutine, sName, sTarget, errno);
    if (symlink(sTarget.c_str(), sTemp.c_str()) != 0) return LinkFailed(cRoutine, sName, sTarget, errno);
    if (rename(sTemp.c_str(), sName.c_str()) != 0) {
        const int iErrno = errno;
        unlink(sTemp.c_str());
        return LinkFailed(cRoutine, sName, sTarget, iErrno);
    }
    std::string sRead;
    int iErrno = 0;
    if (!ReadLink(sName, &sRead, &iErrno)) return LinkFailed(cRoutine, sName, sTarget, iErrno);
    if (sRead != sTarget) return LinkFailed(cRoutine, sName, sTarget, 0);
    return 0;
}

}  // namespace

int SELA_PERT_SET_LINKS(const std::string &cRoutine, bool bPERT)
{
    // rename() would replace a user's file, so every entry is checked first.
    for (const char *pcName : pcLink_Names) {
        struct stat stEntry {};
        if (lstat(pcName, &stEntry) == 0 && !S_ISLNK(stEntry.st_mode)) {
            SELA_REPORT_PRINT_MESSAGE(cRoutine, std::string("The workspace entry ") + pcName +
                                                    " is not a symbolic link: move it away and run again");
            return 1;
        }
    }
    for (const char *pcName : pcLink_Names) {
        const std::string sTarget = std::string(pcName) + (bPERT ? "_PERT" : "_SELA");
        if (ReplaceLink(cRoutine, pcName, sTarget) != 0) return 1;
    }
    return 0;
}

int SELA_PERT_RUN_APPLICATION(const std::string &cRoutine, const std::string &pcSat_Name)
{
    std::string sExe = "./SELA_issuefour32.exe";
    std::string sArg = pcSat_Name;
    std::vector<char *> argv = {sExe.data(), sArg.data(), nullptr};
    std::fflush(stdout);
    pid_t pid = 0;
    const int iSpawn = posix_spawn(&pid, sExe.c_str(), nullptr, nullptr, argv.data(), environ);
    if (iSpawn != 0) {
        SELA_REPORT_PRINT_MESSAGE(cRoutine, "Cannot start the SELA application " + sExe + ": " +
                                                std::strerror(iSpawn));
        return 1;
    }
    int iStatus = 0;
    pid_t iWaited = -1;
    do {
        iWaited = waitpid(pid, &iStatus, 0);
    } while (iWaited < 0 && errno == EINTR);
    // Without the application's end (ECHILD when SIGCHLD was inherited as
    // ignored) nothing tells whether its results are whole.
    if (iWaited < 0) {
        const int iErrno = errno;
        SELA_REPORT_PRINT_MESSAGE(cRoutine, std::string("Cannot wait for the SELA application: ") +
                                                std::strerror(iErrno));
        return 1;
    }
    if (WIFSIGNALED(iStatus)) {
        SELA_REPORT_PRINT_MESSAGE(cRoutine,
                                  "The SELA application was ended by signal " + std::to_string(WTERMSIG(iStatus)));
        return 1;
    }
    if (WIFEXITED(iStatus) && WEXITSTATUS(iStatus) != 0)
        SELA_REPORT_PRINT_MESSAGE(cRoutine,
                                  "The SELA application ended with exit status " + std::to_string(WEXITSTATUS(iStatus)));
    return 0;
}
