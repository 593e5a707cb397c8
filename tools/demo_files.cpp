// Writers of the demo's netCDF inputs: the SRF file and the lunar
// observation files.
#include "demo_workspace.h"

#include "SELA_NCDF_GUARD.h"
#include "SELA_const.h"

#include <netcdf.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Width of each fixed-length channel name in the observation file; the names buffer starts zeroed,
// so shorter names are padded with zeros.
constexpr int iChan_Strlen = 16;
// Width of the sat_pos_ref text; the frame name written there is "J2000" followed by zeros.
constexpr int iSat_Ref_Strlen = 8;
// DC values are stored as integers in quarter-DC units, and this is written as scale_factor so
// that a reader gets DC back. For example, a DC of 60.3 is stored as lround(241.2) = 241 and reads
// back as 60.25.
constexpr double dDC_Scale = 0.25;     // packing of the DC values
constexpr double dDark_DC = 48.0;      // dark level of a pixel, DC
// Compared with the unpacked DC using a strict greater-than, so a pixel at exactly 64 DC is not a
// Moon pixel.
constexpr int iMoon_Threshold = 64;    // DC above which a pixel is Moon
// Lunar radius; divided by the satellite-Moon distance, it gives the disk's angular radius.
constexpr double dMoon_Radius = 1737.4;  // km

// Prints the failure of one netCDF call; true when the call succeeded.
bool ok(int iStatus, const char *pcWhat, const std::string &sPath)
{
    // Returns false after printing, so callers can chain calls with && and stop at the first
    // failure, which is the only one reported.
    if (iStatus == NC_NOERR) return true;
    std::fprintf(stderr, "make_demo_workspace: %s in %s: %s\n", pcWhat, sPath.c_str(), nc_strerror(iStatus));
    return false;
}

// The attribute length is strlen, so no terminating zero is stored; the attribute name doubles as
// the failure label.
bool put_text_att(int ncid, int varid, const char *pcName, const char *pcText, const std::string &sPath)
{
    return ok(nc_put_att_text(ncid, varid, pcName, std::strlen(pcText), pcText), pcName, sPath);
}

bool describe(int ncid, int varid, const char *pcUnits, const char *pcLong_Name, const std::string &sPath)
{
    // long_name is not attempted when writing units fails.
    return put_text_att(ncid, varid, "units", pcUnits, sPath) &&
           put_text_att(ncid, varid, "long_name", pcLong_Name, sPath);
}

}  // namespace

