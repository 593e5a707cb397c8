// Results file of the stand-in application: written through netCDF and
// checked by reading it back; failures leave an earlier file as it was.
#include <gtest/gtest.h>
#include <netcdf.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "SELA_APP_RESULTS.h"
#include "console_capture.h"
#include "input_workspace.h"

namespace {

namespace fs = std::filesystem;

using sela_test::ConsoleLine;
using sela_test::FileBytes;
using sela_test::InputWorkspace;
using sela_test::MaskedLines;
using sela_test::ReadAllDoubles;
using sela_test::StdoutCapture;
using sela_test::WithCode;

// Two channels and three dates, with a distinct value in every field. A swapped dimension or a
// mixed-up variable then shows in the values read back. Date 1's phase angle is the fill value, to
// check that it passes through unchanged.
stSELA_APP_RESULTS TwoByThree()
{
    stSELA_APP_RESULTS r;
    r.pcSat = "ZEPH7";
    r.pcInstr = "IMGR";
    // chan_strlen comes out as 5, the length of VIS06, the longest name. The 10-byte read of
    // channel_name below relies on this.
    r.ppcChan_Name = {"VIS06", "B2"};  // a name shorter than the row: NUL-padded
    r.pdChan_Lambda = {0.62, 1.61};
    // Every file name has 6 characters, so file_strlen is 6 and the 18-byte read of obs_file_name
    // holds no padding.
    r.ppcObs_File = {"Z_1.nc", "Z_2.nc", "Z_3.nc"};
    r.pdEpoch_Time = {1.0e9, 1.1e9, 1.2e9};
    r.pstROLO_ST.resize(3);
    for (int d = 0; d < 3; ++d) {
        stROLO_SPACETIME &st = r.pstROLO_ST[d];
        st.dPhase_Angle = -10.0 * (d + 1);
        st.dSel_Lat_Sat = 1.0 + d;
        st.dSel_Lon_Sat = 2.0 + d;
        st.dSel_Lat_Sun = 3.0 + d;
        st.dSel_Lon_Sun = 4.0 + d;
        st.dSel_Dis_Sat = 380000.0 + d;
        st.dSel_Dis_Sun = 0.99 + 0.001 * d;
    }
    r.pstROLO_ST[1].dPhase_Angle = -999.0;
    r.pdIrr_ROLO = {11, 12, 21, 22, 31, 32};  // [date][chan]
    return r;
}

// Returns the attribute text at its exact length, with no terminator added. It returns the
// sentinel "<missing>" when the length query fails. The status of the text read itself is not
// checked.
std::string TextAtt(int nc, int var, const char *name)
{
    std::size_t len = 0;
    if (nc_inq_attlen(nc, var, name, &len) != NC_NOERR) return "<missing>";
    std::string s(len, '\0');
    nc_get_att_text(nc, var, name, s.data());
    return s;
}

}  // namespace

