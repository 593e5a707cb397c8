// Length check of classic-format netCDF files against their header.
//
// The header layout (all numbers big-endian, every item padded to 4 bytes):
//   magic "CDF" + version (1 classic, 2 64-bit offset, 5 64-bit data)
//   numrecs
//   dim_list  = ABSENT | NC_DIMENSION nelems [name dim_length ...]
//   gatt_list = ABSENT | NC_ATTRIBUTE nelems [name nc_type nelems values ...]
//   var_list  = ABSENT | NC_VARIABLE  nelems [name ndims [dimid ...]
//                                              vatt_list nc_type vsize begin ...]
// Counts, lengths, dimension ids and vsize take 4 bytes in versions 1 and 2,
// 8 in version 5; begin takes 4 bytes in version 1, 8 in versions 2 and 5.
// A name is its length then its bytes; ABSENT is two zero words.
//
// The check follows the library where it is laxer than the layout: numrecs
// all ones (meant as "streaming, count unknown") is taken as that many
// records, a list of zero elements is empty whatever its tag, and the
// unsigned and 64-bit types are known in every version.
#include "SELA_NCDF_CLASSIC.h"

#include <fcntl.h>
#include <netcdf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "SELA_FD.h"

namespace {

// Tags of the header's lists.
constexpr std::uint64_t iTag_Dimension = 10;
constexpr std::uint64_t iTag_Variable = 11;
constexpr std::uint64_t iTag_Attribute = 12;

// Bytes of the header read at first; each further read doubles that, up to
// the last size.
constexpr std::uint64_t iFirst_Chunk = 4 * 1024;
constexpr std::uint64_t iLast_Chunk = 1024 * 1024;

// Size in the file of one value of an external type; 0 for a type the
// library refuses in a classic-format file.
std::uint64_t TypeSize(std::uint64_t iType)
{
    switch (iType) {
    case NC_BYTE: case NC_CHAR: case NC_UBYTE: return 1;
    case NC_SHORT: case NC_USHORT: return 2;
    case NC_INT: case NC_FLOAT: case NC_UINT: return 4;
    case NC_DOUBLE: case NC_INT64: case NC_UINT64: return 8;
    default: return 0;
    }
}

// Overflow-checked arithmetic on byte counts: nullopt past 64 bits.
std::optional<std::uint64_t> Add(std::uint64_t a, std::uint64_t b)
{
    std::uint64_t r = 0;
    if (__builtin_add_overflow(a, b, &r)) return std::nullopt;
    return r;
}

std::optional<std::uint64_t> Mul(std::uint64_t a, std::uint64_t b)
{
    std::uint64_t r = 0;
    if (__builtin_mul_overflow(a, b, &r)) return std::nullopt;
    return r;
}

// Reads iBytes bytes into pcTo from the file's offset iOffset; false when
// the file ends first or a read fails.
bool ReadFully(int iFd, unsigned char *pcTo, std::uint64_t iBytes, std::uint64_t iOffset)
{
    while (iBytes > 0) {
        const ssize_t iGot = pread(iFd, pcTo, iBytes, static_cast<off_t>(iOffset));
        if (iGot < 0 && errno == EINTR) continue;
        if (iGot <= 0) return false;
        pcTo += iGot;
        iBytes -= static_cast<std::uint64_t>(iGot);
        iOffset += static_cast<std::uint64_t>(iGot);
    }
    return true;
}

// Sequential reader of the header bytes of one file, from its start. The
// bytes are read in chunks as far as the parse needs them, and the bytes it
// skips (attribute values, names) are stepped over without being read: what
// is held is one chunk, whatever the header's size. A read or skip past the
// end of the file fails (false), leaves the reader failed and marks the file
// as ended.
class HeaderReader {
public:
    // The file's first iRead bytes, already read from iFd, are pcRead; the
    // header goes on from there. iFile_Size is the file's length.
    HeaderReader(int iFd, std::uint64_t iFile_Size, const unsigned char *pcRead, std::size_t iRead)
        : iFd_(iFd), vBuffer_(pcRead, pcRead + iRead), iPos_(iRead), iFile_Size_(iFile_Size)
    {
    }

    // Whether a read failed because the file ended first.
    bool Ended() const { return bEnded_; }

    // The next iBytes bytes (1 to 8) as a big-endian unsigned number.
    bool Number(std::uint64_t iBytes, std::uint64_t *piValue)
    {
        if (!Need(iBytes)) return false;
        std::uint64_t iValue = 0;
        for (std::uint64_t k = 0; k < iBytes; k++) iValue = (iValue << 8) | vBuffer_[iPos_++ - iBuffer_Start_];
        *piValue = iValue;
        return true;
    }

