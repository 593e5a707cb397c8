// The stand-in SELA application as a process, in a temporary workspace with
// ./data/, ./SRFs/ and ./results/: what it leaves behind ./results/ for the
// driver (results file, sanity check files), its help, its failures.
#include <gtest/gtest.h>
#include <netcdf.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "console_capture.h"
#include "input_workspace.h"

namespace {

using sela_test::FileBytes;
using sela_test::InputWorkspace;
using sela_test::Lines;
using sela_test::ReadAllDoubles;
namespace fs = std::filesystem;

const char kSRF[] = "SRF,ZEPH7+IMGR_v1.nc";
const char kResults[] = "results/SELA_ROLO_results,ZEPH7+IMGR.nc";

// The observation files of the full workspace, in ascending byte order (the
// order of the dates), with their fixture.
struct ObsFile {
    const char *name;
    const char *fixture;
};
const ObsFile kObs[] = {
    {"ZEPH7_20240120120000_L1.nc", "app_obs_t1"},         // T1, J2000
    {"ZEPH7_20240202032500_L1.nc", "app_obs_moonframe"},  // frame MOON_ME
    {"ZEPH7_20240224000000_L1.nc", "app_obs_t3"},         // T3, ITRF93
    {"ZEPH7_20240229000000_L1.nc", "app_obs_novis"},      // no channel VIS06
};

struct AppRun {
    int status;
    std::string out;
};

// Runs the application in the current directory (the workspace) with the
// given arguments (fixed texts of the tests), standard output captured.
AppRun RunApp(const std::string &sArgs)
{
    const std::string cmd = std::string(SELA_BINARY_DIR) + "/SELA_issuefour32.exe " + sArgs + " > app_out.txt 2>&1";
    std::fflush(stdout);
    const int raw = std::system(cmd.c_str());
    AppRun r{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, FileBytes("app_out.txt")};
    fs::remove("app_out.txt");
    return r;
}

void FullWorkspace(const InputWorkspace &ws)
{
    ws.Copy("app_srf", "SRFs", kSRF);
    for (const ObsFile &o : kObs) ws.Copy(o.fixture, "data", o.name);
    // Files of another satellite are not listed.
    ws.Copy("app_obs_t1", "data", "KORU5_20240120120000_L1.nc");
}

// Two dates of reference T1: the second, kSecond, is a copy of the first
// that a test may patch.
const char kSecond[] = "ZEPH7_20240120130000_L1.nc";
void TwoDateWorkspace(const InputWorkspace &ws)
{
    ws.Copy("app_srf", "SRFs", kSRF);
    ws.Copy("app_obs_t1", "data", kObs[0].name);
    ws.Copy("app_obs_t1", "data", kSecond);
}

bool HasLine(const std::string &out, const std::string &routine, const std::string &message)
{
    for (const std::string &l : sela_test::MaskedLines(out))
        if (l == sela_test::ConsoleLine(routine, message)) return true;
    return false;
}

// The sanity check blocks of a file: 7 lines each.
std::vector<std::vector<std::string>> Blocks(const std::string &path)
{
    const std::vector<std::string> lines = Lines(FileBytes(path));
    std::vector<std::vector<std::string>> blocks;
    for (std::size_t i = 0; i + 7 <= lines.size(); i += 7)
        blocks.emplace_back(lines.begin() + static_cast<std::ptrdiff_t>(i),
                            lines.begin() + static_cast<std::ptrdiff_t>(i + 7));
    EXPECT_EQ(lines.size() % 7, 0u) << path;
    return blocks;
}

// The two irradiances of a block's third line, as the driver scans it.
std::pair<double, double> Irradiances(const std::vector<std::string> &block)
{
    char w1[64], w2[64];
    double user = NAN, imgt = NAN;
    EXPECT_EQ(std::sscanf(block[2].c_str(), "%63s %63s %lf %lf", w1, w2, &user, &imgt), 4) << block[2];
    return {user, imgt};
}

void ExpectIrradiances(const std::vector<std::string> &block, double user, double imgt)
{
    const auto [u, i] = Irradiances(block);
    EXPECT_NEAR(u, user, 1e-12 * std::fabs(user)) << block[0];
    EXPECT_NEAR(i, imgt, 1e-12 * std::fabs(imgt)) << block[0];
}

std::vector<std::string> TextRows(const char *path, const char *var, const char *dim)
{
    int nc = -1, id = -1, dimid = -1;
    std::size_t rows = 0, width = 0;
    std::vector<std::string> out;
    if (nc_open(path, NC_NOWRITE, &nc) != NC_NOERR) return out;
    int dims[2];
    nc_inq_varid(nc, var, &id);
    nc_inq_vardimid(nc, id, dims);
    nc_inq_dimlen(nc, dims[0], &rows);
    nc_inq_dimid(nc, dim, &dimid);
    nc_inq_dimlen(nc, dimid, &width);
    std::vector<char> text(rows * width);
    if (nc_get_var_text(nc, id, text.data()) == NC_NOERR)
        for (std::size_t r = 0; r < rows; ++r) out.emplace_back(text.data() + r * width, strnlen(text.data() + r * width, width));
    nc_close(nc);
    return out;
}

// Sets the value at flat position `index` (every value when negative) of the
// double variable `var` of a workspace file to `value`.
void PatchDoubles(const std::string &path, const char *var, int index, double value)
{
    std::vector<double> values = ReadAllDoubles(path, var);
    ASSERT_FALSE(values.empty()) << path << " " << var;
    for (std::size_t k = 0; k < values.size(); ++k)
        if (index < 0 || k == static_cast<std::size_t>(index)) values[k] = value;
    int nc = -1, id = -1;
    ASSERT_EQ(nc_open(path.c_str(), NC_WRITE, &nc), NC_NOERR) << path;
    EXPECT_EQ(nc_inq_varid(nc, var, &id), NC_NOERR) << var;
    EXPECT_EQ(nc_put_var_double(nc, id, values.data()), NC_NOERR) << var;
    ASSERT_EQ(nc_close(nc), NC_NOERR);
}

// The lines of a run's output that the reference run did not print, in order.
std::vector<std::string> ExtraLines(const std::string &out, const std::vector<std::string> &ref_lines)
{
    std::vector<std::string> extra;
    for (const std::string &l : sela_test::MaskedLines(out))
        if (std::find(ref_lines.begin(), ref_lines.end(), l) == ref_lines.end()) extra.push_back(l);
    return extra;
}

// The per-date doubles of the results file that the application computes.
const char *const kGeometryVars[] = {"phase_ang",   "sat_sel_lat",       "sat_sel_lon",      "sun_sel_lat",
                                     "sun_sel_lon", "distance_sat_moon", "distance_sun_moon"};

}  // namespace