// Returns 0 on success and 1 on any failure. With sixteen reflective channels, the SRFs have 81,
// 91 or 101 samples, plus 61 for the thermal channel. The sample dimension is therefore 101, and
// an 81-sample channel's column ends in 20 zero rows.
int demo_write_srf(const std::string &sPath, const std::vector<DemoChannel> &vChannels, int iWMO_Sat,
                   int iWMO_Instr)
{
    const std::size_t iChans = vChannels.size();
    std::size_t iSamples = 0;
    for (const DemoChannel &stChan : vChannels) iSamples = std::max(iSamples, stChan.vLambda.size());

    NcDataset nc;
    // NC_CLOBBER overwrites an existing file; the netCDF-4 format is needed for the NC_STRING
    // variable channel_id.
    if (!ok(nc.Create(sPath, NC_NETCDF4 | NC_CLOBBER), "cannot create", sPath)) return 1;
    int idChan = 0, idSample = 0;
    int idWave = 0, idSRF = 0, idName = 0, idCentre = 0;
    bool bOK = ok(nc_def_dim(nc.Id(), "channel", iChans, &idChan), "dimension channel", sPath) &&
               ok(nc_def_dim(nc.Id(), "sample", iSamples, &idSample), "dimension sample", sPath);
    // With sample as the slower dimension, element (sample j, channel c) lies at j * iChans + c in
    // the row-major buffers filled below.
    const int dims2[2] = {idSample, idChan};
    bOK = bOK && ok(nc_def_var(nc.Id(), "wavelength", NC_DOUBLE, 2, dims2, &idWave), "variable wavelength", sPath) &&
          ok(nc_def_var(nc.Id(), "srf", NC_DOUBLE, 2, dims2, &idSRF), "variable srf", sPath) &&
          ok(nc_def_var(nc.Id(), "channel_id", NC_STRING, 1, &idChan, &idName), "variable channel_id", sPath) &&
          ok(nc_def_var(nc.Id(), "channel", NC_DOUBLE, 1, &idChan, &idCentre), "variable channel", sPath);
    bOK = bOK && describe(nc.Id(), idWave, "micrometre", "wavelength of each SRF sample; 0 after the last one", sPath) &&
          describe(nc.Id(), idSRF, "1", "spectral response function, largest value 1", sPath) &&
          put_text_att(nc.Id(), idName, "long_name", "channel identifier", sPath) &&
          describe(nc.Id(), idCentre, "micrometre", "central wavelength of the channel", sPath);
    bOK = bOK && ok(nc_put_att_int(nc.Id(), NC_GLOBAL, "wmo_satellite_code", NC_INT, 1, &iWMO_Sat),
                    "attribute wmo_satellite_code", sPath) &&
          ok(nc_put_att_int(nc.Id(), NC_GLOBAL, "wmo_satellite_instrument_code", NC_INT, 1, &iWMO_Instr),
             "attribute wmo_satellite_instrument_code", sPath) &&
          put_text_att(nc.Id(), NC_GLOBAL, "title", "Spectral response functions of a demo imager", sPath) &&
          put_text_att(nc.Id(), NC_GLOBAL, "comment", "Synthetic data written by make_demo_workspace", sPath);
    // Leaves define mode; every attribute must be in place before this, and data can only be
    // written after it.
    bOK = bOK && ok(nc_enddef(nc.Id()), "end of definitions", sPath);
    if (!bOK) return 1;

    // Columns padded with zeros after each channel's last sample.
    std::vector<double> vWave(iSamples * iChans, 0.0), vSRF(iSamples * iChans, 0.0);
    std::vector<double> vCentre(iChans);
    // These pointers point into vChannels' strings and stay valid until the write below, because
    // vChannels outlives this call.
    std::vector<const char *> vNames(iChans);
    for (std::size_t c = 0; c < iChans; ++c) {
        const DemoChannel &stChan = vChannels[c];
        for (std::size_t j = 0; j < stChan.vLambda.size(); ++j) {
            vWave[j * iChans + c] = stChan.vLambda[j];
            vSRF[j * iChans + c] = stChan.vSRF[j];
        }
        vCentre[c] = stChan.dCentre;
        vNames[c] = stChan.sName.c_str();
    }
    // Plain assignment is enough here, because bOK was true when execution reached this line.
    bOK = ok(nc_put_var_double(nc.Id(), idWave, vWave.data()), "writing wavelength", sPath) &&
          ok(nc_put_var_double(nc.Id(), idSRF, vSRF.data()), "writing srf", sPath) &&
          ok(nc_put_var_string(nc.Id(), idName, vNames.data()), "writing channel_id", sPath) &&
          ok(nc_put_var_double(nc.Id(), idCentre, vCentre.data()), "writing channel", sPath);
    if (!bOK) return 1;
    return ok(nc.Close(), "closing", sPath) ? 0 : 1;
}

