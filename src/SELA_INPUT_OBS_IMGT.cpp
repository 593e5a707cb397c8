// The imagette variables of an observation file record: their chunks, the
// groups of channels they are read in, and the reads along the chunks.
#include <netcdf.h>
#include <netcdf_filter.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "SELA_INPUT.h"
#include "SELA_INPUT_OBS_FILE.h"
#include "SELA_INPUT_STEP.h"
#include "misc.h"

namespace {

// The chunks one read may touch at most. The library keeps a map entry of a
// few kilobytes for each chunk a read touches, so that a read of small
// chunks is cut into boxes of whole chunk rows.
constexpr std::size_t iMax_Chunks_Per_Read = 512;

// Whether the chunks of iVar_id pass through a filter (compression,
// shuffle, checksum), the library then reading and decoding each chunk
// whole, or whether the library cannot say.
bool ImgtFiltered(int iNC_id, int iVar_id)
{
    int iShuffle = 0, iDeflate = 0, iLevel = 0, iFletcher32 = 0;
    std::size_t iFilters = 0;
    if (nc_inq_var_deflate(iNC_id, iVar_id, &iShuffle, &iDeflate, &iLevel) != NC_NOERR ||
        nc_inq_var_fletcher32(iNC_id, iVar_id, &iFletcher32) != NC_NOERR ||
        nc_inq_var_filter_ids(iNC_id, iVar_id, &iFilters, nullptr) != NC_NOERR)
        return true;
    return iShuffle != 0 || iDeflate != 0 || iFletcher32 != 0 || iFilters > 0;
}

// The bytes of one chunk of iVar_id, of shape piChunk, in the file's type:
// 0 beyond iImgt_Chunk_Group_Bytes or when the library cannot say.
std::size_t ImgtChunkBytes(int iNC_id, int iVar_id, const std::size_t piChunk[3])
{
    nc_type iType = NC_NAT;
    std::size_t iBytes = 0;
    if (nc_inq_vartype(iNC_id, iVar_id, &iType) != NC_NOERR ||
        nc_inq_type(iNC_id, iType, nullptr, &iBytes) != NC_NOERR)
        return 0;
    // Each side is checked against the limit before the product can wrap.
    for (std::size_t d = 0; d < 3; d++) {
        if (piChunk[d] == 0 || iBytes > iImgt_Chunk_Group_Bytes / piChunk[d]) return 0;
        iBytes *= piChunk[d];
    }
    return iBytes;
}

// The shape of the chunks of the imagette variable *pstImgt (all 0 when it
// is not chunked), its chunk cache emptied (nothing reads a chunk again),
// and the cache its reads need (iCache_Bytes): one chunk when the chunks are
// uncompressed and at most iImgt_Chunk_Group_Bytes, since without a cache
// the library reads an uncompressed chunk straight into a strided group, one
// system call per value; with one, it reads the chunk in one piece and
// copies it into place. Compressed chunks are read and inflated whole
// either way. The status of the look-up of the chunks.
template <typename T>
int ImgtChunks(int iNC_id, stSELA_OBS_IMGT<T> *pstImgt)
{
    int iStorage = NC_CONTIGUOUS;
    std::size_t iShape[3] = {0, 0, 0};
    std::fill(pstImgt->iChunk, pstImgt->iChunk + 3, std::size_t{0});
    pstImgt->iCache_Bytes = 0;
    const int iStatus = nc_inq_var_chunking(iNC_id, pstImgt->iVar_id, &iStorage, iShape);
    if (iStatus != NC_NOERR || iStorage != NC_CHUNKED) return iStatus;
    std::copy(iShape, iShape + 3, pstImgt->iChunk);
    // The cache only bounds memory and speeds the reads up: a file whose
    // cache cannot be set is read with the library's.
    (void)nc_set_var_chunk_cache(iNC_id, pstImgt->iVar_id, 0, 1, 0.75f);
    if (!ImgtFiltered(iNC_id, pstImgt->iVar_id))
        pstImgt->iCache_Bytes = ImgtChunkBytes(iNC_id, pstImgt->iVar_id, iShape);
    return NC_NOERR;
}

// The group of an imagette variable whose chunks span iChunk_Chans channels:
// all the file's channels when the budget holds them, else the budget's
// channels (iGroup_Chans) rounded down to whole chunks along "chan", at
// least one chunk's channels, so that each chunk is read in one group; at
// most the file's channels.
std::size_t ImgtGroup(const stSELA_OBS_FILE &f, std::size_t iChunk_Chans)
{
    if (f.iGroup_Chans >= f.iChans) return f.iChans;
    return std::min(std::max(iChunk_Chans, f.iGroup_Chans / iChunk_Chans * iChunk_Chans), f.iChans);
}

// The groups of the imagette variables against iImgt_Chunk_Group_Bytes once
// a chunk's channels outgrow the budget: iRad channels of radiances and iDC
// channels of DC (both as doubles; iDC 0 while the radiance group alone is
// checked). Beyond it, the file is refused with a line naming it and the
// shape piChunk of the chunks of pcVar, spanning iChunk_Chans channels (kept
// with NC_EDIMSIZE).
bool ImgtGroupsFailed(const NcSteps &stStep, const stSELA_OBS_FILE &f, std::size_t iRad, std::size_t iDC,
                      const char *pcVar, const std::size_t piChunk[3], std::size_t iChunk_Chans)
{
    if (iRad <= f.iGroup_Chans && iDC <= f.iGroup_Chans) return false;
    const std::size_t iBytes = f.iRows * f.iCols * (iRad + iDC) * sizeof(double);
    if (iBytes <= iImgt_Chunk_Group_Bytes) return false;
    return stStep.Refused(
        NC_EDIMSIZE,
        string_printf("The chunks (%zu, %zu, %zu) of the variable %s of the NetCDF file %s span %zu channels of %zu x "
                      "%zu pixels: reading each chunk once takes %zu bytes of imagettes, beyond the limit of %zu",
                      piChunk[0], piChunk[1], piChunk[2], pcVar, f.cPath.c_str(), iChunk_Chans, f.iRows, f.iCols,
                      iBytes, iImgt_Chunk_Group_Bytes));
}

// The rows of the box of channels iFirst to iFirst + iCount - 1 (iFirst on
// a chunk boundary along "chan") that one read takes: all rows of a variable
// that is not chunked, else whole chunk rows, as many as keep the chunks one
// read touches within iMax_Chunks_Per_Read (at least one chunk row).
template <typename T>
std::size_t RowsPerRead(const stSELA_OBS_FILE &f, const stSELA_OBS_IMGT<T> &stImgt, std::size_t iFirst,
                        std::size_t iCount)
{
    const std::size_t *piChunk = stImgt.iChunk;
    if (piChunk[0] == 0) return f.iRows;
    const auto Chunks = [](std::size_t iFrom, std::size_t iTo, std::size_t iSide) {
        return (iTo + iSide - 1) / iSide - iFrom / iSide;
    };
    const std::size_t iRow_Chunks = Chunks(0, f.iCols, piChunk[1]) * Chunks(iFirst, iFirst + iCount, piChunk[2]);
    return piChunk[0] * std::max<std::size_t>(1, iMax_Chunks_Per_Read / std::max<std::size_t>(iRow_Chunks, 1));
}

// Reads the channels iFirst to iFirst + iCount - 1 of every pixel of the
// imagette variable stImgt into pOut, laid out as the box (row, col, channel
// of the box), in reads of iRows_Per_Read rows. A read that fails with a
// value out of range (NC_ERANGE, stored converted as a single read stores
// it) does not stop the others; another failure does. The status of the
// first read that failed.
template <typename T>
int ReadBoxRows(const stSELA_OBS_FILE &f, const stSELA_OBS_IMGT<T> &stImgt, std::size_t iFirst, std::size_t iCount,
                std::size_t iRows_Per_Read, T *pOut)
{
    int iStatus = NC_NOERR;
    for (std::size_t r = 0; r < f.iRows; r += iRows_Per_Read) {
        const std::size_t iStart[3] = {r, 0, iFirst};
        const std::size_t iEdges[3] = {std::min(iRows_Per_Read, f.iRows - r), f.iCols, iCount};
        const int iRead = SELA_NCDF_GET_BLOCK(f.stOpen.Id(), stImgt.iVar_id, iStart, iEdges,
                                              pOut + r * f.iCols * iCount);
        if (iRead == NC_NOERR) continue;
        if (iStatus == NC_NOERR) iStatus = iRead;
        if (iRead != NC_ERANGE) break;
    }
    return iStatus;
}

// ReadBoxRows in reads of RowsPerRead rows, each chunk read once, in one
// read, through the cache of iCache_Bytes when the chunks need one. The
// cache lives for the box's reads only, so that no chunk stays in memory
// beside the next group; it only speeds the reads up: a cache that cannot
// be set leaves the library's. The status of ReadBoxRows.
template <typename T>
int ReadBox(const stSELA_OBS_FILE &f, const stSELA_OBS_IMGT<T> &stImgt, std::size_t iFirst, std::size_t iCount,
            T *pOut)
{
    const int iNC_id = f.stOpen.Id();
    const std::size_t iCache = stImgt.iCache_Bytes;
    if (iCache > 0) (void)nc_set_var_chunk_cache(iNC_id, stImgt.iVar_id, iCache, 1, 0.75f);
    const int iStatus = ReadBoxRows(f, stImgt, iFirst, iCount, RowsPerRead(f, stImgt, iFirst, iCount), pOut);
    if (iCache > 0) (void)nc_set_var_chunk_cache(iNC_id, stImgt.iVar_id, 0, 1, 0.75f);
    return iStatus;
}

// Reads channel c alone into pOut (iRows x iCols values), over zeros, so
// that the values a failed read leaves unwritten are zeros, never another
// channel's. The status of its read.
template <typename T>
int ReadChannelAlone(const stSELA_OBS_FILE &f, const stSELA_OBS_IMGT<T> &stImgt, std::size_t c, T *pOut)
{
    std::fill(pOut, pOut + f.iRows * f.iCols, T{});
    return ReadBox(f, stImgt, c, 1, pOut);
}

}  // namespace

