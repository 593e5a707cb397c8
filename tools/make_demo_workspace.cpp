// make_demo_workspace: writes a complete workspace for SELA_PERT into a new
// (or empty) folder:
//   data_SELA, SRFs_SELA, results_SELA   the unperturbed set
//   data_PERT, SRFs_PERT, results_PERT   the perturbation set (identical copies)
//   data, SRFs, results                  links on the unperturbed set
//   CSPICE_kernels                       kernel directory (the stand-in
//                                        application computes its geometry
//                                        with ERFA and needs no kernel)
//   SELA_PERT.exe, SELA_issuefour32.exe  copies of the built executables
// with an SRF file of the satellite ZEPH7 (instrument IMGR) and lunar
// observation files of one lunation seen from a geostationary orbit.
//
// Exit status 0 when the workspace is complete, 1 after a message on
// standard error (bad option, folder not empty, a file that cannot be
// written). A folder that is not empty is never written into.
#include "demo_workspace.h"

#include <netcdf.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

#ifndef SELA_DEMO_DRIVER_EXE
#define SELA_DEMO_DRIVER_EXE ""
#endif
#ifndef SELA_DEMO_APP_EXE
#define SELA_DEMO_APP_EXE ""
#endif

constexpr char cSat[] = "ZEPH7";
constexpr char cInstr[] = "IMGR";
constexpr int iWMO_Sat = 707;
constexpr int iWMO_Instr = 2707;
constexpr double dSat_Lon = 0.0;             // degrees east, geostationary
constexpr double dNear_Epoch = 1706140800.0; // 2024-01-25T00:00:00Z, near a full Moon

struct Options {
    std::string sFolder;
    int iFiles = 12;
    int iChannels = 6;
    int iImagette = 40;
    int iFormat = NC_NETCDF4;
    unsigned long long lSeed = 1;
    bool bInterleaved = false;  // the SRF file lists its channels interleaved
    std::string sDriver = SELA_DEMO_DRIVER_EXE;
    std::string sApp = SELA_DEMO_APP_EXE;
    bool bDriver_Explicit = false;  // given on the command line
    bool bApp_Explicit = false;
};

void print_usage(FILE *fp)
{
    std::fputs(
        "Usage: make_demo_workspace [options] FOLDER\n"
        "Writes a complete SELA_PERT workspace into FOLDER (new or empty).\n"
        "  --files N       lunar observation files, 1 to 100000 (default 12)\n"
        "  --channels N    channels to calibrate, 1 to 64 (default 6); one thermal\n"
        "                  channel outside the calibration range is always added\n"
        "  --imagette N    rows and columns of each imagette, 8 to 512 (default 40)\n"
        "  --format F      observation files as nc4, classic or 64bit (default nc4)\n"
        "  --seed N        seed of the instrument's noise and biases (default 1)\n"
        "  --srf-order O   order of the channels in the SRF file: file (that of the\n"
        "                  observation files, the default) or interleaved (the first\n"
        "                  and second halves of the channels to calibrate taken in\n"
        "                  turn: 0, h, 1, h + 1, ...; the thermal channel last)\n"
        "  --driver PATH   SELA_PERT.exe to copy (default: the one built with this tool)\n"
        "  --app PATH      SELA_issuefour32.exe to copy (default: the one built with this tool)\n",
        fp);
}

// Reads a whole decimal number in [iMin, iMax]; false otherwise.
bool parse_int(const char *pcText, long iMin, long iMax, long *piValue)
{
    errno = 0;
    char *pcEnd = nullptr;
    const long v = std::strtol(pcText, &pcEnd, 10);
    if (errno != 0 || pcEnd == pcText || *pcEnd != '\0' || v < iMin || v > iMax) return false;
    *piValue = v;
    return true;
}

