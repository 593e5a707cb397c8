// SELA_PERT.exe as a process with the real stand-in application, on the
// observation files of a demo workspace rewritten as the field's Python
// tools write the same values: DC counts unpacked into doubles (fractions
// of a count kept), DC imagettes as short with _Unsigned = "true" (every
// count above 32767), and a NaN _FillValue on every double (the radiance
// pixels outside the scan marked NaN instead of -999). Each run gives the
// lines, tables and sanity check files of the original files, exit 0, and
// leaves the unperturbed set as it was.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "console_capture.h"
#include "driver_workspace.h"

using namespace sela_test;

namespace {

// One variable's rewrite in ncdump's text: its type, attributes removed and
// added ("name = value"), and each of its data values (ncdump's text, "_"
// for the fill value) mapped to the new text.
struct VarEdit {
    std::string sType;
    std::vector<std::string> vDrop;
    std::vector<std::string> vAdd;
    std::function<std::string(const std::string &)> fValue;
};
using Edits = std::map<std::string, VarEdit>;

// Rewrites the netCDF file p through ncdump's text (every value to its last
// digit) with the edits, then ncgen, in the file's own format.
void Rewrite(const fs::path &p, const Edits &mEdits)
{
    const fs::path cdl = p.string() + ".cdl";
    const fs::path kind = p.string() + ".kind";
    ASSERT_EQ(RunTool({"ncdump", "-k", p.string()}, kind.string()), 0) << p;
    const std::string sKind = ReadFile(kind).substr(0, ReadFile(kind).find('\n'));
    ASSERT_EQ(RunTool({"ncdump", "-p", "9,17", p.string()}, cdl.string()), 0) << p;
    static const std::regex stDecl(
        R"(^\t(byte|ubyte|short|ushort|int|uint|int64|uint64|float|double) ([A-Za-z_][A-Za-z0-9_]*)(\(.*\))? ;$)");
    static const std::regex stAtt(R"(^\t\t([A-Za-z_][A-Za-z0-9_]*):([A-Za-z_][A-Za-z0-9_]*) = .*$)");
    static const std::regex stData(R"(^ ([A-Za-z_][A-Za-z0-9_]*) =(.*)$)");
    static const std::regex stValue(R"([^ ,;]+)");
    std::istringstream in(ReadFile(cdl));
    std::string sOut;
    bool bData = false;
    const VarEdit *pValues = nullptr;  // the edit of the variable whose values run on
    int iEdited = 0;
    for (std::string sLine; std::getline(in, sLine);) {
        std::smatch m;
        if (!bData) {
            bData = sLine == "data:";
            if (std::regex_match(sLine, m, stDecl) && mEdits.count(m[2].str())) {
                const VarEdit &e = mEdits.at(m[2].str());
                sOut += "\t" + (e.sType.empty() ? m[1].str() : e.sType) + " " + m[2].str() + m[3].str() + " ;\n";
                for (const std::string &sAdd : e.vAdd) sOut += "\t\t" + m[2].str() + ":" + sAdd + " ;\n";
                iEdited++;
                continue;
            }
            if (std::regex_match(sLine, m, stAtt) && mEdits.count(m[1].str())) {
                const std::vector<std::string> &vDrop = mEdits.at(m[1].str()).vDrop;
                if (std::find(vDrop.begin(), vDrop.end(), m[2].str()) != vDrop.end()) continue;
            }
            sOut += sLine + "\n";
            continue;
        }
        std::string sHead, sRest = sLine;
        if (std::regex_match(sLine, m, stData)) {
            const auto it = mEdits.find(m[1].str());
            pValues = (it != mEdits.end() && it->second.fValue) ? &it->second : nullptr;
            sHead = " " + m[1].str() + " =";
            sRest = m[2].str();
        }
        if (pValues != nullptr) {
            std::string sNew;
            auto itFrom = sRest.cbegin();
            for (std::sregex_iterator it(sRest.begin(), sRest.end(), stValue), end; it != end; ++it) {
                sNew.append(itFrom, sRest.cbegin() + it->position()) += pValues->fValue(it->str());
                itFrom = sRest.cbegin() + it->position() + it->length();
            }
            sRest = sNew.append(itFrom, sRest.cend());
        }
        if (!sLine.empty() && sLine.back() == ';') pValues = nullptr;
        sOut += sHead + sRest + "\n";
    }
    ASSERT_EQ(iEdited, static_cast<int>(mEdits.size())) << p;
    WriteFile(cdl, sOut);
    fs::remove(p);
    const std::string sNcgen_Kind = sKind == "netCDF-4" ? "nc4" : sKind == "classic" ? "classic" : sKind;
    ASSERT_EQ(RunTool({"ncgen", "-k", sNcgen_Kind, "-o", p.string(), cdl.string()}), 0) << p << "\n" << sOut;
    fs::remove(cdl);
    fs::remove(kind);
}

// A value of ncdump's text turned by f, the fill "_" kept.
std::function<std::string(const std::string &)> Mapped(std::function<double(double)> f)
{
    return [f](const std::string &s) {
        if (s == "_") return s;
        char cText[32];
        std::snprintf(cText, sizeof cText, "%.17g", f(std::stod(s)));
        return std::string(cText);
    };
}

// The demo's DC counts (packed by 0.25) unpacked into doubles, fractions of
// a count among them (64.25, say, above the threshold 64), the pixel count
// and threshold as doubles too.
Edits DoubleCounts()
{
    const auto Unpack = Mapped([](double d) { return d * 0.25; });
    return {{"dc_obs", {"double", {"scale_factor"}, {}, Unpack}},
            {"dc_obs_imgt", {"double", {"scale_factor", "_FillValue"}, {"_FillValue = -999."}, Unpack}},
            {"moon_pix_num", {"double", {}, {}, nullptr}},
            {"moon_pix_thld", {"double", {}, {}, nullptr}}};
}

// The DC imagettes as short with _Unsigned, each count stored 32768 higher
// (an add_offset of -32768 x 0.25 takes it back exactly): every count is
// above 32767, so reads negative as a signed short. The pixel count and
// threshold as byte and short with _Unsigned.
Edits UnsignedShortCounts()
{
    return {{"dc_obs_imgt",
             {"short",
              {"_FillValue"},
              {"_FillValue = -999s", "_Unsigned = \"true\"", "add_offset = -8192."},
              Mapped([](double d) { return d + 32768.0 - 65536.0; })}},
            {"moon_pix_num", {"byte", {}, {"_Unsigned = \"true\""}, nullptr}},
            {"moon_pix_thld", {"short", {}, {"_Unsigned = \"true\""}, nullptr}}};
}

// A NaN _FillValue on every double, as xarray writes one by default; the
// radiance pixels outside the scan (-999) marked NaN.
Edits NaNFillValues()
{
    Edits m;
    for (const char *pcVar : {"irr_obs", "dc_obs_offset", "pix_solid_ang", "ovrsamp_fa", "date", "sat_pos"})
        m[pcVar] = {"", {}, {"_FillValue = NaN"}, nullptr};
    m["rad_obs_imgt"] = {"", {}, {"_FillValue = NaN"},
                         [](const std::string &s) { return s == "-999" ? std::string("NaN") : s; }};
    return m;
}

// results_PERT's files (PERT run files, sanity check files, the results
// file), by name, with their bytes.
Snapshot Results(const DriverWorkspace &ws) { return TakeSnapshot(ws / "results_PERT"); }

// A demo workspace (two observation files, two channels to calibrate) with
// the real stand-in, its observation files rewritten with the edits.
class EncodedWorkspace {
public:
    explicit EncodedWorkspace(const Edits &mEdits)
    {
        FillDemo(ws, SELA_DEMO_TOOL, SELA_APP_EXE, [&](const fs::path &p, const std::string &sSet) {
            if (!mEdits.empty() && sSet[0] == 'd') Rewrite(p, mEdits);
        });
        snapBefore = ws.Unperturbed();
    }

