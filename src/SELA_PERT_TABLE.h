// The PERT run file of a channel (its name, heading line and rows) and the
// reading of the observed irradiances from a sanity check file.
#pragma once

#include <string>
#include <vector>

#include "SELA_PERT_RUN.h"

// string_printf (misc.h) under the name that the driver's other steps use.
__attribute__((format(printf, 1, 2))) std::string SELA_PERT_FORMAT(const char *pcFormat, ...);

// Formats the fourteen field texts of one PERT run file line with the line
// format of the file (fields of 25, 20 x 6, 25 x 3, 30, 45 x 3 characters,
// texts left-aligned, a longer text written whole) and its newline.
std::string SELA_PERT_FORMAT_LINE(const std::vector<std::string> &vFields);

// The heading line of a PERT run file (385 characters and the newline).
std::string SELA_PERT_HEADING_LINE();

// Row i of a PERT run file: columns 1 to 10 from the run state, the phase
// angle and this channel's ROLO irradiance given, the observed irradiances
// from pstRun->dIrr_OBS[i] and dIrr_OBS_Imgt[i].
std::string SELA_PERT_ROW_LINE(const stPERT_Run &stRun, size_t i, double dPhase_Angle, double dIrr_ROLO);

// Path of the PERT run file of a channel: "./results/PERT_run_<PERT_MODE>_
// <SAT_NAME>_<channel>_<RUN_NUM as %4.4i>.txt", "SELA" in place of the number
// in a reference run.
std::string SELA_PERT_RUN_FILE_PATH(const stPERT_Run &stRun, const std::string &pcChan_Name);

// Reads iDate blocks of seven lines from the sanity check file at sPath, each
// line whole whatever its length, and scans the third line of block d with
// "%s %s %lf %lf" into (*pdIrr_OBS)[d] and (*pdIrr_OBS_Imgt)[d]. A block the
// file does not hold, or a third line that does not yield two numbers after
// two words, gives -999.0 in both. Both arrays are resized to iDate.
//   0: read.  1: the file cannot be opened (nothing printed; arrays untouched).
int SELA_PERT_READ_SANITY(const std::string &sPath, size_t iDate, std::vector<double> *pdIrr_OBS,
                          std::vector<double> *pdIrr_OBS_Imgt);