    // Steps over iCount values of iSize bytes each and the padding to 4
    // bytes behind them, all of which must lie inside the file (a size
    // beyond 64 bits lies beyond any file). Nothing is read.
    bool SkipPadded(std::uint64_t iCount, std::uint64_t iSize)
    {
        const auto iBytes = Mul(iCount, iSize);
        if (!bOk_) return false;
        if (!iBytes || *iBytes > iFile_Size_ - iPos_) return PastEnd();
        const std::uint64_t iPad = (4 - *iBytes % 4) % 4;
        if (iPad > iFile_Size_ - iPos_ - *iBytes) return PastEnd();
        iPos_ += *iBytes + iPad;
        return true;
    }

    // Whether iCount items of at least iSize bytes each fit in the rest of
    // the file; when they do not, the file is marked as ended (a count the
    // file cannot hold means a header cut short).
    bool Holds(std::uint64_t iCount, std::uint64_t iSize)
    {
        const auto iBytes = Mul(iCount, iSize);
        if (!iBytes || *iBytes > iFile_Size_ - iPos_) return PastEnd();
        return bOk_;
    }

private:
    // Makes bytes iPos_ .. iPos_ + iBytes - 1 available in the buffer, which
    // then starts at iPos_ unless it held them already. Each read takes
    // twice the bytes of the one before, up to iLast_Chunk.
    bool Need(std::uint64_t iBytes)
    {
        if (!bOk_) return false;
        if (iBytes > iFile_Size_ - iPos_) return PastEnd();
        const std::uint64_t iEnd = iPos_ + iBytes;
        if (iPos_ >= iBuffer_Start_ && iEnd <= iBuffer_Start_ + vBuffer_.size()) return true;
        iChunk_ = std::min(iLast_Chunk, 2 * iChunk_);
        const std::uint64_t iWanted = std::min(iFile_Size_ - iPos_, std::max(iBytes, iChunk_));
        vBuffer_.resize(iWanted);
        iBuffer_Start_ = iPos_;
        if (!ReadFully(iFd_, vBuffer_.data(), iWanted, iPos_)) return PastEnd();
        return true;
    }

    bool PastEnd()
    {
        bEnded_ = true;
        bOk_ = false;
        return false;
    }

    int iFd_;
    std::vector<unsigned char> vBuffer_;  // the file's bytes from iBuffer_Start_
    std::uint64_t iBuffer_Start_ = 0;
    std::uint64_t iPos_;
    std::uint64_t iFile_Size_;
    std::uint64_t iChunk_ = iFirst_Chunk / 2;
    bool bOk_ = true;
    bool bEnded_ = false;
};

struct Variable {
    std::vector<std::uint64_t> vDim_Ids;
    std::uint64_t iType_Size = 0;
    std::uint64_t iBegin = 0;
};

// The parsed header: what the data extent needs.
struct ClassicHeader {
    std::uint64_t iNumrecs = 0;
    std::vector<std::uint64_t> vDim_Lengths;  // 0: the record dimension
    std::vector<Variable> vVariables;
};

// Where the parse of a header stopped. Ended and StringVariable refuse the
// file; every other stop leaves the file to nc_open, which refuses each of
// them itself (the test of this unit holds a crafted header for each): a stop
// added here must be one that the library refuses too, or be refused.
enum class Stop {
    None,            // the whole header is read
    Ended,           // the header runs past the end of the file
    ListTag,         // a list of elements under another list's tag
    AttributeType,   // an attribute of a type the library does not know
    VariableType,    // a variable of such a type (the string type apart)
    DimensionId,     // a variable on a dimension id out of range
    StringVariable,  // a variable of the string type
};

class HeaderParser {
public:
    HeaderParser(HeaderReader *pstReader, int iVersion)
        : pstReader_(pstReader), iCount_Bytes_(iVersion == 5 ? 8 : 4), iBegin_Bytes_(iVersion == 1 ? 4 : 8)
    {
    }

