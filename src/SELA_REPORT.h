// Console message lines, the netCDF failure message, the help texts of the
// SELA application, the record printers and the sanity check file.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "SELA_STREAMS.h"
#include "SELA_struct.h"

// Prints one line "%-21s - %-30s : %-50s\n" on standard output: the current
// UTC time, the reporting routine's name and the message. Long texts are
// printed whole.
void SELA_REPORT_PRINT_MESSAGE(const std::string &cRoutine_Call, const std::string &cMessage);

// Prints cMessage followed directly by the netCDF status code as "%4i",
// through the console message line under the caller's routine name.
void SELA_REPORT_PRINT_NCDF_STD_MESSAGE(const std::string &cRoutine_Call, const std::string &cMessage,
                                        int iNCDF_Code);

// The reason of a failed step on a file, as a text: the netCDF library's text
// for a status of its own (negative), the system's text for a system status
// (positive, an errno value as the library passes it on), and for status 0,
// the step failed outside the library, the system's text of iErrno.
std::string SELA_REPORT_FAILURE_REASON(int iStatus, int iErrno);

// Prints, after the line of a failed step on a file, the line that names the
// file: "File <cPath>: <cReason>", under the caller's routine name.
void SELA_REPORT_PRINT_FILE_REASON(const std::string &cRoutine_Call, const std::string &cPath,
                                   const std::string &cReason);

// The path of the sanity check file of one channel:
// ./results/sanity_check_<pcSat>+<pcInstr>+<pcChan_Name>.info
// (SELA_RESULTS_SANITY_PATH, the one place that forms it).
std::string SELA_REPORT_SANITY_INFO_PATH(const std::string &pcSat, const std::string &pcInstr,
                                         const std::string &pcChan_Name);

// Creates, empty, the sanity check file of one channel
// (SELA_REPORT_SANITY_INFO_PATH), and stores its path in
// *pcPath_to_Sanity_Check_info before opening it. Given pfKept, the file is
// not closed: *pfKept takes its stream, open for writing at its start, for
// the caller to append the blocks to and close.
// Returns 0: created (or emptied), "Created text file <path>" printed.
//         1: a name cannot be part of a file name (name_is_safe_file_part:
//            refused, nothing written, the path left empty), or the file
//            cannot be created ("Cannot create the sanity check file", then
//            the line that names the file with the system's reason; the path
//            is set).
int SELA_REPORT_CREATE_SANITY_INFO(const stList_Chans *pstList_Chans, const std::string &pcChan_Name,
                                   std::string *pcPath_to_Sanity_Check_info, SELA_FILE_STREAM *pfKept = nullptr);

// The lines of one sanity check block, in file order: the lunar observation
// file name; the heading "Quantity", "User", "Imgt Processing"; "Observed
// Irradiance"; "Observed DC"; "DC Offset"; "Total number of pixels"; an empty
// line. The driver reads a block back by its labels: its first line names
// its observation file, and a value is taken from the line that carries its
// label, wherever that line stands in the block.
enum eSanity_Line {
    iSanity_Line_File,
    iSanity_Line_Heading,
    iSanity_Line_Irradiance,
    iSanity_Line_DC,
    iSanity_Line_DC_Offset,
    iSanity_Line_Pixels,
    iSanity_Line_Empty
};
inline constexpr int iSanity_Block_Lines = iSanity_Line_Empty + 1;

// Appends one sanity check block (the lines of eSanity_Line) for one lunar
// observation to the file at pcPath_to_Sanity_Check_info (created when
// missing), opened and closed for this block: the file name
// pcNCDFLunObs_Name, a heading, then irradiance, DC, DC offset and number of
// pixels of pstBASIC (column "User") and pstBASIC_IMGT (column "Imgt
// Processing"), then an empty line. (SanityAppender with no file kept open.)
// Returns 0: the block was written.
//         1: the file cannot be opened for appending (unchanged), or the
//            block could not be written out completely.
int SELA_REPORT_UPDATE_SANITY_INFO(const std::string &pcPath_to_Sanity_Check_info,
                                   const stSELA_BASIC_OUTPUTS *pstBASIC,
                                   const stSELA_BASIC_OUTPUTS_IMGT *pstBASIC_IMGT,
                                   const std::string &pcNCDFLunObs_Name);

