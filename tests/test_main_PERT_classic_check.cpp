// SELA_PERT.exe as a process on a lunar observation file that the
// classic-file check refuses: one holding an attribute of the string type,
// cut at half its data.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "console_capture.h"
#include "driver_workspace.h"
#include "input_workspace.h"

using namespace sela_test;

namespace {

// Index of sLine in vLines; vLines.size() when absent.
std::size_t IndexOf(const std::vector<std::string> &vLines, const std::string &sLine)
{
    return static_cast<std::size_t>(std::find(vLines.begin(), vLines.end(), sLine) - vLines.begin());
}

}  // namespace

// The library alone would open the file and read its missing values as
// zeros; the run stops at the file's opening with -64, before the
// application starts, and the unperturbed set stays as it was.
TEST_F(DriverRunTest, ObservationWithAStringAttributeCutShortStopsAtItsOpening)
{
    const fs::path pScratch = ws / "scratch.nc";
    const std::string sBytes = ClassicWithStringAttribute(pScratch, "pert_obs_b", nullptr);
    ASSERT_FALSE(sBytes.empty());
    const std::size_t iHeader = ClassicHeaderSize(pScratch);
    ASSERT_LT(iHeader, sBytes.size());
    fs::remove(pScratch);
    WriteFile(ws / "data_SELA" / kObsNames[1], sBytes.substr(0, iHeader + (sBytes.size() - iHeader) / 2));
    snapBefore = ws.Unperturbed();

    const RunResult r = Run({kSat, "SAT_POS", "0", "-1"});
    EXPECT_EQ(r.iStatus, 1);
    const std::vector<std::string> vLines = MaskedLines(r.sOut);
    const std::size_t iOpening =
        IndexOf(vLines, ConsoleLine("SELA_INPUT_READ_ROLO_INPUTS", "Problem in the opening of the NetCDF file  -64"));
    const std::size_t iStop =
        IndexOf(vLines, ConsoleLine("main_PERT", "Cannot read the information to fill the stROLO_INPUTS structure"));
    EXPECT_LT(iOpening, vLines.size()) << r.sOut;
    EXPECT_LT(iStop, vLines.size()) << r.sOut;
    EXPECT_LT(iOpening, iStop) << r.sOut;
    EXPECT_EQ(ws.AppRecord(), "");
    EXPECT_EQ(ws.LinkSet(), "SELA");
}
