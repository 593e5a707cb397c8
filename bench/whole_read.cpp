// whole_read: the library's own read of the imagettes, the floor that
// bench/layout_bench.sh sets a run's time beside:
//
//   whole_read FILE...
//
// For each file, rad_obs_imgt is read whole as doubles and dc_obs_imgt as
// ints, each in one call with the library's default chunk cache, the buffers
// reused from file to file. Prints the seconds of the whole pass; exit
// status 0, or 1 after a message.
#include <netcdf.h>

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <vector>

namespace {

// The number of values of the variable pcVar of iNC_id into *piValues. The
// library's status.
int Values(int iNC_id, const char *pcVar, int *piVar_id, std::size_t *piValues)
{
    int iStatus = nc_inq_varid(iNC_id, pcVar, piVar_id);
    int iDims = 0;
    if (iStatus == NC_NOERR) iStatus = nc_inq_varndims(iNC_id, *piVar_id, &iDims);
    std::vector<int> viDims(static_cast<std::size_t>(iDims));
    if (iStatus == NC_NOERR) iStatus = nc_inq_vardimid(iNC_id, *piVar_id, viDims.data());
    *piValues = 1;
    for (const int iDim : viDims) {
        std::size_t iLength = 0;
        if (iStatus == NC_NOERR) iStatus = nc_inq_dimlen(iNC_id, iDim, &iLength);
        *piValues *= iLength;
    }
    return iStatus;
}

}  // namespace

int main(int argc, char **argv)
{
    std::vector<double> vRad;
    std::vector<int> vDC;
    const auto tStart = std::chrono::steady_clock::now();
    for (int i = 1; i < argc; i++) {
        int iNC_id = -1, iRad_id = -1, iDC_id = -1;
        std::size_t iRad = 0, iDC = 0;
        int iStatus = nc_open(argv[i], NC_NOWRITE, &iNC_id);
        if (iStatus == NC_NOERR) iStatus = Values(iNC_id, "rad_obs_imgt", &iRad_id, &iRad);
        if (iStatus == NC_NOERR) iStatus = Values(iNC_id, "dc_obs_imgt", &iDC_id, &iDC);
        if (iStatus == NC_NOERR) {
            vRad.resize(iRad);
            vDC.resize(iDC);
            iStatus = nc_get_var_double(iNC_id, iRad_id, vRad.data());
        }
        if (iStatus == NC_NOERR) iStatus = nc_get_var_int(iNC_id, iDC_id, vDC.data());
        if (iNC_id >= 0) (void)nc_close(iNC_id);
        if (iStatus != NC_NOERR) {
            std::fprintf(stderr, "whole_read: %s: %s\n", argv[i], nc_strerror(iStatus));
            return 1;
        }
    }
    const std::chrono::duration<double> tPass = std::chrono::steady_clock::now() - tStart;
    std::printf("%.3f\n", tPass.count());
    return 0;
}
