// Console message lines, the netCDF failure message, the sanity check file,
// the help texts of the SELA application and the record printers.
#include "SELA_REPORT.h"

#include <dirent.h>
#include <fcntl.h>
#include <netcdf.h>
#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "SELA_RESULTS_NAMES.h"
#include "SELA_ROLO_REF.h"
#include "misc.h"

// Prints one console line: the time from get_time, the routine left-aligned in 21 and 30 columns,
// then the message padded to 50 columns. A longer time, routine or message is printed whole, which
// pushes the later columns right. Every message in this file goes through here.
void SELA_REPORT_PRINT_MESSAGE(const std::string &cRoutine_Call, const std::string &cMessage)
{
    const std::string cTime = get_time();
    std::printf("%-21s - %-30s : %-50s\n", cTime.c_str(), cRoutine_Call.c_str(), cMessage.c_str());
}

void SELA_REPORT_PRINT_NCDF_STD_MESSAGE(const std::string &cRoutine_Call, const std::string &cMessage,
                                        int iNCDF_Code)
{
    // The netCDF code is appended right-aligned in four characters with no separator. For example,
    // the message "Error " with code -33 prints as "Error  -33".
    SELA_REPORT_PRINT_MESSAGE(cRoutine_Call, string_printf("%s%4i", cMessage.c_str(), iNCDF_Code));
}

std::string SELA_REPORT_FAILURE_REASON(int iStatus, int iErrno)
{
    // A negative status is taken as a netCDF code and shows its nc_strerror text and number. A
    // positive status is taken as an errno value. Zero falls back to iErrno, so (0, ENOENT) gives
    // the system's text for ENOENT.
    if (iStatus < 0) return string_printf("%s (status %i)", nc_strerror(iStatus), iStatus);
    return std::strerror(iStatus > 0 ? iStatus : iErrno);
}

void SELA_REPORT_PRINT_FILE_REASON(const std::string &cRoutine_Call, const std::string &cPath,
                                   const std::string &cReason)
{
    // Forms the "File <path>: <reason>" lines that the workspace messages also use.
    SELA_REPORT_PRINT_MESSAGE(cRoutine_Call, "File " + cPath + ": " + cReason);
}

// ---------------------------------------------------------------------------
// Sanity check file
// ---------------------------------------------------------------------------

std::string SELA_REPORT_SANITY_INFO_PATH(const std::string &pcSat, const std::string &pcInstr,
                                         const std::string &pcChan_Name)
{
    // The path comes from SELA_RESULTS_SANITY_PATH, the same names header that the removal of
    // earlier results in results_PERT goes by, so every file made here is one that removal knows.
    return SELA_RESULTS_SANITY_PATH(pcSat, pcInstr, pcChan_Name);
}

// Checks the three name parts, forms the path, and creates the file empty. It then either hands
// the open stream to pfKept or closes it. Returns 0 on success; returns 1 after its messages on
// failure.
int SELA_REPORT_CREATE_SANITY_INFO(const stList_Chans *pstList_Chans, const std::string &pcChan_Name,
                                   std::string *pcPath_to_Sanity_Check_info, SELA_FILE_STREAM *pfKept)
{
    const std::string cRoutine = "SELA_REPORT_CREATE_SANITY_INFO";
    // Cleared first, so a refused name leaves the caller an empty path rather than one from an
    // earlier call.
    if (pcPath_to_Sanity_Check_info != nullptr) pcPath_to_Sanity_Check_info->clear();

    // The satellite, instrument and channel names are each checked before any path is formed. The
    // first refused name is printed and the call returns 1 without touching any file.
    for (const std::string *pcName : {&pstList_Chans->pcSat, &pstList_Chans->pcInstr, &pcChan_Name}) {
        if (!name_is_safe_file_part(*pcName)) {
            SELA_REPORT_PRINT_MESSAGE(cRoutine, "Refused name for the sanity check file: '" + *pcName + "'");
            return 1;
        }
    }

    const std::string cPath =
        SELA_REPORT_SANITY_INFO_PATH(pstList_Chans->pcSat, pstList_Chans->pcInstr, pcChan_Name);
    // The caller gets the path also when the creation fails.
    if (pcPath_to_Sanity_Check_info != nullptr) *pcPath_to_Sanity_Check_info = cPath;

    // errno is read before anything is printed, because printing may change it.
    const auto CreateFailed = [&] {
        const int iErrno = errno;
        SELA_REPORT_PRINT_MESSAGE(cRoutine, "Cannot create the sanity check file");
        SELA_REPORT_PRINT_FILE_REASON(cRoutine, cPath, SELA_REPORT_FAILURE_REASON(0, iErrno));
        return 1;
    };
    // "w" truncates a file of the same name, so each creation starts the file empty. Later blocks
    // are appended by SanityAppender::Update.
    SELA_FILE_STREAM pfFile(std::fopen(cPath.c_str(), "w"));
    if (!pfFile) return CreateFailed();
    // A caller that keeps the file open for its blocks takes the stream over
    // (and closes it); otherwise it is closed here.
    if (pfKept != nullptr)
        *pfKept = std::move(pfFile);
    else if (std::fclose(pfFile.release()) != 0)
        return CreateFailed();

    // Reached only after the stream was handed over or closed without error.
    SELA_REPORT_PRINT_MESSAGE(cRoutine, string_printf("%s%s", "Created text file ", cPath.c_str()));
    return 0;
}

