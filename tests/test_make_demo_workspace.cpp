// make_demo_workspace, run as a process into temporary folders, and its
// geometry and model units. What it writes is read back with the netCDF
// library and checked against the formats the system reads.
#include "demo_workspace.h"

#include "SELA_INIT_STRUCT.h"
#include "SELA_INPUT.h"
#include "misc.h"
#include "console_capture.h"

#include <gtest/gtest.h>
#include <netcdf.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <numeric>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A new empty folder under the system's temporary directory, removed at the
// end of the test.
class TempDir {
public:
    // Builds the template under the system temporary directory and lets mkdtemp create the folder,
    // so each TempDir gets a folder of its own even when several test processes run at once.
    TempDir()
    {
        std::string sTemplate = (fs::temp_directory_path() / "sela_demo_XXXXXX").string();
        // mkdtemp overwrites the six trailing X's in place, so it needs a writable buffer: the
        // non-const data() of a local std::string, which holds the finished name afterwards.
        path = mkdtemp(sTemplate.data());
    }
    // Removes the whole tree, including whatever the tool wrote inside it.
    ~TempDir()
    {
        // The error_code overload does not throw, so a failed removal cannot throw out of the
        // destructor, which would end the test process.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    fs::path path;
};

// Runs the tool with the given arguments; its exit status.
int run_tool(const std::string &sArgs)
{
    // The tool's path is single-quoted for the shell and its output is discarded, so callers see
    // only the exit status; paths in sArgs must already be quoted with quoted().
    const std::string sCommand = std::string("'") + SELA_DEMO_TOOL + "' " + sArgs + " >/dev/null 2>&1";
    const int iStatus = std::system(sCommand.c_str());
    // std::system returns a wait status, not the exit code: an exit(1) comes back as 256 and
    // WEXITSTATUS turns it into 1. A tool killed by a signal maps to -1, which matches neither the
    // 0 nor the 1 the tests expect.
    return WIFEXITED(iStatus) ? WEXITSTATUS(iStatus) : -1;
}

// Wraps a path in single quotes so the shell passes a path with spaces as one argument.
std::string quoted(const fs::path &p)
{
    // Appended rather than prefixed: "text" + std::string&& trips a false
    // -Werror=restrict in GCC 12's libstdc++ at -O3.
    std::string s = "'";
    s += p.string();
    s += "'";
    return s;
}

// File names only, sorted, so that comparisons between two folders, or with the reader's listing,
// do not depend on directory iteration order.
std::vector<std::string> names_in(const fs::path &pDir)
{
    std::vector<std::string> v;
    for (const auto &e : fs::directory_iterator(pDir)) v.push_back(e.path().filename().string());
    std::sort(v.begin(), v.end());
    return v;
}

// Binary mode and istreambuf iterators keep every byte, whitespace included; a file that cannot be
// opened gives an empty string.
std::string bytes_of(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Opens a dataset read-only and closes it at the end of the scope.
struct NcRead {
    // Stays -1 until nc_open sets it; the destructor closes only a non-negative id.
    int id = -1;
    explicit NcRead(const fs::path &p) { EXPECT_EQ(nc_open(p.c_str(), NC_NOWRITE, &id), NC_NOERR) << p; }
    ~NcRead()
    {
        if (id >= 0) nc_close(id);
    }
    // Looks the dimension up by name, then its length; on failure the EXPECTs record it and the
    // length returned is 0.
    size_t dim(const char *pcName) const
    {
        int d = 0;
        size_t n = 0;
        EXPECT_EQ(nc_inq_dimid(id, pcName, &d), NC_NOERR) << pcName;
        EXPECT_EQ(nc_inq_dimlen(id, d, &n), NC_NOERR) << pcName;
        return n;
    }
    // Checks the type as well as the name, so a variable stored with another type fails the test;
    // if it is not found, the -1 returned makes the caller's nc_get call fail its own EXPECT.
    int var(const char *pcName, nc_type iType) const
    {
        int v = -1;
        nc_type t = NC_NAT;
        EXPECT_EQ(nc_inq_varid(id, pcName, &v), NC_NOERR) << pcName;
        EXPECT_EQ(nc_inq_vartype(id, v, &t), NC_NOERR) << pcName;
        EXPECT_EQ(t, iType) << pcName;
        return v;
    }
    // n must be the variable's total element count (the product of its dimensions), since
    // nc_get_var_double fills the whole variable into the buffer.
    std::vector<double> doubles(const char *pcName, size_t n) const
    {
        std::vector<double> v(n);
        EXPECT_EQ(nc_get_var_double(id, var(pcName, NC_DOUBLE), v.data()), NC_NOERR) << pcName;
        return v;
    }
    std::vector<int> ints(const char *pcName, size_t n) const
    {
        std::vector<int> v(n);
        EXPECT_EQ(nc_get_var_int(id, var(pcName, NC_INT), v.data()), NC_NOERR) << pcName;
        return v;
    }
    // Reads an attribute of a variable that must be stored as NC_INT, the packed integers, as a
    // double; used here for the scale_factor of dc_obs and dc_obs_imgt.
    double att(const char *pcVar, const char *pcName) const
    {
        double d = 0.0;
        EXPECT_EQ(nc_get_att_double(id, var(pcVar, NC_INT), pcName, &d), NC_NOERR) << pcVar << ":" << pcName;
        return d;
    }
};

// One workspace written once for all the tests that only read it.
class MadeWorkspace : public ::testing::Test {
protected:
    // The tool runs once for the whole suite. The TempDir is held by pointer so it outlives every
    // test and is removed in TearDownTestSuite. The target "ws" does not exist yet, because the
    // tool refuses a folder that is not empty. The status is kept instead of asserted so that each
    // test reports a failed run itself.
    static void SetUpTestSuite()
    {
        pDir = new TempDir();
        pRoot = pDir->path / "ws";
        // These options set what the tests below count: 7 observation files, three channels to
        // calibrate plus the thermal one (4 in all), and 24 by 24 imagettes.
        iStatus = run_tool("--files 7 --channels 3 --imagette 24 " + quoted(pRoot));
    }
    static void TearDownTestSuite()
    {
        delete pDir;
        pDir = nullptr;
    }
    // Inline static members (C++17) need no definition outside the class.
    static inline TempDir *pDir = nullptr;
    static inline fs::path pRoot;
    static inline int iStatus = -1;
};

TEST_F(MadeWorkspace, WritesTheDirectoriesLinksAndIdenticalSets)
{
    ASSERT_EQ(iStatus, 0);
    for (const char *pcDir :
         {"data_SELA", "SRFs_SELA", "results_SELA", "data_PERT", "SRFs_PERT", "results_PERT", "CSPICE_kernels"})
        EXPECT_TRUE(fs::is_directory(pRoot / pcDir)) << pcDir;
    // Each link must be the relative name of its unperturbed folder, e.g. data -> data_SELA.
    for (const char *pcLink : {"data", "SRFs", "results"}) {
        ASSERT_TRUE(fs::is_symlink(pRoot / pcLink)) << pcLink;
        EXPECT_EQ(fs::read_symlink(pRoot / pcLink).string(), std::string(pcLink) + "_SELA");
    }
    // Both sets hold the same names with the same bytes.
    for (const char *pcSet : {"data", "SRFs"}) {
        // Same sorted names first, then the same bytes for each name, in both the data and SRF
        // sets.
        const auto vSELA = names_in(pRoot / (std::string(pcSet) + "_SELA"));
        ASSERT_EQ(vSELA, names_in(pRoot / (std::string(pcSet) + "_PERT"))) << pcSet;
        for (const auto &s : vSELA)
            EXPECT_EQ(bytes_of(pRoot / (std::string(pcSet) + "_SELA") / s),
                      bytes_of(pRoot / (std::string(pcSet) + "_PERT") / s))
                << s;
    }
    // 7 comes from --files 7; the SRF set holds a single file.
    EXPECT_EQ(names_in(pRoot / "data_SELA").size(), 7u);
    EXPECT_EQ(names_in(pRoot / "SRFs_SELA").size(), 1u);
    EXPECT_TRUE(fs::is_empty(pRoot / "results_SELA"));
    EXPECT_TRUE(fs::is_empty(pRoot / "results_PERT"));
}

TEST_F(MadeWorkspace, SRFFileFollowsTheFormatAndNamingRule)
{
    ASSERT_EQ(iStatus, 0);
    const auto vNames = names_in(pRoot / "SRFs_SELA");
    ASSERT_EQ(vNames.size(), 1u);
    const std::string &s = vNames[0];
    // Satellite between the last ',' and the last '+', instrument up to the next '_'.
    const size_t iComma = s.rfind(','), iPlus = s.rfind('+');
    // Worked example: in "x,ZEPH7+IMGR_y.nc" the comma is at 1 and the plus at 7, so substr(2, 5)
    // is "ZEPH7"; the next '_' is at 12, so substr(8, 4) is "IMGR".
    ASSERT_NE(iComma, std::string::npos);
    ASSERT_NE(iPlus, std::string::npos);
    ASSERT_GT(iPlus, iComma);
    EXPECT_EQ(s.substr(iComma + 1, iPlus - iComma - 1), "ZEPH7");
    EXPECT_EQ(s.substr(iPlus + 1, s.find('_', iPlus) - iPlus - 1), "IMGR");

    NcRead nc(pRoot / "SRFs_SELA" / s);
    int iFormat = 0;
    // netCDF-4 is needed because channel_id is NC_STRING, a type only that format stores.
    ASSERT_EQ(nc_inq_format(nc.id, &iFormat), NC_NOERR);
    EXPECT_EQ(iFormat, NC_FORMAT_NETCDF4);
    int iCode = 0;
    nc_type t = NC_NAT;
    // Only the type and readability of the two codes are checked; iCode is overwritten and its
    // value is not compared.
    for (const char *pcAtt : {"wmo_satellite_code", "wmo_satellite_instrument_code"}) {
        EXPECT_EQ(nc_inq_atttype(nc.id, NC_GLOBAL, pcAtt, &t), NC_NOERR);
        EXPECT_EQ(t, NC_INT) << pcAtt;
        EXPECT_EQ(nc_get_att_int(nc.id, NC_GLOBAL, pcAtt, &iCode), NC_NOERR);
    }
    const size_t iChans = nc.dim("channel"), iSamples = nc.dim("sample");
    ASSERT_EQ(iChans, 4u);  // three to calibrate and the thermal one
    // Both arrays are flat with channel as the faster index: sample j of channel c sits at j *
    // iChans + c.
    const auto vWave = nc.doubles("wavelength", iChans * iSamples);
    const auto vSRF = nc.doubles("srf", iChans * iSamples);
    const auto vCentre = nc.doubles("channel", iChans);
    std::vector<char *> vIds(iChans);
    // The library allocates each string; nc_free_string releases them at the end of the test.
    ASSERT_EQ(nc_get_var_string(nc.id, nc.var("channel_id", NC_STRING), vIds.data()), NC_NOERR);
    int iTo_Calibrate = 0;
    for (size_t c = 0; c < iChans; ++c) {
        // Valid samples: the leading run of positive wavelengths.
        size_t n = 0;
        while (n < iSamples && vWave[n * iChans + c] > 0.0) ++n;
        // At least two valid samples, so that the rising-wavelength check and the first-below-last
        // bounds mean something.
        ASSERT_GE(n, 2u);
        // Samples past the valid run are padding and must be exactly 0.
        for (size_t j = n; j < iSamples; ++j) EXPECT_EQ(vWave[j * iChans + c], 0.0);
        double dMax = 0.0;
        for (size_t j = 0; j < n; ++j) {
            EXPECT_GE(vSRF[j * iChans + c], 0.0);
            dMax = std::max(dMax, vSRF[j * iChans + c]);
            if (j > 0) { EXPECT_GT(vWave[j * iChans + c], vWave[(j - 1) * iChans + c]); }
        }
        // Each response is normalised to a peak of exactly 1.
        EXPECT_DOUBLE_EQ(dMax, 1.0);
        const double dFirst = vWave[c], dLast = vWave[(n - 1) * iChans + c];
        EXPECT_GT(vCentre[c], dFirst);
        EXPECT_LT(vCentre[c], dLast);
        // A channel counts as one to calibrate when its whole valid range lies in 0.3 to 2.5; one
        // starting above 2.5 must be the thermal channel, and exactly three must qualify.
        const bool bCalibrated = dFirst >= 0.3 && dLast <= 2.5;
        if (bCalibrated) {
            ++iTo_Calibrate;
            EXPECT_GE(dFirst, 0.4 - 0.05) << vIds[c];
            EXPECT_LE(dLast, 2.3 + 0.05) << vIds[c];
        } else {
            EXPECT_GT(dFirst, 2.5) << vIds[c];  // the thermal channel
        }
    }
    EXPECT_EQ(iTo_Calibrate, 3);
    // No channel name contains another: containment picks the right one.
    for (size_t a = 0; a < iChans; ++a)
        for (size_t b = 0; b < iChans; ++b)
            if (a != b) { EXPECT_EQ(std::string(vIds[a]).find(vIds[b]), std::string::npos); }
    nc_free_string(iChans, vIds.data());
}

TEST_F(MadeWorkspace, ObservationFilesHoldAGeostationaryLunationWithMoonImagettes)
{
    ASSERT_EQ(iStatus, 0);
    const auto vNames = names_in(pRoot / "data_SELA");
    ASSERT_EQ(vNames.size(), 7u);
    // The expected channel names in file order, against which channel_name is checked below.
    const std::vector<DemoChannel> vChannels = demo_channels(3, 1);
    int iWaxing = 0, iWaning = 0;
    double dPrevious = 0.0;
    for (const std::string &sName : vNames) {
        SCOPED_TRACE(sName);
        // All names must share the first name's length.
        EXPECT_EQ(sName.size(), vNames[0].size());
        EXPECT_NE(sName.find("ZEPH7"), std::string::npos);
        // The stamp is the 14 characters before the last '_': in "ZEPH7_20140513165320_L1.nc" the
        // last '_' is at 20, giving "20140513165320".
        const size_t iUnderscore = sName.rfind('_');
        // Keeps iUnderscore - 14 from wrapping around as an unsigned value.
        ASSERT_GE(iUnderscore, 14u);
        const std::string sStamp = sName.substr(iUnderscore - 14, 14);

        NcRead nc(pRoot / "data_SELA" / sName);
        double dDate = 0.0;
        ASSERT_EQ(nc_get_var_double(nc.id, nc.var("date", NC_DOUBLE), &dDate), NC_NOERR);
        // The name's time agrees with "date", to the second.
        const time_t t = static_cast<time_t>(dDate);
        struct tm stUTC {};
        gmtime_r(&t, &stUTC);
        char cStamp[16];
        std::strftime(cStamp, sizeof cStamp, "%Y%m%d%H%M%S", &stUTC);
        EXPECT_EQ(sStamp, cStamp);
        // Whole seconds, so the cast to time_t above drops nothing; dates must also rise in name
        // order, the first one above 0.
        EXPECT_EQ(dDate, std::floor(dDate));
        EXPECT_GT(dDate, dPrevious);
        dPrevious = dDate;

        // Geostationary: 42164 km from the geocentre, near the equator.
        const auto vPos = nc.doubles("sat_pos", 3);
        EXPECT_NEAR(std::hypot(vPos[0], vPos[1], vPos[2]), 42164.17, 0.01);
        EXPECT_LT(std::fabs(vPos[2]), 200.0);  // precession of the equator since J2000
        // Zero-filled, with the frame length checked below 16, so text read without a terminator
        // still ends in a null for EXPECT_STREQ.
        char cFrame[16] = {};
        const size_t iRef = nc.dim("sat_ref_strlen");
        ASSERT_LT(iRef, sizeof cFrame);
        ASSERT_EQ(nc_get_var_text(nc.id, nc.var("sat_pos_ref", NC_CHAR), cFrame), NC_NOERR);
        EXPECT_STREQ(cFrame, "J2000");

        // Recomputes the geometry from the date alone; only the x coordinate is compared with the
        // file.
        DemoGeometry stGeo;
        ASSERT_EQ(demo_geometry(dDate, 0.0, &stGeo), 0);
        EXPECT_NEAR(stGeo.dSat[0], vPos[0], 1e-6);
        EXPECT_GT(stGeo.dEarth_Clearance, 0.0);
        // The sign of the phase splits the files: negative counts as waxing, positive as waning,
        // with magnitudes kept between 2 and 85.
        EXPECT_GT(std::fabs(stGeo.dPhase), 2.0);
        EXPECT_LT(std::fabs(stGeo.dPhase), 85.0);
        (stGeo.dPhase < 0.0 ? iWaxing : iWaning)++;

        const size_t iChans = nc.dim("chan"), iRows = nc.dim("row"), iCols = nc.dim("col");
        ASSERT_EQ(iChans, 4u);
        ASSERT_EQ(iRows, 24u);
        ASSERT_EQ(iCols, 24u);
        // Names are packed chan_strlen characters apiece; reading from each slot start relies on
        // the slot being null-padded.
        std::vector<char> vNames_Raw(iChans * nc.dim("chan_strlen"));
        ASSERT_EQ(nc_get_var_text(nc.id, nc.var("channel_name", NC_CHAR), vNames_Raw.data()), NC_NOERR);
        const auto vIrr = nc.doubles("irr_obs", iChans);
        const auto vDC = nc.ints("dc_obs", iChans);
        const auto vOffset = nc.doubles("dc_obs_offset", iChans);
        const auto vNum = nc.ints("moon_pix_num", iChans);
        const auto vSA = nc.doubles("pix_solid_ang", iChans);
        const auto vOS = nc.doubles("ovrsamp_fa", iChans);
        const auto vThld = nc.ints("moon_pix_thld", iChans);
        // Imagette arrays are flat with channel fastest: pixel p of channel c is at p * iChans +
        // c.
        const auto vRad = nc.doubles("rad_obs_imgt", iRows * iCols * iChans);
        const auto vDC_Imgt = nc.ints("dc_obs_imgt", iRows * iCols * iChans);
        // Both DC variables must share one scale factor, so packed values from either convert the
        // same way.
        const double dScale = nc.att("dc_obs_imgt", "scale_factor");
        EXPECT_EQ(nc.att("dc_obs", "scale_factor"), dScale);

        for (size_t c = 0; c < iChans; ++c) {
            SCOPED_TRACE(vChannels[c].sName);
            EXPECT_EQ(std::string(&vNames_Raw[c * nc.dim("chan_strlen")]), vChannels[c].sName);
            // Within a few per cent of the ROLO model, as a real instrument's.
            const double dModel = demo_reference_irradiance(vChannels[c], dDate, stGeo);
            ASSERT_GT(dModel, 0.0);
            EXPECT_NEAR(vIrr[c] / dModel, 1.0, 0.05);
            // The imagettes: Moon pixels above the threshold, fill pixels -999.
            double dIrr_Imgt = 0.0, dDC_Sum = 0.0;
            int iCount = 0, iFill = 0;
            for (size_t p = 0; p < iRows * iCols; ++p) {
                const int iPacked = vDC_Imgt[p * iChans + c];
                // Fill is recognised on the packed integer, before scaling; its radiance must be
                // -999 as well.
                if (iPacked == -999) {
                    ++iFill;
                    EXPECT_EQ(vRad[p * iChans + c], -999.0);
                    continue;
                }
                const double dDC_Pix = iPacked * dScale;
                // The threshold is compared with the unpacked DC, as the counted pixels must match
                // moon_pix_num.
                if (dDC_Pix > vThld[c]) {
                    ++iCount;
                    dDC_Sum += dDC_Pix;
                    // Irradiance of one Moon pixel: radiance times pixel solid angle, divided by
                    // the oversampling factor.
                    dIrr_Imgt += vRad[p * iChans + c] * vSA[c] / vOS[c];
                }
            }
            // Exactly three fill pixels per channel in each file.
            EXPECT_EQ(iFill, 3);
            EXPECT_EQ(iCount, vNum[c]);
            EXPECT_GT(iCount, 20);
            // The faint limb below the threshold is all the imagette loses.
            EXPECT_LE(dIrr_Imgt, vIrr[c] * (1.0 + 1e-12));
            EXPECT_GT(dIrr_Imgt, vIrr[c] * 0.97);
            // Summed Moon-pixel DC minus the stored offset must equal dc_obs unpacked with the
            // same scale.
            EXPECT_NEAR(dDC_Sum - vOffset[c], vDC[c] * dScale, 1e-6 * dDC_Sum);
        }
    }
    // Seven files split 4 waxing and 3 waning, the (n + 1) / 2 rule tested below.
    EXPECT_EQ(iWaxing, 4);
    EXPECT_EQ(iWaning, 3);
}

// Runs the system's readers from inside the workspace, where "./data/" and
// "./SRFs/" are its links on the unperturbed set.
class InWorkspace {
public:
    // Changes the process's working directory so the readers' relative paths resolve inside the
    // workspace; the destructor restores it even when an ASSERT returns early.
    explicit InWorkspace(const fs::path &p) : pBack(fs::current_path()) { fs::current_path(p); }
    ~InWorkspace() { fs::current_path(pBack); }
private:
    fs::path pBack;
};

TEST_F(MadeWorkspace, TheSystemsReadersReadEveryFile)
{
    ASSERT_EQ(iStatus, 0);
    const auto vSRF = names_in(pRoot / "SRFs_SELA");
    const auto vObs = names_in(pRoot / "data_SELA");
    ASSERT_EQ(vSRF.size(), 1u);
    InWorkspace stIn(pRoot);

    stList_Strings stList;
    SELA_INIT_STRUCT_LIST_STRINGS(&stList);
    stList_Chans stChans;
    SELA_INIT_STRUCT_LIST_CHANS(&stChans);
    {
        // Swallows the readers' console output during listing and channel reading; Take collects
        // it so nothing reaches the test log.
        sela_test::StdoutCapture cap;
        // The listing is made in the perturbed set, whose bytes were shown equal to the
        // unperturbed set's.
        ASSERT_EQ(SELA_INPUT_LIST_FILES("ZEPH7", "./SRFs_PERT/", &stList), 0);
        ASSERT_EQ(SELA_INPUT_READ_CHANS(stList.ppcList[0], &stChans), 0);
        cap.Take();
    }
    EXPECT_EQ(stChans.pcSat, "ZEPH7");
    EXPECT_EQ(stChans.pcInstr, "IMGR");
    EXPECT_EQ(stChans.pcWMO_Instr_Code, "(707,2707)");
    // Three channels, since the reader keeps only channels to calibrate.
    ASSERT_EQ(stChans.iChan_Num, 3);  // the thermal channel is not to calibrate

    stList_Strings stData;
    SELA_INIT_STRUCT_LIST_STRINGS(&stData);
    // The reader's listing of data_PERT must equal the sorted names in data_SELA, order included.
    ASSERT_EQ(SELA_INPUT_LIST_FILES("ZEPH7", "./data_PERT/", &stData), 0);
    ASSERT_EQ(stData.iString_Num, 7);
    EXPECT_EQ(stData.ppcList, vObs);
    for (const std::string &sName : stData.ppcList) {
        SCOPED_TRACE(sName);
        stROLO_INPUTS stInputs;
        SELA_INIT_STRUCT_ROLO_INPUTS(&stInputs);
        // Given only the file name, so it depends on the working directory set by stIn.
        ASSERT_EQ(SELA_INPUT_READ_ROLO_INPUTS(sName, &stInputs), 0);
        EXPECT_EQ(stInputs.pcRef_Frame, "J2000");
        std::string sCalendar;
        epoch_time_in_calendar(stInputs.dEpoch_Time, &sCalendar);
        EXPECT_EQ(stInputs.pcEpoch_Calend, sCalendar);  // name and "date" agree
        DemoGeometry stGeo;
        ASSERT_EQ(demo_geometry(stInputs.dEpoch_Time, 0.0, &stGeo), 0);
        for (const stChannel &stChan : stChans.ppstChannel) {
            SCOPED_TRACE(stChan.pcChan_Name);
            stSELA_OBS stObs;
            SELA_INIT_STRUCT_SELA_OBS(&stObs);
            ASSERT_EQ(SELA_INPUT_READ_OBS(sName, stChan.pcChan_Name, &stObs), 0);
            EXPECT_EQ(stObs.iRows, 24);
            EXPECT_EQ(stObs.iCols, 24);
            EXPECT_GT(stObs.dIrr_OBS, 0.0);
            EXPECT_GT(stObs.iNumPix_OBS, 20);
            EXPECT_GT(stObs.dDC_OBS, 0.0);
            // The test expects an offset of 48 for each counted Moon pixel.
            EXPECT_DOUBLE_EQ(stObs.dOffDC_OBS, 48.0 * stObs.iNumPix_OBS);
            // The first pixel is a fill pixel; the reader must keep -999 rather than scale it.
            EXPECT_EQ(stObs.pdImgt_DC[0], -999.0);  // fill pixel, unpacked
            // The imagette processing: Moon pixels give back the irradiance
            // and the DC the user derived.
            double dIrr = 0.0, dDC = 0.0;
            int iNum = 0;
            for (size_t p = 0; p < stObs.pdImgt_DC.size(); ++p) {
                // The reader's imagette is already unpacked, so no scale factor is applied here,
                // unlike the raw read in the earlier test.
                if (stObs.pdImgt_DC[p] > stObs.iThld_DC) {
                    dIrr += stObs.pdImgt_Rad[p] * stObs.dPixSA_OBS / stObs.dOverSamp_OBS;
                    dDC += stObs.pdImgt_DC[p];
                    ++iNum;
                }
            }
            EXPECT_EQ(iNum, stObs.iNumPix_OBS);
            EXPECT_NEAR(dIrr / stObs.dIrr_OBS, 1.0, 0.03);
            EXPECT_NEAR(dDC - stObs.dOffDC_OBS, stObs.dDC_OBS, 1e-6 * dDC);
            // The observed irradiance lies within a few per cent of the
            // system's own ROLO irradiance for this channel and geometry.
            double dRolo = 0.0;
            // Built from the channel as the system read it, so the ROLO irradiance uses the
            // system's own SRF samples.
            DemoChannel stDemo;
            stDemo.sName = stChan.pcChan_Name;
            stDemo.dCentre = stChan.dChan_Lambda;
            stDemo.vLambda = stChan.pdChan_Lambda_SRF;
            stDemo.vSRF = stChan.pdChan_SRF;
            ASSERT_EQ(demo_rolo_irradiance(stDemo, stInputs.dEpoch_Time, stGeo.dSat, &dRolo), 0);
            EXPECT_NEAR(stObs.dIrr_OBS / dRolo, 1.0, 0.05);
        }
    }
}

TEST(make_demo_workspace, RefusesAFolderThatIsNotEmptyAndBadOptions)
{
    TempDir stDir;
    const fs::path pKeep = stDir.path / "mine.txt";
    // A folder holding one file must be refused with status 1 and left exactly as it was.
    std::ofstream(pKeep) << "keep me";
    EXPECT_EQ(run_tool(quoted(stDir.path)), 1);
    EXPECT_EQ(names_in(stDir.path), std::vector<std::string>{"mine.txt"});
    EXPECT_EQ(bytes_of(pKeep), "keep me");

    const fs::path pNew = stDir.path / "new";
    struct Case {
        const char *pcArgs;
    };
    // Each bad option must fail before the target is created, so the same pNew can be reused
    // across cases.
    for (const Case &k : {Case{"--files 0"}, Case{"--files 12x"}, Case{"--channels 65"}, Case{"--channels 0"},
                          Case{"--imagette 4"}, Case{"--format hdf9"}, Case{"--colour red"}, Case{"--files"},
                          Case{"--driver /nonexistent/SELA_PERT.exe"}}) {
        SCOPED_TRACE(k.pcArgs);
        EXPECT_EQ(run_tool(std::string(k.pcArgs) + " " + quoted(pNew)), 1);
        EXPECT_FALSE(fs::exists(pNew));  // refused before anything is written
    }
    // No folder, two folders, and --help: only the last exits 0.
    EXPECT_EQ(run_tool(""), 1);
    EXPECT_EQ(run_tool(quoted(pNew) + " " + quoted(pNew)), 1);
    EXPECT_EQ(run_tool("--help"), 0);
}

// An option the tool does not know is named as unknown, whether or not a
// value follows it; a known option without its value is named as such.
TEST(make_demo_workspace, NamesAnUnknownOption)
{
    TempDir stDir;
    const fs::path pNew = stDir.path / "new";
    const fs::path pErr = stDir.path / "stderr.txt";
    struct Case {
        const char *pcArgs;
        const char *pcLine;
    };
    for (const Case &k : {Case{"--bogus", "make_demo_workspace: unknown option --bogus (see --help)"},
                          Case{"--bogus 3", "make_demo_workspace: unknown option --bogus (see --help)"},
                          Case{"--files 3 --bogus", "make_demo_workspace: unknown option --bogus (see --help)"},
                          Case{"--files", "make_demo_workspace: option --files needs a value"}}) {
        SCOPED_TRACE(k.pcArgs);
        // The folder comes first and the options after it here, and stderr goes to a file so that
        // its first line can be compared.
        const std::string sCommand = std::string("'") + SELA_DEMO_TOOL + "' " + quoted(pNew) + " " + k.pcArgs +
                                     " >/dev/null 2>" + quoted(pErr);
        const int iStatus = std::system(sCommand.c_str());
        // Asserted first, since WEXITSTATUS is meaningful only for a normal exit.
        ASSERT_TRUE(WIFEXITED(iStatus));
        EXPECT_EQ(WEXITSTATUS(iStatus), 1);
        const std::string sErr = bytes_of(pErr);
        EXPECT_EQ(sErr.substr(0, sErr.find('\n')), k.pcLine);
        EXPECT_FALSE(fs::exists(pNew));
    }
}

TEST(make_demo_workspace, SameSeedSameBytesAndFormatOption)
{
    TempDir stDir;
    const std::string sOpts = "--files 3 --channels 2 --imagette 16 --format classic ";
    // Two runs with the same options and default seed must write identical files; --seed 2 must
    // change every file's bytes.
    ASSERT_EQ(run_tool(sOpts + quoted(stDir.path / "a")), 0);
    ASSERT_EQ(run_tool(sOpts + quoted(stDir.path / "b")), 0);
    ASSERT_EQ(run_tool("--seed 2 " + sOpts + quoted(stDir.path / "c")), 0);
    const auto vNames = names_in(stDir.path / "a" / "data_SELA");
    ASSERT_EQ(vNames.size(), 3u);
    for (const auto &s : vNames) {
        EXPECT_EQ(bytes_of(stDir.path / "a" / "data_SELA" / s), bytes_of(stDir.path / "b" / "data_SELA" / s));
        EXPECT_NE(bytes_of(stDir.path / "a" / "data_SELA" / s), bytes_of(stDir.path / "c" / "data_SELA" / s));
        NcRead nc(stDir.path / "a" / "data_SELA" / s);
        int iFormat = 0;
        ASSERT_EQ(nc_inq_format(nc.id, &iFormat), NC_NOERR);
        // --format classic must give the classic netCDF format.
        EXPECT_EQ(iFormat, NC_FORMAT_CLASSIC);
    }
}

// Reference: GEOMETRY.md vector T3, the same ERFA routines and conventions
// (geostationary satellite above longitude 0 in the terrestrial frame).
TEST(demo_geometry, GeostationaryEarthFixedVector)
{
    DemoGeometry stGeo;
    ASSERT_EQ(demo_geometry(1708732800.0, 0.0, &stGeo), 0);
    EXPECT_NEAR(stGeo.dSat[0], -37591.2058, 1e-3);
    EXPECT_NEAR(stGeo.dSat[1], 19097.4050, 1e-3);
    EXPECT_NEAR(stGeo.dSat[2], 87.2000, 1e-3);
    EXPECT_NEAR(stGeo.dMoon[0], -346284.1182, 1e-3);
    EXPECT_NEAR(stGeo.dSun[1], -58401501.102, 1e-2);
    // A negative phase, which the tests above count as waxing.
    EXPECT_NEAR(stGeo.dPhase, -8.307495, 1e-5);
    EXPECT_NEAR(stGeo.dDist_Sat_Moon, 364966.470, 1e-2);
    EXPECT_NEAR(stGeo.dDist_Sun_Moon, 0.992104229, 1e-8);
    EXPECT_GT(stGeo.dEarth_Clearance, 0.0);
}

// Times the day count puts a hair before a midnight (the second of the day
// rounds to 86400 or comes out negative) convert like the midnight itself;
// times the application cannot convert fail without printing anything.
TEST(demo_geometry, TimesJustBeforeMidnightAndTimesThatCannotBeConverted)
{
    DemoGeometry stMidnight;
    // The midnight at epoch 0, against which the times a hair before it are compared.
    ASSERT_EQ(demo_geometry(0.0, 0.0, &stMidnight), 0);
    // Negative times down to the smallest denormal, where the second of the day can round to 86400
    // or come out negative.
    for (double dEpoch : {-1.0e-12, -1.0e-300, -std::numeric_limits<double>::denorm_min()}) {
        SCOPED_TRACE(dEpoch);
        DemoGeometry stGeo;
        ASSERT_EQ(demo_geometry(dEpoch, 0.0, &stGeo), 0);
        EXPECT_NEAR(stGeo.dPhase, stMidnight.dPhase, 1e-9);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(stGeo.dSat[k], stMidnight.dSat[k], 1e-6);
            EXPECT_NEAR(stGeo.dMoon[k], stMidnight.dMoon[k], 1e-6);
        }
    }
    // NaN, both infinities and a very large time must return 1 with nothing printed, hence the
    // empty capture.
    for (double dEpoch : {std::nan(""), std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity(), 1.0e16}) {
        SCOPED_TRACE(dEpoch);
        DemoGeometry stGeo;
        sela_test::StdoutCapture cap;
        EXPECT_EQ(demo_geometry(dEpoch, 0.0, &stGeo), 1);
        EXPECT_EQ(cap.Take(), "");
    }
}

TEST(demo_observation_times, HalfWaxingHalfWaningAscendingWholeSeconds)
{
    // Odd and even counts: (n + 1) / 2 waxing gives 1 for n = 1, 6 for 12 and 51 for 101.
    for (int n : {1, 2, 12, 101}) {
        SCOPED_TRACE(n);
        const auto v = demo_observation_times(n, 1706140800.0, 0.0);
        ASSERT_EQ(v.size(), static_cast<size_t>(n));
        int iWaxing = 0;
        for (size_t i = 0; i < v.size(); ++i) {
            EXPECT_EQ(v[i], std::floor(v[i]));
            if (i > 0) { EXPECT_GT(v[i], v[i - 1]); }
            DemoGeometry stGeo;
            ASSERT_EQ(demo_geometry(v[i], 0.0, &stGeo), 0);
            EXPECT_GT(stGeo.dEarth_Clearance, 0.0);
            EXPECT_GT(std::fabs(stGeo.dPhase), 1.5);
            EXPECT_LT(std::fabs(stGeo.dPhase), 90.0);
            if (stGeo.dPhase < 0.0) ++iWaxing;
        }
        EXPECT_EQ(iWaxing, (n + 1) / 2);
        // The whole series fits within 29.6 days, about one lunation.
        EXPECT_LT(v.back() - v.front(), 29.6 * 86400.0);
    }
}

// The model's irradiance: positive, falls with phase, scales with the
// inverse square of both distances.
TEST(demo_model_irradiance, PhaseAndDistanceScaling)
{
    const auto vChannels = demo_channels(4, 1);
    DemoGeometry a;
    a.dPhase = -10.0;
    a.dDist_Sat_Moon = 384400.0;
    a.dDist_Sun_Moon = 1.0;
    DemoGeometry b = a;
    b.dPhase = 60.0;
    // Doubling both distances should divide the irradiance by 2 squared times 2 squared, 16.
    DemoGeometry far = a;
    far.dDist_Sat_Moon = 2.0 * 384400.0;
    far.dDist_Sun_Moon = 2.0;
    for (const auto &c : vChannels) {
        SCOPED_TRACE(c.sName);
        const double e = demo_model_irradiance(c, a);
        EXPECT_GT(e, 0.0);
        EXPECT_TRUE(std::isfinite(e));
        EXPECT_LT(demo_model_irradiance(c, b), e);
        // The thermal channel is left out of the distance scaling and of the visible-range bounds.
        if (!c.bThermal) {
            EXPECT_NEAR(demo_model_irradiance(c, far), e / 16.0, 1e-12 * e);
            // Near full Moon in the visible: of the order of 1e-3 W m-2 um-1.
            EXPECT_GT(e, 1e-5);
            EXPECT_LT(e, 1e-2);
        }
    }
}

// The system's ROLO model and the tool's independent simple model agree to
// well within a factor of two on every band: a check of units and geometry.
TEST(demo_rolo_irradiance, AgreesRoughlyWithTheSimpleModel)
{
    const auto vChannels = demo_channels(16, 1);
    for (double dEpoch : demo_observation_times(4, 1706140800.0, 0.0)) {
        DemoGeometry stGeo;
        ASSERT_EQ(demo_geometry(dEpoch, 0.0, &stGeo), 0);
        for (const auto &c : vChannels) {
            SCOPED_TRACE(c.sName);
            double dRolo = 0.0;
            // For the thermal channel the reference irradiance is the simple model itself; ROLO is
            // not called.
            if (c.bThermal) {
                EXPECT_EQ(demo_reference_irradiance(c, dEpoch, stGeo), demo_model_irradiance(c, stGeo));
                continue;
            }
            ASSERT_EQ(demo_rolo_irradiance(c, dEpoch, stGeo.dSat, &dRolo), 0);
            EXPECT_EQ(demo_reference_irradiance(c, dEpoch, stGeo), dRolo);
            // The ROLO-to-simple-model ratio must lie between 0.6 and 1.8.
            const double dRatio = dRolo / demo_model_irradiance(c, stGeo);
            EXPECT_GT(dRatio, 0.6);
            EXPECT_LT(dRatio, 1.8);
        }
    }
}

}  // namespace