TEST(SELA_issuefour32, FullRunLeavesWhatTheDriverReads)
{
    InputWorkspace ws({"data", "SRFs", "results"});
    FullWorkspace(ws);
    const AppRun r = RunApp("ZEPH7");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(HasLine(r.out, "main_SELA", "Created results file ./results/SELA_ROLO_results,ZEPH7+IMGR.nc")) << r.out;

    // One date per observation file, in the order of the names.
    const std::vector<std::string> files = TextRows(kResults, "obs_file_name", "file_strlen");
    ASSERT_EQ(files.size(), 4u);
    for (std::size_t d = 0; d < 4; ++d) EXPECT_EQ(files[d], kObs[d].name);
    EXPECT_EQ(ReadAllDoubles(kResults, "date"),
              (std::vector<double>{1705752000.0, 1706844300.0, 1708732800.0, 1709164800.0}));
    EXPECT_EQ(TextRows(kResults, "channel_name", "chan_strlen"), (std::vector<std::string>{"VIS06", "NIR16"}));
    EXPECT_EQ(ReadAllDoubles(kResults, "chan_lambda"), (std::vector<double>{0.62, 1.61}));

    // Geometry of the dates with a known frame: the reference vectors.
    const std::vector<double> phase = ReadAllDoubles(kResults, "phase_ang");
    const std::vector<double> lat = ReadAllDoubles(kResults, "sat_sel_lat");
    const std::vector<double> lon = ReadAllDoubles(kResults, "sun_sel_lon");
    const std::vector<double> dsat = ReadAllDoubles(kResults, "distance_sat_moon");
    const std::vector<double> dsun = ReadAllDoubles(kResults, "distance_sun_moon");
    ASSERT_EQ(phase.size(), 4u);
    EXPECT_NEAR(phase[0], -57.525344, 1e-5);
    EXPECT_NEAR(phase[2], -8.307495, 1e-5);
    EXPECT_NEAR(phase[3], 49.033913, 1e-5);
    EXPECT_NEAR(lat[0], -5.951051, 1e-5);
    EXPECT_NEAR(lon[2], 7.285187, 1e-5);
    EXPECT_NEAR(dsat[3], 397411.708, 1e-2);
    EXPECT_NEAR(dsun[0], 0.985213242, 1e-8);

    // Irradiances: positive and finite for every channel of every date with a
    // geometry; the unknown frame's date holds fill values throughout.
    const std::vector<double> irr = ReadAllDoubles(kResults, "irr_rolo");
    ASSERT_EQ(irr.size(), 8u);
    for (std::size_t d : {0u, 2u, 3u})
        for (std::size_t c = 0; c < 2; ++c) {
            EXPECT_TRUE(std::isfinite(irr[d * 2 + c]) && irr[d * 2 + c] > 0.0) << d << " " << c;
            EXPECT_LT(irr[d * 2 + c], 0.1) << d << " " << c;  // W m-2 um-1: the Moon is faint
        }
    EXPECT_GT(irr[2 * 2], irr[0 * 2]);  // 8 deg from full Moon is brighter than 57 deg
    for (const char *var : {"phase_ang", "sat_sel_lat", "sat_sel_lon", "sun_sel_lat", "sun_sel_lon",
                            "distance_sat_moon", "distance_sun_moon"})
        EXPECT_EQ(ReadAllDoubles(kResults, var)[1], -999.0) << var;
    EXPECT_EQ(irr[1 * 2 + 0], -999.0);
    EXPECT_EQ(irr[1 * 2 + 1], -999.0);
    EXPECT_TRUE(HasLine(r.out, "SELA_GEOMETRY_SPACETIME", "Unknown reference frame of the satellite position: MOON_ME"))
        << r.out;

    // Sanity check files: one block per observation file, in order; the file
    // lacking VIS06 gives a block of fill values in that channel's file.
    const auto vis = Blocks("results/sanity_check_ZEPH7+IMGR+VIS06.info");
    const auto nir = Blocks("results/sanity_check_ZEPH7+IMGR+NIR16.info");
    ASSERT_EQ(vis.size(), 4u);
    ASSERT_EQ(nir.size(), 4u);
    for (std::size_t d = 0; d < 4; ++d) {
        EXPECT_EQ(vis[d][0], kObs[d].name);
        EXPECT_EQ(nir[d][0], kObs[d].name);
    }
    ExpectIrradiances(vis[0], 1.5, 100 * 1e-9 / 2.0);
    ExpectIrradiances(nir[0], 0.75, 200 * 1e-9 / 2.0);
    ExpectIrradiances(vis[1], 1.5, 100 * 1e-9 / 2.0);  // observed values stay
    ExpectIrradiances(vis[3], -999.0, -999.0);
    EXPECT_TRUE(HasLine(r.out, "main_SELA",
                        "No observation of the channel VIS06, fill values in its sanity check block for the lunar "
                        "observation file ZEPH7_20240229000000_L1.nc"))
        << r.out;
    ExpectIrradiances(nir[3], 0.5, 200 * 1e-9 / 2.0);
    EXPECT_EQ(vis[0][3].substr(40, 30), "4000.00000000000000           ");
    EXPECT_EQ(vis[0][3].substr(70, 19), "3900.00000000000000");  // 4 Moon pixels of DC 1000, minus 100
    EXPECT_EQ(vis[0][5].substr(40, 32), "4                             4 ");
    // The thermal channel is not calibrated: no file for it.
    EXPECT_FALSE(fs::exists("results/sanity_check_ZEPH7+IMGR+IR108.info"));
}

// The results file's header (dimensions, variables, units, global
// attributes) for one SRF file of two channels to calibrate and one
// observation file, held as the expected ncdump -h text.
TEST(SELA_issuefour32, ResultsFileHeaderAsExpected)
{
    InputWorkspace ws({"data", "SRFs", "results"});
    ws.Copy("app_srf", "SRFs", kSRF);
    ws.Copy("app_obs_t1", "data", kObs[0].name);
    const AppRun r = RunApp("ZEPH7");
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string sExpected = FileBytes(fs::path(SELA_SOURCE_DIR) / "tests/fixtures/app_results_header.expected");
    ASSERT_FALSE(sExpected.empty());
    EXPECT_EQ(sela_test::Ncdump(kResults, "-h"), sExpected);
}

TEST(SELA_issuefour32, RerunReplacesResultsAndSanityFiles)
{
    InputWorkspace ws({"data", "SRFs", "results"});
    FullWorkspace(ws);
    ASSERT_EQ(RunApp("ZEPH7").status, 0);
    fs::remove(fs::path("data") / kObs[1].name);
    ASSERT_EQ(RunApp("ZEPH7").status, 0);
    EXPECT_EQ(ReadAllDoubles(kResults, "phase_ang").size(), 3u);
    EXPECT_EQ(Blocks("results/sanity_check_ZEPH7+IMGR+VIS06.info").size(), 3u);
}

