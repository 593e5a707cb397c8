// Records shared by every unit of the code base: the driver, the input
// readers and writers, the report files and the lunar model.
//
// Fields keep the names and the order of the C records they come from. Owned
// arrays are std::vector, owned texts std::string; "null" is an empty vector
// or string. The one borrowed array, pdChan_Lambda_SRF of stSOL_Chan, is a
// span over the wavelengths of the stChannel it was computed for.
// The default member values are the initial state that the record
// initialisers of SELA_INIT_STRUCT set.
#pragma once

#include "SELA_const.h"

#include <span>
#include <string>
#include <vector>

// A sorted list of file names: one directory listing.
struct stList_Strings {
    int iString_Num = 0;                // number of names
    int iString_Length = 0;             // length of every name, in bytes
    std::vector<std::string> ppcList;   // the names, in ascending byte order
};

// One channel of one lunar observation, as stored in its file.
struct stSELA_OBS {
    double dIrr_OBS = d_FillValue;       // observed irradiance (irr_obs)
    double dDC_OBS = d_FillValue;        // integrated DC signal, unpacked (dc_obs)
    double dOffDC_OBS = d_FillValue;     // its offset, unpacked (dc_obs_offset)
    int iNumPix_OBS = i_FillValue;         // number of Moon pixels (moon_pix_num)
    double dPixSA_OBS = d_FillValue;     // solid angle of one pixel, sr
    double dOverSamp_OBS = d_FillValue;  // oversampling factor (ovrsamp_fa)
    double dCal_Coef = d_FillValue;      // calibration coefficient (not used here)
    int iCal_Off = i_FillValue;            // calibration offset (not used here)
    std::vector<double> pdImgt_Rad; // radiance imagette, row r col c at r*iCols+c
    std::vector<double> pdImgt_DC;  // DC imagette, unpacked, same layout
    int iCols = 0;                  // columns of both imagettes
    int iRows = 0;                  // rows of both imagettes
    int iThld_DC = i_FillValue;            // DC threshold of the Moon pixels
};

// Geometry inputs of one lunar observation.
struct stROLO_INPUTS {
    double dEpoch_Time = d_FillValue;  // seconds since 1970-01-01T00:00:00Z
    std::string pcEpoch_Calend;   // YYYY-MM-DDThh:mm:ss, from the file name
    double dX_Sat = d_FillValue;       // satellite position, km
    double dY_Sat = d_FillValue;
    double dZ_Sat = d_FillValue;
    std::string pcRef_Frame;      // reference frame of the position
};

// Observation geometry of one lunar observation.
struct stROLO_SPACETIME {
    std::string pcObs_Time;   // observation time
    std::string pcRef_Frame;  // reference frame of the positions
    double dX_Sat = d_FillValue, dY_Sat = d_FillValue, dZ_Sat = d_FillValue;     // km
    double dX_Sun = d_FillValue, dY_Sun = d_FillValue, dZ_Sun = d_FillValue;     // km
    double dX_Moon = d_FillValue, dY_Moon = d_FillValue, dZ_Moon = d_FillValue;  // km
    double dSel_Lat_Sat = d_FillValue;  // selenographic latitude of the observer, deg
    double dSel_Lon_Sat = d_FillValue;  // selenographic longitude of the observer, deg
    double dSel_Dis_Sat = d_FillValue;  // observer-Moon distance, km
    double dSel_Lat_Sun = d_FillValue;  // selenographic latitude of the Sun, deg
    double dSel_Lon_Sun = d_FillValue;  // selenographic longitude of the Sun, deg
    double dSel_Dis_Sun = d_FillValue;  // Sun-Moon distance, AU
    double dPhase_Angle = d_FillValue;  // phase angle, deg
};

// The lunar model's values for one channel and one observation.
struct stROLO_REF {
    std::vector<double> pdPoly_A;       // 32 values: term A per model wavelength
    std::vector<double> pdPoly_B;       // 32 values: term B
    std::vector<double> pdPoly_C;       // 32 values: term C
    std::vector<double> pdPoly_D;       // 32 values: term D
    std::vector<double> pdROLO_Ak;      // 32 values: disk reflectance
    std::vector<double> pdROLO_Smooth;  // 221 values: fitted reflectance spectrum
    std::vector<double> pdROLO_on_SRF;  // fitted reflectance per SRF sample
    double dROLO_REF_std = 0.0;         // SRF-weighted mean of reflectance x solar
    double dROLO_REF = 0.0;             // ROLO reference irradiance
    // Kept by SELA_ROLO_REF_INTINT for the next channel of the same date:
    // pdROLO_Smooth in single precision and the second derivatives of its
    // spline, both from index 1. Rebuilt whenever pdROLO_Smooth changes.
    std::vector<float> pfROLO_Smooth_Spline_y;
    std::vector<float> pfROLO_Smooth_Spline_y2;
};

// The result of one channel for one lunar observation, as derived by the user.
struct stSELA_BASIC_OUTPUTS {
    std::string pcLunObs_File;      // name of the lunar observation file
    double dIrr_ROLO = d_FillValue;      // ROLO reference irradiance, W m-2 um-1
    double dEpoch_Time = d_FillValue;    // seconds since 1970-01-01T00:00:00Z
    std::string pcChan_Name;        // channel name
    double dChan_Lambda = d_FillValue;   // central wavelength of the channel
    double dIrr_OBS = d_FillValue;       // observed irradiance, W m-2 um-1
    double dDC_OBS = d_FillValue;        // integrated DC signal
    double dOffDC_OBS = d_FillValue;     // DC offset
    int iNumPix_OBS = i_FillValue;         // total number of pixels
    double dPixSA_OBS = d_FillValue;     // solid angle of one pixel, sr
    double dOverSamp_OBS = d_FillValue;  // oversampling factor
};

// The same observed quantities as derived in the imagette processing.
struct stSELA_BASIC_OUTPUTS_IMGT {
    double dIrr_OBS = d_FillValue;
    double dDC_OBS = d_FillValue;
    double dOffDC_OBS = d_FillValue;
    int iNumPix_OBS = i_FillValue;
};

// One instrument channel and its spectral response function.
struct stChannel {
    std::string pcChan_Name;                // channel identifier of the SRF file
    double dChan_Lambda = d_FillValue;           // central wavelength
    std::vector<double> pdChan_SRF;         // response per sample
    std::vector<double> pdChan_Lambda_SRF;  // wavelength per sample, um
    int iChan_Lambda_Num = i_FillValue;            // number of samples
};

// Solar irradiance on the SRF wavelengths of one channel.
struct stSOL_Chan {
    std::vector<double> pdSOL_Chan;            // solar irradiance per sample (owned)
    std::span<const double> pdChan_Lambda_SRF; // the channel's wavelengths (borrowed)
    int iChan_Lambda_Num = i_FillValue;               // number of samples
};

// One instrument as read from its SRF file.
struct stList_Chans {
    std::string pcSat;                  // satellite name, from the file name
    std::string pcInstr;                // instrument name, from the file name
    std::string pcWMO_Instr_Code;       // "(%ld,%ld)": WMO satellite and instrument codes
    int iChan_Num = 0;                  // number of channels to calibrate
    std::vector<stChannel> ppstChannel; // the channels to calibrate, in file order
};
