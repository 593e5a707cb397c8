// Length check of classic-format netCDF files against their header.
//
// The header layout (all numbers big-endian, every item padded to 4 bytes):
//   magic "CDF" + version (1 classic, 2 64-bit offset, 5 64-bit data)
//   numrecs                         (all ones: streaming, count unknown)
//   dim_list  = ABSENT | NC_DIMENSION nelems [name dim_length ...]
//   gatt_list = ABSENT | NC_ATTRIBUTE nelems [name nc_type nelems values ...]
//   var_list  = ABSENT | NC_VARIABLE  nelems [name ndims [dimid ...]
//                                              vatt_list nc_type vsize begin ...]
// Counts, lengths, dimension ids and vsize take 4 bytes in versions 1 and 2,
// 8 in version 5; begin takes 4 bytes in version 1, 8 in versions 2 and 5.
// A name is its length then its bytes; ABSENT is two zero words.
#include "SELA_NCDF_GUARD.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

// Tags of the header's lists.
constexpr std::uint64_t iTag_Dimension = 10;
constexpr std::uint64_t iTag_Variable = 11;
constexpr std::uint64_t iTag_Attribute = 12;

// Bytes read from the file at a time while the header is parsed.
constexpr std::uint64_t iChunk = 64 * 1024;

// Size in the file of one value of an external type; 0 for a type the
// version does not know.
std::uint64_t TypeSize(std::uint64_t iType, int iVersion)
{
    switch (iType) {
    case NC_BYTE: case NC_CHAR: return 1;
    case NC_SHORT: return 2;
    case NC_INT: case NC_FLOAT: return 4;
    case NC_DOUBLE: return 8;
    default: break;
    }
    if (iVersion != 5) return 0;
    switch (iType) {
    case NC_UBYTE: return 1;
    case NC_USHORT: return 2;
    case NC_UINT: return 4;
    case NC_INT64: case NC_UINT64: return 8;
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

std::optional<std::uint64_t> Pad4(std::uint64_t a)
{
    const auto r = Add(a, 3);
    if (!r) return std::nullopt;
    return *r / 4 * 4;
}

// Sequential reader of the header bytes of one file. The file is read in
// chunks as far as the parse needs; a read past the end of the file fails
// (false), leaves the reader failed and marks the file as ended.
class HeaderReader {
public:
    explicit HeaderReader(const std::string &cPath) : in_(cPath, std::ios::binary)
    {
        if (!in_) return;
        in_.seekg(0, std::ios::end);
        const std::streamoff iEnd = in_.tellg();
        in_.seekg(0, std::ios::beg);
        if (iEnd < 0 || !in_) return;
        iFile_Size_ = static_cast<std::uint64_t>(iEnd);
        bOk_ = true;
    }

    bool Ok() const { return bOk_; }
    // Whether a read failed because the file ended first.
    bool Ended() const { return bEnded_; }
    std::uint64_t FileSize() const { return iFile_Size_; }

    // The next iBytes bytes (1 to 8) as a big-endian unsigned number.
    bool Number(std::uint64_t iBytes, std::uint64_t *piValue)
    {
        if (!Need(iBytes)) return false;
        std::uint64_t iValue = 0;
        for (std::uint64_t k = 0; k < iBytes; k++) iValue = (iValue << 8) | vBuffer_[iPos_++];
        *piValue = iValue;
        return true;
    }

    // Steps over iBytes bytes, which must lie inside the file.
    bool Skip(std::uint64_t iBytes)
    {
        if (!Need(iBytes)) return false;
        iPos_ += iBytes;
        return true;
    }

private:
    // Makes bytes iPos_ .. iPos_ + iBytes - 1 available.
    bool Need(std::uint64_t iBytes)
    {
        if (!bOk_) return false;
        const auto iEnd = Add(iPos_, iBytes);
        if (!iEnd) return Fail();
        if (*iEnd > iFile_Size_) {
            bEnded_ = true;
            return Fail();
        }
        if (*iEnd <= vBuffer_.size()) return true;
        const std::uint64_t iWanted = std::min(iFile_Size_, std::max(*iEnd, vBuffer_.size() + iChunk));
        const std::uint64_t iHave = vBuffer_.size();
        vBuffer_.resize(iWanted);
        in_.read(reinterpret_cast<char *>(vBuffer_.data() + iHave), static_cast<std::streamsize>(iWanted - iHave));
        if (static_cast<std::uint64_t>(in_.gcount()) != iWanted - iHave) {
            bEnded_ = true;
            return Fail();
        }
        return true;
    }

    bool Fail()
    {
        bOk_ = false;
        return false;
    }

    std::ifstream in_;
    std::vector<unsigned char> vBuffer_;
    std::uint64_t iPos_ = 0;
    std::uint64_t iFile_Size_ = 0;
    bool bOk_ = false;
    bool bEnded_ = false;
};

struct Variable {
    std::vector<std::uint64_t> vDim_Ids;
    std::uint64_t iType_Size = 0;
    std::uint64_t iBegin = 0;
};

// The parsed header: what the data extent needs.
struct ClassicHeader {
    int iVersion = 0;
    std::uint64_t iNumrecs = 0;  // 0 also for a streaming file
    std::vector<std::uint64_t> vDim_Lengths;  // 0: the record dimension
    std::vector<Variable> vVariables;
};

class HeaderParser {
public:
    HeaderParser(HeaderReader *pstReader, int iVersion)
        : pstReader_(pstReader), iVersion_(iVersion), iCount_Bytes_(iVersion == 5 ? 8 : 4),
          iBegin_Bytes_(iVersion == 1 ? 4 : 8)
    {
    }

    std::optional<ClassicHeader> Parse()
    {
        ClassicHeader stHeader;
        stHeader.iVersion = iVersion_;
        std::uint64_t iNumrecs = 0;
        if (!Count(&iNumrecs)) return std::nullopt;
        const std::uint64_t iStreaming = (iCount_Bytes_ == 8) ? ~std::uint64_t{0} : 0xFFFFFFFFULL;
        stHeader.iNumrecs = (iNumrecs == iStreaming) ? 0 : iNumrecs;

        std::uint64_t iDims = 0;
        if (!ListHead(iTag_Dimension, &iDims)) return std::nullopt;
        for (std::uint64_t d = 0; d < iDims; d++) {
            std::uint64_t iLength = 0;
            if (!Name() || !Count(&iLength)) return std::nullopt;
            stHeader.vDim_Lengths.push_back(iLength);
        }
        if (!Attributes()) return std::nullopt;

        std::uint64_t iVars = 0;
        if (!ListHead(iTag_Variable, &iVars)) return std::nullopt;
        for (std::uint64_t v = 0; v < iVars; v++) {
            Variable stVar;
            std::uint64_t iNdims = 0;
            if (!Name() || !Count(&iNdims)) return std::nullopt;
            for (std::uint64_t k = 0; k < iNdims; k++) {
                std::uint64_t iDim_Id = 0;
                if (!Count(&iDim_Id) || iDim_Id >= stHeader.vDim_Lengths.size()) return std::nullopt;
                stVar.vDim_Ids.push_back(iDim_Id);
            }
            std::uint64_t iType = 0, iVsize = 0;
            if (!Attributes() || !pstReader_->Number(4, &iType) || !Count(&iVsize) ||
                !pstReader_->Number(iBegin_Bytes_, &stVar.iBegin))
                return std::nullopt;
            stVar.iType_Size = TypeSize(iType, iVersion_);
            if (stVar.iType_Size == 0) return std::nullopt;
            stHeader.vVariables.push_back(std::move(stVar));
        }
        return stHeader;
    }

private:
    bool Count(std::uint64_t *piValue) { return pstReader_->Number(iCount_Bytes_, piValue); }

    // A list's tag and element count: the tag wanted, or ABSENT (0, 0).
    bool ListHead(std::uint64_t iTag_Wanted, std::uint64_t *piCount)
    {
        std::uint64_t iTag = 0;
        if (!pstReader_->Number(4, &iTag) || !Count(piCount)) return false;
        if (iTag == 0) return *piCount == 0;
        return iTag == iTag_Wanted;
    }

    bool Name()
    {
        std::uint64_t iLength = 0;
        if (!Count(&iLength)) return false;
        const auto iPadded = Pad4(iLength);
        return iPadded && pstReader_->Skip(*iPadded);
    }

    bool Attributes()
    {
        std::uint64_t iAtts = 0;
        if (!ListHead(iTag_Attribute, &iAtts)) return false;
        for (std::uint64_t a = 0; a < iAtts; a++) {
            std::uint64_t iType = 0, iValues = 0;
            if (!Name() || !pstReader_->Number(4, &iType) || !Count(&iValues)) return false;
            const std::uint64_t iSize = TypeSize(iType, iVersion_);
            if (iSize == 0) return false;
            const auto iBytes = Mul(iValues, iSize);
            const auto iPadded = iBytes ? Pad4(*iBytes) : std::nullopt;
            if (!iPadded || !pstReader_->Skip(*iPadded)) return false;
        }
        return true;
    }

    HeaderReader *pstReader_;
    int iVersion_;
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
    HeaderReader stReader(cPath);
    std::uint64_t iMagic = 0;
    if (!stReader.Ok() || !stReader.Number(4, &iMagic)) return NC_NOERR;
    const std::uint64_t iCDF = (std::uint64_t{'C'} << 24) | (std::uint64_t{'D'} << 16) | (std::uint64_t{'F'} << 8);
    if ((iMagic & ~std::uint64_t{0xFF}) != iCDF) return NC_NOERR;
    const int iVersion = static_cast<int>(iMagic & 0xFF);
    if (iVersion != 1 && iVersion != 2 && iVersion != 5) return NC_NOERR;

    // A header that runs past the end of the file is cut short as well (the
    // library would read the missing part as zeros: empty lists); one that
    // breaks the layout is left to nc_open.
    const std::optional<ClassicHeader> stHeader = HeaderParser(&stReader, iVersion).Parse();
    if (!stHeader) return stReader.Ended() ? NC_ETRUNC : NC_NOERR;
    const std::optional<std::uint64_t> iExtent = DataExtent(*stHeader);
    if (!iExtent) return NC_NOERR;
    return stReader.FileSize() < *iExtent ? NC_ETRUNC : NC_NOERR;
}
