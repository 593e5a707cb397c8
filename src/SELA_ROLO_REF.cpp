// The ROLO lunar model: disk reflectance, smoothed reflectance spectrum, solar
// irradiance on a channel's SRF wavelengths and the reference irradiance.
#include "SELA_ROLO_REF.h"

#include "SELA_ROLO_arrays.h"
#include "SELA_ROLO_solspectr.h"
#include "SELA_const.h"
#include "misc.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <span>
#include <utility>
#include <vector>

namespace {

// Index of the first solar table point above dLambda, found by bisection with
// the scan's own test: dLambda - wavelength >= 0 holds for a leading run of
// the ascending table (every point for +inf, none for -inf or a NaN).
int First_Above(double dLambda)
{
    const double *pdEnd = dSolSpectr_Lambdas + iSolSpectr_Lambdas;
    const double *pdAbove = std::partition_point(
        dSolSpectr_Lambdas, pdEnd, [dLambda](double dTable) { return dLambda - dTable >= 0.0; });
    return static_cast<int>(pdAbove - dSolSpectr_Lambdas);
}

// The APO wavelengths in micrometres, single precision, from index 1 (the
// spline routines' knots; position 0 stays 0).
const std::vector<float> &APO_Lambdas_um()
{
    static const std::vector<float> fAPO_Lambdas = [] {
        std::vector<float> f(iAPO_Lambdas + 1, 0.0f);
        for (int i = 0; i < iAPO_Lambdas; i++) f[i + 1] = static_cast<float>(dAPO_Lambdas[i] / 1000.0);
        return f;
    }();
    return fAPO_Lambdas;
}

}  // namespace

int SELA_ROLO_REF_POLY(const stROLO_SPACETIME *pstROLO_ST, stROLO_REF *pstROLO_REF)
{
    std::vector<double> pdPoly_A(iROLO_Lambdas, 0.0);
    std::vector<double> pdPoly_B(iROLO_Lambdas, 0.0);
    std::vector<double> pdPoly_C(iROLO_Lambdas, 0.0);
    std::vector<double> pdPoly_D(iROLO_Lambdas, 0.0);
    std::vector<double> pdROLO_Ak(iROLO_Lambdas, 0.0);

    const double dPhase_Angle_Rad = std::fabs(pstROLO_ST->dPhase_Angle) * (dPI / 180.0);  // g
    const double dPhase_Angle = std::fabs(pstROLO_ST->dPhase_Angle);                      // g, degrees
    const double dSel_Lon_Sun_Rad = pstROLO_ST->dSel_Lon_Sun * (dPI / 180.0);            // Phi
    const double dSel_Lon_Sat = pstROLO_ST->dSel_Lon_Sat;                                 // degrees
    const double dSel_Lat_Sat = pstROLO_ST->dSel_Lat_Sat;                                 // degrees

    // Each power is formed by repeated multiplication before its coefficient
    // multiplies it; the sums run in the order written.
    const double g = dPhase_Angle_Rad;
    const double dPhi = dSel_Lon_Sun_Rad;
    for (int k = 0; k < iROLO_Lambdas; k++) {
        const double dA = dROLO_A0[k] + dROLO_A1[k] * g + dROLO_A2[k] * (g * g) + dROLO_A3[k] * (g * g * g);
        const double dB = dROLO_B1[k] * dPhi + dROLO_B2[k] * (dPhi * dPhi * dPhi) +
                          dROLO_B3[k] * (dPhi * dPhi * dPhi * dPhi * dPhi);
        const double dC = dROLO_C1 * dSel_Lon_Sat + dROLO_C2 * dSel_Lat_Sat + dROLO_C3 * dPhi * dSel_Lon_Sat +
                          dROLO_C4 * dPhi * dSel_Lat_Sat;
        const double dD = dROLO_D1[k] * std::exp(-dPhase_Angle / dROLO_P1) +
                          dROLO_D2[k] * std::exp(-dPhase_Angle / dROLO_P2) +
                          dROLO_D3[k] * std::cos((dPhase_Angle - dROLO_P3) / dROLO_P4);
        pdPoly_A[k] = dA;
        pdPoly_B[k] = dB;
        pdPoly_C[k] = dC;
        pdPoly_D[k] = dD;
        pdROLO_Ak[k] = std::exp(dA + dB + dC + dD);
    }

    pstROLO_REF->pdPoly_A = std::move(pdPoly_A);
    pstROLO_REF->pdPoly_B = std::move(pdPoly_B);
    pstROLO_REF->pdPoly_C = std::move(pdPoly_C);
    pstROLO_REF->pdPoly_D = std::move(pdPoly_D);
    pstROLO_REF->pdROLO_Ak = std::move(pdROLO_Ak);
    return 0;
}