template <typename T>
bool SELA_INPUT_OBS_IMGT_CHUNKS_FAILED(const NcSteps &stStep, stSELA_OBS_FILE *pstFile, stSELA_OBS_IMGT<T> *pstImgt,
                                       bool bDC, const char *pcVar)
{
    stSELA_OBS_FILE &f = *pstFile;
    if (stStep.Failed(ImgtChunks(stStep.Id(), pstImgt), SELA_INPUT_OBS_VAR_MESSAGE(pcVar))) return true;
    const std::size_t iChunk_Chans = std::max<std::size_t>(pstImgt->iChunk[2], 1);
    const std::size_t iGroup_Chans = ImgtGroup(f, iChunk_Chans);
    if (ImgtGroupsFailed(stStep, f, bDC ? f.stImgt_Rad.iGroup_Chans : iGroup_Chans, bDC ? iGroup_Chans : 0, pcVar,
                         pstImgt->iChunk, iChunk_Chans))
        return true;
    pstImgt->iGroup_Chans = iGroup_Chans;
    // Storage an earlier file's larger group left is given back: the groups
    // together never hold more than one accepted file's groups.
    const std::size_t iGroup_Values = iGroup_Chans > 1 ? f.iRows * f.iCols * iGroup_Chans : 0;
    if (pstImgt->vGroup.capacity() > iGroup_Values) std::vector<T>().swap(pstImgt->vGroup);
    return false;
}

