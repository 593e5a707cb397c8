// Length check of classic-format files against their header: crafted
// headers that the library reads more laxly than the format describes them,
// extents beyond 64 bits, and every truncation of files of the three kinds.
#include <gtest/gtest.h>
#include <netcdf.h>
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "SELA_NCDF_CLASSIC.h"
#include "SELA_NCDF_GUARD.h"
#include "input_workspace.h"

using sela_test::ClassicWithStringAttribute;
using sela_test::FileBytes;
using sela_test::FixturePath;
using sela_test::InputWorkspace;
namespace fs = std::filesystem;

namespace {

// Tags of the header's lists.
constexpr std::uint64_t kDimension = 10;
constexpr std::uint64_t kVariable = 11;
constexpr std::uint64_t kAttribute = 12;

constexpr std::uint64_t kAllOnes = ~std::uint64_t{0};

// What nc_open is expected to say of a file besides a status: any failure,
// or nothing (the library aborts on the file, so it is not opened).
constexpr int kAnyError = 1;
constexpr int kNotOpened = 2;

// Bytes of a classic-format file, item by item, in the sizes of its version.
class ClassicBytes {
public:
    explicit ClassicBytes(int iVersion) : iVersion_(iVersion), sBytes_("CDF")
    {
        sBytes_ += static_cast<char>(iVersion);
    }
    ClassicBytes &Word(std::uint64_t iValue) { return Big(iValue, 4); }
    ClassicBytes &Count(std::uint64_t iValue) { return Big(iValue, iVersion_ == 5 ? 8 : 4); }
    ClassicBytes &Begin(std::uint64_t iValue) { return Big(iValue, iVersion_ == 1 ? 4 : 8); }
    // Zero bytes, then padding to 4 bytes.
    ClassicBytes &Zeros(std::size_t iBytes)
    {
        sBytes_.append(iBytes, '\0');
        sBytes_.append((4 - sBytes_.size() % 4) % 4, '\0');
        return *this;
    }
    const std::string &Bytes() const { return sBytes_; }

private:
    ClassicBytes &Big(std::uint64_t iValue, int iBytes)
    {
        for (int k = iBytes - 1; k >= 0; k--) sBytes_ += static_cast<char>((iValue >> (8 * k)) & 0xFF);
        return *this;
    }

