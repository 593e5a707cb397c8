// Directory listing of the input files: the entries of a directory whose
// names hold a reference text.
#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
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

// After the line of a listing refused for names of different lengths: one
// line "File <path>: <reason>" for each matching entry whose name is not of
// the length most matching names have (the shortest such length on a tie),
// in byte order. A stray entry of another tool (such as "._" + a file's
// name) is so named. Nothing more is printed when a new scan no longer finds
// names of different lengths.
void ReportOtherLengths(const char *cRoutine, const std::string &cRef_String, const std::string &cDirectory)
{
    std::map<std::size_t, std::vector<std::string>> mNames_By_Length;
    {
        const SELA_DIR_STREAM stDir(opendir(cDirectory.c_str()));
        while (const struct dirent *pstEntry = stDir ? readdir(stDir.get()) : nullptr)
            if (Matches(pstEntry, cRef_String))
                mNames_By_Length[std::strlen(pstEntry->d_name)].push_back(pstEntry->d_name);
    }
    if (mNames_By_Length.size() < 2) return;
    auto itRef = mNames_By_Length.begin();
    for (auto it = mNames_By_Length.begin(); it != mNames_By_Length.end(); ++it)
        if (it->second.size() > itRef->second.size()) itRef = it;
    std::vector<std::string> vOthers;
    for (const auto &[iLength, vNames] : mNames_By_Length)
        if (iLength != itRef->first) vOthers.insert(vOthers.end(), vNames.begin(), vNames.end());
    std::sort(vOthers.begin(), vOthers.end(), string_less);
    const std::string sOf_Ref = std::to_string(itRef->second.size()) + " name" +
                                (itRef->second.size() == 1 ? "" : "s") + " of " + std::to_string(itRef->first) +
                                " bytes";
    for (const std::string &sName : vOthers)
        SELA_REPORT_PRINT_FILE_REASON(cRoutine, cDirectory + sName,
                                      "its name holds " + cRef_String + " and has " + std::to_string(sName.size()) +
                                          " bytes, beside " + sOf_Ref + ": the names that hold " + cRef_String +
                                          " must all be of one length, move or rename it");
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
    // A directory that cannot be opened is reported once, by the count.
    if (SELA_INPUT_COUNT_FILES(cRef_String, cDirectory, iFiles_Info) != 0) return 1;
    if (iFiles_Info[0] < 1 && iFiles_Info[1] < 1) {
        SELA_REPORT_PRINT_MESSAGE(cRoutine, cNo_Useful_File);
        if (iFiles_Info[0] == -1) ReportOtherLengths(cRoutine, cRef_String, cDirectory);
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