    DriverWorkspace ws;
    Snapshot snapBefore;
};

struct EncodingCase {
    const char *pcName;
    Edits (*fEdits)();
};

inline void PrintTo(const EncodingCase &c, std::ostream *os) { *os << c.pcName; }

class ObsEncodings : public testing::TestWithParam<EncodingCase> {};

}  // namespace

TEST_P(ObsEncodings, SameValuesGiveTheSameTables)
{
    const std::vector<std::string> vArgs = {"ZEPH7", "SAT_POS", "500", "-1"};
    EncodedWorkspace stOriginal({});
    EncodedWorkspace stEncoded(GetParam().fEdits());
    const RunResult rOriginal = stOriginal.ws.Run(vArgs);
    const RunResult rEncoded = stEncoded.ws.Run(vArgs);
    ASSERT_EQ(rOriginal.iStatus, 0) << rOriginal.sOut;
    EXPECT_EQ(rEncoded.iStatus, 0) << rEncoded.sOut;
    EXPECT_EQ(MaskedLines(rEncoded.sOut), MaskedLines(rOriginal.sOut));
    const Snapshot snapResults = Results(stOriginal.ws);
    EXPECT_EQ(std::count_if(snapResults.begin(), snapResults.end(),
                            [](const auto &kv) { return kv.first.rfind("PERT_run_", 0) == 0; }),
              2);
    const Snapshot snapEncoded = Results(stEncoded.ws);
    EXPECT_EQ(snapEncoded.size(), snapResults.size());
    for (const auto &[sName, sBytes] : snapResults) {
        const auto it = snapEncoded.find(sName);
        ASSERT_NE(it, snapEncoded.end()) << sName;
        EXPECT_TRUE(it->second == sBytes) << sName << " differs:\n" << it->second;
    }
    for (const EncodedWorkspace *p : {&stOriginal, &stEncoded})
        EXPECT_TRUE(p->ws.Unperturbed() == p->snapBefore) << "the unperturbed set changed";
}

INSTANTIATE_TEST_SUITE_P(
    Writers, ObsEncodings,
    testing::Values(EncodingCase{"DoubleCounts", DoubleCounts}, EncodingCase{"UnsignedShortCounts", UnsignedShortCounts},
                    EncodingCase{"NaNFillValues", NaNFillValues}),
    [](const testing::TestParamInfo<EncodingCase> &info) { return std::string(info.param.pcName); });