// 0 with the options filled, 1 after a message, 2 for --help.
int parse_options(int argc, char **argv, Options *pstOpt)
{
    std::vector<std::string> vPositional;
    for (int i = 1; i < argc; ++i) {
        const std::string sArg = argv[i];
        if (sArg == "--help" || sArg == "-h") return 2;
        if (sArg.rfind("--", 0) != 0) {
            vPositional.push_back(sArg);
            continue;
        }
        static const char *const pcKnown[] = {"--files", "--channels", "--imagette", "--format",
                                              "--seed",  "--srf-order", "--driver", "--app"};
        if (std::find(std::begin(pcKnown), std::end(pcKnown), sArg) == std::end(pcKnown)) {
            std::fprintf(stderr, "make_demo_workspace: unknown option %s (see --help)\n", sArg.c_str());
            return 1;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "make_demo_workspace: option %s needs a value\n", sArg.c_str());
            return 1;
        }
        const char *pcValue = argv[++i];
        long v = 0;
        if (sArg == "--files" && parse_int(pcValue, 1, 100000, &v)) pstOpt->iFiles = static_cast<int>(v);
        else if (sArg == "--channels" && parse_int(pcValue, 1, 64, &v)) pstOpt->iChannels = static_cast<int>(v);
        else if (sArg == "--imagette" && parse_int(pcValue, 8, 512, &v)) pstOpt->iImagette = static_cast<int>(v);
        else if (sArg == "--seed" && parse_int(pcValue, 0, 2147483647L, &v)) pstOpt->lSeed = static_cast<unsigned long long>(v);
        else if (sArg == "--srf-order" && std::strcmp(pcValue, "file") == 0) pstOpt->bInterleaved = false;
        else if (sArg == "--srf-order" && std::strcmp(pcValue, "interleaved") == 0) pstOpt->bInterleaved = true;
        else if (sArg == "--format" && std::strcmp(pcValue, "nc4") == 0) pstOpt->iFormat = NC_NETCDF4;
        else if (sArg == "--format" && std::strcmp(pcValue, "classic") == 0) pstOpt->iFormat = 0;  // classic
        else if (sArg == "--format" && std::strcmp(pcValue, "64bit") == 0) pstOpt->iFormat = NC_64BIT_OFFSET;
        else if (sArg == "--driver") {
            pstOpt->sDriver = pcValue;
            pstOpt->bDriver_Explicit = true;
        } else if (sArg == "--app") {
            pstOpt->sApp = pcValue;
            pstOpt->bApp_Explicit = true;
        }
        else {
            std::fprintf(stderr, "make_demo_workspace: bad option or value: %s %s\n", sArg.c_str(), pcValue);
            return 1;
        }
    }
    if (vPositional.size() != 1) {
        std::fprintf(stderr, "make_demo_workspace: exactly one FOLDER expected\n");
        return 1;
    }
    pstOpt->sFolder = vPositional[0];
    return 0;
}

// The observation time as YYYYMMDDhhmmss.
std::string compact_time(double dEpoch)
{
    const time_t t = static_cast<time_t>(dEpoch);
    struct tm stUTC {};
    gmtime_r(&t, &stUTC);
    char cText[32];
    std::strftime(cText, sizeof cText, "%Y%m%d%H%M%S", &stUTC);
    return cText;
}

// Copies one executable into the workspace; a default that was never built
// is skipped with a note, an explicit path that does not exist is an error.
bool copy_executable(const std::string &sFrom, const fs::path &pTo, bool bExplicit)
{
    std::error_code ec;
    if (sFrom.empty() || !fs::is_regular_file(sFrom, ec)) {
        if (bExplicit) {
            std::fprintf(stderr, "make_demo_workspace: no executable at %s\n", sFrom.c_str());
            return false;
        }
        std::printf("note: %s not copied (not built)\n", pTo.filename().c_str());
        return true;
    }
    fs::copy_file(sFrom, pTo, fs::copy_options::overwrite_existing, ec);
    if (ec) {
        std::fprintf(stderr, "make_demo_workspace: cannot copy %s: %s\n", sFrom.c_str(), ec.message().c_str());
        return false;
    }
    return true;
}

bool copy_data_file(const fs::path &pFrom, const fs::path &pTo)
{
    std::error_code ec;
    fs::copy_file(pFrom, pTo, fs::copy_options::overwrite_existing, ec);
    if (ec) {
        std::fprintf(stderr, "make_demo_workspace: cannot copy %s: %s\n", pFrom.c_str(), ec.message().c_str());
        return false;
    }
    return true;
}

// The channels to calibrate (all but the last, thermal, channel) with their
// two halves taken in turn, 0, h, 1, h + 1, ... (h: the larger half), and the
// thermal channel last: an SRF file whose order differs from the
// observation files' at nearly every channel.
std::vector<DemoChannel> interleaved(const std::vector<DemoChannel> &vChannels)
{
    const std::size_t n = vChannels.empty() ? 0 : vChannels.size() - 1;
    const std::size_t h = (n + 1) / 2;
    std::vector<DemoChannel> vOrder;
    for (std::size_t k = 0; k < h; ++k) {
        vOrder.push_back(vChannels[k]);
        if (h + k < n) vOrder.push_back(vChannels[h + k]);
    }
    if (!vChannels.empty()) vOrder.push_back(vChannels.back());
    return vOrder;
}

