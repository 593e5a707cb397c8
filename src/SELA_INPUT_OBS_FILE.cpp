// The lunar observation file record: the time and position reads, and every
// step of the channel reader that does not depend on the channel, the file
// held open for the channels' imagettes.
#include "SELA_INPUT_OBS_FILE.h"

#include <netcdf.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "SELA_INPUT.h"
#include "SELA_INPUT_STEP.h"
#include "SELA_INPUT_UNITS.h"
#include "SELA_REPORT.h"
#include "SELA_const.h"
#include "misc.h"

namespace {

const char cRoutine_Rolo[] = "SELA_INPUT_READ_ROLO_INPUTS";

// Refuses a date variable iVar_id of a type that cannot hold every whole
// second since 1970 up to now exactly (a float rounds it to 128 s, a byte or
// a short cannot reach it): the step fails with stMessage and NC_EBADTYPE,
// followed by the line naming the file and what the reader needs; true then.
bool DateTypeFailed(const NcSteps &stStep, int iVar_id, const NcMessage &stMessage)
{
    nc_type iType = NC_NAT;
    if (stStep.Failed(nc_inq_vartype(stStep.Id(), iVar_id, &iType), stMessage)) return true;
    const char *pcType = nullptr;
    switch (iType) {
    case NC_FLOAT: pcType = "float"; break;
    case NC_BYTE: pcType = "byte"; break;
    case NC_UBYTE: pcType = "ubyte"; break;
    case NC_SHORT: pcType = "short"; break;
    case NC_USHORT: pcType = "ushort"; break;
    default: return false;
    }
    return stStep.FailedWithReason(NC_EBADTYPE, stMessage,
                                   std::string("date is ") + pcType +
                                       ": a time in seconds since 1970 needs double or a 32/64-bit integer");
}

// The values of a time or position variable in the reader's unit: an
// unsigned integer (a signed type marked _Unsigned) read as such, a negative
// value of N bits taken plus 2^N, then converted from the variable's units.
// A position cannot be unsigned: refused, as are units the reader cannot
// take (SELA_UNITS_FAILED). True on a failed step.
bool InReaderUnitFailed(const NcSteps &stStep, int iVar_id, const char *pcVar, SELA_UNIT eUnit,
                        const NcMessage &stMessage, double *pdValues, std::size_t n)
{
    int iBits = 0;
    if (stStep.UnsignedFailed(iVar_id, pcVar, stMessage, &iBits)) return true;
    if (iBits > 0 && eUnit == SELA_UNIT::Kilometres)
        return stStep.FailedWithReason(NC_EBADTYPE, stMessage,
                                       std::string("the variable ") + pcVar +
                                           " is marked _Unsigned: a position has a sign, the reader needs a "
                                           "signed or floating-point type");
    SelaUnitConverter stConverter;
    if (SELA_UNITS_FAILED(stStep, iVar_id, pcVar, eUnit, false, stMessage, &stConverter)) return true;
    for (std::size_t k = 0; k < n; k++) {
        pdValues[k] = stConverter(SELA_NCDF_AS_UNSIGNED(pdValues[k], iBits));
    }
    return false;
}

// The time and position steps of SELA_INPUT_READ_ROLO_INPUTS on its open
// file; the record is filled only when every step succeeded.
bool RoloInputsFailed(const NcSteps &stStep, const std::string &pcNCDFImgt_Name, stROLO_INPUTS *pstROLO_INPUTS)
{
    const int iNC_id = stStep.Id();

    // Observation time: exactly one value. (The line names time_imgt for
    // the variable date: its text is kept as users know it.)
    // A packed time or position is refused: its values would be used raw.
    // Either is converted from its units, when it has any.
    double dDate = d_FillValue;
    int iVar_id = -1;
    const NcMessage stDate_Message = "Problem in the reading of the variable time_imgt from the NetCDF file ";
    if (stStep.VarFailed("date", NcVarRule::Of(NcKind::Numeric).OneValue(), stDate_Message,
                         [&](int iId) { return nc_get_var_double(iNC_id, iId, &dDate); }, &iVar_id) ||
        DateTypeFailed(stStep, iVar_id, stDate_Message) || stStep.PackedFailed(iVar_id, "date", stDate_Message) ||
        InReaderUnitFailed(stStep, iVar_id, "date", SELA_UNIT::Epoch_Seconds, stDate_Message, &dDate, 1))
        return true;

    // Satellite position: elements 0 to 2 of a one-dimensional variable.
    double dSat_Pos[3] = {d_FillValue, d_FillValue, d_FillValue};
    const NcMessage stPos_Message = "Problem in the reading of the variable sat_pos from the NetCDF file ";
    if (stStep.VarFailed("sat_pos", NcVarRule::Of(NcKind::Numeric).Rank(1), stPos_Message,
                         [&](int iId) {
                             const std::size_t iStart[1] = {0};
                             const std::size_t iCount[1] = {3};
                             return nc_get_vara_double(iNC_id, iId, iStart, iCount, dSat_Pos);
                         },
                         &iVar_id) ||
        stStep.PackedFailed(iVar_id, "sat_pos", stPos_Message) ||
        InReaderUnitFailed(stStep, iVar_id, "sat_pos", SELA_UNIT::Kilometres, stPos_Message, dSat_Pos, 3))
        return true;

    // Frame name. (The lines name the variable satref_strlen for the
    // dimension sat_ref_strlen, and satpos_ref for sat_pos_ref: their texts
    // are kept as users know them.)
    int iDim_Strlen = -1;
    std::size_t iStrlen = 0;
    if (stStep.DimFailed("sat_ref_strlen", &iStrlen,
                         "Problem in the reading of the variable satref_strlen from the NetCDF file ", &iDim_Strlen) ||
        stStep.LengthFailed({"sat_ref_strlen", iStrlen}, iMax_Name_Length))
        return true;
    std::vector<char> cRef_Frame(iStrlen + 1, '\0');
    if (stStep.VarFailed("sat_pos_ref", NcVarRule::Of(NcKind::Char).Dims({iDim_Strlen}),
                         "Problem in the reading of the variable satpos_ref from the NetCDF file ", [&](int iId) {
                             return iStrlen > 0 ? nc_get_var_text(iNC_id, iId, cRef_Frame.data()) : NC_NOERR;
                         }))
        return true;

    // Calendar text from the 14 characters before the last "_" of the name.
    const std::size_t iLast = pcNCDFImgt_Name.rfind('_');
    if (iLast == std::string::npos || iLast < 14) {
        SELA_REPORT_PRINT_MESSAGE(cRoutine_Rolo, "The lunar observation file name has no YYYYMMDDhhmmss_ time: " +
                                                     pcNCDFImgt_Name);
        return true;
    }
    const std::string cTime = pcNCDFImgt_Name.substr(iLast - 14, 14);
    const std::string cCalend = cTime.substr(0, 4) + "-" + cTime.substr(4, 2) + "-" + cTime.substr(6, 2) + "T" +
                                cTime.substr(8, 2) + ":" + cTime.substr(10, 2) + ":" + cTime.substr(12, 2);

    pstROLO_INPUTS->dEpoch_Time = dDate;
    pstROLO_INPUTS->pcEpoch_Calend = cCalend;
    pstROLO_INPUTS->dX_Sat = dSat_Pos[0];
    pstROLO_INPUTS->dY_Sat = dSat_Pos[1];
    pstROLO_INPUTS->dZ_Sat = dSat_Pos[2];
    pstROLO_INPUTS->pcRef_Frame = cRef_Frame.data();
    return false;
}

}  // namespace

