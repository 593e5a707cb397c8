// Lunar irradiance seen by the demo instrument: what the observed values of
// the demo files are built around.
//
// The model here is deliberately simple and independent of the system's own
// ROLO model: the demo only needs observed irradiances that lie within a few
// per cent of what the stand-in application will compute, as a real
// instrument's would. It is a lunar reflectance spectrum times a phase
// function, the Moon's solid angle and the SRF-weighted solar irradiance.
#include "demo_workspace.h"

#include "SELA_const.h"

#include <cmath>
#include <cstddef>

namespace {

constexpr double h = 6.62607015e-34;
constexpr double c = 2.99792458e8;
constexpr double k = 1.380649e-23;
constexpr double dSun_Radius = 695700.0;  // km
constexpr double dMoon_Radius = 1737.4;   // km

// Planck radiance, W m-2 sr-1 um-1, at dLambda micrometres.
double planck(double dLambda, double T)
{
    const double l = dLambda * 1.0e-6;
    return 2.0 * h * c * c / std::pow(l, 5.0) / std::expm1(h * c / (l * k * T)) * 1.0e-6;
}

// Lunar reflectance at small phase, a smooth fit of the typical lunar
// spectrum (node wavelengths in micrometres).
constexpr double cNode_L[] = {0.30, 0.40, 0.50, 0.60, 0.70, 0.80, 0.90, 1.00, 1.20, 1.50, 2.00, 2.50};
constexpr double cNode_R[] = {0.0484, 0.0738, 0.0923, 0.1066, 0.1194, 0.1284,
                              0.1312, 0.1390, 0.1620, 0.1911, 0.2208, 0.2619};

double lunar_reflectance(double dLambda)
{
    constexpr std::size_t n = sizeof cNode_L / sizeof cNode_L[0];
    if (dLambda <= cNode_L[0]) return cNode_R[0];
    for (std::size_t i = 1; i < n; ++i) {
        if (dLambda <= cNode_L[i]) {
            const double f = (dLambda - cNode_L[i - 1]) / (cNode_L[i] - cNode_L[i - 1]);
            return cNode_R[i - 1] + f * (cNode_R[i] - cNode_R[i - 1]);
        }
    }
    return cNode_R[n - 1];
}

// SRF-weighted mean of f over the channel's samples (trapezoids).
template <typename F>
double srf_mean(const DemoChannel &stChan, F f)
{
    double dNum = 0.0, dDen = 0.0;
    for (std::size_t j = 1; j < stChan.vLambda.size(); ++j) {
        const double dl = stChan.vLambda[j] - stChan.vLambda[j - 1];
        const double s0 = stChan.vSRF[j - 1], s1 = stChan.vSRF[j];
        dNum += 0.5 * dl * (s0 * f(stChan.vLambda[j - 1]) + s1 * f(stChan.vLambda[j]));
        dDen += 0.5 * dl * (s0 + s1);
    }
    return dDen > 0.0 ? dNum / dDen : 0.0;
}

}  // namespace

double demo_solar_irradiance(const DemoChannel &stChan)
{
    const double dDilution = std::pow(dSun_Radius / dAU, 2.0);
    return srf_mean(stChan, [&](double l) { return dPI * planck(l, 5772.0) * dDilution; });
}

double demo_model_irradiance(const DemoChannel &stChan, const DemoGeometry &stGeo)
{
    const double g = std::fabs(stGeo.dPhase);
    if (stChan.bThermal) {
        // Grey-body emission of the sunlit part of the disk.
        const double dLit = 0.5 * (1.0 + std::cos(g * dPI / 180.0));
        const double dOmega = dPI * std::pow(dMoon_Radius / stGeo.dDist_Sat_Moon, 2.0);
        return 0.95 * dLit * dOmega * srf_mean(stChan, [](double l) { return planck(l, 350.0); });
    }
    // Phase function: exponential decline with an opposition surge.
    const double dPhase_Function = std::exp(-0.0235 * g) * (1.0 + 0.3 * std::exp(-g / 5.0));
    const double dDilution = std::pow(dSun_Radius / dAU, 2.0);
    const double dReflected =
        srf_mean(stChan, [&](double l) { return lunar_reflectance(l) * dPI * planck(l, 5772.0) * dDilution; });
    return dPhase_Function * dReflected * dOmega_Moon / dPI * std::pow(dDist_SatMoon_Std / stGeo.dDist_Sat_Moon, 2.0) /
           std::pow(stGeo.dDist_Sun_Moon / dDist_SunMoon_Std, 2.0);
}
