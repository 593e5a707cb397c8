// The netCDF step layer of the readers (SELA_INPUT), the working-copy writers
// (SELA_INPUT_PERT) and the driver's result collection (SELA_PERT_RESULTS).
// A step looks an item up, checks the variable's type and shape, reads or
// writes it and adds up the statuses of its calls; a step whose sum is not 0
// prints its failure message with that sum, followed by the line naming the
// file when its path is known, and reports "failed", and the caller returns
// 1. A later call of a step is made only while the sum is 0.
#pragma once

#include <netcdf.h>

#include <cstddef>
#include <initializer_list>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "SELA_NCDF_GUARD.h"

// Kinds of type a variable may be required to be of.
enum class NcKind { Numeric, Char, String };

// The form a variable must have before a step reads or writes it: a type of
// a kind or one exact type, and dimensions that are exactly the given ids (in
// order), or a rank whose last dimension, when one is given, is the given id,
// or any dimensions whose lengths multiply to 1 (one value). A variable of
// another type fails with NC_EBADTYPE (-45), one of other dimensions with
// NC_EBADDIM (-46), one of another number of values with NC_EEDGE (-57).
class NcVarRule {
public:
    // No check: the read or write itself decides.
    static NcVarRule Unchecked() { return NcVarRule(); }
    static NcVarRule Of(NcKind eKind)
    {
        NcVarRule stRule;
        stRule.bKind_ = true;
        stRule.eKind_ = eKind;
        return stRule;
    }
    static NcVarRule Of(nc_type iType)
    {
        NcVarRule stRule;
        stRule.iType_ = iType;
        return stRule;
    }

    NcVarRule Dims(std::vector<int> vDims) const
    {
        NcVarRule stRule = *this;
        stRule.eShape_ = Shape::Dims;
        stRule.vDims_ = std::move(vDims);
        return stRule;
    }

    // iLast_Dim < 0: any last dimension.
    NcVarRule Rank(int iRank, int iLast_Dim = -1) const
    {
        NcVarRule stRule = *this;
        stRule.eShape_ = Shape::Rank;
        stRule.iRank_ = iRank;
        stRule.iLast_Dim_ = iLast_Dim;
        return stRule;
    }

    NcVarRule OneValue() const
    {
        NcVarRule stRule = *this;
        stRule.eShape_ = Shape::One_Value;
        return stRule;
    }

    // Status of the check of variable iVar_id: the library's status of an
    // inquiry that fails, or one of the three above.
    int Check(int iNC_id, int iVar_id) const;

private:
    enum class Shape { Any, Dims, Rank, One_Value };

    NcVarRule() = default;

    bool TypeFits(nc_type iType) const;

    bool bKind_ = false;            // a kind is required
    NcKind eKind_ = NcKind::Numeric;
    nc_type iType_ = NC_NAT;        // an exact type is required (not NC_NAT)
    Shape eShape_ = Shape::Any;
    std::vector<int> vDims_;
    int iRank_ = 0;
    int iLast_Dim_ = -1;
};

// Whether iType is one of the numeric external types.
bool SELA_NCDF_IS_NUMERIC(nc_type iType);

// Reads a numeric attribute of exactly one value, converted by the library's
// typed read into T (int or double). The library's status (NC_ENOTATT when
// absent), NC_EBADTYPE or NC_EEDGE.
template <typename T>
int SELA_NCDF_GET_ONE_ATT(int iNC_id, int iVar_id, const char *pcName, T *pValue)
{
    nc_type iType = NC_NAT;
    std::size_t iLength = 0;
    const int iStatus = nc_inq_att(iNC_id, iVar_id, pcName, &iType, &iLength);
    if (iStatus != NC_NOERR) return iStatus;
    if (!SELA_NCDF_IS_NUMERIC(iType)) return NC_EBADTYPE;
    if (iLength != 1) return NC_EEDGE;
    if constexpr (std::is_same_v<T, int>)
        return nc_get_att_int(iNC_id, iVar_id, pcName, pValue);
    else
        return nc_get_att_double(iNC_id, iVar_id, pcName, pValue);
}

// Reads the attribute pcAtt of the variable iVar_id as text into *psText:
// a char attribute (up to its first NUL) or a string attribute of one value.
// *pbText is false (and *psText empty) when it is of another type. The
// library's status (NC_ENOTATT when absent).
int SELA_NCDF_GET_TEXT_ATT(int iNC_id, int iVar_id, const char *pcAtt, std::string *psText, bool *pbText);