TEST(SELA_issuefour32, SatellitePositionChangesTheIrradiance)
{
    InputWorkspace ws({"data", "SRFs", "results"});
    ws.Copy("app_srf", "SRFs", kSRF);
    ws.Copy("app_obs_t1", "data", kObs[0].name);
    ASSERT_EQ(RunApp("ZEPH7").status, 0);
    const std::vector<double> before = ReadAllDoubles(kResults, "irr_rolo");
    const double dsat_before = ReadAllDoubles(kResults, "distance_sat_moon")[0];

    // Move the satellite 1000 km along x in the file.
    int nc = -1, id = -1;
    ASSERT_EQ(nc_open((std::string("data/") + kObs[0].name).c_str(), NC_WRITE, &nc), NC_NOERR);
    nc_inq_varid(nc, "sat_pos", &id);
    const std::size_t start = 0;
    const double x = 36515.242 + 1000.0;
    ASSERT_EQ(nc_put_var1_double(nc, id, &start, &x), NC_NOERR);
    nc_close(nc);

    ASSERT_EQ(RunApp("ZEPH7").status, 0);
    const std::vector<double> after = ReadAllDoubles(kResults, "irr_rolo");
    ASSERT_EQ(after.size(), 2u);
    EXPECT_NE(ReadAllDoubles(kResults, "distance_sat_moon")[0], dsat_before);
    for (std::size_t c = 0; c < 2; ++c) {
        EXPECT_NE(after[c], before[c]);
        EXPECT_NEAR(after[c] / before[c], 1.0, 0.02);  // a small move, a small change
    }
}

TEST(SELA_issuefour32, HelpAndWrongCommandLines)
{
    InputWorkspace ws({"data", "SRFs", "results"});
    FullWorkspace(ws);
    for (const char *args : {"", "--help", "x--helpx", "ZEPH7 extra"}) {
        SCOPED_TRACE(std::string("args '") + args + "'");
        const AppRun r = RunApp(args);
        EXPECT_EQ(r.status, 1);
        const std::vector<std::string> lines = Lines(r.out);
        ASSERT_EQ(lines.size(), 11u + 31u);
        EXPECT_EQ(lines[1], "Usage: ./'SELA executable name' [--help] SAT_NAME");
        EXPECT_EQ(lines[12], "The directories needed to run the SELA application are:");
        EXPECT_FALSE(fs::exists(kResults));
    }
}

TEST(SELA_issuefour32, FailuresEndWithStatusOneAndNoResults)
{
    struct {
        const char *name;
        bool srf, obs, bad_obs;
        const char *routine, *message;
    } const kFail[] = {
        {"no SRF file", false, true, false, "main_SELA", "Cannot find the SRF file"},
        {"no observation file", true, false, false, "main_SELA", "Cannot find any observation file"},
        {"unreadable observation file", true, true, true, "main_SELA",
         "Problem in the reading of the lunar observation file ZEPH7_20240301000000_L1.nc"},
    };
    for (const auto &f : kFail) {
        SCOPED_TRACE(f.name);
        InputWorkspace ws({"data", "SRFs", "results"});
        if (f.srf) ws.Copy("app_srf", "SRFs", kSRF);
        if (f.obs) ws.Copy("app_obs_t1", "data", kObs[0].name);
        if (f.bad_obs) ws.Write("data/ZEPH7_20240301000000_L1.nc", "not a netCDF file");
        // No results file of an earlier run survives a failed run, whatever
        // its instrument (the driver would take it for this run's); files
        // of other satellites and other names stay.
        ws.Write(kResults, "stale");
        ws.Write("results/SELA_ROLO_results,ZEPH7+OLD.nc", "stale");
        const char *const kKept[] = {"results/SELA_ROLO_results,ZEPH7X+IMGR.nc",
                                     "results/SELA_ROLO_results,ZEPH7+IMGR.txt", "results/notes,ZEPH7+IMGR.nc"};
        for (const char *k : kKept) ws.Write(k, "keep");
        // A folder of a results file's name is no file of the application's.
        fs::create_directory("results/SELA_ROLO_results,ZEPH7+DIR.nc");
        const AppRun r = RunApp("ZEPH7");
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(HasLine(r.out, f.routine, f.message)) << r.out;
        EXPECT_FALSE(fs::exists(kResults));
        EXPECT_FALSE(fs::exists("results/SELA_ROLO_results,ZEPH7+OLD.nc"));
        for (const char *k : kKept) EXPECT_EQ(FileBytes(k), "keep") << k;
        EXPECT_TRUE(fs::is_directory("results/SELA_ROLO_results,ZEPH7+DIR.nc"));
    }
}

TEST(SELA_issuefour32, TwoSrfFilesOfTheSatelliteAreRefused)
{
    InputWorkspace ws({"data", "SRFs", "results"});
    FullWorkspace(ws);
    ws.Copy("app_srf", "SRFs", "SRF,ZEPH7+IMGR_v2.nc");
    const AppRun r = RunApp("ZEPH7");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(HasLine(r.out, "main_SELA",
                        "Multiple SRF files have been found. Please specify the exact name of the satellite."))
        << r.out;
    EXPECT_FALSE(fs::exists(kResults));
}

TEST(SELA_issuefour32, RefusesWhatTheDriverCouldNotPair)
{
    // SAT_NAME only part of the SRF file's satellite: the sanity check files
    // would carry ZEPH7 while the driver looks for ZEPH. Two channels of one
    // name: their blocks would share one sanity check file.
    struct {
        const char *name, *srf_fixture, *sat, *results, *message;
    } const kCases[] = {
        {"part of the satellite name", "app_srf", "ZEPH", "results/SELA_ROLO_results,ZEPH+IMGR.nc",
         "The satellite name ZEPH is not the satellite ZEPH7 of the SRF file SRF,ZEPH7+IMGR_v1.nc: give the "
         "satellite name as the SRF file names it"},
        {"two channels of one name", "app_srf_dup", "ZEPH7", kResults,
         "Two channels to calibrate of the SRF file are named VIS06"},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        InputWorkspace ws({"data", "SRFs", "results"});
        ws.Copy(c.srf_fixture, "SRFs", kSRF);
        for (const ObsFile &o : kObs) ws.Copy(o.fixture, "data", o.name);
        ws.Write(c.results, "stale");
        const AppRun r = RunApp(c.sat);
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(HasLine(r.out, "main_SELA", c.message)) << r.out;
        EXPECT_FALSE(fs::exists(c.results));
        EXPECT_TRUE(fs::is_empty("results"));  // no sanity check file either
    }
}

