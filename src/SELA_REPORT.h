// Console message lines, the netCDF failure message, the help texts of the
// SELA application, the record printers and the sanity check file.
#pragma once

#include <string>

// Prints one line "%-21s - %-30s : %-50s\n" on standard output: the current
// UTC time, the reporting routine's name and the message. Long texts are
// printed whole.
void SELA_REPORT_PRINT_MESSAGE(const std::string &cRoutine_Call, const std::string &cMessage);

// Prints cMessage followed directly by the netCDF status code as "%4i",
// through the console message line under the caller's routine name.
void SELA_REPORT_PRINT_NCDF_STD_MESSAGE(const std::string &cRoutine_Call, const std::string &cMessage,
                                        int iNCDF_Code);
