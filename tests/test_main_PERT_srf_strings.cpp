// SELA_PERT.exe as a process with the real stand-in application, on the SRF
// file of a demo workspace with its channel_id in the forms other writers
// give it: HDF5 fixed-length strings (h5py's usual write, which the netCDF
// library cannot read) and ids with blanks around them. A reference run
// (which draws no number) gives the lines and tables of the ordinary file,
// and the SRF working copy holds what the driver wrote.
#include <gtest/gtest.h>
#include <netcdf.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "console_capture.h"
#include "driver_workspace.h"

using namespace sela_test;

namespace {

// The SRF file p with a blank after and before each of its ids (netCDF
// strings still): ncdump's text, its channel_id data rewritten, then ncgen.
void PadIds(const fs::path &p)
{
    const fs::path cdl = p.string() + ".cdl";
    ASSERT_EQ(RunTool({"ncdump", "-p", "9,17", p.string()}, cdl.string()), 0) << p;
    static const std::regex stIds(R"(( channel_id = )(.*;))");
    static const std::regex stId("\"([^\"]*)\"");
    std::smatch m;
    std::string sText = ReadFile(cdl);
    ASSERT_TRUE(std::regex_search(sText, m, stIds)) << sText;
    const std::string sPadded = m[1].str() + std::regex_replace(m[2].str(), stId, "\" $1 \"");
    sText = m.prefix().str() + sPadded + m.suffix().str();
    WriteFile(cdl, sText);
    fs::remove(p);
    ASSERT_EQ(RunTool({"ncgen", "-k", "nc4", "-o", p.string(), cdl.string()}), 0) << p;
    fs::remove(cdl);
}

// The SRF file p rewritten by make_h5_srf: channel_id as HDF5 fixed-length
// strings with the padding sPad, of sSize bytes, in a file that tracks the
// creation order of its objects (the netCDF library writes into no other
// HDF5 file, and the driver writes the working copy).
void FixedIds(const fs::path &p, const std::string &sPad, const std::string &sSize)
{
    const fs::path pNetcdf = p.string() + ".netcdf";
    fs::rename(p, pNetcdf);
    ASSERT_EQ(RunTool({SELA_MAKE_H5_SRF, pNetcdf.string(), p.string(), sPad, sSize, "ordered"}), 0) << p;
    fs::remove(pNetcdf);
}

// A demo workspace with the real stand-in, the SRF files of both sets
// rewritten by fRewrite.
template <typename Rewrite>
class SrfWorkspace {
public:
    explicit SrfWorkspace(Rewrite fRewrite)
    {
        FillDemo(ws, SELA_DEMO_TOOL, SELA_APP_EXE, [&](const fs::path &p, const std::string &sSet) {
            if (sSet.starts_with("SRFs")) fRewrite(p);
        });
        snapBefore = ws.Unperturbed();
    }

    DriverWorkspace ws;
    Snapshot snapBefore;
};

struct IdsCase {
    const char *pcName;
    void (*pfRewrite)(const fs::path &);
};

inline void PrintTo(const IdsCase &c, std::ostream *os) { *os << c.pcName; }

class SrfIdForms : public testing::TestWithParam<IdsCase> {};

}  // namespace

