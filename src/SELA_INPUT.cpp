// Directory listing of the input files: the entries of a directory whose
// names hold a reference text.
#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "SELA_INPUT.h"
#include "SELA_REPORT.h"
#include "SELA_STREAMS.h"
#include "misc.h"

namespace {

// Whether a directory entry's name contains the reference text.
bool Matches(const struct dirent *pstEntry, const std::string &cRef_String)
{
    return std::strstr(pstEntry->d_name, cRef_String.c_str()) != nullptr;
}

// The line of a directory that cannot be listed, followed by the line naming
// it with the system's reason iErrno. 1.
int DirectoryFailed(const char *cRoutine, const std::string &cDirectory, int iErrno)
{
    SELA_REPORT_PRINT_MESSAGE(cRoutine, "Cannot access the directory " + cDirectory);
    SELA_REPORT_PRINT_FILE_REASON(cRoutine, cDirectory, SELA_REPORT_FAILURE_REASON(0, iErrno));
    return 1;
}

}  // namespace

int SELA_INPUT_COUNT_FILES(const std::string &cRef_String, const std::string &cDirectory, int *piFiles_Info)
{
    const char cRoutine[] = "SELA_INPUT_COUNT_FILES";
    errno = 0;
    const SELA_DIR_STREAM stDir(opendir(cDirectory.c_str()));
    if (!stDir) return DirectoryFailed(cRoutine, cDirectory, errno);
    int iFiles_Number = 0;
    int iFiles_Name_Length = 0;
    int iFiles_Name_Length_Ref = 0;
    bool bMixed_Lengths = false;
    while (const struct dirent *pstEntry = readdir(stDir.get())) {
        if (!Matches(pstEntry, cRef_String)) continue;
        iFiles_Number++;
        iFiles_Name_Length = static_cast<int>(std::strlen(pstEntry->d_name));
        if (iFiles_Number == 1) {
            iFiles_Name_Length_Ref = iFiles_Name_Length;
        } else if (iFiles_Name_Length != iFiles_Name_Length_Ref) {
            piFiles_Info[0] = -1;
            piFiles_Info[1] = -1;
            bMixed_Lengths = true;
        }
    }
    if (!bMixed_Lengths) {
        piFiles_Info[0] = iFiles_Number;
        piFiles_Info[1] = iFiles_Name_Length;
    }
    return 0;
}

int SELA_INPUT_LIST_FILES(const std::string &cRef_String, const std::string &cDirectory,
                          stList_Strings *pstFiles_List)
{
    const char cRoutine[] = "SELA_INPUT_LIST_FILES";
    const std::string cNo_Useful_File = "Cannot find any useful file in the directory " + cDirectory;
    int iFiles_Info[2] = {-1, -1};
    SELA_INPUT_COUNT_FILES(cRef_String, cDirectory, iFiles_Info);
    if (iFiles_Info[0] < 1 && iFiles_Info[1] < 1) {
        SELA_REPORT_PRINT_MESSAGE(cRoutine, cNo_Useful_File);
        return 1;
    }

    pstFiles_List->iString_Num = iFiles_Info[0];
    pstFiles_List->iString_Length = iFiles_Info[1];
    pstFiles_List->ppcList.assign(static_cast<std::size_t>(iFiles_Info[0]), std::string());

    errno = 0;
    const SELA_DIR_STREAM stDir(opendir(cDirectory.c_str()));
    if (!stDir) return DirectoryFailed(cRoutine, cDirectory, errno);
    // The directory may have changed since the count: never store more names
    // than counted, and refuse a list with missing names or another length.
    int iStored = 0;
    bool bChanged = false;
    while (const struct dirent *pstEntry = readdir(stDir.get())) {
        if (!Matches(pstEntry, cRef_String)) continue;
        if (iStored == pstFiles_List->iString_Num ||
            static_cast<int>(std::strlen(pstEntry->d_name)) != pstFiles_List->iString_Length) {
            bChanged = true;
            break;
        }
        pstFiles_List->ppcList[static_cast<std::size_t>(iStored++)] = pstEntry->d_name;
    }
    if (bChanged || iStored != pstFiles_List->iString_Num) {
        SELA_REPORT_PRINT_MESSAGE(cRoutine, cNo_Useful_File);
        return 1;
    }
    if (iStored >= 2)
        std::sort(pstFiles_List->ppcList.begin(), pstFiles_List->ppcList.end(), string_less);
    return 0;
}