namespace {

// Both Update and Close report under this routine name.
const char cRoutine_Update[] = "SELA_REPORT_UPDATE_SANITY_INFO";

// Forms one sanity check block (the lines of eSanity_Line) into *psBlock in
// one call. Each value's format left-aligned in its column's width is that
// format with the column's width ("%-23.18f" in 30 characters is
// "%-30.18f"; a longer text is written whole either way).
void FormatSanityBlock(const stSELA_BASIC_OUTPUTS *pstBASIC, const stSELA_BASIC_OUTPUTS_IMGT *pstBASIC_IMGT,
                       const std::string &pcNCDFLunObs_Name, std::string *psBlock)
{
    // snprintf returns the full length the block needs, excluding the terminator, even when the
    // buffer is too small. That lets the caller size the buffer and format a second time.
    const auto Format = [&](char *pcBuffer, std::size_t iSize) {
        return std::snprintf(pcBuffer, iSize,
                             "%s\n"
                             "%-40s%-30s%-30s\n"
                             "%-40s%-30.18f%-30.18f\n"
                             "%-40s%-30.14f%-30.14f\n"
                             "%-40s%-30.14f%-30.14f\n"
                             "%-40s%-30i%-30i\n"
                             "\n",
                             pcNCDFLunObs_Name.c_str(), "Quantity", "User", "Imgt Processing", "Observed Irradiance",
                             pstBASIC->dIrr_OBS, pstBASIC_IMGT->dIrr_OBS, "Observed DC", pstBASIC->dDC_OBS,
                             pstBASIC_IMGT->dDC_OBS, "DC Offset", pstBASIC->dOffDC_OBS, pstBASIC_IMGT->dOffDC_OBS,
                             "Total number of pixels", pstBASIC->iNumPix_OBS, pstBASIC_IMGT->iNumPix_OBS);
    };
    // About 560 characters with a short file name.
    psBlock->resize(std::max<std::size_t>(psBlock->capacity(), 1024));
    // Passing size()+1 lets snprintf put its terminating NUL at data()[size()], the place
    // std::string keeps for its own terminator.
    const int iLength = Format(psBlock->data(), psBlock->size() + 1);
    // On a formatting error the block is empty, and Update then writes nothing.
    if (iLength < 0) {
        psBlock->clear();
        return;
    }
    // A long file name can push the length past the buffer, for example 1100 against 1024. The
    // string is then grown to 1100 and formatted again. Because the string is reused and first
    // resized to its capacity, later calls keep the larger buffer.
    if (static_cast<std::size_t>(iLength) > psBlock->size()) {
        psBlock->resize(static_cast<std::size_t>(iLength));
        Format(psBlock->data(), psBlock->size() + 1);
    }
    // Trims the buffer to the exact text that was formed.
    psBlock->resize(static_cast<std::size_t>(iLength));
}

}  // namespace

