// Imagette processing of the stand-in application.
#include "SELA_APP_IMGT.h"

#include <cmath>
#include <cstddef>
#include <utility>

#include "SELA_REPORT.h"

namespace {

// Fails for NaN and both infinities as well as for zero and negative values, so the division below
// never takes a zero, negative or non-finite divisor.
bool Positive_Finite(double dValue) { return std::isfinite(dValue) && dValue > 0.0; }

}  // namespace

void SELA_APP_IMGT_PROCESSING(const stSELA_OBS *pstSELA_OBS, stSELA_BASIC_OUTPUTS_IMGT *pstBASIC_IMGT)
{
    const stSELA_OBS &stObs = *pstSELA_OBS;
    std::size_t iPixels = 0;
    // The pixel count stays 0 unless both sizes are positive and both imagettes hold at least
    // iRows x iCols values; for example, 3 x 4 gives 12, but a DC imagette of 10 values gives 0,
    // and both sums then stay 0.
    if (stObs.iRows > 0 && stObs.iCols > 0) {
        iPixels = static_cast<std::size_t>(stObs.iRows) * static_cast<std::size_t>(stObs.iCols);
        if (stObs.pdImgt_DC.size() < iPixels || stObs.pdImgt_Rad.size() < iPixels) iPixels = 0;
    }
    double dRad_Sum = 0.0, dDC_Sum = 0.0;
    int iMoon_Pixels = 0;
    for (std::size_t i = 0; i < iPixels; ++i) {
        const double dDC = stObs.pdImgt_DC[i];
        const double dRad = stObs.pdImgt_Rad[i];
        if (dDC == d_FillValue || dRad == d_FillValue) continue;
        // Written as a negated comparison so that a NaN DC is skipped too; a DC equal to the
        // threshold is not a Moon pixel.
        if (!(dDC > static_cast<double>(stObs.iThld_DC))) continue;
        dRad_Sum += dRad;
        dDC_Sum += dDC;
        ++iMoon_Pixels;
    }
    // With no Moon pixels but valid factors this gives 0, not the fill value.
    pstBASIC_IMGT->dIrr_OBS = (Positive_Finite(stObs.dPixSA_OBS) && Positive_Finite(stObs.dOverSamp_OBS))
                                  ? dRad_Sum * stObs.dPixSA_OBS / stObs.dOverSamp_OBS
                                  : d_FillValue;
    // The offset is taken once from the whole sum, not per pixel: a sum of 500 with an offset of
    // 20 gives 480.
    pstBASIC_IMGT->dDC_OBS = dDC_Sum - stObs.dOffDC_OBS;
    pstBASIC_IMGT->dOffDC_OBS = stObs.dOffDC_OBS;
    pstBASIC_IMGT->iNumPix_OBS = iMoon_Pixels;
}

void SELA_APP_IMGT_FILL_NOT_FINITE(const std::string &cRoutine, const std::string &cFile,
                                   const std::string &pcChan_Name, double *pdIrr_User, double *pdIrr_Imgt)
{
    // User is checked before Imgt Processing, so their messages always come in that order.
    const std::pair<const char *, double *> vValues[] = {{"User", pdIrr_User}, {"Imgt Processing", pdIrr_Imgt}};
    for (const auto &[pcSource, pdIrr] : vValues) {
        if (std::isfinite(*pdIrr)) continue;
        SELA_REPORT_PRINT_MESSAGE(cRoutine, std::string("The observed irradiance (") + pcSource + ") of the channel " +
                                                pcChan_Name + " is not a finite number, fill value for the lunar " +
                                                "observation file " + cFile);
        *pdIrr = d_FillValue;
    }
}