// Returns 0 or 1 like the SRF writer. Random draws come in a fixed order: two for the disk centre,
// then one normal draw per scanned pixel, channel by channel. Equal seeds therefore give equal
// files, and reordering the loops changes all the noise.
int demo_write_observation(const std::string &sPath, double dEpoch, const DemoGeometry &stGeo,
                           const std::vector<DemoChannel> &vChannels, const std::vector<double> &vIrr_Obs,
                           const DemoImagetteOptions &stOpt, std::uint64_t lSeed)
{
    DemoRandom stRandom(lSeed);
    const std::size_t iChans = vChannels.size();
    const int n = stOpt.iSize;
    const std::size_t iPixels = static_cast<std::size_t>(n) * n;

    // Shape of the lit disk: Lommel-Seeliger brightness, 4 x 4 samples per
    // pixel, the Sun on the right while waxing and on the left while waning.
    const double dRadius = std::asin(dMoon_Radius / stGeo.dDist_Sat_Moon) / stOpt.dIFOV;  // pixels
    // The disk centre is jittered by up to half a pixel around the middle of the imagette.
    const double cx = 0.5 * n + (stRandom.uniform() - 0.5);
    const double cy = 0.5 * n + (stRandom.uniform() - 0.5);
    const double g = std::fabs(stGeo.dPhase) * dPI / 180.0;
    // A negative phase puts the Sun direction along +x (the right), and a positive phase along -x;
    // the 0.3 rad tilts it off the row axis. (sx, sy, sz) is the unit vector to the Sun, with z
    // pointing toward the observer.
    const double dPA = (stGeo.dPhase < 0.0 ? 0.0 : dPI) + 0.3;
    const double sx = std::sin(g) * std::cos(dPA), sy = std::sin(g) * std::sin(dPA), sz = std::cos(g);
    std::vector<double> vShape(iPixels, 0.0);
    double dShape_Sum = 0.0;
    for (int r = 0; r < n; ++r) {
        for (int col = 0; col < n; ++col) {
            double w = 0.0;
            for (int a = 0; a < 4; ++a) {
                for (int b = 0; b < 4; ++b) {
                    // Each subsample sits at the centre of its quarter-pixel cell, scaled by the
                    // disk radius so that the disk is d2 < 1.
                    const double x = (col + (b + 0.5) / 4.0 - cx) / dRadius;
                    const double y = (r + (a + 0.5) / 4.0 - cy) / dRadius;
                    const double d2 = x * x + y * y;
                    if (d2 >= 1.0) continue;
                    const double mu = std::sqrt(1.0 - d2);
                    // mu and mu0 are the cosines of the emission and incidence angles. Only sunlit
                    // points (mu0 > 0) add the Lommel-Seeliger weight mu0 / (mu0 + mu).
                    const double mu0 = x * sx + y * sy + mu * sz;
                    if (mu0 > 0.0) w += mu0 / (mu0 + mu);
                }
            }
            // The mean over the 16 subsamples, so a fully lit pixel at the centre of the disk
            // weighs at most 0.5.
            vShape[r * n + col] = w / 16.0;
            dShape_Sum += w / 16.0;
        }
    }

    // Imagettes and the values a user derives from them. The radiance
    // imagette integrates (radiance x pixel solid angle / oversampling) to
    // the observed irradiance; the Moon pixels are those whose DC exceeds
    // the threshold. Three pixels of the first row lie outside the scan.
    const double dOmega_Pix = stOpt.dIFOV * stOpt.dIFOV;
    // Both imagettes put the channel on the fastest axis: pixel p = r * n + col, channel c, at p *
    // iChans + c, matching the (row, col, chan) dimensions.
    std::vector<double> vRad(iPixels * iChans);
    std::vector<int> vDC(iPixels * iChans);
    std::vector<int> vDC_Obs(iChans), vNum_Pix(iChans), vThld(iChans, iMoon_Threshold);
    std::vector<double> vOffset(iChans), vPixSA(iChans, dOmega_Pix), vOversamp(iChans, stOpt.dOversampling);
    for (std::size_t c = 0; c < iChans; ++c) {
        // This makes the sum of vRad * dOmega_Pix / dOversampling over all pixels equal
        // vIrr_Obs[c]. If no pixel is lit, the scale is 0 and the radiance is zero everywhere.
        const double dScale = dShape_Sum > 0.0 ? vIrr_Obs[c] * stOpt.dOversampling / (dOmega_Pix * dShape_Sum) : 0.0;
        double dNet = 0.0;
        int iCount = 0;
        for (std::size_t p = 0; p < iPixels; ++p) {
            const std::size_t i = p * iChans + c;
            // These fill pixels take no noise draw.
            if (p < 3) {
                vRad[i] = d_FillValue;
                vDC[i] = i_FillValue;
                continue;
            }
            vRad[i] = dScale * vShape[p];
            // Dark level, plus radiance over gain, plus Gaussian noise of 0.7 DC. A dark pixel
            // near 48 DC packs to 192 and unpacks to 48, below the threshold.
            const double dDC = dDark_DC + vRad[i] / vChannels[c].dRad_per_DC + 0.7 * stRandom.normal();
            vDC[i] = static_cast<int>(std::lround(dDC / dDC_Scale));
            const double dUnpacked = vDC[i] * dDC_Scale;
            // The threshold is applied to the packed-and-unpacked value, so the counts and sums
            // match what a reader of the file computes.
            if (dUnpacked > iMoon_Threshold) {
                dNet += dUnpacked - dDark_DC;
                ++iCount;
            }
        }
        // The net sum is packed with the same scale. For example, 1000.6 DC is stored as 4002 and
        // reads back as 1000.5.
        vDC_Obs[c] = static_cast<int>(std::lround(dNet / dDC_Scale));
        vNum_Pix[c] = iCount;
        // The dark level summed over the Moon pixels counted, i.e. what dNet already excludes.
        vOffset[c] = dDark_DC * iCount;
    }

    NcDataset nc;
    // The caller's options choose the file format.
    if (!ok(nc.Create(sPath, stOpt.iFormat | NC_CLOBBER), "cannot create", sPath)) return 1;
    int idChan = 0, idStrlen = 0, idRow = 0, idCol = 0, idRefLen = 0, idXYZ = 0;
    bool bOK = ok(nc_def_dim(nc.Id(), "chan", iChans, &idChan), "dimension chan", sPath) &&
               ok(nc_def_dim(nc.Id(), "chan_strlen", iChan_Strlen, &idStrlen), "dimension chan_strlen", sPath) &&
               ok(nc_def_dim(nc.Id(), "row", n, &idRow), "dimension row", sPath) &&
               ok(nc_def_dim(nc.Id(), "col", n, &idCol), "dimension col", sPath) &&
               ok(nc_def_dim(nc.Id(), "sat_ref_strlen", iSat_Ref_Strlen, &idRefLen), "dimension sat_ref_strlen",
                  sPath) &&
               ok(nc_def_dim(nc.Id(), "xyz", 3, &idXYZ), "dimension xyz", sPath);
    if (!bOK) return 1;

    // One row per variable drives both definition and description; nc_def_var fills in id, and
    // only the first iDims entries of aDims are read.
    struct VarDef {
        const char *pcName;
        nc_type iType;
        int iDims;
        int aDims[3];
        const char *pcUnits;
        const char *pcLong;
        int id;
    };
    // Code below refers to these rows by index (0 to 12, and 2 and 9 for the DC variables), so
    // reordering or inserting rows means updating those indices.
    VarDef aVars[] = {
        {"channel_name", NC_CHAR, 2, {idChan, idStrlen, 0}, "1", "channel name", 0},
        {"irr_obs", NC_DOUBLE, 1, {idChan, 0, 0}, "W m-2 um-1", "observed lunar irradiance", 0},
        {"dc_obs", NC_INT, 1, {idChan, 0, 0}, "1", "integrated DC signal of the Moon pixels, net of the offset", 0},
        {"dc_obs_offset", NC_DOUBLE, 1, {idChan, 0, 0}, "1", "DC offset of the Moon pixels", 0},
        {"moon_pix_num", NC_INT, 1, {idChan, 0, 0}, "1", "number of Moon pixels", 0},
        {"pix_solid_ang", NC_DOUBLE, 1, {idChan, 0, 0}, "sr", "solid angle of one pixel", 0},
        {"ovrsamp_fa", NC_DOUBLE, 1, {idChan, 0, 0}, "1", "oversampling factor", 0},
        {"moon_pix_thld", NC_INT, 1, {idChan, 0, 0}, "1", "DC threshold of the Moon pixels", 0},
        {"rad_obs_imgt", NC_DOUBLE, 3, {idRow, idCol, idChan}, "W m-2 sr-1 um-1", "radiance imagette", 0},
        {"dc_obs_imgt", NC_INT, 3, {idRow, idCol, idChan}, "1", "DC imagette", 0},
        {"date", NC_DOUBLE, 0, {0, 0, 0}, "seconds since 1970-01-01T00:00:00Z", "observation time", 0},
        {"sat_pos", NC_DOUBLE, 1, {idXYZ, 0, 0}, "km", "geocentric satellite position", 0},
        {"sat_pos_ref", NC_CHAR, 1, {idRefLen, 0, 0}, "1", "reference frame of sat_pos", 0},
    };
    for (VarDef &v : aVars) {
        // After a failure, && skips every remaining definition.
        bOK = bOK && ok(nc_def_var(nc.Id(), v.pcName, v.iType, v.iDims, v.aDims, &v.id), v.pcName, sPath) &&
              describe(nc.Id(), v.id, v.pcUnits, v.pcLong, sPath);
    }
    const int idDC_Obs = aVars[2].id, idDC_Imgt = aVars[9].id;
    const int iFill = i_FillValue;
    // Only the two DC variables are packed; the fill value is attached to the DC imagette alone,
    // and both attributes must be set before nc_enddef.
    for (int id : {idDC_Obs, idDC_Imgt}) {
        bOK = bOK && ok(nc_put_att_double(nc.Id(), id, "scale_factor", NC_DOUBLE, 1, &dDC_Scale), "scale_factor", sPath);
    }
    bOK = bOK && ok(nc_put_att_int(nc.Id(), idDC_Imgt, "_FillValue", NC_INT, 1, &iFill), "_FillValue", sPath) &&
          put_text_att(nc.Id(), NC_GLOBAL, "title", "Lunar observation of a demo imager", sPath) &&
          put_text_att(nc.Id(), NC_GLOBAL, "comment", "Synthetic data written by make_demo_workspace", sPath) &&
          ok(nc_enddef(nc.Id()), "end of definitions", sPath);
    if (!bOK) return 1;

    // One zero-filled 16-character row per channel, laid out as the (chan, chan_strlen)
    // dimensions.
    std::vector<char> vNames(iChans * iChan_Strlen, '\0');
    for (std::size_t c = 0; c < iChans; ++c)
        std::strncpy(&vNames[c * iChan_Strlen], vChannels[c].sName.c_str(), iChan_Strlen);
    char cFrame[iSat_Ref_Strlen] = "J2000";
    // sat_pos takes the three coordinates in stGeo.dSat, matching the xyz dimension.
    bOK = ok(nc_put_var_text(nc.Id(), aVars[0].id, vNames.data()), "writing channel_name", sPath) &&
          ok(nc_put_var_double(nc.Id(), aVars[1].id, vIrr_Obs.data()), "writing irr_obs", sPath) &&
          ok(nc_put_var_int(nc.Id(), aVars[2].id, vDC_Obs.data()), "writing dc_obs", sPath) &&
          ok(nc_put_var_double(nc.Id(), aVars[3].id, vOffset.data()), "writing dc_obs_offset", sPath) &&
          ok(nc_put_var_int(nc.Id(), aVars[4].id, vNum_Pix.data()), "writing moon_pix_num", sPath) &&
          ok(nc_put_var_double(nc.Id(), aVars[5].id, vPixSA.data()), "writing pix_solid_ang", sPath) &&
          ok(nc_put_var_double(nc.Id(), aVars[6].id, vOversamp.data()), "writing ovrsamp_fa", sPath) &&
          ok(nc_put_var_int(nc.Id(), aVars[7].id, vThld.data()), "writing moon_pix_thld", sPath) &&
          ok(nc_put_var_double(nc.Id(), aVars[8].id, vRad.data()), "writing rad_obs_imgt", sPath) &&
          ok(nc_put_var_int(nc.Id(), aVars[9].id, vDC.data()), "writing dc_obs_imgt", sPath) &&
          ok(nc_put_var_double(nc.Id(), aVars[10].id, &dEpoch), "writing date", sPath) &&
          ok(nc_put_var_double(nc.Id(), aVars[11].id, stGeo.dSat), "writing sat_pos", sPath) &&
          ok(nc_put_var_text(nc.Id(), aVars[12].id, cFrame), "writing sat_pos_ref", sPath);
    if (!bOK) return 1;
    return ok(nc.Close(), "closing", sPath) ? 0 : 1;
}
