// Writers of the working copies of the lunar observation files and the SRF
// file.
#include "SELA_INPUT_PERT.h"

#include <netcdf.h>
#include <netcdf_filter.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "SELA_INPUT_IDS.h"
#include "SELA_INPUT_STEP.h"
#include "SELA_INPUT_UNITS.h"
#include "SELA_const_PERT.h"
#include "misc.h"

namespace {

// Whether a variable of type T holds the value d as the library converts it:
// within T's range, and whole for an integer type (the library would cut the
// fraction off without a word).
template <typename T>
bool HoldsValue(double d)
{
    if constexpr (std::is_floating_point_v<T>)
        return std::isnan(d) || std::fabs(d) <= static_cast<double>(std::numeric_limits<T>::max());
    else
        return std::trunc(d) == d && d >= static_cast<double>(std::numeric_limits<T>::min()) &&
               d < static_cast<double>(std::numeric_limits<T>::max()) + 1.0;
}

// The status of writing the n values pdValues to the numeric variable
// iVar_id, checked before anything is written: NC_ERANGE (-60) when the
// variable's type cannot hold one of them (the library would write a fill
// or wrapped value, or the value cut to a whole one), the library's status
// when the type cannot be inquired, else NC_NOERR.
int FitStatus(int iNC_id, int iVar_id, const double *pdValues, std::size_t n)
{
    nc_type iType = NC_NAT;
    const int iStatus = nc_inq_vartype(iNC_id, iVar_id, &iType);
    if (iStatus != NC_NOERR || iType == NC_DOUBLE) return iStatus;
    bool (*pfHolds)(double) = nullptr;
    switch (iType) {
    case NC_FLOAT: pfHolds = HoldsValue<float>; break;
    case NC_BYTE: pfHolds = HoldsValue<std::int8_t>; break;
    case NC_UBYTE: pfHolds = HoldsValue<std::uint8_t>; break;
    case NC_SHORT: pfHolds = HoldsValue<std::int16_t>; break;
    case NC_USHORT: pfHolds = HoldsValue<std::uint16_t>; break;
    case NC_INT: pfHolds = HoldsValue<std::int32_t>; break;
    case NC_UINT: pfHolds = HoldsValue<std::uint32_t>; break;
    case NC_INT64: pfHolds = HoldsValue<std::int64_t>; break;
    case NC_UINT64: pfHolds = HoldsValue<std::uint64_t>; break;
    default: return NC_NOERR;  // not numeric: the variable's rule refuses it
    }
    return std::all_of(pdValues, pdValues + n, pfHolds) ? NC_NOERR : NC_ERANGE;
}

// The value a variable of type iType holds once d is written to it (the
// checks of FitStatus passed): a float rounds it, the other types keep it.
double HeldValue(nc_type iType, double d)
{
    return iType == NC_FLOAT ? static_cast<double>(static_cast<float>(d)) : d;
}

// Whether a value read back is the one written (a NaN reads back as a NaN).
bool SameValue(double dRead, double dHeld)
{
    return dRead == dHeld || (std::isnan(dRead) && std::isnan(dHeld));
}

// The block of values written to one variable, to be read back: elements
// iStart[0] on of sat_pos (iRank 1), or samples 0 on of column iStart[1] of
// wavelength or srf (iRank 2).
struct stWritten_Block {
    int iVar_id;
    const char *pcVar;
    int iRank;
    std::size_t iStart[2];
    std::size_t iCount[2];
    std::vector<double> vValues;  // as written (before the type's rounding)
};

// The blocks written to a working copy, in the order first written, each
// column once: mColumn finds a column's block by its variable and column.
struct stWritten_Blocks {
    std::vector<stWritten_Block> vList;
    std::map<std::pair<int, std::size_t>, std::size_t> mColumn;
};

// Records a block written: one written before to the same column takes the
// values of the later one (its first samples), so that each value is
// expected as last written.
void RecordBlock(stWritten_Blocks *pstBlocks, stWritten_Block stBlock)
{
    const auto [itColumn, bNew] =
        pstBlocks->mColumn.try_emplace({stBlock.iVar_id, stBlock.iStart[1]}, pstBlocks->vList.size());
    if (bNew) {
        pstBlocks->vList.push_back(std::move(stBlock));
        return;
    }
    stWritten_Block &stEarlier = pstBlocks->vList[itColumn->second];
    if (stEarlier.vValues.size() < stBlock.vValues.size()) stEarlier.vValues.resize(stBlock.vValues.size());
    std::copy(stBlock.vValues.begin(), stBlock.vValues.end(), stEarlier.vValues.begin());
    stEarlier.iCount[0] = stEarlier.vValues.size();
}

// What reading a block back found: the library's status of the reads and,
// when they succeeded but a value differs from the one written, which one
// ("<v> written to <element> reads back as <w>").
struct stRead_Back {
    int iStatus = NC_NOERR;
    std::string sDiffers;
};

// Reads the block stBlock back from the variable iVar_id and compares each
// value with the one written, as the variable's type holds it.
stRead_Back ReadBack(int iNC_id, int iVar_id, const stWritten_Block &stBlock)
{
    nc_type iType = NC_NAT;
    int iStatus = nc_inq_vartype(iNC_id, iVar_id, &iType);
    if (iStatus != NC_NOERR) return {iStatus, {}};
    std::vector<double> vRead(stBlock.vValues.size());
    if (vRead.empty()) return {};
    iStatus = nc_get_vara_double(iNC_id, iVar_id, stBlock.iStart, stBlock.iCount, vRead.data());
    if (iStatus != NC_NOERR) return {iStatus, {}};
    for (std::size_t k = 0; k < vRead.size(); k++) {
        const double dHeld = HeldValue(iType, stBlock.vValues[k]);
        if (SameValue(vRead[k], dHeld)) continue;
        const std::string sElement = stBlock.iRank == 1
                                         ? string_printf("%s[%zu]", stBlock.pcVar, stBlock.iStart[0] + k)
                                         : string_printf("%s[%zu, %zu]", stBlock.pcVar, k, stBlock.iStart[1]);
        return {NC_NOERR, string_printf("%.17g written to %s reads back as %.17g", dHeld, sElement.c_str(), vRead[k])};
    }
    return {};
}

// Writes the values of stBlock as values of T, each with its bytes
// reversed: the library writes the bytes of the values it is given as they
// are into a variable of the other byte order than the machine's.
template <typename T>
int PutSwappedAs(int iNC_id, const stWritten_Block &stBlock)
{
    std::vector<T> vValues(stBlock.vValues.size());
    for (std::size_t k = 0; k < vValues.size(); k++) {
        vValues[k] = static_cast<T>(stBlock.vValues[k]);
        unsigned char *pcBytes = reinterpret_cast<unsigned char *>(&vValues[k]);
        std::reverse(pcBytes, pcBytes + sizeof(T));
    }
    return nc_put_vara(iNC_id, stBlock.iVar_id, stBlock.iStart, stBlock.iCount, vValues.data());
}

// PutSwappedAs for the variable's type; NC_EBADTYPE for a type of another
// kind.
int PutSwapped(int iNC_id, const stWritten_Block &stBlock)
{
    nc_type iType = NC_NAT;
    const int iStatus = nc_inq_vartype(iNC_id, stBlock.iVar_id, &iType);
    if (iStatus != NC_NOERR) return iStatus;
    switch (iType) {
    case NC_DOUBLE: return PutSwappedAs<double>(iNC_id, stBlock);
    case NC_FLOAT: return PutSwappedAs<float>(iNC_id, stBlock);
    case NC_SHORT: return PutSwappedAs<std::int16_t>(iNC_id, stBlock);
    case NC_USHORT: return PutSwappedAs<std::uint16_t>(iNC_id, stBlock);
    case NC_INT: return PutSwappedAs<std::int32_t>(iNC_id, stBlock);
    case NC_UINT: return PutSwappedAs<std::uint32_t>(iNC_id, stBlock);
    case NC_INT64: return PutSwappedAs<std::int64_t>(iNC_id, stBlock);
    case NC_UINT64: return PutSwappedAs<std::uint64_t>(iNC_id, stBlock);
    default: return NC_EBADTYPE;
    }
}

// Writes the block again with its values' bytes reversed (PutSwapped) and
// reads it back.
stRead_Back RewrittenSwapped(int iNC_id, const stWritten_Block &stBlock)
{
    const int iStatus = PutSwapped(iNC_id, stBlock);
    if (iStatus != NC_NOERR) return {iStatus, {}};
    return ReadBack(iNC_id, stBlock.iVar_id, stBlock);
}

// Whether a variable is stored in the other byte order than the machine's.
bool OtherByteOrder(int iNC_id, int iVar_id)
{
    int iEndian = NC_ENDIAN_NATIVE;
    if (nc_inq_var_endian(iNC_id, iVar_id, &iEndian) != NC_NOERR) return false;
    const int iMachine = std::endian::native == std::endian::little ? NC_ENDIAN_LITTLE : NC_ENDIAN_BIG;
    return iEndian != NC_ENDIAN_NATIVE && iEndian != iMachine;
}

// Whether an HDF5 filter gives back the bytes it was given: deflate,
// shuffle, the Fletcher32 checksum, szip, n-bit (within the type's
// precision, which the read from the open file shows already) and the
// bzip2, Blosc, LZ4 and Zstandard compressors.
bool LosslessFilter(unsigned int iFilter)
{
    switch (iFilter) {
    case H5Z_FILTER_DEFLATE: case H5Z_FILTER_SHUFFLE: case H5Z_FILTER_FLETCHER32: case H5Z_FILTER_SZIP:
    case 5 /* n-bit */: case H5Z_FILTER_BZIP2: case H5Z_FILTER_BLOSC: case 32004 /* LZ4 */: case H5Z_FILTER_ZSTD:
        return true;
    default:
        return false;
    }
}

// Whether the values of a variable just written may read back otherwise
// once the file is closed than from the open file, which gives them from
// its cache before they are stored: a netCDF-4 variable stored in the other
// byte order than the machine's (the library writes the machine's into
// it), or through a filter that may change them (the scale-offset filter
// rounds them as they are stored; an unknown filter counts as one). The
// library stores every other variable as it reads it back.
bool ChangedOnStorage(int iNC_id, int iVar_id)
{
    int iFormat = NC_FORMAT_NETCDF4;
    if (nc_inq_format(iNC_id, &iFormat) == NC_NOERR && iFormat != NC_FORMAT_NETCDF4 &&
        iFormat != NC_FORMAT_NETCDF4_CLASSIC)
        return false;
    if (OtherByteOrder(iNC_id, iVar_id)) return true;
    std::size_t iFilters = 0;
    if (nc_inq_var_filter_ids(iNC_id, iVar_id, &iFilters, nullptr) != NC_NOERR) return true;
    std::vector<unsigned int> vFilters(iFilters);
    if (iFilters > 0 && nc_inq_var_filter_ids(iNC_id, iVar_id, &iFilters, vFilters.data()) != NC_NOERR) return true;
    return !std::all_of(vFilters.begin(), vFilters.end(), LosslessFilter);
}

// Fails a step on what a read-back found: the reads' status, or NC_EINVAL
// with the line naming the file and the value that differs, pcNote after
// it. True then.
bool ReadBackReported(const NcSteps &stStep, const stRead_Back &stFound, const NcMessage &stMessage,
                      const char *pcNote)
{
    if (stFound.iStatus != NC_NOERR) return stStep.Failed(stFound.iStatus, stMessage);
    if (stFound.sDiffers.empty()) return false;
    return stStep.FailedWithReason(NC_EINVAL, stMessage, stFound.sDiffers + pcNote);
}

// The step that reads back, on the open working copy, the block just
// written; a variable stored in the other byte order than the machine's
// whose values differ is written again with their bytes reversed and read
// back again (RewrittenSwapped). A read that fails, or a value that still
// differs, fails the step with stMessage (ReadBackReported; only for such a
// variable does the line naming the file say in which order it is stored).
// True then.
bool ReadBackFailed(const NcSteps &stStep, const stWritten_Block &stBlock, const NcMessage &stMessage)
{
    stRead_Back stFound = ReadBack(stStep.Id(), stBlock.iVar_id, stBlock);
    const bool bOther_Order = !stFound.sDiffers.empty() && OtherByteOrder(stStep.Id(), stBlock.iVar_id);
    if (bOther_Order) stFound = RewrittenSwapped(stStep.Id(), stBlock);
    return ReadBackReported(stStep, stFound, stMessage,
                            bOther_Order ? " (the variable is stored in the other byte order than the machine's)" : "");
}

// The message of a failed overwriting of the variable pcVar (its text
// formed only when a step fails).
NcMessage OverwritingMessage(const char *pcVar)
{
    return NcMessage("Problem in the overwriting of the variable ", pcVar, " of the NetCDF file ");
}

// The check of a working copy after its close, for the blocks written to
// variables whose values may change as they are stored (ChangedOnStorage):
// when there are any, the file is opened again for reading and each of
// them is read back (as last written); a value that differs fails the step
// of its variable (the message of its overwriting) with NC_EINVAL and the
// line naming the file and the value. True on a failure.
bool ClosedCopyFailed(const std::string &cRoutine, const std::string &cPath,
                      const std::vector<stWritten_Block> &vBlocks)
{
    if (vBlocks.empty()) return false;
    NcSteps stStep(cRoutine);
    if (stStep.OpenFailed(cPath, NC_NOWRITE)) return true;
    for (const stWritten_Block &stBlock : vBlocks) {
        int iVar_id = -1;
        const int iStatus = nc_inq_varid(stStep.Id(), stBlock.pcVar, &iVar_id);
        if (stStep.Failed(iStatus, OverwritingMessage(stBlock.pcVar)) ||
            ReadBackReported(stStep, ReadBack(stStep.Id(), iVar_id, stBlock), OverwritingMessage(stBlock.pcVar),
                             " once the file is closed"))
            return true;
    }
    return stStep.CloseFailed("Problem in closing the NetCDF file ");
}

}  // namespace

