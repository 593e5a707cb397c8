// Ownership of one open netCDF dataset: the dataset is closed when its owner
// returns early. An explicit Close() hands back the close status and disarms
// the guard; a move hands the dataset over to another guard, which closes it
// later.
#pragma once

#include <netcdf.h>

#include <string>

#include "SELA_NCDF_CLASSIC.h"

class NcDataset {
public:
    NcDataset() = default;
    NcDataset(const NcDataset &) = delete;
    NcDataset &operator=(const NcDataset &) = delete;
    NcDataset(NcDataset &&stOther) noexcept : iId_(stOther.iId_) { stOther.iId_ = -1; }
    // A dataset this guard already holds is closed first (its close status
    // is not reported).
    NcDataset &operator=(NcDataset &&stOther) noexcept
    {
        if (this != &stOther) {
            Drop();
            iId_ = stOther.iId_;
            stOther.iId_ = -1;
        }
        return *this;
    }
    ~NcDataset() { Drop(); }

    // nc_open with iMode (NC_NOWRITE or NC_WRITE); the status of the call.
    // A classic-format file cut short of its data is refused with NC_ETRUNC
    // before nc_open sees it: the library would read its missing values as
    // zeros, not fill values, and a writable open and close would pad the
    // file to its full length. What is neither a regular file nor a folder
    // is refused with NC_ENOTNC (the library's open could wait on it for
    // ever). A dataset the guard already holds is closed first (its close
    // status is not reported).
    int Open(const std::string &cPath, int iMode)
    {
        Drop();
        const int iStatus = SELA_NCDF_CHECK_CLASSIC_LENGTH(cPath);
        if (iStatus != NC_NOERR) return iStatus;
        return Adopt(nc_open(cPath.c_str(), iMode, &iId_));
    }

    // nc_create with iCmode; the status of the call. A dataset the guard
    // already holds is closed first (its close status is not reported).
    int Create(const std::string &cPath, int iCmode)
    {
        Drop();
        return Adopt(nc_create(cPath.c_str(), iCmode, &iId_));
    }

    // nc_close; the status of the call. The guard holds no dataset after it.
    int Close()
    {
        const int iStatus = nc_close(iId_);
        iId_ = -1;
        return iStatus;
    }

    int Id() const { return iId_; }

private:
    int Adopt(int iStatus)
    {
        if (iStatus != NC_NOERR) iId_ = -1;
        return iStatus;
    }

    // Closes the dataset held, if any.
    void Drop()
    {
        if (iId_ >= 0) nc_close(iId_);
        iId_ = -1;
    }

    int iId_ = -1;
};
