// Geometry of a geostationary satellite looking at the Moon, with ERFA:
// UTC to TT and UT1, the Moon (eraMoon98) and the Sun (eraEpv00) from the
// Earth's centre, the satellite turned from Earth-fixed into GCRS axes
// (eraC2t06a, no polar motion, UT1 = UTC).
#include "demo_workspace.h"

#include <erfa.h>
#include <erfam.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr double dGEO_Radius = 42164.17;   // km
constexpr double dEarth_Limb = 6378.137 + 100.0;  // km, with a margin for the atmosphere
constexpr double dAU_km = ERFA_DAU / 1000.0;
constexpr double dObliquity = 23.4392911 * ERFA_DD2R;  // J2000 mean obliquity

// Splits POSIX seconds into the two-part UTC date that ERFA takes, then TT
// and UT1. Returns 0, or 1 when ERFA refuses the date ("dubious year" is a
// warning only).
int time_scales(double dEpoch, double *pdTT1, double *pdTT2, double *pdUT11, double *pdUT12)
{
    const double dDays = std::floor(dEpoch / 86400.0);
    const double dSod = dEpoch - 86400.0 * dDays;
    int iy = 0, im = 0, id = 0;
    double fd = 0.0;
    if (eraJd2cal(2440587.5, dDays, &iy, &im, &id, &fd) != 0) return 1;
    const int ih = static_cast<int>(dSod / 3600.0);
    const int imin = static_cast<int>((dSod - 3600.0 * ih) / 60.0);
    const double sec = dSod - 3600.0 * ih - 60.0 * imin;
    double utc1 = 0.0, utc2 = 0.0, tai1 = 0.0, tai2 = 0.0;
    if (eraDtf2d("UTC", iy, im, id, ih, imin, sec, &utc1, &utc2) < 0) return 1;
    if (eraUtctai(utc1, utc2, &tai1, &tai2) < 0) return 1;
    if (eraTaitt(tai1, tai2, pdTT1, pdTT2) != 0) return 1;
    if (eraUtcut1(utc1, utc2, 0.0, pdUT11, pdUT12) < 0) return 1;
    return 0;
}

}  // namespace

int demo_geometry(double dEpoch, double dSat_Lon, DemoGeometry *pstGeo)
{
    double tt1 = 0.0, tt2 = 0.0, ut11 = 0.0, ut12 = 0.0;
    if (time_scales(dEpoch, &tt1, &tt2, &ut11, &ut12) != 0) return 1;

    double pv[2][3];
    eraMoon98(tt1, tt2, pv);
    for (int k = 0; k < 3; ++k) pstGeo->dMoon[k] = pv[0][k] * dAU_km;

    double pvh[2][3], pvb[2][3];
    eraEpv00(tt1, tt2, pvh, pvb);
    for (int k = 0; k < 3; ++k) pstGeo->dSun[k] = -pvh[0][k] * dAU_km;

    const double dLon = dSat_Lon * ERFA_DD2R;
    double r_itrs[3] = {dGEO_Radius * std::cos(dLon), dGEO_Radius * std::sin(dLon), 0.0};
    double rc2t[3][3];
    eraC2t06a(tt1, tt2, ut11, ut12, 0.0, 0.0, rc2t);
    eraTrxp(rc2t, r_itrs, pstGeo->dSat);

    double O[3], S[3], M_from_sat[3], E_from_sat[3];
    eraPmp(pstGeo->dSat, pstGeo->dMoon, O);   // Moon -> observer
    eraPmp(pstGeo->dSun, pstGeo->dMoon, S);   // Moon -> Sun
    pstGeo->dDist_Sat_Moon = eraPm(O);
    pstGeo->dDist_Sun_Moon = eraPm(S) / dAU_km;
    double g = eraSepp(O, S) / ERFA_DD2R;

    // Waxing when the Moon lies east of the Sun along the ecliptic as seen
    // from the satellite: ((moon - sat) x (sun - sat)) . ecliptic north < 0.
    double dSun_from_sat[3], dCross[3];
    eraPmp(pstGeo->dMoon, pstGeo->dSat, M_from_sat);
    eraPmp(pstGeo->dSun, pstGeo->dSat, dSun_from_sat);
    eraPxp(M_from_sat, dSun_from_sat, dCross);
    double k_ecl[3] = {0.0, -std::sin(dObliquity), std::cos(dObliquity)};
    if (eraPdp(dCross, k_ecl) < 0.0) g = -g;
    pstGeo->dPhase = g;

    // The Earth hides the Moon when the Moon lies within the Earth's
    // angular radius of the Earth's centre, seen from the satellite.
    eraSxp(-1.0, pstGeo->dSat, E_from_sat);
    const double dEarth_Radius_Ang = std::asin(dEarth_Limb / eraPm(pstGeo->dSat));
    pstGeo->dEarth_Clearance = (eraSepp(M_from_sat, E_from_sat) - dEarth_Radius_Ang) / ERFA_DD2R;
    return 0;
}

std::vector<double> demo_observation_times(int iFiles, double dNear, double dSat_Lon)
{
    // Full Moon: the smallest geocentric elongation gap, searched at 10-minute
    // steps over +-20 days around dNear, then refined to the second.
    auto phase_at = [](double t) {
        DemoGeometry stGeo;
        if (demo_geometry(t, 0.0, &stGeo) != 0) return 180.0;
        double O[3], S[3];
        eraSxp(-1.0, stGeo.dMoon, O);  // geocentre seen from the Moon
        eraPmp(stGeo.dSun, stGeo.dMoon, S);
        return eraSepp(O, S) / ERFA_DD2R;
    };
    double dFull = dNear;
    double dBest = 1.0e9;
    for (double t = dNear - 20.0 * 86400.0; t <= dNear + 20.0 * 86400.0; t += 600.0) {
        const double g = phase_at(t);
        if (g < dBest) {
            dBest = g;
            dFull = t;
        }
    }
    for (double dStep = 300.0; dStep >= 1.0; dStep /= 2.0) {
        if (phase_at(dFull - dStep) < phase_at(dFull)) dFull -= dStep;
        else if (phase_at(dFull + dStep) < phase_at(dFull)) dFull += dStep;
    }

    // Offsets from the full Moon: waxing before, waning after, between 0.5
    // and 6.5 days on each side (about 6 to 80 degrees of phase).
    const int iWaxing = (iFiles + 1) / 2;
    const int iWaning = iFiles - iWaxing;
    std::vector<double> vTimes;
    auto spread = [](int i, int n) { return 0.5 + 6.0 * (i + 0.5) / n; };
    for (int i = iWaxing - 1; i >= 0; --i) vTimes.push_back(dFull - 86400.0 * spread(i, iWaxing));
    for (int i = 0; i < iWaning; ++i) vTimes.push_back(dFull + 86400.0 * spread(i, iWaning));

    double dPrevious = -1.0e18;
    for (double &t : vTimes) {
        t = std::round(t);
        // Move forward in 2-minute steps (at most 3 hours) until the Moon
        // clears the Earth's limb, as an operator would plan it.
        for (int iStep = 0; iStep < 90; ++iStep) {
            DemoGeometry stGeo;
            if (demo_geometry(t, dSat_Lon, &stGeo) == 0 && stGeo.dEarth_Clearance > 0.5) break;
            t += 120.0;
        }
        t = std::max(t, dPrevious + 1.0);  // names and dates strictly ascending
        dPrevious = t;
    }
    return vTimes;
}
