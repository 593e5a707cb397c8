// SELA_PERT.exe as a process on inputs its readers refuse: each refusal
// prints the reader's line, the line naming the file with what the reader
// needs, and the driver's line; exit status 1, the application never
// started, the unperturbed set unchanged.
#include <gtest/gtest.h>
#include <netcdf.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "console_capture.h"
#include "driver_workspace.h"

using namespace sela_test;

namespace {

const std::string kChannelsLine = ConsoleLine("SELA_INPUT_READ_CHANS", "Total number of channels to calibrate:  2");
const std::string kCountLine =
    ConsoleLine("main_PERT", "Number of lunar observation files for the perturbation analysis:    3");
const std::string kRolo = "SELA_INPUT_READ_ROLO_INPUTS";
const std::string kNo_Inputs = "Cannot read the information to fill the stROLO_INPUTS structure";

// Renames the variable sVar of the netCDF file p to sVar + "_gone".
void RenameVar(const fs::path &p, const std::string &sVar)
{
    int iNC = -1, iVar = -1;
    ASSERT_EQ(nc_open(p.c_str(), NC_WRITE, &iNC), NC_NOERR);
    ASSERT_EQ(nc_redef(iNC), NC_NOERR);
    ASSERT_EQ(nc_inq_varid(iNC, sVar.c_str(), &iVar), NC_NOERR);
    ASSERT_EQ(nc_rename_var(iNC, iVar, (sVar + "_gone").c_str()), NC_NOERR);
    ASSERT_EQ(nc_close(iNC), NC_NOERR);
}

struct InputRefusal {
    std::string sName;
    std::function<void(DriverWorkspace &)> prepare;
    std::vector<std::string> vLines;
};

inline void PrintTo(const InputRefusal &c, std::ostream *os) { *os << c.sName; }

class InputRefusals : public DriverRunTest, public testing::WithParamInterface<InputRefusal> {};

}  // namespace

TEST_P(InputRefusals, NameTheFileAndStopBeforeTheApplication)
{
    GetParam().prepare(ws);
    snapBefore = ws.Unperturbed();
    const RunResult r = Run({kSat, "SAT_POS", "1", "7"});
    EXPECT_EQ(r.iStatus, 1);
    EXPECT_EQ(MaskedLines(r.sOut), GetParam().vLines);
    EXPECT_EQ(ws.AppRecord(), "");
    std::vector<std::string> vTables;
    for (const auto &e : fs::directory_iterator(ws / "results_PERT"))
        if (e.path().filename().string().rfind("PERT_run_", 0) == 0) vTables.push_back(e.path().string());
    EXPECT_EQ(vTables, std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    main_PERT, InputRefusals,
    testing::Values(
        // A time of a type that rounds seconds since 1970.
        InputRefusal{"float_date",
                     [](DriverWorkspace &w) { w.AddObs(kObsNames[1], "obs_date_float"); },
                     {kChannelsLine, kCountLine,
                      ConsoleLine(kRolo, "Problem in the reading of the variable time_imgt from the NetCDF file  -45"),
                      ConsoleLine(kRolo, "File ./data/" + kObsNames[1] +
                                             ": date is float: a time in seconds since 1970 needs double or a "
                                             "32/64-bit integer"),
                      ConsoleLine("main_PERT", kNo_Inputs)}},
        // One renamed variable among the observation files.
        InputRefusal{"renamed_sat_pos",
                     [](DriverWorkspace &w) { RenameVar(w / "data_SELA" / kObsNames[2], "sat_pos"); },
                     {kChannelsLine, kCountLine,
                      ConsoleLine(kRolo, "Problem in the reading of the variable sat_pos from the NetCDF file  -49"),
                      ConsoleLine(kRolo, "File ./data/" + kObsNames[2] + ": NetCDF: Variable not found (status -49)"),
                      ConsoleLine("main_PERT", kNo_Inputs)}},
        // A folder that cannot be listed, with the system's reason, reported
        // once by the step that met it; the driver's own line follows.
        InputRefusal{"srf_folder_missing",
                     [](DriverWorkspace &w) { fs::remove_all(w / "SRFs_PERT"); },
                     {ConsoleLine("SELA_INPUT_COUNT_FILES", "Cannot access the directory ./SRFs_PERT/"),
                      ConsoleLine("SELA_INPUT_COUNT_FILES", "File ./SRFs_PERT/: No such file or directory"),
                      ConsoleLine("main_PERT", "Cannot find the SRF file")}},
        InputRefusal{"data_folder_missing",
                     [](DriverWorkspace &w) { fs::remove_all(w / "data_PERT"); },
                     {kChannelsLine,
                      ConsoleLine("SELA_INPUT_COUNT_FILES", "Cannot access the directory ./data_PERT/"),
                      ConsoleLine("SELA_INPUT_COUNT_FILES", "File ./data_PERT/: No such file or directory"),
                      ConsoleLine("main_PERT", "Cannot find any observation file")}},
        // An SRF file of a classic format holds its identifiers as characters.
        InputRefusal{"classic_srf_file",
                     [](DriverWorkspace &w) { w.AddSrf(kSrfName, "srf_char_id"); },
                     {ConsoleLine("SELA_INPUT_READ_CHANS", "Total number of channels to calibrate:  2"),
                      ConsoleLine("SELA_INPUT_READ_CHANS",
                                  "Problem in the reading of the variable channel_id from the NetCDF file  -45"),
                      ConsoleLine("SELA_INPUT_READ_CHANS",
                                  "File ./SRFs/" + std::string(kSrfName) +
                                      ": channel_id is of type char: the reader needs channel_id(channel) of type "
                                      "string, which only a netCDF-4 file can hold"),
                      ConsoleLine("main_PERT", "Problem in the reading of the SRF file")}}),
    [](const testing::TestParamInfo<InputRefusal> &info) { return info.param.sName; });