int SELA_INPUT_READ_ROLO_INPUTS(const std::string &pcNCDFImgt_Name, stROLO_INPUTS *pstROLO_INPUTS)
{
    NcSteps stStep(cRoutine_Rolo);
    if (stStep.OpenFailed(std::string(cDirectory_SELA_data) + pcNCDFImgt_Name, NC_NOWRITE)) return 1;
    if (RoloInputsFailed(stStep, pcNCDFImgt_Name, pstROLO_INPUTS)) return 1;
    if (stStep.CloseFailed("Problem in closing of the NetCDF file ")) return 1;
    return 0;
}

namespace {

// The name of the type iType of the file iNC_id ("string", "double", ...).
std::string TypeName(int iNC_id, nc_type iType)
{
    char cName[NC_MAX_NAME + 1] = {};
    if (nc_inq_type(iNC_id, iType, cName, nullptr) != NC_NOERR) return "of type " + std::to_string(iType);
    return cName;
}

// Reads the optional attribute pcAtt ("scale_factor" or "add_offset") of
// the variable pcVar into *pdValue: *pbPresent is true when it is there
// (status 0) and false when it is absent (-43). Any other status fails the
// step with "Problem in the reading of the variable <pcVar> <pcAtt>
// attribute from the NetCDF file " and that status; an attribute of other
// than one number is followed by the line naming the file and what it holds
// against what the reader needs.
bool OptionalAttFailed(const NcSteps &stStep, int iVar_id, const char *pcVar, const char *pcAtt, double *pdValue,
                       bool *pbPresent)
{
    const int iStatus = SELA_NCDF_GET_ONE_ATT(stStep.Id(), iVar_id, pcAtt, pdValue);
    *pbPresent = iStatus == NC_NOERR;
    if (iStatus == NC_NOERR || iStatus == NC_ENOTATT) return false;
    const std::string sMessage =
        std::string("Problem in the reading of the variable ") + pcVar + " " + pcAtt + " attribute from the NetCDF file ";
    nc_type iType = NC_NAT;
    std::size_t iLength = 0;
    if ((iStatus != NC_EBADTYPE && iStatus != NC_EEDGE) ||
        nc_inq_att(stStep.Id(), iVar_id, pcAtt, &iType, &iLength) != NC_NOERR)
        return stStep.Failed(iStatus, sMessage);
    const std::string sAtt = std::string("the attribute ") + pcAtt + " of " + pcVar;
    return stStep.FailedWithReason(
        iStatus, sMessage,
        iStatus == NC_EBADTYPE ? sAtt + " is " + TypeName(stStep.Id(), iType) + ": the reader needs one number"
                               : string_printf("%s holds %zu values: the reader needs one", sAtt.c_str(), iLength));
}

// Whether the attribute pcAtt of the variable iVar_id holds -999 or NaN and
// nothing else (a NaN marks what the reader's own rule takes for missing: a
// value that is not a finite number): *pbPresent tells whether it is there,
// and pstDecode notes each of the two it holds. The library's status of the
// look-up or read (0 when absent).
int AttIsFillValue(int iNC_id, int iVar_id, const char *pcAtt, bool *pbPresent, bool *pbFill,
                   stSELA_OBS_DECODE *pstDecode)
{
    nc_type iType = NC_NAT;
    std::size_t iLength = 0;
    int iStatus = nc_inq_att(iNC_id, iVar_id, pcAtt, &iType, &iLength);
    *pbPresent = iStatus == NC_NOERR;
    *pbFill = false;
    if (iStatus == NC_ENOTATT) return NC_NOERR;
    if (iStatus != NC_NOERR) return iStatus;
    if (!SELA_NCDF_IS_NUMERIC(iType) || iLength == 0) return NC_NOERR;
    std::vector<double> vValues(iLength);
    iStatus = nc_get_att_double(iNC_id, iVar_id, pcAtt, vValues.data());
    if (iStatus != NC_NOERR) return iStatus;
    *pbFill = std::all_of(vValues.begin(), vValues.end(), [](double d) { return d == d_FillValue || std::isnan(d); });
    if (!*pbFill) return NC_NOERR;
    for (const double d : vValues) (std::isnan(d) ? pstDecode->bFill_NaN : pstDecode->bFill_999) = true;
    return NC_NOERR;
}

// Refuses a variable the channel reader reads that the file encodes
// otherwise than the format says, at the variable's step: packed (a
// scale_factor or an add_offset) when bPacked_Format is false (the format
// packs only dc_obs, dc_obs_offset and dc_obs_imgt), missing values
// marked by a _FillValue or a missing_value other than -999 or NaN (the
// marks the reader knows), or an _Unsigned other than "true" or "false".
// Its values would be used raw: the step fails with its line and
// NC_EBADTYPE, followed by the line naming the file and the attribute. A
// failed look-up of an attribute fails the step with its status. Otherwise
// *pstDecode says how the variable's values are decoded.
bool EncodingFailed(const NcSteps &stStep, int iVar_id, const char *pcVar, const char *pcItem, bool bPacked_Format,
                    stSELA_OBS_DECODE *pstDecode)
{
    const NcMessage stMessage = SELA_INPUT_OBS_VAR_MESSAGE(pcItem);
    *pstDecode = stSELA_OBS_DECODE{};
    if (!bPacked_Format && stStep.PackedFailed(iVar_id, pcVar, stMessage)) return true;
    for (const char *pcAtt : {"_FillValue", "missing_value"}) {
        bool bPresent = false, bFill = false;
        if (stStep.Failed(AttIsFillValue(stStep.Id(), iVar_id, pcAtt, &bPresent, &bFill, pstDecode), stMessage))
            return true;
        if (bPresent && !bFill)
            return stStep.FailedWithReason(NC_EBADTYPE, stMessage,
                                           std::string("the variable ") + pcVar + " marks missing values by its " +
                                               pcAtt + ", not by -999 as the reader does: not read");
    }
    return stStep.UnsignedFailed(iVar_id, pcVar, stMessage, &pstDecode->iUnsigned_Bits);
}

// The values of a per-channel variable that the record keeps as ints (a
// count, a threshold), read as doubles and decoded (vRead, with the
// statuses of a read channel by channel in pstValues->viStatus), into
// pstValues: a value beyond an int's range fails its channel alone with
// NC_ERANGE, as a read into an int does. A value that is not whole (a
// fraction, or a NaN the variable does not mark as missing) would be
// truncated: the step fails with its line and NC_EBADTYPE, followed by the
// line naming the file, the variable and the value; true then.
bool IntValuesFailed(const NcSteps &stStep, const char *pcName, const char *pcItem, const std::vector<double> &vRead,
                     stSELA_OBS_VALUES<int> *pstValues)
{
    const std::size_t iChans = vRead.size();
    std::vector<int> &vValues = pstValues->vValues;
    std::vector<int> &viStatus = pstValues->viStatus;
    for (std::size_t c = 0; c < iChans; c++) {
        if (!viStatus.empty() && viStatus[c] != NC_NOERR) continue;
        const double d = vRead[c];
        const bool bIn_Range = d >= -2147483648.0 && d < 2147483648.0;
        if (bIn_Range && d == std::trunc(d)) {
            vValues[c] = static_cast<int>(d);
            continue;
        }
        if (!bIn_Range && !std::isnan(d)) {
            if (viStatus.empty()) viStatus.assign(iChans, NC_NOERR);
            viStatus[c] = NC_ERANGE;
            vValues[c] = i_FillValue;
            continue;
        }
        return stStep.FailedWithReason(NC_EBADTYPE, SELA_INPUT_OBS_VAR_MESSAGE(pcItem),
                                       string_printf("the variable %s holds %.17g, where the reader needs whole "
                                                     "numbers: not read",
                                                     pcName, d));
    }
    return false;
}

// The step of a per-channel numeric variable (dimension "chan"), pcItem
// naming it in the failure line: look-up, check, one read of all its values
// as doubles (which hold every value of the integer types up to 32 bits
// exactly, and a floating-point value as stored), its encoding, and the
// values decoded into T (IntValuesFailed for ints). When that read fails,
// each channel's value is read alone, so that each channel meets the status
// of its own read, as the channel reader gives it.
template <typename T>
bool ChanValuesFailed(const NcSteps &stStep, stSELA_OBS_FILE *pstFile, const char *pcName, const char *pcItem,
                      int iDim_Chan, stSELA_OBS_VALUES<T> *pstValues, int *piVar_id, bool bPacked_Format = false)
{
    const std::size_t iChans = pstFile->iChans;
    std::vector<double> vRead(iChans, 0.0);
    pstValues->vValues.assign(iChans, T{});
    pstValues->viStatus.clear();
    stSELA_OBS_DECODE stDecode;
    if (stStep.VarFailed(
            pcName, NcVarRule::Of(NcKind::Numeric).Dims({iDim_Chan}), SELA_INPUT_OBS_VAR_MESSAGE(pcItem),
            [&](int iId) {
                const std::size_t iStart[1] = {0};
                const std::size_t iCount[1] = {iChans};
                if (iChans == 0 || SELA_NCDF_GET_BLOCK(stStep.Id(), iId, iStart, iCount, vRead.data()) == NC_NOERR)
                    return NC_NOERR;
                pstValues->viStatus.assign(iChans, NC_NOERR);
                for (std::size_t c = 0; c < iChans; c++)
                    pstValues->viStatus[c] = SELA_NCDF_GET_ONE_VALUE(stStep.Id(), iId, c, &vRead[c]);
                return NC_NOERR;
            },
            piVar_id) ||
        EncodingFailed(stStep, *piVar_id, pcName, pcItem, bPacked_Format, &stDecode))
        return true;
    for (double &d : vRead) d = SELA_INPUT_OBS_DECODED(stDecode, d);
    if constexpr (std::is_same_v<T, int>) {
        return IntValuesFailed(stStep, pcName, pcItem, vRead, pstValues);
    } else {
        std::copy(vRead.begin(), vRead.end(), pstValues->vValues.begin());
        return false;
    }
}

// The two optional packing attributes of a variable, each its own step.
bool PackingFailed(const NcSteps &stStep, int iVar_id, const char *pcVar, stSELA_OBS_PACKING *pstPacking,
                   SELA_OBS_STEP *peStep, SELA_OBS_STEP eScale, SELA_OBS_STEP eOffset)
{
    *peStep = eScale;
    if (OptionalAttFailed(stStep, iVar_id, pcVar, "scale_factor", &pstPacking->dScale_Factor, &pstPacking->bScale))
        return true;
    *peStep = eOffset;
    return OptionalAttFailed(stStep, iVar_id, pcVar, "add_offset", &pstPacking->dAdd_Offset, &pstPacking->bOffset);
}

// What the reader needs of a variable it reads: a type of kind eKind
// (numeric or char) and the dimensions named in pcDims, "(a, b)".
struct ObsVarForm {
    const char *pcVar;
    NcKind eKind;
    const char *pcDims;
};

constexpr ObsVarForm stNames_Form{"channel_name", NcKind::Char, "(chan, chan_strlen)"};
constexpr ObsVarForm stRad_Form{"rad_obs_imgt", NcKind::Numeric, "(row, col, chan)"};
constexpr ObsVarForm stDC_Imgt_Form{"dc_obs_imgt", NcKind::Numeric, "(row, col, chan)"};

// The dimensions of the variable iVar_id by name, "(a, b)"; empty when the
// library cannot say.
std::string DimNames(int iNC_id, int iVar_id)
{
    int iNdims = 0;
    if (nc_inq_varndims(iNC_id, iVar_id, &iNdims) != NC_NOERR) return {};
    std::vector<int> vDims(static_cast<std::size_t>(iNdims) + 1);
    if (nc_inq_vardimid(iNC_id, iVar_id, vDims.data()) != NC_NOERR) return {};
    std::string sDims = "(";
    for (int k = 0; k < iNdims; k++) {
        char cName[NC_MAX_NAME + 1] = {};
        if (nc_inq_dimname(iNC_id, vDims[static_cast<std::size_t>(k)], cName) != NC_NOERR) return {};
        sDims += (k > 0 ? ", " : "") + std::string(cName);
    }
    return sDims + ")";
}

// The reason of the line naming the file when the variable of stForm is
// there with another type or other dimensions than the reader needs: "the
// variable <v> is <type>: the reader needs <kind> <dims>", or "the variable
// <v> has dimensions <dims>: the reader needs <dims>". Empty when it is not
// there, has that form, or the library cannot say.
std::string FormReason(int iNC_id, const ObsVarForm &stForm)
{
    int iVar_id = -1;
    nc_type iType = NC_NAT;
    if (nc_inq_varid(iNC_id, stForm.pcVar, &iVar_id) != NC_NOERR ||
        nc_inq_vartype(iNC_id, iVar_id, &iType) != NC_NOERR)
        return {};
    const std::string sVar = std::string("the variable ") + stForm.pcVar;
    const bool bChar = stForm.eKind == NcKind::Char;
    if (bChar ? iType != NC_CHAR : !SELA_NCDF_IS_NUMERIC(iType))
        return sVar + " is " + TypeName(iNC_id, iType) + ": the reader needs " + (bChar ? "char " : "a number type ") +
               stForm.pcDims;
    const std::string sDims = DimNames(iNC_id, iVar_id);
    if (sDims.empty() || sDims == stForm.pcDims) return {};
    return sVar + " has dimensions " + sDims + ": the reader needs " + stForm.pcDims;
}

// Fails the step with iStatus and stMessage (false when iStatus is 0). A
// type or dimension the file lacks (-45, -46) is followed, when the variable
// of stForm shows what the file holds instead, by the line naming the file
// with FormReason, else by the library's text of iStatus.
bool FormFailed(const NcSteps &stStep, int iStatus, const NcMessage &stMessage, const ObsVarForm &stForm)
{
    if (iStatus != NC_EBADTYPE && iStatus != NC_EBADDIM) return stStep.Failed(iStatus, stMessage);
    const std::string sReason = FormReason(stStep.Id(), stForm);
    return sReason.empty() ? stStep.Failed(iStatus, stMessage) : stStep.FailedWithReason(iStatus, stMessage, sReason);
}

// A variable step (SELA_NCDF_VAR_STATUS) on the variable of stForm, checked
// against stRule, failed by FormFailed.
template <typename Access>
bool ObsVarFailed(const NcSteps &stStep, const ObsVarForm &stForm, const NcVarRule &stRule,
                  const NcMessage &stMessage, Access fAccess, int *piVar_id)
{
    return FormFailed(stStep, SELA_NCDF_VAR_STATUS(stStep.Id(), stForm.pcVar, stRule, piVar_id, fAccess), stMessage,
                      stForm);
}

// A dimension step of the observation file: look-up, length, and the length
// against its limit; a dimension the file lacks is failed by FormFailed for
// stUser, the variable the reader reads along it. *piLength is set only
// when the step succeeds.
bool ObsDimFailed(const NcSteps &stStep, const char *pcName, std::size_t iLimit, const ObsVarForm &stUser,
                  std::size_t *piLength, int *piDim_id)
{
    std::size_t iLength = 0;
    if (FormFailed(stStep, SELA_NCDF_DIM_LENGTH(stStep.Id(), pcName, &iLength, piDim_id),
                   NcMessage("Problem in the reading of the dimension ", pcName, " from the NetCDF file "), stUser) ||
        stStep.LengthFailed({pcName, iLength}, iLimit))
        return true;
    *piLength = iLength;
    return false;
}

// The ids of the observation file's dimensions.
struct ObsDimIds {
    int iStrlen = -1, iChan = -1, iCol = -1, iRow = -1;
};

// The dimensions of the observation file, each refused beyond its limit at
// its own step (the sides' limits keep every product of them far inside a
// size_t): "chan_strlen" into *piStrlen, "chan", "col" and "row" into the
// record, their ids into *pstDims.
bool ObsDimsFailed(const NcSteps &stStep, stSELA_OBS_FILE *pstFile, SELA_OBS_STEP *peStep, std::size_t *piStrlen,
                   ObsDimIds *pstDims)
{
    using Step = SELA_OBS_STEP;
    stSELA_OBS_FILE &f = *pstFile;
    *peStep = Step::Dim_Strlen;
    if (ObsDimFailed(stStep, "chan_strlen", iMax_Name_Length, stNames_Form, piStrlen, &pstDims->iStrlen))
        return true;
    *peStep = Step::Dim_Chan;
    if (ObsDimFailed(stStep, "chan", iMax_Channels, stNames_Form, &f.iChans, &pstDims->iChan)) return true;
    *peStep = Step::Dim_Col;
    if (ObsDimFailed(stStep, "col", iMax_Imagette_Side, stRad_Form, &f.iCols, &pstDims->iCol)) return true;
    *peStep = Step::Dim_Row;
    return ObsDimFailed(stStep, "row", iMax_Imagette_Side, stRad_Form, &f.iRows, &pstDims->iRow);
}

// The channel name a row of channel_name of iStrlen characters holds:
// without the blanks and NULs before it, up to the NUL that ends it, and
// without the blanks after it (writers pad names either way).
std::string RowName(const char *pcRow, std::size_t iStrlen)
{
    std::string_view sRow(pcRow, iStrlen);
    const std::size_t iFirst = sRow.find_first_not_of(std::string_view(" \0", 2));
    if (iFirst == std::string_view::npos) return {};
    sRow.remove_prefix(iFirst);
    sRow = sRow.substr(0, sRow.find('\0'));
    return std::string(sRow.substr(0, sRow.find_last_not_of(' ') + 1));
}

// The channel names into the record, row i at i * chan_strlen, each as
// RowName gives it.
bool ChanNamesFailed(const NcSteps &stStep, stSELA_OBS_FILE *pstFile, std::size_t iStrlen, const ObsDimIds &stDims)
{
    stSELA_OBS_FILE &f = *pstFile;
    const std::size_t iChans = f.iChans;
    if (stStep.ProductFailed({{"chan", iChans}, {"chan_strlen", iStrlen}}, iMax_Name_Block)) return true;
    std::vector<char> cChan_Names(iChans * iStrlen + 1, '\0');
    int iVar_id = -1;
    if (ObsVarFailed(stStep, stNames_Form, NcVarRule::Of(NcKind::Char).Dims({stDims.iChan, stDims.iStrlen}),
                     "Problem in the reading of the variable channel_name from the NetCDF file ",
                     [&](int iId) {
                         return iChans * iStrlen > 0 ? nc_get_var_text(stStep.Id(), iId, cChan_Names.data())
                                                     : NC_NOERR;
                     },
                     &iVar_id))
        return true;
    f.vChan_Names.assign(iChans, std::string());
    for (std::size_t i = 0; i < iChans; i++) f.vChan_Names[i] = RowName(cChan_Names.data() + i * iStrlen, iStrlen);
    return false;
}

// The per-channel variables, each read whole, with the packing attributes
// of dc_obs and dc_obs_offset, in the reader's order.
bool ChanVariablesFailed(const NcSteps &stStep, stSELA_OBS_FILE *pstFile, SELA_OBS_STEP *peStep, int iDim_Chan)
{
    using Step = SELA_OBS_STEP;
    stSELA_OBS_FILE &f = *pstFile;
    // The variable's id stays in iVar_id for its attributes.
    int iVar_id = -1;
    *peStep = Step::Irr;
    if (ChanValuesFailed(stStep, pstFile, "irr_obs", "irr_obs", iDim_Chan, &f.stIrr, &iVar_id)) return true;
    *peStep = Step::DC;
    if (ChanValuesFailed(stStep, pstFile, "dc_obs", "dc_obs", iDim_Chan, &f.stDC, &iVar_id, true)) return true;
    if (PackingFailed(stStep, iVar_id, "dc_obs", &f.stDC_Packing, peStep, Step::DC_Scale, Step::DC_Offset))
        return true;
    *peStep = Step::DC_Off;
    if (ChanValuesFailed(stStep, pstFile, "dc_obs_offset", "dc_obs_offset", iDim_Chan, &f.stDC_Off, &iVar_id, true))
        return true;
    if (PackingFailed(stStep, iVar_id, "dc_obs_offset", &f.stDC_Off_Packing, peStep, Step::DC_Off_Scale,
                      Step::DC_Off_Offset))
        return true;
    *peStep = Step::Pix_Num;
    if (ChanValuesFailed(stStep, pstFile, "moon_pix_num", "moon_pix_num", iDim_Chan, &f.stPix_Num, &iVar_id))
        return true;
    *peStep = Step::Pix_SA;
    if (ChanValuesFailed(stStep, pstFile, "pix_solid_ang", "pix_solid_ang", iDim_Chan, &f.stPix_SA, &iVar_id))
        return true;
    *peStep = Step::Oversamp;
    // The lines of the next two name oversamp_fa for ovrsamp_fa and
    // moon_mask_thld for moon_pix_thld: their texts are kept as users know
    // them.
    if (ChanValuesFailed(stStep, pstFile, "ovrsamp_fa", "oversamp_fa", iDim_Chan, &f.stOversamp, &iVar_id))
        return true;
    *peStep = Step::Thld;
    return ChanValuesFailed(stStep, pstFile, "moon_pix_thld", "moon_mask_thld", iDim_Chan, &f.stThld, &iVar_id);
}

// The imagette variables: look-up, check and encoding (their values are read
// later, channel by channel), the DC imagette's packing, and the chunks and
// groups the two are read in.
bool ImgtVariablesFailed(const NcSteps &stStep, stSELA_OBS_FILE *pstFile, SELA_OBS_STEP *peStep,
                         const ObsDimIds &stDims)
{
    using Step = SELA_OBS_STEP;
    stSELA_OBS_FILE &f = *pstFile;
    const std::size_t iChannel_Bytes = f.iRows * f.iCols * sizeof(double);
    f.iGroup_Chans =
        (iChannel_Bytes == 0) ? 1 : std::clamp<std::size_t>(f.iGroup_Budget / iChannel_Bytes, 1, f.iChans);
    const NcVarRule stImgt = NcVarRule::Of(NcKind::Numeric).Dims({stDims.iRow, stDims.iCol, stDims.iChan});
    *peStep = Step::Rad;
    const auto Found = [](int) { return NC_NOERR; };
    if (ObsVarFailed(stStep, stRad_Form, stImgt, SELA_INPUT_OBS_VAR_MESSAGE("rad_obs_imgt"), Found,
                     &f.stImgt_Rad.iVar_id) ||
        EncodingFailed(stStep, f.stImgt_Rad.iVar_id, "rad_obs_imgt", "rad_obs_imgt", false, &f.stImgt_Rad.stDecode) ||
        SELA_INPUT_OBS_IMGT_CHUNKS_FAILED(stStep, pstFile, &f.stImgt_Rad, false, "rad_obs_imgt"))
        return true;
    // From here on a channel reads its radiance imagette before it meets a
    // failed step: the file stays open.
    *peStep = Step::DC_Imgt;
    if (ObsVarFailed(stStep, stDC_Imgt_Form, stImgt, SELA_INPUT_OBS_VAR_MESSAGE("dc_obs_imgt"), Found,
                     &f.stImgt_DC.iVar_id) ||
        EncodingFailed(stStep, f.stImgt_DC.iVar_id, "dc_obs_imgt", "dc_obs_imgt", true, &f.stImgt_DC.stDecode))
        return true;
    if (PackingFailed(stStep, f.stImgt_DC.iVar_id, "dc_obs_imgt", &f.stDC_Imgt_Packing, peStep, Step::DC_Imgt_Scale,
                      Step::DC_Imgt_Offset))
        return true;
    *peStep = Step::Chunks;
    return SELA_INPUT_OBS_IMGT_CHUNKS_FAILED(stStep, pstFile, &f.stImgt_DC, true, "dc_obs_imgt");
}

// Every step of the channel reader after the open that does not depend on
// the channel, on the open dataset of stStep (which keeps its failure), in
// the reader's order; *peStep is the step under way, so the failed one on
// return true. The imagette variables are looked up and checked here; their
// values are read channel by channel (SELA_INPUT_OBS_READ_IMAGETTE).
bool ObsFileFailed(NcSteps &stStep, stSELA_OBS_FILE *pstFile, SELA_OBS_STEP *peStep)
{
    using Step = SELA_OBS_STEP;
    ObsDimIds stDims;
    std::size_t iStrlen = 0;
    if (ObsDimsFailed(stStep, pstFile, peStep, &iStrlen, &stDims)) return true;
    *peStep = Step::Chan_Names;
    if (ChanNamesFailed(stStep, pstFile, iStrlen, stDims)) return true;
    // A file without channels matches no channel: nothing after the names
    // is ever reached.
    if (pstFile->iChans > 0 && (ChanVariablesFailed(stStep, pstFile, peStep, stDims.iChan) ||
                                ImgtVariablesFailed(stStep, pstFile, peStep, stDims)))
        return true;
    *peStep = Step::None;
    return false;
}

// An imagette variable of a record as for a new file: nothing looked up,
// not chunked, one channel per group, no group read; its group's storage is
// kept.
template <typename T>
void ResetImgt(stSELA_OBS_IMGT<T> *pstImgt)
{
    std::vector<T> vGroup = std::move(pstImgt->vGroup);
    *pstImgt = stSELA_OBS_IMGT<T>{};
    pstImgt->vGroup = std::move(vGroup);
}

// Starts a record for a new file: the file held before closed, no step
// failed, no dimension read, no packing, and the imagette variables as for
// a new file (the buffers keep their storage), so that nothing of the file
// before decides how this one is read.
void ResetObsFile(stSELA_OBS_FILE *pstFile, const std::string &cPath)
{
    (void)SELA_INPUT_CLOSE_OBS_FILE(pstFile);
    pstFile->eFailed = SELA_OBS_STEP::None;
    pstFile->stFailure = NcFailure{};
    pstFile->cPath = cPath;
    pstFile->iChans = pstFile->iCols = pstFile->iRows = 0;
    pstFile->vChan_Names.clear();
    pstFile->stDC_Packing = pstFile->stDC_Off_Packing = pstFile->stDC_Imgt_Packing = stSELA_OBS_PACKING{};
    pstFile->iGroup_Chans = 1;
    ResetImgt(&pstFile->stImgt_Rad);
    ResetImgt(&pstFile->stImgt_DC);
}

// The steps of the observation file on the dataset stNC, already open; the
// dataset is held by the record when a channel may still read from it.
int ReadOpenObsFile(NcDataset stNC, stSELA_OBS_FILE *pstFile)
{
    NcSteps stStep(cRoutine_Obs, &pstFile->stFailure);
    stStep.Adopt(std::move(stNC), pstFile->cPath);
    SELA_OBS_STEP eStep = SELA_OBS_STEP::None;
    bool bFailed = true;
    try {
        bFailed = ObsFileFailed(stStep, pstFile, &eStep);
    } catch (const std::bad_alloc &) {
        bFailed = stStep.Refused(NC_ENOMEM, SELA_INPUT_OBS_MEMORY_MESSAGE(*pstFile));
    }
    using Step = SELA_OBS_STEP;
    if (eStep == Step::DC_Imgt || eStep == Step::DC_Imgt_Scale || eStep == Step::DC_Imgt_Offset ||
        eStep == Step::Chunks || eStep == Step::None)
        pstFile->stOpen.Hold(std::move(stStep.Dataset()), pstFile->cPath);
    if (!bFailed) return 0;
    pstFile->eFailed = eStep;
    return 1;
}
}  // namespace