// Whether the signed integer variable iVar_id holds unsigned values by its
// attribute _Unsigned (the convention of classic files for unsigned counts):
// *piBits is the width of its type (8, 16, 32 or 64) when the attribute says
// "true" (in any case) on a byte, short, int or int64, so that a value read
// negative stands for itself + 2^bits; 0 when the values are as the type
// says (no attribute, "false", or a type of no sign to change). The
// library's status; NC_EBADTYPE for an attribute other than one text "true"
// or "false" (SELA_NCDF_GET_TEXT_ATT).
int SELA_NCDF_UNSIGNED_BITS(int iNC_id, int iVar_id, int *piBits);

// dValue read from a variable of SELA_NCDF_UNSIGNED_BITS iBits: itself +
// 2^iBits when it is negative and iBits > 0 (exact for up to 32 bits, as a
// read of the unsigned type into a double is beyond them).
double SELA_NCDF_AS_UNSIGNED(double dValue, int iBits);

// Looks the dimension pcName up and reads its length into *piLength (its id
// into *piDim_id when given): the summed status.
int SELA_NCDF_DIM_LENGTH(int iNC_id, const char *pcName, std::size_t *piLength, int *piDim_id = nullptr);

// Looks the variable pcName up into *piVar_id, checks it against stRule and
// then reads or writes it with fAccess(variable id), which returns the status
// (or sum) of its own calls: the summed status. fAccess is not called when
// the look-up or the check fails.
template <typename Access>
int SELA_NCDF_VAR_STATUS(int iNC_id, const char *pcName, const NcVarRule &stRule, int *piVar_id, Access fAccess)
{
    int iStatus = nc_inq_varid(iNC_id, pcName, piVar_id);
    if (iStatus != NC_NOERR) return iStatus;
    iStatus += stRule.Check(iNC_id, *piVar_id);
    if (iStatus != NC_NOERR) return iStatus;
    return iStatus + fAccess(*piVar_id);
}

// Reads the block of a numeric variable that starts at piStart and spans
// piCount values along each dimension (the whole variable when they are its
// lengths), converted by the library's typed read into T (int or double).
// The library's status.
template <typename T>
int SELA_NCDF_GET_BLOCK(int iNC_id, int iVar_id, const std::size_t *piStart, const std::size_t *piCount, T *pValues)
{
    if constexpr (std::is_same_v<T, int>)
        return nc_get_vara_int(iNC_id, iVar_id, piStart, piCount, pValues);
    else
        return nc_get_vara_double(iNC_id, iVar_id, piStart, piCount, pValues);
}

// Reads element iIndex of a numeric variable of one dimension, as
// SELA_NCDF_GET_BLOCK. The library's status.
template <typename T>
int SELA_NCDF_GET_ONE_VALUE(int iNC_id, int iVar_id, std::size_t iIndex, T *pValue)
{
    const std::size_t iStart[1] = {iIndex};
    const std::size_t iCount[1] = {1};
    return SELA_NCDF_GET_BLOCK(iNC_id, iVar_id, iStart, iCount, pValue);
}

// Reads element iIndex of a string variable into *pcText (a null string
// gives an empty text); *pcText is left alone on failure. The library's
// status.
int SELA_NCDF_GET_ONE_STRING(int iNC_id, int iVar_id, std::size_t iIndex, std::string *pcText);

// Reads every value of a string variable, in storage order, into *pvTexts (a
// null string gives an empty text), sized from the variable's own
// dimensions; the library's strings are freed whatever the status.
// *pvTexts is left alone on failure. The library's status (NC_ENOMEM when
// the number of values overflows).
int SELA_NCDF_GET_ALL_STRINGS(int iNC_id, int iVar_id, std::vector<std::string> *pvTexts);

