// The ROLO lunar model: model wavelengths, table sizes and the routines that
// take an observation geometry and a channel to the ROLO reference irradiance.
#pragma once

#include "SELA_struct.h"

inline constexpr int iROLO_Lambdas = 32;  // number of model wavelengths

// The model wavelengths, nanometres; the coefficient tables and the 32-value
// arrays of stROLO_REF follow this order.
inline constexpr double dROLO_Lambdas[iROLO_Lambdas] = {
    350.1,  355.2,  405.0,  412.4,  414.4,  441.7,  465.8,  475.0,
    486.9,  544.1,  549.1,  553.8,  665.1,  693.1,  703.7,  745.3,
    763.7,  774.9,  865.3,  872.6,  882.1,  928.4,  939.4,  942.1,
    1059.5, 1243.3, 1538.7, 1633.6, 1981.6, 2126.3, 2251.0, 2383.6};

inline constexpr int iAPO_Lambdas = 221;        // points of the APO reflectance spectrum
inline constexpr int iSolSpectr_Lambdas = 920;  // points of the solar spectrum


// Disk reflectance of the Moon at the 32 model wavelengths for one observation
// geometry. Reads the phase angle (absolute value), the Sun's selenographic
// longitude and the observer's selenographic longitude and latitude of
// *pstROLO_ST (degrees); gives *pstROLO_REF five new arrays of iROLO_Lambdas
// values: the terms A, B, C, D of the logarithm and the reflectance
// exp(A + B + C + D). Leaves the other fields alone. Checks nothing (a fill
// value is computed with like any angle); returns 0.
int SELA_ROLO_REF_POLY(const stROLO_SPACETIME *pstROLO_ST, stROLO_REF *pstROLO_REF);

// Fits the disk reflectances pdROLO_Ak against the APO reflectance at the model
// wavelengths with a least-absolute-deviation line (single precision) and
// applies the line to the whole APO spectrum: a new pdROLO_Smooth of
// iAPO_Lambdas values. A record without its iROLO_Lambdas reflectances gets
// a pdROLO_Smooth of fill values. Returns 0.
int SELA_ROLO_REF_SMOOTH(stROLO_REF *pstROLO_REF);

// Solar irradiance (W m-2 um-1 at 1 AU) at each SRF wavelength of
// *pstChannel: the Gaussian-weighted mean of the table points within
// dReach_Smooth, or, with two or fewer of them, the linear interpolation
// between the table points that bracket the wavelength. Gives *pstSOL_Chan a
// new pdSOL_Chan, the sample count and a view of the channel's wavelengths
// (valid as long as the channel's array). Each sample finds its place in the
// ascending table by bisection and visits only the points within reach, in
// ascending order: the same points and sums as a scan of the whole table.
// Below the first or above the last table point (0.1995 and 10.075 um; the
// channels to calibrate lie well within), with two or fewer
// points in reach, the missing bracketing point counts as wavelength 0 and
// irradiance 0: the value is the nearest end point's irradiance scaled by the
// ratio of the wavelengths. Returns 0.
int SELA_ROLO_REF_SOL_CHAN(stSOL_Chan *pstSOL_Chan, const stChannel *pstChannel);

// ROLO reference irradiance of one channel for one observation: the smoothed
// reflectance carried onto the SRF wavelengths by a natural cubic spline
// (pdROLO_on_SRF), its SRF-weighted mean times the solar irradiance of
// *pstSOL_Chan (dROLO_REF_std), scaled by the Moon's solid angle, pi and the
// Sun's (AU) and observer's (per 384400 km) distances squared (dROLO_REF).
// An SRF that sums to zero or has no samples gives d_FillValue for both
// results; a record without its smoothed spectrum, or channel and solar
// arrays shorter than the sample count, give d_FillValue for both results and
// every entry of pdROLO_on_SRF. The spline is kept in the record
// (pfROLO_Smooth_Spline_y, _y2) and built again only when pdROLO_Smooth no
// longer gives the same single-precision values: every channel of one date
// shares it, with the same results as a spline of its own. Returns 0.
int SELA_ROLO_REF_INTINT(stROLO_REF *pstROLO_REF, const stChannel *pstChannel,
                         const stSOL_Chan *pstSOL_Chan, const stROLO_SPACETIME *pstROLO_ST);

// Fills every model output of *pstROLO_REF with d_FillValue: the five
// 32-value arrays, the smoothed spectrum, one value per sample of
// *pstChannel (none for a count of 0 or less) and both results.
void SELA_ROLO_REF_DUMMY(stROLO_REF *pstROLO_REF, const stChannel *pstChannel);
