// PERT run file lines and the sanity check file reader.
#include "SELA_PERT_TABLE.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <unordered_map>
#include <utility>

#include "SELA_PERT_MODES.h"
#include "SELA_PERT_READ_BACK.h"
#include "SELA_REPORT.h"
#include "misc.h"

std::string SELA_PERT_FORMAT_LINE(const std::vector<std::string> &vFields)
{
    std::string sLine;
    for (size_t k = 0; k < stPERT_Columns.size(); ++k) {
        const std::string &s = k < vFields.size() ? vFields[k] : std::string();
        const size_t iWidth = stPERT_Columns[k].iWidth;
        sLine += s;
        if (s.size() < iWidth) sLine.append(iWidth - s.size(), ' ');
    }
    sLine += '\n';
    return sLine;
}

std::string SELA_PERT_HEADING_LINE()
{
    std::vector<std::string> vTitles;
    for (const stPERT_Column &stColumn : stPERT_Columns) vTitles.emplace_back(stColumn.pcTitle);
    return SELA_PERT_FORMAT_LINE(vTitles);
}

namespace {

// The format of each column's value, "%-" and the width and conversion of
// stPERT_Columns: "%-20.2f" for X.
const std::array<std::string, stPERT_Columns.size()> &ColumnFormats()
{
    static const std::array<std::string, stPERT_Columns.size()> sFormats = [] {
        std::array<std::string, stPERT_Columns.size()> s;
        for (size_t k = 0; k < s.size(); ++k)
            s[k] = "%-" + std::to_string(stPERT_Columns[k].iWidth) + stPERT_Columns[k].pcConversion;
        return s;
    }();
    return sFormats;
}

// The width of a row: the sum of the columns' widths.
constexpr size_t RowWidth()
{
    size_t iWidth = 0;
    for (const stPERT_Column &stColumn : stPERT_Columns) iWidth += stColumn.iWidth;
    return iWidth;
}

bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// Whether a text is one word, blanks before or after it aside (the skip
// count is right-aligned): one field of the row.
bool OneWord(const char *pcText)
{
    while (IsSpace(*pcText)) ++pcText;
    if (*pcText == '\0') return false;
    while (*pcText != '\0' && !IsSpace(*pcText)) ++pcText;
    while (IsSpace(*pcText)) ++pcText;
    return *pcText == '\0';
}

}  // namespace

