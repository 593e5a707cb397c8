// Writes an SRF file as an HDF5 writer of fixed-length strings does (h5py's
// np.array(ids, dtype="S8") with dimension scales attached): the channels of
// an SRF file read through netCDF, rewritten with the HDF5 library alone.
//   make_h5_srf IN.nc OUT.nc [null|space|term [SIZE [ordered|short]]]
// channel_id becomes fixed-length strings of SIZE bytes (default "": the
// longest id, at least 1) padded with NULs (null, the default), blanks
// (space) or NUL-terminated (term); each id is kept as IN holds it, blanks
// included. "ordered" makes the file track the creation order of its
// objects (h5py's track_order=True), without which the netCDF library
// opens it only for reading; "short" writes channel_id one value shorter
// than the channel scale it is attached to (which the netCDF library does
// not notice). channel and sample are dimension scales; wavelength, srf and
// channel_id are attached to them, so netCDF sees the dimensions by name.
#include <hdf5.h>
#include <hdf5_hl.h>
#include <netcdf.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

bool Ok(bool bOk, const char *pcWhat)
{
    if (!bOk) std::fprintf(stderr, "make_h5_srf: %s failed\n", pcWhat);
    return bOk;
}

struct SrfData {
    std::size_t iChans = 0;
    std::size_t iSamples = 0;
    std::vector<double> vWavelength, vSRF, vChannel;
    std::vector<std::string> vIds;
    int iWMO_Sat = 0, iWMO_Instr = 0;
};

bool ReadNetcdf(const char *pcPath, SrfData *p)
{
    int nc = -1, iDim = -1, iVar = -1;
    if (!Ok(nc_open(pcPath, NC_NOWRITE, &nc) == NC_NOERR, "nc_open")) return false;
    bool bOk = nc_inq_dimid(nc, "channel", &iDim) == NC_NOERR && nc_inq_dimlen(nc, iDim, &p->iChans) == NC_NOERR &&
               nc_inq_dimid(nc, "sample", &iDim) == NC_NOERR && nc_inq_dimlen(nc, iDim, &p->iSamples) == NC_NOERR;
    p->vWavelength.resize(p->iChans * p->iSamples);
    p->vSRF.resize(p->iChans * p->iSamples);
    p->vChannel.resize(p->iChans);
    bOk = bOk && nc_inq_varid(nc, "wavelength", &iVar) == NC_NOERR &&
          nc_get_var_double(nc, iVar, p->vWavelength.data()) == NC_NOERR &&
          nc_inq_varid(nc, "srf", &iVar) == NC_NOERR && nc_get_var_double(nc, iVar, p->vSRF.data()) == NC_NOERR &&
          nc_inq_varid(nc, "channel", &iVar) == NC_NOERR &&
          nc_get_var_double(nc, iVar, p->vChannel.data()) == NC_NOERR &&
          nc_get_att_int(nc, NC_GLOBAL, "wmo_satellite_code", &p->iWMO_Sat) == NC_NOERR &&
          nc_get_att_int(nc, NC_GLOBAL, "wmo_satellite_instrument_code", &p->iWMO_Instr) == NC_NOERR;
    std::vector<char *> vIds(p->iChans, nullptr);
    bOk = bOk && nc_inq_varid(nc, "channel_id", &iVar) == NC_NOERR &&
          nc_get_var_string(nc, iVar, vIds.data()) == NC_NOERR;
    for (char *pc : vIds) p->vIds.emplace_back(pc != nullptr ? pc : "");
    if (bOk) nc_free_string(vIds.size(), vIds.data());
    nc_close(nc);
    return Ok(bOk, "reading the netCDF SRF file");
}

