// Geometry of a geostationary satellite looking at the Moon: the time
// scales, positions and distances of the stand-in application
// (SELA_GEOMETRY_SPACETIME, the satellite given Earth-fixed in ITRF93, UT1 =
// UTC), and what the demo needs besides: the phase angle its files are built
// on, the Earth-limb clearance and the full-Moon search.
#include "demo_workspace.h"

#include "SELA_GEOMETRY.h"
#include "SELA_INIT_STRUCT.h"

#include <erfa.h>
#include <erfam.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr double dGEO_Radius = 42164.17;   // km
constexpr double dEarth_Limb = 6378.137 + 100.0;  // km, with a margin for the atmosphere

}  // namespace

int demo_geometry(double dEpoch, double dSat_Lon, DemoGeometry *pstGeo)
{
    // A time the application cannot convert fails here without its console
    // message.
    stGEOMETRY_TIME stTime;
    if (SELA_GEOMETRY_TIME_SCALES(dEpoch, 0.0, &stTime) != 0) return 1;

    const double dLon = dSat_Lon * ERFA_DD2R;
    stROLO_INPUTS stInputs;
    SELA_INIT_STRUCT_ROLO_INPUTS(&stInputs);
    stInputs.dEpoch_Time = dEpoch;
    stInputs.dX_Sat = dGEO_Radius * std::cos(dLon);
    stInputs.dY_Sat = dGEO_Radius * std::sin(dLon);
    stInputs.dZ_Sat = 0.0;
    stInputs.pcRef_Frame = "ITRF93";
    stROLO_SPACETIME stST;
    SELA_INIT_STRUCT_ROLO_SPACETIME(&stST);
    if (SELA_GEOMETRY_SPACETIME(&stInputs, &stST) != 0) return 1;

    pstGeo->dSat[0] = stST.dX_Sat;
    pstGeo->dSat[1] = stST.dY_Sat;
    pstGeo->dSat[2] = stST.dZ_Sat;
    pstGeo->dMoon[0] = stST.dX_Moon;
    pstGeo->dMoon[1] = stST.dY_Moon;
    pstGeo->dMoon[2] = stST.dZ_Moon;
    pstGeo->dSun[0] = stST.dX_Sun;
    pstGeo->dSun[1] = stST.dY_Sun;
    pstGeo->dSun[2] = stST.dZ_Sun;
    pstGeo->dDist_Sat_Moon = stST.dSel_Dis_Sat;
    pstGeo->dDist_Sun_Moon = stST.dSel_Dis_Sun;

    // The phase angle with the application's sign (negative while the Moon
    // waxes). Its size is formed here as the imagettes have always been built
    // on it (degrees as / ERFA_DD2R, which can differ from the application's
    // x ERFA_DR2D in the last bit).
    double dObs[3], dSol[3];  // Moon -> observer, Moon -> Sun
    eraPmp(pstGeo->dSat, pstGeo->dMoon, dObs);
    eraPmp(pstGeo->dSun, pstGeo->dMoon, dSol);
    pstGeo->dPhase = std::copysign(eraSepp(dObs, dSol) / ERFA_DD2R, stST.dPhase_Angle);
    double dMoon_From_Sat[3];
    eraPmp(pstGeo->dMoon, pstGeo->dSat, dMoon_From_Sat);

    // The Earth hides the Moon when the Moon lies within the Earth's
    // angular radius of the Earth's centre, seen from the satellite.
    double dEarth_From_Sat[3];
    eraSxp(-1.0, pstGeo->dSat, dEarth_From_Sat);
    const double dEarth_Radius_Ang = std::asin(dEarth_Limb / eraPm(pstGeo->dSat));
    pstGeo->dEarth_Clearance = (eraSepp(dMoon_From_Sat, dEarth_From_Sat) - dEarth_Radius_Ang) / ERFA_DD2R;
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