// For one block on its own: the file is opened, appended to and closed within this call.
int SELA_REPORT_UPDATE_SANITY_INFO(const std::string &pcPath_to_Sanity_Check_info,
                                   const stSELA_BASIC_OUTPUTS *pstBASIC,
                                   const stSELA_BASIC_OUTPUTS_IMGT *pstBASIC_IMGT,
                                   const std::string &pcNCDFLunObs_Name)
{
    // One file, kept open for none of its blocks: opened, appended to and
    // closed for this one.
    SanityAppender stAppender({pcPath_to_Sanity_Check_info}, 0);
    // With iMax_Open 0, vFiles_ is empty, so Update opens the file for this block only.
    return stAppender.Update(0, pstBASIC, pstBASIC_IMGT, pcNCDFLunObs_Name);
}

// vFiles_ starts with min(iMax_Open, number of paths) empty streams. The first paths given here
// are kept open from their first block on. Reading vPaths_.size() here needs vPaths_ declared
// before vFiles_.
SanityAppender::SanityAppender(std::vector<std::string> vPaths, std::size_t iMax_Open)
    : vPaths_(std::move(vPaths)), vFiles_(std::min(iMax_Open, vPaths_.size())), iMax_Open_(iMax_Open)
{
}

SanityAppender::~SanityAppender() = default;

// A file is kept open only while fewer than iMax_Open_ paths are known. With iMax_Open_ 2 and
// three calls, the first two files stay open; the third is opened and closed for each block.
int SanityAppender::Create(const stList_Chans *pstList_Chans, const std::string &pcChan_Name,
                           std::string *pcPath_to_Sanity_Check_info)
{
    std::string cPath;
    SELA_FILE_STREAM pfFile;
    const bool bKeep = vPaths_.size() < iMax_Open_;
    // A kept file hands over the stream opened with "w", so its first block is written without
    // opening the file again.
    const int iStatus = SELA_REPORT_CREATE_SANITY_INFO(pstList_Chans, pcChan_Name, &cPath, bKeep ? &pfFile : nullptr);
    // The path is passed on even on failure, as far as it was formed.
    if (pcPath_to_Sanity_Check_info != nullptr) *pcPath_to_Sanity_Check_info = cPath;
    // A failed creation records nothing, so the next success takes the next index.
    if (iStatus != 0) return iStatus;
    vPaths_.push_back(std::move(cPath));
    if (bKeep) vFiles_.push_back(std::move(pfFile));
    return 0;
}

int SanityAppender::Update(std::size_t iFile, const stSELA_BASIC_OUTPUTS *pstBASIC,
                           const stSELA_BASIC_OUTPUTS_IMGT *pstBASIC_IMGT, const std::string &pcNCDFLunObs_Name)
{
    // at() throws std::out_of_range for an index that no path has.
    const std::string &cPath = vPaths_.at(iFile);
    // A file kept open is opened at its first block, unless its creator
    // handed its stream on; any other for this block only.
    SELA_FILE_STREAM pfOnce;
    std::FILE *pfFile = nullptr;
    // Cleared so that the reason printed on failure comes from this fopen.
    errno = 0;
    if (iFile < vFiles_.size()) {
        // A kept stream that could not be opened stays null, so the open is tried again at that
        // file's next block.
        if (!vFiles_[iFile]) vFiles_[iFile].reset(std::fopen(cPath.c_str(), "a"));
        pfFile = vFiles_[iFile].get();
    } else {
        // "a" puts this block after the blocks already in the file.
        pfOnce.reset(std::fopen(cPath.c_str(), "a"));
        pfFile = pfOnce.get();
    }
    if (pfFile == nullptr) {
        const int iErrno = errno;
        SELA_REPORT_PRINT_MESSAGE(cRoutine_Update, "Cannot open the sanity check file for appending information");
        SELA_REPORT_PRINT_FILE_REASON(cRoutine_Update, cPath, SELA_REPORT_FAILURE_REASON(0, iErrno));
        return 1;
    }
    // The whole block is formed first and written in one go, so that a
    // failed write leaves at most this one block incomplete.
    FormatSanityBlock(pstBASIC, pstBASIC_IMGT, pcNCDFLunObs_Name, &sBlock_);
    // For a kept stream the write may only be buffered. A failure that shows later is caught by
    // Close through ferror and fclose.
    bool bWritten = std::fwrite(sBlock_.data(), 1, sBlock_.size(), pfFile) == sBlock_.size();
    // fclose is on the left of &&, so it runs even when fwrite failed, and a failed flush also
    // counts as a failed write.
    if (pfOnce) bWritten = (std::fclose(pfOnce.release()) == 0) && bWritten;
    if (!bWritten) {
        SELA_REPORT_PRINT_MESSAGE(cRoutine_Update, "Cannot write the information into the sanity check file");
        return 1;
    }
    return 0;
}