    int iVersion_;
    std::string sBytes_;
};

// An attribute list of a crafted file: its tag, and at most one attribute
// "a" of iCount values of iType, iBytes of them (zeros) in the file.
struct CraftAttributes {
    std::uint64_t iTag = 0;
    std::uint64_t iType = 0;  // 0: no attribute
    std::uint64_t iCount = 0;
    std::size_t iBytes = 0;
};

// A crafted file: dimensions d0, d1, ..., at most one global attribute "a"
// (of zeros) and one variable "x", with at most one attribute "a" (of zeros),
// whose data start right after the header.
struct CraftCase {
    std::string sName;
    int iVersion = 1;
    std::uint64_t iNumrecs = 0;
    std::uint64_t iDim_Tag = kDimension;
    std::vector<std::uint64_t> vDims;  // lengths; 0: the record dimension
    CraftAttributes stGatts;  // the global attributes
    std::uint64_t iVar_Tag = kVariable;
    std::uint64_t iVars = 1;  // count of the variable list; x alone is written
    std::uint64_t iName_Length = 1;  // of x's name
    std::optional<std::uint64_t> oNdims;  // x's ndims when not the ids' count
    std::vector<std::uint64_t> vVar_Dims;  // x's dimension ids
    CraftAttributes stVatts;  // x's attributes
    std::uint64_t iType = NC_INT;
    std::size_t iData = 0;  // bytes behind the header
    int iCheck = NC_NOERR;  // the check's status
    int iOpen = NC_NOERR;  // nc_open's status, kAnyError or kNotOpened
};

inline void PrintTo(const CraftCase &stCase, std::ostream *os) { *os << stCase.sName; }

std::string HeaderBytes(const CraftCase &c, std::uint64_t iBegin)
{
    ClassicBytes b(c.iVersion);
    b.Count(c.iNumrecs).Word(c.iDim_Tag).Count(c.vDims.size());
    for (std::size_t d = 0; d < c.vDims.size(); d++)
        b.Count(2).Word(('d' << 24) | (('0' + static_cast<int>(d)) << 16)).Count(c.vDims[d]);
    const auto Attributes = [&b](const CraftAttributes &a) {
        if (a.iType == 0) {
            b.Word(a.iTag).Count(0);
        } else {
            b.Word(a.iTag).Count(1).Count(1).Word(std::uint64_t{'a'} << 24);
            b.Word(a.iType).Count(a.iCount).Zeros(a.iBytes);
        }
    };
    Attributes(c.stGatts);
    b.Word(c.iVar_Tag).Count(c.iVars).Count(c.iName_Length).Word(std::uint64_t{'x'} << 24);
    b.Count(c.oNdims.value_or(c.vVar_Dims.size()));
    for (const std::uint64_t iId : c.vVar_Dims) b.Count(iId);
    Attributes(c.stVatts);
    b.Word(c.iType).Count(4).Begin(iBegin);
    return b.Bytes();
}

std::string CraftedFile(const CraftCase &c)
{
    const std::string sHeader = HeaderBytes(c, HeaderBytes(c, 0).size());
    return sHeader + std::string(c.iData, '\x01');
}

// A file of version iVersion holding x(d0) of 3 ints; sName gets the kind
// in front.
CraftCase Base(int iVersion, const std::string &sName)
{
    CraftCase c;
    c.sName = "Cdf" + std::to_string(iVersion) + "_" + sName;
    c.iVersion = iVersion;
    c.vDims = {3};
    c.vVar_Dims = {0};
    return c;
}

// c with one global attribute of iCount values of iType, iBytes of them
// (zeros) in the file.
CraftCase WithAttribute(CraftCase c, std::uint64_t iType, std::uint64_t iCount, std::size_t iBytes)
{
    c.stGatts = {kAttribute, iType, iCount, iBytes};
    return c;
}

// c with one attribute of x of iCount values of iType, iBytes of them (zeros)
// in the file.
CraftCase WithVariableAttribute(CraftCase c, std::uint64_t iType, std::uint64_t iCount, std::size_t iBytes)
{
    c.stVatts = {kAttribute, iType, iCount, iBytes};
    return c;
}

// Adds a row of c with iData bytes behind the header; its name tells
// whether the data are whole or cut short, or whether the check leaves the
// file to the library, which refuses it.
void Add(std::vector<CraftCase> *pvRows, CraftCase c, std::size_t iData, int iCheck, int iOpen)
{
    c.sName += (iCheck == NC_ETRUNC)                           ? "_Cut"
               : (iCheck == NC_NOERR && iOpen == kAnyError) ? "_LeftToTheLibrary"
               : (iCheck == NC_NOERR)                       ? "_Whole"
                                                            : "_Refused";
    c.iData = iData;
    c.iCheck = iCheck;
    c.iOpen = iOpen;
    pvRows->push_back(c);
}

// Adds c whole (iWhole data bytes) and cut short (iCut bytes): both opened
// by the library, the cut one refused by the check.
void AddWholeAndCut(std::vector<CraftCase> *pvRows, const CraftCase &c, std::size_t iWhole, std::size_t iCut)
{
    Add(pvRows, c, iWhole, NC_NOERR, NC_NOERR);
    Add(pvRows, c, iCut, NC_ETRUNC, NC_NOERR);
}

// The rows of one version of the format.
void AddVersionRows(int iVersion, std::vector<CraftCase> *pvRows)
{
    // The plain file: x(d0) of 3 ints.
    AddWholeAndCut(pvRows, Base(iVersion, "Plain"), 12, 11);

    // numrecs all ones is a count of records to the library, not "unknown".
    CraftCase stAll_Ones = Base(iVersion, "RecordsAllOnes");
    stAll_Ones.iNumrecs = (iVersion == 5) ? kAllOnes : 0xFFFFFFFFULL;
    stAll_Ones.vDims = {0};
    Add(pvRows, stAll_Ones, 12, NC_ETRUNC, NC_NOERR);

    // A list of no element is absent to the library whatever its tag: the
    // lists behind it are still read.
    CraftCase stDim_Tag = Base(iVersion, "DimListOtherTagNoElement");
    stDim_Tag.iDim_Tag = 99;
    stDim_Tag.vDims = {};
    stDim_Tag.vVar_Dims = {};
    AddWholeAndCut(pvRows, stDim_Tag, 4, 0);
    CraftCase stGatt_Tag = Base(iVersion, "GattListDimTagNoElement");
    stGatt_Tag.stGatts.iTag = kDimension;
    AddWholeAndCut(pvRows, stGatt_Tag, 12, 0);
    CraftCase stVatt_Tag = Base(iVersion, "VattListVarTagNoElement");
    stVatt_Tag.stVatts.iTag = kVariable;
    AddWholeAndCut(pvRows, stVatt_Tag, 12, 0);
    // Every place where the check stops before the end of a header and
    // accepts the file is one where nc_open refuses it: one row for each,
    // with no data behind the header, so that a library that opened it would
    // read zeros. With an element, a wrong tag of any of the four lists
    // breaks the header.
    CraftCase stDim_Tag_One = Base(iVersion, "DimListOtherTagOneElement");
    stDim_Tag_One.iDim_Tag = 99;
    Add(pvRows, stDim_Tag_One, 0, NC_NOERR, kAnyError);
    CraftCase stGatt_Tag_One = WithAttribute(Base(iVersion, "GattListDimTagOneElement"), NC_CHAR, 1, 1);
    stGatt_Tag_One.stGatts.iTag = kDimension;
    Add(pvRows, stGatt_Tag_One, 0, NC_NOERR, kAnyError);
    CraftCase stVar_Tag_One = Base(iVersion, "VarListAttTagOneElement");
    stVar_Tag_One.iVar_Tag = kAttribute;
    Add(pvRows, stVar_Tag_One, 0, NC_NOERR, kAnyError);
    CraftCase stVatt_Tag_One = WithVariableAttribute(Base(iVersion, "VattListVarTagOneElement"), NC_CHAR, 1, 1);
    stVatt_Tag_One.stVatts.iTag = kVariable;
    Add(pvRows, stVatt_Tag_One, 0, NC_NOERR, kAnyError);
    // An attribute of a type the library does not know, global or of a
    // variable (the first type above the string type).
    Add(pvRows, WithAttribute(Base(iVersion, "GlobalAttributeUnknownType"), 99, 1, 4), 0, NC_NOERR, kAnyError);
    Add(pvRows, WithVariableAttribute(Base(iVersion, "VariableAttributeUnknownType"), NC_STRING + 1, 1, 4), 0,
        NC_NOERR, kAnyError);

    // An attribute of the string type, which the library's writers refuse
    // in these formats, holds no byte of values to the library's reader
    // whatever its count: the check reads on behind it, and refuses the file
    // cut short.
    AddWholeAndCut(pvRows, WithAttribute(Base(iVersion, "GlobalStringAttribute"), NC_STRING, 3, 0), 12, 6);
    AddWholeAndCut(pvRows, WithAttribute(Base(iVersion, "GlobalStringAttributeNoValue"), NC_STRING, 0, 0), 12, 0);
    AddWholeAndCut(pvRows, WithVariableAttribute(Base(iVersion, "VariableStringAttribute"), NC_STRING, 2, 0), 12,
                   11);
    // The greatest count, then a count of variables that the file cannot
    // hold: the library's open would run for long or crash on it.
    CraftCase stString_Then = WithAttribute(Base(iVersion, "StringAttributeThenVariablesBeyondTheFile"), NC_STRING,
                                            iVersion == 5 ? kAllOnes : 0xFFFFFFFFULL, 0);
    stString_Then.iVars = 1275068429;
    Add(pvRows, stString_Then, 12, NC_ETRUNC, kNotOpened);

    // The unsigned and 64-bit types are read in every version.
    CraftCase stUbyte = Base(iVersion, "UbyteVariable");
    stUbyte.iType = NC_UBYTE;
    AddWholeAndCut(pvRows, stUbyte, 3, 2);
    CraftCase stInt64 = Base(iVersion, "Int64Variable");
    stInt64.iType = NC_INT64;
    AddWholeAndCut(pvRows, stInt64, 24, 23);
    const CraftCase stUshort_Att = WithAttribute(Base(iVersion, "UshortAttribute"), NC_USHORT, 3, 6);
    AddWholeAndCut(pvRows, stUshort_Att, 12, 0);

    // A type unknown to the library, or a dimension id out of range, in a
    // whole header breaks it: left to nc_open.
    CraftCase stType = Base(iVersion, "UnknownType");
    stType.iType = 99;
    Add(pvRows, stType, 0, NC_NOERR, kAnyError);
    // A string variable, which no classic format holds: the library's open
    // divides by its value size of 0 and ends the process, so the check
    // refuses it as a type the library does not know.
    CraftCase stString = Base(iVersion, "StringVariable");
    stString.iType = NC_STRING;
    Add(pvRows, stString, 12, NC_EINVAL, kNotOpened);
    CraftCase stDim_Id = Base(iVersion, "DimensionIdOutOfRange");
    stDim_Id.vVar_Dims = {1};
    Add(pvRows, stDim_Id, 0, NC_NOERR, kAnyError);
    // Those are judged once the whole header is read: here the second
    // variable, announced but missing, takes its name's length from the data
    // bytes (0x01010101) and runs past the end of the file. (Of a 64-bit data
    // file the library asks for 2^56 bytes for that name: not opened.)
    stDim_Id.sName = Base(iVersion, "DimensionIdOutOfRangeThenHeaderBeyondTheFile").sName;
    stDim_Id.iVars = 2;
    Add(pvRows, stDim_Id, 64, NC_ETRUNC, iVersion == 5 ? kNotOpened : kAnyError);

    // A header beyond the first chunk read: 10000 bytes of text attribute.
    const CraftCase stLong = WithAttribute(Base(iVersion, "LongHeader"), NC_CHAR, 10000, 10000);
    AddWholeAndCut(pvRows, stLong, 12, 11);

    // One record variable: its records follow one another unpadded.
    CraftCase stOne_Rec = Base(iVersion, "OneRecordVariableOfSixBytes");
    stOne_Rec.iNumrecs = 2;
    stOne_Rec.vDims = {0, 3};
    stOne_Rec.vVar_Dims = {0, 1};
    stOne_Rec.iType = NC_SHORT;
    AddWholeAndCut(pvRows, stOne_Rec, 12, 11);
}

std::vector<CraftCase> CraftCases()
{
    std::vector<CraftCase> vRows;
    for (const int iVersion : {1, 2, 5}) AddVersionRows(iVersion, &vRows);

    // Extents and header items whose size does not fit 64 bits lie beyond
    // any file.
    CraftCase stRecords = Base(5, "RecordsBeyond64Bits");  // 2^62 + 1 records of 16 bytes
    stRecords.iNumrecs = (std::uint64_t{1} << 62) + 1;
    stRecords.vDims = {0, 4};
    stRecords.vVar_Dims = {0, 1};
    Add(&vRows, stRecords, 16, NC_ETRUNC, NC_NOERR);
    CraftCase stFixed = Base(5, "FixedVariableBeyond64Bits");  // 2^33 x 2^33 doubles
    stFixed.vDims = {std::uint64_t{1} << 33, std::uint64_t{1} << 33};
    stFixed.vVar_Dims = {0, 1};
    stFixed.iType = NC_DOUBLE;
    Add(&vRows, stFixed, 8, NC_ETRUNC, kAnyError);
    // 2^61 + 1 doubles: 8 bytes once the size wraps.
    Add(&vRows, WithAttribute(Base(5, "AttributeBeyond64Bits"), NC_DOUBLE, (std::uint64_t{1} << 61) + 1, 8), 12,
        NC_ETRUNC, NC_NOERR);
    CraftCase stName = Base(5, "NameBeyond64Bits");  // padded, its length wraps
    stName.iName_Length = kAllOnes - 1;
    Add(&vRows, stName, 12, NC_ETRUNC, kNotOpened);

    // Header items around the end of the first 4 KiB that the check reads:
    // behind 80 bytes of header and 4000 to 4016 of attribute values, the
    // 8-byte variable count starts at byte 4084 to 4100.
    for (const std::size_t iValues : {4000, 4004, 4008, 4012, 4016}) {
        const std::string sName = "CountNearTheFirstChunkEnd" + std::to_string(iValues);
        AddWholeAndCut(&vRows, WithAttribute(Base(5, sName), NC_CHAR, iValues, iValues), 12, 11);
    }

    // Counts of items that the rest of the file cannot hold: the header runs
    // past the end of the file (the library crashes on both).
    CraftCase stNdims = Base(5, "DimensionIdsBeyondTheFile");  // ndims 2^62
    stNdims.oNdims = std::uint64_t{1} << 62;
    Add(&vRows, stNdims, 12, NC_ETRUNC, kNotOpened);
    CraftCase stVars = Base(1, "VariablesBeyondTheFile");
    stVars.iVars = 1275068429;
    Add(&vRows, stVars, 12, NC_ETRUNC, kNotOpened);
    return vRows;
}

int OpenStatus(const fs::path &pFile)
{
    int iNC_id = -1;
    const int iStatus = nc_open(pFile.c_str(), NC_NOWRITE, &iNC_id);
    if (iStatus == NC_NOERR) nc_close(iNC_id);
    return iStatus;
}

}  // namespace