// The failure message of a step, formed only when the step fails: a text
// (a literal or a string, which must outlive the step call), or a prefix, an
// item and a suffix to join. Converts implicitly, so a step takes a literal
// or a string where it took a string.
class NcMessage {
public:
    NcMessage(const char *pcText) : pcPrefix_(pcText) {}
    NcMessage(const std::string &sText) : psText_(&sText) {}
    // A string made for the call is kept (moved, not copied).
    NcMessage(std::string &&sText) : sOwned_(std::move(sText)), psText_(&sOwned_) {}
    NcMessage(const char *pcPrefix, const char *pcItem, const char *pcSuffix)
        : pcPrefix_(pcPrefix), pcItem_(pcItem), pcSuffix_(pcSuffix)
    {
    }
    NcMessage(const NcMessage &) = delete;
    NcMessage &operator=(const NcMessage &) = delete;

    std::string Text() const;

private:
    std::string sOwned_;
    const std::string *psText_ = nullptr;
    const char *pcPrefix_ = "";
    const char *pcItem_ = "";
    const char *pcSuffix_ = "";
};

// A failed step kept to be reported later (Report() prints it as the step
// would have). iStatus is the step's summed status (0: no step failed) and
// sMessage its line. bWith_Status false: a refusal of the system's own (a
// size beyond its limit, memory that cannot be had), whose line names the
// file itself and is printed without the status. sFile_Path, when not empty,
// is the path of the dataset the failed step worked on (opened or adopted by
// the steps) and sFile_Reason the reason of the line that follows:
// "File <sFile_Path>: <sFile_Reason>".
struct NcFailure {
    int iStatus = NC_NOERR;
    std::string sMessage;
    bool bWith_Status = true;
    std::string sFile_Path;
    std::string sFile_Reason;
};

// A length read from a file, named for the lines that refuse it.
struct NcLength {
    const char *pcName;
    std::size_t iLength;
};

// *piProduct = the product of the lengths; false when it does not fit a
// size_t.
bool SELA_SIZE_PRODUCT(std::initializer_list<std::size_t> lFactors, std::size_t *piProduct);

// The line of a read that cannot get the memory it needs: "Not enough memory
// to read the NetCDF file <cPath>: <name> <length>, ..." with the lengths
// that size its buffers.
std::string SELA_NCDF_MEMORY_MESSAGE(const std::string &cPath, std::initializer_list<NcLength> lLengths);

// The steps of one routine on the one dataset it holds (closed when the
// steps go out of scope unless closed or handed on before): each step prints
// its failure line (routine column cRoutine), then the line naming the file
// when the steps know its path, and returns true when it failed.
// Steps made with a kept failure (pstKept) print nothing: a failed step
// stores its message and status there, for Report() to print them later, as
// often as the readers of the steps' results need.
class NcSteps {
public:
    explicit NcSteps(std::string cRoutine, NcFailure *pstKept = nullptr)
        : cRoutine_(std::move(cRoutine)), pstKept_(pstKept)
    {
    }
    // Steps on a dataset open on cPath elsewhere (held by the caller), whose
    // failures name that file.
    NcSteps(std::string cRoutine, NcFailure *pstKept, std::string cPath)
        : cRoutine_(std::move(cRoutine)), pstKept_(pstKept), cPath_(std::move(cPath))
    {
    }

    // The dataset's id while it is open.
    int Id() const { return stNC_.Id(); }

    // The dataset, to hand it on (by move) after the last step.
    NcDataset &Dataset() { return stNC_; }

    // Prints (or keeps) the message with iStatus when iStatus is not 0; true
    // then. When the path of the dataset is known (opened, adopted or given
    // to the steps), the line is followed by "File <path>: <reason>" with
    // the library's text of iStatus and the status.
    bool Failed(int iStatus, const NcMessage &stMessage) const
    {
        return FailedWithStatusReason(iStatus, 0, stMessage);
    }

    // Prints (or keeps) sMessage, a refusal of the system's own, as a line
    // without a status; iStatus is the status kept with it (never 0). When
    // sReason is not empty and the path of the dataset is known, the line is
    // followed by "File <path>: <sReason>". True.
    bool Refused(int iStatus, const std::string &sMessage, const std::string &sReason = {}) const;

    // Prints a kept failure, as its step would have; true when it is one.
    bool Report(const NcFailure &stFailure) const;

    // Opens cPath with iMode (NC_NOWRITE or NC_WRITE); on failure "Problem in
    // the opening of the NetCDF file " and the open's status, followed by the
    // line that names the file: "File <cPath>: <reason>"
    // (SELA_REPORT_PRINT_FILE_REASON); for an open for writing that the
    // library refuses with a status of its own while the file cannot be
    // written, the system's reason ("Permission denied").
    bool OpenFailed(const std::string &cPath, int iMode);