int SELA_INPUT_OVERW_OBS_PERT(const std::string &pcFile_Name, const stROLO_INPUTS *pstROLO_INPUTS)
{
    const char cRoutine[] = "SELA_INPUT_OVERW_OBS_PERT";

    const std::string cPath = std::string(cDirectory_SELA_PERT_data) + pcFile_Name;
    NcSteps stStep(cRoutine);
    if (stStep.OpenFailed(cPath, NC_WRITE)) return 1;
    const int iNC_id = stStep.Id();

    // X, Y, Z into elements 0, 1, 2 of sat_pos: one sum for the step. Any
    // numeric type the reader takes, the library converting. The values go
    // in the copy's own unit, from km.
    stWritten_Block stPos{-1, "sat_pos", 1, {0, 0}, {3, 1},
                          {pstROLO_INPUTS->dX_Sat, pstROLO_INPUTS->dY_Sat, pstROLO_INPUTS->dZ_Sat}};
    const NcMessage stMessage = OverwritingMessage("sat_pos");
    SelaUnitConverter stTo_File;
    if (stStep.FindFailed("sat_pos", NcVarRule::Of(NcKind::Numeric).Rank(1), stMessage, &stPos.iVar_id) ||
        SELA_UNITS_FAILED(stStep, stPos.iVar_id, "sat_pos", SELA_UNIT::Kilometres, true, stMessage, &stTo_File))
        return 1;
    for (double &dValue : stPos.vValues) dValue = stTo_File(dValue);
    if (stStep.VarFailed("sat_pos", NcVarRule::Of(NcKind::Numeric).Rank(1), stMessage,
                         [&](int iId) {
                             const double *dPos = stPos.vValues.data();
                             int iStatus = FitStatus(iNC_id, iId, dPos, 3);
                             if (iStatus != NC_NOERR) return iStatus;
                             for (std::size_t k = 0; k < 3; k++) {
                                 const std::size_t iStart[1] = {k};
                                 const std::size_t iCount[1] = {1};
                                 iStatus += nc_put_vara_double(iNC_id, iId, iStart, iCount, &dPos[k]);
                             }
                             return iStatus;
                         },
                         &stPos.iVar_id) ||
        ReadBackFailed(stStep, stPos, stMessage))
        return 1;

    // Read back again after the close only where storing may change them.
    std::vector<stWritten_Block> vStored;
    if (ChangedOnStorage(iNC_id, stPos.iVar_id)) vStored.push_back(std::move(stPos));
    if (stStep.CloseFailed("Problem in closing the NetCDF file ")) return 1;
    if (ClosedCopyFailed(cRoutine, cPath, vStored)) return 1;
    return 0;
}

