// Demo workspaces with the real stand-in application, for the driver tests
// that run it on the demo's files rewritten by ncdump and ncgen. The test
// program defines SELA_DEMO_TOOL and SELA_APP_EXE (tests/<area>.cmake).
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

#include "driver_workspace.h"

namespace sela_test {

// Rewrites the netCDF file p as a netCDF-4 file through ncdump's text (every
// value to its last digit) and ncgen, each line of the text replaced by
// fEdit(line) (one line or more, without the last newline).
inline void RewriteThroughCdl(const fs::path &p, const std::function<std::string(const std::string &)> &fEdit)
{
    const fs::path cdl = p.string() + ".cdl";
    ASSERT_EQ(RunTool({"ncdump", "-p", "9,17", p.string()}, cdl.string()), 0) << p;
    std::istringstream in(ReadFile(cdl));
    std::string sOut;
    for (std::string sLine; std::getline(in, sLine);) sOut += fEdit(sLine) + "\n";
    WriteFile(cdl, sOut);
    fs::remove(p);
    ASSERT_EQ(RunTool({"ncgen", "-k", "nc4", "-o", p.string(), cdl.string()}), 0) << p;
    fs::remove(cdl);
}

// A demo workspace (two observation files, two channels to calibrate, 8 x 8
// imagettes) with the real stand-in, each input file p of the set sSet
// ("data_SELA", "SRFs_PERT", ...) passed to fRewrite(p, sSet).
class DemoAppWorkspace {
public:
    explicit DemoAppWorkspace(const std::function<void(const fs::path &, const std::string &)> &fRewrite)
    {
        FillDemo(ws, SELA_DEMO_TOOL, SELA_APP_EXE, fRewrite);
        snapBefore = ws.Unperturbed();
    }

    DriverWorkspace ws;
    Snapshot snapBefore;
};

}  // namespace sela_test
