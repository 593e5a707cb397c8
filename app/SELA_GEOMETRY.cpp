// Observation geometry of one lunar observation with ERFA.
#include "SELA_GEOMETRY.h"

#include <array>
#include <cmath>

#include <erfa.h>
#include <erfam.h>

#include "SELA_INIT_STRUCT.h"
#include "SELA_REPORT.h"
#include "misc.h"

namespace {

constexpr double dAU_km = ERFA_DAU / 1000.0;  // km in one au
constexpr double dPOSIX_JD0 = 2440587.5;      // Julian date of 1970-01-01T00:00:00

enum class eFrame_Kind { Inertial, Earth_Fixed_ITRS, Earth_Fixed_IAU, Unknown };

eFrame_Kind Frame_Kind(const std::string &cFrame)
{
    static constexpr std::array<const char *, 5> cInertial = {"J2000", "EME2000", "ICRF", "ICRS", "GCRS"};
    static constexpr std::array<const char *, 3> cITRS = {"ITRF93", "ITRF", "ITRS"};
    for (const char *pcName : cInertial)
        if (cFrame == pcName) return eFrame_Kind::Inertial;
    for (const char *pcName : cITRS)
        if (cFrame == pcName) return eFrame_Kind::Earth_Fixed_ITRS;
    if (cFrame == "IAU_EARTH") return eFrame_Kind::Earth_Fixed_IAU;
    return eFrame_Kind::Unknown;
}

// Body-fixed rotation matrix from the pole (dRA, dDec) and prime meridian dW,
// all in degrees: R = Rz(W) Rx(90 - Dec) Rz(90 + RA), mapping the pole to +z.
void Body_Matrix(double dRA, double dDec, double dW, double dR[3][3])
{
    eraIr(dR);
    eraRz((dRA + 90.0) * ERFA_DD2R, dR);
    eraRx((90.0 - dDec) * ERFA_DD2R, dR);
    eraRz(dW * ERFA_DD2R, dR);
}

// Selenographic latitude and east longitude (degrees) of the direction pdV,
// given in the GCRS, through the Moon-fixed matrix dR.
void Selenographic(double dR[3][3], double pdV[3], double *pdLat, double *pdLon)
{
    double dV_Moon[3];
    eraRxp(dR, pdV, dV_Moon);
    double dLon = 0.0, dLat = 0.0;
    eraC2s(dV_Moon, &dLon, &dLat);
    dLon = eraAnpm(dLon);
    if (dLon == -ERFA_DPI) dLon = ERFA_DPI;  // longitudes lie in (-180, 180]
    *pdLat = dLat * ERFA_DR2D;
    *pdLon = dLon * ERFA_DR2D;
}

// Periodic terms of the IAU Moon model: E0 (deg), E1 (deg/day), and the
// amplitudes (deg) of the pole right ascension (x sin E), declination (x cos E)
// and prime meridian (x sin E). Source: the 2009 report of the IAU Working
// Group on Cartographic Coordinates and Rotational Elements (Archinal et al.
// 2011, Celestial Mechanics and Dynamical Astronomy 109, 101-135, Table 2),
// with the mean terms in SELA_GEOMETRY_MOON_ELEMENTS.
struct stMoon_Term {
    double dE0, dE1, dRA, dDec, dW;
};
constexpr std::array<stMoon_Term, 13> stMoon_Terms = {{
    {125.045, -0.0529921, -3.8787, 1.5419, 3.5610},
    {250.089, -0.1059842, -0.1204, 0.0239, 0.1208},
    {260.008, 13.0120009, 0.0700, -0.0278, -0.0642},
    {176.625, 13.3407154, -0.0172, 0.0068, 0.0158},
    {357.529, 0.9856003, 0.0, 0.0, 0.0252},
    {311.589, 26.4057084, 0.0072, -0.0029, -0.0066},
    {134.963, 13.0649930, 0.0, 0.0009, -0.0047},
    {276.617, 0.3287146, 0.0, 0.0, -0.0046},
    {34.226, 1.7484877, 0.0, 0.0, 0.0028},
    {15.134, -0.1589763, -0.0052, 0.0008, 0.0052},
    {119.743, 0.0036096, 0.0, 0.0, 0.0040},
    {239.961, 0.1643573, 0.0, 0.0, 0.0019},
    {25.053, 12.9590088, 0.0043, -0.0009, -0.0044},
}};

void Fill_Numbers(stROLO_SPACETIME *pstROLO_ST)
{
    stROLO_SPACETIME stFill;
    stFill.pcObs_Time = pstROLO_ST->pcObs_Time;
    stFill.pcRef_Frame = pstROLO_ST->pcRef_Frame;
    *pstROLO_ST = stFill;
}

// True when every number of the record is finite.
bool All_Finite(const stROLO_SPACETIME &st)
{
    for (double dValue : {st.dX_Sat, st.dY_Sat, st.dZ_Sat, st.dX_Sun, st.dY_Sun, st.dZ_Sun, st.dX_Moon, st.dY_Moon,
                          st.dZ_Moon, st.dSel_Lat_Sat, st.dSel_Lon_Sat, st.dSel_Dis_Sat, st.dSel_Lat_Sun,
                          st.dSel_Lon_Sun, st.dSel_Dis_Sun, st.dPhase_Angle})
        if (!std::isfinite(dValue)) return false;
    return true;
}

}  // namespace