class SELA_NCDF_CHECK_CLASSIC_LENGTH_Crafted : public testing::TestWithParam<CraftCase> {};

// Each file that the library opens but lacks data must be refused, whatever
// the header's laxities; the same header with its data is accepted.
TEST_P(SELA_NCDF_CHECK_CLASSIC_LENGTH_Crafted, RefusesWhatTheLibraryWouldReadAsZeros)
{
    const CraftCase &stCase = GetParam();
    InputWorkspace ws({"data"});
    const fs::path pFile = ws.Root() / "data" / "crafted.nc";
    ws.Write("data/crafted.nc", CraftedFile(stCase));
    EXPECT_EQ(SELA_NCDF_CHECK_CLASSIC_LENGTH(pFile.string()), stCase.iCheck);
    if (stCase.iOpen == kAnyError) {
        EXPECT_NE(OpenStatus(pFile), NC_NOERR);
    } else if (stCase.iOpen != kNotOpened) {
        EXPECT_EQ(OpenStatus(pFile), stCase.iOpen);
    }
    // The guarded open: refused before the library sees the file, or by the
    // library; a whole file is opened.
    NcDataset stNC;
    if (stCase.iCheck != NC_NOERR) {
        EXPECT_EQ(stNC.Open(pFile.string(), NC_NOWRITE), stCase.iCheck);
    } else if (stCase.iOpen == kAnyError) {
        EXPECT_NE(stNC.Open(pFile.string(), NC_NOWRITE), NC_NOERR);
    } else if (stCase.iOpen == NC_NOERR) {
        EXPECT_EQ(stNC.Open(pFile.string(), NC_NOWRITE), NC_NOERR);
    }
}

