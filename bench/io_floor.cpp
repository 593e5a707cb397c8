// io_floor: the bare netCDF and text-file work of one perturbation run over a
// workspace, without the run's logic, as the floor a whole run's time is
// compared with (bench/run_bench.sh). A run is two programs, and so is its
// floor:
//
//   io_floor --driver WORKSPACE SAT_NAME   the driver's pass; prints its seconds
//   io_floor --app WORKSPACE SAT_NAME      the stand-in's pass; prints its seconds
//   io_floor WORKSPACE SAT_NAME            both passes, the stand-in's first;
//                                          prints "DRIVER_S APP_S" (the whole
//                                          floor is their sum)
//
// In WORKSPACE, for the SRF file and the lunar observation files whose names
// contain SAT_NAME, each pass does what its program reads and writes, each
// file opened once per pass.
//
// The driver's pass (SELA_PERT.exe):
//   - the SRF file of SRFs_SELA read: attributes, dimensions, wavelength,
//     srf, channel, channel_id; its working copy in SRFs_PERT: wavelength and
//     srf written;
//   - each lunar observation file of data_SELA: date, sat_pos, sat_pos_ref
//     read; its working copy in data_PERT: sat_pos written;
//   - the results file: its dimensions, phase_ang, irr_rolo and channel_name
//     read; per channel to calibrate its sanity check file read and its PERT
//     run file written.
// The stand-in's pass (SELA_issuefour32.exe, which reads the working copies):
//   - the SRF file of SRFs_PERT read as above;
//   - each lunar observation file of data_PERT: date, sat_pos, sat_pos_ref,
//     channel_name, the per-channel values and both imagettes of every
//     channel;
//   - the results file written in netCDF classic (per date the time, file
//     name, phase angle, ROLO irradiance of every channel and the geometry;
//     per channel its name and central wavelength), and one sanity check file
//     per channel to calibrate.
// The channels to calibrate are those the SRF reader takes: first wavelength
// at least 0.3 micrometres and the last of the leading positive wavelengths at
// most 2.5 (samples after a channel's first 0 do not count). Results, sanity check files and
// PERT run files go to a scratch folder results_PERT/.io_floor, removed at the
// end; the driver's pass alone first writes (untimed) the results and sanity
// check files it reads. The working copies get the values they already hold.
// Exit status 0, or 1 after a message.
#include <netcdf.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

bool ok(int iStatus, const char *pcWhat, const std::string &sPath)
{
    if (iStatus == NC_NOERR) return true;
    std::fprintf(stderr, "io_floor: %s %s: %s\n", pcWhat, sPath.c_str(), nc_strerror(iStatus));
    return false;
}

// A netCDF dataset closed at the end of its scope, unless closed before.
class NcFile {
public:
    NcFile() = default;
    NcFile(const NcFile &) = delete;
    NcFile &operator=(const NcFile &) = delete;
    ~NcFile()
    {
        if (id >= 0) nc_close(id);
    }
    bool open(const std::string &sPath, int iMode)
    {
        sName = sPath;
        return ok(nc_open(sPath.c_str(), iMode, &id), "open", sPath);
    }
    bool create(const std::string &sPath, int iMode)
    {
        sName = sPath;
        return ok(nc_create(sPath.c_str(), iMode, &id), "create", sPath);
    }
    bool close()
    {
        const int iStatus = nc_close(id);
        id = -1;
        return ok(iStatus, "close", sName);
    }
    int id = -1;
    std::string sName;
};