bool WriteDoubles(hid_t iFile, const char *pcName, int iRank, const hsize_t *piDims, const double *pdValues,
                  hid_t *piData)
{
    const hid_t iSpace = H5Screate_simple(iRank, piDims, nullptr);
    *piData = H5Dcreate2(iFile, pcName, H5T_IEEE_F64LE, iSpace, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
    const bool bOk = *piData >= 0 && H5Dwrite(*piData, H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, pdValues) >= 0;
    H5Sclose(iSpace);
    return Ok(bOk, pcName);
}

bool WriteIntAttribute(hid_t iFile, const char *pcName, int iValue)
{
    const hid_t iSpace = H5Screate(H5S_SCALAR);
    const hid_t iAtt = H5Acreate2(iFile, pcName, H5T_STD_I32LE, iSpace, H5P_DEFAULT, H5P_DEFAULT);
    const bool bOk = iAtt >= 0 && H5Awrite(iAtt, H5T_NATIVE_INT, &iValue) >= 0;
    if (iAtt >= 0) H5Aclose(iAtt);
    H5Sclose(iSpace);
    return Ok(bOk, pcName);
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 3 || argc > 6) {
        std::fprintf(stderr, "usage: make_h5_srf IN.nc OUT.nc [null|space|term [SIZE [ordered|short]]]\n");
        return 2;
    }
    SrfData d;
    if (!ReadNetcdf(argv[1], &d)) return 1;
    const std::string sPad = argc > 3 ? argv[3] : "null";
    const H5T_str_t ePad = sPad == "space" ? H5T_STR_SPACEPAD : sPad == "term" ? H5T_STR_NULLTERM : H5T_STR_NULLPAD;
    std::size_t iSize = 1;
    for (const std::string &s : d.vIds) iSize = std::max(iSize, s.size() + (ePad == H5T_STR_NULLTERM ? 1 : 0));
    if (argc > 4 && argv[4][0] != '\0') iSize = std::stoul(argv[4]);

    const hid_t iCreate = H5Pcreate(H5P_FILE_CREATE);
    if (argc > 5 && std::string(argv[5]) == "ordered")
        H5Pset_link_creation_order(iCreate, H5P_CRT_ORDER_TRACKED | H5P_CRT_ORDER_INDEXED);
    const hid_t iFile = H5Fcreate(argv[2], H5F_ACC_TRUNC, iCreate, H5P_DEFAULT);
    H5Pclose(iCreate);
    if (!Ok(iFile >= 0, "H5Fcreate")) return 1;
    const hsize_t iChan_Dims[1] = {d.iChans};
    const hsize_t iSample_Dims[1] = {d.iSamples};
    const hsize_t iSRF_Dims[2] = {d.iSamples, d.iChans};
    std::vector<double> vSample_Index(d.iSamples);
    for (std::size_t j = 0; j < d.iSamples; j++) vSample_Index[j] = static_cast<double>(j);
    hid_t iChannel = -1, iSample = -1, iWavelength = -1, iSRF = -1;
    bool bOk = WriteDoubles(iFile, "channel", 1, iChan_Dims, d.vChannel.data(), &iChannel) &&
               Ok(H5DSset_scale(iChannel, "channel") >= 0, "scale channel") &&
               WriteDoubles(iFile, "sample", 1, iSample_Dims, vSample_Index.data(), &iSample) &&
               Ok(H5DSset_scale(iSample, "sample") >= 0, "scale sample") &&
               WriteDoubles(iFile, "wavelength", 2, iSRF_Dims, d.vWavelength.data(), &iWavelength) &&
               WriteDoubles(iFile, "srf", 2, iSRF_Dims, d.vSRF.data(), &iSRF);
    for (const hid_t iData : {iWavelength, iSRF})
        bOk = bOk && Ok(H5DSattach_scale(iData, iSample, 0) >= 0 && H5DSattach_scale(iData, iChannel, 1) >= 0,
                        "attaching the scales");

    // The ids as fixed-length strings, each cut or padded to iSize bytes.
    const hid_t iType = H5Tcopy(H5T_C_S1);
    bOk = bOk && Ok(H5Tset_size(iType, iSize) >= 0 && H5Tset_strpad(iType, ePad) >= 0, "string type");
    std::vector<char> vBytes(d.iChans * iSize, ePad == H5T_STR_SPACEPAD ? ' ' : '\0');
    for (std::size_t c = 0; c < d.iChans; c++)
        std::memcpy(&vBytes[c * iSize], d.vIds[c].data(), std::min(d.vIds[c].size(), iSize));
    const hsize_t iId_Dims[1] = {argc > 5 && std::string(argv[5]) == "short" ? d.iChans - 1 : d.iChans};
    const hid_t iSpace = H5Screate_simple(1, iId_Dims, nullptr);
    const hid_t iIds = H5Dcreate2(iFile, "channel_id", iType, iSpace, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
    bOk = bOk && Ok(iIds >= 0 && H5Dwrite(iIds, iType, H5S_ALL, H5S_ALL, H5P_DEFAULT, vBytes.data()) >= 0 &&
                        H5DSattach_scale(iIds, iChannel, 0) >= 0,
                    "channel_id");
    bOk = bOk && WriteIntAttribute(iFile, "wmo_satellite_code", d.iWMO_Sat) &&
          WriteIntAttribute(iFile, "wmo_satellite_instrument_code", d.iWMO_Instr);
    for (const hid_t iData : {iIds, iChannel, iSample, iWavelength, iSRF})
        if (iData >= 0) H5Dclose(iData);
    H5Sclose(iSpace);
    H5Tclose(iType);
    bOk = Ok(H5Fclose(iFile) >= 0, "H5Fclose") && bOk;
    return bOk ? 0 : 1;
}
