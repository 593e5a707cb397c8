// The channel identifiers of an SRF file, through the netCDF library or, for
// fixed-length strings, the HDF5 library beneath it.
#include "SELA_INPUT_IDS.h"

#include <hdf5.h>
#include <netcdf.h>

#include <algorithm>
#include <new>
#include <utility>

#include "SELA_INPUT.h"
#include "SELA_INPUT_STEP.h"
#include "misc.h"

namespace {

// One HDF5 identifier, closed by its own close routine when it goes out of
// scope.
class H5Handle {
public:
    H5Handle(hid_t iId, herr_t (*pfClose)(hid_t)) : iId_(iId), pfClose_(pfClose) {}
    H5Handle(const H5Handle &) = delete;
    H5Handle &operator=(const H5Handle &) = delete;
    ~H5Handle()
    {
        if (iId_ >= 0) pfClose_(iId_);
    }
    hid_t Id() const { return iId_; }
    bool Valid() const { return iId_ >= 0; }

private:
    hid_t iId_;
    herr_t (*pfClose_)(hid_t);
};

// The text of one fixed-length value of iSize bytes: up to its first NUL
// for NUL padding or termination, without its trailing blanks for blank
// padding.
std::string FixedText(const char *pcValue, std::size_t iSize, H5T_str_t eStrpad)
{
    std::size_t n = std::find(pcValue, pcValue + iSize, '\0') - pcValue;
    if (eStrpad == H5T_STR_SPACEPAD)
        while (n > 0 && pcValue[n - 1] == ' ') n--;
    return std::string(pcValue, n);
}

// SELA_HDF5_GET_FIXED_STRINGS with the library's error printing off.
int FixedStrings(const std::string &cPath, const char *pcName, std::size_t iMax_Length, bool *pbFixed,
                 std::vector<std::string> *pvTexts, std::string *psReason)
{
    const auto Failed = [&](const std::string &sWhat) {
        *psReason = "the HDF5 library cannot " + sWhat;
        return NC_EHDFERR;
    };
    const H5Handle stFile(H5Fopen(cPath.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT), H5Fclose);
    if (!stFile.Valid()) return Failed("open the file");
    const std::string sVar = std::string("the variable ") + pcName;
    const H5Handle stData(H5Dopen2(stFile.Id(), (std::string("/") + pcName).c_str(), H5P_DEFAULT), H5Dclose);
    if (!stData.Valid()) return Failed("open " + sVar);
    const H5Handle stType(H5Dget_type(stData.Id()), H5Tclose);
    if (!stType.Valid()) return Failed("read the type of " + sVar);
    if (H5Tget_class(stType.Id()) != H5T_STRING) return Failed("read " + sVar + " as strings");
    const htri_t iVariable = H5Tis_variable_str(stType.Id());
    if (iVariable < 0) return Failed("read the type of " + sVar);
    *pbFixed = iVariable == 0;
    if (!*pbFixed) return NC_NOERR;

    const std::size_t iSize = H5Tget_size(stType.Id());
    const H5T_str_t eStrpad = H5Tget_strpad(stType.Id());
    if (iSize == 0 || eStrpad == H5T_STR_ERROR) return Failed("read the type of " + sVar);
    if (iSize > iMax_Length) {
        *psReason = string_printf("%s holds strings of %zu characters, beyond the limit of %zu", sVar.c_str(), iSize,
                                  iMax_Length);
        return NC_EDIMSIZE;
    }
    const H5Handle stSpace(H5Dget_space(stData.Id()), H5Sclose);
    const hssize_t iPoints = stSpace.Valid() ? H5Sget_simple_extent_npoints(stSpace.Id()) : -1;
    if (iPoints < 0) return Failed("read the shape of " + sVar);
    const std::size_t iValues = static_cast<std::size_t>(iPoints);
    std::size_t iBytes = 0;
    if (!SELA_SIZE_PRODUCT({iValues, iSize}, &iBytes)) return NC_ENOMEM;

    // The memory type is the file's (same length, padding and character
    // set): the values arrive as stored.
    const H5Handle stMemory(H5Tcopy(stType.Id()), H5Tclose);
    if (!stMemory.Valid()) return Failed("read " + sVar);
    std::vector<char> vBytes(iBytes);
    if (iValues > 0 && H5Dread(stData.Id(), stMemory.Id(), H5S_ALL, H5S_ALL, H5P_DEFAULT, vBytes.data()) < 0)
        return Failed("read " + sVar);
    std::vector<std::string> vTexts(iValues);
    for (std::size_t k = 0; k < iValues; k++) vTexts[k] = FixedText(vBytes.data() + k * iSize, iSize, eStrpad);
    *pvTexts = std::move(vTexts);
    return NC_NOERR;
}

}  // namespace

