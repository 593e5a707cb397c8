// Input files of a run: listing a directory for a satellite's files, reading
// the SRF file and the lunar observation files (netCDF) into records. The
// header of four units: SELA_INPUT (listing), SELA_INPUT_CHANS (SRF file),
// SELA_INPUT_OBS_FILE (time and position, observation file record) and
// SELA_INPUT_OBS (one channel from the record).
//
// Every routine that can fail prints its reason as a console line (routine
// column = its own name) and returns 1; 0 means success. Datasets are opened
// read-only. Items of a file are checked against the format before a read:
// a numeric item may be converted by the library's typed read, but an item of
// a non-numeric type where a number is expected (or the reverse) fails its
// step with NC_EBADTYPE (-45), a variable whose dimensions are not the
// format's with NC_EBADDIM (-46), and an item holding another number of
// values than the format allows with NC_EEDGE (-57). Nothing is ever read
// into storage smaller than the values read.
//
// Sizes a file declares are checked before anything is allocated: a length
// or a product of lengths beyond the limits below fails the step that reads
// it with a line naming the file and the dimensions (no status), and a read
// whose buffers cannot be allocated fails with "Not enough memory to read the
// NetCDF file ..." and the lengths that size them.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "SELA_INPUT_STEP.h"
#include "SELA_struct.h"

// Limits on the sizes an input file declares, far beyond any instrument's.
inline constexpr std::size_t iMax_Channels = 65536;        // "chan" (observation), "channel" (SRF)
inline constexpr std::size_t iMax_Name_Length = 1024;      // "chan_strlen", "sat_ref_strlen", one channel_id
inline constexpr std::size_t iMax_Name_Block = 1u << 24;   // "chan" x "chan_strlen" characters
inline constexpr std::size_t iMax_Imagette_Side = 8192;    // "row", "col"
inline constexpr std::size_t iMax_Samples = 1u << 20;      // "sample" (SRF)
inline constexpr std::size_t iMax_SRF_Values = 1u << 26;   // "channel" x "sample" (SRF)

// Bytes of the radiance imagettes an observation file record reads at once
// (the DC imagettes, read as doubles too, take as many): a file whose radiance imagettes fit
// is read whole, a larger one in groups of as many channels as fit (at least
// one).
inline constexpr std::size_t iImgt_Group_Bytes = 16u << 20;

// Bytes of the imagettes a record may read at once (radiance and DC groups,
// both as doubles) when a chunked variable's chunks span more
// channels than the budget above holds: a group then takes the chunks'
// channels whole, so that each chunk is inflated once per file. A file whose
// chunks need more is refused.
inline constexpr std::size_t iImgt_Chunk_Group_Bytes = 96u << 20;

// Scans cDirectory (a path ending in "/") once for entries whose name contains
// cRef_String (every entry type counts, "." and ".." included).
// piFiles_Info[0] = number of matches, piFiles_Info[1] = their common length;
// (0, 0) when nothing matches; (-1, -1) when matching names differ in length.
// Returns 0 after a completed scan, 1 when the directory cannot be opened
// (piFiles_Info then left as the caller set it).
int SELA_INPUT_COUNT_FILES(const std::string &cRef_String, const std::string &cDirectory, int *piFiles_Info);

// Lists the entries of cDirectory whose names contain cRef_String, all of one
// length, in ascending byte order, into *pstFiles_List.
//   0: record filled (iString_Num >= 1 names of iString_Length bytes).
//   1: nothing matched, names differ in length, the directory cannot be read,
//      or the directory changed between the count and the listing; the record
//      is untouched when the count fails, else it holds the count, the length
//      and at most that many names (never a list to use). A directory that
//      the count cannot open gets the count's lines alone; names of different
//      lengths get "Cannot find any useful file in the directory <cDirectory>"
//      and one line "File <path>: <reason>" for each name not of the length
//      most of them have.
int SELA_INPUT_LIST_FILES(const std::string &cRef_String, const std::string &cDirectory,
                          stList_Strings *pstFiles_List);

