// Perturbation of one channel's SRF: shift, shape and sampling.
#include "SELA_PERT_CHANNEL.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "SELA_REPORT.h"
#include "misc.h"

namespace {

// Number of samples of a channel to perturb, or 0 when its arrays hold fewer
// than it claims: such a record is refused, never cut short.
size_t SampleCount(const stChannel &stChan)
{
    const size_t n = sample_count(stChan.iChan_Lambda_Num,
                                  std::min(stChan.pdChan_SRF.size(), stChan.pdChan_Lambda_SRF.size()));
    return static_cast<int>(n) == stChan.iChan_Lambda_Num ? n : 0;
}

int EmptyChannel(const stPERT_Run &stRun, const stChannel &stChan)
{
    SELA_REPORT_PRINT_MESSAGE(stRun.cRoutine, "The SRF of the channel " + stChan.pcChan_Name + " holds no sample");
    return 1;
}

int NoDivisor(const stPERT_Run &stRun, const stChannel &stChan)
{
    SELA_REPORT_PRINT_MESSAGE(stRun.cRoutine, "Cannot renormalise the SRF of the channel " + stChan.pcChan_Name +
                                                  ": its largest response is not positive");
    return 1;
}

}  // namespace

double SELA_PERT_DRAW()
{
    return static_cast<double>(std::rand()) / 2147483647.0;
}

int SELA_PERT_SHIFT_CHANNEL(stPERT_Run *pstRun, stChannel *pstChannel)
{
    const size_t n = SampleCount(*pstChannel);
    if (n == 0) return EmptyChannel(*pstRun, *pstChannel);
    if (n < 2) {
        SELA_REPORT_PRINT_MESSAGE(pstRun->cRoutine, "Cannot shift the SRF of the channel " + pstChannel->pcChan_Name +
                                                        ": it holds a single sample");
        return 1;
    }
    std::vector<double> &dLambda = pstChannel->pdChan_Lambda_SRF;
    // The step is taken from the wavelengths as read, before any moves.
    const double dStep = dLambda[1] - dLambda[0];
    if (dStep == 0.0) {
        SELA_REPORT_PRINT_MESSAGE(pstRun->cRoutine, "Cannot shift the SRF of the channel " + pstChannel->pcChan_Name +
                                                        ": its first wavelength step is 0");
        return 1;
    }
    const double dShift = dStep * pstRun->dSRF_Shift;
    if (!std::isfinite(dShift)) {
        SELA_REPORT_PRINT_MESSAGE(pstRun->cRoutine, "Cannot shift the SRF of the channel " + pstChannel->pcChan_Name +
                                                        ": the shift is not a finite number");
        return 1;
    }
    pstRun->dSRF_Shift_Chan = dShift;
    for (size_t j = 0; j < n; ++j) dLambda[j] = dLambda[j] + pstRun->dSRF_Shift_Chan;
    return 0;
}

int SELA_PERT_SHAPE_CHANNEL(stPERT_Run *pstRun, stChannel *pstChannel)
{
    const size_t n = SampleCount(*pstChannel);
    if (n == 0) return EmptyChannel(*pstRun, *pstChannel);
    std::vector<double> &dSRF = pstChannel->pdChan_SRF;
    double dSRF_Max = -1.0;
    for (size_t j = 0; j < n; ++j) {
        const double u = SELA_PERT_DRAW();
        pstRun->dShape_PERT_Value = u * pstRun->dMax_Pert_Shape - pstRun->dMax_Pert_Shape / 2.0;
        dSRF[j] = dSRF[j] + pstRun->dShape_PERT_Value;
        if (dSRF[j] < 0.0) dSRF[j] = 0.0;
        if (dSRF[j] > dSRF_Max) dSRF_Max = dSRF[j];
    }
    // Also refuses a maximum that is not a number (a PERT_ARG of inf or nan).
    if (!(dSRF_Max > 0.0)) return NoDivisor(*pstRun, *pstChannel);
    for (size_t j = 0; j < n; ++j) dSRF[j] = dSRF[j] / dSRF_Max;
    return 0;
}

int SELA_PERT_SAMPLING_CHANNEL(stPERT_Run *pstRun, stChannel *pstChannel)
{
    const size_t n = SampleCount(*pstChannel);
    if (n == 0) return EmptyChannel(*pstRun, *pstChannel);
    if (pstRun->iNum_Skip == 0) {
        SELA_REPORT_PRINT_MESSAGE(pstRun->cRoutine, "The SRF sampling step is 0");
        return 1;
    }
    const std::vector<double> &dSRF = pstChannel->pdChan_SRF;
    const std::vector<double> &dLambda = pstChannel->pdChan_Lambda_SRF;
    std::vector<double> pdChan_SRF_Skip(n, 0.0);
    std::vector<double> pdChan_Lambda_SRF_Skip(n, 0.0);
    double dSRF_Max = -1.0;
    size_t iLambda_Cycle_Skip = 0;  // k: samples kept so far
    // The remainder is taken in long long, so that a step of INT_MIN has a
    // magnitude; a negative step keeps the same samples as its magnitude.
    const long long lStep = pstRun->iNum_Skip;
    for (size_t j = 0; j < n; ++j) {
        if (static_cast<long long>(j) % lStep == 0) {
            pdChan_SRF_Skip[iLambda_Cycle_Skip] = dSRF[j];
            pdChan_Lambda_SRF_Skip[iLambda_Cycle_Skip] = dLambda[j];
            if (pdChan_SRF_Skip[iLambda_Cycle_Skip] > dSRF_Max) dSRF_Max = pdChan_SRF_Skip[iLambda_Cycle_Skip];
            ++iLambda_Cycle_Skip;
        }
    }
    if (!(dSRF_Max > 0.0)) return NoDivisor(*pstRun, *pstChannel);
    const size_t k = iLambda_Cycle_Skip;  // at least 1: sample 0 is always kept
    // Closing sample: the last sample, when the last kept response is positive.
    if (pdChan_SRF_Skip[k - 1] > 0.0 && k < n) {
        pdChan_SRF_Skip[k] = dSRF[n - 1];
        pdChan_Lambda_SRF_Skip[k] = dLambda[n - 1];
    }
    for (size_t j = 0; j < n; ++j) {
        if (j > k) {
            pdChan_SRF_Skip[j] = d_FillValue;
            pdChan_Lambda_SRF_Skip[j] = d_FillValue;
        } else {
            pdChan_SRF_Skip[j] = pdChan_SRF_Skip[j] / dSRF_Max;
        }
    }
    pstChannel->pdChan_SRF = std::move(pdChan_SRF_Skip);
    pstChannel->pdChan_Lambda_SRF = std::move(pdChan_Lambda_SRF_Skip);
    return 0;
}
