// Results file of the stand-in application: per observation date the ROLO
// reference irradiance of every channel and the geometry that produced it.
#pragma once

#include <string>
#include <vector>

#include "SELA_struct.h"

// What one run of the application leaves in its results file. Date d is the
// d-th lunar observation file of the listing; channel c the c-th channel to
// calibrate of the SRF file.
struct stSELA_APP_RESULTS {
    std::string pcSat;                       // satellite name as given on the command line
    std::string pcInstr;                     // instrument name from the SRF file name
    std::vector<std::string> ppcChan_Name;   // per channel: its name
    std::vector<double> pdChan_Lambda;       // per channel: central wavelength, um
    std::vector<std::string> ppcObs_File;    // per date: the lunar observation file
    std::vector<double> pdEpoch_Time;        // per date: seconds since 1970-01-01T00:00:00Z
    std::vector<stROLO_SPACETIME> pstROLO_ST;  // per date: the observation geometry
    std::vector<double> pdIrr_ROLO;          // date-major: [d * channels + c], W m-2 um-1
};

// "./results/SELA_ROLO_results,<pcSat>+<pcInstr>.nc" (SELA_RESULTS_FILE_PATH).
std::string SELA_APP_RESULTS_PATH(const std::string &pcSat, const std::string &pcInstr);

// Writes the results file at pcPath (replacing any earlier one), netCDF
// classic. Dimensions chan, chan_strlen, date, file_strlen; variables
//   date(date)                     double  epoch seconds
//   phase_ang(date)                double  signed phase angle, degrees
//   irr_rolo(date, chan)           double  ROLO reference irradiance
//   channel_name(chan, chan_strlen)  char  names, NUL-padded
//   chan_lambda(chan)              double  central wavelength, um
//   sat_sel_lat, sat_sel_lon, sun_sel_lat, sun_sel_lon (date)  double, degrees
//   distance_sat_moon(date) km, distance_sun_moon(date) AU     double
//   obs_file_name(date, file_strlen) char  the lunar observation file of each date
// each with "units" and "long_name"; the doubles carry _FillValue -999.0.
// The file is written under a temporary name in the same directory (one
// without a ",", so it never matches a listing of results files; see
// SELA_TEMP_FILE.h), created exclusively after a stale file or symbolic link
// of that name is removed, so it is never written through a link, and
// renamed into place once whole and closed (nothing is synced to the disk).
// Returns 0: written. 1: after one message (routine SELA_APP_WRITE_RESULTS),
// when the sizes of *pstResults disagree or a netCDF call or the rename
// fails (a folder at the temporary name fails the creation with EISDIR and
// stays); the temporary file this call created is removed and an earlier
// file at pcPath is left as it was.
int SELA_APP_WRITE_RESULTS(const std::string &pcPath, const stSELA_APP_RESULTS *pstResults);
