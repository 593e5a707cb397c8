// io_floor: the bare netCDF and text-file work of one perturbation run over a
// workspace, without the run's logic, as the floor a whole run's time is
// compared with (bench/run_bench.sh).
//
//   io_floor WORKSPACE SAT_NAME
//
// In WORKSPACE, for the SRF file and the lunar observation files whose names
// contain SAT_NAME, it does what a run reads and writes, each file opened
// once per pass:
//   - the SRF file of SRFs_SELA: attributes, dimensions, every variable;
//     its working copy in SRFs_PERT: wavelength and srf rewritten;
//   - each lunar observation file of data_SELA: date, sat_pos, sat_pos_ref,
//     channel_name, the per-channel values and both imagettes of every
//     channel; its working copy in data_PERT: sat_pos rewritten;
//   - a netCDF classic results file (phase angle, irradiance per date and channel, channel
//     names, dates and the per-date geometry), one sanity check text file per
//     channel written and read back, and one table per channel, all in a
//     scratch folder removed at the end.
// Prints the elapsed seconds; exit status 0, or 1 after a message.
#include <netcdf.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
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

size_t dim_len(int nc, const char *pcName)
{
    int d = 0;
    size_t n = 0;
    if (nc_inq_dimid(nc, pcName, &d) != NC_NOERR || nc_inq_dimlen(nc, d, &n) != NC_NOERR) return 0;
    return n;
}

// Reads a whole variable of any numeric or char type into a byte buffer.
bool read_var(int nc, const char *pcName, std::vector<unsigned char> &vBuf, const std::string &sPath)
{
    int v = 0, iDims = 0;
    nc_type t = NC_NAT;
    int aDims[NC_MAX_VAR_DIMS];
    if (!ok(nc_inq_varid(nc, pcName, &v), pcName, sPath) || !ok(nc_inq_var(nc, v, nullptr, &t, &iDims, aDims, nullptr), pcName, sPath))
        return false;
    size_t n = 1, iSize = 0;
    for (int i = 0; i < iDims; ++i) {
        size_t l = 0;
        nc_inq_dimlen(nc, aDims[i], &l);
        n *= l;
    }
    nc_inq_type(nc, t, nullptr, &iSize);
    vBuf.resize(std::max<size_t>(n * iSize, 1));
    return ok(nc_get_var(nc, v, vBuf.data()), pcName, sPath);
}

