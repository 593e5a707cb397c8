// The netCDF step layer: variable checks, dimension and string reads, and the
// failure lines of the steps.
#include "SELA_INPUT_STEP.h"

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>

#include "SELA_REPORT.h"
#include "misc.h"

// NC_CHAR, NC_STRING and any user-defined type fall to the default and count as not numeric.
bool SELA_NCDF_IS_NUMERIC(nc_type iType)
{
    switch (iType) {
    case NC_BYTE: case NC_UBYTE: case NC_SHORT: case NC_USHORT: case NC_INT: case NC_UINT:
    case NC_INT64: case NC_UINT64: case NC_FLOAT: case NC_DOUBLE:
        return true;
    default:
        return false;
    }
}

// An exact type takes precedence over a kind: for example, Of(NC_DOUBLE) refuses an NC_FLOAT
// variable even though both are numeric. A rule with neither an exact type nor a kind accepts any
// type.
bool NcVarRule::TypeFits(nc_type iType) const
{
    if (iType_ != NC_NAT) return iType == iType_;
    if (!bKind_) return true;
    switch (eKind_) {
    case NcKind::Numeric: return SELA_NCDF_IS_NUMERIC(iType);
    case NcKind::Char: return iType == NC_CHAR;
    case NcKind::String: return iType == NC_STRING;
    }
    // Reached only for an eKind_ value outside the three enumerators.
    return false;
}

// The type is checked before the shape, so a variable that has both the wrong type and the wrong
// rank fails with NC_EBADTYPE. The dimension ids are read only when the shape needs them.
int NcVarRule::Check(int iNC_id, int iVar_id) const
{
    // A rule with no kind, no exact type and no shape makes no inquiry, so the access that follows
    // decides on its own.
    if (!bKind_ && iType_ == NC_NAT && eShape_ == Shape::Any) return NC_NOERR;
    nc_type iType = NC_NAT;
    int iNdims = 0;
    int iStatus = nc_inq_var(iNC_id, iVar_id, nullptr, &iType, &iNdims, nullptr, nullptr);
    if (iStatus != NC_NOERR) return iStatus;
    if (!TypeFits(iType)) return NC_EBADTYPE;
    switch (eShape_) {
    case Shape::Any: return NC_NOERR;
    case Shape::Dims:
        if (iNdims != static_cast<int>(vDims_.size())) return NC_EBADDIM;
        break;
    case Shape::Rank:
        if (iNdims != iRank_) return NC_EBADDIM;
        if (iLast_Dim_ < 0) return NC_NOERR;
        break;
    case Shape::One_Value: break;
    }

    // The spare element keeps data() valid for a scalar variable, which has zero dimensions.
    std::vector<int> vVar_Dims(static_cast<std::size_t>(iNdims) + 1);
    iStatus = nc_inq_vardimid(iNC_id, iVar_id, vVar_Dims.data());
    if (iStatus != NC_NOERR) return iStatus;
    switch (eShape_) {
    case Shape::Dims:
        for (std::size_t k = 0; k < vDims_.size(); k++)
            if (vVar_Dims[k] != vDims_[k]) return NC_EBADDIM;
        return NC_NOERR;
    case Shape::Rank:
        // Only the id of the last dimension is compared. For example, Rank(2, iChan_Dim) accepts
        // (any, iChan_Dim) but refuses (iChan_Dim, any).
        return vVar_Dims[static_cast<std::size_t>(iNdims) - 1] == iLast_Dim_ ? NC_NOERR : NC_EBADDIM;
    case Shape::One_Value: {
        std::size_t iValues = 1;
        // A scalar multiplies nothing and stays at 1, so it passes. Dimensions (1, 1) give 1 and
        // pass, (1, 3) give 3, and any dimension of length 0 gives 0: both fail with NC_EEDGE.
        for (int k = 0; k < iNdims; k++) {
            std::size_t iLength = 0;
            iStatus = nc_inq_dimlen(iNC_id, vVar_Dims[static_cast<std::size_t>(k)], &iLength);
            if (iStatus != NC_NOERR) return iStatus;
            iValues *= iLength;
        }
        return iValues == 1 ? NC_NOERR : NC_EEDGE;
    }
    // Any has already returned before the dimension ids are read, so this case only completes the
    // switch.
    case Shape::Any: break;
    }
    return NC_NOERR;
}

int SELA_NCDF_DIM_LENGTH(int iNC_id, const char *pcName, std::size_t *piLength, int *piDim_id)
{
    int iDim_id = -1;
    const int iStatus = nc_inq_dimid(iNC_id, pcName, &iDim_id);
    // The id is handed back before the status is tested, so a caller receives whatever the look-up
    // left, starting from -1, even when the look-up fails.
    if (piDim_id != nullptr) *piDim_id = iDim_id;
    if (iStatus != NC_NOERR) return iStatus;
    // iStatus is 0 at this point, so the sum is just the status of the length inquiry.
    return iStatus + nc_inq_dimlen(iNC_id, iDim_id, piLength);
}

