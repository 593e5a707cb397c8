// The run of the stand-in SELA application.
#include "SELA_APP.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "SELA_APP_IMGT.h"
#include "SELA_APP_RESULTS.h"
#include "SELA_GEOMETRY.h"
#include "SELA_INIT_STRUCT.h"
#include "SELA_INPUT.h"
#include "SELA_REPORT.h"
#include "SELA_RESULTS_NAMES.h"
#include "SELA_ROLO_REF.h"
#include "SELA_const.h"

namespace {

const char cRoutine[] = "main_SELA";

// What the run keeps per channel to calibrate: its sanity check file and its
// solar irradiance on the SRF wavelengths (computed once).
struct stChannel_Run {
    std::string cSanity_Path;
    stSOL_Chan stSOL;
};

// What the run reuses from file to file: the record of the observation file
// under way (which holds the file open while its channels are read) and one
// channel's observation (their buffers keep their storage).
struct stObs_Buffers {
    stSELA_OBS_FILE stFile;
    stSELA_OBS stObs;
};

// What one channel's observation in one lunar observation file gave: the
// read's status and the lines it keeps, and, when it was read, the file's
// own values ("User", in stUser) and those of the imagette processing. The
// channels are read in the order of the file's rows, so that each group of
// imagettes is read once, and reported in the order of the SRF file.
struct stChannel_Obs {
    int iStatus = 1;
    stSELA_OBS_LINES stLines;
    stSELA_BASIC_OUTPUTS stUser;
    stSELA_BASIC_OUTPUTS_IMGT stIMGT;
};

// Reads the observation of every channel to calibrate from the file record
// stBuffers.stFile, in the order of the rows the channels take (a channel
// the file lacks last), into vObs (one per channel, in the SRF file's
// order); prints nothing.
void Read_Observations(const stList_Chans &stChans, stObs_Buffers &stBuffers, std::vector<stChannel_Obs> *pvObs)
{
    const std::size_t iChans = stChans.ppstChannel.size();
    std::vector<std::size_t> vRow(iChans), vOrder(iChans);
    for (std::size_t c = 0; c < iChans; ++c) {
        vRow[c] = SELA_INPUT_OBS_CHANNEL_ROW(stBuffers.stFile, stChans.ppstChannel[c].pcChan_Name);
        vOrder[c] = c;
    }
    std::stable_sort(vOrder.begin(), vOrder.end(), [&](std::size_t a, std::size_t b) { return vRow[a] < vRow[b]; });
    pvObs->assign(iChans, stChannel_Obs{});
    for (const std::size_t c : vOrder) {
        stChannel_Obs &stOut = (*pvObs)[c];
        SELA_INIT_STRUCT_SELA_BASIC_OUTPUTS(&stOut.stUser);
        SELA_INIT_STRUCT_SELA_BASIC_OUTPUTS_IMGT(&stOut.stIMGT);
        // A new record, but with the imagettes of the channel before: the
        // reader sizes them and writes every pixel of a channel it reads
        // (the values of a channel that cannot be read are never used).
        stSELA_OBS &stObs = stBuffers.stObs;
        std::vector<double> vRad = std::move(stObs.pdImgt_Rad);
        std::vector<double> vDC = std::move(stObs.pdImgt_DC);
        SELA_INIT_STRUCT_SELA_OBS(&stObs);
        stObs.pdImgt_Rad = std::move(vRad);
        stObs.pdImgt_DC = std::move(vDC);
        stOut.iStatus = SELA_INPUT_READ_OBS_CHANNEL(&stBuffers.stFile, stChans.ppstChannel[c].pcChan_Name, &stObs,
                                                    &stOut.stLines);
        if (stOut.iStatus != 0) continue;
        stOut.stUser.dIrr_OBS = stObs.dIrr_OBS;
        stOut.stUser.dDC_OBS = stObs.dDC_OBS;
        stOut.stUser.dOffDC_OBS = stObs.dOffDC_OBS;
        stOut.stUser.iNumPix_OBS = stObs.iNumPix_OBS;
        stOut.stUser.dPixSA_OBS = stObs.dPixSA_OBS;
        stOut.stUser.dOverSamp_OBS = stObs.dOverSamp_OBS;
        SELA_APP_IMGT_PROCESSING(&stObs, &stOut.stIMGT);
    }
}

// Observed quantities of one channel in one lunar observation file, as
// Read_Observations read them into stObs, with the lines of the read: the
// file's own values ("User") and those of the imagette processing. A channel
// that cannot be read (absent from the file) leaves both at the fill value.
void Observe(const std::string &cFile, const stChannel &stChan, double dIrr_ROLO, double dEpoch_Time,
             const stChannel_Obs &stObs, stSELA_BASIC_OUTPUTS *pstBASIC, stSELA_BASIC_OUTPUTS_IMGT *pstBASIC_IMGT)
{
    SELA_INIT_STRUCT_SELA_BASIC_OUTPUTS(pstBASIC);
    SELA_INIT_STRUCT_SELA_BASIC_OUTPUTS_IMGT(pstBASIC_IMGT);
    pstBASIC->pcLunObs_File = cFile;
    pstBASIC->dIrr_ROLO = dIrr_ROLO;
    pstBASIC->dEpoch_Time = dEpoch_Time;
    pstBASIC->pcChan_Name = stChan.pcChan_Name;
    pstBASIC->dChan_Lambda = stChan.dChan_Lambda;

    SELA_INPUT_PRINT_OBS_LINES(stObs.stLines);
    if (stObs.iStatus != 0) {
        // The reader's line names neither the file nor the channel.
        SELA_REPORT_PRINT_MESSAGE(cRoutine, "No observation of the channel " + stChan.pcChan_Name +
                                                ", fill values in its sanity check block for the lunar " +
                                                "observation file " + cFile);
        return;
    }
    pstBASIC->dIrr_OBS = stObs.stUser.dIrr_OBS;
    pstBASIC->dDC_OBS = stObs.stUser.dDC_OBS;
    pstBASIC->dOffDC_OBS = stObs.stUser.dOffDC_OBS;
    pstBASIC->iNumPix_OBS = stObs.stUser.iNumPix_OBS;
    pstBASIC->dPixSA_OBS = stObs.stUser.dPixSA_OBS;
    pstBASIC->dOverSamp_OBS = stObs.stUser.dOverSamp_OBS;
    *pstBASIC_IMGT = stObs.stIMGT;
    SELA_APP_IMGT_FILL_NOT_FINITE(cRoutine, cFile, stChan.pcChan_Name, &pstBASIC->dIrr_OBS, &pstBASIC_IMGT->dIrr_OBS);
}

// One lunar observation file, date d: geometry, the model for every channel
// and the sanity check blocks. The file is opened and read once, its time
// and position first, then what every channel takes from it. Returns 1
// (after a message) when the file's time and position cannot be read or a
// block cannot be written.
int Process_File(const std::string &cFile, const stList_Chans &stChans, std::vector<stChannel_Run> &vRuns,
                 stObs_Buffers &stBuffers, SanityAppender &stSanity, stSELA_APP_RESULTS *pstRes)
{
    stROLO_INPUTS stInputs;
    SELA_INIT_STRUCT_ROLO_INPUTS(&stInputs);
    if (SELA_INPUT_READ_ROLO_OBS_FILE(cFile, &stInputs, &stBuffers.stFile) != 0) {
        SELA_REPORT_PRINT_MESSAGE(cRoutine, "Problem in the reading of the lunar observation file " + cFile);
        return 1;
    }
    stROLO_SPACETIME stST;
    const int iGeometry = SELA_GEOMETRY_SPACETIME(&stInputs, &stST);
    if (iGeometry != 0)
        SELA_REPORT_PRINT_MESSAGE(cRoutine, "No observation geometry, fill values for the lunar observation file " +
                                                cFile);

    // The disk reflectance and its smoothed spectrum depend on the geometry
    // alone: once per date, then the channel integration per channel.
    stROLO_REF stREF;
    SELA_INIT_STRUCT_ROLO_REF(&stREF);
    std::vector<stChannel_Obs> vObs;
    Read_Observations(stChans, stBuffers, &vObs);
    if (iGeometry == 0) {
        SELA_ROLO_REF_POLY(&stST, &stREF);
        SELA_ROLO_REF_SMOOTH(&stREF);
    }
    for (std::size_t c = 0; c < stChans.ppstChannel.size(); ++c) {
        const stChannel &stChan = stChans.ppstChannel[c];
        if (iGeometry == 0)
            SELA_ROLO_REF_INTINT(&stREF, &stChan, &vRuns[c].stSOL, &stST);
        else
            SELA_ROLO_REF_DUMMY(&stREF, &stChan);
        // An absurd SRF (a response near the largest double) or geometry can
        // overflow the model: the fill value goes to the results file and to
        // the sanity check block instead.
        if (!std::isfinite(stREF.dROLO_REF)) {
            SELA_REPORT_PRINT_MESSAGE(cRoutine, "The ROLO irradiance of the channel " + stChan.pcChan_Name +
                                                    " is not a finite number, fill value for the lunar " +
                                                    "observation file " + cFile);
            stREF.dROLO_REF = d_FillValue;
        }
        pstRes->pdIrr_ROLO.push_back(stREF.dROLO_REF);

        stSELA_BASIC_OUTPUTS stBASIC;
        stSELA_BASIC_OUTPUTS_IMGT stBASIC_IMGT;
        Observe(cFile, stChan, stREF.dROLO_REF, stInputs.dEpoch_Time, vObs[c], &stBASIC, &stBASIC_IMGT);
        if (stSanity.Update(c, &stBASIC, &stBASIC_IMGT, cFile) != 0) {
            SELA_REPORT_PRINT_MESSAGE(cRoutine, "Problem in the writing of the sanity check file " +
                                                    vRuns[c].cSanity_Path);
            return 1;
        }
    }
    // The file was held open for the channels' imagettes; a failed close
    // prints the reader's line and loses nothing read.
    (void)SELA_INPUT_CLOSE_OBS_FILE(&stBuffers.stFile);
    pstRes->ppcObs_File.push_back(cFile);
    pstRes->pdEpoch_Time.push_back(stInputs.dEpoch_Time);
    pstRes->pstROLO_ST.push_back(stST);
    return 0;
}

// Removes from ./results/ every results file this application writes for
// cSat_Name, whatever the instrument ("SELA_ROLO_results,<cSat_Name>+....nc",
// SELA_RESULTS_IS_FILE_NAME_OF): the driver takes the first name holding ","
// and SAT_NAME, which could be one of another instrument. Nothing else is
// removed. Returns 1 after a message when one cannot be removed; a missing
// directory holds nothing to remove.
int Remove_Earlier_Results(const std::string &cSat_Name)
{
    namespace fs = std::filesystem;
    std::vector<std::string> vNames;
    std::error_code ec;
    for (fs::directory_iterator it(cDirectory_SELA_Res, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string cName = it->path().filename().string();
        // A folder of that name is no file of the application's: it stays.
        std::error_code ecType;
        if (SELA_RESULTS_IS_FILE_NAME_OF(cName, cSat_Name) &&
            it->symlink_status(ecType).type() != fs::file_type::directory)
            vNames.push_back(cName);
    }
    for (const std::string &cName : vNames) {
        const std::string cPath = std::string(cDirectory_SELA_Res) + cName;
        if (unlink(cPath.c_str()) != 0 && errno != ENOENT) {
            SELA_REPORT_PRINT_MESSAGE(cRoutine, "Cannot remove the earlier results file " + cPath);
            return 1;
        }
    }
    return 0;
}

}  // namespace

int SELA_APP_RUN(int argc, const char *const *argv)
{
    if (argc != 2 || std::strstr(argv[1], "--help") != nullptr) {
        SELA_REPORT_PRINT_COMMAND_HELP();
        SELA_REPORT_PRINT_DIRECTORY_HELP();
        return 1;
    }
    const std::string cSat_Name = argv[1];

    // No stale results: the files of earlier runs go before anything is read
    // or computed, so that a run that fails leaves none for the driver to
    // take; the new one appears only once complete.
    if (Remove_Earlier_Results(cSat_Name) != 0) return 1;

    // The SRF file of the satellite and its channels to calibrate.
    stList_Strings stFiles_List_SRF;
    SELA_INIT_STRUCT_LIST_STRINGS(&stFiles_List_SRF);
    if (SELA_INPUT_LIST_FILES(cSat_Name, cDirectory_SELA_SRF, &stFiles_List_SRF) != 0) {
        SELA_REPORT_PRINT_MESSAGE(cRoutine, "Cannot find the SRF file");
        return 1;
    }
    if (stFiles_List_SRF.iString_Num > 1) {
        SELA_REPORT_PRINT_MESSAGE(cRoutine,
                                  "Multiple SRF files have been found. Please specify the exact name of the satellite.");
        return 1;
    }
    stList_Chans stChans;
    SELA_INIT_STRUCT_LIST_CHANS(&stChans);
    if (SELA_INPUT_READ_CHANS(stFiles_List_SRF.ppcList[0], &stChans) != 0) {
        SELA_REPORT_PRINT_MESSAGE(cRoutine, "Problem in the reading of the SRF file");
        return 1;
    }

    const std::string cResults_Path = SELA_APP_RESULTS_PATH(cSat_Name, stChans.pcInstr);

    // The driver finds the results file by "," followed by SAT_NAME and the
    // sanity check files, which carry the satellite of the SRF file's name,
    // by SAT_NAME as well: the two must be one text. SAT_NAME that is only
    // part of it (ZEPH for ZEPH7) would also list other satellites' files.
    if (stChans.pcSat != cSat_Name) {
        SELA_REPORT_PRINT_MESSAGE(cRoutine, "The satellite name " + cSat_Name + " is not the satellite " +
                                                stChans.pcSat + " of the SRF file " + stFiles_List_SRF.ppcList[0] +
                                                ": give the satellite name as the SRF file names it");
        return 1;
    }
    // One sanity check file per channel name: two channels of one name would
    // write their blocks into one file and pair them with the wrong dates.
    for (std::size_t c = 0; c < stChans.ppstChannel.size(); ++c)
        for (std::size_t k = 0; k < c; ++k)
            if (stChans.ppstChannel[k].pcChan_Name == stChans.ppstChannel[c].pcChan_Name) {
                SELA_REPORT_PRINT_MESSAGE(cRoutine, "Two channels to calibrate of the SRF file are named " +
                                                        stChans.ppstChannel[c].pcChan_Name);
                return 1;
            }

    // The lunar observation files, in ascending byte order.
    stList_Strings stFiles_List;
    SELA_INIT_STRUCT_LIST_STRINGS(&stFiles_List);
    if (SELA_INPUT_LIST_FILES(cSat_Name, cDirectory_SELA_data, &stFiles_List) != 0) {
        SELA_REPORT_PRINT_MESSAGE(cRoutine, "Cannot find any observation file");
        return 1;
    }

    std::vector<stChannel_Run> vRuns(stChans.ppstChannel.size());
    stSELA_APP_RESULTS stRes;
    stRes.pcSat = cSat_Name;
    stRes.pcInstr = stChans.pcInstr;
    // The sanity check files, as many as the descriptors allow kept open
    // from their creation to their last block.
    SanityAppender stSanity({}, SELA_REPORT_SANITY_MAX_OPEN());
    for (std::size_t c = 0; c < stChans.ppstChannel.size(); ++c) {
        const stChannel &stChan = stChans.ppstChannel[c];
        if (stSanity.Create(&stChans, stChan.pcChan_Name, &vRuns[c].cSanity_Path) != 0) {
            SELA_REPORT_PRINT_MESSAGE(cRoutine, "Problem in the creation of the sanity check file of the channel " +
                                                    stChan.pcChan_Name);
            return 1;
        }
        SELA_INIT_STRUCT_SOL_CHAN(&vRuns[c].stSOL);
        SELA_ROLO_REF_SOL_CHAN(&vRuns[c].stSOL, &stChan);
        stRes.ppcChan_Name.push_back(stChan.pcChan_Name);
        stRes.pdChan_Lambda.push_back(stChan.dChan_Lambda);
    }

    stObs_Buffers stBuffers;
    for (const std::string &cFile : stFiles_List.ppcList)
        if (Process_File(cFile, stChans, vRuns, stBuffers, stSanity, &stRes) != 0) return 1;
    std::size_t iFailed = 0;
    if (stSanity.Close(&iFailed) != 0) {
        SELA_REPORT_PRINT_MESSAGE(cRoutine, "Problem in the writing of the sanity check file " +
                                                vRuns[iFailed].cSanity_Path);
        return 1;
    }

    if (SELA_APP_WRITE_RESULTS(cResults_Path, &stRes) != 0) {
        SELA_REPORT_PRINT_MESSAGE(cRoutine, "Problem in the writing of the results file " + cResults_Path);
        return 1;
    }
    SELA_REPORT_PRINT_MESSAGE(cRoutine, "Created results file " + cResults_Path);
    return 0;
}