// Reads the SRF file "./SRFs/" + pcNCDFSRF_Name into *pstList_Chans (set up
// by the caller with SELA_INIT_STRUCT_LIST_CHANS): satellite and instrument
// names from the file name (...,satellite+instrument_...), the WMO codes as
// "(%ld,%ld)", and the channels to calibrate (first wavelength >= 0.3 um,
// last of the leading positive wavelengths <= 2.5 um) with those samples.
//   0: record complete; prints "Total number of channels to calibrate: %2i".
//   1: after one message. Nothing is stored before all channels have been
//      classified; after a failure while reading the channels, ppstChannel
//      holds the channels read so far. A file name that breaks the naming
//      rule, and satellite, instrument or channel names that would reach
//      outside a directory ("/" in them, "." or ".."), are refused; so are a
//      channel to calibrate with an empty channel_id, and one whose kept
//      wavelengths or responses hold a value that is not a finite number.
//      So are "channel" beyond iMax_Channels, "sample" beyond iMax_Samples,
//      the two together beyond iMax_SRF_Values (each at the step of
//      "sample"), and a channel_id beyond iMax_Name_Length characters.
int SELA_INPUT_READ_CHANS(const std::string &pcNCDFSRF_Name, stList_Chans *pstList_Chans);

// Reads "date", "sat_pos" (elements 0..2) and "sat_pos_ref" of the lunar
// observation file "./data/" + pcNCDFImgt_Name, and builds the calendar text
// YYYY-MM-DDThh:mm:ss from the 14 characters before the last "_" of the name.
//   0: record filled.
//   1: after one message; the record is untouched, except after a failed
//      close, when it is filled. A name without "_" or with fewer than 14
//      characters before its last "_", a "date" of other than one value and
//      a "sat_ref_strlen" beyond iMax_Name_Length are refused.
int SELA_INPUT_READ_ROLO_INPUTS(const std::string &pcNCDFImgt_Name, stROLO_INPUTS *pstROLO_INPUTS);

// The steps of a file record (SELA_INPUT_READ_OBS_FILE), in their order: the
// open, the dimensions and the channel names, then, after the channel's
// matching, those of the per-channel variables and of the imagettes (each
// variable's look-up and check; its values are read channel by channel).
enum class SELA_OBS_STEP {
    Open, Dim_Strlen, Dim_Chan, Dim_Col, Dim_Row, Chan_Names,
    Irr, DC, DC_Scale, DC_Offset, DC_Off, DC_Off_Scale, DC_Off_Offset, Pix_Num, Pix_SA, Oversamp, Thld,
    Rad, DC_Imgt, DC_Imgt_Scale, DC_Imgt_Offset, Chunks,
    None  // no step failed
};

// The values of one per-channel variable of an observation file, channel i at
// i, read as doubles and decoded (stSELA_OBS_DECODE). viStatus is empty when
// one read gave them all and each fits T; else each value has its own status:
// the read of the whole variable failed and each value was read alone (a
// value whose read failed, with another status than NC_ERANGE, was not
// stored), or a value kept as an int is beyond an int's range (NC_ERANGE, as
// the library's read into an int gives it; stored as -999).
template <typename T>
struct stSELA_OBS_VALUES {
    std::vector<T> vValues;
    std::vector<int> viStatus;
};

// How the values of a variable the channel reader reads, read as doubles,
// are decoded before anything else: a negative value of a variable whose
// _Unsigned says "true" + 2^iUnsigned_Bits (0: none), unless it is the -999
// that the variable declares as its fill (bFill_999: a _FillValue or
// missing_value of -999), which stays -999 as in a signed variable; then a
// NaN, when the variable declares NaN as its fill (bFill_NaN), becomes the
// reader's fill -999.
struct stSELA_OBS_DECODE {
    int iUnsigned_Bits = 0;
    bool bFill_999 = false;
    bool bFill_NaN = false;
};

// Optional packing attributes of a variable (scale_factor, add_offset).
struct stSELA_OBS_PACKING {
    bool bScale = false;
    double dScale_Factor = 1.0;
    bool bOffset = false;
    double dAdd_Offset = 0.0;
};

