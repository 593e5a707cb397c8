// SELA_PERT.exe as a process with the real stand-in application, on a demo
// workspace whose observation files state the time in days since an origin
// and the position in metres: the tables equal those of the same data in
// the format's own units (within the last printed digit), a perturbed run
// writes metres into the working copies, and a unit the reader cannot take
// stops the run with the file named.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "console_capture.h"
#include "demo_app_workspace.h"

using namespace sela_test;

namespace {

// 2014-01-01T00:00:00Z in seconds since 1970: the origin of the dates
// rewritten in days.
constexpr double dOrigin_2014 = 1388534400.0;

// How the observation files of a workspace are rewritten.
struct UnitsSpec {
    const char *pcDate_Units;  // nullptr: as written by the demo tool
    double dOrigin = 0.0;      // s since 1970 of the date's new origin
    double dDate_Step = 1.0;   // seconds per unit of the date
    const char *pcPos_Units = nullptr;
    double dPos_Factor = 1.0;  // the position's new unit per km
};

std::string Printed(double d)
{
    char cText[40];
    std::snprintf(cText, sizeof cText, "%.17g", d);
    return cText;
}

// Rewrites the observation file p (netCDF-4) with date and sat_pos in the
// units of stSpec and their values converted into them.
void Rewrite(const fs::path &p, const UnitsSpec &stSpec)
{
    int iChanged = 0;
    RewriteThroughCdl(p, [&](const std::string &sLine) {
        if (stSpec.pcDate_Units && sLine.rfind("\t\tdate:units = ", 0) == 0) {
            iChanged++;
            return std::string("\t\tdate:units = \"") + stSpec.pcDate_Units + "\" ;";
        }
        if (stSpec.pcPos_Units && sLine.rfind("\t\tsat_pos:units = ", 0) == 0) {
            iChanged++;
            return std::string("\t\tsat_pos:units = \"") + stSpec.pcPos_Units + "\" ;";
        }
        if (stSpec.pcDate_Units && sLine.rfind(" date = ", 0) == 0) {
            iChanged++;
            const double dDate = std::strtod(sLine.c_str() + 8, nullptr);
            return " date = " + Printed((dDate - stSpec.dOrigin) / stSpec.dDate_Step) + " ;";
        }
        if (stSpec.pcPos_Units && sLine.rfind(" sat_pos = ", 0) == 0) {
            iChanged++;
            std::istringstream values(sLine.substr(11));
            std::string sValues;
            for (std::string sValue; std::getline(values, sValue, ',');)
                sValues += (sValues.empty() ? "" : ", ") +
                           Printed(std::strtod(sValue.c_str(), nullptr) * stSpec.dPos_Factor);
            return " sat_pos = " + sValues + " ;";
        }
        return sLine;
    });
    EXPECT_EQ(iChanged, (stSpec.pcDate_Units ? 2 : 0) + (stSpec.pcPos_Units ? 2 : 0)) << p;
}

// A demo workspace with the real stand-in, its observation files (both
// sets) rewritten as stSpec says.
class UnitsWorkspace : public DemoAppWorkspace {
public:
    explicit UnitsWorkspace(const UnitsSpec &stSpec)
        : DemoAppWorkspace([&](const fs::path &p, const std::string &sSet) {
              if (sSet.rfind("data_", 0) == 0) Rewrite(p, stSpec);
          })
    {
    }
};

// One unit of the last digit of a number as printed ("0.001249606971":
// 1e-12, "1.25e+03": 1e+01); 0 for a word.
double LastDigit(const std::string &sToken)
{
    char *pcEnd = nullptr;
    std::strtod(sToken.c_str(), &pcEnd);
    if (pcEnd == sToken.c_str() || *pcEnd != '\0') return 0.0;
    const std::size_t iExp = sToken.find_first_of("eE");
    const std::string sMantissa = sToken.substr(0, iExp);
    const std::size_t iPoint = sMantissa.find('.');
    const int iDecimals = iPoint == std::string::npos ? 0 : static_cast<int>(sMantissa.size() - iPoint - 1);
    const int iExponent = iExp == std::string::npos ? 0 : std::atoi(sToken.c_str() + iExp + 1);
    return std::pow(10.0, iExponent - iDecimals);
}

// Tables that hold the same words and numbers, each number within one unit
// of its last printed digit; the first difference otherwise.
std::string TableDifference(const std::string &sA, const std::string &sB)
{
    std::istringstream a(sA), b(sB);
    std::string sWord_A, sWord_B;
    while (true) {
        const bool bA = static_cast<bool>(a >> sWord_A);
        const bool bB = static_cast<bool>(b >> sWord_B);
        if (!bA || !bB) return bA == bB ? "" : "one table is longer";
        if (sWord_A == sWord_B) continue;
        const double dUnit = std::max(LastDigit(sWord_A), LastDigit(sWord_B));
        const double dA = std::strtod(sWord_A.c_str(), nullptr), dB = std::strtod(sWord_B.c_str(), nullptr);
        if (dUnit == 0.0 || std::fabs(dA - dB) > dUnit * 1.000001) return sWord_A + " against " + sWord_B;
    }
}

const UnitsSpec stFormat_Units{nullptr};
const UnitsSpec stDays_Metres{"days since 2014-01-01 00:00:00", dOrigin_2014, 86400.0, "m", 1000.0};

}  // namespace