int SELA_GEOMETRY_TIME_SCALES(double dEpoch_Time, double dDUT1, stGEOMETRY_TIME *pstTime)
{
    // Within the limit the day count and the second of the day are exact and
    // ERFA's own checks refuse the dates it cannot handle; NaN fails the test.
    if (!(std::fabs(dEpoch_Time) <= dGEOMETRY_TIME_LIMIT) || !std::isfinite(dDUT1)) return 1;
    double dDays = std::floor(dEpoch_Time / 86400.0);
    double dSod = dEpoch_Time - 86400.0 * dDays;
    if (dSod >= 86400.0) {  // rounding just below a day boundary
        dDays += 1.0;
        dSod = 0.0;
    }
    if (dSod < 0.0) dSod = 0.0;
    int iYear = 0, iMonth = 0, iDay = 0;
    double dFrac = 0.0;
    if (eraJd2cal(dPOSIX_JD0, dDays, &iYear, &iMonth, &iDay, &dFrac) != 0) return 1;
    // dSod lies in [0, 86400): the hour and minute fit an int.
    const int iHour = static_cast<int>(dSod / 3600.0);
    const int iMin = static_cast<int>((dSod - 3600.0 * iHour) / 60.0);
    const double dSec = dSod - 3600.0 * iHour - 60.0 * iMin;
    double dUTC1 = 0.0, dUTC2 = 0.0;
    if (eraDtf2d("UTC", iYear, iMonth, iDay, iHour, iMin, dSec, &dUTC1, &dUTC2) < 0) return 1;
    double dTAI1 = 0.0, dTAI2 = 0.0;
    // +1 is ERFA's "dubious year" warning: the latest leap-second count stands.
    if (eraUtctai(dUTC1, dUTC2, &dTAI1, &dTAI2) < 0) return 1;
    if (eraTaitt(dTAI1, dTAI2, &pstTime->dTT1, &pstTime->dTT2) != 0) return 1;
    if (eraUtcut1(dUTC1, dUTC2, dDUT1, &pstTime->dUT11, &pstTime->dUT12) < 0) return 1;
    return 0;
}

void SELA_GEOMETRY_MOON_ELEMENTS(double dDays, double *pdRA, double *pdDec, double *pdW)
{
    const double dT = dDays / 36525.0;
    double dRA = 269.9949 + 0.0031 * dT;
    double dDec = 66.5392 + 0.0130 * dT;
    double dW = 38.3213 + 13.17635815 * dDays - 1.4e-12 * dDays * dDays;
    for (const stMoon_Term &stTerm : stMoon_Terms) {
        const double dE = (stTerm.dE0 + stTerm.dE1 * dDays) * ERFA_DD2R;
        dRA += stTerm.dRA * std::sin(dE);
        dDec += stTerm.dDec * std::cos(dE);
        dW += stTerm.dW * std::sin(dE);
    }
    *pdRA = dRA;
    *pdDec = dDec;
    *pdW = dW;
}

std::string SELA_GEOMETRY_OUTPUT_FRAME(const std::string &cFrame)
{
    switch (Frame_Kind(cFrame)) {
    case eFrame_Kind::Inertial: return cFrame;
    case eFrame_Kind::Earth_Fixed_ITRS:
    case eFrame_Kind::Earth_Fixed_IAU: return "J2000";
    case eFrame_Kind::Unknown: break;
    }
    return "";
}