int SELA_ROLO_REF_SMOOTH(stROLO_REF *pstROLO_REF)
{
    std::vector<double> pdROLO_Smooth(iAPO_Lambdas, 0.0);
    if (pstROLO_REF->pdROLO_Ak.size() < static_cast<std::size_t>(iROLO_Lambdas)) {
        // No disk reflectances to fit: nothing to smooth.
        pdROLO_Smooth.assign(iAPO_Lambdas, d_FillValue);
        pstROLO_REF->pdROLO_Smooth = std::move(pdROLO_Smooth);
        return 0;
    }

    float fROLO_Ak[iROLO_Lambdas];
    float fAPO_Reflec_Inter[iROLO_Lambdas];
    for (int k = 0; k < iROLO_Lambdas; k++) {
        fROLO_Ak[k] = static_cast<float>(pstROLO_REF->pdROLO_Ak[k]);
        fAPO_Reflec_Inter[k] = static_cast<float>(dAPO_Reflec_Inter[k]);
    }
    float fA_medfit = 0.0f, fB_medfit = 0.0f, fDev_medfit = 0.0f;
    ladfit(fAPO_Reflec_Inter, fROLO_Ak, iROLO_Lambdas, &fA_medfit, &fB_medfit, &fDev_medfit);

    for (int i = 0; i < iAPO_Lambdas; i++)
        pdROLO_Smooth[i] = static_cast<double>(fA_medfit) + static_cast<double>(fB_medfit) * dAPO_Reflec[i];

    pstROLO_REF->pdROLO_Smooth = std::move(pdROLO_Smooth);
    return 0;
}

