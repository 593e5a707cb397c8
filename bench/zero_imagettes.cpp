// zero_imagettes: writes zeros into every value of the imagette variables
// rad_obs_imgt and dc_obs_imgt of a netCDF-4 lunar observation file, block by
// block along the variables' chunks (one chunk's values in memory at a time),
// so that a file of large imagettes whose chunks were declared but never
// written (ncgen of a header) holds real, compressed chunks
// (bench/layout_bench.sh).
//
//   zero_imagettes FILE
//
// Exit status 0, or 1 after a message on standard error.
#include <netcdf.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <vector>

namespace {

bool ok(int iStatus, const char *pcWhat, const char *pcPath)
{
    if (iStatus == NC_NOERR) return true;
    std::fprintf(stderr, "zero_imagettes: %s in %s: %s\n", pcWhat, pcPath, nc_strerror(iStatus));
    return false;
}

// Zeros into the variable pcName (three dimensions), one chunk-sized block
// at a time.
bool zero_variable(int iNC, const char *pcName, const char *pcPath)
{
    int iVar = -1, iDims[3] = {};
    int iNdims = 0;
    if (!ok(nc_inq_varid(iNC, pcName, &iVar), pcName, pcPath) ||
        !ok(nc_inq_varndims(iNC, iVar, &iNdims), pcName, pcPath))
        return false;
    if (iNdims != 3) {
        std::fprintf(stderr, "zero_imagettes: %s of %s has not three dimensions\n", pcName, pcPath);
        return false;
    }
    std::size_t iLength[3] = {}, iChunk[3] = {};
    int iStorage = 0;
    if (!ok(nc_inq_vardimid(iNC, iVar, iDims), pcName, pcPath) ||
        !ok(nc_inq_var_chunking(iNC, iVar, &iStorage, iChunk), pcName, pcPath))
        return false;
    for (int k = 0; k < 3; ++k) {
        if (!ok(nc_inq_dimlen(iNC, iDims[k], &iLength[k]), pcName, pcPath)) return false;
        if (iStorage != NC_CHUNKED || iChunk[k] == 0) iChunk[k] = iLength[k];
    }
    std::vector<double> vZeros(iChunk[0] * iChunk[1] * iChunk[2], 0.0);
    for (std::size_t a = 0; a < iLength[0]; a += iChunk[0])
        for (std::size_t b = 0; b < iLength[1]; b += iChunk[1])
            for (std::size_t c = 0; c < iLength[2]; c += iChunk[2]) {
                const std::size_t iStart[3] = {a, b, c};
                std::size_t iCount[3] = {};
                for (int k = 0; k < 3; ++k)
                    iCount[k] = std::min(iChunk[k], iLength[k] - iStart[k]);
                if (!ok(nc_put_vara_double(iNC, iVar, iStart, iCount, vZeros.data()), pcName, pcPath)) return false;
            }
    return true;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: zero_imagettes FILE\n");
        return 1;
    }
    int iNC = -1;
    if (!ok(nc_open(argv[1], NC_WRITE, &iNC), "open", argv[1])) return 1;
    const bool bOK = zero_variable(iNC, "rad_obs_imgt", argv[1]) && zero_variable(iNC, "dc_obs_imgt", argv[1]);
    return ok(nc_close(iNC), "close", argv[1]) && bOK ? 0 : 1;
}
