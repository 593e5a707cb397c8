// Perturbation of the inputs of one run: observation loop and SRF loop.
#include "SELA_PERT_PERTURB.h"

#include "SELA_PERT_CHANNEL.h"
#include "SELA_PERT_MODES.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "SELA_INIT_STRUCT.h"
#include "SELA_INPUT.h"
#include "SELA_INPUT_PERT.h"
#include "SELA_REPORT.h"

int SELA_PERT_OBS_LOOP(stPERT_Run *pstRun)
{
    stROLO_INPUTS stROLO_INPUTS;
    // Looked up once for all files: a reference run gets nullptr here, so no file's position is
    // perturbed.
    const stPERT_Mode *pstMode = SELA_PERT_RUN_MODE(*pstRun);
    const bool bPerturbPosition = pstMode != nullptr && pstMode->bPerturb_Position;
    for (int i = 0; i < pstRun->iFiles_to_PERT; ++i) {
        const std::string &pcFile_Name = pstRun->stFiles_List.ppcList[static_cast<size_t>(i)];
        // The one structure is reset for every file, so no value read from an earlier file carries
        // over.
        SELA_INIT_STRUCT_ROLO_INPUTS(&stROLO_INPUTS);
        if (SELA_INPUT_READ_ROLO_INPUTS(pcFile_Name, &stROLO_INPUTS) != 0) {
            SELA_REPORT_PRINT_MESSAGE(pstRun->cRoutine,
                                      "Cannot read the information to fill the stROLO_INPUTS structure");
            return 1;
        }
        const size_t iF = static_cast<size_t>(i);
        // The unperturbed position and time are kept per file, before any offset is added.
        pstRun->dX_Sat[iF] = stROLO_INPUTS.dX_Sat;
        pstRun->dY_Sat[iF] = stROLO_INPUTS.dY_Sat;
        pstRun->dZ_Sat[iF] = stROLO_INPUTS.dZ_Sat;
        pstRun->ppcTime_Cal[iF] = stROLO_INPUTS.pcEpoch_Calend;
        if (bPerturbPosition) {
            // All three are drawn before any is added.
            const double u1 = SELA_PERT_DRAW();
            const double u2 = SELA_PERT_DRAW();
            const double u3 = SELA_PERT_DRAW();
            // Each offset lies between 0 and dMax_Pert_Coord: with a draw of 0.25 and
            // dMax_Pert_Coord 8.0, the X offset is 2.0.
            pstRun->dPert_X_Sat[iF] = u1 * pstRun->dMax_Pert_Coord;
            pstRun->dPert_Y_Sat[iF] = u2 * pstRun->dMax_Pert_Coord;
            pstRun->dPert_Z_Sat[iF] = u3 * pstRun->dMax_Pert_Coord;
            stROLO_INPUTS.dX_Sat = stROLO_INPUTS.dX_Sat + pstRun->dPert_X_Sat[iF];
            stROLO_INPUTS.dY_Sat = stROLO_INPUTS.dY_Sat + pstRun->dPert_Y_Sat[iF];
            stROLO_INPUTS.dZ_Sat = stROLO_INPUTS.dZ_Sat + pstRun->dPert_Z_Sat[iF];
        } else {
            // Zeroed so that no offset from an earlier run stays in the arrays of an unperturbed
            // file.
            pstRun->dPert_X_Sat[iF] = 0.0;
            pstRun->dPert_Y_Sat[iF] = 0.0;
            pstRun->dPert_Z_Sat[iF] = 0.0;
        }
        if (SELA_INPUT_OVERW_OBS_PERT(pcFile_Name, &stROLO_INPUTS) != 0) {
            SELA_REPORT_PRINT_MESSAGE(pstRun->cRoutine,
                                      "Cannot Overwrite the stROLO_INPUTS structure in the NetCDF file");
            return 1;
        }
    }
    return 0;
}

int SELA_PERT_SRF_LOOP(stPERT_Run *pstRun)
{
    const stPERT_Mode *pstMode = SELA_PERT_RUN_MODE(*pstRun);
    // SAT_POS has no channel routine, so its channels are written unchanged. The first channel
    // that fails stops the loop before any write.
    if (pstMode != nullptr && pstMode->pfPerturb_Channel != nullptr) {
        for (stChannel &stChan : pstRun->stList_Chans.ppstChannel)
            if (pstMode->pfPerturb_Channel(pstRun, &stChan) != 0) return 1;
    }
    // Only the first SRF file of the list is written, so the list must not be empty.
    const int iOverWrite_NCDF_Return =
        SELA_INPUT_OVERW_SRF_PERT(pstRun->stFiles_List_SRF.ppcList.front(), &pstRun->stList_Chans);
    if (iOverWrite_NCDF_Return != 0) {
        // The application is never started on a partly written SRF file.
        SELA_REPORT_PRINT_MESSAGE(pstRun->cRoutine, "Cannot Overwrite the SRF structure in the NetCDF file");
        return 1;
    }
    return 0;
}