int SELA_ROLO_REF_SOL_CHAN(stSOL_Chan *pstSOL_Chan, const stChannel *pstChannel)
{
    const std::size_t iNum = sample_count(pstChannel->iChan_Lambda_Num, pstChannel->pdChan_Lambda_SRF.size());
    pstSOL_Chan->pdChan_Lambda_SRF = std::span<const double>(pstChannel->pdChan_Lambda_SRF);
    pstSOL_Chan->iChan_Lambda_Num = pstChannel->iChan_Lambda_Num;
    std::vector<double> pdSOL_Chan(iNum, 0.0);

    const double dSigma = dSigma_Smooth;
    for (std::size_t c = 0; c < iNum; c++) {
        const double dLambda = pstChannel->pdChan_Lambda_SRF[c];
        double dSOL_Chan_Num = 0.0;
        double dSOL_Chan_Den = 0.0;
        double dStore_Lambda_Below = 0.0, dStore_SolSp_Below = 0.0;
        double dStore_Lambda_Above = 0.0, dStore_SolSp_Above = 0.0;
        int iSolSp_in_Reach = 0;

        // Bracketing points: the last table point not above L and the first
        // one above it.
        const int iAbove = First_Above(dLambda);
        if (iAbove > 0) {
            dStore_Lambda_Below = dSolSpectr_Lambdas[iAbove - 1];
            dStore_SolSp_Below = dSolSpectr[iAbove - 1];
        }
        if (iAbove < iSolSpectr_Lambdas) {
            dStore_Lambda_Above = dSolSpectr_Lambdas[iAbove];
            dStore_SolSp_Above = dSolSpectr[iAbove];
        }

        // The points within reach (|L - wavelength| <= dReach_Smooth) are one
        // run of indices around iAbove, since the rounded difference grows
        // away from L on both sides: find its first point, then add the run
        // in ascending order, as a scan of the whole table would.
        int jFirst = iAbove;
        while (jFirst > 0 && std::fabs(dLambda - dSolSpectr_Lambdas[jFirst - 1]) <= dReach_Smooth) jFirst--;
        for (int j = jFirst; j < iSolSpectr_Lambdas; j++) {
            const double dDelta_Lambdas = dLambda - dSolSpectr_Lambdas[j];
            if (!(std::fabs(dDelta_Lambdas) <= dReach_Smooth)) break;
            iSolSp_in_Reach++;
            const double dGauss_Weight = std::exp(-(dDelta_Lambdas * dDelta_Lambdas / ((dSigma + dSigma) * dSigma)));
            dSOL_Chan_Num += dSolSpectr[j] * dGauss_Weight;
            dSOL_Chan_Den += dGauss_Weight;
        }

        if (iSolSp_in_Reach <= 2) {
            dSOL_Chan_Num = dStore_SolSp_Below + (dStore_SolSp_Above - dStore_SolSp_Below) *
                                                     (dLambda - dStore_Lambda_Below) /
                                                     (dStore_Lambda_Above - dStore_Lambda_Below);
            dSOL_Chan_Den = 1.0;
        }
        pdSOL_Chan[c] = dSOL_Chan_Num / dSOL_Chan_Den;
    }

    pstSOL_Chan->pdSOL_Chan = std::move(pdSOL_Chan);
    return 0;
}

