// Results file of the stand-in application, written through the netCDF C API.
#include "SELA_APP_RESULTS.h"

#include <netcdf.h>

#include <algorithm>
#include <functional>

#include "SELA_NCDF_GUARD.h"
#include "SELA_REPORT.h"
#include "SELA_RESULTS_NAMES.h"
#include "SELA_TEMP_FILE.h"
#include "SELA_const.h"

namespace {

// The routine name given to every message of this file.
const char cRoutine[] = "SELA_APP_WRITE_RESULTS";

// The per-date doubles of the file besides phase_ang: name, units, long_name,
// and the field of the geometry it holds.
struct stDate_Var {
    const char *pcName;
    const char *pcUnits;
    const char *pcLong_Name;
    double stROLO_SPACETIME::*pField;
};
const stDate_Var stDate_Vars[] = {
    {"phase_ang", "degree", "phase angle at the Moon between Sun and observer, negative before full Moon",
     &stROLO_SPACETIME::dPhase_Angle},
    {"sat_sel_lat", "degree", "selenographic latitude of the observer", &stROLO_SPACETIME::dSel_Lat_Sat},
    {"sat_sel_lon", "degree", "selenographic east longitude of the observer", &stROLO_SPACETIME::dSel_Lon_Sat},
    {"sun_sel_lat", "degree", "selenographic latitude of the Sun", &stROLO_SPACETIME::dSel_Lat_Sun},
    {"sun_sel_lon", "degree", "selenographic east longitude of the Sun", &stROLO_SPACETIME::dSel_Lon_Sun},
    {"distance_sat_moon", "km", "distance between the observer and the Moon", &stROLO_SPACETIME::dSel_Dis_Sat},
    {"distance_sun_moon", "AU", "distance between the Sun and the Moon", &stROLO_SPACETIME::dSel_Dis_Sun},
};

// Names padded with NUL to iWidth characters each, row after row.
std::vector<char> Text_Rows(const std::vector<std::string> &vNames, std::size_t iWidth)
{
    std::vector<char> vRows(vNames.size() * iWidth, '\0');
    for (std::size_t i = 0; i < vNames.size(); ++i)
        std::copy(vNames[i].begin(), vNames[i].end(), vRows.begin() + static_cast<std::ptrdiff_t>(i * iWidth));
    return vRows;
}

std::size_t Longest(const std::vector<std::string> &vNames)
{
    // Starts at 1 because a netCDF dimension of length 0 is the unlimited one; empty lists or
    // empty names still give fixed string dimensions.
    std::size_t iLength = 1;
    for (const std::string &s : vNames) iLength = std::max(iLength, s.size());
    return iLength;
}

int Put_Text_Att(int iNCDF_id, int iVAR_id, const char *pcName, const std::string &cValue)
{
    // Writes exactly the characters of cValue, with no terminating NUL.
    return nc_put_att_text(iNCDF_id, iVAR_id, pcName, cValue.size(), cValue.c_str());
}

// Defines one variable with its units and long_name (and _FillValue for a
// double); returns the summed status, the id in *piVAR_id.
int Define(int iNCDF_id, const char *pcName, nc_type iType, int iDims, const int *piDims, const char *pcUnits,
           const char *pcLong_Name, int *piVAR_id)
{
    // A failed definition returns at once, since *piVAR_id is not a usable id. After that, netCDF
    // error codes are negative, so the sum is nonzero as soon as any attribute fails, though it
    // need not be one code.
    int iStatus = nc_def_var(iNCDF_id, pcName, iType, iDims, piDims, piVAR_id);
    if (iStatus != 0) return iStatus;
    iStatus += Put_Text_Att(iNCDF_id, *piVAR_id, "units", pcUnits);
    iStatus += Put_Text_Att(iNCDF_id, *piVAR_id, "long_name", pcLong_Name);
    // Only the double variables get a _FillValue; the text variables carry none.
    if (iType == NC_DOUBLE) iStatus += nc_put_att_double(iNCDF_id, *piVAR_id, "_FillValue", NC_DOUBLE, 1, &d_FillValue);
    return iStatus;
}

// Writes the results into the temporary file of stTemp, created exclusively
// (never through a link); returns 1 after its message.
int Write(SELA_TEMP_FILE &stTemp, const stSELA_APP_RESULTS &stRes)
{
    const std::size_t iChans = stRes.ppcChan_Name.size();
    const std::size_t iDates = stRes.ppcObs_File.size();
    const std::size_t iChans_strlen = Longest(stRes.ppcChan_Name);
    const std::size_t iFile_strlen = Longest(stRes.ppcObs_File);

    NcDataset stNc;
    // stTemp hands its temporary path to the lambda; NC_NOCLOBBER makes the netCDF creation fail
    // rather than overwrite a file already there.
    int iStatus = stTemp.Create([&stNc](const std::string &cTmp_Path) { return stNc.Create(cTmp_Path, NC_NOCLOBBER); });
    if (iStatus != 0) {
        SELA_REPORT_PRINT_NCDF_STD_MESSAGE(cRoutine, "Problem in the creation of the NetCDF file ", iStatus);
        return 1;
    }
    const int iNc = stNc.Id();

    int iDIM_chan = 0, iDIM_strlen = 0, iDIM_date = 0, iDIM_file = 0;
    // Any failing definition makes the sum nonzero, and one message covers all four.
    iStatus = nc_def_dim(iNc, "chan", iChans, &iDIM_chan);
    iStatus += nc_def_dim(iNc, "chan_strlen", iChans_strlen, &iDIM_strlen);
    iStatus += nc_def_dim(iNc, "date", iDates, &iDIM_date);
    iStatus += nc_def_dim(iNc, "file_strlen", iFile_strlen, &iDIM_file);
    if (iStatus != 0) {
        SELA_REPORT_PRINT_NCDF_STD_MESSAGE(cRoutine, "Problem in the definition of the dimensions of the NetCDF file ",
                                           iStatus);
        return 1;
    }
    iStatus = Put_Text_Att(iNc, NC_GLOBAL, "title", "ROLO reference irradiances of the lunar observations");
    iStatus += Put_Text_Att(iNc, NC_GLOBAL, "satellite", stRes.pcSat);
    iStatus += Put_Text_Att(iNc, NC_GLOBAL, "instrument", stRes.pcInstr);
    if (iStatus != 0) {
        SELA_REPORT_PRINT_NCDF_STD_MESSAGE(cRoutine, "Problem in the writing of the global attributes of the NetCDF file ",
                                           iStatus);
        return 1;
    }

    // Date first, then channel, so the row-major layout matches pdIrr_ROLO[d * channels + c]: with
    // 2 channels, date 1 of channel 0 is element 2.
    const int iDims_Irr[2] = {iDIM_date, iDIM_chan};
    const int iDims_Name[2] = {iDIM_chan, iDIM_strlen};
    const int iDims_File[2] = {iDIM_date, iDIM_file};
    int iVAR_date = 0, iVAR_irr = 0, iVAR_name = 0, iVAR_lambda = 0, iVAR_file = 0;
    std::vector<int> vVAR_geo(std::size(stDate_Vars));
    struct stDef {
        const char *pcName;
        nc_type iType;
        int iDims;
        const int *piDims;
        const char *pcUnits;
        const char *pcLong_Name;
        int *piVAR_id;
    };
    // piDims and piVAR_id point to locals of this function, which outlive the definition loop
    // below.
    std::vector<stDef> vDefs = {
        {"date", NC_DOUBLE, 1, &iDIM_date, "seconds since 1970-01-01 00:00:00 UTC", "observation time", &iVAR_date},
        {"irr_rolo", NC_DOUBLE, 2, iDims_Irr, "W m-2 micron-1", "ROLO reference irradiance of the channel", &iVAR_irr},
        {"channel_name", NC_CHAR, 2, iDims_Name, "1", "channel name", &iVAR_name},
        {"chan_lambda", NC_DOUBLE, 1, &iDIM_chan, "micron", "central wavelength of the channel", &iVAR_lambda},
        {"obs_file_name", NC_CHAR, 2, iDims_File, "1", "lunar observation file", &iVAR_file},
    };
    // The geometry variables come after the five fixed ones and are defined in the order of
    // stDate_Vars.
    for (std::size_t k = 0; k < std::size(stDate_Vars); ++k)
        vDefs.push_back({stDate_Vars[k].pcName, NC_DOUBLE, 1, &iDIM_date, stDate_Vars[k].pcUnits,
                         stDate_Vars[k].pcLong_Name, &vVAR_geo[k]});
    for (const stDef &d : vDefs) {
        iStatus = Define(iNc, d.pcName, d.iType, d.iDims, d.piDims, d.pcUnits, d.pcLong_Name, d.piVAR_id);
        if (iStatus != 0) {
            SELA_REPORT_PRINT_NCDF_STD_MESSAGE(
                cRoutine, std::string("Problem in the definition of the variable ") + d.pcName + " in the NetCDF file ",
                iStatus);
            return 1;
        }
    }
    // Leaves define mode: the netCDF put calls below need data mode.
    iStatus = nc_enddef(iNc);
    if (iStatus != 0) {
        SELA_REPORT_PRINT_NCDF_STD_MESSAGE(cRoutine, "Problem in the definition of the NetCDF file ", iStatus);
        return 1;
    }

    // The padded text buffers are built once and captured by reference; they live until Write
    // returns.
    const std::vector<char> vNames = Text_Rows(stRes.ppcChan_Name, iChans_strlen);
    const std::vector<char> vFiles = Text_Rows(stRes.ppcObs_File, iFile_strlen);
    std::vector<std::pair<const char *, std::function<int()>>> vPuts = {
        {"date", [&] { return nc_put_var_double(iNc, iVAR_date, stRes.pdEpoch_Time.data()); }},
        {"irr_rolo", [&] { return nc_put_var_double(iNc, iVAR_irr, stRes.pdIrr_ROLO.data()); }},
        {"channel_name", [&] { return nc_put_var_text(iNc, iVAR_name, vNames.data()); }},
        {"chan_lambda", [&] { return nc_put_var_double(iNc, iVAR_lambda, stRes.pdChan_Lambda.data()); }},
        {"obs_file_name", [&] { return nc_put_var_text(iNc, iVAR_file, vFiles.data()); }},
    };
    for (std::size_t k = 0; k < std::size(stDate_Vars); ++k) {
        // k is captured by value so each lambda keeps its own row; the column is gathered across
        // dates, so k = 0 collects dPhase_Angle of every date.
        vPuts.emplace_back(stDate_Vars[k].pcName, [&, k] {
            std::vector<double> vValues(iDates);
            for (std::size_t d = 0; d < iDates; ++d) vValues[d] = stRes.pstROLO_ST[d].*(stDate_Vars[k].pField);
            return nc_put_var_double(iNc, vVAR_geo[k], vValues.data());
        });
    }
    // The first put that fails stops the writing, and its variable's name goes into the message.
    for (const auto &[pcName, fPut] : vPuts) {
        iStatus = fPut();
        if (iStatus != 0) {
            SELA_REPORT_PRINT_NCDF_STD_MESSAGE(
                cRoutine, std::string("Problem in the writing of the variable ") + pcName + " in the NetCDF file ",
                iStatus);
            return 1;
        }
    }
    // Closed explicitly so that a failure here stops the run before Commit renames the file into
    // place.
    iStatus = stNc.Close();
    if (iStatus != 0) {
        SELA_REPORT_PRINT_NCDF_STD_MESSAGE(cRoutine, "Problem in closing the NetCDF file ", iStatus);
        return 1;
    }
    return 0;
}

}  // namespace

