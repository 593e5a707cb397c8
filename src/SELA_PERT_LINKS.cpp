// Link switching and the start of the SELA application.
#include "SELA_PERT_LINKS.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

extern char **environ;

void SELA_PERT_SET_LINKS(bool bPERT)
{
    static const char *const pcSELA[6] = {"rm -f data",         "rm -f SRFs",        "rm -f results",
                                          "ln -s data_SELA data", "ln -s SRFs_SELA SRFs", "ln -s results_SELA results"};
    static const char *const pcPERT[6] = {"rm -f data",         "rm -f SRFs",        "rm -f results",
                                          "ln -s data_PERT data", "ln -s SRFs_PERT SRFs", "ln -s results_PERT results"};
    for (const char *pcCommand : bPERT ? pcPERT : pcSELA) {
        std::fflush(stdout);
        // The status is deliberately not examined.
        [[maybe_unused]] const int iStatus = std::system(pcCommand);
    }
}

void SELA_PERT_RUN_APPLICATION(const std::string &pcSat_Name)
{
    std::string sExe = "./SELA_issuefour32.exe";
    std::string sArg = pcSat_Name;
    std::vector<char *> argv = {sExe.data(), sArg.data(), nullptr};
    std::fflush(stdout);
    pid_t pid = 0;
    if (posix_spawn(&pid, sExe.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return;
    int iStatus = 0;
    while (waitpid(pid, &iStatus, 0) < 0 && errno == EINTR) {
    }
}
