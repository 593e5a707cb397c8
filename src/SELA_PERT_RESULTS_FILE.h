// The results file that the SELA application left in "./results/", as the
// driver reads it back: its layout checked before anything is read, its
// channel names, and the date of each row of the PERT run files.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_set>
#include <vector>

#include "SELA_INPUT_STEP.h"
#include "SELA_PERT_RUN.h"

// What the driver knows of the results file once its layout is checked:
// one record per run, read before any table is written.
struct stResults_File {
    std::string cPath;                                     // its path, for the lines that name it
    std::size_t iChans = 0, iChans_strlen = 0, iDate = 0;  // its dimensions chan, chan_strlen, date
    int iDim_Date = -1;                                    // the id of date
    int iVar_Phase = -1, iVar_Irr = -1;                    // phase_ang(date), irr_rolo(date, chan)
    int iVar_Name = -1;                                    // channel_name(chan, chan_strlen)
    std::vector<std::string> vChan_Names;                  // channel_name, row by row, each checked
    std::unordered_set<std::string> sChan_Names;           // the same names, for look-ups
    std::vector<std::size_t> vRow_Date;  // per observation file: the date of its row, iDate for none
    std::vector<double> dPhase_Angle;    // per observation file: phase_ang of its date, -999.0 for none
};

// Lists "./results/" for "," + SAT_NAME and opens the first name read-only
// into *pstStep: only a regular file, or a link to one (a FIFO or device
// there is refused before the library opens it).
//   0: open.  1: after the listing's lines, "Problem in the opening of the
//      results file" and the line naming it, or the open's lines.
int SELA_PERT_OPEN_RESULTS(const stPERT_Run &stRun, NcSteps *pstStep);

// Reads the dimensions chan, chan_strlen (refused beyond iMax_Name_Length)
// and date (as many dates as observation files), and checks the variables
// that the tables are read from: phase_ang numeric of dimensions (date),
// irr_rolo numeric of (date, chan), channel_name char of (chan,
// chan_strlen), each looked up once. phase_ang and irr_rolo are refused
// when packed (scale_factor, add_offset) or when they mark missing values
// (_FillValue, missing_value) with anything but the tables' fill value -999
// or NaN, which the tables show as -999 anyway: the values go into the
// tables as stored. A refused shape, type or encoding is the step's line
// (its status: NC_EBADDIM, NC_EBADTYPE) followed by the line naming the
// file and saying what the variable is; another number of dates is the
// driver's line followed by the line naming the file.
//   0: *pstFile holds the path, the dimensions and the variable ids.  1:
//      after the lines.
int SELA_PERT_CHECK_RESULTS(const stPERT_Run &stRun, const NcSteps &stStep, stResults_File *pstFile);

// Reads every row of channel_name (up to its first NUL) into
// pstFile->vChan_Names and checks each name before any is used, as it
// becomes part of the names of the channel's table and sanity check file: a
// name that cannot be part of a file name (name_is_safe_file_part), a name
// given twice (its rows would all write the one table of that name) and a
// name that is no channel to calibrate of the SRF file (no file name of it
// was checked, and the application calibrates no other) are refused, each
// with the driver's line followed by the line naming the results file.
//   0: read, every name checked.  1: after the step's line or those lines.
int SELA_PERT_READ_CHANNEL_NAMES(const stPERT_Run &stRun, const NcSteps &stStep, stResults_File *pstFile);

// Pairs each observation file (row) with its date in pstFile->vRow_Date.
// Where the file has obs_file_name (char, of dimensions (date,
// file_strlen)), a row takes the first date whose name (up to its first
// NUL) is its file's, and a row whose file no date names gets none; a file
// without obs_file_name pairs the i-th file with the i-th date.
//   0: paired.  1: after the step's line (obs_file_name or file_strlen of
//      another form, file_strlen beyond iMax_Name_Length).
int SELA_PERT_MATCH_RESULTS_DATES(const stPERT_Run &stRun, const NcSteps &stStep, stResults_File *pstFile);

// The values of phase_ang in row order into pstFile->dPhase_Angle, once the
// rows are paired with their dates: -999.0 for a row without a date.
//   0: read.  1: after the step's line.
int SELA_PERT_READ_PHASE_ANGLES(const NcSteps &stStep, stResults_File *pstFile);

// The column of channel iChan of irr_rolo in row order into *pdIrr_ROLO:
// -999.0 for a row without a date.
//   0: read.  1: after the step's line.
int SELA_PERT_READ_ROLO_IRRADIANCES(const NcSteps &stStep, const stResults_File &stFile, std::size_t iChan,
                                    std::vector<double> *pdIrr_ROLO);