TEST(SELA_issuefour32, NonFiniteNumbersBecomeFillValues)
{
    // Two dates of reference T1; one input of the second date (or of the SRF
    // file) is patched to an absurd finite value. The run still writes its
    // results (status 0), with -999 for what cannot be computed, one line per
    // fault, and every other value as in the unpatched run.
    std::vector<std::string> ref_lines;
    std::map<std::string, std::vector<double>> ref;
    std::string ref_vis, ref_nir;
    {
        InputWorkspace ws({"data", "SRFs", "results"});
        TwoDateWorkspace(ws);
        const AppRun r = RunApp("ZEPH7");
        ASSERT_EQ(r.status, 0) << r.out;
        ref_lines = sela_test::MaskedLines(r.out);
        for (const char *var : kGeometryVars) ref[var] = ReadAllDoubles(kResults, var);
        ref["irr_rolo"] = ReadAllDoubles(kResults, "irr_rolo");
        ref_vis = FileBytes("results/sanity_check_ZEPH7+IMGR+VIS06.info");
        ref_nir = FileBytes("results/sanity_check_ZEPH7+IMGR+NIR16.info");
    }
    ASSERT_EQ(ref["irr_rolo"].size(), 4u);

    const std::string kNoGeometry = std::string("No observation geometry, fill values for the lunar observation file ") +
                                    kSecond;
    const auto NotFinite = [](const char *file) {
        return std::string("The ROLO irradiance of the channel NIR16 is not a finite number, fill value for the lunar "
                           "observation file ") +
               file;
    };
    struct Line {
        const char *routine;
        std::string message;
    };
    struct {
        const char *name;
        std::string path;  // the patched file
        const char *var;
        int index;  // flat index of the patched value, -1: every value
        double value;
        bool geometry_fill;       // the second date has no geometry
        const char *chan_fill;    // a channel with fill values on every date
        std::vector<Line> lines;  // the lines beyond the unpatched run's, in order
    } const kCases[] = {
        {"satellite position 1e308", std::string("data/") + kSecond, "sat_pos", -1, 1e308, true, nullptr,
         {{"SELA_GEOMETRY_SPACETIME", "The observation geometry is not a finite number"},
          {"main_SELA", kNoGeometry}}},
        {"date -1e308", std::string("data/") + kSecond, "date", -1, -1e308, true, nullptr,
         {{"SELA_GEOMETRY_SPACETIME", "Cannot convert the observation time to the time scales"},
          {"main_SELA", kNoGeometry}}},
        {"date 1e308", std::string("data/") + kSecond, "date", -1, 1e308, true, nullptr,
         {{"SELA_GEOMETRY_SPACETIME", "Cannot convert the observation time to the time scales"},
          {"main_SELA", kNoGeometry}}},
        // srf(sample, channel): the middle sample of NIR16.
        {"SRF response 1e308", std::string("SRFs/") + kSRF, "srf", 2 * 3 + 1, 1e308, false, "NIR16",
         {{"main_SELA", NotFinite(kObs[0].name)}, {"main_SELA", NotFinite(kSecond)}}},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        InputWorkspace ws({"data", "SRFs", "results"});
        TwoDateWorkspace(ws);
        PatchDoubles(c.path, c.var, c.index, c.value);
        const AppRun r = RunApp("ZEPH7");
        ASSERT_EQ(r.status, 0) << r.out;

        std::vector<std::string> extra;
        for (const std::string &l : sela_test::MaskedLines(r.out))
            if (std::find(ref_lines.begin(), ref_lines.end(), l) == ref_lines.end()) extra.push_back(l);
        std::vector<std::string> expected;
        for (const Line &l : c.lines) expected.push_back(sela_test::ConsoleLine(l.routine, l.message));
        EXPECT_EQ(extra, expected) << r.out;
        EXPECT_TRUE(HasLine(r.out, "main_SELA", "Created results file ./results/SELA_ROLO_results,ZEPH7+IMGR.nc"));

        // The first date as unpatched; the second's geometry -999 when it has
        // none; never a number that is not finite.
        for (const char *var : kGeometryVars) {
            const std::vector<double> v = ReadAllDoubles(kResults, var);
            ASSERT_EQ(v.size(), 2u) << var;
            EXPECT_EQ(v[0], ref[var][0]) << var;
            EXPECT_EQ(v[1], c.geometry_fill ? -999.0 : ref[var][1]) << var;
        }
        const std::vector<double> irr = ReadAllDoubles(kResults, "irr_rolo");
        ASSERT_EQ(irr.size(), 4u);
        const std::vector<std::string> chans = {"VIS06", "NIR16"};
        for (std::size_t d = 0; d < 2; ++d)
            for (std::size_t ch = 0; ch < 2; ++ch) {
                const bool fill = (c.geometry_fill && d == 1) || (c.chan_fill && chans[ch] == c.chan_fill);
                EXPECT_EQ(irr[d * 2 + ch], fill ? -999.0 : ref["irr_rolo"][d * 2 + ch]) << d << " " << ch;
            }
        // Nothing the application computes went into the sanity check blocks
        // differently: they hold the observed values of the files, as before.
        EXPECT_EQ(FileBytes("results/sanity_check_ZEPH7+IMGR+VIS06.info"), ref_vis);
        EXPECT_EQ(FileBytes("results/sanity_check_ZEPH7+IMGR+NIR16.info"), ref_nir);
    }
}