int SELA_NCDF_GET_ONE_STRING(int iNC_id, int iVar_id, std::size_t iIndex, std::string *pcText)
{
    char *pcValue = nullptr;
    const std::size_t iStart[1] = {iIndex};
    // The library allocates the string, which is copied and then freed. On failure nothing was
    // allocated and *pcText keeps its old value.
    const int iStatus = nc_get_var1_string(iNC_id, iVar_id, iStart, &pcValue);
    if (iStatus != NC_NOERR) return iStatus;
    *pcText = (pcValue != nullptr) ? pcValue : "";
    nc_free_string(1, &pcValue);
    return NC_NOERR;
}

int SELA_NCDF_GET_ALL_STRINGS(int iNC_id, int iVar_id, std::vector<std::string> *pvTexts)
{
    int iNdims = 0;
    int iStatus = nc_inq_varndims(iNC_id, iVar_id, &iNdims);
    if (iStatus != NC_NOERR) return iStatus;
    // The spare element keeps data() valid for a scalar variable; a scalar's value count stays at
    // 1.
    std::vector<int> vDims(static_cast<std::size_t>(iNdims) + 1);
    iStatus = nc_inq_vardimid(iNC_id, iVar_id, vDims.data());
    if (iStatus != NC_NOERR) return iStatus;
    std::size_t iValues = 1;
    for (int k = 0; k < iNdims; k++) {
        std::size_t iLength = 0;
        iStatus = nc_inq_dimlen(iNC_id, vDims[static_cast<std::size_t>(k)], &iLength);
        if (iStatus != NC_NOERR) return iStatus;
        // A product of lengths that would wrap around a size_t is reported as NC_ENOMEM rather
        // than used.
        if (__builtin_mul_overflow(iValues, iLength, &iValues)) return NC_ENOMEM;
    }

    // The library allocates each string: they are freed on every path. A
    // length beyond the memory at hand is the library's NC_ENOMEM.
    std::vector<char *> vValues;
    // Free releases every slot of vValues. If assign throws, vValues is still empty and nothing is
    // freed.
    const auto Free = [&] { nc_free_string(vValues.size(), vValues.data()); };
    try {
        vValues.assign(iValues, nullptr);
        // A dimension of length 0 gives zero values: the read is skipped and the result is an
        // empty vector.
        iStatus = iValues > 0 ? nc_get_var_string(iNC_id, iVar_id, vValues.data()) : NC_NOERR;
        if (iStatus != NC_NOERR) {
            Free();
            return iStatus;
        }
        // The texts are copied before the library's strings are freed. If that copy cannot get
        // memory, the catch below frees the library's strings.
        std::vector<std::string> vTexts(iValues);
        for (std::size_t k = 0; k < iValues; k++)
            if (vValues[k] != nullptr) vTexts[k] = vValues[k];
        Free();
        *pvTexts = std::move(vTexts);
    } catch (const std::bad_alloc &) {
        Free();
        return NC_ENOMEM;
    }
    return NC_NOERR;
}

std::string NcMessage::Text() const
{
    // A held string takes precedence. Otherwise the three parts are joined: the single-literal
    // constructor leaves the item and suffix empty, and ("Problem in ", "a.nc", " x") gives
    // "Problem in a.nc x".
    if (psText_ != nullptr) return *psText_;
    return std::string(pcPrefix_) + pcItem_ + pcSuffix_;
}

bool SELA_SIZE_PRODUCT(std::initializer_list<std::size_t> lFactors, std::size_t *piProduct)
{
    // An empty list gives 1. On overflow *piProduct keeps its old value.
    std::size_t iProduct = 1;
    for (const std::size_t iFactor : lFactors)
        if (__builtin_mul_overflow(iProduct, iFactor, &iProduct)) return false;
    *piProduct = iProduct;
    return true;
}

std::string SELA_NCDF_MEMORY_MESSAGE(const std::string &cPath, std::initializer_list<NcLength> lLengths)
{
    // For example, cPath "a.nc" with {"chan", 3} and {"lambda", 100} gives "Not enough memory to
    // read the NetCDF file a.nc: chan 3, lambda 100".
    std::string sMessage = "Not enough memory to read the NetCDF file " + cPath + ":";
    const char *pcSeparator = " ";
    for (const NcLength &stLength : lLengths) {
        sMessage += string_printf("%s%s %zu", pcSeparator, stLength.pcName, stLength.iLength);
        pcSeparator = ", ";
    }
    return sMessage;
}