    // Reads the header after the magic number into *pstHeader; Stop::None
    // when it is whole. As the library does, the whole header is read before
    // its dimension ids and variable types are judged: a header that runs
    // past the end of the file is cut short even when it is broken too, and
    // a string variable is told before any other broken item behind the
    // dimensions and global attributes.
    Stop Parse(ClassicHeader *pstHeader)
    {
        if (!Count(&pstHeader->iNumrecs)) return Stop::Ended;

        std::uint64_t iDims = 0;
        if (const Stop e = ListHead(iTag_Dimension, 2 * iCount_Bytes_, &iDims); e != Stop::None) return e;
        for (std::uint64_t d = 0; d < iDims; d++) {
            std::uint64_t iLength = 0;
            if (!Name() || !Count(&iLength)) return Stop::Ended;
            pstHeader->vDim_Lengths.push_back(iLength);
        }
        if (const Stop e = Attributes(); e != Stop::None) return e;

        // A variable takes its name's length, ndims, an empty attribute
        // list, nc_type, vsize and begin at least.
        std::uint64_t iVars = 0;
        if (const Stop e = ListHead(iTag_Variable, 4 * iCount_Bytes_ + 8 + iBegin_Bytes_, &iVars); e != Stop::None)
            return e;
        Stop eJudged = Stop::None;
        for (std::uint64_t v = 0; v < iVars; v++) {
            Variable stVar;
            std::uint64_t iNdims = 0;
            if (!Name() || !Count(&iNdims) || !pstReader_->Holds(iNdims, iCount_Bytes_)) return Stop::Ended;
            for (std::uint64_t k = 0; k < iNdims; k++) {
                std::uint64_t iDim_Id = 0;
                if (!Count(&iDim_Id)) return Stop::Ended;
                if (eJudged == Stop::None && iDim_Id >= pstHeader->vDim_Lengths.size()) eJudged = Stop::DimensionId;
                stVar.vDim_Ids.push_back(iDim_Id);
            }
            // A broken attribute list stops the parse; a string variable
            // before it is still told.
            if (const Stop e = Attributes(); e != Stop::None)
                return (e != Stop::Ended && eJudged == Stop::StringVariable) ? eJudged : e;
            std::uint64_t iType = 0, iVsize = 0;
            if (!pstReader_->Number(4, &iType) || !Count(&iVsize) || !pstReader_->Number(iBegin_Bytes_, &stVar.iBegin))
                return Stop::Ended;
            stVar.iType_Size = TypeSize(iType);
            if (iType == NC_STRING)
                eJudged = Stop::StringVariable;
            else if (eJudged == Stop::None && stVar.iType_Size == 0)
                eJudged = Stop::VariableType;
            pstHeader->vVariables.push_back(std::move(stVar));
        }
        return eJudged;
    }

private:
    bool Count(std::uint64_t *piValue) { return pstReader_->Number(iCount_Bytes_, piValue); }

    // A list's tag and element count: the tag wanted, or any tag with no
    // element (the library reads such a list as absent). Elements of at
    // least iElement_Bytes each must fit in the rest of the file.
    Stop ListHead(std::uint64_t iTag_Wanted, std::uint64_t iElement_Bytes, std::uint64_t *piCount)
    {
        std::uint64_t iTag = 0;
        if (!pstReader_->Number(4, &iTag) || !Count(piCount)) return Stop::Ended;
        if (*piCount != 0 && iTag != iTag_Wanted) return Stop::ListTag;
        return pstReader_->Holds(*piCount, iElement_Bytes) ? Stop::None : Stop::Ended;
    }

    bool Name()
    {
        std::uint64_t iLength = 0;
        return Count(&iLength) && pstReader_->SkipPadded(iLength, 1);
    }

    Stop Attributes()
    {
        // An attribute takes its name's length, nc_type and nelems at least.
        std::uint64_t iAtts = 0;
        if (const Stop e = ListHead(iTag_Attribute, 2 * iCount_Bytes_ + 4, &iAtts); e != Stop::None) return e;
        for (std::uint64_t a = 0; a < iAtts; a++) {
            std::uint64_t iType = 0, iValues = 0;
            if (!Name() || !pstReader_->Number(4, &iType) || !Count(&iValues)) return Stop::Ended;
            // The library takes the values of a string attribute as holding
            // no byte in these formats, whatever their count, and goes on.
            const std::uint64_t iSize = iType == NC_STRING ? 0 : TypeSize(iType);
            if (iSize == 0 && iType != NC_STRING) return Stop::AttributeType;
            if (!pstReader_->SkipPadded(iValues, iSize)) return Stop::Ended;
        }
        return Stop::None;
    }