// Closes every kept stream, even after one has failed. It stores the index of the first failing
// file in *piFile and prints one message for all failures.
int SanityAppender::Close(std::size_t *piFile)
{
    bool bFailed = false;
    for (std::size_t i = 0; i < vFiles_.size(); ++i) {
        if (!vFiles_[i]) continue;
        // ferror must be read before fclose, because the stream cannot be queried afterwards. It
        // catches buffered writes that failed after Update returned.
        const bool bError = std::ferror(vFiles_[i].get()) != 0;
        const bool bClosed = std::fclose(vFiles_[i].release()) == 0;
        // Only the first failing index is reported; later failures still close their streams.
        if ((bError || !bClosed) && !bFailed) {
            bFailed = true;
            if (piFile != nullptr) *piFile = i;
        }
    }
    if (!bFailed) return 0;
    SELA_REPORT_PRINT_MESSAGE(cRoutine_Update, "Cannot write the information into the sanity check file");
    return 1;
}

namespace {

// The number of descriptors below iLimit that the process has open: those
// /proc/self/fd lists (but the listing's own), or where it cannot be listed
// (no /proc, or no descriptor left for the listing), those below iLimit, up
// to 65536, that fcntl finds open.
std::size_t DescriptorsInUse(std::size_t iLimit)
{
    std::size_t iUsed = 0;
    if (const SELA_DIR_STREAM pDir{opendir("/proc/self/fd")}) {
        // The listing's own descriptor appears among the entries and is not counted.
        const int iOwn = dirfd(pDir.get());
        while (const dirent *pEntry = readdir(pDir.get())) {
            char *pcEnd = nullptr;
            const unsigned long long iFd = std::strtoull(pEntry->d_name, &pcEnd, 10);
            // Entries that are not wholly decimal digits are skipped.
            if (pcEnd == pEntry->d_name || *pcEnd != '\0') continue;  // "." and ".."
            if (iFd != static_cast<unsigned long long>(iOwn) && iFd < iLimit) ++iUsed;
        }
        return iUsed;
    }
    // The scan is capped so the loop stays bounded. Open descriptors at 65536 or above go
    // uncounted.
    const std::size_t iScan = std::min<std::size_t>(iLimit, 65536);
    for (std::size_t iFd = 0; iFd < iScan; ++iFd)
        if (fcntl(static_cast<int>(iFd), F_GETFD) != -1) ++iUsed;
    return iUsed;
}

}  // namespace

// Gives how many sanity check files SanityAppender may keep open, never more than 256.
std::size_t SELA_REPORT_SANITY_MAX_OPEN()
{
    const std::size_t iMost = 256;
    struct rlimit stLimit {};
    // If the limit cannot be read, or is unlimited, the full 256 is used.
    if (getrlimit(RLIMIT_NOFILE, &stLimit) != 0 || stLimit.rlim_cur == RLIM_INFINITY) return iMost;
    const auto iLimit = static_cast<std::size_t>(stLimit.rlim_cur);
    const std::size_t iUsed = DescriptorsInUse(iLimit);
    // For example, a limit of 1024 with 24 in use leaves 1000, so 250 are kept open. A limit of
    // 256 with 10 in use leaves 246, so 61 are kept open. With no descriptors left the result is
    // 0, and every block is opened and closed.
    const std::size_t iLeft = iLimit > iUsed ? iLimit - iUsed : 0;
    // Three quarters of what is left stay for what the run opens meanwhile
    // (its input files and their library, the results file, the blocks of
    // the files not kept open).
    return std::min(iMost, iLeft / 4);
}

