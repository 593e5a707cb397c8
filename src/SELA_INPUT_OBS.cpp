// The channel hand-out of the lunar observation file record: one channel's
// values and imagettes, with the reader's lines.
#include <netcdf.h>

#include <algorithm>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "SELA_INPUT.h"
#include "SELA_INPUT_OBS_FILE.h"
#include "SELA_INPUT_STEP.h"
#include "SELA_REPORT.h"
#include "SELA_const.h"

namespace {

// Whether a value read alone with status iStatus was stored: the library
// stores a value it converts out of range (NC_ERANGE) as well.
bool Stored(int iStatus) { return iStatus == NC_NOERR || iStatus == NC_ERANGE; }

// Reports the lines of the file's failed step (printed or kept by stStep)
// when its reading stopped at step eStep; whether it did.
bool ReportedStopAt(const stSELA_OBS_FILE &f, SELA_OBS_STEP eStep, const NcSteps &stStep)
{
    return f.eFailed == eStep && stStep.Report(f.stFailure);
}

// A packed value unpacked: times the scale factor when present, then plus
// the offset when present.
double Unpacked(const stSELA_OBS_PACKING &stPacking, double dValue)
{
    if (stPacking.bScale) dValue = dValue * stPacking.dScale_Factor;
    if (stPacking.bOffset) dValue = dValue + stPacking.dAdd_Offset;
    return dValue;
}

// The imagettes of channel iChan of a file record into *pstSELA_OBS, after the
// channel's other values, with the lines of their steps: the radiance
// imagette stored whether or not its read succeeded (decoded when it
// succeeded), the DC imagette decoded and unpacked (times the scale factor
// when present, then plus the offset when present; fill pixels -999 give
// -999.0) once its read passed. A file refused at one of the imagette steps
// is not read: the channel gets that step's lines and a radiance imagette of
// zeros.
int ReadChannelImagettes(stSELA_OBS_FILE *pstFile, std::size_t iChan, const NcSteps &stStep,
                         stSELA_OBS *pstSELA_OBS)
{
    stSELA_OBS_FILE &f = *pstFile;
    const std::size_t iPixels = f.iRows * f.iCols;

    pstSELA_OBS->pdImgt_Rad.resize(iPixels);
    // The caller returned at each failed step before the imagettes': a step
    // still failed is one of theirs.
    if (f.eFailed != SELA_OBS_STEP::None && stStep.Report(f.stFailure)) {
        std::fill(pstSELA_OBS->pdImgt_Rad.begin(), pstSELA_OBS->pdImgt_Rad.end(), 0.0);
        return 1;
    }
    const int iRad_Status = iPixels == 0 ? NC_NOERR
                                         : SELA_INPUT_OBS_READ_IMAGETTE(f, &f.stImgt_Rad, iChan,
                                                                        pstSELA_OBS->pdImgt_Rad.data());
    if (stStep.Failed(iRad_Status, SELA_INPUT_OBS_VAR_MESSAGE("rad_obs_imgt"))) return 1;
    for (double &d : pstSELA_OBS->pdImgt_Rad) d = SELA_INPUT_OBS_DECODED(f.stImgt_Rad.stDecode, d);

    f.vdDC_Packed.resize(iPixels);
    const int iDC_Status =
        iPixels == 0 ? NC_NOERR : SELA_INPUT_OBS_READ_IMAGETTE(f, &f.stImgt_DC, iChan, f.vdDC_Packed.data());
    if (stStep.Failed(iDC_Status, SELA_INPUT_OBS_VAR_MESSAGE("dc_obs_imgt"))) return 1;

    const stSELA_OBS_PACKING &stPacking = f.stDC_Imgt_Packing;
    std::vector<double> &vImgt_DC = pstSELA_OBS->pdImgt_DC;
    vImgt_DC.resize(iPixels);
    for (std::size_t k = 0; k < iPixels; k++) {
        const double dPacked = SELA_INPUT_OBS_DECODED(f.stImgt_DC.stDecode, f.vdDC_Packed[k]);
        vImgt_DC[k] = dPacked == d_FillValue ? d_FillValue : Unpacked(stPacking, dPacked);
    }
    return 0;
}

}  // namespace