// The file is written, then reopened with plain netCDF calls. The test checks the dimension
// lengths, each variable's type and dimension order, its units, that long_name is present, and
// then every value.
TEST(SELA_APP_WRITE_RESULTS, WritesWhatTheDriverAndTheUserRead)
{
    InputWorkspace ws({"results"});
    const stSELA_APP_RESULTS r = TwoByThree();
    const std::string path = SELA_APP_RESULTS_PATH("ZEPH7", "IMGR");
    EXPECT_EQ(path, "./results/SELA_ROLO_results,ZEPH7+IMGR.nc");
    ASSERT_EQ(SELA_APP_WRITE_RESULTS(path, &r), 0);

    int nc = -1;
    ASSERT_EQ(nc_open(path.c_str(), NC_NOWRITE, &nc), NC_NOERR);
    const struct {
        const char *dim;
        std::size_t len;
    } dims[] = {{"chan", 2}, {"chan_strlen", 5}, {"date", 3}, {"file_strlen", 6}};
    for (const auto &d : dims) {
        int id = -1;
        std::size_t len = 0;
        ASSERT_EQ(nc_inq_dimid(nc, d.dim, &id), NC_NOERR) << d.dim;
        nc_inq_dimlen(nc, id, &len);
        EXPECT_EQ(len, d.len) << d.dim;
    }
    const struct {
        const char *var;
        nc_type type;
        std::vector<std::string> dims;
        const char *units;
    } vars[] = {
        {"date", NC_DOUBLE, {"date"}, "seconds since 1970-01-01 00:00:00 UTC"},
        {"phase_ang", NC_DOUBLE, {"date"}, "degree"},
        {"irr_rolo", NC_DOUBLE, {"date", "chan"}, "W m-2 micron-1"},
        {"channel_name", NC_CHAR, {"chan", "chan_strlen"}, "1"},
        {"chan_lambda", NC_DOUBLE, {"chan"}, "micron"},
        {"sat_sel_lat", NC_DOUBLE, {"date"}, "degree"},
        {"sat_sel_lon", NC_DOUBLE, {"date"}, "degree"},
        {"sun_sel_lat", NC_DOUBLE, {"date"}, "degree"},
        {"sun_sel_lon", NC_DOUBLE, {"date"}, "degree"},
        {"distance_sat_moon", NC_DOUBLE, {"date"}, "km"},
        {"distance_sun_moon", NC_DOUBLE, {"date"}, "AU"},
        {"obs_file_name", NC_CHAR, {"date", "file_strlen"}, "1"},
    };
    for (const auto &v : vars) {
        SCOPED_TRACE(v.var);
        // dimids is sized to NC_MAX_VAR_DIMS because nc_inq_var fills one entry per dimension. The
        // ASSERT on ndims comes before the name loop so that v.dims[k] stays in range.
        int id = -1, ndims = 0, dimids[NC_MAX_VAR_DIMS];
        nc_type type = NC_NAT;
        ASSERT_EQ(nc_inq_varid(nc, v.var, &id), NC_NOERR);
        nc_inq_var(nc, id, nullptr, &type, &ndims, dimids, nullptr);
        EXPECT_EQ(type, v.type);
        ASSERT_EQ(static_cast<std::size_t>(ndims), v.dims.size());
        for (int k = 0; k < ndims; ++k) {
            char name[NC_MAX_NAME + 1] = {};
            nc_inq_dimname(nc, dimids[k], name);
            EXPECT_EQ(name, v.dims[k]);
        }
        EXPECT_EQ(TextAtt(nc, id, "units"), v.units);
        // Only the presence of long_name is checked, not its text.
        EXPECT_NE(TextAtt(nc, id, "long_name"), "<missing>");
    }
    int id = -1;
    nc_inq_varid(nc, "channel_name", &id);
    // 2 rows of 5 characters: "VIS06" fills its row, and "B2" is followed by three NULs.
    char names[10];
    ASSERT_EQ(nc_get_var_text(nc, id, names), NC_NOERR);
    EXPECT_EQ(std::string(names, 10), std::string("VIS06B2\0\0\0", 10));
    nc_inq_varid(nc, "obs_file_name", &id);
    char files[18];
    ASSERT_EQ(nc_get_var_text(nc, id, files), NC_NOERR);
    EXPECT_EQ(std::string(files, 18), "Z_1.ncZ_2.ncZ_3.nc");
    nc_close(nc);

    // Read back in storage order, irr_rolo equals the input's flat [date][chan] order, so the
    // writer keeps that layout rather than transposing it.
    EXPECT_EQ(ReadAllDoubles(path, "irr_rolo"), (std::vector<double>{11, 12, 21, 22, 31, 32}));
    EXPECT_EQ(ReadAllDoubles(path, "phase_ang"), (std::vector<double>{-10, -999, -30}));
    EXPECT_EQ(ReadAllDoubles(path, "date"), (std::vector<double>{1.0e9, 1.1e9, 1.2e9}));
    EXPECT_EQ(ReadAllDoubles(path, "chan_lambda"), (std::vector<double>{0.62, 1.61}));
    EXPECT_EQ(ReadAllDoubles(path, "sat_sel_lat"), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(ReadAllDoubles(path, "sat_sel_lon"), (std::vector<double>{2, 3, 4}));
    EXPECT_EQ(ReadAllDoubles(path, "sun_sel_lat"), (std::vector<double>{3, 4, 5}));
    EXPECT_EQ(ReadAllDoubles(path, "sun_sel_lon"), (std::vector<double>{4, 5, 6}));
    EXPECT_EQ(ReadAllDoubles(path, "distance_sat_moon"), (std::vector<double>{380000, 380001, 380002}));
    EXPECT_EQ(ReadAllDoubles(path, "distance_sun_moon"), (std::vector<double>{0.99, 0.99 + 0.001, 0.99 + 0.002}));
    // Nothing else is left in the directory: no temporary file.
    std::size_t entries = 0;
    // A count of 1 means only the results file remains; nothing is left at the temporary name
    // after the move.
    for ([[maybe_unused]] const auto &e : std::filesystem::directory_iterator("results")) ++entries;
    EXPECT_EQ(entries, 1u);
}

// The earlier file is not netCDF at all. Reading 6 irradiances back shows that the new file took
// its place.
TEST(SELA_APP_WRITE_RESULTS, ReplacesAnEarlierFile)
{
    InputWorkspace ws({"results"});
    const std::string path = SELA_APP_RESULTS_PATH("ZEPH7", "IMGR");
    ws.Write(path, "an earlier, longer file of another run ........................................");
    stSELA_APP_RESULTS r = TwoByThree();
    ASSERT_EQ(SELA_APP_WRITE_RESULTS(path, &r), 0);
    EXPECT_EQ(ReadAllDoubles(path, "irr_rolo").size(), 6u);
}

// Each failure returns 1 and prints exactly one line, and the earlier file keeps its bytes.
TEST(SELA_APP_WRITE_RESULTS, FailuresLeaveTheEarlierFile)
{
    InputWorkspace ws({"results"});
    const std::string path = SELA_APP_RESULTS_PATH("ZEPH7", "IMGR");
    const std::string earlier = "earlier results";
    ws.Write(path, earlier);

    stSELA_APP_RESULTS bad = TwoByThree();
    // 5 irradiances instead of 2 channels × 3 dates = 6, so the writer's size check refuses the
    // results.
    bad.pdIrr_ROLO.pop_back();  // one irradiance short
    sela_test::StdoutCapture cap;
    EXPECT_EQ(SELA_APP_WRITE_RESULTS(path, &bad), 1);
    const auto lines = sela_test::MaskedLines(cap.Take());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], sela_test::ConsoleLine("SELA_APP_WRITE_RESULTS",
                                               "The results of the channels and dates do not match in size"));
    EXPECT_EQ(FileBytes(path), earlier);

    // The directory is missing: netCDF refuses the creation, with its status.
    const stSELA_APP_RESULTS good = TwoByThree();
    sela_test::StdoutCapture cap2;
    // The directory of this path does not exist, so the failure comes from netCDF's creation call.
    // Its status is appended to the message.
    EXPECT_EQ(SELA_APP_WRITE_RESULTS("./no_such_dir/SELA_ROLO_results,ZEPH7+IMGR.nc", &good), 1);
    const auto lines2 = sela_test::MaskedLines(cap2.Take());
    ASSERT_EQ(lines2.size(), 1u);
    EXPECT_EQ(lines2[0],
              sela_test::ConsoleLine("SELA_APP_WRITE_RESULTS", "Problem in the creation of the NetCDF file    2"));
    EXPECT_EQ(FileBytes(path), earlier);
}