// ---------------------------------------------------------------------------
// Help texts of the SELA application
// ---------------------------------------------------------------------------

void SELA_REPORT_PRINT_COMMAND_HELP()
{
    // puts ends each text with a newline, so " " gives a line holding one blank.
    std::puts(" ");
    std::puts("Usage: ./'SELA executable name' [--help] SAT_NAME");
    std::puts(" ");
    std::puts("Examples:");
    std::puts("  ./SELA_issueone32.exe ZEPH7");
    std::puts("  ./SELA_issueone64.exe KORU5");
    std::puts(" ");
    std::puts("Note:");
    std::puts("The SAT_NAME code is the one that has been employed in the naming of");
    std::puts("the lunar observation files and the SRF file of an instrument.");
    std::puts(" ");
}

// Lists the folders the application reads and writes, relative to the executable's directory.
void SELA_REPORT_PRINT_DIRECTORY_HELP()
{
    std::puts(" ");
    std::puts("The directories needed to run the SELA application are:");
    std::puts(" ");
    std::puts("'path to the directory of the executable'/data/:");
    std::puts("Contains the lunar observation files that are analysed by the SELA application; lunar observation files from");
    std::puts("different satellites can be stored in this folder. Subfolders are allowed with the exception of subfolders whose");
    std::puts("names contain the SAT_NAME code found in the lunar observations file names. The current version of the SELA");
    std::puts("application cannot access the content of subfolders of the folder 'path to the directory of the executable'/data/.");
    std::puts(" ");
    std::puts("'path to the directory of the executable'/SRFs/:");
    std::puts("Contains the Spectral Response Function (SRF) files that are used by the SELA application; SRF files from");
    std::puts("different satellites can be stored in this folder. Subfolders are allowed with the exception of subfolders whose");
    std::puts("names contain the SAT_NAME code found in the SRF file names. The current version of the SELA");
    std::puts("application cannot access the content of subfolders of the folder 'path to the directory of the executable'/SRFs/.");
    std::puts(" ");
    std::puts("'path to the directory of the executable'/results/:");
    std::puts("Contains the results produced by the SELA application. If data from different satellites are analysed by the user,");
    std::puts("the application stores all the results in this folder.");
    std::puts(" ");
    std::puts("'path to the directory of the executable'/CSPICE_kernels/:");
    std::puts("Contains the SPICE kernels used to derive the observation geometry Sun - Moon - Satellite for each lunar observation");
    std::puts("to be calibrated. The kernels available in this folder should not be removed, renamed or modified (see SPICE.rules text");
    std::puts("file).");
    std::puts(" ");
    std::puts("Configuration:");
    std::puts("'SELA executable'");
    std::puts("./data/");
    std::puts("./SRFs/");
    std::puts("./results/");
    std::puts("./CSPICE_kernels/");
    std::puts(" ");
}

// ---------------------------------------------------------------------------
// Record printers
// ---------------------------------------------------------------------------