// --srf-order interleaved: the SRF file lists the channels to calibrate with
// their two halves in turn (the thermal channel last), every channel with
// the same samples as in file order; the observation files are the same
// bytes.
TEST(make_demo_workspace, InterleavedSrfOrder)
{
    TempDir stDir;
    const std::string sOpts = "--files 1 --channels 5 --imagette 8 ";
    ASSERT_EQ(run_tool(sOpts + quoted(stDir.path / "file")), 0);
    ASSERT_EQ(run_tool(sOpts + "--srf-order interleaved " + quoted(stDir.path / "inter")), 0);
    // An unknown order value is refused with status 1.
    EXPECT_EQ(run_tool(sOpts + "--srf-order random " + quoted(stDir.path / "bad")), 1);
    // Returns the SRF channel names with the flat wavelength array, channel fastest, of the named
    // workspace.
    const auto Names = [&](const char *pcWs) {
        const fs::path pSRF = stDir.path / pcWs / "SRFs_SELA";
        NcRead nc(pSRF / names_in(pSRF).at(0));
        const std::size_t n = nc.dim("channel");
        std::vector<char *> vNames(n, nullptr);
        int v = nc.var("channel_id", NC_STRING);
        EXPECT_EQ(nc_get_var_string(nc.id, v, vNames.data()), NC_NOERR);
        std::vector<std::string> vOut(vNames.begin(), vNames.end());
        nc_free_string(n, vNames.data());
        return std::make_pair(vOut, nc.doubles("wavelength", n * nc.dim("sample")));
    };
    const auto [vFile, vWave_File] = Names("file");
    const auto [vInter, vWave_Inter] = Names("inter");
    ASSERT_EQ(vFile.size(), 6u);
    // Five channels to calibrate split into halves 0, 1, 2 and 3, 4, taken in turn as 0, 3, 1, 4,
    // 2, with the thermal channel 5 last.
    EXPECT_EQ(vInter, (std::vector<std::string>{vFile[0], vFile[3], vFile[1], vFile[4], vFile[2], vFile[5]}));
    const std::size_t n = vFile.size();
    const std::size_t iOrder[6] = {0, 3, 1, 4, 2, 5};
    // For each sample row j, column c of the interleaved file must equal column iOrder[c] of the
    // file-order one.
    for (std::size_t j = 0; j < vWave_File.size() / n; ++j)
        for (std::size_t c = 0; c < n; ++c) EXPECT_EQ(vWave_Inter[j * n + c], vWave_File[j * n + iOrder[c]]);
    const auto vObs = names_in(stDir.path / "file" / "data_SELA");
    ASSERT_EQ(vObs.size(), 1u);
    // The SRF order must not touch the observation files.
    EXPECT_EQ(bytes_of(stDir.path / "file" / "data_SELA" / vObs[0]),
              bytes_of(stDir.path / "inter" / "data_SELA" / vObs[0]));
}