TEST(SELA_issuefour32, FileFailuresRepeatForEachChannel)
{
    // The second of two dates lacks an item that every channel reads, or
    // holds it in a form the reader does not take: each channel prints the
    // reader's line, the line naming the file, and its fill value line, in
    // channel order, and gets a block of fill values; the run goes on.
    std::vector<std::string> ref_lines;
    {
        InputWorkspace ws({"data", "SRFs", "results"});
        TwoDateWorkspace(ws);
        const AppRun r = RunApp("ZEPH7");
        ASSERT_EQ(r.status, 0) << r.out;
        ref_lines = sela_test::MaskedLines(r.out);
    }
    struct {
        const char *name;
        bool dimension;    // rename a dimension, else a variable
        const char *item;  // renamed away (to <item>_gone unless to is given)
        std::string reader_line;
        std::string reason = {};  // of the line naming the file; empty: the status's text
        const char *to = nullptr;
        bool two_scales = false;  // instead of a rename: two values for the scale_factor of item
    } const kCases[] = {
        {"no irr_obs", false, "irr_obs",
         sela_test::WithCode("Problem in the reading of the variable irr_obs from the NetCDF file ", NC_ENOTVAR)},
        {"no dc_obs_imgt", false, "dc_obs_imgt",
         sela_test::WithCode("Problem in the reading of the variable dc_obs_imgt from the NetCDF file ", NC_ENOTVAR)},
        {"no dimension row", true, "row",
         sela_test::WithCode("Problem in the reading of the dimension row from the NetCDF file ", NC_EBADDIM),
         "the variable rad_obs_imgt has dimensions (row_gone, col, chan): the reader needs (row, col, chan)"},
        {"no channel_name", false, "channel_name",
         sela_test::WithCode("Problem in the reading of the variable channel_name from the NetCDF file ",
                             NC_ENOTVAR)},
        {"name width dimension named as xarray names it", true, "chan_strlen",
         sela_test::WithCode("Problem in the reading of the dimension chan_strlen from the NetCDF file ", NC_EBADDIM),
         "the variable channel_name has dimensions (chan, string16): the reader needs (chan, chan_strlen)",
         "string16"},
        {"two scale factors of dc_obs_imgt", false, "dc_obs_imgt",
         sela_test::WithCode("Problem in the reading of the variable dc_obs_imgt scale_factor attribute from the "
                             "NetCDF file ",
                             NC_EEDGE),
         "the attribute scale_factor of dc_obs_imgt holds 2 values: the reader needs one", nullptr, true},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        InputWorkspace ws({"data", "SRFs", "results"});
        TwoDateWorkspace(ws);
        {
            const std::string path = std::string("data/") + kSecond;
            int nc = -1, id = -1;
            ASSERT_EQ(nc_open(path.c_str(), NC_WRITE, &nc), NC_NOERR);
            ASSERT_EQ(nc_redef(nc), NC_NOERR);
            const std::string renamed = c.to != nullptr ? c.to : std::string(c.item) + "_gone";
            if (c.two_scales) {
                const double scales[2] = {2.0, 3.0};
                ASSERT_EQ(nc_inq_varid(nc, c.item, &id), NC_NOERR);
                ASSERT_EQ(nc_put_att_double(nc, id, "scale_factor", NC_DOUBLE, 2, scales), NC_NOERR);
            } else if (c.dimension) {
                ASSERT_EQ(nc_inq_dimid(nc, c.item, &id), NC_NOERR);
                ASSERT_EQ(nc_rename_dim(nc, id, renamed.c_str()), NC_NOERR);
            } else {
                ASSERT_EQ(nc_inq_varid(nc, c.item, &id), NC_NOERR);
                ASSERT_EQ(nc_rename_var(nc, id, renamed.c_str()), NC_NOERR);
            }
            ASSERT_EQ(nc_close(nc), NC_NOERR);
        }
        const AppRun r = RunApp("ZEPH7");
        ASSERT_EQ(r.status, 0) << r.out;
        std::vector<std::string> extra;
        for (const std::string &l : sela_test::MaskedLines(r.out))
            if (std::find(ref_lines.begin(), ref_lines.end(), l) == ref_lines.end()) extra.push_back(l);
        std::vector<std::string> expected;
        for (const char *chan : {"VIS06", "NIR16"}) {
            expected.push_back(sela_test::ConsoleLine("SELA_INPUT_READ_OBS", c.reader_line));
            const int status = std::stoi(c.reader_line.substr(c.reader_line.size() - 4));
            expected.push_back(sela_test::ConsoleLine(
                "SELA_INPUT_READ_OBS",
                sela_test::FileNamed(std::string("./data/") + kSecond,
                                     c.reason.empty() ? sela_test::StatusReason(status) : c.reason)));
            expected.push_back(sela_test::ConsoleLine(
                "main_SELA", std::string("No observation of the channel ") + chan +
                                 ", fill values in its sanity check block for the lunar observation file " + kSecond));
        }
        EXPECT_EQ(extra, expected) << r.out;
        for (const char *chan : {"VIS06", "NIR16"}) {
            const auto blocks = Blocks(std::string("results/sanity_check_ZEPH7+IMGR+") + chan + ".info");
            ASSERT_EQ(blocks.size(), 2u) << chan;
            EXPECT_EQ(blocks[1][0], kSecond);
            ExpectIrradiances(blocks[1], -999.0, -999.0);
            EXPECT_NE(Irradiances(blocks[0]).first, -999.0);
        }
    }
}

TEST(SELA_issuefour32, ChannelNamesPaddedInTheObservationFileGiveTheSameTables)
{
    // The second of two dates holds its rows of channel_name (VIS06, NIR16,
    // IR108) padded as other writers pad them, 8 characters wide: blanks and
    // NULs around a name are not part of it, so every case gives the
    // output, sanity check files and results of the unpadded rows.
    const auto Run = [](const std::vector<std::string> &rows, std::string *out,
                        std::map<std::string, std::string> *files) {
        InputWorkspace ws({"data", "SRFs", "results"});
        TwoDateWorkspace(ws);
        const std::string path = std::string("data/") + kSecond;
        ws.Copy("app_obs_t1_wide_names", "data", kSecond);
        std::string text;
        for (const std::string &row : rows) text += row + std::string(8 - row.size(), '\0');
        int nc = -1, id = -1;
        ASSERT_EQ(nc_open(path.c_str(), NC_WRITE, &nc), NC_NOERR);
        ASSERT_EQ(nc_inq_varid(nc, "channel_name", &id), NC_NOERR);
        ASSERT_EQ(nc_put_var_text(nc, id, text.data()), NC_NOERR);
        ASSERT_EQ(nc_close(nc), NC_NOERR);
        const AppRun r = RunApp("ZEPH7");
        ASSERT_EQ(r.status, 0) << r.out;
        *out = r.out;
        for (const char *chan : {"VIS06", "NIR16"}) {
            const std::string name = std::string("results/sanity_check_ZEPH7+IMGR+") + chan + ".info";
            (*files)[name] = FileBytes(name);
        }
        for (const char *var : {"irr_rolo", "phase_ang"}) {
            std::ostringstream values;
            for (const double v : ReadAllDoubles(kResults, var)) values << v << ' ';
            (*files)[var] = values.str();
        }
    };
    std::string want_out;
    std::map<std::string, std::string> want_files;
    Run({"VIS06", "NIR16", "IR108"}, &want_out, &want_files);
    ASSERT_EQ(want_files.size(), 4u);
    struct {
        const char *name;
        std::vector<std::string> rows;
    } const kCases[] = {
        {"trailing blanks", {"VIS06   ", "NIR16   ", "IR108   "}},
        {"leading blanks", {"  VIS06", " NIR16", "IR108"}},
        {"leading NULs", {std::string("\0VIS06", 6), std::string("\0\0NIR16", 7), "IR108"}},
        // The row of IR108 named VIS06: the first row whose name equals
        // VIS06 is the padded one.
        {"padded name before an equal one", {"VIS06 ", "NIR16 ", "VIS06"}},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        std::string out;
        std::map<std::string, std::string> files;
        Run(c.rows, &out, &files);
        EXPECT_EQ(sela_test::MaskedLines(out), sela_test::MaskedLines(want_out));
        EXPECT_EQ(files, want_files);
    }
}