namespace {

// The number of values of an array that a printer may show: its count, but
// never more than the array holds.
std::size_t ValuesToPrint(const std::vector<double> &pdValues, long long iCount)
{
    // A zero or negative count shows nothing. A count of 12 against 10 stored values shows 10.
    if (iCount <= 0) return 0;
    return std::min(static_cast<std::size_t>(iCount), pdValues.size());
}

// The values of one channel array as "%20.10f", iRow_Elem per line.
void PrintRowsOfValues(const std::vector<double> &pdValues, int iCount, int iRow_Elem)
{
    // iRow_Elem must be positive, since it is used as a divisor.
    const std::size_t iN = ValuesToPrint(pdValues, iCount);
    for (std::size_t i = 0; i < iN; ++i) {
        std::printf("%20.10f", pdValues[i]);
        // A line ends after every iRow_Elem-th value and after the last one. For example, 7 values
        // at 5 per row print 5 on the first line and 2 on the second.
        if ((i + 1) % static_cast<std::size_t>(iRow_Elem) == 0 || i == iN - 1)
            std::printf("\n");
        else
            std::printf(" ");
    }
}

// The top-left window of an imagette of iRows x iCols, at most iSqrd_Dim on
// each side, one line per row. Rows the array does not hold are left out; a
// row that it holds only in part ends after its last value.
void PrintImagetteWindow(const std::vector<double> &pdImgt, int iRows, int iCols, int iSqrd_Dim)
{
    // For a 3 x 20 imagette with iSqrd_Dim 10, three rows of 10 values are read at indices r*20+c.
    const std::size_t iR = static_cast<std::size_t>(std::min(iSqrd_Dim, iRows));
    const std::size_t iC = static_cast<std::size_t>(std::min(iSqrd_Dim, iCols));
    for (std::size_t r = 0; r < iR; ++r) {
        std::size_t iPrinted = 0;
        for (std::size_t c = 0; c < iC; ++c) {
            const std::size_t iIndex = r * static_cast<std::size_t>(iCols) + c;
            // A row stops at the end of the array.
            if (iIndex >= pdImgt.size()) break;
            // The last value of a full row is followed by " \n".
            std::printf(c == iC - 1 ? "%14.7f \n" : "%14.7f ", pdImgt[iIndex]);
            ++iPrinted;
        }
        // Indices only grow, so once a row prints nothing, no later row can print anything either.
        if (iPrinted == 0) break;
        // A row cut short still gets its line end.
        if (iPrinted < iC) std::printf("\n");
    }
}

// One value of the model table: three blanks after a positive value, two
// after zero, a negative value or a value that is not a number.
std::string RoloRefValue(double dValue)
{
    // Both cases come to 13 characters for a value with one integer digit: 0.5 gives "0.50000000"
    // plus three blanks, and -0.5 gives "-0.50000000" plus two.
    return dValue > 0 ? string_printf("%-10.8f   ", dValue) : string_printf("%-10.8f  ", dValue);
}

}  // namespace

// Both arrays are shown for iChan_Lambda_Num values, limited to what each array holds, five per
// line.
void SELA_REPORT_PRINT_stChannel(const stChannel *pstChannel)
{
    const int iRow_Elem = 5;
    std::printf(" \n");
    std::printf("Channel name                    : %s\n", pstChannel->pcChan_Name.c_str());
    std::printf("Channel central wavelength      : %f\n", pstChannel->dChan_Lambda);
    std::printf("Number of wavelengths           : %i\n", pstChannel->iChan_Lambda_Num);
    std::printf("SRF wavelengths :\n");
    PrintRowsOfValues(pstChannel->pdChan_Lambda_SRF, pstChannel->iChan_Lambda_Num, iRow_Elem);
    std::printf("SRF             :\n");
    PrintRowsOfValues(pstChannel->pdChan_SRF, pstChannel->iChan_Lambda_Num, iRow_Elem);
    std::printf(" \n");
}