bool NcSteps::Fail(const NcFailure &stFailure) const
{
    // Kept steps print nothing; each new failure overwrites the one kept before.
    if (pstKept_ != nullptr) {
        *pstKept_ = stFailure;
        return true;
    }
    if (stFailure.bWith_Status)
        SELA_REPORT_PRINT_NCDF_STD_MESSAGE(cRoutine_, stFailure.sMessage, stFailure.iStatus);
    else
        SELA_REPORT_PRINT_MESSAGE(cRoutine_, stFailure.sMessage);
    if (!stFailure.sFile_Path.empty())
        SELA_REPORT_PRINT_FILE_REASON(cRoutine_, stFailure.sFile_Path, stFailure.sFile_Reason);
    return true;
}

bool NcSteps::Refused(int iStatus, const std::string &sMessage, const std::string &sReason) const
{
    // The file line needs both a reason and a known path; the refusal's own line is always printed
    // without its status.
    const bool bFile_Line = !sReason.empty() && !cPath_.empty();
    return Fail(NcFailure{iStatus, sMessage, false, bFile_Line ? cPath_ : std::string(),
                          bFile_Line ? sReason : std::string()});
}

bool NcSteps::Report(const NcFailure &stFailure) const
{
    // A kept failure with status 0 means no step failed, so nothing is printed.
    if (stFailure.iStatus == NC_NOERR) return false;
    return Fail(stFailure);
}

bool NcSteps::LengthFailed(const NcLength &stLength, std::size_t iLimit) const
{
    // A length equal to the limit passes.
    if (stLength.iLength <= iLimit) return false;
    return Refused(NC_EDIMSIZE, string_printf("The dimension %s of the NetCDF file %s is %zu, beyond the limit of %zu",
                                              stLength.pcName, cPath_.c_str(), stLength.iLength, iLimit));
}

bool NcSteps::ProductFailed(std::initializer_list<NcLength> lLengths, std::size_t iLimit) const
{
    std::size_t iProduct = 1;
    bool bFits = true;
    std::string sDims;
    for (const NcLength &stLength : lLengths) {
        // After an overflow, bFits stays false and the short circuit skips further products, while
        // sDims still names every length. For example, a (3) and b (4) against a limit of 10 gives
        // 12, which is refused.
        bFits = bFits && SELA_SIZE_PRODUCT({iProduct, stLength.iLength}, &iProduct);
        sDims += string_printf("%s%s (%zu)", sDims.empty() ? "" : " x ", stLength.pcName, stLength.iLength);
    }
    if (bFits && iProduct <= iLimit) return false;
    return Refused(NC_EDIMSIZE,
                   string_printf("The dimensions %s of the NetCDF file %s are beyond the limit of %zu values",
                                 sDims.c_str(), cPath_.c_str(), iLimit));
}

bool NcSteps::FailedWithStatusReason(int iStatus, int iErrno, const NcMessage &stMessage) const
{
    if (iStatus == NC_NOERR) return false;
    // With no known path the reason is left empty, and Fail prints no file line.
    return FailedWithReason(iStatus, stMessage,
                            cPath_.empty() ? std::string() : SELA_REPORT_FAILURE_REASON(iStatus, iErrno));
}

bool NcSteps::PackedFailed(int iVar_id, const char *pcName, const NcMessage &stMessage) const
{
    std::string sPacking;
    for (const char *pcAtt : {"scale_factor", "add_offset"}) {
        const int iStatus = nc_inq_att(Id(), iVar_id, pcAtt, nullptr, nullptr);
        // An absent attribute is not packing. Any other look-up failure fails the step with its
        // own status.
        if (iStatus == NC_ENOTATT) continue;
        if (Failed(iStatus, stMessage)) return true;
        // With both attributes present the text reads "scale_factor and add_offset".
        sPacking += (sPacking.empty() ? "" : " and ") + std::string(pcAtt);
    }
    if (sPacking.empty()) return false;
    return FailedWithReason(NC_EBADTYPE, stMessage,
                            std::string("the variable ") + pcName + " is packed (" + sPacking +
                                "), which the reader does not unpack for it: not read");
}