INSTANTIATE_TEST_SUITE_P(Headers, SELA_NCDF_CHECK_CLASSIC_LENGTH_Crafted, testing::ValuesIn(CraftCases()),
                         [](const testing::TestParamInfo<CraftCase> &info) { return info.param.sName; });

// Why numrecs all ones counts: the library takes it as that many records and
// reads those beyond the file as zeros.
TEST(SELA_NCDF_CHECK_CLASSIC_LENGTH, LibraryCountsRecordsOfAllOnes)
{
    for (const int iVersion : {1, 2, 5}) {
        SCOPED_TRACE(iVersion);
        CraftCase c;
        c.iVersion = iVersion;
        c.iNumrecs = (iVersion == 5) ? kAllOnes : 0xFFFFFFFFULL;
        c.vDims = {0};
        c.vVar_Dims = {0};
        c.iData = 12;
        InputWorkspace ws({"data"});
        const fs::path pFile = ws.Root() / "data" / "crafted.nc";
        ws.Write("data/crafted.nc", CraftedFile(c));
        int iNC_id = -1;
        ASSERT_EQ(nc_open(pFile.c_str(), NC_NOWRITE, &iNC_id), NC_NOERR);
        std::size_t iRecords = 0;
        EXPECT_EQ(nc_inq_dimlen(iNC_id, 0, &iRecords), NC_NOERR);
        EXPECT_EQ(iRecords, static_cast<std::size_t>(c.iNumrecs));
        const std::size_t iStart[1] = {1000}, iCount[1] = {1};
        int iValue = -1;
        EXPECT_EQ(nc_get_vara_int(iNC_id, 0, iStart, iCount, &iValue), NC_NOERR);
        EXPECT_EQ(iValue, 0);
        nc_close(iNC_id);
        EXPECT_EQ(SELA_NCDF_CHECK_CLASSIC_LENGTH(pFile.string()), NC_ETRUNC);
    }
}