TEST_P(SrfIdForms, GiveTheTablesAndLinesOfNetcdfStrings)
{
    SrfWorkspace stOrdinary([](const fs::path &) {});
    SrfWorkspace stOther(GetParam().pfRewrite);
    for (const std::vector<std::string> &vArgs :
         {std::vector<std::string>{"ZEPH7", "SRF_SHIFT", "2", "-1"}, std::vector<std::string>{"ZEPH7", "SAT_POS", "500", "-2"}}) {
        SCOPED_TRACE(vArgs[1]);
        const RunResult rOrdinary = stOrdinary.ws.Run(vArgs);
        const RunResult rOther = stOther.ws.Run(vArgs);
        ASSERT_EQ(rOrdinary.iStatus, 0) << rOrdinary.sOut;
        EXPECT_EQ(rOther.iStatus, 0) << rOther.sOut;
        EXPECT_EQ(MaskedLines(rOther.sOut), MaskedLines(rOrdinary.sOut));
    }
    const Snapshot snapTables = PertTables(stOrdinary.ws);
    EXPECT_EQ(snapTables.size(), 4u);
    EXPECT_TRUE(PertTables(stOther.ws) == snapTables) << "the tables differ";
    for (const auto &[sName, sBytes] : PertTables(stOther.ws)) EXPECT_EQ(sName.find(' '), std::string::npos) << sName;

    // The SRF working copy holds the unperturbed columns, as written back by
    // the reference run.
    for (const auto &e : fs::directory_iterator(stOther.ws / "SRFs_SELA")) {
        const fs::path pCopy = stOther.ws / "SRFs_PERT" / e.path().filename();
        for (std::size_t c = 0; c < 3; c++) {
            EXPECT_EQ(ReadSrfColumn(pCopy, "wavelength", c), ReadSrfColumn(e.path(), "wavelength", c)) << c;
            EXPECT_EQ(ReadSrfColumn(pCopy, "srf", c), ReadSrfColumn(e.path(), "srf", c)) << c;
        }
    }
    EXPECT_TRUE(stOrdinary.ws.Unperturbed() == stOrdinary.snapBefore) << "the unperturbed set changed";
    EXPECT_TRUE(stOther.ws.Unperturbed() == stOther.snapBefore) << "the unperturbed set changed";
}

INSTANTIATE_TEST_SUITE_P(
    ChannelIds, SrfIdForms,
    testing::Values(IdsCase{"Hdf5FixedNulPadded", [](const fs::path &p) { FixedIds(p, "null", "8"); }},
                    IdsCase{"Hdf5FixedBlankPadded", [](const fs::path &p) { FixedIds(p, "space", "12"); }},
                    IdsCase{"NetcdfStringsWithBlanks", [](const fs::path &p) { PadIds(p); }}),
    [](const testing::TestParamInfo<IdsCase> &info) { return std::string(info.param.pcName); });

// h5py's default file does not track the creation order of its objects: the
// netCDF library reads it but will not write into it, so the run stops
// before the application starts, at the SRF working copy, with the line
// saying why.
TEST(SrfIdForms, WorkingCopyTheLibraryCannotWriteIsRefusedWithTheReason)
{
    SrfWorkspace stOther([](const fs::path &p) {
        const fs::path pNetcdf = p.string() + ".netcdf";
        fs::rename(p, pNetcdf);
        ASSERT_EQ(RunTool({SELA_MAKE_H5_SRF, pNetcdf.string(), p.string(), "null", "8"}), 0) << p;
        fs::remove(pNetcdf);
    });
    const RunResult r = stOther.ws.Run({"ZEPH7", "SRF_SHIFT", "2", "-1"});
    EXPECT_EQ(r.iStatus, 1) << r.sOut;
    const std::string sSrf =
        "./SRFs_PERT/" + fs::directory_iterator(stOther.ws / "SRFs_PERT")->path().filename().string();
    EXPECT_EQ(MaskedLines(r.sOut),
              (std::vector<std::string>{
                  ConsoleLine("SELA_INPUT_READ_CHANS", "Total number of channels to calibrate:  2"),
                  ConsoleLine("main_PERT", "Number of lunar observation files for the perturbation analysis:    2"),
                  ConsoleLine("SELA_INPUT_OVERW_SRF_PERT",
                              WithCode("Problem in the opening of the NetCDF file ", NC_ECANTWRITE)),
                  ConsoleLine("SELA_INPUT_OVERW_SRF_PERT",
                              "File " + sSrf +
                                  ": NetCDF: Can't write file (status -103): the netCDF library writes into an HDF5 "
                                  "file only when the file tracks the creation order of its objects, as the netCDF "
                                  "library's own files do (h5py: track_order=True)"),
                  ConsoleLine("main_PERT", "Cannot Overwrite the SRF structure in the NetCDF file")}));
    EXPECT_TRUE(PertTables(stOther.ws).empty());
    EXPECT_TRUE(stOther.ws.Unperturbed() == stOther.snapBefore) << "the unperturbed set changed";
}