int SELA_ROLO_REF_INTINT(stROLO_REF *pstROLO_REF, const stChannel *pstChannel,
                         const stSOL_Chan *pstSOL_Chan, const stROLO_SPACETIME *pstROLO_ST)
{
    const std::size_t iNum =
        pstChannel->iChan_Lambda_Num > 0 ? static_cast<std::size_t>(pstChannel->iChan_Lambda_Num) : 0;
    std::vector<double> pdROLO_on_SRF(iNum, 0.0);

    // A record without its smoothed spectrum, or arrays shorter than the
    // channel's sample count, leave nothing to integrate.
    if (pstROLO_REF->pdROLO_Smooth.size() < static_cast<std::size_t>(iAPO_Lambdas) ||
        pstChannel->pdChan_Lambda_SRF.size() < iNum || pstChannel->pdChan_SRF.size() < iNum ||
        pstSOL_Chan->pdSOL_Chan.size() < iNum) {
        pdROLO_on_SRF.assign(iNum, d_FillValue);
        pstROLO_REF->pdROLO_on_SRF = std::move(pdROLO_on_SRF);
        pstROLO_REF->dROLO_REF_std = d_FillValue;
        pstROLO_REF->dROLO_REF = d_FillValue;
        return 0;
    }

    // The spline of the smoothed spectrum depends on the date alone: it is
    // built for the first channel and kept in the record for the others, as
    // long as the smoothed spectrum it was built from is unchanged (compared
    // in single precision, bit for bit).
    const std::vector<float> &fAPO_Lambdas = APO_Lambdas_um();
    std::vector<float> fROLO_Smooth(iAPO_Lambdas + 1, 0.0f);
    for (int i = 0; i < iAPO_Lambdas; i++) fROLO_Smooth[i + 1] = static_cast<float>(pstROLO_REF->pdROLO_Smooth[i]);
    std::vector<float> &fROLO_Smooth_Kept = pstROLO_REF->pfROLO_Smooth_Spline_y;
    std::vector<float> &fROLO_Smooth_dd = pstROLO_REF->pfROLO_Smooth_Spline_y2;
    if (fROLO_Smooth_Kept.size() != fROLO_Smooth.size() || fROLO_Smooth_dd.size() != fROLO_Smooth.size() ||
        std::memcmp(fROLO_Smooth_Kept.data(), fROLO_Smooth.data(), fROLO_Smooth.size() * sizeof(float)) != 0) {
        fROLO_Smooth_dd.assign(iAPO_Lambdas + 1, 0.0f);
        spline(fAPO_Lambdas.data(), fROLO_Smooth.data(), iAPO_Lambdas, 2.0e30f, 2.0e30f, fROLO_Smooth_dd.data());
        fROLO_Smooth_Kept = fROLO_Smooth;
    }

    double dROLO_REF_std_num = 0.0;
    double dROLO_REF_std_den = 0.0;
    for (std::size_t i = 0; i < iNum; i++) {
        const float fsplint_lambda = static_cast<float>(pstChannel->pdChan_Lambda_SRF[i]);
        float fsplint_res_ROLO = 0.0f;
        splint(fAPO_Lambdas.data(), fROLO_Smooth.data(), fROLO_Smooth_dd.data(), iAPO_Lambdas, fsplint_lambda,
               &fsplint_res_ROLO);
        pdROLO_on_SRF[i] = fsplint_res_ROLO;
        dROLO_REF_std_num += static_cast<double>(fsplint_res_ROLO) * pstSOL_Chan->pdSOL_Chan[i] * pstChannel->pdChan_SRF[i];
        dROLO_REF_std_den += pstChannel->pdChan_SRF[i];
    }

    double dROLO_REF_std = d_FillValue;
    double dROLO_REF = d_FillValue;
    // An SRF without samples or summing to zero has no weighted mean.
    if (iNum > 0 && dROLO_REF_std_den != 0.0) {
        dROLO_REF_std = dROLO_REF_std_num / dROLO_REF_std_den;
        const double dROLO_Res_Sun = pstROLO_ST->dSel_Dis_Sun;
        const double dROLO_Res_Sat = pstROLO_ST->dSel_Dis_Sat / dDist_SatMoon_Std;
        const double dROLO_Res = dROLO_Res_Sun * dROLO_Res_Sun * dROLO_Res_Sat * dROLO_Res_Sat;
        dROLO_REF = (dOmega_Moon * dROLO_REF_std) / (dPI * dROLO_Res);
    }

    pstROLO_REF->pdROLO_on_SRF = std::move(pdROLO_on_SRF);
    pstROLO_REF->dROLO_REF_std = dROLO_REF_std;
    pstROLO_REF->dROLO_REF = dROLO_REF;
    return 0;
}

void SELA_ROLO_REF_DUMMY(stROLO_REF *pstROLO_REF, const stChannel *pstChannel)
{
    const std::size_t iNum =
        pstChannel->iChan_Lambda_Num > 0 ? static_cast<std::size_t>(pstChannel->iChan_Lambda_Num) : 0;
    pstROLO_REF->pdPoly_A.assign(iROLO_Lambdas, d_FillValue);
    pstROLO_REF->pdPoly_B.assign(iROLO_Lambdas, d_FillValue);
    pstROLO_REF->pdPoly_C.assign(iROLO_Lambdas, d_FillValue);
    pstROLO_REF->pdPoly_D.assign(iROLO_Lambdas, d_FillValue);
    pstROLO_REF->pdROLO_Ak.assign(iROLO_Lambdas, d_FillValue);
    pstROLO_REF->pdROLO_Smooth.assign(iAPO_Lambdas, d_FillValue);
    pstROLO_REF->pdROLO_on_SRF.assign(iNum, d_FillValue);
    pstROLO_REF->dROLO_REF_std = d_FillValue;
    pstROLO_REF->dROLO_REF = d_FillValue;
}