// Where the check stops before a header, the file is left to nc_open, which
// refuses it: files too short for a magic number, of no format the library
// knows, missing or a folder. A netCDF-4 file is the library's own to judge:
// whole, it is opened; cut short, the library refuses it itself. What is
// neither a regular file nor a folder is refused by the check: the library's
// open would wait for ever on a FIFO.
TEST(SELA_NCDF_CHECK_CLASSIC_LENGTH, OtherFilesAreLeftToTheLibrary)
{
    InputWorkspace ws({"data"});
    const std::string sNc4 = FileBytes(FixturePath("obs_valid_nc4"));
    const struct {
        const char *pcName;
        std::string sBytes;
        bool bOpened;  // by nc_open
    } kFiles[] = {
        {"empty", "", false},
        {"magic cut", "CDF", false},
        {"version 3", std::string("CDF\x03", 4) + std::string(60, '\0'), false},
        {"text", "date,sat_pos\n", false},
        {"netCDF-4", sNc4, true},
        {"netCDF-4 cut at half", sNc4.substr(0, sNc4.size() / 2), false},
    };
    const fs::path pOther = ws.Root() / "data/other.nc";
    for (const auto &f : kFiles) {
        SCOPED_TRACE(f.pcName);
        ws.Write("data/other.nc", f.sBytes);
        EXPECT_EQ(SELA_NCDF_CHECK_CLASSIC_LENGTH(pOther.string()), NC_NOERR);
        if (f.bOpened)
            EXPECT_EQ(OpenStatus(pOther), NC_NOERR);
        else
            EXPECT_NE(OpenStatus(pOther), NC_NOERR);
    }
    for (const fs::path &pNot_File : {ws.Root() / "data/missing.nc", ws.Root() / "data"}) {
        SCOPED_TRACE(pNot_File.string());
        EXPECT_EQ(SELA_NCDF_CHECK_CLASSIC_LENGTH(pNot_File.string()), NC_NOERR);
        EXPECT_NE(OpenStatus(pNot_File), NC_NOERR);
    }

    // A FIFO with no writer: the check neither waits nor accepts it.
    const fs::path pFifo = ws.Root() / "data/fifo.nc";
    ASSERT_EQ(mkfifo(pFifo.c_str(), 0600), 0);
    EXPECT_EQ(SELA_NCDF_CHECK_CLASSIC_LENGTH(pFifo.string()), NC_ENOTNC);
    NcDataset stNC;
    EXPECT_EQ(stNC.Open(pFifo.string(), NC_NOWRITE), NC_ENOTNC);
    EXPECT_EQ(SELA_NCDF_CHECK_CLASSIC_LENGTH("/dev/null"), NC_ENOTNC);
}

