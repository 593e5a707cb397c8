// A scripted stand-in for the SELA application, used by the process-level
// tests of SELA_PERT.exe. The tests copy it into a temporary workspace as
// SELA_issuefour32.exe; the driver starts it there.
//
// What it does, in this order:
//   1. Records what it was given into ./fake_app_args.txt: the argument count,
//      each argument with its length (so blanks and shell characters show
//      unchanged), and where the links data, SRFs and results point. The
//      record is written under a temporary name and renamed into place, so a
//      test that finds the file finds it whole.
//   2. Follows ./fake_app_scenario.txt, if present, one command per line:
//        results <name>          the results file ./results/<name> (netCDF-4);
//                                the name is the rest of the line, blanks included
//        classic                 write the results file in the classic format
//        strlen <n>              length of the dimension chan_strlen (default 8)
//        channel <name>          one more channel (row of channel_name)
//        date <epoch> <phase> <irr for each channel ...>
//                                one more date of the results file
//        name <obs>              obs_file_name of the last date (<obs> as in
//                                "block"); a results file with a name for
//                                any date gets the variable obs_file_name
//                                (date, file_strlen), "" for a date without
//        shape <var> <dim> ...   write phase_ang or irr_rolo with these
//                                dimensions (of date, chan, and x of length
//                                2), each value that of its date and channel
//                                (the first channel where there is no chan)
//        att <var> <name> <value>
//                                a double attribute of phase_ang or irr_rolo
//        sanity <name>           start (empty) the text file ./results/<name>
//                                (the rest of the line)
//        block <obs> <user> <imgt>
//                                append a sanity check block to that file;
//                                <obs> of the form obs<N> stands for the N-th
//                                lunar observation file, as the driver lists
//                                them (the names in ./data/ that contain the
//                                argument, in byte order; the text itself
//                                when there are fewer), as the application
//                                names its blocks
//        raw <text>              append the rest of the line as one line
//        print <text>            print the rest of the line on stdout
//        copy <path> <name>      copy the file at the absolute path <path>
//                                to ./results/<name> (the rest of the line)
//        fifo <name>             make a FIFO ./results/<name> (the rest of
//                                the line)
//        link <target> <name>    make a symbolic link ./results/<name> to
//                                <target>
//        gate                    when the FIFO ./fake_app_gate exists, stop
//                                until the test lets the application go on:
//                                remove that name (no later application
//                                stops), write the process id and a newline
//                                into the FIFO ./fake_app_arrived when a test
//                                listens there, then read the gate until its
//                                last writer closes it
//        umask <octal>           the umask of what it writes from here on
//                                (an application that sets its own)
//        signal <n>              end by signal n, at once
//        exit <status>           the exit status (default 0)
//      Blank lines and lines starting with '#' are ignored.
//   3. Writes the results file (if one was named), the sanity check files
//      as their commands came, and exits.
// Any failure prints "fake_sela_app: ..." on stderr and exits 97.
#include <fcntl.h>
#include <netcdf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

[[noreturn]] void Fail(const std::string &sWhat)
{
    std::fprintf(stderr, "fake_sela_app: %s\n", sWhat.c_str());
    std::exit(97);
}

std::string LinkTarget(const char *pcLink)
{
    char cBuf[4096];
    const ssize_t n = readlink(pcLink, cBuf, sizeof cBuf - 1);
    if (n < 0) return "(none)";
    return std::string(cBuf, static_cast<size_t>(n));
}

void RecordArguments(int argc, char **argv)
{
    const char *const pcTemporary = ".fake_app_args.txt.tmp";
    std::FILE *fp = std::fopen(pcTemporary, "w");
    if (!fp) Fail("cannot write fake_app_args.txt");
    std::fprintf(fp, "argc %d\n", argc);
    for (int i = 0; i < argc; ++i) std::fprintf(fp, "arg %d %zu [%s]\n", i, std::string(argv[i]).size(), argv[i]);
    std::fprintf(fp, "link data -> %s\n", LinkTarget("data").c_str());
    std::fprintf(fp, "link SRFs -> %s\n", LinkTarget("SRFs").c_str());
    std::fprintf(fp, "link results -> %s\n", LinkTarget("results").c_str());
    if (std::fclose(fp) != 0 || std::rename(pcTemporary, "fake_app_args.txt") != 0)
        Fail("cannot write fake_app_args.txt");
}