TEST(SELA_issuefour32, NonFiniteObservedIrradiancesBecomeFillValues)
{
    // Two dates of reference T1; values of NIR16 in the second date's file
    // are patched so that an observed irradiance is not a finite number. The
    // run writes -999 in its place with one line naming the file and the
    // channel; every other value stays as in the unpatched run.
    std::vector<std::string> ref_lines;
    std::string ref_vis;
    std::vector<std::vector<std::string>> ref_nir;
    std::vector<double> ref_irr;
    {
        InputWorkspace ws({"data", "SRFs", "results"});
        TwoDateWorkspace(ws);
        const AppRun r = RunApp("ZEPH7");
        ASSERT_EQ(r.status, 0) << r.out;
        ref_lines = sela_test::MaskedLines(r.out);
        ref_vis = FileBytes("results/sanity_check_ZEPH7+IMGR+VIS06.info");
        ref_nir = Blocks("results/sanity_check_ZEPH7+IMGR+NIR16.info");
        ref_irr = ReadAllDoubles(kResults, "irr_rolo");
    }
    ASSERT_EQ(ref_nir.size(), 2u);
    const auto NotFinite = [](const char *source) {
        return std::string("The observed irradiance (") + source +
               ") of the channel NIR16 is not a finite number, fill value for the lunar observation file " + kSecond;
    };
    struct Patch {
        const char *var;
        int index;  // flat index; NIR16 is channel 1 of 3
        double value;
    };
    // rad_obs_imgt(row, col, chan): index 13 is the Moon pixel (1, 1) of
    // NIR16 (radiance 60, DC 800), 16 the pixel (1, 2) below the threshold.
    struct {
        const char *name;
        std::vector<Patch> patches;
        bool user_fill, imgt_fill;
    } const kCases[] = {
        {"irr_obs NaN", {{"irr_obs", 1, NAN}}, true, false},
        {"irr_obs infinite", {{"irr_obs", 1, INFINITY}}, true, false},
        {"irr_obs minus infinite", {{"irr_obs", 1, -INFINITY}}, true, false},
        {"NaN radiance of a Moon pixel", {{"rad_obs_imgt", 13, NAN}}, false, true},
        {"infinite radiance of a Moon pixel", {{"rad_obs_imgt", 13, INFINITY}}, false, true},
        {"pixel solid angle 1e308 overflows the sum", {{"pix_solid_ang", 1, 1e308}}, false, true},
        {"both", {{"irr_obs", 1, NAN}, {"rad_obs_imgt", 13, -INFINITY}}, true, true},
        // A pixel that is not the Moon's counts for nothing.
        {"NaN radiance outside the Moon", {{"rad_obs_imgt", 16, NAN}}, false, false},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        InputWorkspace ws({"data", "SRFs", "results"});
        TwoDateWorkspace(ws);
        for (const Patch &p : c.patches) PatchDoubles(std::string("data/") + kSecond, p.var, p.index, p.value);
        const AppRun r = RunApp("ZEPH7");
        ASSERT_EQ(r.status, 0) << r.out;

        std::vector<std::string> expected;
        if (c.user_fill) expected.push_back(sela_test::ConsoleLine("main_SELA", NotFinite("User")));
        if (c.imgt_fill) expected.push_back(sela_test::ConsoleLine("main_SELA", NotFinite("Imgt Processing")));
        EXPECT_EQ(ExtraLines(r.out, ref_lines), expected) << r.out;

        // Only the irradiance line of NIR16's second block changes.
        EXPECT_EQ(FileBytes("results/sanity_check_ZEPH7+IMGR+VIS06.info"), ref_vis);
        const std::string nir = FileBytes("results/sanity_check_ZEPH7+IMGR+NIR16.info");
        EXPECT_EQ(nir.find("nan"), std::string::npos) << nir;
        EXPECT_EQ(nir.find("inf"), std::string::npos) << nir;
        const auto blocks = Blocks("results/sanity_check_ZEPH7+IMGR+NIR16.info");
        ASSERT_EQ(blocks.size(), 2u);
        EXPECT_EQ(blocks[0], ref_nir[0]);
        for (std::size_t l = 0; l < 7; ++l) {
            if (l != 2) {
                EXPECT_EQ(blocks[1][l], ref_nir[1][l]) << l;
            }
        }
        const auto [ref_user, ref_imgt] = Irradiances(ref_nir[1]);
        ExpectIrradiances(blocks[1], c.user_fill ? -999.0 : ref_user, c.imgt_fill ? -999.0 : ref_imgt);
        EXPECT_EQ(ReadAllDoubles(kResults, "irr_rolo"), ref_irr);
    }
}

TEST(SELA_issuefour32, EntryAtTheTemporaryResultsNameIsNeverWrittenThrough)
{
    // A link left at the temporary name of the results file, into another
    // folder: the application removes it and creates its own file; the
    // results file is that file, never the link, and nothing is created or
    // changed where the link pointed.
    for (const bool victim : {false, true}) {
        SCOPED_TRACE(victim ? "link to a file" : "dangling link");
        InputWorkspace ws({"data", "SRFs", "results", "results_SELA"});
        TwoDateWorkspace(ws);
        if (victim) ws.Write("results_SELA/victim.nc", "unperturbed work");
        fs::create_symlink("../results_SELA/victim.nc", "results/.tmp_SELA_ROLO_results_ZEPH7+IMGR.nc");
        const AppRun r = RunApp("ZEPH7");
        ASSERT_EQ(r.status, 0) << r.out;
        EXPECT_TRUE(HasLine(r.out, "main_SELA", "Created results file ./results/SELA_ROLO_results,ZEPH7+IMGR.nc"));
        EXPECT_FALSE(fs::is_symlink(kResults));
        EXPECT_EQ(ReadAllDoubles(kResults, "irr_rolo").size(), 4u);
        EXPECT_FALSE(fs::exists(fs::symlink_status("results/.tmp_SELA_ROLO_results_ZEPH7+IMGR.nc")));
        EXPECT_EQ(fs::exists("results_SELA/victim.nc"), victim);
        if (victim) {
            EXPECT_EQ(FileBytes("results_SELA/victim.nc"), "unperturbed work");
        }
    }
}