// The values of an attribute are stepped over, not read: a sparse file whose
// global attribute holds 2^40 bytes of text is checked without holding them,
// whole and cut short inside the values or behind them.
TEST(SELA_NCDF_CHECK_CLASSIC_LENGTH, AttributeValuesAreSkippedUnread)
{
    constexpr std::uint64_t kValues = std::uint64_t{1} << 40;
    ClassicBytes stBefore(5);
    stBefore.Count(0).Word(kDimension).Count(1).Count(2).Word(std::uint64_t{'d'} << 24 | std::uint64_t{'0'} << 16);
    stBefore.Count(3).Word(kAttribute).Count(1).Count(1).Word(std::uint64_t{'a'} << 24).Word(NC_CHAR).Count(kValues);
    const auto After = [&](std::uint64_t iBegin) {
        ClassicBytes b(5);
        b.Word(kVariable).Count(1).Count(1).Word(std::uint64_t{'x'} << 24).Count(1).Count(0);
        b.Word(0).Count(0).Word(NC_INT).Count(12).Begin(iBegin);
        return b.Bytes().substr(4);  // without its magic number
    };
    const std::uint64_t iVariables = stBefore.Bytes().size() + kValues;
    const std::string sAfter = After(iVariables + After(0).size()) + std::string(12, '\x01');

    InputWorkspace ws({"data"});
    const fs::path pFile = ws.Root() / "data/sparse.nc";
    {
        std::ofstream out(pFile, std::ios::binary | std::ios::trunc);
        out << stBefore.Bytes();
        out.seekp(static_cast<std::streamoff>(iVariables));
        out << sAfter;
        ASSERT_TRUE(out.good()) << "a sparse file of 2^40 bytes cannot be written here";
    }
    EXPECT_EQ(SELA_NCDF_CHECK_CLASSIC_LENGTH(pFile.string()), NC_NOERR);
    fs::resize_file(pFile, iVariables + sAfter.size() - 1);
    EXPECT_EQ(SELA_NCDF_CHECK_CLASSIC_LENGTH(pFile.string()), NC_ETRUNC);
    fs::resize_file(pFile, iVariables - 1);
    EXPECT_EQ(SELA_NCDF_CHECK_CLASSIC_LENGTH(pFile.string()), NC_ETRUNC);
}

