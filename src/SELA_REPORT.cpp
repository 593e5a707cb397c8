// Console message lines and the netCDF failure message.
#include "SELA_REPORT.h"

#include <cstdio>

#include "misc.h"

void SELA_REPORT_PRINT_MESSAGE(const std::string &cRoutine_Call, const std::string &cMessage)
{
    const std::string cTime = get_time();
    std::printf("%-21s - %-30s : %-50s\n", cTime.c_str(), cRoutine_Call.c_str(), cMessage.c_str());
}

void SELA_REPORT_PRINT_NCDF_STD_MESSAGE(const std::string &cRoutine_Call, const std::string &cMessage,
                                        int iNCDF_Code)
{
    const int iCode_Length = std::snprintf(nullptr, 0, "%4i", iNCDF_Code);
    std::string cFull(cMessage.size() + static_cast<std::size_t>(iCode_Length) + 1, '\0');
    std::snprintf(cFull.data(), cFull.size(), "%s%4i", cMessage.c_str(), iNCDF_Code);
    cFull.pop_back();  // the terminator
    SELA_REPORT_PRINT_MESSAGE(cRoutine_Call, cFull);
}