TEST(SELA_issuefour32, RecordCountBeyondSixtyFourBitsIsRefusedAtOpen)
{
    // A 64-bit data file whose record dimension row claims 2^62 + 1 records:
    // its extent does not fit 64 bits and the imagette size computed from it
    // would wrap (3 channels x 4 columns: 12 values). The open refuses it as
    // cut short; the run stops with the reader's line and no results.
    InputWorkspace ws({"data", "SRFs", "results"});
    ws.Copy("app_srf", "SRFs", kSRF);
    const fs::path obs = ws.Copy("app_obs_t1_rec_cdf5", "data", kObs[0].name);
    {
        const AppRun whole = RunApp("ZEPH7");
        ASSERT_EQ(whole.status, 0) << whole.out;
        ASSERT_TRUE(fs::exists(kResults));
    }
    std::string bytes = FileBytes(obs);
    ASSERT_EQ(bytes.substr(0, 4), std::string("CDF\x05", 4));
    const std::uint64_t records = (std::uint64_t{1} << 62) + 1;
    for (int k = 0; k < 8; ++k) bytes[4 + k] = static_cast<char>((records >> (8 * (7 - k))) & 0xFF);
    ws.Write(obs.string(), bytes);
    const fs::path srf = fs::path("SRFs") / kSRF;
    const auto obs_sum = sela_test::FileChecksum(obs);
    const auto srf_sum = sela_test::FileChecksum(srf);

    const AppRun r = RunApp("ZEPH7");
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_TRUE(HasLine(r.out, "SELA_INPUT_READ_ROLO_INPUTS",
                        sela_test::WithCode("Problem in the opening of the NetCDF file ", NC_ETRUNC)))
        << r.out;
    EXPECT_TRUE(HasLine(r.out, "main_SELA", std::string("Problem in the reading of the lunar observation file ") +
                                                kObs[0].name))
        << r.out;
    EXPECT_FALSE(fs::exists(kResults));
    EXPECT_EQ(sela_test::FileChecksum(obs), obs_sum);
    EXPECT_EQ(sela_test::FileChecksum(srf), srf_sum);
}

TEST(SELA_issuefour32, SizesBeyondTheReadersLimits)
{
    // The second of two dates declares a size beyond the reader's limits
    // (nothing written): no allocation is tried. A channel size gives each
    // channel the reader's line naming the file and the dimension and a
    // block of fill values, and the run goes on; the frame name's length is
    // part of the time and position, without which the run stops, as for
    // any file whose time cannot be read. The input files stay unchanged.
    std::vector<std::string> ref_lines;
    {
        InputWorkspace ws({"data", "SRFs", "results"});
        TwoDateWorkspace(ws);
        const AppRun r = RunApp("ZEPH7");
        ASSERT_EQ(r.status, 0) << r.out;
        ref_lines = sela_test::MaskedLines(r.out);
    }
    const std::string path = std::string("./data/") + kSecond;
    struct {
        const char *fixture;
        std::string reader_line;
        bool channel;  // a channel's failure (the run goes on), else the file's time and position
    } const kCases[] = {
        {"app_obs_huge_strlen",
         "The dimension chan_strlen of the NetCDF file " + path + " is 1099511627776, beyond the limit of 1024", true},
        {"app_obs_huge_imgt", "The dimension col of the NetCDF file " + path + " is 65536, beyond the limit of 8192",
         true},
        {"app_obs_wrapping_imgt",
         "The dimension col of the NetCDF file " + path + " is 4294967296, beyond the limit of 8192", true},
        {"obs_long_frame",
         "The dimension sat_ref_strlen of the NetCDF file " + path + " is 1099511627776, beyond the limit of 1024",
         false},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.fixture);
        InputWorkspace ws({"data", "SRFs", "results"});
        TwoDateWorkspace(ws);
        ws.Copy(c.fixture, "data", kSecond);
        std::map<std::string, std::uint64_t> sums;
        for (const char *dir : {"data", "SRFs"})
            for (const auto &e : fs::directory_iterator(dir)) sums[e.path().string()] = sela_test::FileChecksum(e.path());

        const AppRun r = RunApp("ZEPH7");
        std::vector<std::string> extra;
        for (const std::string &l : sela_test::MaskedLines(r.out))
            if (std::find(ref_lines.begin(), ref_lines.end(), l) == ref_lines.end()) extra.push_back(l);
        std::vector<std::string> expected;
        if (c.channel) {
            EXPECT_EQ(r.status, 0) << r.out;
            for (const char *chan : {"VIS06", "NIR16"}) {
                expected.push_back(sela_test::ConsoleLine("SELA_INPUT_READ_OBS", c.reader_line));
                expected.push_back(sela_test::ConsoleLine(
                    "main_SELA", std::string("No observation of the channel ") + chan +
                                     ", fill values in its sanity check block for the lunar observation file " +
                                     kSecond));
            }
            EXPECT_EQ(extra, expected) << r.out;
            for (const char *chan : {"VIS06", "NIR16"}) {
                const auto blocks = Blocks(std::string("results/sanity_check_ZEPH7+IMGR+") + chan + ".info");
                ASSERT_EQ(blocks.size(), 2u) << chan;
                EXPECT_EQ(blocks[1][0], kSecond);
                ExpectIrradiances(blocks[1], -999.0, -999.0);
                EXPECT_NE(Irradiances(blocks[0]).first, -999.0);
            }
            EXPECT_EQ(ReadAllDoubles(kResults, "irr_rolo").size(), 4u);
        } else {
            EXPECT_EQ(r.status, 1) << r.out;
            expected.push_back(sela_test::ConsoleLine("SELA_INPUT_READ_ROLO_INPUTS", c.reader_line));
            expected.push_back(sela_test::ConsoleLine(
                "main_SELA", std::string("Problem in the reading of the lunar observation file ") + kSecond));
            EXPECT_EQ(extra, expected) << r.out;
            EXPECT_FALSE(fs::exists(kResults));
        }
        for (const auto &[file, sum] : sums) EXPECT_EQ(sela_test::FileChecksum(file), sum) << file;
    }
}

