// The file names a perturbation run forms, and their check against the
// file-name limit of the results folder.
#include "SELA_PERT_NAMES.h"

#include <unistd.h>

#include <climits>

#include "SELA_PERT_TABLE.h"
#include "SELA_REPORT.h"
#include "SELA_RESULTS_NAMES.h"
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

// A name of a file the run forms in the results folder holds no ",": the
// results file of the application is the one name there that holds one
// (SELA_RESULTS_MARK), and the driver finds it by that.
bool HoldsComma(const std::string &sName) { return sName.find(',') != std::string::npos; }

const char cComma_Reason[] =
    "Only the results file of the SELA application may hold a ',' in ./results_PERT/: the driver finds it by ',' and "
    "SAT_NAME";

// Refuses a name typed on the command line that cannot be part of a file
// name, or that holds a ',' (then with the reason after its line): true
// then, after sRefused.
bool CommandNameRefused(const std::string &cRoutine, const std::string &sName, const std::string &sRefused)
{
    const bool bUnsafe = !name_is_safe_file_part(sName);
    if (!bUnsafe && !HoldsComma(sName)) return false;
    SELA_REPORT_PRINT_MESSAGE(cRoutine, sRefused);
    if (!bUnsafe) SELA_REPORT_PRINT_MESSAGE(cRoutine, cComma_Reason);
    return true;
}

}  // namespace

std::vector<std::string> SELA_PERT_FILE_NAMES(const stPERT_Run &stRun)
{
    const stList_Chans &stChans = stRun.stList_Chans;
    std::vector<std::string> vNames;
    vNames.reserve(3 * stChans.ppstChannel.size() + 2);
    for (const stChannel &stChan : stChans.ppstChannel) {
        AddWithTemporary(SELA_PERT_RUN_FILE_PATH(stRun, stChan.pcChan_Name), &vNames);
        vNames.push_back(SELA_RESULTS_SANITY_NAME(stChans.pcSat, stChans.pcInstr, stChan.pcChan_Name));
    }
    vNames.push_back(SELA_RESULTS_FILE_NAME(stRun.pcSat_Name, stChans.pcInstr));
    vNames.push_back(SELA_RESULTS_TEMP_NAME(stRun.pcSat_Name, stChans.pcInstr));
    return vNames;
}

std::string SELA_PERT_SHORTEST_RUN_FILE_NAME(const stPERT_Run &stRun)
{
    return BaseName(SELA_PERT_RUN_FILE_PATH(stRun, "x"));
}

std::size_t SELA_PERT_NAME_MAX(const char *pcFolder)
{
    const long lMax = pathconf(pcFolder, _PC_NAME_MAX);
    return lMax > 0 ? static_cast<std::size_t>(lMax) : static_cast<std::size_t>(NAME_MAX);
}

int SELA_PERT_CHECK_COMMAND_NAMES(const stPERT_Run &stRun)
{
    const std::string sRefused_Mode = "PERT_MODE cannot be part of a file name: " + stRun.pcPERT_Mode;
    const std::string sRefused_Sat = "SAT_NAME cannot be part of a file name: " + stRun.pcSat_Name;
    if (CommandNameRefused(stRun.cRoutine, stRun.pcPERT_Mode, sRefused_Mode) ||
        CommandNameRefused(stRun.cRoutine, stRun.pcSat_Name, sRefused_Sat))
        return 1;
    // The PERT run file name must fit with its temporary name, which is
    // longer: the limit of the folder less the difference.
    const std::string sShortest = SELA_PERT_SHORTEST_RUN_FILE_NAME(stRun);
    const std::size_t iExtra = BaseName(SELA_TEMP_FILE(sShortest).Path()).size() - sShortest.size();
    const std::size_t iLimit = SELA_PERT_NAME_MAX(cDirectory_SELA_PERT_Res);
    const std::size_t iFit = iLimit > iExtra ? iLimit - iExtra : 0;
    if (sShortest.size() <= iFit) return 0;
    // Both names make the file name: the longer one is named.
    const bool bSat_Longer = stRun.pcSat_Name.size() > stRun.pcPERT_Mode.size();
    SELA_REPORT_PRINT_MESSAGE(stRun.cRoutine, bSat_Longer ? sRefused_Sat : sRefused_Mode);
    SELA_REPORT_PRINT_MESSAGE(
        stRun.cRoutine,
        string_printf("With this SAT_NAME (%zu characters) and PERT_MODE (%zu characters), the PERT run file names "
                      "would have at least %zu characters, beyond the %zu that the folder %s allows them (its limit "
                      "of %zu, less %zu for their temporary names)",
                      stRun.pcSat_Name.size(), stRun.pcPERT_Mode.size(), sShortest.size(), iFit,
                      cDirectory_SELA_PERT_Res, iLimit, iExtra));
    return 1;
}

int SELA_PERT_CHECK_FILE_NAMES(const stPERT_Run &stRun)
{
    for (const stChannel &stChan : stRun.stList_Chans.ppstChannel)
        if (HoldsComma(stChan.pcChan_Name)) {
            SELA_REPORT_PRINT_MESSAGE(stRun.cRoutine, "The channel name " + stChan.pcChan_Name +
                                                          " of the SRF file cannot be part of a file name");
            SELA_REPORT_PRINT_MESSAGE(stRun.cRoutine, cComma_Reason);
            return 1;
        }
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