// Each case places something at the temporary name before the write. Afterwards no entry is left
// at that name, the results file is a regular file, and the link's target is unchanged, or still
// absent when the link dangled.
TEST(SELA_APP_WRITE_RESULTS, EntryAtTheTemporaryNameIsRemovedNeverWrittenThrough)
{
    // What a stopped run or anyone else may leave at the temporary name: the
    // results file is created anew there, never through a link.
    const struct {
        const char *pcName;
        bool bLink;     // a symbolic link to results_SELA/victim.nc, else a stale file
        bool bVictim;   // victim.nc exists
    } kCases[] = {
        {"dangling link into results_SELA", true, false},
        {"link to a file of results_SELA", true, true},
        {"stale file", false, false},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.pcName);
        InputWorkspace ws({"results", "results_SELA"});
        const std::string path = SELA_APP_RESULTS_PATH("ZEPH7", "IMGR");
        // The temporary name is the results name with a leading ".tmp_" and the comma replaced by
        // an underscore.
        const fs::path pTemp = fs::path("results") / ".tmp_SELA_ROLO_results_ZEPH7+IMGR.nc";
        if (c.bVictim) ws.Write("results_SELA/victim.nc", "unperturbed work");
        // The link's target is relative to its own directory, results/, so it resolves to
        // results_SELA/victim.nc.
        if (c.bLink)
            fs::create_symlink("../results_SELA/victim.nc", pTemp);
        else
            ws.Write(pTemp.string(), "a stopped run's");
        stSELA_APP_RESULTS r = TwoByThree();
        StdoutCapture cap;
        EXPECT_EQ(SELA_APP_WRITE_RESULTS(path, &r), 0);
        // The removal of the stale entry prints no message.
        EXPECT_EQ(cap.Take(), "");
        EXPECT_FALSE(fs::is_symlink(path));
        EXPECT_EQ(ReadAllDoubles(path, "irr_rolo"), (std::vector<double>{11, 12, 21, 22, 31, 32}));
        // symlink_status is used, so a leftover dangling link would count as existing;
        // fs::exists(pTemp) alone would follow it and miss it.
        EXPECT_FALSE(fs::exists(fs::symlink_status(pTemp)));
        // In the dangling case this proves that no file was created through the link.
        EXPECT_EQ(fs::exists("results_SELA/victim.nc"), c.bVictim);
        if (c.bVictim) {
            EXPECT_EQ(FileBytes("results_SELA/victim.nc"), "unperturbed work");
        }
    }
}

