// demo_channels: the channels of the demo instrument for 1 to 64 channels to
// calibrate, and make_demo_workspace's --channels bounds. The system matches
// channels by name and calibrates 0.3 to 2.5 micrometres only, so names must
// stay unique and every response inside that range.
#include "demo_workspace.h"

#include "SELA_INIT_STRUCT.h"
#include "SELA_INPUT.h"
#include "console_capture.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::vector<std::string> reflective_names(int n)
{
    std::vector<std::string> v;
    for (const DemoChannel &c : demo_channels(n, 1))
        if (!c.bThermal) v.push_back(c.sName);
    return v;
}

const std::vector<std::string> kSixteen = {"VIS041", "VIS044", "VIS047", "VIS051", "VIS055", "VIS064",
                                           "VIS067", "VIS075", "VIS086", "NIR091", "NIR104", "NIR124",
                                           "NIR138", "NIR161", "NIR213", "NIR225"};

}  // namespace

// Every count from 1 to 64: one thermal channel last, reflective channels
// with unique six-character names, strictly ascending centres and SRFs
// inside the calibrated range, each normalised to 1.
TEST(demo_channels, EveryCountDistinctAndInsideTheCalibratedRange)
{
    for (int n = 1; n <= 64; ++n) {
        SCOPED_TRACE(n);
        const auto v = demo_channels(n, 1);
        ASSERT_EQ(v.size(), static_cast<size_t>(n + 1));
        EXPECT_TRUE(v.back().bThermal);
        EXPECT_EQ(v.back().sName, "TIR105");
        std::set<std::string> stNames;
        for (int i = 0; i < n; ++i) {
            const DemoChannel &c = v[static_cast<size_t>(i)];
            SCOPED_TRACE(c.sName);
            EXPECT_FALSE(c.bThermal);
            EXPECT_EQ(c.sName.size(), 6u);
            stNames.insert(c.sName);
            if (i > 0) { EXPECT_GT(c.dCentre, v[static_cast<size_t>(i - 1)].dCentre); }
            ASSERT_FALSE(c.vLambda.empty());
            EXPECT_GE(c.vLambda.front(), 0.3);
            EXPECT_LE(c.vLambda.back(), 2.5);
            EXPECT_TRUE(std::is_sorted(c.vLambda.begin(), c.vLambda.end()));
            EXPECT_EQ(*std::max_element(c.vSRF.begin(), c.vSRF.end()), 1.0);
            EXPECT_GT(c.dRad_per_DC, 0.0);
        }
        EXPECT_EQ(stNames.size(), static_cast<size_t>(n));
    }
    EXPECT_THROW(demo_channels(0, 1), std::invalid_argument);
    EXPECT_THROW(demo_channels(65, 1), std::invalid_argument);
}

// Up to 16 channels: an even spread over the sixteen bands (what workspaces
// made before more channels were possible hold). Beyond: all sixteen plus
// narrow bands in the widest gaps, each count holding the bands of the one
// below.
TEST(demo_channels, WhichBandsForACount)
{
    struct Case {
        int n;
        std::vector<std::string> vNames;
    };
    std::vector<std::string> v17 = kSixteen;
    v17.insert(v17.begin() + 14, "NB1870");
    for (const Case &k : {Case{1, {"VIS064"}}, Case{2, {"VIS041", "NIR225"}},
                          Case{4, {"VIS041", "VIS064", "NIR104", "NIR225"}},
                          Case{6, {"VIS041", "VIS051", "VIS067", "NIR091", "NIR138", "NIR225"}},
                          Case{16, kSixteen}, Case{17, v17},
                          Case{18, {"VIS041", "VIS044", "VIS047", "VIS051", "VIS055", "VIS064", "VIS067",
                                    "VIS075", "VIS086", "NIR091", "NIR104", "NIR124", "NIR138", "NIR161",
                                    "NB1740", "NB1870", "NIR213", "NIR225"}}}) {
        SCOPED_TRACE(k.n);
        EXPECT_EQ(reflective_names(k.n), k.vNames);
    }
    std::vector<std::string> vBelow = reflective_names(16);
    for (int n = 17; n <= 64; ++n) {
        SCOPED_TRACE(n);
        const auto v = reflective_names(n);
        EXPECT_TRUE(std::all_of(vBelow.begin(), vBelow.end(),
                                [&](const std::string &s) { return std::find(v.begin(), v.end(), s) != v.end(); }));
        vBelow = v;
    }
    // 64: narrow bands from 381 to 2400 nm, centres at least 25 nm apart,
    // every narrow band's centre given by its name.
    const auto v64 = demo_channels(64, 1);
    EXPECT_EQ(v64.front().sName, "NB0381");
    EXPECT_DOUBLE_EQ(v64.front().dCentre, 0.381);
    EXPECT_EQ(v64[63].sName, "NB2400");
    double dGap = 1.0;
    for (size_t i = 1; i < 64; ++i) dGap = std::min(dGap, v64[i].dCentre - v64[i - 1].dCentre);
    EXPECT_NEAR(dGap, 0.025, 1e-12);
    for (size_t i = 0; i < 64; ++i)
        if (v64[i].sName.rfind("NB", 0) == 0) {
            EXPECT_EQ(std::stoi(v64[i].sName.substr(2)), static_cast<int>(std::lround(v64[i].dCentre * 1000.0)));
            EXPECT_DOUBLE_EQ(v64[i].dWidth, 0.010);
        }
}

