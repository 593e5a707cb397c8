// PERT run file lines and the sanity check file reader.
#include "SELA_PERT_TABLE.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "SELA_PERT_MODES.h"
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

std::string SELA_PERT_ROW_LINE(const stPERT_Run &stRun, size_t i, double dPhase_Angle, double dIrr_ROLO,
                               std::vector<size_t> *pvNot_Finite)
{
    // Columns 8 to 10: the one the mode of a perturbed run fills, the others as in a reference run.
    const stPERT_Mode *pstMode = SELA_PERT_RUN_MODE(stRun);
    const ePERT_Column eColumn = pstMode != nullptr ? pstMode->eColumn : ePERT_Column::None;
    const double dShift = eColumn == ePERT_Column::SRF_Shift ? stRun.dSRF_Shift_Chan : 0.0;
    const char *pcShape = eColumn == ePERT_Column::SRF_Shape ? "ON" : "OFF";
    const int iSkip = eColumn == ePERT_Column::SRF_Sampling_Skip ? stRun.iNum_Skip : 0;

    // One format for the row: a value's own format left-aligned in its
    // column's width is that format with the column's width ("%-5.2f" in 20
    // characters is "%-20.2f"; a longer text is written whole either way).
    // Only the skip count is right-aligned in 3 first, so it is formed apart.
    char cSkip[16];
    std::snprintf(cSkip, sizeof cSkip, "%3i", iSkip);

    // The numbers of columns 2 to 8 and 11 to 14, the fill value for one
    // that is not finite.
    double dValues[] = {stRun.dX_Sat[i], stRun.dPert_X_Sat[i], stRun.dY_Sat[i],     stRun.dPert_Y_Sat[i],
                        stRun.dZ_Sat[i], stRun.dPert_Z_Sat[i], dShift,              dPhase_Angle,
                        dIrr_ROLO,       stRun.dIrr_OBS[i],    stRun.dIrr_OBS_Imgt[i]};
    const size_t iColumns[] = {1, 2, 3, 4, 5, 6, 7, 10, 11, 12, 13};
    static_assert(std::size(dValues) == std::size(iColumns));
    for (size_t k = 0; k < std::size(dValues); ++k) {
        if (std::isfinite(dValues[k])) continue;
        dValues[k] = d_FillValue;
        if (pvNot_Finite != nullptr) pvNot_Finite->push_back(iColumns[k]);
    }
    const auto Format = [&](char *pcBuffer, size_t iSize) {
        return std::snprintf(pcBuffer, iSize,
                             "%-25s%-20.2f%-20.2f%-20.2f%-20.2f%-20.2f%-20.2f%-25.3f%-25s%-25s%-30.10f%-45.18f%-45.18f"
                             "%-45.18f\n",
                             stRun.ppcTime_Cal[i].c_str(), dValues[0], dValues[1], dValues[2], dValues[3],
                             dValues[4], dValues[5], dValues[6], pcShape, cSkip, dValues[7], dValues[8], dValues[9],
                             dValues[10]);
    };
    // 386 characters unless a value is wider than its column.
    std::string sLine(512, '\0');
    const int iLength = Format(sLine.data(), sLine.size() + 1);
    if (iLength < 0) return std::string();
    if (static_cast<size_t>(iLength) > sLine.size()) {
        sLine.assign(static_cast<size_t>(iLength), '\0');
        Format(sLine.data(), sLine.size() + 1);
    }
    sLine.resize(static_cast<size_t>(iLength));
    return sLine;
}

std::string SELA_PERT_RUN_FILE_PATH(const stPERT_Run &stRun, const std::string &pcChan_Name)
{
    if (stRun.Perturbed())
        return string_printf("%sPERT_run_%s_%s_%s_%4.4i.txt", cDirectory_SELA_Res, stRun.pcPERT_Mode.c_str(),
                             stRun.pcSat_Name.c_str(), pcChan_Name.c_str(), stRun.iPERT_Run);
    return string_printf("%sPERT_run_%s_%s_%s_SELA.txt", cDirectory_SELA_Res, stRun.pcPERT_Mode.c_str(),
                         stRun.pcSat_Name.c_str(), pcChan_Name.c_str());
}

namespace {

bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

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

// The two numbers of an "Observed Irradiance" line as
// sscanf(pcLine, "%s %s %lf %lf", ...) == 4 gives them: true and both set,
// or false. The usual line is read directly; an unusual one (another number
// form, a number run into other characters) goes to sscanf itself.
bool ScanIrradiances(const char *pcLine, size_t iLength, double *pdUser, double *pdImgt)
{
    const char *pc = pcLine;
    if (!SkipWord(&pc) || !SkipWord(&pc)) return false;
    double dUser = 0.0, dImgt = 0.0;
    if (PlainNumber(&pc, &dUser) && PlainNumber(&pc, &dImgt)) {
        *pdUser = dUser;
        *pdImgt = dImgt;
        return true;
    }
    // Each word is at most as long as the line.
    std::vector<char> cWord1(iLength + 1), cWord2(iLength + 1);
    return std::sscanf(pcLine, "%s %s %lf %lf", cWord1.data(), cWord2.data(), pdUser, pdImgt) == 4;
}

}  // namespace

int SELA_PERT_READ_SANITY(const std::string &sPath, size_t iDate, std::vector<double> *pdIrr_OBS,
                          std::vector<double> *pdIrr_OBS_Imgt)
{
    std::ifstream fp_sanity(sPath);
    if (!fp_sanity.is_open()) return 1;
    pdIrr_OBS->assign(iDate, d_FillValue);
    pdIrr_OBS_Imgt->assign(iDate, d_FillValue);
    std::string sLine;
    for (size_t iFile_Cycle = 0; iFile_Cycle < iDate; ++iFile_Cycle) {
        for (int iSanity_Lines = 0; iSanity_Lines < iSanity_Block_Lines; ++iSanity_Lines) {
            if (!std::getline(fp_sanity, sLine)) return 0;  // the file ends early: fill values stay
            if (iSanity_Lines != iSanity_Line_Irradiance) continue;
            double dUser = 0.0, dImgt = 0.0;
            if (ScanIrradiances(sLine.c_str(), sLine.size(), &dUser, &dImgt)) {
                (*pdIrr_OBS)[iFile_Cycle] = dUser;
                (*pdIrr_OBS_Imgt)[iFile_Cycle] = dImgt;
            }
        }
    }
    return 0;
}
