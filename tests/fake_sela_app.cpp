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
};

void Check(int iStatus, const char *pcWhat)
{
    if (iStatus != NC_NOERR) Fail(std::string(pcWhat) + ": " + nc_strerror(iStatus));
}

void WriteResults(const std::string &sPath, bool bClassic, size_t iStrlen, const std::vector<std::string> &vChannels,
                  const std::vector<Date> &vDates)
{
    int id = 0;
    Check(nc_create(sPath.c_str(), bClassic ? NC_CLOBBER : NC_CLOBBER | NC_NETCDF4, &id), "create");
    int iDimChan = 0, iDimStrlen = 0, iDimDate = 0;
    // A length of 0 makes "chan" unlimited, which netCDF-4 allows anywhere.
    Check(nc_def_dim(id, "chan", vChannels.size(), &iDimChan), "dim chan");
    Check(nc_def_dim(id, "chan_strlen", iStrlen, &iDimStrlen), "dim chan_strlen");
    Check(nc_def_dim(id, "date", vDates.size(), &iDimDate), "dim date");
    int iVarPhase = 0, iVarIrr = 0, iVarName = 0, iVarDate = 0;
    const int iDimsIrr[2] = {iDimDate, iDimChan};
    const int iDimsName[2] = {iDimChan, iDimStrlen};
    Check(nc_def_var(id, "phase_ang", NC_DOUBLE, 1, &iDimDate, &iVarPhase), "var phase_ang");
    Check(nc_def_var(id, "irr_rolo", NC_DOUBLE, 2, iDimsIrr, &iVarIrr), "var irr_rolo");
    Check(nc_def_var(id, "channel_name", NC_CHAR, 2, iDimsName, &iVarName), "var channel_name");
    Check(nc_def_var(id, "date", NC_DOUBLE, 1, &iDimDate, &iVarDate), "var date");
    const char *pcUnits[4] = {"degrees", "W m-2 micron-1", "1", "seconds since 1970-01-01T00:00:00Z"};
    const int iVars[4] = {iVarPhase, iVarIrr, iVarName, iVarDate};
    for (int k = 0; k < 4; ++k) {
        Check(nc_put_att_text(id, iVars[k], "units", std::string(pcUnits[k]).size(), pcUnits[k]), "units");
        Check(nc_put_att_text(id, iVars[k], "long_name", 4, "fake"), "long_name");
    }
    Check(nc_enddef(id), "enddef");
    for (size_t d = 0; d < vDates.size(); ++d) {
        const size_t start[2] = {d, 0};
        const size_t count[2] = {1, vChannels.size()};
        Check(nc_put_var1_double(id, iVarPhase, &d, &vDates[d].dPhase), "put phase_ang");
        Check(nc_put_var1_double(id, iVarDate, &d, &vDates[d].dEpoch), "put date");
        if (!vChannels.empty()) Check(nc_put_vara_double(id, iVarIrr, start, count, vDates[d].vIrr.data()), "put irr");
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
            AppendBlock(sSanity, ObsName(sObs, argc > 1 ? argv[1] : ""), dUser, dImgt);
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
        WriteResults("./results/" + sResults, bClassic, iStrlen, vChannels, vDates);
    }
    return iExit;
}