int SELA_NCDF_GET_TEXT_ATT(int iNC_id, int iVar_id, const char *pcAtt, std::string *psText, bool *pbText)
{
    psText->clear();
    *pbText = false;
    nc_type iType = NC_NAT;
    std::size_t iLength = 0;
    int iStatus = nc_inq_att(iNC_id, iVar_id, pcAtt, &iType, &iLength);
    if (iStatus != NC_NOERR) return iStatus;
    if (iType == NC_CHAR) {
        // The extra NUL ends the text at its first NUL or after iLength characters. A zero-length
        // char attribute gives an empty text with *pbText true.
        std::vector<char> cText(iLength + 1, '\0');
        iStatus = iLength > 0 ? nc_get_att_text(iNC_id, iVar_id, pcAtt, cText.data()) : NC_NOERR;
        if (iStatus != NC_NOERR) return iStatus;
        *psText = cText.data();
        *pbText = true;
    } else if (iType == NC_STRING && iLength == 1) {
        char *pcText = nullptr;
        iStatus = nc_get_att_string(iNC_id, iVar_id, pcAtt, &pcText);
        if (iStatus != NC_NOERR) return iStatus;
        *psText = pcText != nullptr ? pcText : "";
        nc_free_string(1, &pcText);
        *pbText = true;
    }
    return NC_NOERR;
}

int SELA_NCDF_UNSIGNED_BITS(int iNC_id, int iVar_id, int *piBits)
{
    *piBits = 0;
    std::string sText;
    bool bText = false;
    int iStatus = SELA_NCDF_GET_TEXT_ATT(iNC_id, iVar_id, "_Unsigned", &sText, &bText);
    // An absent _Unsigned leaves the values as the type says.
    if (iStatus == NC_ENOTATT) return NC_NOERR;
    if (iStatus != NC_NOERR) return iStatus;
    if (!bText) return NC_EBADTYPE;
    // Lowercased first, so "TRUE" and "False" are accepted too.
    for (char &c : sText) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (sText == "false") return NC_NOERR;
    if (sText != "true") return NC_EBADTYPE;
    nc_type iType = NC_NAT;
    iStatus = nc_inq_vartype(iNC_id, iVar_id, &iType);
    if (iStatus != NC_NOERR) return iStatus;
    // Unsigned, floating-point and char types keep 0 bits even when the attribute says "true".
    switch (iType) {
    case NC_BYTE: *piBits = 8; break;
    case NC_SHORT: *piBits = 16; break;
    case NC_INT: *piBits = 32; break;
    case NC_INT64: *piBits = 64; break;
    default: break;
    }
    return NC_NOERR;
}

double SELA_NCDF_AS_UNSIGNED(double dValue, int iBits)
{
    // For example, -1 with 8 bits gives 255 and -128 gives 128. Non-negative values, and any value
    // when iBits is 0, pass through unchanged.
    return (iBits > 0 && dValue < 0.0) ? dValue + std::ldexp(1.0, iBits) : dValue;
}

bool NcSteps::UnsignedFailed(int iVar_id, const char *pcName, const NcMessage &stMessage, int *piBits) const
{
    const int iStatus = SELA_NCDF_UNSIGNED_BITS(Id(), iVar_id, piBits);
    // Any status other than NC_EBADTYPE, including 0, goes through Failed, which returns false for
    // 0.
    if (iStatus != NC_EBADTYPE) return Failed(iStatus, stMessage);
    return FailedWithReason(NC_EBADTYPE, stMessage,
                            std::string("the variable ") + pcName +
                                " has an _Unsigned attribute other than the text \"true\" or \"false\": not read");
}

bool NcSteps::FailedWithReason(int iStatus, const NcMessage &stMessage, const std::string &sReason) const
{
    if (iStatus == NC_NOERR) return false;
    // With no known path the reason is dropped, so no file line follows.
    return Fail(NcFailure{iStatus, stMessage.Text(), true, cPath_, cPath_.empty() ? std::string() : sReason});
}

bool NcSteps::OpenFailed(const std::string &cPath, int iMode)
{
    // The path is set before the open so that the failure line can name the file.
    cPath_ = cPath;
    errno = 0;
    const int iStatus = stNC_.Open(cPath, iMode);
    // errno is cleared before the open and captured right after it, so later calls cannot change
    // the reason that is reported.
    const int iErrno = errno;
    // A netCDF-4 file that cannot be written fails with the HDF5 layer's
    // status alone: the system says why.
    if (iStatus < 0 && (iMode & NC_WRITE) != 0 && access(cPath.c_str(), W_OK) != 0)
        return FailedWithReason(iStatus, "Problem in the opening of the NetCDF file ", std::strerror(errno));
    // A status of 0 returns false.
    return FailedWithStatusReason(iStatus, iErrno, "Problem in the opening of the NetCDF file ");
}

bool NcSteps::CloseFailed(const NcMessage &stMessage)
{
    // Cleared first, so the reason reported reflects the close alone.
    errno = 0;
    const int iStatus = stNC_.Close();
    return FailedWithStatusReason(iStatus, errno, stMessage);
}