void SELA_REPORT_PRINT_stSELA_OBS(const stSELA_OBS *pstSELA_OBS)
{
    // Limits each imagette window to 10 x 10.
    const int iSqrd_Dim = 10;
    std::printf(" \n");
    std::printf("Observed Irradiance                     : %f\n", pstSELA_OBS->dIrr_OBS);
    std::printf("Observed DC                             : %f\n", pstSELA_OBS->dDC_OBS);
    std::printf("Observed DC offset                      : %f\n", pstSELA_OBS->dOffDC_OBS);
    std::printf("Pixels used for the computation         : %i\n", pstSELA_OBS->iNumPix_OBS);
    std::printf("Threshold used for the computation      : %i\n", pstSELA_OBS->iThld_DC);
    std::printf("Pixel solid angle                       : %e\n", pstSELA_OBS->dPixSA_OBS);
    std::printf("Oversampling factor                     : %f\n", pstSELA_OBS->dOverSamp_OBS);
    std::printf("Number of rows                          : %i\n", pstSELA_OBS->iRows);
    std::printf("Number of columns                       : %i\n", pstSELA_OBS->iCols);
    // This heading is printed even when no imagette follows.
    std::printf("[0:%i, 0:%i] portion of the radiance imagette   :\n", iSqrd_Dim - 1, iSqrd_Dim - 1);
    // Both dimensions must exceed 1. An imagette of a single row or column is reported as
    // unavailable.
    if (pstSELA_OBS->iRows > 1 && pstSELA_OBS->iCols > 1) {
        PrintImagetteWindow(pstSELA_OBS->pdImgt_Rad, pstSELA_OBS->iRows, pstSELA_OBS->iCols, iSqrd_Dim);
        std::printf("[0:%i, 0:%i] portion of the DC imagette         :\n", iSqrd_Dim - 1, iSqrd_Dim - 1);
        PrintImagetteWindow(pstSELA_OBS->pdImgt_DC, pstSELA_OBS->iRows, pstSELA_OBS->iCols, iSqrd_Dim);
    } else {
        // The closing blank line ends this line.
        std::printf("No imagette available in the stSELA_OBS structure");
    }
    std::printf(" \n");
}

void SELA_REPORT_PRINT_stROLO_INPUTS(const stROLO_INPUTS *pstROLO_INPUTS)
{
    std::printf(" \n");
    std::printf("Epoch time (seconds since 1970-01-01T00:00:00Z) : %f\n", pstROLO_INPUTS->dEpoch_Time);
    std::printf("Coordinates expressed in the %s frame\n", pstROLO_INPUTS->pcRef_Frame.c_str());
    std::printf("X : %f\n", pstROLO_INPUTS->dX_Sat);
    std::printf("Y : %f\n", pstROLO_INPUTS->dY_Sat);
    std::printf("Z : %f\n", pstROLO_INPUTS->dZ_Sat);
    std::printf(" \n");
}

// Prints the satellite, Sun and Moon positions and the selenographic angles and distances in fixed
// 20.10 columns, with their units.
void SELA_REPORT_PRINT_stROLO_SPACETIME(const stROLO_SPACETIME *pstROLO_SPACETIME)
{
    const stROLO_SPACETIME &st = *pstROLO_SPACETIME;
    std::printf(" \n");
    std::printf("Observation time (YYYYMMDDThh:mm:ss) : %s\n", st.pcObs_Time.c_str());
    std::printf("Coordinates expressed in the %s frame\n", st.pcRef_Frame.c_str());
    std::printf("X Sat  : %20.10f km\n", st.dX_Sat);
    std::printf("Y Sat  : %20.10f km\n", st.dY_Sat);
    std::printf("Z Sat  : %20.10f km\n", st.dZ_Sat);
    std::printf("X Sun  : %20.10f km\n", st.dX_Sun);
    std::printf("Y Sun  : %20.10f km\n", st.dY_Sun);
    std::printf("Z Sun  : %20.10f km\n", st.dZ_Sun);
    std::printf("X Moon : %20.10f km\n", st.dX_Moon);
    std::printf("Y Moon : %20.10f km\n", st.dY_Moon);
    std::printf("Z Moon : %20.10f km\n", st.dZ_Moon);
    std::printf("Sat Selenographic Latitude  : %20.10f deg\n", st.dSel_Lat_Sat);
    std::printf("Sat Selenographic Longitude : %20.10f deg\n", st.dSel_Lon_Sat);
    std::printf("Sat Selenographic Distance  : %20.10f km \n", st.dSel_Dis_Sat);
    std::printf("Sun Selenographic Latitude  : %20.10f deg\n", st.dSel_Lat_Sun);
    std::printf("Sun Selenographic Longitude : %20.10f deg\n", st.dSel_Lon_Sun);
    std::printf("Sun Selenographic Distance  : %20.10f AU \n", st.dSel_Dis_Sun);
    std::printf("Phase Angle                 : %20.10f deg\n", st.dPhase_Angle);
    std::printf(" \n");
}