// An imagette variable (row, col, chan) of a file record, read in groups of
// iGroup_Chans channels (groups start at multiples of it), and the group of
// channels last read from it: channels iFirst to iFirst + iCount - 1 in
// vGroup, in the file's layout (row, col, channel of the group), read with
// status iStatus (iCount 0: no group read yet). iChunk: the shape of its
// chunks (all 0: not chunked), each read once per group; iCache_Bytes: the
// chunk cache that holds one uncompressed chunk during a group's read (0:
// none needed, or the chunk is too large); stDecode: how its values are
// decoded once read.
template <typename T>
struct stSELA_OBS_IMGT {
    int iVar_id = -1;
    stSELA_OBS_DECODE stDecode;
    std::size_t iGroup_Chans = 1;
    std::size_t iChunk[3] = {0, 0, 0};
    std::size_t iCache_Bytes = 0;
    std::size_t iFirst = 0;
    std::size_t iCount = 0;
    int iStatus = 0;
    std::vector<T> vGroup;
};

// The observation file that a file record holds open until its channels are
// read. It is closed by SELA_INPUT_CLOSE_OBS_FILE, or else when the record
// reads another file or is dropped; a failed close prints the reader's line
// "Problem in closing of the NetCDF file " with the close's status, and the
// line that names the file.
class ObsDataset {
public:
    ObsDataset() = default;
    ObsDataset(const ObsDataset &) = delete;
    ObsDataset &operator=(const ObsDataset &) = delete;
    ~ObsDataset();

    // Holds stNC, open on cPath (a file held before is closed first).
    void Hold(NcDataset stNC, const std::string &cPath);
    int Id() const { return stNC_.Id(); }
    // 0: nothing held, or closed; 1: the close failed (after its line).
    int Close();
    // Closes without a line (a read that failed before the close).
    void Discard() { NcDataset stGone = std::move(stNC_); }

private:
    NcDataset stNC_;
    std::string cPath_;
};

// One lunar observation file read once for all its channels: every step of
// the channel reader that does not depend on the channel, made in the same
// order up to the first that fails (eFailed, kept with its message and
// status, and the line naming the file that follows it, when the file was
// refused for what it holds), and every per-channel variable
// read whole. The imagettes are read channel by channel from the file held
// open (stOpen), in groups of iGroup_Chans channels: all channels when their
// radiance imagettes fit in iGroup_Budget bytes, else as many as fit, at
// least one. A chunked imagette variable whose chunks span more channels than
// that is read in groups of whole chunks along "chan" (its own
// iGroup_Chans), within iImgt_Chunk_Group_Bytes. A record reused from file to
// file keeps its buffers' storage.
struct stSELA_OBS_FILE {
    SELA_OBS_STEP eFailed = SELA_OBS_STEP::None;
    NcFailure stFailure;
    std::string cPath;  // the file, as opened
    std::size_t iChans = 0, iCols = 0, iRows = 0;
    std::vector<std::string> vChan_Names;  // each row's name, without the blanks and NULs around it
    stSELA_OBS_VALUES<double> stIrr, stDC, stDC_Off, stPix_SA, stOversamp;
    stSELA_OBS_VALUES<int> stPix_Num, stThld;
    stSELA_OBS_PACKING stDC_Packing, stDC_Off_Packing, stDC_Imgt_Packing;
    std::size_t iGroup_Budget = iImgt_Group_Bytes;
    std::size_t iGroup_Chans = 1;
    stSELA_OBS_IMGT<double> stImgt_Rad;
    stSELA_OBS_IMGT<double> stImgt_DC;
    std::vector<double> vdDC_Packed;  // one channel's packed DC imagette
    ObsDataset stOpen;
};

