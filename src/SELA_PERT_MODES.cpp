// The table of perturbation modes and its look-ups.
#include "SELA_PERT_MODES.h"

#include <climits>
#include <cmath>
#include <string>

#include "SELA_PERT_CHANNEL.h"
#include "SELA_REPORT.h"

namespace {

// PERT_ARG as read, into the mode's field of the run.
template <double stPERT_Run::*pdField>
int SetArg(stPERT_Run *pstRun, const char *)
{
    pstRun->*pdField = pstRun->dPERT_Arg;
    return 0;
}

// The step is PERT_ARG truncated toward zero; it must be an int other than 0
// for a perturbed run to select samples. A reference run does not use it and
// shows 0.
int SetSamplingStep(stPERT_Run *pstRun, const char *pcPERT_Arg)
{
    const double dStep = std::trunc(pstRun->dPERT_Arg);
    const bool bInRange = dStep >= static_cast<double>(INT_MIN) && dStep <= static_cast<double>(INT_MAX);
    pstRun->iNum_Skip = bInRange ? static_cast<int>(dStep) : 0;
    if (pstRun->Perturbed() && pstRun->iNum_Skip == 0) {
        SELA_REPORT_PRINT_MESSAGE(pstRun->cRoutine,
                                  std::string("The SRF sampling step must be a non-zero int, not ") + pcPERT_Arg);
        return 1;
    }
    return 0;
}

// In the order in which PERT_MODE is searched. The command help lists the
// same modes in its own fixed text (SELA_REPORT_PRINT_COMMAND_HELP_PERT).
constexpr stPERT_Mode stPERT_Modes[] = {
    {"SRF_SHIFT", iMode_SRF_SHIFT, SetArg<&stPERT_Run::dSRF_Shift>, SELA_PERT_SHIFT_CHANNEL, false,
     ePERT_Column::SRF_Shift},
    {"SRF_SHAPE", iMode_SRF_SHAPE, SetArg<&stPERT_Run::dMax_Pert_Shape>, SELA_PERT_SHAPE_CHANNEL, false,
     ePERT_Column::SRF_Shape},
    {"SAT_POS", iMode_SAT_POS, SetArg<&stPERT_Run::dMax_Pert_Coord>, nullptr, true, ePERT_Column::None},
    {"SRF_SAMPLING", iMode_SRF_SAMPLING, SetSamplingStep, SELA_PERT_SAMPLING_CHANNEL, false,
     ePERT_Column::SRF_Sampling_Skip},
};

}  // namespace

const stPERT_Mode *SELA_PERT_FIND_MODE(const std::string &pcPERT_Mode)
{
    for (const stPERT_Mode &stMode : stPERT_Modes)
        if (pcPERT_Mode.find(stMode.pcKey) != std::string::npos) return &stMode;
    return nullptr;
}

const stPERT_Mode *SELA_PERT_RUN_MODE(const stPERT_Run &stRun)
{
    if (!stRun.Perturbed()) return nullptr;
    for (const stPERT_Mode &stMode : stPERT_Modes)
        if (stMode.iMode_PERT == stRun.iMode_PERT) return &stMode;
    return nullptr;
}