// The sanity check files of a run, numbered from 0 (the paths given, then
// the files Create() adds), the first iMax_Open of them kept open from their
// creation or their first block until Close() (buffered), the others opened,
// appended to and closed for every block. Every file receives the same
// bytes either way, and a failure prints the lines of
// SELA_REPORT_UPDATE_SANITY_INFO. Files still open when the appender goes
// are written out and closed without a message.
class SanityAppender {
public:
    SanityAppender(std::vector<std::string> vPaths, std::size_t iMax_Open);
    ~SanityAppender();
    SanityAppender(const SanityAppender &) = delete;
    SanityAppender &operator=(const SanityAppender &) = delete;

    // Creates the sanity check file of one more channel with
    // SELA_REPORT_CREATE_SANITY_INFO (its lines, its status and path) and
    // numbers it after the others; a file kept open keeps the stream its
    // creation opened, so it is opened once for the whole run. A file that
    // cannot be created is not added.
    int Create(const stList_Chans *pstList_Chans, const std::string &pcChan_Name,
               std::string *pcPath_to_Sanity_Check_info);

    // Appends one block to file iFile, as SELA_REPORT_UPDATE_SANITY_INFO
    // would. 0: the block is written or buffered. 1: the file cannot be
    // opened for appending (at its first block, or at this one for a file
    // not kept open), or the block cannot be written.
    int Update(std::size_t iFile, const stSELA_BASIC_OUTPUTS *pstBASIC,
               const stSELA_BASIC_OUTPUTS_IMGT *pstBASIC_IMGT, const std::string &pcNCDFLunObs_Name);

    // Writes out and closes every open file. 0: all on disk. 1: a file could
    // not be written out or closed ("Cannot write the information into the
    // sanity check file"); *piFile is the first such file. Every file is
    // closed either way.
    int Close(std::size_t *piFile);

private:
    std::vector<std::string> vPaths_;
    std::vector<SELA_FILE_STREAM> vFiles_;  // of the files kept open; empty: not open (yet)
    std::size_t iMax_Open_;
    std::string sBlock_;                    // the block being formed
};

// The number of sanity check files a run keeps open: a quarter of the
// descriptors the process may still open (its limit less those in use), at
// most 256; 256 without a limit.
std::size_t SELA_REPORT_SANITY_MAX_OPEN();

// The command help and the directory help of the SELA application, printed
// line by line on standard output.
void SELA_REPORT_PRINT_COMMAND_HELP();
void SELA_REPORT_PRINT_DIRECTORY_HELP();

// Record printers: each writes its record as labelled lines on standard
// output between two lines holding one blank. Arrays are printed only as far
// as they hold values, whatever the counts say.
void SELA_REPORT_PRINT_stChannel(const stChannel *pstChannel);
void SELA_REPORT_PRINT_stSELA_OBS(const stSELA_OBS *pstSELA_OBS);
void SELA_REPORT_PRINT_stROLO_INPUTS(const stROLO_INPUTS *pstROLO_INPUTS);
void SELA_REPORT_PRINT_stROLO_SPACETIME(const stROLO_SPACETIME *pstROLO_SPACETIME);
void SELA_REPORT_PRINT_stROLO_REF(const stROLO_REF *pstROLO_REF);
void SELA_REPORT_PRINT_stSELA_BASIC_OUTPUTS(const stSELA_BASIC_OUTPUTS *pstSELA_BASIC);
void SELA_REPORT_PRINT_stSELA_BASIC_OUTPUTS_IMGT(const stSELA_BASIC_OUTPUTS_IMGT *pstSELA_BASIC_IMGT);