namespace {

// SELA_INPUT_READ_OBS_CHANNEL with its lines kept by stStep.
int ReadObsChannel(stSELA_OBS_FILE *pstFile, const std::string &pcSel_Chan, stSELA_OBS *pstSELA_OBS,
                   const NcSteps &stStep)
{
    using Step = SELA_OBS_STEP;
    const stSELA_OBS_FILE &stFile = *pstFile;
    const auto ReportedStop = [&](Step eStep) { return ReportedStopAt(stFile, eStep, stStep); };

    if (ReportedStop(Step::Open) || ReportedStop(Step::Dim_Strlen) || ReportedStop(Step::Dim_Chan) ||
        ReportedStop(Step::Dim_Col))
        return 1;
    pstSELA_OBS->iCols = static_cast<int>(stFile.iCols);
    if (ReportedStop(Step::Dim_Row)) return 1;
    pstSELA_OBS->iRows = static_cast<int>(stFile.iRows);
    if (ReportedStop(Step::Chan_Names)) return 1;

    const std::size_t iChan = SELA_INPUT_OBS_CHANNEL_ROW(stFile, pcSel_Chan);
    if (iChan == stFile.vChan_Names.size()) {
        // Kept as a refusal of the reader's own: a line without a status.
        stStep.Refused(NC_EINVAL,
                       "Problem in the matching of the channel name between the SRF file and the lunar observation file");
        return 1;
    }

    // The channel's value of a per-channel variable into *pValue: its step's
    // line when the file's reading stopped there or when its own read failed.
    const auto ChanValueFailed = [&](Step eStep, const char *pcItem, const auto &stValues, auto *pValue) {
        if (ReportedStop(eStep)) return true;
        const int iStatus = stValues.viStatus.empty() ? NC_NOERR : stValues.viStatus[iChan];
        if (Stored(iStatus)) *pValue = stValues.vValues[iChan];
        return stStep.Failed(iStatus, SELA_INPUT_OBS_VAR_MESSAGE(pcItem));
    };
    // Unpacks *pdValue once its two attributes' steps passed.
    const auto UnpackFailed = [&](const stSELA_OBS_PACKING &stPacking, Step eScale, Step eOffset, double *pdValue) {
        if (ReportedStop(eScale) || ReportedStop(eOffset)) return true;
        *pdValue = Unpacked(stPacking, *pdValue);
        return false;
    };

    if (ChanValueFailed(Step::Irr, "irr_obs", stFile.stIrr, &pstSELA_OBS->dIrr_OBS)) return 1;

    // Integrated DC signal, packed; no fill value.
    double dValue = 0.0;
    if (ChanValueFailed(Step::DC, "dc_obs", stFile.stDC, &dValue)) return 1;
    if (UnpackFailed(stFile.stDC_Packing, Step::DC_Scale, Step::DC_Offset, &dValue)) return 1;
    pstSELA_OBS->dDC_OBS = dValue;

    // DC offset, with its optional scale and offset.
    if (ChanValueFailed(Step::DC_Off, "dc_obs_offset", stFile.stDC_Off, &dValue)) return 1;
    if (UnpackFailed(stFile.stDC_Off_Packing, Step::DC_Off_Scale, Step::DC_Off_Offset, &dValue)) return 1;
    pstSELA_OBS->dOffDC_OBS = dValue;

    if (ChanValueFailed(Step::Pix_Num, "moon_pix_num", stFile.stPix_Num, &pstSELA_OBS->iNumPix_OBS)) return 1;
    if (ChanValueFailed(Step::Pix_SA, "pix_solid_ang", stFile.stPix_SA, &pstSELA_OBS->dPixSA_OBS)) return 1;
    // These two lines name oversamp_fa and moon_mask_thld for the variables
    // ovrsamp_fa and moon_pix_thld: their texts are kept as users know them.
    if (ChanValueFailed(Step::Oversamp, "oversamp_fa", stFile.stOversamp, &pstSELA_OBS->dOverSamp_OBS)) return 1;
    if (ChanValueFailed(Step::Thld, "moon_mask_thld", stFile.stThld, &pstSELA_OBS->iThld_DC)) return 1;

    try {
        return ReadChannelImagettes(pstFile, iChan, stStep, pstSELA_OBS);
    } catch (const std::bad_alloc &) {
        stStep.Refused(NC_ENOMEM, SELA_INPUT_OBS_MEMORY_MESSAGE(stFile));
        return 1;
    }
}

}  // namespace

std::size_t SELA_INPUT_OBS_CHANNEL_ROW(const stSELA_OBS_FILE &stFile, const std::string &pcSel_Chan)
{
    // The first row equal to the channel name, else the first row that
    // contains it (B1 takes row B1 even after a row B10). An empty name
    // matches no row.
    const std::vector<std::string> &vRows = stFile.vChan_Names;
    if (pcSel_Chan.empty()) return vRows.size();
    const auto it = std::find(vRows.begin(), vRows.end(), pcSel_Chan);
    if (it != vRows.end()) return static_cast<std::size_t>(it - vRows.begin());
    return static_cast<std::size_t>(
        std::find_if(vRows.begin(), vRows.end(),
                     [&](const std::string &sRow) { return sRow.find(pcSel_Chan) != std::string::npos; }) -
        vRows.begin());
}

void SELA_INPUT_PRINT_OBS_LINES(const stSELA_OBS_LINES &stLines)
{
    const NcSteps stStep(cRoutine_Obs);
    (void)stStep.Report(stLines.stFailure);
}

int SELA_INPUT_READ_OBS_CHANNEL(stSELA_OBS_FILE *pstFile, const std::string &pcSel_Chan, stSELA_OBS *pstSELA_OBS,
                                stSELA_OBS_LINES *pstLines)
{
    // The lines are kept, then printed unless the caller keeps them.
    stSELA_OBS_LINES stLines;
    const NcSteps stStep(cRoutine_Obs, &stLines.stFailure, pstFile->cPath);
    const int iStatus = ReadObsChannel(pstFile, pcSel_Chan, pstSELA_OBS, stStep);
    if (pstLines != nullptr)
        *pstLines = std::move(stLines);
    else
        SELA_INPUT_PRINT_OBS_LINES(stLines);
    return iStatus;
}

int SELA_INPUT_READ_OBS(const std::string &pcNCDFImgt_Name, const std::string &pcSel_Chan,
                        stSELA_OBS *pstSELA_OBS)
{
    stSELA_OBS_FILE stFile;
    (void)SELA_INPUT_READ_OBS_FILE(pcNCDFImgt_Name, &stFile);
    if (SELA_INPUT_READ_OBS_CHANNEL(&stFile, pcSel_Chan, pstSELA_OBS) != 0) {
        stFile.stOpen.Discard();
        return 1;
    }
    return SELA_INPUT_CLOSE_OBS_FILE(&stFile);
}
