// What the observation file record (SELA_INPUT_OBS_FILE.cpp), its imagette
// reads (SELA_INPUT_OBS_IMGT.cpp) and the channel hand-out
// (SELA_INPUT_OBS.cpp) share; callers include SELA_INPUT.h.
#pragma once

#include <cmath>
#include <cstddef>
#include <string>

#include "SELA_INPUT.h"
#include "SELA_INPUT_STEP.h"
#include "SELA_const.h"

inline constexpr char cRoutine_Obs[] = "SELA_INPUT_READ_OBS";

// "Problem in the reading of the variable <pcItem> from the NetCDF file ".
NcMessage SELA_INPUT_OBS_VAR_MESSAGE(const char *pcItem);

// dValue read as a double from a variable decoded as stDecode says.
inline double SELA_INPUT_OBS_DECODED(const stSELA_OBS_DECODE &stDecode, double dValue)
{
    if (stDecode.iUnsigned_Bits > 0 && !(stDecode.bFill_999 && dValue == d_FillValue))
        dValue = SELA_NCDF_AS_UNSIGNED(dValue, stDecode.iUnsigned_Bits);
    if (stDecode.bFill_NaN && std::isnan(dValue)) dValue = d_FillValue;
    return dValue;
}

// The line of a file record whose buffers cannot be allocated, with the
// lengths read so far that size them.
std::string SELA_INPUT_OBS_MEMORY_MESSAGE(const stSELA_OBS_FILE &stFile);

// The chunks of the imagette variable *pstImgt of the file record *pstFile
// (already looked up): their shape and a chunk cache that holds one chunk,
// then the variable's group of channels (whole chunks along "chan") checked
// against iImgt_Chunk_Group_Bytes beside the groups already set (bDC: the DC
// imagette, the second of the two). A failed look-up of the chunks fails the
// step with its status and pcVar's line; a group beyond the limit fails it
// with a line naming the file and the chunks' shape, and is never set, so
// that no read takes it. A group set gives back the storage a larger group
// of an earlier file left.
template <typename T>
bool SELA_INPUT_OBS_IMGT_CHUNKS_FAILED(const NcSteps &stStep, stSELA_OBS_FILE *pstFile, stSELA_OBS_IMGT<T> *pstImgt,
                                       bool bDC, const char *pcVar);

// Reads channel c of the imagette variable *pstImgt of the file record f,
// held open, into pOut (iRows x iCols values): from the group of channels
// that holds it, read first when it is not the group last read, or alone
// when a group holds one channel or when its group's read failed. The reads
// go along the chunks: each chunk is read once per group, in one piece. The
// status of the read that gave the values.
template <typename T>
int SELA_INPUT_OBS_READ_IMAGETTE(const stSELA_OBS_FILE &f, stSELA_OBS_IMGT<T> *pstImgt, std::size_t c, T *pOut);
