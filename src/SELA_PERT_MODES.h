// The perturbation modes in one ordered table: per mode the key searched for
// in PERT_MODE, its iMode_PERT value, the field of the run that PERT_ARG
// sets, the routine that perturbs a channel and the column of the PERT run
// file that a perturbed run fills. A new mode is an iMode_ constant
// (SELA_PERT_RUN.h) and a row of the table (SELA_PERT_MODES.cpp); the command
// help (SELA_REPORT_PRINT_COMMAND_HELP_PERT) is a fixed text of its own.
#pragma once

#include <string>

#include "SELA_PERT_RUN.h"

// The column of the PERT run file that a perturbed run of a mode fills: 8
// (the shift of the channel last shifted), 9 ("ON") or 10 (the sampling
// step); none for a mode whose values are the position offsets (3, 5, 7).
enum class ePERT_Column { None, SRF_Shift, SRF_Shape, SRF_Sampling_Skip };

struct stPERT_Mode {
    const char *pcKey;  // the text searched for in PERT_MODE
    int iMode_PERT;     // the value stPERT_Run::iMode_PERT takes
    // Stores PERT_ARG (pcPERT_Arg as typed, pstRun->dPERT_Arg as read) in the
    // mode's field of the run.  0: stored.  1: refused, after its message.
    int (*pfSet_Arg)(stPERT_Run *pstRun, const char *pcPERT_Arg);
    // Perturbs one channel to calibrate in a perturbed run (SELA_PERT_CHANNEL.h);
    // nullptr for a mode that leaves the SRFs as they are.
    int (*pfPerturb_Channel)(stPERT_Run *pstRun, stChannel *pstChannel);
    bool bPerturb_Position;  // a perturbed run moves the satellite positions (observation loop)
    ePERT_Column eColumn;    // the column among 8 to 10 that a perturbed run fills
};

// The mode PERT_MODE selects: the first row, in table order, whose key
// pcPERT_Mode contains ("SAT_POS_SRF_SHIFT" selects SRF_SHIFT), or nullptr.
const stPERT_Mode *SELA_PERT_FIND_MODE(const std::string &pcPERT_Mode);

// The mode that perturbs the inputs of the run: the row of its iMode_PERT in
// a perturbed run; nullptr in a reference run or without a selected mode.
const stPERT_Mode *SELA_PERT_RUN_MODE(const stPERT_Run &stRun);
