// Ownership of one open netCDF dataset: the dataset is closed when its owner
// returns early. An explicit Close() hands back the close status and disarms
// the guard; Release() hands the id over to a caller who closes it later.
#pragma once

#include <netcdf.h>

#include <string>

class NcDataset {
public:
    NcDataset() = default;
    NcDataset(const NcDataset &) = delete;
    NcDataset &operator=(const NcDataset &) = delete;
    ~NcDataset()
    {
        if (iId_ >= 0) nc_close(iId_);
    }

    // nc_open with iMode (NC_NOWRITE or NC_WRITE); the status of the call.
    int Open(const std::string &cPath, int iMode) { return Adopt(nc_open(cPath.c_str(), iMode, &iId_)); }

    // nc_create with iCmode; the status of the call.
    int Create(const std::string &cPath, int iCmode) { return Adopt(nc_create(cPath.c_str(), iCmode, &iId_)); }

    int Close()
    {
        const int iStatus = nc_close(iId_);
        iId_ = -1;
        return iStatus;
    }

    int Release()
    {
        const int iId = iId_;
        iId_ = -1;
        return iId;
    }

    int Id() const { return iId_; }

private:
    int Adopt(int iStatus)
    {
        if (iStatus != NC_NOERR) iId_ = -1;
        return iStatus;
    }

    int iId_ = -1;
};