TEST(SELA_issuefour32, ChannelWhoseImagettesCannotBeAllocated)
{
    // Imagettes of 8192 x 8192 pixels are within the reader's limits, but a
    // channel's radiance imagette (512 MiB) is more than the address space
    // the application is given here: each channel gets the reader's line
    // naming the file and the sizes, and fill values; the run goes on.
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's shadow memory needs more address space than the limit leaves";
#else
    InputWorkspace ws({"data", "SRFs", "results"});
    TwoDateWorkspace(ws);
    ws.Copy("app_obs_big_imgt", "data", kSecond);
    const std::string cmd = "ulimit -v 400000 && " + std::string(SELA_BINARY_DIR) +
                            "/SELA_issuefour32.exe ZEPH7 > app_out.txt 2>&1";
    std::fflush(stdout);
    const int raw = std::system(cmd.c_str());
    const std::string out = FileBytes("app_out.txt");
    ASSERT_TRUE(WIFEXITED(raw)) << out;
    EXPECT_EQ(WEXITSTATUS(raw), 0) << out;
    const std::string line = std::string("Not enough memory to read the NetCDF file ./data/") + kSecond +
                             ": chan 3, col 8192, row 8192";
    for (const char *chan : {"VIS06", "NIR16"}) {
        EXPECT_TRUE(HasLine(out, "SELA_INPUT_READ_OBS", line)) << out;
        EXPECT_TRUE(HasLine(out, "main_SELA",
                            std::string("No observation of the channel ") + chan +
                                ", fill values in its sanity check block for the lunar observation file " + kSecond))
            << out;
        const auto blocks = Blocks(std::string("results/sanity_check_ZEPH7+IMGR+") + chan + ".info");
        ASSERT_EQ(blocks.size(), 2u) << chan;
        ExpectIrradiances(blocks[1], -999.0, -999.0);
    }
    EXPECT_TRUE(fs::exists(kResults));
#endif
}

TEST(SELA_issuefour32, ChannelsReadInTheFilesOrderAreReportedInTheSrfsOrder)
{
    // The second date lists the channels in another order than the SRF file
    // (NIR16 before VIS06): the stand-in reads them in the file's order but
    // prints each channel's lines and writes its blocks in the SRF's order,
    // and the blocks hold the same values as with the rows in the SRF's
    // order. Then its radiance imagettes are packed (a scale_factor): they
    // are never used raw; each channel gets the reader's line, the line
    // naming the file, and fill values.
    const std::string second = std::string("data/") + kSecond;
    const auto SwapRows = [&] {
        int nc = -1, id = -1;
        ASSERT_EQ(nc_open(second.c_str(), NC_WRITE, &nc), NC_NOERR);
        std::size_t width = 0;
        int dimid = -1;
        ASSERT_EQ(nc_inq_dimid(nc, "chan_strlen", &dimid), NC_NOERR);
        ASSERT_EQ(nc_inq_dimlen(nc, dimid, &width), NC_NOERR);
        ASSERT_EQ(nc_inq_varid(nc, "channel_name", &id), NC_NOERR);
        std::vector<char> text(3 * width, '\0');
        ASSERT_EQ(nc_get_var_text(nc, id, text.data()), NC_NOERR);
        std::swap_ranges(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(width),
                         text.begin() + static_cast<std::ptrdiff_t>(width));
        ASSERT_EQ(nc_put_var_text(nc, id, text.data()), NC_NOERR);
        ASSERT_EQ(nc_close(nc), NC_NOERR);
    };
    // The reference run, rows in the SRF's order: with the names swapped,
    // the second date's blocks of the two channels are exchanged.
    std::map<std::string, std::vector<std::vector<std::string>>> swapped_blocks;
    std::vector<std::string> ref_lines;
    {
        InputWorkspace ws({"data", "SRFs", "results"});
        TwoDateWorkspace(ws);
        const AppRun r = RunApp("ZEPH7");
        ASSERT_EQ(r.status, 0) << r.out;
        ref_lines = sela_test::MaskedLines(r.out);
        for (const char *chan : {"VIS06", "NIR16"})
            swapped_blocks[chan] = Blocks(std::string("results/sanity_check_ZEPH7+IMGR+") + chan + ".info");
    }
    {
        InputWorkspace ws({"data", "SRFs", "results"});
        TwoDateWorkspace(ws);
        SwapRows();
        const AppRun r = RunApp("ZEPH7");
        ASSERT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(ExtraLines(r.out, ref_lines), std::vector<std::string>{}) << r.out;
        const auto vis = Blocks("results/sanity_check_ZEPH7+IMGR+VIS06.info");
        const auto nir = Blocks("results/sanity_check_ZEPH7+IMGR+NIR16.info");
        ASSERT_EQ(vis.size(), 2u);
        ASSERT_EQ(nir.size(), 2u);
        EXPECT_EQ(vis[0], swapped_blocks["VIS06"][0]);
        // The second date's rows are exchanged: VIS06 reads what NIR16 read.
        for (std::size_t line = 2; line < 6; ++line) {
            EXPECT_EQ(vis[1][line], swapped_blocks["NIR16"][1][line]);
            EXPECT_EQ(nir[1][line], swapped_blocks["VIS06"][1][line]);
        }
    }
    {
        InputWorkspace ws({"data", "SRFs", "results"});
        TwoDateWorkspace(ws);
        SwapRows();
        {
            int nc = -1, id = -1;
            const double scale = 0.01;
            ASSERT_EQ(nc_open(second.c_str(), NC_WRITE, &nc), NC_NOERR);
            ASSERT_EQ(nc_redef(nc), NC_NOERR);
            ASSERT_EQ(nc_inq_varid(nc, "rad_obs_imgt", &id), NC_NOERR);
            ASSERT_EQ(nc_put_att_double(nc, id, "scale_factor", NC_DOUBLE, 1, &scale), NC_NOERR);
            ASSERT_EQ(nc_close(nc), NC_NOERR);
        }
        const AppRun r = RunApp("ZEPH7");
        ASSERT_EQ(r.status, 0) << r.out;
        std::vector<std::string> expected;
        for (const char *chan : {"VIS06", "NIR16"}) {
            expected.push_back(sela_test::ConsoleLine(
                "SELA_INPUT_READ_OBS",
                sela_test::WithCode("Problem in the reading of the variable rad_obs_imgt from the NetCDF file ",
                                    NC_EBADTYPE)));
            expected.push_back(sela_test::ConsoleLine(
                "SELA_INPUT_READ_OBS", "File ./data/" + std::string(kSecond) +
                                           ": the variable rad_obs_imgt is packed (scale_factor), which the reader "
                                           "does not unpack for it: not read"));
            expected.push_back(sela_test::ConsoleLine(
                "main_SELA", std::string("No observation of the channel ") + chan +
                                 ", fill values in its sanity check block for the lunar observation file " + kSecond));
        }
        EXPECT_EQ(ExtraLines(r.out, ref_lines), expected) << r.out;
        for (const char *chan : {"VIS06", "NIR16"}) {
            const auto blocks = Blocks(std::string("results/sanity_check_ZEPH7+IMGR+") + chan + ".info");
            ASSERT_EQ(blocks.size(), 2u) << chan;
            ExpectIrradiances(blocks[1], -999.0, -999.0);
            EXPECT_EQ(blocks[0], swapped_blocks[chan][0]);
        }
    }
}