// Reference runs (nothing drawn) in SAT_POS, whose working copies take the
// positions written back in metres, and in SRF_SHIFT.
TEST(DriverUnits, DaysAndMetresGiveTheTablesOfTheFormatsUnits)
{
    for (const std::vector<std::string> &vArgs : {std::vector<std::string>{"ZEPH7", "SAT_POS", "500", "-1"},
                                                  std::vector<std::string>{"ZEPH7", "SRF_SHIFT", "2", "-1"}}) {
        SCOPED_TRACE(vArgs[1]);
        UnitsWorkspace stFormat(stFormat_Units);
        UnitsWorkspace stUnits(stDays_Metres);
        const RunResult rFormat = stFormat.ws.Run(vArgs);
        const RunResult rUnits = stUnits.ws.Run(vArgs);
        ASSERT_EQ(rFormat.iStatus, 0) << rFormat.sOut;
        ASSERT_EQ(rUnits.iStatus, 0) << rUnits.sOut;
        EXPECT_EQ(MaskedLines(rUnits.sOut), MaskedLines(rFormat.sOut));
        const Snapshot snapFormat = PertTables(stFormat.ws), snapUnits = PertTables(stUnits.ws);
        ASSERT_EQ(snapFormat.size(), 2u);
        ASSERT_EQ(snapUnits.size(), snapFormat.size());
        for (const auto &[sName, sTable] : snapFormat) {
            ASSERT_TRUE(snapUnits.count(sName)) << sName;
            EXPECT_EQ(TableDifference(snapUnits.at(sName), sTable), "") << sName;
        }
        // The working copies hold the unperturbed positions, each in its
        // file's unit.
        for (const auto &e : fs::directory_iterator(stUnits.ws / "data_SELA")) {
            const std::vector<double> vOriginal = ReadSatPos(e.path());
            const std::vector<double> vWritten = ReadSatPos(stUnits.ws / "data_PERT" / e.path().filename());
            ASSERT_EQ(vWritten.size(), vOriginal.size());
            for (std::size_t k = 0; k < vOriginal.size(); k++)
                EXPECT_NEAR(vWritten[k], vOriginal[k], 1e-9 * std::fabs(vOriginal[k])) << k;
        }
        for (const UnitsWorkspace *p : {&stFormat, &stUnits})
            EXPECT_TRUE(p->ws.Unperturbed() == p->snapBefore) << "the unperturbed set changed";
    }
}

// A perturbed run moves each coordinate up by 0 to PERT_ARG km: written in
// metres into a working copy in metres.
TEST(DriverUnits, PerturbedPositionsAreWrittenInTheCopysUnit)
{
    UnitsWorkspace stUnits(stDays_Metres);
    const RunResult r = stUnits.ws.Run({"ZEPH7", "SAT_POS", "7", "1"});
    ASSERT_EQ(r.iStatus, 0) << r.sOut;
    EXPECT_EQ(PertTables(stUnits.ws).size(), 2u);
    for (const auto &e : fs::directory_iterator(stUnits.ws / "data_SELA")) {
        const std::vector<double> vOriginal = ReadSatPos(e.path());
        const std::vector<double> vWritten = ReadSatPos(stUnits.ws / "data_PERT" / e.path().filename());
        ASSERT_EQ(vWritten.size(), vOriginal.size());
        for (std::size_t k = 0; k < vOriginal.size(); k++) {
            EXPECT_GE(vWritten[k], vOriginal[k] - 1e-6) << k;
            EXPECT_LE(vWritten[k], vOriginal[k] + 7000.0 + 1e-6) << k;
        }
        EXPECT_NE(vWritten, vOriginal);
    }
    EXPECT_TRUE(stUnits.ws.Unperturbed() == stUnits.snapBefore) << "the unperturbed set changed";
}

// A date in a unit that is not a time since an origin: the run stops before
// the application, naming the file, and writes no table.
TEST(DriverUnits, DateInAnotherUnitStopsTheRun)
{
    UnitsWorkspace stUnits(UnitsSpec{"furlongs", 0.0, 1.0});
    const RunResult r = stUnits.ws.Run({"ZEPH7", "SAT_POS", "500", "-1"});
    EXPECT_EQ(r.iStatus, 1) << r.sOut;
    const std::vector<std::string> vLines = MaskedLines(r.sOut);
    std::string sFirst;
    for (const auto &e : fs::directory_iterator(stUnits.ws / "data_SELA"))
        if (sFirst.empty() || e.path().filename().string() < sFirst) sFirst = e.path().filename().string();
    const std::string sLine =
        ConsoleLine("SELA_INPUT_READ_ROLO_INPUTS",
                    WithCode("Problem in the reading of the variable time_imgt from the NetCDF file ", NC_EBADTYPE));
    const std::string sNamed = ConsoleLine(
        "SELA_INPUT_READ_ROLO_INPUTS",
        FileNamed("./data/" + sFirst, "the variable date has units \"furlongs\": the reader needs a time since an "
                                      "origin (such as seconds since 1970-01-01)"));
    const auto it = std::find(vLines.begin(), vLines.end(), sLine);
    ASSERT_NE(it, vLines.end()) << r.sOut;
    ASSERT_NE(it + 1, vLines.end()) << r.sOut;
    EXPECT_EQ(*(it + 1), sNamed);
    EXPECT_TRUE(PertTables(stUnits.ws).empty());
    EXPECT_TRUE(stUnits.ws.Unperturbed() == stUnits.snapBefore) << "the unperturbed set changed";
}