// Reads the lunar observation file "./data/" + pcNCDFImgt_Name into
// *pstFile, opened once and held open for its channels' imagettes when every
// step up to the radiance imagette's look-up succeeded. Prints nothing but
// the close of a file the record held before: a failed step is kept in the
// record, and SELA_INPUT_READ_OBS_CHANNEL prints it for each channel that
// reaches it. "chan" beyond iMax_Channels, "chan_strlen" beyond
// iMax_Name_Length, "row" or "col" beyond iMax_Imagette_Side (each at its
// own step), and "chan" x "chan_strlen" beyond iMax_Name_Block (at the step
// of "channel_name") are refused. So are imagettes whose chunks span more
// channels than iImgt_Chunk_Group_Bytes lets a group read (a line naming the
// file and the chunks' shape), and a variable the channel reader reads that
// the file encodes otherwise than the format says: packed (scale_factor or
// add_offset) where the format packs nothing, with missing values marked
// by a _FillValue or missing_value other than -999 or NaN, or with an
// _Unsigned other than "true" or "false" (at the variable's step, its line
// with NC_EBADTYPE, then the line naming the file and the attribute); and
// moon_pix_num or moon_pix_thld holding a value that is not whole (the same
// lines, naming the value). Values are read as doubles and decoded
// (stSELA_OBS_DECODE). 0: every step done; 1: one failed.
int SELA_INPUT_READ_OBS_FILE(const std::string &pcNCDFImgt_Name, stSELA_OBS_FILE *pstFile);

// As SELA_INPUT_READ_ROLO_INPUTS, then, when it succeeded, reads the same
// open file into *pstFile as SELA_INPUT_READ_OBS_FILE does (the file opened
// once for both).
int SELA_INPUT_READ_ROLO_OBS_FILE(const std::string &pcNCDFImgt_Name, stROLO_INPUTS *pstROLO_INPUTS,
                                  stSELA_OBS_FILE *pstFile);

// The lines a channel read printed or would print: its failure line (none
// when stFailure.iStatus is 0), followed by the line naming the file when
// the failure holds one.
struct stSELA_OBS_LINES {
    NcFailure stFailure;
};

// The channel pcSel_Chan of a file read by SELA_INPUT_READ_OBS_FILE into
// *pstSELA_OBS, its imagettes read from the file the record holds open: the
// same record, messages and statuses as SELA_INPUT_READ_OBS for that file and
// channel, but for the close. With pstLines, nothing is printed: the lines
// are kept there for SELA_INPUT_PRINT_OBS_LINES (a caller that reads the
// channels in the file's order and reports them in another). Channels asked
// for in the order of their rows read each imagette group once; in another
// order a group is read again whenever a channel outside the group last read
// is asked for.
int SELA_INPUT_READ_OBS_CHANNEL(stSELA_OBS_FILE *pstFile, const std::string &pcSel_Chan, stSELA_OBS *pstSELA_OBS,
                                stSELA_OBS_LINES *pstLines = nullptr);

// Prints the lines kept by SELA_INPUT_READ_OBS_CHANNEL, as it would have.
void SELA_INPUT_PRINT_OBS_LINES(const stSELA_OBS_LINES &stLines);

// The row of the file read by SELA_INPUT_READ_OBS_FILE that the channel
// pcSel_Chan takes (the rule of SELA_INPUT_READ_OBS); the number of rows read
// when none does or when the names could not be read.
std::size_t SELA_INPUT_OBS_CHANNEL_ROW(const stSELA_OBS_FILE &stFile, const std::string &pcSel_Chan);

// Closes the file *pstFile holds open, if any. 0: closed, or none held; 1:
// after "Problem in closing of the NetCDF file " with the close's status and
// the line that names the file.
int SELA_INPUT_CLOSE_OBS_FILE(stSELA_OBS_FILE *pstFile);

// Reads from the lunar observation file "./data/" + pcNCDFImgt_Name the
// channel whose "channel_name" row is the first to equal pcSel_Chan (when no
// row equals it, the first to contain it; an empty name matches no row; a
// row's name leaves out the blanks and NULs around it) into
// *pstSELA_OBS, unpacking dc_obs, dc_obs_offset and dc_obs_imgt with their
// optional scale_factor and add_offset (fill pixels -999 give -999.0).
//   0: record filled (imagettes of no rows or no columns are empty arrays).
//   1: after one message; the fields stored before the failure stay set
//      (iCols after "col", iRows after "row", pdImgt_Rad after its read,
//      or sized and zero when the file is refused at an imagette step, which
//      reads no imagette).
// SELA_INPUT_READ_OBS_FILE, SELA_INPUT_READ_OBS_CHANNEL, then, when the
// channel was read, SELA_INPUT_CLOSE_OBS_FILE.
int SELA_INPUT_READ_OBS(const std::string &pcNCDFImgt_Name, const std::string &pcSel_Chan,
                        stSELA_OBS *pstSELA_OBS);