NcMessage SELA_INPUT_OBS_VAR_MESSAGE(const char *pcItem)
{
    return NcMessage("Problem in the reading of the variable ", pcItem, " from the NetCDF file ");
}

std::string SELA_INPUT_OBS_MEMORY_MESSAGE(const stSELA_OBS_FILE &stFile)
{
    return SELA_NCDF_MEMORY_MESSAGE(stFile.cPath,
                                    {{"chan", stFile.iChans}, {"col", stFile.iCols}, {"row", stFile.iRows}});
}

ObsDataset::~ObsDataset()
{
    try {
        (void)Close();
    } catch (...) {
        // The line could not be formed; the dataset is closed all the same.
    }
}

void ObsDataset::Hold(NcDataset stNC, const std::string &cPath)
{
    (void)Close();
    stNC_ = std::move(stNC);
    cPath_ = cPath;
}

int ObsDataset::Close()
{
    if (stNC_.Id() < 0) return 0;
    NcSteps stStep(cRoutine_Obs);
    stStep.Adopt(std::move(stNC_), cPath_);
    return stStep.CloseFailed("Problem in closing of the NetCDF file ") ? 1 : 0;
}

int SELA_INPUT_CLOSE_OBS_FILE(stSELA_OBS_FILE *pstFile) { return pstFile->stOpen.Close(); }

