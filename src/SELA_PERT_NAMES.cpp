// The file names a perturbation run forms, and their check against the
// file-name limit of the results folder.
#include "SELA_PERT_NAMES.h"

#include <unistd.h>

#include <climits>

#include "SELA_PERT_TABLE.h"
#include "SELA_REPORT.h"
#include "SELA_TEMP_FILE.h"
#include "misc.h"

namespace {

std::string BaseName(const std::string &sPath) { return sPath.substr(sPath.rfind('/') + 1); }

// The final and the temporary name of a file written through SELA_TEMP_FILE
// (the object creates nothing until asked to).
void AddWithTemporary(const std::string &sPath, std::vector<std::string> *pvNames)
{
    pvNames->push_back(BaseName(sPath));
    pvNames->push_back(BaseName(SELA_TEMP_FILE(sPath).Path()));
}

}  // namespace

std::vector<std::string> SELA_PERT_FILE_NAMES(const stPERT_Run &stRun)
{
    const stList_Chans &stChans = stRun.stList_Chans;
    std::vector<std::string> vNames;
    vNames.reserve(3 * stChans.ppstChannel.size() + 2);
    for (const stChannel &stChan : stChans.ppstChannel) {
        AddWithTemporary(SELA_PERT_RUN_FILE_PATH(stRun, stChan.pcChan_Name), &vNames);
        vNames.push_back(BaseName(SELA_REPORT_SANITY_INFO_PATH(stChans.pcSat, stChans.pcInstr, stChan.pcChan_Name)));
    }
    // The stand-in's results file (app/SELA_APP_RESULTS.cpp forms the same
    // name; a test holds the two together).
    AddWithTemporary(std::string(cDirectory_SELA_Res) + "SELA_ROLO_results," + stRun.pcSat_Name + "+" +
                         stChans.pcInstr + ".nc",
                     &vNames);
    return vNames;
}

std::string SELA_PERT_SHORTEST_RUN_FILE_NAME(const stPERT_Run &stRun)
{
    return BaseName(SELA_TEMP_FILE(SELA_PERT_RUN_FILE_PATH(stRun, "x")).Path());
}

std::size_t SELA_PERT_NAME_MAX(const char *pcFolder)
{
    const long lMax = pathconf(pcFolder, _PC_NAME_MAX);
    return lMax > 0 ? static_cast<std::size_t>(lMax) : static_cast<std::size_t>(NAME_MAX);
}

int SELA_PERT_CHECK_COMMAND_NAMES(const stPERT_Run &stRun)
{
    const std::string sRefused_Mode = "PERT_MODE cannot be part of a file name: " + stRun.pcPERT_Mode;
    if (!name_is_safe_file_part(stRun.pcPERT_Mode)) {
        SELA_REPORT_PRINT_MESSAGE(stRun.cRoutine, sRefused_Mode);
        return 1;
    }
    if (!name_is_safe_file_part(stRun.pcSat_Name)) {
        SELA_REPORT_PRINT_MESSAGE(stRun.cRoutine, "SAT_NAME cannot be part of a file name: " + stRun.pcSat_Name);
        return 1;
    }
    const std::size_t iLength = SELA_PERT_SHORTEST_RUN_FILE_NAME(stRun).size();
    const std::size_t iLimit = SELA_PERT_NAME_MAX(cDirectory_SELA_PERT_Res);
    if (iLength <= iLimit) return 0;
    SELA_REPORT_PRINT_MESSAGE(stRun.cRoutine, sRefused_Mode);
    SELA_REPORT_PRINT_MESSAGE(stRun.cRoutine,
                              string_printf("With SAT_NAME %s, the PERT run file names would have at least %zu "
                                            "characters, beyond the limit of %zu of the folder %s",
                                            stRun.pcSat_Name.c_str(), iLength, iLimit, cDirectory_SELA_PERT_Res));
    return 1;
}

int SELA_PERT_CHECK_FILE_NAMES(const stPERT_Run &stRun)
{
    const std::vector<std::string> vNames = SELA_PERT_FILE_NAMES(stRun);
    const std::string *psLongest = nullptr;
    for (const std::string &sName : vNames)
        if (psLongest == nullptr || sName.size() > psLongest->size()) psLongest = &sName;
    const std::size_t iLimit = SELA_PERT_NAME_MAX(cDirectory_SELA_PERT_Res);
    if (psLongest == nullptr || psLongest->size() <= iLimit) return 0;
    SELA_REPORT_PRINT_MESSAGE(stRun.cRoutine,
                              string_printf("The file name %s has %zu characters, beyond the limit of %zu of the "
                                            "folder %s",
                                            psLongest->c_str(), psLongest->size(), iLimit, cDirectory_SELA_PERT_Res));
    return 1;
}