int run(const fs::path &pRoot, const std::string &sSat)
{
    std::vector<unsigned char> vBuf;
    const auto vSRF = names_with(pRoot / "SRFs_SELA", sSat);
    const auto vObs = names_with(pRoot / "data_SELA", sSat);
    if (vSRF.empty() || vObs.empty()) {
        std::fprintf(stderr, "io_floor: no SRF file or no observation file of %s in %s\n", sSat.c_str(),
                     pRoot.c_str());
        return 1;
    }

    // SRF file: read it, then rewrite the two arrays of its working copy.
    size_t iChans = 0, iSamples = 0;
    std::vector<double> vWave, vResp;
    std::vector<std::string> vChan_Names;
    {
        const std::string sPath = (pRoot / "SRFs_SELA" / vSRF[0]).string();
        int nc = 0;
        if (!ok(nc_open(sPath.c_str(), NC_NOWRITE, &nc), "open", sPath)) return 1;
        int iCode = 0;
        nc_get_att_int(nc, NC_GLOBAL, "wmo_satellite_code", &iCode);
        nc_get_att_int(nc, NC_GLOBAL, "wmo_satellite_instrument_code", &iCode);
        iChans = dim_len(nc, "channel");
        iSamples = dim_len(nc, "sample");
        vWave.resize(iChans * iSamples);
        vResp.resize(iChans * iSamples);
        int v = 0;
        bool b = ok(nc_inq_varid(nc, "wavelength", &v), "wavelength", sPath) &&
                 ok(nc_get_var_double(nc, v, vWave.data()), "wavelength", sPath) &&
                 ok(nc_inq_varid(nc, "srf", &v), "srf", sPath) && ok(nc_get_var_double(nc, v, vResp.data()), "srf", sPath) &&
                 read_var(nc, "channel", vBuf, sPath);
        std::vector<char *> vIds(iChans);
        b = b && ok(nc_inq_varid(nc, "channel_id", &v), "channel_id", sPath) &&
            ok(nc_get_var_string(nc, v, vIds.data()), "channel_id", sPath);
        if (!b) return 1;
        for (char *pc : vIds) vChan_Names.emplace_back(pc);
        nc_free_string(iChans, vIds.data());
        if (!ok(nc_close(nc), "close", sPath)) return 1;

        const std::string sCopy = (pRoot / "SRFs_PERT" / vSRF[0]).string();
        if (!ok(nc_open(sCopy.c_str(), NC_WRITE, &nc), "open", sCopy)) return 1;
        b = ok(nc_inq_varid(nc, "wavelength", &v), "wavelength", sCopy) &&
            ok(nc_put_var_double(nc, v, vWave.data()), "wavelength", sCopy) &&
            ok(nc_inq_varid(nc, "srf", &v), "srf", sCopy) && ok(nc_put_var_double(nc, v, vResp.data()), "srf", sCopy);
        if (!b || !ok(nc_close(nc), "close", sCopy)) return 1;
    }

    // Observation files: read what the run reads, rewrite the position.
    static const char *const cRead[] = {"date",          "sat_pos",     "sat_pos_ref",  "channel_name",
                                        "irr_obs",       "dc_obs",      "dc_obs_offset", "moon_pix_num",
                                        "pix_solid_ang", "ovrsamp_fa",  "moon_pix_thld", "rad_obs_imgt",
                                        "dc_obs_imgt"};
    for (const std::string &sName : vObs) {
        const std::string sPath = (pRoot / "data_SELA" / sName).string();
        int nc = 0;
        if (!ok(nc_open(sPath.c_str(), NC_NOWRITE, &nc), "open", sPath)) return 1;
        double dPos[3] = {};
        for (const char *pcVar : cRead) {
            if (!read_var(nc, pcVar, vBuf, sPath)) return 1;
            if (std::strcmp(pcVar, "sat_pos") == 0) std::memcpy(dPos, vBuf.data(), sizeof dPos);
        }
        if (!ok(nc_close(nc), "close", sPath)) return 1;

        const std::string sCopy = (pRoot / "data_PERT" / sName).string();
        int v = 0;
        const size_t start[1] = {0}, count[1] = {3};
        if (!ok(nc_open(sCopy.c_str(), NC_WRITE, &nc), "open", sCopy) ||
            !ok(nc_inq_varid(nc, "sat_pos", &v), "sat_pos", sCopy) ||
            !ok(nc_put_vara_double(nc, v, start, count, dPos), "sat_pos", sCopy) || !ok(nc_close(nc), "close", sCopy))
            return 1;
    }

    // Results: a results file, sanity check files written and read back,
    // one table per channel.
    const fs::path pOut = pRoot / "results_PERT" / ".io_floor";
    std::error_code ec;
    fs::remove_all(pOut, ec);
    fs::create_directories(pOut);
    const size_t iDates = vObs.size();
    {
        const std::string sPath = (pOut / ("SELA_ROLO_results," + sSat + ".nc")).string();
        int nc = 0, dChan = 0, dLen = 0, dDate = 0;
        // netCDF classic, as the application writes it.
        if (!ok(nc_create(sPath.c_str(), NC_CLOBBER, &nc), "create", sPath)) return 1;
        nc_def_dim(nc, "chan", iChans, &dChan);
        nc_def_dim(nc, "chan_strlen", 16, &dLen);
        nc_def_dim(nc, "date", iDates, &dDate);
        int v[10];
        const int d2[2] = {dDate, dChan}, dN[2] = {dChan, dLen};
        nc_def_var(nc, "irr_rolo", NC_DOUBLE, 2, d2, &v[0]);
        nc_def_var(nc, "channel_name", NC_CHAR, 2, dN, &v[1]);
        const char *cPer_Date[] = {"date", "phase_ang", "sat_sel_lat", "sat_sel_lon", "sun_sel_lat", "sun_sel_lon",
                                   "distance_sat_moon", "distance_sun_moon"};
        for (int i = 0; i < 8; ++i) nc_def_var(nc, cPer_Date[i], NC_DOUBLE, 1, &dDate, &v[2 + i]);
        if (!ok(nc_enddef(nc), "enddef", sPath)) return 1;
        std::vector<double> vIrr(iDates * iChans, 1.0e-3), vDate(iDates, 1.0);
        std::vector<char> vNames(iChans * 16, '\0');
        bool b = ok(nc_put_var_double(nc, v[0], vIrr.data()), "irr_rolo", sPath) &&
                 ok(nc_put_var_text(nc, v[1], vNames.data()), "channel_name", sPath);
        for (int i = 0; i < 8; ++i) b = b && ok(nc_put_var_double(nc, v[2 + i], vDate.data()), cPer_Date[i], sPath);
        if (!b || !ok(nc_close(nc), "close", sPath)) return 1;
    }
    char cLine[512];
    for (size_t c = 0; c < iChans; ++c) {
        const std::string sSanity = (pOut / ("sanity_check_" + sSat + "+" + vChan_Names[c] + ".info")).string();
        FILE *fp = std::fopen(sSanity.c_str(), "w");
        if (fp == nullptr) return 1;
        for (size_t d = 0; d < iDates; ++d) {
            std::fprintf(fp, "%s\n%-40s%-30s%-30s\n", vObs[d].c_str(), "Quantity", "User", "Imgt Processing");
            std::fprintf(fp, "%-40s%-30.18f%-30.18f\n", "Observed Irradiance", 1.0e-3, 1.0e-3);
            std::fprintf(fp, "%-40s%-30.14f%-30.14f\n%-40s%-30.14f%-30.14f\n%-40s%-30i%-30i\n\n", "Observed DC", 1.0, 1.0,
                         "DC Offset", 1.0, 1.0, "Total number of pixels", 1, 1);
        }
        std::fclose(fp);
        fp = std::fopen(sSanity.c_str(), "r");
        if (fp == nullptr) return 1;
        while (std::fgets(cLine, sizeof cLine, fp) != nullptr) {
        }
        std::fclose(fp);
        const std::string sTable = (pOut / ("PERT_run_" + sSat + "_" + vChan_Names[c] + ".txt")).string();
        fp = std::fopen(sTable.c_str(), "w");
        if (fp == nullptr) return 1;
        for (size_t d = 0; d <= iDates; ++d)
            std::fprintf(fp, "%-25s%-20.2f%-20.2f%-20.2f%-20.2f%-20.2f%-20.2f%-25.3f%-25s%-25i%-30.10f%-45.18f%-45.18f%-45.18f\n",
                         "2024-01-01T00:00:00", 1.0, 0.0, 1.0, 0.0, 1.0, 0.0, 0.0, "OFF", 0, 1.0, 1.0e-3, 1.0e-3,
                         1.0e-3);
        std::fclose(fp);
    }
    fs::remove_all(pOut, ec);
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "Usage: io_floor WORKSPACE SAT_NAME\n");
        return 1;
    }
    try {
        const auto t0 = std::chrono::steady_clock::now();
        const int iStatus = run(argv[1], argv[2]);
        const std::chrono::duration<double> dt = std::chrono::steady_clock::now() - t0;
        if (iStatus == 0) std::printf("%.6f\n", dt.count());
        return iStatus;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "io_floor: %s\n", e.what());
        return 1;
    }
}