// The tool accepts 64 channels and refuses 65 before writing anything; the
// system's readers find all 64 channels to calibrate by name in what it
// wrote, each in the SRF file and in the observation file.
TEST(make_demo_workspace, SixtyFourChannelsReadBackByTheSystem)
{
    std::string sTemplate = (fs::temp_directory_path() / "sela_chan_XXXXXX").string();
    const fs::path pDir = mkdtemp(sTemplate.data());
    struct Case {
        const char *pcChannels;
        int iStatus;
    };
    for (const Case &k : {Case{"65", 1}, Case{"64", 0}}) {
        SCOPED_TRACE(k.pcChannels);
        const fs::path pRoot = pDir / (std::string("ws") + k.pcChannels);
        const std::string sCommand = std::string("'") + SELA_DEMO_TOOL + "' --files 1 --imagette 8 --channels " +
                                     k.pcChannels + " '" + pRoot.string() + "' >/dev/null 2>&1";
        const int iStatus = std::system(sCommand.c_str());
        ASSERT_TRUE(WIFEXITED(iStatus));
        EXPECT_EQ(WEXITSTATUS(iStatus), k.iStatus);
        EXPECT_EQ(fs::exists(pRoot), k.iStatus == 0);
    }
    const fs::path pBack = fs::current_path();
    fs::current_path(pDir / "ws64");
    stList_Strings stSRF, stData;
    SELA_INIT_STRUCT_LIST_STRINGS(&stSRF);
    SELA_INIT_STRUCT_LIST_STRINGS(&stData);
    stList_Chans stChans;
    SELA_INIT_STRUCT_LIST_CHANS(&stChans);
    std::vector<std::string> vRead;
    std::set<double> stIrr_Obs;  // one value per channel read: each a channel of its own
    {
        sela_test::StdoutCapture cap;
        if (SELA_INPUT_LIST_FILES("ZEPH7", "./SRFs/", &stSRF) == 0 &&
            SELA_INPUT_READ_CHANS(stSRF.ppcList[0], &stChans) == 0 &&
            SELA_INPUT_LIST_FILES("ZEPH7", "./data/", &stData) == 0) {
            for (const stChannel &c : stChans.ppstChannel) {
                vRead.push_back(c.pcChan_Name);
                stSELA_OBS stObs;
                SELA_INIT_STRUCT_SELA_OBS(&stObs);
                if (SELA_INPUT_READ_OBS(stData.ppcList[0], c.pcChan_Name, &stObs) == 0 && stObs.dIrr_OBS > 0.0)
                    stIrr_Obs.insert(stObs.dIrr_OBS);
            }
        }
        cap.Take();
    }
    fs::current_path(pBack);
    std::error_code ec;
    fs::remove_all(pDir, ec);
    EXPECT_EQ(stChans.iChan_Num, 64);
    EXPECT_EQ(vRead, reflective_names(64));
    EXPECT_EQ(stIrr_Obs.size(), 64u);
}