int SELA_INPUT_OVERW_SRF_PERT(const std::string &pcFile_Name, const stList_Chans *pstList_Chans)
{
    const char cRoutine[] = "SELA_INPUT_OVERW_SRF_PERT";

    const std::string cPath = std::string(cDirectory_SELA_PERT_SRF) + pcFile_Name;
    NcSteps stStep(cRoutine);
    // The netCDF library refuses to write into an HDF5 file that does not
    // track the creation order of its objects: the line says so.
    NcFailure stOpen;
    NcSteps stOpening(cRoutine, &stOpen);
    if (stOpening.OpenFailed(cPath, NC_WRITE)) {
        if (stOpen.iStatus == NC_ECANTWRITE)
            stOpen.sFile_Reason += ": the netCDF library writes into an HDF5 file only when the file tracks the "
                                   "creation order of its objects, as the netCDF library's own files do (h5py: "
                                   "track_order=True)";
        stStep.Report(stOpen);
        return 1;
    }
    stStep.Adopt(std::move(stOpening.Dataset()), cPath);
    const int iNC_id = stStep.Id();

    int iDim_Channel = -1;
    std::size_t iChans = 0;
    if (stStep.DimFailed("channel", &iChans, "Problem in the reading of the dimension channel from the NetCDF file ",
                         &iDim_Channel))
        return 1;

    // The targets: (sample, channel) of any numeric type the reader takes,
    // the library converting each double written to the variable's type.
    const NcVarRule stTarget = NcVarRule::Of(NcKind::Numeric).Rank(2, iDim_Channel);
    int iVAR_id_wavelength = -1;
    if (stStep.FindFailed("wavelength", stTarget,
                          "Problem in the reading of the variable wavelength from the NetCDF file ",
                          &iVAR_id_wavelength))
        return 1;
    int iVAR_id_SRF = -1;
    if (stStep.FindFailed("srf", stTarget, "Problem in the reading of the variable srf from the NetCDF file ",
                          &iVAR_id_SRF))
        return 1;

    // A list never offers more channels than it holds.
    const std::size_t iList_Num = std::min(static_cast<std::size_t>(std::max(pstList_Chans->iChan_Num, 0)),
                                           pstList_Chans->ppstChannel.size());

    // Identifiers of the file channels, read once in one call (only when
    // something may be written), as the SRF reader reads them: HDF5
    // fixed-length strings too, without the blanks around each. The rule
    // makes the variable one value per channel.
    std::vector<std::string> vChan_Ids;
    if (iList_Num > 0 && iChans > 0) {
        int iVAR_id_channel_id = -1;
        std::string sReason;
        const NcMessage stMessage = "Problem in the reading of the variable channel_id from the NetCDF file ";
        const int iStatus = SELA_NCDF_VAR_STATUS(
            iNC_id, "channel_id", NcVarRule::Of(NC_STRING).Rank(1, iDim_Channel), &iVAR_id_channel_id,
            [&](int iId) { return SELA_INPUT_GET_IDS(iNC_id, iId, cPath, "channel_id", &vChan_Ids, &sReason); });
        if (sReason.empty() ? stStep.Failed(iStatus, stMessage) : stStep.FailedWithReason(iStatus, stMessage, sReason))
            return 1;
        vChan_Ids.resize(iChans);
    }

    const NcMessage stOverw_Wavelength = OverwritingMessage("wavelength");
    const NcMessage stOverw_SRF = OverwritingMessage("srf");
    // What is written to a variable whose values storing may change, to be
    // read back once the file is closed.
    stWritten_Blocks stBlocks;
    const bool bStored_Wavelength = ChangedOnStorage(iNC_id, iVAR_id_wavelength);
    const bool bStored_SRF = ChangedOnStorage(iNC_id, iVAR_id_SRF);
    for (std::size_t iChan_Cycle = 0; iChan_Cycle < iList_Num; iChan_Cycle++) {
        const stChannel &stChan = pstList_Chans->ppstChannel[iChan_Cycle];
        // The columns whose identifier equals the channel's name; when there
        // is none, those whose identifier the name contains. An empty
        // identifier matches no channel.
        const bool bEqual_Id = std::find(vChan_Ids.begin(), vChan_Ids.end(), stChan.pcChan_Name) != vChan_Ids.end() &&
                               !stChan.pcChan_Name.empty();
        for (std::size_t iChan_Cycle_File = 0; iChan_Cycle_File < iChans; iChan_Cycle_File++) {
            const std::string &cChan_Id = vChan_Ids[iChan_Cycle_File];
            if (cChan_Id.empty()) continue;
            if (bEqual_Id ? cChan_Id != stChan.pcChan_Name : stChan.pcChan_Name.find(cChan_Id) == std::string::npos)
                continue;

            // The channel's samples into column iChan_Cycle_File. A record
            // that claims more samples than it holds is refused, and so is a
            // channel whose values the variables' types cannot hold, before
            // either variable is written.
            const int iNum = stChan.iChan_Lambda_Num;
            const bool bConsistent = iNum >= 0 && static_cast<std::size_t>(iNum) <= stChan.pdChan_Lambda_SRF.size() &&
                                     static_cast<std::size_t>(iNum) <= stChan.pdChan_SRF.size();
            const std::size_t iStart[2] = {0, iChan_Cycle_File};
            const std::size_t iCount[2] = {bConsistent ? static_cast<std::size_t>(iNum) : 0, 1};
            const auto Put = [&](int iVar_id, const std::vector<double> &vValues) {
                return iNum > 0 ? nc_put_vara_double(iNC_id, iVar_id, iStart, iCount, vValues.data()) : NC_NOERR;
            };
            const auto Fit = [&](int iVar_id, const std::vector<double> &vValues) {
                return FitStatus(iNC_id, iVar_id, vValues.data(), iCount[0]);
            };
            if (stStep.Failed(bConsistent ? Fit(iVAR_id_wavelength, stChan.pdChan_Lambda_SRF) : NC_EINVAL,
                              stOverw_Wavelength) ||
                stStep.Failed(Fit(iVAR_id_SRF, stChan.pdChan_SRF), stOverw_SRF))
                return 1;
            if (stStep.Failed(Put(iVAR_id_wavelength, stChan.pdChan_Lambda_SRF), stOverw_Wavelength)) return 1;
            if (stStep.Failed(Put(iVAR_id_SRF, stChan.pdChan_SRF), stOverw_SRF)) return 1;

            // Both read back at once, before the next channel may write the
            // same column.
            const auto Block = [&](int iVar_id, const char *pcVar, const std::vector<double> &vValues) {
                const auto itEnd = vValues.begin() + static_cast<std::ptrdiff_t>(iCount[0]);
                return stWritten_Block{iVar_id, pcVar, 2, {0, iChan_Cycle_File}, {iCount[0], 1},
                                       std::vector<double>(vValues.begin(), itEnd)};
            };
            stWritten_Block stWavelength = Block(iVAR_id_wavelength, "wavelength", stChan.pdChan_Lambda_SRF);
            stWritten_Block stSRF = Block(iVAR_id_SRF, "srf", stChan.pdChan_SRF);
            if (ReadBackFailed(stStep, stWavelength, stOverw_Wavelength) ||
                ReadBackFailed(stStep, stSRF, stOverw_SRF))
                return 1;
            if (bStored_Wavelength) RecordBlock(&stBlocks, std::move(stWavelength));
            if (bStored_SRF) RecordBlock(&stBlocks, std::move(stSRF));
        }
    }

    if (stStep.CloseFailed("Problem in closing the NetCDF file ")) return 1;
    if (ClosedCopyFailed(cRoutine, cPath, stBlocks.vList)) return 1;
    return 0;
}
