// The imagette variables of an observation file record: their chunks, the
// groups of channels they are read in, and the reads along the chunks.
#include <netcdf.h>

#include <algorithm>
#include <cstddef>
#include <string>

#include "SELA_INPUT.h"
#include "SELA_INPUT_OBS_FILE.h"
#include "SELA_INPUT_STEP.h"
#include "misc.h"

namespace {

// The chunks one read may touch at most. The library keeps a map entry of a
// few kilobytes for each chunk a read touches, so that a read of small
// chunks is cut into boxes of whole chunk rows.
constexpr std::size_t iMax_Chunks_Per_Read = 512;

// The shape of the chunks of the imagette variable iVar_id into piChunk (all
// 0 when it is not chunked), and its chunk cache set to hold one chunk: the
// library then reads each chunk, compressed or not, in one piece and copies
// it into place (without a cache it reads an uncompressed chunk straight
// into a strided group, one system call per value). A chunk beyond
// iImgt_Chunk_Group_Bytes gets no cache: the library reads it in place. The
// library's status.
int ImgtChunks(int iNC_id, int iVar_id, std::size_t piChunk[3])
{
    int iStorage = NC_CONTIGUOUS;
    std::size_t iShape[3] = {0, 0, 0};
    int iStatus = nc_inq_var_chunking(iNC_id, iVar_id, &iStorage, iShape);
    if (iStatus != NC_NOERR) return iStatus;
    std::fill(piChunk, piChunk + 3, std::size_t{0});
    if (iStorage != NC_CHUNKED) return NC_NOERR;
    nc_type iType = NC_NAT;
    std::size_t iType_Size = 0;
    iStatus = nc_inq_vartype(iNC_id, iVar_id, &iType);
    if (iStatus == NC_NOERR) iStatus = nc_inq_type(iNC_id, iType, nullptr, &iType_Size);
    if (iStatus != NC_NOERR) return iStatus;
    std::copy(iShape, iShape + 3, piChunk);
    // Each side is at most its dimension's limit or the library's: the
    // product is checked against the limit before it can wrap.
    std::size_t iBytes = iType_Size;
    for (const std::size_t iSide : iShape) {
        if (iSide == 0 || iBytes > iImgt_Chunk_Group_Bytes / iSide) {
            iBytes = 0;
            break;
        }
        iBytes *= iSide;
    }
    // The cache only speeds the reads up: a file whose cache cannot be set
    // is read with the library's.
    (void)nc_set_var_chunk_cache(iNC_id, iVar_id, iBytes, 1, 0.75f);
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
// a chunk's channels outgrow the budget: the radiance group alone (bDC
// false), then both (radiance as doubles, DC as ints). Beyond it, the file is
// refused with a line naming it and the shape piChunk of the chunks of
// pcVar, spanning iChunk_Chans channels (kept with NC_EDIMSIZE).
bool ImgtGroupsFailed(const NcSteps &stStep, const stSELA_OBS_FILE &f, bool bDC, const char *pcVar,
                      const std::size_t piChunk[3], std::size_t iChunk_Chans)
{
    const std::size_t iRad = f.stImgt_Rad.iGroup_Chans, iDC = bDC ? f.stImgt_DC.iGroup_Chans : 0;
    if (iRad <= f.iGroup_Chans && iDC <= f.iGroup_Chans) return false;
    const std::size_t iBytes = f.iRows * f.iCols * (iRad * sizeof(double) + iDC * sizeof(int));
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
// of the box), in reads of RowsPerRead rows: each chunk is read once, in one
// read. A read that fails with a value out of range (NC_ERANGE, stored
// converted as a single read stores it) does not stop the others; another
// failure does. The status of the first read that failed.
template <typename T>
int ReadBox(const stSELA_OBS_FILE &f, const stSELA_OBS_IMGT<T> &stImgt, std::size_t iFirst, std::size_t iCount,
            T *pOut)
{
    const std::size_t iRows_Per_Read = RowsPerRead(f, stImgt, iFirst, iCount);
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
    if (stStep.Failed(ImgtChunks(stStep.Id(), pstImgt->iVar_id, pstImgt->iChunk), SELA_INPUT_OBS_VAR_MESSAGE(pcVar)))
        return true;
    const std::size_t iChunk_Chans = std::max<std::size_t>(pstImgt->iChunk[2], 1);
    pstImgt->iGroup_Chans = ImgtGroup(*pstFile, iChunk_Chans);
    return ImgtGroupsFailed(stStep, *pstFile, bDC, pcVar, pstImgt->iChunk, iChunk_Chans);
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
    // the status of its own read (a DC pixel out of an int's range fails its
    // channel only): a channel of a group whose read failed is read alone.
    if (g.iStatus != NC_NOERR) return ReadChannelAlone(f, g, c, pOut);
    const std::size_t iPixels = f.iRows * f.iCols;
    const T *pFrom = g.vGroup.data() + (c - g.iFirst);
    for (std::size_t k = 0; k < iPixels; k++) pOut[k] = pFrom[k * g.iCount];
    return NC_NOERR;
}

template bool SELA_INPUT_OBS_IMGT_CHUNKS_FAILED(const NcSteps &, stSELA_OBS_FILE *, stSELA_OBS_IMGT<double> *, bool,
                                                const char *);
template bool SELA_INPUT_OBS_IMGT_CHUNKS_FAILED(const NcSteps &, stSELA_OBS_FILE *, stSELA_OBS_IMGT<int> *, bool,
                                                const char *);
template int SELA_INPUT_OBS_READ_IMAGETTE(const stSELA_OBS_FILE &, stSELA_OBS_IMGT<double> *, std::size_t, double *);
template int SELA_INPUT_OBS_READ_IMAGETTE(const stSELA_OBS_FILE &, stSELA_OBS_IMGT<int> *, std::size_t, int *);
