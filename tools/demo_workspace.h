// Synthetic inputs of a demo workspace: the channels of an imaging
// instrument with their spectral response functions, the observation
// geometry of a geostationary satellite looking at the Moon, a lunar
// irradiance model for the observed values, and the writers of the SRF file
// and of the lunar observation files.
//
// Everything here is deterministic for a given seed, so two workspaces made
// with the same options hold the same bytes of data.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One instrument channel of the demo. A reflective channel lies inside the
// range the system calibrates (0.3 to 2.5 micrometres); the thermal one lies
// outside it and is written only so that the SRF reader has one to drop.
struct DemoChannel {
    std::string sName;            // channel identifier, 6 characters
    double dCentre = 0.0;         // central wavelength, micrometres
    double dWidth = 0.0;          // full width at half maximum, micrometres
    bool bThermal = false;        // outside the calibration range
    std::vector<double> vLambda;  // SRF wavelengths, micrometres, ascending
    std::vector<double> vSRF;     // response at vLambda, largest value 1.0
    double dRad_per_DC = 0.0;     // radiance of one DC count, W m-2 sr-1 um-1
    double dBias = 0.0;           // relative calibration error of the instrument
};

// The reflective channels (iReflective of them, 1 to 64, in ascending
// central wavelength: up to 16 spread over the 16 bands from 0.41 to 2.25
// micrometres, beyond that all 16 and narrow bands in the widest gaps
// between 0.35 and 2.45 micrometres) followed by one thermal channel near
// 10.5 micrometres. The SRFs are flat-topped with sloped edges, a small tilt and
// ripple and a faint out-of-band floor; their sample counts differ from
// channel to channel. dBias is drawn from the seed, within +-3 per cent.
std::vector<DemoChannel> demo_channels(int iReflective, std::uint64_t lSeed);

// Geocentric geometry of one observation, GCRS (= J2000) axes, km.
struct DemoGeometry {
    double dSat[3] = {};           // satellite
    double dMoon[3] = {};          // Moon
    double dSun[3] = {};           // Sun
    double dPhase = 0.0;           // phase angle, degrees, negative while waxing
    double dDist_Sat_Moon = 0.0;   // observer-Moon distance, km
    double dDist_Sun_Moon = 0.0;   // Sun-Moon distance, AU
    double dEarth_Clearance = 0.0; // angle between the Moon and the Earth's limb
                                   // seen from the satellite, degrees (< 0: hidden)
};

// Geometry at dEpoch (POSIX seconds, UTC) of a geostationary satellite above
// east longitude dSat_Lon (degrees): the positions and distances as the
// stand-in application computes them for its Earth-fixed position (ITRF93).
// Returns 0, or 1 without a message when the time cannot be converted
// (SELA_GEOMETRY_TIME_SCALES).
int demo_geometry(double dEpoch, double dSat_Lon, DemoGeometry *pstGeo);

// Observation times (POSIX seconds, whole seconds, strictly ascending) of
// iFiles observations over the lunation around the full Moon nearest to
// dNear (POSIX seconds): half of them while the Moon waxes, half while it
// wanes, at phase angles between about 6 and 80 degrees, each moved forward
// until the Earth no longer hides the Moon from the satellite.
std::vector<double> demo_observation_times(int iFiles, double dNear, double dSat_Lon);

// Solar irradiance at 1 AU weighted by the channel's SRF, W m-2 um-1
// (a 5772 K black body of the Sun's radius).
double demo_solar_irradiance(const DemoChannel &stChan);

// Lunar irradiance of a reflective channel at the satellite, W m-2 um-1:
// disk reflectance (a lunar reflectance spectrum times a phase function)
// times the Moon's solid angle over pi times the solar irradiance, scaled to
// the actual Sun and observer distances. For the thermal channel: emission
// of the sunlit disk as a grey body.
double demo_model_irradiance(const DemoChannel &stChan, const DemoGeometry &stGeo);

// ROLO reference irradiance of a reflective channel, W m-2 um-1, for an
// observation at dEpoch (POSIX seconds) from the satellite position dSat
// (km, J2000): the system's lunar model on the stand-in application's
// geometry, so exactly what the stand-in computes from the unperturbed
// inputs. Returns 0 with *pdIrr set, or 1 when the geometry or the model
// gives no value.
int demo_rolo_irradiance(const DemoChannel &stChan, double dEpoch, const double dSat[3], double *pdIrr);

// What an observation of the channel is built around: the ROLO reference
// irradiance for a reflective channel, demo_model_irradiance for the thermal
// one (and for a reflective one the ROLO model gives no value for).
double demo_reference_irradiance(const DemoChannel &stChan, double dEpoch, const DemoGeometry &stGeo);

// Options of the lunar observation files.
struct DemoImagetteOptions {
    int iSize = 40;                 // rows and columns of an imagette
    double dIFOV = 4.0e-4;          // pixel field of view, radians
    double dOversampling = 1.3;     // along-scan oversampling factor
    int iFormat = 0;                // netCDF creation mode (NC_NETCDF4, ...)
};

// Writes the SRF file sPath (netCDF-4) of the channels. Returns 0, or 1
// after a message on standard error.
int demo_write_srf(const std::string &sPath, const std::vector<DemoChannel> &vChannels, int iWMO_Sat,
                   int iWMO_Instr);

// Writes one lunar observation file sPath: per channel the observed
// irradiance vIrr_Obs[c], the radiance and DC imagettes of the Moon disk as
// lit at the geometry's phase, and the values derived from them; for the
// observation its time, the satellite position and its frame "J2000".
// Noise is drawn from lSeed. Returns 0, or 1 after a message on standard
// error.
int demo_write_observation(const std::string &sPath, double dEpoch, const DemoGeometry &stGeo,
                           const std::vector<DemoChannel> &vChannels, const std::vector<double> &vIrr_Obs,
                           const DemoImagetteOptions &stOpt, std::uint64_t lSeed);

// Small deterministic generator (splitmix64), the same on every platform.
class DemoRandom {
public:
    explicit DemoRandom(std::uint64_t lSeed) : lState(lSeed) {}
    std::uint64_t next();
    double uniform();   // [0, 1)
    double normal();    // mean 0, standard deviation 1
private:
    std::uint64_t lState;
};