int make_workspace(const Options &stOpt)
{
    const fs::path pRoot = stOpt.sFolder;
    std::error_code ec;
    for (const auto &[sPath, bExplicit] : {std::pair{stOpt.sDriver, stOpt.bDriver_Explicit},
                                           std::pair{stOpt.sApp, stOpt.bApp_Explicit}}) {
        if (bExplicit && !fs::is_regular_file(sPath, ec)) {
            std::fprintf(stderr, "make_demo_workspace: no executable at %s; nothing written\n", sPath.c_str());
            return 1;
        }
    }
    if (fs::exists(pRoot, ec)) {
        if (!fs::is_directory(pRoot, ec) || !fs::is_empty(pRoot, ec)) {
            std::fprintf(stderr, "make_demo_workspace: %s exists and is not an empty folder; nothing written\n",
                         pRoot.c_str());
            return 1;
        }
    }
    fs::create_directories(pRoot, ec);
    if (ec) {
        std::fprintf(stderr, "make_demo_workspace: cannot create %s: %s\n", pRoot.c_str(), ec.message().c_str());
        return 1;
    }
    for (const char *pcDir :
         {"data_SELA", "SRFs_SELA", "results_SELA", "data_PERT", "SRFs_PERT", "results_PERT", "CSPICE_kernels"}) {
        fs::create_directory(pRoot / pcDir, ec);
        if (ec) {
            std::fprintf(stderr, "make_demo_workspace: cannot create %s: %s\n", (pRoot / pcDir).c_str(),
                         ec.message().c_str());
            return 1;
        }
    }
    for (const char *pcLink : {"data", "SRFs", "results"}) {
        fs::create_directory_symlink(std::string(pcLink) + "_SELA", pRoot / pcLink, ec);
        if (ec) {
            std::fprintf(stderr, "make_demo_workspace: cannot link %s: %s\n", pcLink, ec.message().c_str());
            return 1;
        }
    }
    if (!copy_executable(stOpt.sDriver, pRoot / "SELA_PERT.exe", stOpt.bDriver_Explicit) ||
        !copy_executable(stOpt.sApp, pRoot / "SELA_issuefour32.exe", stOpt.bApp_Explicit))
        return 1;
    {
        std::ofstream note(pRoot / "CSPICE_kernels" / "README.txt");
        note << "Kernel directory of the workspace. The stand-in SELA application computes the\n"
                "observation geometry with ERFA and reads no kernel from here.\n";
    }

    // SRF file, then its identical working copy.
    const std::vector<DemoChannel> vChannels = demo_channels(stOpt.iChannels, stOpt.lSeed);
    const std::string sSRF = std::string("W_DEMO,SRF,") + cSat + "+" + cInstr + "_C_DEMO.nc";
    const std::vector<DemoChannel> vSRF_Channels = stOpt.bInterleaved ? interleaved(vChannels) : vChannels;
    if (demo_write_srf((pRoot / "SRFs_SELA" / sSRF).string(), vSRF_Channels, iWMO_Sat, iWMO_Instr) != 0 ||
        !copy_data_file(pRoot / "SRFs_SELA" / sSRF, pRoot / "SRFs_PERT" / sSRF))
        return 1;

    // Lunar observation files: the ROLO reference irradiance, off by the
    // channel's calibration bias (within +-3 per cent) and 0.5 per cent of
    // noise per observation, as a real instrument's.
    DemoImagetteOptions stImgt;
    stImgt.iSize = stOpt.iImagette;
    stImgt.iFormat = stOpt.iFormat;
    // Keep the Moon inside the imagette whatever its size: about 60 per cent
    // of the width for the Moon's largest apparent diameter.
    stImgt.dIFOV = 2.0 * std::asin(1737.4 / 350000.0) / (0.6 * stOpt.iImagette);
    const std::vector<double> vTimes = demo_observation_times(stOpt.iFiles, dNear_Epoch, dSat_Lon);
    DemoRandom stNoise(stOpt.lSeed ^ 0x5EEDULL);
    for (std::size_t i = 0; i < vTimes.size(); ++i) {
        DemoGeometry stGeo;
        if (demo_geometry(vTimes[i], dSat_Lon, &stGeo) != 0) {
            std::fprintf(stderr, "make_demo_workspace: no geometry for epoch %.0f\n", vTimes[i]);
            return 1;
        }
        std::vector<double> vIrr(vChannels.size());
        for (std::size_t c = 0; c < vChannels.size(); ++c)
            vIrr[c] = demo_reference_irradiance(vChannels[c], vTimes[i], stGeo) * (1.0 + vChannels[c].dBias + 0.005 * stNoise.normal());
        const std::string sName = std::string(cSat) + "_" + cInstr + "_MOON_" + compact_time(vTimes[i]) + "_L1B.nc";
        if (demo_write_observation((pRoot / "data_SELA" / sName).string(), vTimes[i], stGeo, vChannels, vIrr, stImgt,
                                   stNoise.next()) != 0 ||
            !copy_data_file(pRoot / "data_SELA" / sName, pRoot / "data_PERT" / sName))
            return 1;
    }

    std::ofstream marker(pRoot / ".sela_demo_workspace");
    marker << "files " << stOpt.iFiles << "\nchannels " << stOpt.iChannels << "\nimagette " << stOpt.iImagette
           << "\nseed " << stOpt.lSeed << "\n";
    if (stOpt.bInterleaved) marker << "srf-order interleaved\n";
    std::printf("Workspace %s: satellite %s, %d lunar observation files, %d channels to calibrate\n",
                pRoot.c_str(), cSat, stOpt.iFiles, stOpt.iChannels);
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    try {
        Options stOpt;
        const int iParse = parse_options(argc, argv, &stOpt);
        if (iParse == 2) {
            print_usage(stdout);
            return 0;
        }
        if (iParse != 0) {
            print_usage(stderr);
            return 1;
        }
        return make_workspace(stOpt);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "make_demo_workspace: %s\n", e.what());
        return 1;
    }
}