struct FileCloser {
    void operator()(std::FILE *fp) const { std::fclose(fp); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

File open_text(const fs::path &p, const char *pcMode)
{
    File fp(std::fopen(p.c_str(), pcMode));
    if (!fp) std::fprintf(stderr, "io_floor: cannot open %s\n", p.c_str());
    return fp;
}

std::vector<std::string> names_with(const fs::path &pDir, const std::string &sKey)
{
    std::vector<std::string> v;
    for (const auto &e : fs::directory_iterator(pDir)) {
        const std::string s = e.path().filename().string();
        if (s.find(sKey) != std::string::npos) v.push_back(s);
    }
    std::sort(v.begin(), v.end());
    return v;
}

bool dim_len(const NcFile &nc, const char *pcName, size_t *piLen)
{
    int d = 0;
    return ok(nc_inq_dimid(nc.id, pcName, &d), pcName, nc.sName) && ok(nc_inq_dimlen(nc.id, d, piLen), pcName, nc.sName);
}

// Reads a whole variable of any numeric or char type into a byte buffer.
bool read_var(const NcFile &nc, const char *pcName, std::vector<unsigned char> &vBuf)
{
    int v = 0, iDims = 0;
    nc_type t = NC_NAT;
    int aDims[NC_MAX_VAR_DIMS];
    if (!ok(nc_inq_varid(nc.id, pcName, &v), pcName, nc.sName) ||
        !ok(nc_inq_var(nc.id, v, nullptr, &t, &iDims, aDims, nullptr), pcName, nc.sName))
        return false;
    size_t n = 1, iSize = 0;
    for (int i = 0; i < iDims; ++i) {
        size_t l = 0;
        if (!ok(nc_inq_dimlen(nc.id, aDims[i], &l), pcName, nc.sName)) return false;
        n *= l;
    }
    if (!ok(nc_inq_type(nc.id, t, nullptr, &iSize), pcName, nc.sName)) return false;
    vBuf.resize(std::max<size_t>(n * iSize, 1));
    return ok(nc_get_var(nc.id, v, vBuf.data()), pcName, nc.sName);
}

bool put_doubles(const NcFile &nc, const char *pcName, const double *pdValues)
{
    int v = 0;
    return ok(nc_inq_varid(nc.id, pcName, &v), pcName, nc.sName) &&
           ok(nc_put_var_double(nc.id, v, pdValues), pcName, nc.sName);
}

// The workspace's files of one satellite and the scratch folder of the passes.
struct Workspace {
    fs::path pRoot;
    std::string sSat;
    std::string sSRF;               // SRF file name
    std::string sInstr;             // instrument, from the SRF file name
    std::vector<std::string> vObs;  // lunar observation files, ascending
    fs::path pOut;                  // scratch folder

    fs::path results_file() const { return pOut / ("SELA_ROLO_results," + sSat + "+" + sInstr + ".nc"); }
    fs::path sanity_file(const std::string &sChan) const
    {
        return pOut / ("sanity_check_" + sSat + "+" + sInstr + "+" + sChan + ".info");
    }
};

// What a program reads of the SRF file.
struct SrfData {
    size_t iChans = 0, iSamples = 0;
    std::vector<double> vWave, vResp, vCentre;
    std::vector<std::string> vNames;     // every channel
    std::vector<size_t> vCalibrate;      // indices of the channels to calibrate
};

bool read_srf(const fs::path &pPath, SrfData *pstSRF)
{
    NcFile nc;
    if (!nc.open(pPath.string(), NC_NOWRITE)) return false;
    int iCode = 0;
    if (!ok(nc_get_att_int(nc.id, NC_GLOBAL, "wmo_satellite_code", &iCode), "wmo_satellite_code", nc.sName) ||
        !ok(nc_get_att_int(nc.id, NC_GLOBAL, "wmo_satellite_instrument_code", &iCode), "wmo_satellite_instrument_code",
            nc.sName) ||
        !dim_len(nc, "channel", &pstSRF->iChans) || !dim_len(nc, "sample", &pstSRF->iSamples))
        return false;
    const size_t iC = pstSRF->iChans, iS = pstSRF->iSamples;
    pstSRF->vWave.assign(iC * iS, 0.0);
    pstSRF->vResp.assign(iC * iS, 0.0);
    pstSRF->vCentre.assign(iC, 0.0);
    std::vector<char *> vIds(iC, nullptr);
    int v = 0;
    if (!ok(nc_inq_varid(nc.id, "wavelength", &v), "wavelength", nc.sName) ||
        !ok(nc_get_var_double(nc.id, v, pstSRF->vWave.data()), "wavelength", nc.sName) ||
        !ok(nc_inq_varid(nc.id, "srf", &v), "srf", nc.sName) ||
        !ok(nc_get_var_double(nc.id, v, pstSRF->vResp.data()), "srf", nc.sName) ||
        !ok(nc_inq_varid(nc.id, "channel", &v), "channel", nc.sName) ||
        !ok(nc_get_var_double(nc.id, v, pstSRF->vCentre.data()), "channel", nc.sName) ||
        !ok(nc_inq_varid(nc.id, "channel_id", &v), "channel_id", nc.sName) ||
        !ok(nc_get_var_string(nc.id, v, vIds.data()), "channel_id", nc.sName))
        return false;
    pstSRF->vNames.clear();
    for (char *pc : vIds) pstSRF->vNames.emplace_back(pc != nullptr ? pc : "");
    nc_free_string(iC, vIds.data());
    // wavelength(sample, channel), 0 after a channel's last sample.
    pstSRF->vCalibrate.clear();
    for (size_t c = 0; c < iC && iS > 0; ++c) {
        size_t n = 1;
        while (n < iS && pstSRF->vWave[n * iC + c] > 0.0) ++n;
        if (pstSRF->vWave[c] >= 0.3 && pstSRF->vWave[(n - 1) * iC + c] <= 2.5) pstSRF->vCalibrate.push_back(c);
    }
    return nc.close();
}

// The stand-in's outputs: the results file (netCDF classic) and one sanity
// check file per channel to calibrate.
bool write_results(const Workspace &ws, const SrfData &stSRF)
{
    const size_t iDates = ws.vObs.size(), iChans = stSRF.vCalibrate.size();
    size_t iChan_Len = 1, iFile_Len = 1;
    for (size_t c : stSRF.vCalibrate) iChan_Len = std::max(iChan_Len, stSRF.vNames[c].size());
    for (const auto &s : ws.vObs) iFile_Len = std::max(iFile_Len, s.size());

    NcFile nc;
    if (!nc.create(ws.results_file().string(), NC_CLOBBER)) return false;
    int dChan = 0, dLen = 0, dDate = 0, dFile = 0, v = 0;
    bool b = ok(nc_def_dim(nc.id, "chan", iChans, &dChan), "chan", nc.sName) &&
             ok(nc_def_dim(nc.id, "chan_strlen", iChan_Len, &dLen), "chan_strlen", nc.sName) &&
             ok(nc_def_dim(nc.id, "date", iDates, &dDate), "date", nc.sName) &&
             ok(nc_def_dim(nc.id, "file_strlen", iFile_Len, &dFile), "file_strlen", nc.sName);
    const int d2[2] = {dDate, dChan}, dN[2] = {dChan, dLen}, dF[2] = {dDate, dFile};
    static const char *const cPer_Date[] = {"date",        "phase_ang",   "sat_sel_lat",       "sat_sel_lon",
                                            "sun_sel_lat", "sun_sel_lon", "distance_sat_moon", "distance_sun_moon"};
    b = b && ok(nc_def_var(nc.id, "irr_rolo", NC_DOUBLE, 2, d2, &v), "irr_rolo", nc.sName) &&
        ok(nc_def_var(nc.id, "channel_name", NC_CHAR, 2, dN, &v), "channel_name", nc.sName) &&
        ok(nc_def_var(nc.id, "chan_lambda", NC_DOUBLE, 1, &dChan, &v), "chan_lambda", nc.sName) &&
        ok(nc_def_var(nc.id, "obs_file_name", NC_CHAR, 2, dF, &v), "obs_file_name", nc.sName);
    for (const char *pc : cPer_Date) b = b && ok(nc_def_var(nc.id, pc, NC_DOUBLE, 1, &dDate, &v), pc, nc.sName);
    if (!b || !ok(nc_enddef(nc.id), "enddef", nc.sName)) return false;

    const std::vector<double> vIrr(iDates * iChans, 1.0e-3), vDate(iDates, 1.0), vLambda(iChans, 1.0);
    std::vector<char> vNames(iChans * iChan_Len, '\0'), vFiles(iDates * iFile_Len, '\0');
    for (size_t k = 0; k < iChans; ++k) {
        const std::string &s = stSRF.vNames[stSRF.vCalibrate[k]];
        std::copy(s.begin(), s.end(), vNames.begin() + static_cast<std::ptrdiff_t>(k * iChan_Len));
    }
    for (size_t d = 0; d < iDates; ++d)
        std::copy(ws.vObs[d].begin(), ws.vObs[d].end(), vFiles.begin() + static_cast<std::ptrdiff_t>(d * iFile_Len));
    b = put_doubles(nc, "irr_rolo", vIrr.data()) && put_doubles(nc, "chan_lambda", vLambda.data()) &&
        ok(nc_inq_varid(nc.id, "channel_name", &v), "channel_name", nc.sName) &&
        ok(nc_put_var_text(nc.id, v, vNames.data()), "channel_name", nc.sName) &&
        ok(nc_inq_varid(nc.id, "obs_file_name", &v), "obs_file_name", nc.sName) &&
        ok(nc_put_var_text(nc.id, v, vFiles.data()), "obs_file_name", nc.sName);
    for (const char *pc : cPer_Date) b = b && put_doubles(nc, pc, vDate.data());
    return b && nc.close();
}

bool write_sanity(const Workspace &ws, const SrfData &stSRF)
{
    for (size_t c : stSRF.vCalibrate) {
        File fp = open_text(ws.sanity_file(stSRF.vNames[c]), "w");
        if (!fp) return false;
        for (const std::string &sObs : ws.vObs) {
            std::fprintf(fp.get(), "%s\n%-40s%-30s%-30s\n", sObs.c_str(), "Quantity", "User", "Imgt Processing");
            std::fprintf(fp.get(), "%-40s%-30.18f%-30.18f\n", "Observed Irradiance", 1.0e-3, 1.0e-3);
            std::fprintf(fp.get(), "%-40s%-30.14f%-30.14f\n%-40s%-30.14f%-30.14f\n%-40s%-30i%-30i\n\n", "Observed DC",
                         1.0, 1.0, "DC Offset", 1.0, 1.0, "Total number of pixels", 1, 1);
        }
        if (std::ferror(fp.get()) != 0) return false;
    }
    return true;
}

// The stand-in's pass.
bool app_pass(const Workspace &ws)
{
    SrfData stSRF;
    if (!read_srf(ws.pRoot / "SRFs_PERT" / ws.sSRF, &stSRF)) return false;
    static const char *const cRead[] = {"date",          "sat_pos",    "sat_pos_ref",   "channel_name", "irr_obs",
                                        "dc_obs",        "dc_obs_offset", "moon_pix_num", "pix_solid_ang",
                                        "ovrsamp_fa",    "moon_pix_thld", "rad_obs_imgt", "dc_obs_imgt"};
    std::vector<unsigned char> vBuf;
    for (const std::string &sName : ws.vObs) {
        NcFile nc;
        if (!nc.open((ws.pRoot / "data_PERT" / sName).string(), NC_NOWRITE)) return false;
        for (const char *pcVar : cRead)
            if (!read_var(nc, pcVar, vBuf)) return false;
        if (!nc.close()) return false;
    }
    return write_results(ws, stSRF) && write_sanity(ws, stSRF);
}

// The driver's pass; the results and sanity check files must exist.
bool driver_pass(const Workspace &ws)
{
    SrfData stSRF;
    if (!read_srf(ws.pRoot / "SRFs_SELA" / ws.sSRF, &stSRF)) return false;
    {
        NcFile nc;
        if (!nc.open((ws.pRoot / "SRFs_PERT" / ws.sSRF).string(), NC_WRITE) ||
            !put_doubles(nc, "wavelength", stSRF.vWave.data()) || !put_doubles(nc, "srf", stSRF.vResp.data()) ||
            !nc.close())
            return false;
    }

    std::vector<unsigned char> vBuf;
    std::vector<double> vPos(3 * ws.vObs.size(), 0.0);
    for (size_t i = 0; i < ws.vObs.size(); ++i) {
        NcFile nc;
        size_t iLen = 0;
        if (!nc.open((ws.pRoot / "data_SELA" / ws.vObs[i]).string(), NC_NOWRITE) || !read_var(nc, "date", vBuf) ||
            !read_var(nc, "sat_pos", vBuf))
            return false;
        std::memcpy(&vPos[3 * i], vBuf.data(), std::min(vBuf.size(), 3 * sizeof(double)));
        if (!dim_len(nc, "sat_ref_strlen", &iLen) || !read_var(nc, "sat_pos_ref", vBuf) || !nc.close()) return false;

        NcFile copy;
        int v = 0;
        const size_t start[1] = {0}, count[1] = {3};
        if (!copy.open((ws.pRoot / "data_PERT" / ws.vObs[i]).string(), NC_WRITE) ||
            !ok(nc_inq_varid(copy.id, "sat_pos", &v), "sat_pos", copy.sName) ||
            !ok(nc_put_vara_double(copy.id, v, start, count, &vPos[3 * i]), "sat_pos", copy.sName) || !copy.close())
            return false;
    }

    // The results file, then per channel its sanity check file and table.
    size_t iChans = 0, iStrlen = 0, iDates = 0;
    std::vector<double> vPhase, vIrr;
    std::vector<char> vNames;
    {
        NcFile nc;
        if (!nc.open(ws.results_file().string(), NC_NOWRITE) || !dim_len(nc, "chan", &iChans) ||
            !dim_len(nc, "chan_strlen", &iStrlen) || !dim_len(nc, "date", &iDates))
            return false;
        vPhase.resize(iDates);
        vIrr.resize(iDates * iChans);
        vNames.assign(iChans * iStrlen + 1, '\0');
        int v = 0;
        if (!ok(nc_inq_varid(nc.id, "phase_ang", &v), "phase_ang", nc.sName) ||
            !ok(nc_get_var_double(nc.id, v, vPhase.data()), "phase_ang", nc.sName) ||
            !ok(nc_inq_varid(nc.id, "irr_rolo", &v), "irr_rolo", nc.sName) ||
            !ok(nc_get_var_double(nc.id, v, vIrr.data()), "irr_rolo", nc.sName) ||
            !ok(nc_inq_varid(nc.id, "channel_name", &v), "channel_name", nc.sName) ||
            !ok(nc_get_var_text(nc.id, v, vNames.data()), "channel_name", nc.sName) || !nc.close())
            return false;
    }
    std::vector<double> vObs_User(iDates), vObs_Imgt(iDates);
    char cLine[512];
    for (size_t c = 0; c < iChans; ++c) {
        const std::string sChan(&vNames[c * iStrlen], strnlen(&vNames[c * iStrlen], iStrlen));
        {
            File fp = open_text(ws.sanity_file(sChan), "r");
            if (!fp) return false;
            size_t d = 0;
            static constexpr char cKey[] = "Observed Irradiance";
            while (std::fgets(cLine, sizeof cLine, fp.get()) != nullptr)
                if (std::strncmp(cLine, cKey, sizeof cKey - 1) == 0 && d < iDates) {
                    char *pcEnd = nullptr;
                    vObs_User[d] = std::strtod(cLine + 40, &pcEnd);
                    vObs_Imgt[d++] = std::strtod(pcEnd, nullptr);
                }
        }
        File fp = open_text(ws.pOut / ("PERT_run_SAT_POS_" + ws.sSat + "_" + sChan + "_SELA.txt"), "w");
        if (!fp) return false;
        std::fprintf(fp.get(), "%-25s%-20s%-20s%-20s%-20s%-20s%-20s%-25s%-25s%-25s%-30s%-45s%-45s%-45s\n", "Obs Time",
                     "X [km]", "Delta X [km]", "Y [km]", "Delta Y [km]", "Z [km]", "Delta Z [km]", "SRF Shift [micron]",
                     "SRF Shape [ON/OFF]", "SRF Sampling Skip", "Phase Angle [deg]", "ROLO Irr [W m^(-2) micron^(-1)]",
                     "OBS Irr User [W m^(-2) micron^(-1)]", "OBS Irr Imgt Proc [W m^(-2) micron^(-1)]");
        for (size_t d = 0; d < iDates && d < ws.vObs.size(); ++d)
            std::fprintf(fp.get(),
                         "%-25s%-20.2f%-20.2f%-20.2f%-20.2f%-20.2f%-20.2f%-25.3f%-25s%-25i%-30.10f%-45.18f%-45.18f%-45.18f\n",
                         "2024-01-01T00:00:00", vPos[3 * d], 0.0, vPos[3 * d + 1], 0.0, vPos[3 * d + 2], 0.0, 0.0, "OFF",
                         0, vPhase[d], vIrr[d * iChans + c], vObs_User[d], vObs_Imgt[d]);
        if (std::ferror(fp.get()) != 0) return false;
    }
    return true;
}

double seconds_of(bool (*pfPass)(const Workspace &), const Workspace &ws, bool *pbOK)
{
    const auto t0 = std::chrono::steady_clock::now();
    *pbOK = pfPass(ws);
    const std::chrono::duration<double> dt = std::chrono::steady_clock::now() - t0;
    return dt.count();
}

int run(const std::string &sMode, const fs::path &pRoot, const std::string &sSat)
{
    Workspace ws;
    ws.pRoot = pRoot;
    ws.sSat = sSat;
    const auto vSRF = names_with(pRoot / "SRFs_SELA", sSat);
    ws.vObs = names_with(pRoot / "data_SELA", sSat);
    if (vSRF.empty() || ws.vObs.empty()) {
        std::fprintf(stderr, "io_floor: no SRF file or no observation file of %s in %s\n", sSat.c_str(),
                     pRoot.c_str());
        return 1;
    }
    ws.sSRF = vSRF[0];
    // "...,<SAT>+<INSTR>_..." names the instrument.
    const size_t iAt = ws.sSRF.find(sSat + "+");
    if (iAt != std::string::npos) {
        const size_t iFrom = iAt + sSat.size() + 1;
        ws.sInstr = ws.sSRF.substr(iFrom, ws.sSRF.find('_', iFrom) - iFrom);
    }
    if (ws.sInstr.empty()) ws.sInstr = "INSTR";
    ws.pOut = pRoot / "results_PERT" / ".io_floor";
    std::error_code ec;
    fs::remove_all(ws.pOut, ec);
    fs::create_directories(ws.pOut);

    bool bOK = true;
    if (sMode == "--app") {
        const double dApp = seconds_of(app_pass, ws, &bOK);
        if (bOK) std::printf("%.6f\n", dApp);
    } else if (sMode == "--driver") {
        // What the driver reads of the stand-in's outputs, written untimed.
        SrfData stSRF;
        bOK = read_srf(pRoot / "SRFs_PERT" / ws.sSRF, &stSRF) && write_results(ws, stSRF) && write_sanity(ws, stSRF);
        const double dDriver = bOK ? seconds_of(driver_pass, ws, &bOK) : 0.0;
        if (bOK) std::printf("%.6f\n", dDriver);
    } else {
        const double dApp = seconds_of(app_pass, ws, &bOK);
        const double dDriver = bOK ? seconds_of(driver_pass, ws, &bOK) : 0.0;
        if (bOK) std::printf("%.6f %.6f\n", dDriver, dApp);
    }
    fs::remove_all(ws.pOut, ec);
    return bOK ? 0 : 1;
}

}  // namespace

int main(int argc, char **argv)
{
    std::string sMode;
    int iFirst = 1;
    if (argc == 4 && (std::strcmp(argv[1], "--driver") == 0 || std::strcmp(argv[1], "--app") == 0)) {
        sMode = argv[1];
        iFirst = 2;
    }
    if (argc - iFirst != 2) {
        std::fprintf(stderr, "Usage: io_floor [--driver | --app] WORKSPACE SAT_NAME\n");
        return 1;
    }
    try {
        return run(sMode, argv[iFirst], argv[iFirst + 1]);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "io_floor: %s\n", e.what());
        return 1;
    }
}