int SELA_INPUT_READ_OBS_FILE(const std::string &pcNCDFImgt_Name, stSELA_OBS_FILE *pstFile)
{
    ResetObsFile(pstFile, std::string(cDirectory_SELA_data) + pcNCDFImgt_Name);
    NcSteps stStep(cRoutine_Obs, &pstFile->stFailure);
    if (stStep.OpenFailed(pstFile->cPath, NC_NOWRITE)) {
        pstFile->eFailed = SELA_OBS_STEP::Open;
        return 1;
    }
    return ReadOpenObsFile(std::move(stStep.Dataset()), pstFile);
}

int SELA_INPUT_READ_ROLO_OBS_FILE(const std::string &pcNCDFImgt_Name, stROLO_INPUTS *pstROLO_INPUTS,
                                  stSELA_OBS_FILE *pstFile)
{
    ResetObsFile(pstFile, std::string(cDirectory_SELA_data) + pcNCDFImgt_Name);
    NcSteps stStep(cRoutine_Rolo);
    if (stStep.OpenFailed(pstFile->cPath, NC_NOWRITE)) return 1;
    if (RoloInputsFailed(stStep, pcNCDFImgt_Name, pstROLO_INPUTS)) return 1;
    (void)ReadOpenObsFile(std::move(stStep.Dataset()), pstFile);
    return 0;
}
