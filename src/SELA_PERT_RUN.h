// Run state of one perturbation run of SELA_PERT.exe, shared by the steps of
// the driver: the command line as parsed, the selected mode, the inputs read
// from the unperturbed set and the per-observation values that the PERT run
// files show. One record lives for the whole invocation.
#pragma once

#include <string>
#include <vector>

#include "SELA_NCDF_GUARD.h"
#include "SELA_struct.h"

// Perturbation modes, as iMode_PERT holds them (0: none selected yet); each
// has its row in the mode table (SELA_PERT_MODES.h).
inline constexpr int iMode_SRF_SHIFT = 1;
inline constexpr int iMode_SRF_SHAPE = 2;
inline constexpr int iMode_SAT_POS = 3;
inline constexpr int iMode_SRF_SAMPLING = 4;

struct stPERT_Run {
    std::string cRoutine = "main_PERT";  // routine column of every driver line
    std::string pcSat_Name;              // SAT_NAME as typed
    std::string pcPERT_Mode;             // PERT_MODE as typed
    double dPERT_Arg = 0.0;              // PERT_ARG as atof reads it
    int iPERT_Run = 0;                   // RUN_NUM: >= 0 perturbed, < 0 reference
    int iMode_PERT = 0;                  // 1..4, see above

    double dSRF_Shift = 0.0;         // SRF_SHIFT: PERT_ARG
    double dSRF_Shift_Chan = 0.0;    // shift of the channel last shifted, um
    double dMax_Pert_Shape = 0.0;    // SRF_SHAPE: PERT_ARG
    double dMax_Pert_Coord = 0.0;    // SAT_POS: PERT_ARG, km
    double dShape_PERT_Value = 0.0;  // SRF_SHAPE: offset of the sample at hand
    int iNum_Skip = 0;               // SRF_SAMPLING: PERT_ARG truncated toward zero

    stList_Strings stFiles_List_SRF;  // the one SRF file (bare name)
    ::stList_Chans stList_Chans;      // its channels to calibrate
    stList_Strings stFiles_List;      // the lunar observation files, sorted
    int iFiles_to_PERT = 0;           // their number

    // Per lunar observation file, iFiles_to_PERT entries each.
    std::vector<double> dPert_X_Sat, dPert_Y_Sat, dPert_Z_Sat;  // offsets added, km
    std::vector<double> dX_Sat, dY_Sat, dZ_Sat;                 // unperturbed position, km
    std::vector<double> dIrr_OBS, dIrr_OBS_Imgt;                // observed irradiances
    std::vector<std::string> ppcTime_Cal;                       // calendar texts

    NcDataset stResults_NC;    // the results file while it is open
    std::string cResults_Path;  // its path, for the line that names it

    // True in a perturbed run (RUN_NUM zero or more).
    bool Perturbed() const { return iPERT_Run >= 0; }
};