namespace {

// The entries of a directory, sorted.
std::vector<std::string> Entries(const fs::path &pDir)
{
    std::vector<std::string> v;
    for (const auto &e : fs::directory_iterator(pDir)) v.push_back(e.path().filename().string());
    std::sort(v.begin(), v.end());
    return v;
}

// Where a non-empty directory stands in the way of the writer.
enum class eBlocked { None, Destination, Temporary };

// One failure of the writer: how the results differ from TwoByThree(), what
// stands in the way, and the message it prints.
struct WriteFailCase {
    const char *pcName;
    void (*pfChange)(stSELA_APP_RESULTS *);  // nullptr: TwoByThree() as it is
    // eBlock chooses whether a non-empty directory sits at the results path, at the temporary
    // name, or at neither.
    eBlocked eBlock;
    // The full console message expected, without the routine-name part that ConsoleLine adds.
    std::string sMessage;
};

// Lets gtest print a failing case by its name instead of the struct's bytes.
inline void PrintTo(const WriteFailCase &stCase, std::ostream *os) { *os << stCase.pcName; }

class SELA_APP_WRITE_RESULTS_Failures : public testing::TestWithParam<WriteFailCase> {};

const char cResults_Name[] = "SELA_ROLO_results,ZEPH7+IMGR.nc";
const char cTemporary_Name[] = ".tmp_SELA_ROLO_results_ZEPH7+IMGR.nc";

// Sets up an earlier result, plus a directory at whichever name is blocked, and applies the case's
// change to TwoByThree(). It then expects status 1, exactly one line, and the results directory
// and the earlier bytes exactly as they were.
TEST_P(SELA_APP_WRITE_RESULTS_Failures, StatusOneOneMessageNothingLeftBehind)
{
    const WriteFailCase &stCase = GetParam();
    InputWorkspace ws({"results"});
    const std::string path = SELA_APP_RESULTS_PATH("ZEPH7", "IMGR");
    const fs::path pResults = "results";
    // What stands at the path: an earlier results file, or a directory
    // holding one; a directory holding a file at the temporary name.
    const std::string earlier = "earlier results";
    // The earlier bytes live at the results path itself, or at path/kept when that path is made a
    // directory.
    fs::path pEarlier = path;
    if (stCase.eBlock == eBlocked::Destination) {
        fs::create_directory(path);
        pEarlier = fs::path(path) / "kept";
    }
    ws.Write(pEarlier.string(), earlier);
    // Entries() sorts the names, and '.' sorts before 'S' byte-wise, so the temporary directory is
    // inserted first.
    std::vector<std::string> vEntries = {cResults_Name};
    if (stCase.eBlock == eBlocked::Temporary) {
        fs::create_directory(pResults / cTemporary_Name);
        ws.Write((pResults / cTemporary_Name / "kept").string(), earlier);
        vEntries.insert(vEntries.begin(), cTemporary_Name);
    }

    stSELA_APP_RESULTS r = TwoByThree();
    // A null pfChange keeps TwoByThree() unchanged, so that failure comes only from what blocks
    // the writer.
    if (stCase.pfChange != nullptr) stCase.pfChange(&r);
    StdoutCapture cap;
    EXPECT_EQ(SELA_APP_WRITE_RESULTS(path, &r), 1);
    EXPECT_EQ(MaskedLines(cap.Take()),
              std::vector<std::string>{ConsoleLine("SELA_APP_WRITE_RESULTS", stCase.sMessage)});
    // No temporary file is left, and what stood in the directory is unchanged.
    EXPECT_EQ(Entries(pResults), vEntries);
    // The results path stays a directory only in the Destination case; otherwise the earlier file
    // is still there.
    EXPECT_EQ(fs::is_directory(path), stCase.eBlock == eBlocked::Destination);
    EXPECT_EQ(FileBytes(pEarlier), earlier);
    if (stCase.eBlock == eBlocked::Destination) { EXPECT_EQ(Entries(path), std::vector<std::string>{"kept"}); }
    if (stCase.eBlock == eBlocked::Temporary) {
        EXPECT_EQ(Entries(pResults / cTemporary_Name), std::vector<std::string>{"kept"});
        EXPECT_EQ(FileBytes(pResults / cTemporary_Name / "kept"), earlier);
    }
}

// The same size message is expected from every case whose vector lengths disagree.
const std::string sSize = "The results of the channels and dates do not match in size";

// No channel: "chan" is the unlimited dimension; then "date" as well when
// there is no date (one only in the classic format), or irr_rolo(date, chan)
// puts it second (it must come first).
void No_Channel(stSELA_APP_RESULTS *r)
{
    // Only the channel data is cleared, so the three dates remain and "date" still has length 3.
    r->ppcChan_Name.clear();
    r->pdChan_Lambda.clear();
    r->pdIrr_ROLO.clear();
}
void No_Channel_No_Date(stSELA_APP_RESULTS *r)
{
    // Both dimensions become zero-length.
    No_Channel(r);
    r->ppcObs_File.clear();
    r->pdEpoch_Time.clear();
    r->pstROLO_ST.clear();
}
// channel_name (chan, chan_strlen) of over 2 GiB, not the last fixed-size
// variable: the classic format refuses the layout when the definition ends.
// No date, so nothing of that size is ever allocated.
void Channel_Names_Over_2GiB(stSELA_APP_RESULTS *r)
{
    // Starting from no date keeps irr_rolo at 0 values. Then 65536 names, the first 40000
    // characters long, make chan_strlen 40000. 65536 × 40000 = 2,621,440,000 bytes, above 2 GiB
    // (2,147,483,648), without any of it being allocated.
    No_Channel_No_Date(r);
    r->ppcChan_Name.assign(65536, "C");
    r->ppcChan_Name[0] = std::string(40000, 'x');
    // The lambdas are sized to match the names, so the size check passes and the failure comes
    // from ending the definition.
    r->pdChan_Lambda.assign(65536, 0.5);
}

// The name generator uses pcName, so each pcName must be a valid test-name identifier.
// "TemporaryNameIsADirectory" expects the creation to fail with EISDIR.
// "DestinationIsANonEmptyDirectory" fails only when moving the finished file into place, with a
// message that has no status code.
INSTANTIATE_TEST_SUITE_P(
    Failure, SELA_APP_WRITE_RESULTS_Failures,
    testing::Values(
        // Every size the writer relies on, each too short or too long.
        WriteFailCase{"LambdaOfAChannelMissing", [](stSELA_APP_RESULTS *r) { r->pdChan_Lambda.pop_back(); },
                      eBlocked::None, sSize},
        WriteFailCase{"EpochOfADateMissing", [](stSELA_APP_RESULTS *r) { r->pdEpoch_Time.pop_back(); },
                      eBlocked::None, sSize},
        WriteFailCase{"GeometryOfADateMissing", [](stSELA_APP_RESULTS *r) { r->pstROLO_ST.pop_back(); },
                      eBlocked::None, sSize},
        WriteFailCase{"OneIrradianceTooMany", [](stSELA_APP_RESULTS *r) { r->pdIrr_ROLO.push_back(41.0); },
                      eBlocked::None, sSize},
        WriteFailCase{"TemporaryNameIsADirectory", nullptr, eBlocked::Temporary,
                      WithCode("Problem in the creation of the NetCDF file ", EISDIR)},
        WriteFailCase{"NoChannelNoDate", No_Channel_No_Date, eBlocked::None,
                      WithCode("Problem in the definition of the dimensions of the NetCDF file ", NC_EUNLIMIT)},
        WriteFailCase{"NoChannel", No_Channel, eBlocked::None,
                      WithCode("Problem in the definition of the variable irr_rolo in the NetCDF file ",
                               NC_EUNLIMPOS)},
        WriteFailCase{"ChannelNamesOver2GiB", Channel_Names_Over_2GiB, eBlocked::None,
                      WithCode("Problem in the definition of the NetCDF file ", NC_EVARSIZE)},
        WriteFailCase{"DestinationIsANonEmptyDirectory", nullptr, eBlocked::Destination,
                      "Cannot move the results file into place: ./results/SELA_ROLO_results,ZEPH7+IMGR.nc"}),
    [](const testing::TestParamInfo<WriteFailCase> &info) { return std::string(info.param.pcName); });

}  // namespace