    HeaderReader *pstReader_;
    std::uint64_t iCount_Bytes_;
    std::uint64_t iBegin_Bytes_;
};

// The smallest file length the header's data need: for a fixed-size
// variable its begin plus its values; for a record variable the begin of
// its last record plus that record's values. The record size is the one the
// format lays records out with: the per-record sizes of the record
// variables, each rounded up to 4 bytes, or the one record variable's size
// unrounded. nullopt when a size overflows.
std::optional<std::uint64_t> DataExtent(const ClassicHeader &stHeader)
{
    const auto IsRecordVar = [&](const Variable &stVar) {
        return !stVar.vDim_Ids.empty() && stHeader.vDim_Lengths[stVar.vDim_Ids.front()] == 0;
    };
    // Values of one variable, or of one record of a record variable.
    const auto ValueBytes = [&](const Variable &stVar) -> std::optional<std::uint64_t> {
        std::optional<std::uint64_t> iBytes = stVar.iType_Size;
        for (std::size_t k = IsRecordVar(stVar) ? 1 : 0; k < stVar.vDim_Ids.size() && iBytes; k++)
            iBytes = Mul(*iBytes, stHeader.vDim_Lengths[stVar.vDim_Ids[k]]);
        return iBytes;
    };
    const auto Pad4 = [](std::uint64_t a) -> std::optional<std::uint64_t> {
        const auto r = Add(a, 3);
        if (!r) return std::nullopt;
        return *r / 4 * 4;
    };

    std::vector<std::uint64_t> vRecord_Bytes;
    for (const Variable &stVar : stHeader.vVariables) {
        if (!IsRecordVar(stVar)) continue;
        const auto iBytes = ValueBytes(stVar);
        if (!iBytes) return std::nullopt;
        vRecord_Bytes.push_back(*iBytes);
    }
    std::optional<std::uint64_t> iRecord_Size = 0;
    if (vRecord_Bytes.size() == 1) {
        iRecord_Size = vRecord_Bytes.front();
    } else {
        for (const std::uint64_t iBytes : vRecord_Bytes) {
            const auto iPadded = Pad4(iBytes);
            iRecord_Size = (iPadded && iRecord_Size) ? Add(*iRecord_Size, *iPadded) : std::nullopt;
        }
    }
    if (!iRecord_Size) return std::nullopt;

    std::uint64_t iExtent = 0;
    for (const Variable &stVar : stHeader.vVariables) {
        const auto iBytes = ValueBytes(stVar);
        if (!iBytes) return std::nullopt;
        if (*iBytes == 0) continue;
        std::optional<std::uint64_t> iEnd;
        if (!IsRecordVar(stVar)) {
            iEnd = Add(stVar.iBegin, *iBytes);
        } else {
            if (stHeader.iNumrecs == 0) continue;
            const auto iLast = Mul(stHeader.iNumrecs - 1, *iRecord_Size);
            const auto iStart = iLast ? Add(stVar.iBegin, *iLast) : std::nullopt;
            iEnd = iStart ? Add(*iStart, *iBytes) : std::nullopt;
        }
        if (!iEnd) return std::nullopt;
        iExtent = std::max(iExtent, *iEnd);
    }
    return iExtent;
}

}  // namespace

int SELA_NCDF_CHECK_CLASSIC_LENGTH(const std::string &cPath)
{
    // O_NONBLOCK: opening a FIFO does not wait for a writer.
    const SELA_FD stFile(open(cPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat stInfo {};
    if (!stFile.Valid() || fstat(stFile.Get(), &stInfo) != 0 || S_ISDIR(stInfo.st_mode)) return NC_NOERR;
    // A FIFO, a device or a socket holds no dataset, and the library's open
    // would wait on a FIFO or a terminal for ever: refused as no netCDF file.
    if (!S_ISREG(stInfo.st_mode)) return NC_ENOTNC;
    const std::uint64_t iFile_Size = static_cast<std::uint64_t>(stInfo.st_size);

    // The magic number alone tells a classic-format file.
    unsigned char cMagic[4] = {};
    if (iFile_Size < sizeof cMagic || !ReadFully(stFile.Get(), cMagic, sizeof cMagic, 0)) return NC_NOERR;
    if (cMagic[0] != 'C' || cMagic[1] != 'D' || cMagic[2] != 'F') return NC_NOERR;
    const int iVersion = cMagic[3];
    if (iVersion != 1 && iVersion != 2 && iVersion != 5) return NC_NOERR;

    // A header that runs past the end of the file is cut short as well (the
    // library would read the missing part as zeros: empty lists); one that
    // breaks the layout is left to nc_open, which refuses it. An extent
    // beyond 64 bits is beyond any file.
    HeaderReader stReader(stFile.Get(), iFile_Size, cMagic, sizeof cMagic);
    ClassicHeader stHeader;
    switch (HeaderParser(&stReader, iVersion).Parse(&stHeader)) {
    case Stop::Ended:
        return NC_ETRUNC;
    case Stop::StringVariable:
        // Refused with the status the library gives any other type it does
        // not know: its own open would end the process.
        return NC_EINVAL;
    case Stop::ListTag:
    case Stop::AttributeType:
    case Stop::VariableType:
    case Stop::DimensionId:
        return NC_NOERR;
    case Stop::None:
        break;
    }
    const std::optional<std::uint64_t> iExtent = DataExtent(stHeader);
    return (!iExtent || iFile_Size < *iExtent) ? NC_ETRUNC : NC_NOERR;
}