// The scenario's "gate": takes the gate FIFO when the test set one up (so
// that no later application waits there), tells the test that it stands
// here, then blocks until the test closes its end of the gate.
void Gate()
{
    // Opened without waiting for a writer, then read blocking: the read ends
    // (returns 0) once no writer holds the FIFO, at once when none ever did.
    const int iGate = open("fake_app_gate", O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (iGate < 0 && errno == ENOENT) return;
    if (iGate < 0 || fcntl(iGate, F_SETFL, 0) != 0 || unlink("fake_app_gate") != 0) Fail("cannot take fake_app_gate");
    // Non-blocking open: with no test listening it fails at once (ENXIO).
    const int iArrived = open("fake_app_arrived", O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (iArrived >= 0) {
        const std::string sPid = std::to_string(getpid()) + "\n";
        const bool bTold = write(iArrived, sPid.data(), sPid.size()) == static_cast<ssize_t>(sPid.size());
        close(iArrived);
        if (!bTold) Fail("cannot write to fake_app_arrived");
    }
    char cBuf[64];
    for (ssize_t n; (n = read(iGate, cBuf, sizeof cBuf)) != 0;)
        if (n < 0 && errno != EINTR) Fail("cannot read fake_app_gate");
    close(iGate);
}

struct Date {
    double dEpoch = 0.0;
    double dPhase = 0.0;
    std::vector<double> vIrr;
    std::string sName;  // obs_file_name
};

// How phase_ang and irr_rolo are written: their dimensions by name, and
// double attributes to add.
struct VarForm {
    std::vector<std::string> vDims;
    std::vector<std::pair<std::string, double>> vAtts;
};

void Check(int iStatus, const char *pcWhat)
{
    if (iStatus != NC_NOERR) Fail(std::string(pcWhat) + ": " + nc_strerror(iStatus));
}

// Defines phase_ang or irr_rolo with the dimensions that stForm names (date,
// chan or x, of the ids given) and its attributes: the variable's id.
int DefineValues(int id, const char *pcName, const VarForm &stForm, int iDimDate, int iDimChan, int iDimX)
{
    std::vector<int> vIds;
    for (const std::string &sDim : stForm.vDims)
        vIds.push_back(sDim == "date" ? iDimDate : sDim == "chan" ? iDimChan : iDimX);
    int iVar = 0;
    Check(nc_def_var(id, pcName, NC_DOUBLE, static_cast<int>(vIds.size()), vIds.data(), &iVar), pcName);
    for (const auto &[sAtt, dValue] : stForm.vAtts)
        Check(nc_put_att_double(id, iVar, sAtt.c_str(), NC_DOUBLE, 1, &dValue), "att");
    return iVar;
}

// Writes phase_ang (bPhase) or irr_rolo of the form stForm: each value that
// of its date and channel (the first channel where there is no chan).
void PutValues(int id, int iVar, const VarForm &stForm, bool bPhase, const std::vector<Date> &vDates, size_t iChans)
{
    std::vector<size_t> vLengths;
    for (const std::string &sDim : stForm.vDims)
        vLengths.push_back(sDim == "date" ? vDates.size() : sDim == "chan" ? iChans : 2);
    size_t iValues = 1;
    for (const size_t n : vLengths) iValues *= n;
    std::vector<double> vValues(iValues);
    for (size_t k = 0; k < iValues; ++k) {
        size_t iRest = k, d = 0, c = 0;
        for (size_t j = vLengths.size(); j-- > 0;) {
            const size_t i = iRest % vLengths[j];
            iRest /= vLengths[j];
            if (stForm.vDims[j] == "date") d = i;
            if (stForm.vDims[j] == "chan") c = i;
        }
        vValues[k] = bPhase ? vDates[d].dPhase : vDates[d].vIrr.empty() ? 0.0 : vDates[d].vIrr[c];
    }
    if (iValues != 0) Check(nc_put_var_double(id, iVar, vValues.data()), bPhase ? "put phase_ang" : "put irr");
}

void WriteResults(const std::string &sPath, bool bClassic, size_t iStrlen, const std::vector<std::string> &vChannels,
                  const std::vector<Date> &vDates, const VarForm &stPhase, const VarForm &stIrr)
{
    int id = 0;
    Check(nc_create(sPath.c_str(), bClassic ? NC_CLOBBER : NC_CLOBBER | NC_NETCDF4, &id), "create");
    int iDimChan = 0, iDimStrlen = 0, iDimDate = 0;
    // A length of 0 makes "chan" unlimited, which netCDF-4 allows anywhere.
    Check(nc_def_dim(id, "chan", vChannels.size(), &iDimChan), "dim chan");
    Check(nc_def_dim(id, "chan_strlen", iStrlen, &iDimStrlen), "dim chan_strlen");
    Check(nc_def_dim(id, "date", vDates.size(), &iDimDate), "dim date");
    const auto UsesX = [](const VarForm &f) {
        return std::find(f.vDims.begin(), f.vDims.end(), "x") != f.vDims.end();
    };
    int iDimX = -1;
    if (UsesX(stPhase) || UsesX(stIrr)) Check(nc_def_dim(id, "x", 2, &iDimX), "dim x");
    size_t iFile_strlen = 0;
    for (const Date &d : vDates) iFile_strlen = std::max(iFile_strlen, d.sName.size());
    int iVarFile = -1;
    if (iFile_strlen != 0) {
        int iDimFile = 0;
        Check(nc_def_dim(id, "file_strlen", iFile_strlen, &iDimFile), "dim file_strlen");
        const int iDimsFile[2] = {iDimDate, iDimFile};
        Check(nc_def_var(id, "obs_file_name", NC_CHAR, 2, iDimsFile, &iVarFile), "var obs_file_name");
    }
    int iVarName = 0, iVarDate = 0;
    const int iDimsName[2] = {iDimChan, iDimStrlen};
    const int iVarPhase = DefineValues(id, "phase_ang", stPhase, iDimDate, iDimChan, iDimX);
    const int iVarIrr = DefineValues(id, "irr_rolo", stIrr, iDimDate, iDimChan, iDimX);
    Check(nc_def_var(id, "channel_name", NC_CHAR, 2, iDimsName, &iVarName), "var channel_name");
    Check(nc_def_var(id, "date", NC_DOUBLE, 1, &iDimDate, &iVarDate), "var date");
    const char *pcUnits[4] = {"degrees", "W m-2 micron-1", "1", "seconds since 1970-01-01T00:00:00Z"};
    const int iVars[4] = {iVarPhase, iVarIrr, iVarName, iVarDate};
    for (int k = 0; k < 4; ++k) {
        Check(nc_put_att_text(id, iVars[k], "units", std::string(pcUnits[k]).size(), pcUnits[k]), "units");
        Check(nc_put_att_text(id, iVars[k], "long_name", 4, "fake"), "long_name");
    }
    Check(nc_enddef(id), "enddef");
    PutValues(id, iVarPhase, stPhase, true, vDates, vChannels.size());
    if (!vChannels.empty()) PutValues(id, iVarIrr, stIrr, false, vDates, vChannels.size());
    for (size_t d = 0; d < vDates.size(); ++d) {
        Check(nc_put_var1_double(id, iVarDate, &d, &vDates[d].dEpoch), "put date");
        if (iVarFile < 0) continue;
        std::string sRow = vDates[d].sName;
        sRow.resize(iFile_strlen, '\0');
        const size_t start[2] = {d, 0};
        const size_t count[2] = {1, iFile_strlen};
        Check(nc_put_vara_text(id, iVarFile, start, count, sRow.data()), "put obs_file_name");
    }
    for (size_t c = 0; c < vChannels.size(); ++c) {
        std::string sRow = vChannels[c].substr(0, iStrlen);
        sRow.resize(iStrlen, '\0');
        const size_t start[2] = {c, 0};
        const size_t count[2] = {1, iStrlen};
        Check(nc_put_vara_text(id, iVarName, start, count, sRow.data()), "put channel_name");
    }
    Check(nc_close(id), "close");
}

void AppendBlock(const std::string &sPath, const std::string &sObs, double dUser, double dImgt)
{
    std::FILE *fp = std::fopen(sPath.c_str(), "a");
    if (!fp) Fail("cannot append to " + sPath);
    // Large enough for any double in these formats (1e308 has 309 digits).
    char cUser[512], cImgt[512];
    std::fprintf(fp, "%s\n", sObs.c_str());
    std::fprintf(fp, "%-40s%-30s%-30s\n", "Quantity", "User", "Imgt Processing");
    std::snprintf(cUser, sizeof cUser, "%-23.18f", dUser);
    std::snprintf(cImgt, sizeof cImgt, "%-23.18f", dImgt);
    std::fprintf(fp, "%-40s%-30s%-30s\n", "Observed Irradiance", cUser, cImgt);
    std::snprintf(cUser, sizeof cUser, "%-30.14f", 100.0);
    std::fprintf(fp, "%-40s%-30s%-30s\n", "Observed DC", cUser, cUser);
    std::snprintf(cUser, sizeof cUser, "%-30.14f", 1.0);
    std::fprintf(fp, "%-40s%-30s%-30s\n", "DC Offset", cUser, cUser);
    std::snprintf(cUser, sizeof cUser, "%-11i", 42);
    std::fprintf(fp, "%-40s%-30s%-30s\n", "Total number of pixels", cUser, cUser);
    std::fprintf(fp, "\n");
    std::fclose(fp);
}

// The name that a block's <obs> stands for (see the scenario's "block").
std::string ObsName(const std::string &sObs, const std::string &sSat)
{
    if (sObs.size() < 4 || sObs.compare(0, 3, "obs") != 0 ||
        sObs.find_first_not_of("0123456789", 3) != std::string::npos)
        return sObs;
    std::vector<std::string> vNames;
    std::error_code ec;
    for (const auto &e : std::filesystem::directory_iterator("data", ec)) {
        const std::string sName = e.path().filename().string();
        if (sName.find(sSat) != std::string::npos) vNames.push_back(sName);
    }
    std::sort(vNames.begin(), vNames.end());
    const size_t iIndex = std::stoul(sObs.substr(3));
    return iIndex < vNames.size() ? vNames[iIndex] : sObs;
}

void AppendRaw(const std::string &sPath, const std::string &sLine)
{
    std::FILE *fp = std::fopen(sPath.c_str(), "a");
    if (!fp) Fail("cannot append to " + sPath);
    std::fprintf(fp, "%s\n", sLine.c_str());
    std::fclose(fp);
}

}  // namespace

int main(int argc, char **argv)
{
    RecordArguments(argc, argv);

    std::ifstream in("fake_app_scenario.txt");
    if (!in) return 0;

    std::string sResults;
    bool bClassic = false;
    size_t iStrlen = 8;
    std::vector<std::string> vChannels;
    std::vector<Date> vDates;
    std::string sSanity;
    int iExit = 0;
    VarForm stPhase{{"date"}, {}}, stIrr{{"date", "chan"}, {}};
    const std::string sSat = argc > 1 ? argv[1] : "";

    for (std::string sLine; std::getline(in, sLine);) {
        if (sLine.empty() || sLine[0] == '#') continue;
        std::istringstream ss(sLine);
        std::string sCmd;
        ss >> sCmd;
        const std::string sRest = sLine.size() > sCmd.size() + 1 ? sLine.substr(sCmd.size() + 1) : "";
        if (sCmd == "results") {
            sResults = sRest;
        } else if (sCmd == "classic") {
            bClassic = true;
        } else if (sCmd == "strlen") {
            ss >> iStrlen;
        } else if (sCmd == "channel") {
            std::string s;
            ss >> s;
            vChannels.push_back(s);
        } else if (sCmd == "date") {
            Date d;
            ss >> d.dEpoch >> d.dPhase;
            for (double v; ss >> v;) d.vIrr.push_back(v);
            vDates.push_back(d);
        } else if (sCmd == "name") {
            if (vDates.empty()) Fail("name before date");
            std::string sObs;
            ss >> sObs;
            vDates.back().sName = ObsName(sObs, sSat);
        } else if (sCmd == "shape" || sCmd == "att") {
            std::string sVar;
            ss >> sVar;
            if (sVar != "phase_ang" && sVar != "irr_rolo") Fail("no such variable " + sVar);
            VarForm &stForm = sVar == "phase_ang" ? stPhase : stIrr;
            if (sCmd == "shape") {
                stForm.vDims.clear();
                for (std::string sDim; ss >> sDim;) stForm.vDims.push_back(sDim);
            } else {
                std::string sAtt;
                double dValue = 0.0;
                ss >> sAtt >> dValue;
                stForm.vAtts.emplace_back(sAtt, dValue);
            }
        } else if (sCmd == "sanity") {
            sSanity = "./results/" + sRest;
            std::FILE *fp = std::fopen(sSanity.c_str(), "w");
            if (!fp) Fail("cannot create " + sSanity);
            std::fclose(fp);
        } else if (sCmd == "block") {
            std::string sObs;
            double dUser = 0.0, dImgt = 0.0;
            ss >> sObs >> dUser >> dImgt;
            if (sSanity.empty()) Fail("block before sanity");
            AppendBlock(sSanity, ObsName(sObs, sSat), dUser, dImgt);
        } else if (sCmd == "raw") {
            if (sSanity.empty()) Fail("raw before sanity");
            AppendRaw(sSanity, sRest);
        } else if (sCmd == "print") {
            std::printf("%s\n", sRest.c_str());
        } else if (sCmd == "copy") {
            std::string sFrom;
            ss >> sFrom;
            const std::string sTo = "./results/" + sRest.substr(std::min(sRest.size(), sFrom.size() + 1));
            std::ifstream from(sFrom, std::ios::binary);
            std::ofstream to(sTo, std::ios::binary | std::ios::trunc);
            if (!from || !to) Fail("cannot copy " + sFrom + " to " + sTo);
            to << from.rdbuf();
            if (!to.flush()) Fail("cannot write " + sTo);
        } else if (sCmd == "fifo") {
            if (mkfifo(("./results/" + sRest).c_str(), 0600) != 0) Fail("cannot make the FIFO " + sRest);
        } else if (sCmd == "link") {
            std::string sTarget;
            ss >> sTarget;
            const std::string sName = "./results/" + sRest.substr(std::min(sRest.size(), sTarget.size() + 1));
            if (symlink(sTarget.c_str(), sName.c_str()) != 0) Fail("cannot link " + sName);
        } else if (sCmd == "gate") {
            Gate();
        } else if (sCmd == "umask") {
            unsigned iMask = 0;
            ss >> std::oct >> iMask;
            umask(static_cast<mode_t>(iMask));
        } else if (sCmd == "signal") {
            int iSignal = 0;
            ss >> iSignal;
            std::fflush(stdout);
            std::signal(iSignal, SIG_DFL);
            std::raise(iSignal);
            Fail("signal " + std::to_string(iSignal) + " did not end the process");
        } else if (sCmd == "exit") {
            ss >> iExit;
        } else {
            Fail("unknown command " + sCmd);
        }
    }

    if (!sResults.empty()) {
        for (const Date &d : vDates)
            if (d.vIrr.size() != vChannels.size()) Fail("a date line needs one irradiance per channel");
        WriteResults("./results/" + sResults, bClassic, iStrlen, vChannels, vDates, stPhase, stIrr);
    }
    return iExit;
}