std::string SELA_APP_RESULTS_PATH(const std::string &pcSat, const std::string &pcInstr)
{
    // The same name that SELA_RESULTS_FILE_PATH builds.
    return SELA_RESULTS_FILE_PATH(pcSat, pcInstr);
}

int SELA_APP_WRITE_RESULTS(const std::string &pcPath, const stSELA_APP_RESULTS *pstResults)
{
    const stSELA_APP_RESULTS &stRes = *pstResults;
    const std::size_t iChans = stRes.ppcChan_Name.size();
    const std::size_t iDates = stRes.ppcObs_File.size();
    // Every array must match the channel or date count: 3 channels and 4 files need 3 wavelengths,
    // 4 times, 4 geometries and 12 irradiances.
    if (stRes.pdChan_Lambda.size() != iChans || stRes.pdEpoch_Time.size() != iDates ||
        stRes.pstROLO_ST.size() != iDates || stRes.pdIrr_ROLO.size() != iDates * iChans) {
        SELA_REPORT_PRINT_MESSAGE(cRoutine, "The results of the channels and dates do not match in size");
        return 1;
    }
    // The temporary file goes with stTemp unless it is renamed into place.
    SELA_TEMP_FILE stTemp(pcPath);
    // A failed Write returns before Commit, so the temporary file is never renamed over pcPath.
    if (Write(stTemp, stRes) != 0) return 1;
    // Commit renames the temporary file to pcPath; on failure the earlier file stays.
    if (stTemp.Commit() != 0) {
        SELA_REPORT_PRINT_MESSAGE(cRoutine, "Cannot move the results file into place: " + pcPath);
        return 1;
    }
    return 0;
}