template <typename T>
int SELA_INPUT_OBS_READ_IMAGETTE(const stSELA_OBS_FILE &f, stSELA_OBS_IMGT<T> *pstImgt, std::size_t c, T *pOut)
{
    stSELA_OBS_IMGT<T> &g = *pstImgt;
    if (g.iGroup_Chans == 1) return ReadChannelAlone(f, g, c, pOut);
    if (g.iCount == 0 || c < g.iFirst || c >= g.iFirst + g.iCount) {
        g.iCount = 0;
        g.iFirst = c - c % g.iGroup_Chans;
        const std::size_t iCount = std::min(g.iGroup_Chans, f.iChans - g.iFirst);
        g.vGroup.resize(f.iRows * f.iCols * iCount);
        g.iStatus = ReadBox(f, g, g.iFirst, iCount, g.vGroup.data());
        g.iCount = iCount;
    }
    // A group's status belongs to all its channels, while each channel meets
    // the status of its own read (a value out of its type's range fails its
    // channel only): a channel of a group whose read failed is read alone.
    if (g.iStatus != NC_NOERR) return ReadChannelAlone(f, g, c, pOut);
    const std::size_t iPixels = f.iRows * f.iCols;
    const T *pFrom = g.vGroup.data() + (c - g.iFirst);
    for (std::size_t k = 0; k < iPixels; k++) pOut[k] = pFrom[k * g.iCount];
    return NC_NOERR;
}

template bool SELA_INPUT_OBS_IMGT_CHUNKS_FAILED(const NcSteps &, stSELA_OBS_FILE *, stSELA_OBS_IMGT<double> *, bool,
                                                const char *);
template int SELA_INPUT_OBS_READ_IMAGETTE(const stSELA_OBS_FILE &, stSELA_OBS_IMGT<double> *, std::size_t, double *);