std::string SELA_INPUT_TRIM_ID(const std::string &sText)
{
    const auto IsPad = [](char c) { return c == ' ' || c == '\0'; };
    const auto itFirst = std::find_if_not(sText.begin(), sText.end(), IsPad);
    const auto itLast = std::find_if_not(sText.rbegin(), std::string::const_reverse_iterator(itFirst), IsPad);
    return std::string(itFirst, itLast.base());
}

int SELA_HDF5_GET_FIXED_STRINGS(const std::string &cPath, const char *pcName, std::size_t iMax_Length,
                                bool *pbFixed, std::vector<std::string> *pvTexts, std::string *psReason)
{
    *pbFixed = false;
    int iStatus = NC_NOERR;
    H5E_BEGIN_TRY
    {
        try {
            iStatus = FixedStrings(cPath, pcName, iMax_Length, pbFixed, pvTexts, psReason);
        } catch (const std::bad_alloc &) {
            iStatus = NC_ENOMEM;
        }
    }
    H5E_END_TRY;
    return iStatus;
}

int SELA_INPUT_GET_IDS(int iNC_id, int iVar_id, const std::string &cPath, const char *pcName,
                       std::vector<std::string> *pvIds, std::string *psReason)
{
    int iFormat = 0;
    nc_type iType = NC_NAT;
    int iStatus = nc_inq_format(iNC_id, &iFormat);
    if (iStatus == NC_NOERR) iStatus = nc_inq_vartype(iNC_id, iVar_id, &iType);
    if (iStatus != NC_NOERR) return iStatus;
    // The netCDF library reads HDF5 fixed-length strings as its own strings
    // and corrupts its memory doing so: they never reach it.
    bool bFixed = false;
    if (iFormat == NC_FORMAT_NETCDF4 && iType == NC_STRING) {
        iStatus = SELA_HDF5_GET_FIXED_STRINGS(cPath, pcName, iMax_Name_Length, &bFixed, pvIds, psReason);
        if (iStatus != NC_NOERR) return iStatus;
        // The dataset's own extent against the dimension netCDF gives it
        // (a dimension scale may be longer or shorter than what it is
        // attached to).
        int iDim_id = -1;
        std::size_t iLength = 0;
        iStatus = bFixed ? nc_inq_vardimid(iNC_id, iVar_id, &iDim_id) : NC_NOERR;
        if (iStatus == NC_NOERR && bFixed) iStatus = nc_inq_dimlen(iNC_id, iDim_id, &iLength);
        if (iStatus != NC_NOERR) return iStatus;
        if (bFixed && pvIds->size() != iLength) {
            *psReason = string_printf("the variable %s holds %zu values where its dimension has %zu: the reader "
                                      "needs one per channel",
                                      pcName, pvIds->size(), iLength);
            return NC_EDIMSIZE;
        }
    }
    if (!bFixed) {
        iStatus = SELA_NCDF_GET_ALL_STRINGS(iNC_id, iVar_id, pvIds);
        if (iStatus != NC_NOERR) return iStatus;
    }
    for (std::string &sId : *pvIds) sId = SELA_INPUT_TRIM_ID(sId);
    return NC_NOERR;
}
