// The PERT run file of a channel (its name, heading line and rows) and the
// reading of the observed irradiances from a sanity check file.
#pragma once

#include <array>
#include <cfloat>
#include <cstddef>
#include <string>
#include <vector>

#include "SELA_PERT_RUN.h"

// One column of a PERT run file: the width of its field in characters, its
// title in the heading line, and the conversion of its value, which follows
// "%-" and the width in the value's format ("s": a text, ".2f": a number
// with two decimals): the one source of the row's format.
struct stPERT_Column {
    size_t iWidth;
    const char *pcTitle;
    const char *pcConversion;
};

// The fourteen columns of a PERT run file, in file order. The skip count is
// a text, right-aligned in 3 characters before it is laid into its column.
inline constexpr std::array<stPERT_Column, 14> stPERT_Columns = {{
    {25, "Obs Time", "s"},
    {20, "X [km]", ".2f"},
    {20, "Delta X [km]", ".2f"},
    {20, "Y [km]", ".2f"},
    {20, "Delta Y [km]", ".2f"},
    {20, "Z [km]", ".2f"},
    {20, "Delta Z [km]", ".2f"},
    {25, "SRF Shift [micron]", ".3f"},
    {25, "SRF Shape [ON/OFF]", "s"},
    {25, "SRF Sampling Skip", "s"},
    {30, "Phase Angle [deg]", ".10f"},
    {45, "ROLO Irr [W m^(-2) micron^(-1)]", ".18f"},
    {45, "OBS Irr User [W m^(-2) micron^(-1)]", ".18f"},
    {45, "OBS Irr Imgt Proc [W m^(-2) micron^(-1)]", ".18f"},
}};

// Formats the field texts of one PERT run file line, one per column of
// stPERT_Columns, each left-aligned in the column's width (a longer text
// written whole, a missing one blank, texts past the last column left out),
// and its newline.
std::string SELA_PERT_FORMAT_LINE(const std::vector<std::string> &vFields);

// The heading line of a PERT run file: the titles of stPERT_Columns in their
// widths (385 characters) and the newline.
std::string SELA_PERT_HEADING_LINE();

// Row i of a PERT run file: columns 1 to 10 from the run state, the phase
// angle and this channel's ROLO irradiance given, the observed irradiances
// from pstRun->dIrr_OBS[i] and dIrr_OBS_Imgt[i], each value in its column's
// format ("%-20.2f" for a column of width 20 and conversion ".2f"). So that
// every row has fourteen fields separated by blanks, a value is written as
// the fill value -999 when it is not a finite number (from a broken input
// file, or results that another application wrote: no table shows nan or
// inf) and when its text does not fit in its column with a blank after it
// (a number too large, a time text that is empty or holds a blank). The
// index in stPERT_Columns of each such column is appended to *pvNot_Finite
// or *pvNo_Fit when they are given.
std::string SELA_PERT_ROW_LINE(const stPERT_Run &stRun, size_t i, double dPhase_Angle, double dIrr_ROLO,
                               std::vector<size_t> *pvNot_Finite = nullptr, std::vector<size_t> *pvNo_Fit = nullptr);

// Path of the PERT run file of a channel: "./results/PERT_run_<PERT_MODE>_
// <SAT_NAME>_<channel>_<RUN_NUM as %4.4i>.txt", "SELA" in place of the number
// in a reference run.
std::string SELA_PERT_RUN_FILE_PATH(const stPERT_Run &stRun, const std::string &pcChan_Name);

// Whether pcName (without a folder) has the form of a PERT run file name
// that SELA_PERT_RUN_FILE_PATH forms, of any mode, satellite, channel and
// run: "PERT_run_", then "_" and at least four digits or "_SELA", ".txt".
bool SELA_PERT_IS_RUN_FILE_NAME(const std::string &pcName);

// The longest line of a sanity check block (SELA_REPORT.h): a label of 40
// characters and two numbers of at most 309 digits, a sign and 18 decimals
// ("Observed Irradiance"); a file name is shorter. A longer line is not one
// the application wrote.
inline constexpr size_t iMax_Sanity_Line = 40 + 2 * (1 + (DBL_MAX_10_EXP + 1) + 1 + 18);

// What the reading of a sanity check file found besides the values.
struct stSanity_Read {
    std::vector<size_t> vNo_Block;       // rows with no block of their observation file
    std::vector<size_t> vNo_Irradiance;  // rows whose block holds no "Observed Irradiance" line
    std::vector<size_t> vNo_User;        // rows whose line holds no number for the User column
    std::vector<size_t> vNo_Imgt;        // rows whose line holds no number for the Imgt Processing column
    bool bLong_Line = false;             // the reading stopped at a line longer than iMax_Sanity_Line
    bool bRead_Failed = false;           // the file was opened but could not be read (sReason says why)
    std::string sReason;                 // why the file could not be opened or read
};

// Reads the observed irradiances of the lunar observation files vObs_Names
// (the rows of a PERT run file, in order) from the sanity check file at
// sPath. A block (SELA_REPORT.h) starts at the first line of the file, at
// the line after an empty line, and at any line that names one of the
// observation files; it runs to the next start. A row takes the first block
// whose first line names its file, wherever it stands, and from it the
// first line labelled "Observed Irradiance" (its first two words); the
// place of the line in the block does not matter, so a block without its
// heading, or with its lines in another order, gives the same values. After
// the label, each of the two values is read on its own, as scanf's "%lf"
// reads it, into (*pdIrr_OBS)[row] and (*pdIrr_OBS_Imgt)[row]: a value that
// does not read gives -999.0 in its own array and its row is listed in
// pstRead->vNo_User or vNo_Imgt; the reading of the other value goes on
// after the word that did not read. Only that first labelled line counts: a
// later one in the block is not read, so each value comes from the one line
// the application wrote for it. A line whose two values read as scanf's
// "%s %s %lf %lf" gives exactly what that scan gives. A row without a block
// (listed in pstRead->vNo_Block; a block that the end of the reading cuts
// short of that line counts as none) and one whose block holds no such line
// (pstRead->vNo_Irradiance) give -999.0 in both. The file is read until
// every row has its values or its block has ended, or the file ends, or up
// to a line longer than iMax_Sanity_Line (pstRead->bLong_Line). Both arrays
// are resized to the number of rows; every list is in row order. The file
// is opened as SELA_PERT_OPEN_READ_BACK opens it: never a FIFO or device.
//   0: read.  1: the file cannot be opened, or the system fails to read it
//      (pstRead->bRead_Failed); nothing printed; arrays untouched;
//      pstRead->sReason says why.
int SELA_PERT_READ_SANITY(const std::string &sPath, const std::vector<std::string> &vObs_Names,
                          std::vector<double> *pdIrr_OBS, std::vector<double> *pdIrr_OBS_Imgt,
                          stSanity_Read *pstRead);