    // Takes over the dataset stNC, open on cPath, from other steps.
    void Adopt(NcDataset stNC, const std::string &cPath)
    {
        stNC_ = std::move(stNC);
        cPath_ = cPath;
    }

    // The path of the dataset opened (for the lines that name the file).
    const std::string &Path() const { return cPath_; }

    // A length read from the file checked against its limit: beyond it,
    // "The dimension <name> of the NetCDF file <path> is <length>, beyond
    // the limit of <iLimit>" (a refusal, kept with NC_EDIMSIZE); true then.
    bool LengthFailed(const NcLength &stLength, std::size_t iLimit) const;

    // The product of lengths that sizes a buffer checked against iLimit
    // values, an overflow counting as beyond it: "The dimensions <a> (<n>) x
    // <b> (<m>) of the NetCDF file <path> are beyond the limit of <iLimit>
    // values" (a refusal, kept with NC_EDIMSIZE); true then.
    bool ProductFailed(std::initializer_list<NcLength> lLengths, std::size_t iLimit) const;

    // Closes the dataset; on failure the message (the readers' or the writers'
    // closing text) and the close's status, followed by the line that names
    // the file when its path is known (opened or adopted by these steps).
    bool CloseFailed(const NcMessage &stMessage);

    // A dimension step (SELA_NCDF_DIM_LENGTH).
    bool DimFailed(const char *pcName, std::size_t *piLength, const NcMessage &stMessage,
                   int *piDim_id = nullptr) const
    {
        return Failed(SELA_NCDF_DIM_LENGTH(Id(), pcName, piLength, piDim_id), stMessage);
    }

    // A variable step (SELA_NCDF_VAR_STATUS); *piVar_id, when given, keeps
    // the variable's id for a later step on its attributes.
    template <typename Access>
    bool VarFailed(const char *pcName, const NcVarRule &stRule, const NcMessage &stMessage, Access fAccess,
                   int *piVar_id = nullptr) const
    {
        int iVar_id = -1;
        return Failed(SELA_NCDF_VAR_STATUS(Id(), pcName, stRule, piVar_id ? piVar_id : &iVar_id, fAccess), stMessage);
    }

    // Failed(), with the line naming the file saying sReason (a refusal for
    // what the file holds) instead of the status's text, printed or kept
    // with the failure.
    bool FailedWithReason(int iStatus, const NcMessage &stMessage, const std::string &sReason) const;

    // Refuses the variable iVar_id (pcName) when the file packs it (a
    // scale_factor or an add_offset) while the reader uses its values as
    // stored: the step fails with stMessage and NC_EBADTYPE, followed by the
    // line naming the file and the packing; true then. A failed look-up of
    // an attribute fails the step with its status.
    bool PackedFailed(int iVar_id, const char *pcName, const NcMessage &stMessage) const;

    // SELA_NCDF_UNSIGNED_BITS of the variable iVar_id (pcName) as a step: an
    // _Unsigned the reader cannot take fails the step with stMessage and
    // NC_EBADTYPE, followed by the line naming the file and the attribute; a
    // failed look-up fails it with its status. True then.
    bool UnsignedFailed(int iVar_id, const char *pcName, const NcMessage &stMessage, int *piBits) const;

    // A variable step that only looks the variable up into *piVar_id and
    // checks it, for later writes.
    bool FindFailed(const char *pcName, const NcVarRule &stRule, const NcMessage &stMessage, int *piVar_id) const
    {
        return VarFailed(pcName, stRule, stMessage, [](int) { return NC_NOERR; }, piVar_id);
    }

private:
    // Failed(), the line naming the file giving the reason of iStatus (the
    // system's reason iErrno for a status of 0, as after an open).
    bool FailedWithStatusReason(int iStatus, int iErrno, const NcMessage &stMessage) const;

    // Keeps stFailure when the steps keep their failure, else prints the
    // step's line (with iStatus when bWith_Status), then the line naming the
    // file when sFile_Path is not empty. True.
    bool Fail(const NcFailure &stFailure) const;

    std::string cRoutine_;
    NcFailure *pstKept_;
    NcDataset stNC_;
    std::string cPath_;
};