// Prints the model table, one row per wavelength, then the reference irradiance.
void SELA_REPORT_PRINT_stROLO_REF(const stROLO_REF *pstROLO_REF)
{
    const stROLO_REF &st = *pstROLO_REF;
    std::printf(" \n");
    std::printf("Wavelength    part A        part B        part C        part D        ROLO Ak\n");
    // A row is printed only when all five arrays hold its value.
    std::size_t iN = static_cast<std::size_t>(iROLO_Lambdas);
    for (const auto *pdArray : {&st.pdPoly_A, &st.pdPoly_B, &st.pdPoly_C, &st.pdPoly_D, &st.pdROLO_Ak})
        iN = std::min(iN, pdArray->size());
    for (std::size_t k = 0; k < iN; ++k) {
        // The wavelength is shown divided by 1000, in the same 13-character field as the values.
        const std::string cLambda = string_printf("%-10.8lf   ", dROLO_Lambdas[k] / 1000.0);
        const std::string cA = RoloRefValue(st.pdPoly_A[k]);
        const std::string cB = RoloRefValue(st.pdPoly_B[k]);
        const std::string cC = RoloRefValue(st.pdPoly_C[k]);
        const std::string cD = RoloRefValue(st.pdPoly_D[k]);
        const std::string cAk = RoloRefValue(st.pdROLO_Ak[k]);
        // Fields are joined by one blank, which comes after each field's own trailing blanks.
        const std::string cRow = string_printf("%s %s %s %s %s %s", cLambda.c_str(), cA.c_str(), cB.c_str(),
                                               cC.c_str(), cD.c_str(), cAk.c_str());
        std::printf("%s\n", cRow.c_str());
    }
    std::printf(" \n");
    std::printf("ROLO reference irradiance                      : %10.8f\n", st.dROLO_REF);
    std::printf(" \n");
}

// Prints the results the user derived for one observation, together with its model irradiance and
// epoch.
void SELA_REPORT_PRINT_stSELA_BASIC_OUTPUTS(const stSELA_BASIC_OUTPUTS *pstSELA_BASIC)
{
    const stSELA_BASIC_OUTPUTS &st = *pstSELA_BASIC;
    std::printf(" \n");
    std::printf("Lunar Observation file                          : %s\n", st.pcLunObs_File.c_str());
    std::printf("ROLO Irradiance                                 : %f\n", st.dIrr_ROLO);
    std::printf("Epoch time (seconds since 1970-01-01T00:00:00Z) : %f\n", st.dEpoch_Time);
    std::printf("Channel name                                    : %s\n", st.pcChan_Name.c_str());
    std::printf("Channel central wavelength                      : %f\n", st.dChan_Lambda);
    std::printf("Observed irradiance     derived by the user     : %f\n", st.dIrr_OBS);
    std::printf("Integrated DC signal    derived by the user     : %f\n", st.dDC_OBS);
    std::printf("DC Offset               derived by the user     : %f\n", st.dOffDC_OBS);
    std::printf("Total Number of pixels  derived by the user     : %i\n", st.iNumPix_OBS);
    std::printf("Pixel Solid Angle                               : %e\n", st.dPixSA_OBS);
    std::printf("Oversampling Factor                             : %f\n", st.dOverSamp_OBS);
    std::printf(" \n");
}

// Prints the values derived in the imagette processing, for comparison with those the user
// derived.
void SELA_REPORT_PRINT_stSELA_BASIC_OUTPUTS_IMGT(const stSELA_BASIC_OUTPUTS_IMGT *pstSELA_BASIC_IMGT)
{
    const stSELA_BASIC_OUTPUTS_IMGT &st = *pstSELA_BASIC_IMGT;
    std::printf(" \n");
    std::printf("Observed irradiance     derived in the imgt processing : %f\n", st.dIrr_OBS);
    std::printf("Integrated DC signal    derived in the imgt processing : %f\n", st.dDC_OBS);
    std::printf("DC Offset               derived in the imgt processing : %f\n", st.dOffDC_OBS);
    std::printf("Total Number of pixels  derived in the imgt processing : %i\n", st.iNumPix_OBS);
    std::printf(" \n");
}
