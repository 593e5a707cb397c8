// Constants shared by the driver, the SELA application and the lunar model:
// fill values, physical constants and the directories behind the links.
#pragma once

inline constexpr int i_FillValue = -999;       // integer "not set"
inline constexpr double d_FillValue = -999.0;  // double "not set"
inline constexpr int i_FillValue_att[1] = {-999};
inline constexpr double d_FillValue_att[1] = {-999.0};
inline constexpr int iBorder_Width = 1;

inline constexpr double dAU = 149597870.7;              // km in one AU
inline constexpr double dPI = 3.141592653589793;
inline constexpr double dDist_SunMoon_Std = 1.0;        // AU
inline constexpr double dDist_SatMoon_Std = 384400.0;   // km
inline constexpr double dOmega_Moon = 6.41771e-05;      // sr, Moon at standard distance
inline constexpr double dSigma_Smooth = 0.002;          // um, Gaussian for the solar spectrum
inline constexpr double dReach_Smooth = 0.006;          // um, half-width of its window

// Directories reached through the links data, SRFs and results; a path is the
// directory text followed by a bare file name.
inline constexpr char cDirectory_SELA_data[] = "./data/";
inline constexpr char cDirectory_SELA_SRF[] = "./SRFs/";
inline constexpr char cDirectory_SELA_Res[] = "./results/";
