// SELA_PERT.exe as a process with the real stand-in application, on the
// same observation and SRF files stored in either byte order: every numeric
// variable little-endian in one workspace, big-endian in the other, both
// written by ncgen from ncdump's text of a demo workspace. A reference run
// (which draws no number) gives byte-identical tables and lines in both,
// and the working copies hold what the driver wrote.
#include <gtest/gtest.h>
#include <netcdf.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "console_capture.h"
#include "demo_app_workspace.h"

using namespace sela_test;

namespace {

// Rewrites the netCDF file p as a netCDF-4 file whose numeric variables are
// all stored in the byte order sOrder ("little" or "big"): each numeric
// variable of ncdump's text given the special attribute _Endianness.
void Rewrite(const fs::path &p, const std::string &sOrder)
{
    static const std::regex stDecl(
        R"(^\t(byte|ubyte|short|ushort|int|uint|int64|uint64|float|double) ([A-Za-z_][A-Za-z0-9_]*)(\(.*\))? ;$)");
    int iVars = 0;
    RewriteThroughCdl(p, [&](const std::string &sLine) {
        std::smatch m;
        if (!std::regex_match(sLine, m, stDecl)) return sLine;
        iVars++;
        return sLine + "\n\t\t" + m[2].str() + ":_Endianness = \"" + sOrder + "\" ;";
    });
    ASSERT_GT(iVars, 0) << p;
}

// A demo workspace with the real stand-in, every input file stored in the
// byte order sOrder.
class ByteOrderWorkspace : public DemoAppWorkspace {
public:
    explicit ByteOrderWorkspace(const std::string &sOrder)
        : DemoAppWorkspace([&](const fs::path &p, const std::string &) { Rewrite(p, sOrder); })
    {
    }
};

struct OrderCase {
    const char *pcName;
    std::vector<std::string> vArgs;
};

inline void PrintTo(const OrderCase &c, std::ostream *os) { *os << c.pcName; }

class ByteOrders : public testing::TestWithParam<OrderCase> {};

}  // namespace

TEST_P(ByteOrders, SameDataGiveTheSameTablesAndLines)
{
    ByteOrderWorkspace stLittle("little");
    ByteOrderWorkspace stBig("big");
    const RunResult rLittle = stLittle.ws.Run(GetParam().vArgs);
    const RunResult rBig = stBig.ws.Run(GetParam().vArgs);
    // The rewritten files hold their variables in the byte order asked.
    for (const auto &[pWs, iOrder] : {std::pair{&stLittle.ws, NC_ENDIAN_LITTLE}, std::pair{&stBig.ws, NC_ENDIAN_BIG}})
        for (const auto &e : fs::directory_iterator(*pWs / "data_SELA")) {
            int iNC = -1, iVar = -1, iEndian = -1;
            ASSERT_EQ(nc_open(e.path().c_str(), NC_NOWRITE, &iNC), NC_NOERR);
            EXPECT_EQ(nc_inq_varid(iNC, "sat_pos", &iVar), NC_NOERR);
            EXPECT_EQ(nc_inq_var_endian(iNC, iVar, &iEndian), NC_NOERR);
            EXPECT_EQ(iEndian, iOrder) << e.path();
            nc_close(iNC);
        }
    ASSERT_EQ(rLittle.iStatus, 0) << rLittle.sOut;
    EXPECT_EQ(rBig.iStatus, 0) << rBig.sOut;
    EXPECT_EQ(MaskedLines(rBig.sOut), MaskedLines(rLittle.sOut));
    const Snapshot snapTables = PertTables(stLittle.ws);
    EXPECT_EQ(snapTables.size(), 2u);
    EXPECT_TRUE(PertTables(stBig.ws) == snapTables) << "the tables differ";

    // The working copies hold what a reference run writes: the unperturbed
    // values, read back as the unperturbed files give them.
    for (const std::string &sName : {std::string("data_SELA"), std::string("SRFs_SELA")})
        for (const auto &e : fs::directory_iterator(stBig.ws / sName)) {
            const fs::path pCopy = stBig.ws / (sName.substr(0, 4) + "_PERT") / e.path().filename();
            if (sName == "data_SELA") {
                EXPECT_EQ(ReadSatPos(pCopy), ReadSatPos(e.path())) << pCopy;
            } else {
                for (std::size_t c = 0; c < 3; c++) {
                    EXPECT_EQ(ReadSrfColumn(pCopy, "wavelength", c), ReadSrfColumn(e.path(), "wavelength", c)) << c;
                    EXPECT_EQ(ReadSrfColumn(pCopy, "srf", c), ReadSrfColumn(e.path(), "srf", c)) << c;
                }
            }
        }

    for (const ByteOrderWorkspace *p : {&stLittle, &stBig})
        EXPECT_TRUE(p->ws.Unperturbed() == p->snapBefore) << "the unperturbed set changed";
}

// Reference runs (a negative RUN_NUM): nothing drawn, both writers at work.
INSTANTIATE_TEST_SUITE_P(
    ReferenceRuns, ByteOrders,
    testing::Values(OrderCase{"SatPos", {"ZEPH7", "SAT_POS", "500", "-1"}},
                    OrderCase{"SrfShift", {"ZEPH7", "SRF_SHIFT", "2", "-1"}}),
    [](const testing::TestParamInfo<OrderCase> &info) { return std::string(info.param.pcName); });