struct StringAttributeCase {
    const char *pcFixture;
    const char *pcVar;  // the attribute's variable; nullptr: a global attribute
};

inline void PrintTo(const StringAttributeCase &stCase, std::ostream *os)
{
    *os << stCase.pcFixture << (stCase.pcVar ? " variable attribute" : " global attribute");
}

class SELA_NCDF_CHECK_CLASSIC_LENGTH_StringAttribute : public testing::TestWithParam<StringAttributeCase> {};

// A valid observation file with an attribute of the string type: whole, it
// is opened; cut at half its data, which the library alone would open and
// read as zeros, the guarded open refuses it as cut short.
TEST_P(SELA_NCDF_CHECK_CLASSIC_LENGTH_StringAttribute, FileCutShortIsRefused)
{
    const StringAttributeCase &stCase = GetParam();
    InputWorkspace ws({"data"});
    const fs::path pFile = ws.Root() / "data/obs.nc";
    const std::string sBytes = ClassicWithStringAttribute(pFile, stCase.pcFixture, stCase.pcVar);
    ASSERT_FALSE(sBytes.empty());
    int iNC_id = -1, iVar_id = NC_GLOBAL;
    ASSERT_EQ(nc_open(pFile.c_str(), NC_NOWRITE, &iNC_id), NC_NOERR);
    if (stCase.pcVar) {
        EXPECT_EQ(nc_inq_varid(iNC_id, stCase.pcVar, &iVar_id), NC_NOERR);
    }
    nc_type iType = NC_NAT;
    EXPECT_EQ(nc_inq_atttype(iNC_id, iVar_id, "str_attr", &iType), NC_NOERR);
    EXPECT_EQ(iType, NC_STRING);
    nc_close(iNC_id);
    NcDataset stNC;
    EXPECT_EQ(SELA_NCDF_CHECK_CLASSIC_LENGTH(pFile.string()), NC_NOERR);
    EXPECT_EQ(stNC.Open(pFile.string(), NC_NOWRITE), NC_NOERR);
    EXPECT_EQ(stNC.Close(), NC_NOERR);

    const std::size_t iHeader = sela_test::ClassicHeaderSize(pFile);
    ASSERT_LT(iHeader, sBytes.size());
    ws.Write("data/obs.nc", sBytes.substr(0, iHeader + (sBytes.size() - iHeader) / 2));
    EXPECT_EQ(OpenStatus(pFile), NC_NOERR);
    EXPECT_EQ(SELA_NCDF_CHECK_CLASSIC_LENGTH(pFile.string()), NC_ETRUNC);
    EXPECT_EQ(stNC.Open(pFile.string(), NC_NOWRITE), NC_ETRUNC);
    EXPECT_EQ(stNC.Open(pFile.string(), NC_WRITE), NC_ETRUNC);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, SELA_NCDF_CHECK_CLASSIC_LENGTH_StringAttribute,
                         testing::Values(StringAttributeCase{"obs_valid", nullptr},
                                         StringAttributeCase{"obs_valid", "irr_obs"},
                                         StringAttributeCase{"obs_valid_64bit", nullptr},
                                         StringAttributeCase{"obs_valid_cdf5", "sat_pos"},
                                         StringAttributeCase{"obs_valid_rec", nullptr},
                                         StringAttributeCase{"obs_valid_rec_cdf5", "sat_pos"}),
                         [](const testing::TestParamInfo<StringAttributeCase> &info) {
                             return std::string(info.param.pcFixture) + (info.param.pcVar ? "_Variable" : "_Global");
                         });