int SELA_GEOMETRY_SPACETIME(const stROLO_INPUTS *pstROLO_INPUTS, stROLO_SPACETIME *pstROLO_ST)
{
    const char cRoutine[] = "SELA_GEOMETRY_SPACETIME";
    SELA_INIT_STRUCT_ROLO_SPACETIME(pstROLO_ST);
    // The calendar text only for a time the day count can hold.
    if (std::fabs(pstROLO_INPUTS->dEpoch_Time) <= dGEOMETRY_TIME_LIMIT)
        epoch_time_in_calendar(pstROLO_INPUTS->dEpoch_Time, &pstROLO_ST->pcObs_Time);
    pstROLO_ST->pcRef_Frame = pstROLO_INPUTS->pcRef_Frame;

    const eFrame_Kind eKind = Frame_Kind(pstROLO_INPUTS->pcRef_Frame);
    if (eKind == eFrame_Kind::Unknown) {
        SELA_REPORT_PRINT_MESSAGE(cRoutine, "Unknown reference frame of the satellite position: " +
                                                pstROLO_INPUTS->pcRef_Frame);
        Fill_Numbers(pstROLO_ST);
        return 1;
    }
    if (!std::isfinite(pstROLO_INPUTS->dX_Sat) || !std::isfinite(pstROLO_INPUTS->dY_Sat) ||
        !std::isfinite(pstROLO_INPUTS->dZ_Sat)) {
        SELA_REPORT_PRINT_MESSAGE(cRoutine, "The satellite position is not a finite number");
        Fill_Numbers(pstROLO_ST);
        return 1;
    }
    stGEOMETRY_TIME stTime;
    if (SELA_GEOMETRY_TIME_SCALES(pstROLO_INPUTS->dEpoch_Time, 0.0, &stTime) != 0) {
        SELA_REPORT_PRINT_MESSAGE(cRoutine, "Cannot convert the observation time to the time scales");
        Fill_Numbers(pstROLO_ST);
        return 1;
    }
    const double dTT1 = stTime.dTT1, dTT2 = stTime.dTT2;

    // Moon and Sun, geocentric, GCRS axes, km.
    double dPV_Moon[2][3];
    eraMoon98(dTT1, dTT2, dPV_Moon);
    double dMoon[3];
    eraSxp(dAU_km, dPV_Moon[0], dMoon);
    double dPVH[2][3], dPVB[2][3];
    (void)eraEpv00(dTT1, dTT2, dPVH, dPVB);  // +1 outside 1900-2100: a warning only
    double dSun[3];
    eraSxp(-dAU_km, dPVH[0], dSun);

    // Satellite, GCRS axes, km.
    double dSat_In[3] = {pstROLO_INPUTS->dX_Sat, pstROLO_INPUTS->dY_Sat, pstROLO_INPUTS->dZ_Sat};
    double dSat[3];
    switch (eKind) {
    case eFrame_Kind::Earth_Fixed_ITRS: {
        double dRC2T[3][3];
        eraC2t06a(dTT1, dTT2, stTime.dUT11, stTime.dUT12, 0.0, 0.0, dRC2T);
        eraTrxp(dRC2T, dSat_In, dSat);
        break;
    }
    case eFrame_Kind::Earth_Fixed_IAU: {
        const double dDays = (dTT1 - ERFA_DJ00) + dTT2;
        const double dT = dDays / 36525.0;
        double dM[3][3];
        Body_Matrix(0.00 - 0.641 * dT, 90.00 - 0.557 * dT, 190.147 + 360.9856235 * dDays, dM);
        eraTrxp(dM, dSat_In, dSat);
        break;
    }
    default: eraCp(dSat_In, dSat); break;
    }

    // Moon-fixed frame.
    double dRA = 0.0, dDec = 0.0, dW = 0.0;
    SELA_GEOMETRY_MOON_ELEMENTS((dTT1 - ERFA_DJ00) + dTT2, &dRA, &dDec, &dW);
    double dR[3][3];
    Body_Matrix(dRA, dDec, dW, dR);

    double dObs[3], dSol[3];  // Moon -> observer, Moon -> Sun
    eraPmp(dSat, dMoon, dObs);
    eraPmp(dSun, dMoon, dSol);
    Selenographic(dR, dObs, &pstROLO_ST->dSel_Lat_Sat, &pstROLO_ST->dSel_Lon_Sat);
    Selenographic(dR, dSol, &pstROLO_ST->dSel_Lat_Sun, &pstROLO_ST->dSel_Lon_Sun);
    pstROLO_ST->dSel_Dis_Sat = eraPm(dObs);
    pstROLO_ST->dSel_Dis_Sun = eraPm(dSol) / dAU_km;

    // Waxing (sub-solar point east of the sub-observer point): negative.
    double dPhase = eraSepp(dObs, dSol) * ERFA_DR2D;
    if (std::sin((pstROLO_ST->dSel_Lon_Sun - pstROLO_ST->dSel_Lon_Sat) * ERFA_DD2R) > 0.0) dPhase = -dPhase;
    pstROLO_ST->dPhase_Angle = dPhase;

    pstROLO_ST->dX_Sat = dSat[0];
    pstROLO_ST->dY_Sat = dSat[1];
    pstROLO_ST->dZ_Sat = dSat[2];
    pstROLO_ST->dX_Sun = dSun[0];
    pstROLO_ST->dY_Sun = dSun[1];
    pstROLO_ST->dZ_Sun = dSun[2];
    pstROLO_ST->dX_Moon = dMoon[0];
    pstROLO_ST->dY_Moon = dMoon[1];
    pstROLO_ST->dZ_Moon = dMoon[2];

    // A finite but absurd position (or time) can overflow on the way: no
    // such number may reach the lunar model or the results file.
    if (!All_Finite(*pstROLO_ST)) {
        SELA_REPORT_PRINT_MESSAGE(cRoutine, "The observation geometry is not a finite number");
        Fill_Numbers(pstROLO_ST);
        return 1;
    }
    pstROLO_ST->pcRef_Frame = SELA_GEOMETRY_OUTPUT_FRAME(pstROLO_INPUTS->pcRef_Frame);
    return 0;
}
