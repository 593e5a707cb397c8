// Imagette processing of the stand-in application: the observed quantities of
// one channel derived from its radiance and DC imagettes.
#pragma once

#include <string>

#include "SELA_struct.h"

// From the imagettes of *pstSELA_OBS, over the Moon pixels (DC above the
// threshold iThld_DC; a pixel whose DC or radiance holds the fill value never
// counts), fills *pstBASIC_IMGT:
//   dIrr_OBS     sum of radiance x pixel solid angle, over the oversampling
//                factor (W m-2 um-1 for a radiance in W m-2 sr-1 um-1);
//                the fill value when the solid angle or the oversampling
//                factor is not a positive finite number
//   dDC_OBS      sum of the pixels' DC minus the DC offset dOffDC_OBS
//   dOffDC_OBS   the DC offset dOffDC_OBS
//   iNumPix_OBS  number of Moon pixels
// Imagettes shorter than iRows x iCols count as having no pixel. Cannot fail.
void SELA_APP_IMGT_PROCESSING(const stSELA_OBS *pstSELA_OBS, stSELA_BASIC_OUTPUTS_IMGT *pstBASIC_IMGT);

// Replaces the observed irradiances of one channel in one lunar observation
// file that are not finite numbers by the fill value: *pdIrr_User (the
// file's irr_obs) and *pdIrr_Imgt (from SELA_APP_IMGT_PROCESSING: a NaN or
// infinite radiance of a Moon pixel, or a product that overflows). Each one
// replaced gets one line under cRoutine: "The observed irradiance (User)" or
// "(Imgt Processing)", then " of the channel <pcChan_Name> is not a finite
// number, fill value for the lunar observation file <cFile>". Cannot fail.
void SELA_APP_IMGT_FILL_NOT_FINITE(const std::string &cRoutine, const std::string &cFile,
                                   const std::string &pcChan_Name, double *pdIrr_User, double *pdIrr_Imgt);