struct CutCase {
    const char *pcFixture;
    int iVersion;  // the fixture's format: its fourth byte
};

inline void PrintTo(const CutCase &stCase, std::ostream *os) { *os << stCase.pcFixture; }

class SELA_NCDF_CHECK_CLASSIC_LENGTH_Cuts : public testing::TestWithParam<CutCase> {};

// Every prefix of a valid file is refused by the guarded open: as cut short
// once it holds the magic number, by the library before. The whole file is
// accepted.
TEST_P(SELA_NCDF_CHECK_CLASSIC_LENGTH_Cuts, EveryTruncationIsRefused)
{
    const CutCase &stCase = GetParam();
    const std::string sBytes = FileBytes(FixturePath(stCase.pcFixture));
    ASSERT_GT(sBytes.size(), 4u);
    ASSERT_EQ(sBytes.substr(0, 4), std::string("CDF") + static_cast<char>(stCase.iVersion));
    InputWorkspace ws({"data"});
    const fs::path pFile = ws.Root() / "data" / "cut.nc";
    NcDataset stNC;
    ws.Write("data/cut.nc", sBytes);
    EXPECT_EQ(SELA_NCDF_CHECK_CLASSIC_LENGTH(pFile.string()), NC_NOERR);
    EXPECT_EQ(stNC.Open(pFile.string(), NC_NOWRITE), NC_NOERR);
    EXPECT_EQ(stNC.Close(), NC_NOERR);
    std::vector<std::size_t> vAccepted, vNot_Cut;
    for (std::size_t iLength = 0; iLength < sBytes.size(); iLength++) {
        ws.Write("data/cut.nc", sBytes.substr(0, iLength));
        const int iStatus = stNC.Open(pFile.string(), NC_NOWRITE);
        if (iStatus == NC_NOERR) vAccepted.push_back(iLength);
        if (iLength >= 4 && iStatus != NC_ETRUNC) vNot_Cut.push_back(iLength);
    }
    EXPECT_TRUE(vAccepted.empty()) << "accepted prefixes: " << testing::PrintToString(vAccepted);
    EXPECT_TRUE(vNot_Cut.empty()) << "prefixes not refused as cut short: " << testing::PrintToString(vNot_Cut);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, SELA_NCDF_CHECK_CLASSIC_LENGTH_Cuts,
                         testing::Values(CutCase{"obs_valid", 1}, CutCase{"obs_valid_64bit", 2},
                                         CutCase{"obs_valid_cdf5", 5}, CutCase{"obs_valid_rec", 1},
                                         CutCase{"obs_valid_rec_64bit", 2}, CutCase{"obs_valid_rec_cdf5", 5},
                                         CutCase{"app_obs_t1_rec_cdf5", 5}, CutCase{"classic_rec_short", 1}),
                         [](const testing::TestParamInfo<CutCase> &info) { return std::string(info.param.pcFixture); });