std::string SELA_PERT_ROW_LINE(const stPERT_Run &stRun, size_t i, double dPhase_Angle, double dIrr_ROLO,
                               std::vector<size_t> *pvNot_Finite, std::vector<size_t> *pvNo_Fit)
{
    // Columns 8 to 10: the one the mode of a perturbed run fills, the others as in a reference run.
    const stPERT_Mode *pstMode = SELA_PERT_RUN_MODE(stRun);
    const ePERT_Column eColumn = pstMode != nullptr ? pstMode->eColumn : ePERT_Column::None;
    const double dShift = eColumn == ePERT_Column::SRF_Shift ? stRun.dSRF_Shift_Chan : 0.0;
    const char *pcShape = eColumn == ePERT_Column::SRF_Shape ? "ON" : "OFF";
    const int iSkip = eColumn == ePERT_Column::SRF_Sampling_Skip ? stRun.iNum_Skip : 0;
    char cSkip[16];
    std::snprintf(cSkip, sizeof cSkip, "%3i", iSkip);

    // The value of each column: a text, or a number where there is none.
    const char *pcTexts[] = {stRun.ppcTime_Cal[i].c_str(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                             nullptr, pcShape, cSkip, nullptr, nullptr, nullptr, nullptr};
    const double dNumbers[] = {0.0,          stRun.dX_Sat[i], stRun.dPert_X_Sat[i], stRun.dY_Sat[i],
                               stRun.dPert_Y_Sat[i], stRun.dZ_Sat[i], stRun.dPert_Z_Sat[i], dShift,
                               0.0,          0.0,             dPhase_Angle,         dIrr_ROLO,
                               stRun.dIrr_OBS[i],    stRun.dIrr_OBS_Imgt[i]};
    static_assert(std::size(pcTexts) == stPERT_Columns.size() && std::size(dNumbers) == stPERT_Columns.size());

    // Every field ends up as wide as its column (the fill value fits each),
    // so the row is the 385 characters of the widths and its newline; a
    // value too wide for its column is cut here, and replaced.
    char cRow[512];
    static_assert(RowWidth() < sizeof cRow);
    size_t iOffset = 0;
    // Writes a value in column k's format at iOffset: true when it fits.
    const auto Put = [&](size_t k, auto value) {
        const int iLength = std::snprintf(cRow + iOffset, sizeof cRow - iOffset, ColumnFormats()[k].c_str(), value);
        const size_t iWidth = stPERT_Columns[k].iWidth;
        return iLength >= 0 && static_cast<size_t>(iLength) == iWidth && cRow[iOffset + iWidth - 1] == ' ';
    };
    for (size_t k = 0; k < stPERT_Columns.size(); ++k) {
        if (pcTexts[k] != nullptr) {
            if (!OneWord(pcTexts[k]) || !Put(k, pcTexts[k])) {
                Put(k, "-999");
                if (pvNo_Fit != nullptr) pvNo_Fit->push_back(k);
            }
        } else if (!std::isfinite(dNumbers[k])) {
            Put(k, d_FillValue);
            if (pvNot_Finite != nullptr) pvNot_Finite->push_back(k);
        } else if (!Put(k, dNumbers[k])) {
            Put(k, d_FillValue);
            if (pvNo_Fit != nullptr) pvNo_Fit->push_back(k);
        }
        iOffset += stPERT_Columns[k].iWidth;
    }
    cRow[iOffset++] = '\n';
    return std::string(cRow, iOffset);
}

std::string SELA_PERT_RUN_FILE_PATH(const stPERT_Run &stRun, const std::string &pcChan_Name)
{
    if (stRun.Perturbed())
        return string_printf("%sPERT_run_%s_%s_%s_%4.4i.txt", cDirectory_SELA_Res, stRun.pcPERT_Mode.c_str(),
                             stRun.pcSat_Name.c_str(), pcChan_Name.c_str(), stRun.iPERT_Run);
    return string_printf("%sPERT_run_%s_%s_%s_SELA.txt", cDirectory_SELA_Res, stRun.pcPERT_Mode.c_str(),
                         stRun.pcSat_Name.c_str(), pcChan_Name.c_str());
}

bool SELA_PERT_IS_RUN_FILE_NAME(const std::string &pcName)
{
    static const std::string cPrefix = "PERT_run_", cSuffix = ".txt", cReference = "_SELA";
    if (!pcName.starts_with(cPrefix) || !pcName.ends_with(cSuffix)) return false;
    const std::string sMiddle = pcName.substr(cPrefix.size(), pcName.size() - cPrefix.size() - cSuffix.size());
    if (sMiddle.ends_with(cReference)) return sMiddle.size() > cReference.size();
    // "_%4.4i" of RUN_NUM, zero or more.
    const size_t iUnderscore = sMiddle.rfind('_');
    if (iUnderscore == std::string::npos || iUnderscore == 0 || sMiddle.size() - iUnderscore - 1 < 4) return false;
    return std::all_of(sMiddle.cbegin() + static_cast<std::ptrdiff_t>(iUnderscore) + 1, sMiddle.cend(),
                       [](char c) { return c >= '0' && c <= '9'; });
}

namespace {

// Reads the number after blanks at *ppcText as scanf's "%lf" would, into
// *pdValue, and moves *ppcText past it: true when it is certainly what
// scanf reads, which holds for a plain decimal number (digits, point, sign,
// exponent) that strtod reads up to a blank or the end of the text; false
// for anything else (another form, or a character that scanf might take
// into the number), which the caller leaves to scanf itself.
bool PlainNumber(const char **ppcText, double *pdValue)
{
    const char *pcStart = *ppcText;
    while (IsSpace(*pcStart)) ++pcStart;
    char *pcEnd = nullptr;
    const double dValue = std::strtod(pcStart, &pcEnd);
    if (pcEnd == pcStart || (*pcEnd != '\0' && !IsSpace(*pcEnd))) return false;
    for (const char *pc = pcStart; pc != pcEnd; ++pc)
        if (std::strchr("0123456789.+-eE", *pc) == nullptr) return false;
    *pdValue = dValue;
    *ppcText = pcEnd;
    return true;
}

// Skips blanks and one word at *ppcText, as scanf's "%s" would; false when
// there is no word.
bool SkipWord(const char **ppcText)
{
    const char *pc = *ppcText;
    while (IsSpace(*pc)) ++pc;
    if (*pc == '\0') return false;
    while (*pc != '\0' && !IsSpace(*pc)) ++pc;
    *ppcText = pc;
    return true;
}

// Reads the value after blanks at *ppcText as scanf's "%lf" reads it into
// *pdValue and moves *ppcText past it: true. A text that does not read as a
// number leaves *pdValue alone and moves *ppcText past the word it stands in
// (so that the next value is read from the next word): false. The usual
// value is read directly; an unusual one (another number form, a number run
// into other characters) goes to sscanf itself.
bool ScanValue(const char **ppcText, double *pdValue)
{
    if (PlainNumber(ppcText, pdValue)) return true;
    double dValue = 0.0;
    int iUsed = 0;
    if (std::sscanf(*ppcText, "%lf%n", &dValue, &iUsed) == 1) {
        *pdValue = dValue;
        *ppcText += iUsed;
        return true;
    }
    SkipWord(ppcText);
    return false;
}

}  // namespace

namespace {

// The lines of a file one after the other, each without its newline, none
// longer than iMax_Sanity_Line: memory and time stay bounded whatever the
// file holds.
class SanityLines {
public:
    explicit SanityLines(std::FILE *pfFile) : pfFile_(pfFile) {}

    enum class eNext { Line, End, Too_Long, Read_Error };

    // The next line into *psLine: a last line without a newline is a line;
    // End once nothing is left; Read_Error when the system cannot read the
    // file further (its errno in Errno()).
    eNext Next(std::string *psLine)
    {
        psLine->clear();
        for (;;) {
            if (iPos_ == iEnd_) {
                iPos_ = 0;
                errno = 0;
                iEnd_ = std::fread(cBuffer_.data(), 1, cBuffer_.size(), pfFile_);
                if (iEnd_ == 0) {
                    if (std::ferror(pfFile_) != 0) {
                        iErrno_ = errno != 0 ? errno : EIO;
                        return eNext::Read_Error;
                    }
                    return psLine->empty() ? eNext::End : eNext::Line;
                }
            }
            const char *pcStart = cBuffer_.data() + iPos_;
            const char *pcNewline = static_cast<const char *>(std::memchr(pcStart, '\n', iEnd_ - iPos_));
            const size_t iLength = pcNewline != nullptr ? static_cast<size_t>(pcNewline - pcStart) : iEnd_ - iPos_;
            if (psLine->size() + iLength > iMax_Sanity_Line) return eNext::Too_Long;
            psLine->append(pcStart, iLength);
            iPos_ += iLength;
            if (pcNewline != nullptr) {
                ++iPos_;
                return eNext::Line;
            }
        }
    }

    int Errno() const { return iErrno_; }

private:
    std::FILE *pfFile_;
    std::vector<char> cBuffer_ = std::vector<char>(1u << 16);
    size_t iPos_ = 0, iEnd_ = 0;  // the part of cBuffer_ not yet handed out
    int iErrno_ = 0;
};

// Whether a line carries the label "Observed Irradiance": its first two
// words, as scanf's "%s %s" reads them.
bool IrradianceLabel(const std::string &sLine)
{
    const char *pc = sLine.c_str();
    while (IsSpace(*pc)) ++pc;
    static constexpr char cObserved[] = "Observed", cIrradiance[] = "Irradiance";
    if (std::strncmp(pc, cObserved, sizeof cObserved - 1) != 0) return false;
    pc += sizeof cObserved - 1;
    if (!IsSpace(*pc)) return false;
    while (IsSpace(*pc)) ++pc;
    if (std::strncmp(pc, cIrradiance, sizeof cIrradiance - 1) != 0) return false;
    pc += sizeof cIrradiance - 1;
    return *pc == '\0' || IsSpace(*pc);
}

// The rows of the observation files and the state of the block at hand.
class SanityBlocks {
public:
    explicit SanityBlocks(const std::vector<std::string> &vObs_Names)
        : iDate_(vObs_Names.size()),
          vRow_State_(vObs_Names.size(), eRow::Unseen),
          vNo_User_(vObs_Names.size(), false),
          vNo_Imgt_(vObs_Names.size(), false)
    {
        for (size_t iRow = 0; iRow < iDate_; ++iRow) {
            mRows_.emplace(vObs_Names[iRow], iRow);
            iShortest_ = std::min(iShortest_, vObs_Names[iRow].size());
            iLongest_ = std::max(iLongest_, vObs_Names[iRow].size());
        }
    }

    // Every row has its value line or a block that ended without it.
    bool Done() const { return iSettled_ == iDate_; }

    // Takes the next line of the file: a line that names an observation
    // file, and the line after an empty line (or the first of the file),
    // starts a block; the block of a row is the first that names its file,
    // and its first "Observed Irradiance" line gives the row's values.
    void Take(const std::string &sLine, std::vector<double> *pdIrr_OBS, std::vector<double> *pdIrr_OBS_Imgt)
    {
        if (sLine.empty()) {
            EndBlock();
            bAt_Start_ = true;
            return;
        }
        const size_t iNamed = NamedRow(sLine);
        if (bAt_Start_ || iNamed != iDate_) {
            EndBlock();
            bAt_Start_ = false;
            if (iNamed != iDate_ && vRow_State_[iNamed] == eRow::Unseen) {
                iRow_ = iNamed;
                vRow_State_[iRow_] = eRow::In_Block;
            }
            return;
        }
        if (iRow_ == iDate_ || !IrradianceLabel(sLine)) return;
        // Past the label, each value on its own.
        const char *pc = sLine.c_str();
        SkipWord(&pc);
        SkipWord(&pc);
        vNo_User_[iRow_] = !ScanValue(&pc, &(*pdIrr_OBS)[iRow_]);
        vNo_Imgt_[iRow_] = !ScanValue(&pc, &(*pdIrr_OBS_Imgt)[iRow_]);
        Settle(eRow::Read);
    }

    // After the last line read: the rows without a block, and those whose
    // block holds no "Observed Irradiance" line. A block that the end of the
    // reading cut short of that line (the file ends, or a line too long
    // stops the reading) is no block, as a block the application did not
    // finish writing.
    void Finish(stSanity_Read *pstRead)
    {
        if (iRow_ != iDate_) vRow_State_[iRow_] = eRow::Unseen;
        for (size_t iRow = 0; iRow < iDate_; ++iRow) {
            if (vRow_State_[iRow] == eRow::Unseen) pstRead->vNo_Block.push_back(iRow);
            if (vRow_State_[iRow] == eRow::No_Line) pstRead->vNo_Irradiance.push_back(iRow);
            if (vNo_User_[iRow]) pstRead->vNo_User.push_back(iRow);
            if (vNo_Imgt_[iRow]) pstRead->vNo_Imgt.push_back(iRow);
        }
    }

private:
    enum class eRow { Unseen, In_Block, Read, No_Line };

    // The row whose observation file the line names, or iDate_.
    size_t NamedRow(const std::string &sLine) const
    {
        if (sLine.size() < iShortest_ || sLine.size() > iLongest_) return iDate_;
        const auto it = mRows_.find(sLine);
        return it != mRows_.end() ? it->second : iDate_;
    }

    void Settle(eRow eState)
    {
        vRow_State_[iRow_] = eState;
        ++iSettled_;
        iRow_ = iDate_;
    }

    void EndBlock()
    {
        if (iRow_ != iDate_) Settle(eRow::No_Line);
    }

    size_t iDate_;
    std::unordered_map<std::string, size_t> mRows_;  // the first row of each name
    size_t iShortest_ = SIZE_MAX, iLongest_ = 0;     // of the names
    std::vector<eRow> vRow_State_;
    std::vector<bool> vNo_User_, vNo_Imgt_;  // per row: that value of its line did not read
    size_t iSettled_ = 0;   // rows Read or No_Line
    size_t iRow_ = iDate_;  // the row of the block at hand, iDate_: none
    bool bAt_Start_ = true;
};

}  // namespace

int SELA_PERT_READ_SANITY(const std::string &sPath, const std::vector<std::string> &vObs_Names,
                          std::vector<double> *pdIrr_OBS, std::vector<double> *pdIrr_OBS_Imgt,
                          stSanity_Read *pstRead)
{
    pstRead->bRead_Failed = false;
    const SELA_FILE_STREAM fp_sanity = SELA_PERT_OPEN_READ_BACK(sPath, &pstRead->sReason);
    if (!fp_sanity) return 1;
    const size_t iDate = vObs_Names.size();
    std::vector<double> dUser(iDate, d_FillValue), dImgt(iDate, d_FillValue);
    pstRead->vNo_Block.clear();
    pstRead->vNo_Irradiance.clear();
    pstRead->vNo_User.clear();
    pstRead->vNo_Imgt.clear();
    pstRead->bLong_Line = false;

    SanityBlocks stBlocks(vObs_Names);
    SanityLines stLines(fp_sanity.get());
    std::string sLine;
    while (!stBlocks.Done()) {
        const SanityLines::eNext eNext = stLines.Next(&sLine);
        if (eNext == SanityLines::eNext::Read_Error) {
            pstRead->bRead_Failed = true;
            pstRead->sReason = SELA_REPORT_FAILURE_REASON(0, stLines.Errno());
            return 1;
        }
        if (eNext == SanityLines::eNext::Too_Long) pstRead->bLong_Line = true;
        if (eNext != SanityLines::eNext::Line) break;
        stBlocks.Take(sLine, &dUser, &dImgt);
    }
    stBlocks.Finish(pstRead);
    *pdIrr_OBS = std::move(dUser);
    *pdIrr_OBS_Imgt = std::move(dImgt);
    return 0;
}
