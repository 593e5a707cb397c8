// The PERT run file of a channel (its name, heading line and rows) and the
// reading of the observed irradiances from a sanity check file.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "SELA_PERT_RUN.h"

// One column of a PERT run file: the width of its field in characters and its
// title in the heading line.
struct stPERT_Column {
    size_t iWidth;
    const char *pcTitle;
};

// The fourteen columns of a PERT run file, in file order.
inline constexpr std::array<stPERT_Column, 14> stPERT_Columns = {{
    {25, "Obs Time"},
    {20, "X [km]"},
    {20, "Delta X [km]"},
    {20, "Y [km]"},
    {20, "Delta Y [km]"},
    {20, "Z [km]"},
    {20, "Delta Z [km]"},
    {25, "SRF Shift [micron]"},
    {25, "SRF Shape [ON/OFF]"},
    {25, "SRF Sampling Skip"},
    {30, "Phase Angle [deg]"},
    {45, "ROLO Irr [W m^(-2) micron^(-1)]"},
    {45, "OBS Irr User [W m^(-2) micron^(-1)]"},
    {45, "OBS Irr Imgt Proc [W m^(-2) micron^(-1)]"},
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
// from pstRun->dIrr_OBS[i] and dIrr_OBS_Imgt[i]. A value that is not a
// finite number (from a broken input file, or results that another
// application wrote) is written as the fill value -999: no table shows nan
// or inf. The index in stPERT_Columns of each such column is appended to
// *pvNot_Finite when it is given.
std::string SELA_PERT_ROW_LINE(const stPERT_Run &stRun, size_t i, double dPhase_Angle, double dIrr_ROLO,
                               std::vector<size_t> *pvNot_Finite = nullptr);

// Path of the PERT run file of a channel: "./results/PERT_run_<PERT_MODE>_
// <SAT_NAME>_<channel>_<RUN_NUM as %4.4i>.txt", "SELA" in place of the number
// in a reference run.
std::string SELA_PERT_RUN_FILE_PATH(const stPERT_Run &stRun, const std::string &pcChan_Name);

// Reads iDate sanity check blocks (iSanity_Block_Lines lines each, see
// SELA_REPORT.h) from the file at sPath, each line whole whatever its length,
// and scans the "Observed Irradiance" line (iSanity_Line_Irradiance) of block
// d with "%s %s %lf %lf" into (*pdIrr_OBS)[d] and (*pdIrr_OBS_Imgt)[d]. A
// block the file does not hold, or such a line that does not yield two
// numbers after two words, gives -999.0 in both. Both arrays are resized to
// iDate.
//   0: read.  1: the file cannot be opened (nothing printed; arrays untouched).
int SELA_PERT_READ_SANITY(const std::string &sPath, size_t iDate, std::vector<double> *pdIrr_OBS,
                          std::vector<double> *pdIrr_OBS_Imgt);
