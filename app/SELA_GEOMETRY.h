// Observation geometry of one lunar observation: from its time and satellite
// position to the Sun, Moon and satellite positions, the selenographic
// coordinates of the observer and of the Sun, both distances and the signed
// phase angle, all from the fundamental-astronomy routines of ERFA.
//
// Positions are geometric (no light time, no aberration), every body at the
// observation instant. TDB is taken equal to TT.
#pragma once

#include "SELA_struct.h"

#include <string>

// Time scales of one epoch given in POSIX seconds (UTC, leap seconds not
// counted). The two-part Julian dates are as ERFA returns them.
struct stGEOMETRY_TIME {
    double dTT1 = 0.0, dTT2 = 0.0;    // TT
    double dUT11 = 0.0, dUT12 = 0.0;  // UT1
};

// Largest magnitude of an observation time, in POSIX seconds (about 31.7
// million years either side of 1970), that the geometry converts at all: the
// calendar text and the time scales are computed only within it, so that no
// day or second count overflows an integer. A time beyond it is handled as a
// time that is not a number.
inline constexpr double dGEOMETRY_TIME_LIMIT = 1.0e15;

// Converts dEpoch_Time (POSIX seconds, UTC) into TT and UT1, UT1 - UTC being
// dDUT1 seconds. A day that ends in a leap second is handled as UTC defines
// it. Returns 0, or 1 when the time is not finite or beyond
// dGEOMETRY_TIME_LIMIT, dDUT1 is not finite, or ERFA refuses the date (it
// dates Julian days -68569.5 to 1e9, years -4799 on; its "dubious year"
// warning for dates past its leap-second table is not a failure); prints
// nothing.
int SELA_GEOMETRY_TIME_SCALES(double dEpoch_Time, double dDUT1, stGEOMETRY_TIME *pstTime);

// IAU rotational elements of the Moon at dDays days (TDB) from J2000.0: pole
// right ascension, pole declination and prime meridian, in degrees.
void SELA_GEOMETRY_MOON_ELEMENTS(double dDays, double *pdRA, double *pdDec, double *pdW);

// The output frame for a satellite frame name: the name itself for an
// inertial frame (J2000, EME2000, ICRF, ICRS, GCRS), "J2000" for an
// Earth-fixed one (ITRF93, ITRF, ITRS, IAU_EARTH), empty for a name that is
// not known. Names are matched exactly.
std::string SELA_GEOMETRY_OUTPUT_FRAME(const std::string &cFrame);

// Fills every field of *pstROLO_ST from the observation time, the satellite
// position (km, geocentric) and the name of its frame in *pstROLO_INPUTS:
//   pcObs_Time            calendar text of dEpoch_Time (YYYY-MM-DDThh:mm:ss)
//   pcRef_Frame           the output frame (SELA_GEOMETRY_OUTPUT_FRAME)
//   X/Y/Z Sat, Sun, Moon  geocentric positions in the output frame, km
//   dSel_Lat/Lon_Sat/Sun  selenographic latitude and east longitude, degrees,
//                         in [-90, 90] and (-180, 180]
//   dSel_Dis_Sat          observer-Moon distance, km
//   dSel_Dis_Sun          Sun-Moon distance, AU
//   dPhase_Angle          angle at the Moon between Sun and observer, degrees,
//                         negative before full Moon (waxing)
// Returns 0 with the record filled, or 1 after one console message line
// (routine "SELA_GEOMETRY_SPACETIME") when the frame name is not known, the
// position is not finite, the time cannot be converted, or any of the numbers
// above comes out not finite (a finite but absurd position overflows); the
// record then holds the calendar text (empty for a time that is not finite or
// beyond dGEOMETRY_TIME_LIMIT), the frame name as given and the fill value in
// every number.
int SELA_GEOMETRY_SPACETIME(const stROLO_INPUTS *pstROLO_INPUTS, stROLO_SPACETIME *pstROLO_ST);
