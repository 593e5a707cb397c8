// PERT run file lines and the sanity check file reader.
#include "SELA_PERT_TABLE.h"

#include <cstdio>
#include <fstream>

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

std::string SELA_PERT_ROW_LINE(const stPERT_Run &stRun, size_t i, double dPhase_Angle, double dIrr_ROLO)
{
    // Columns 8 to 10: the one the mode of a perturbed run fills, the others as in a reference run.
    const stPERT_Mode *pstMode = SELA_PERT_RUN_MODE(stRun);
    const ePERT_Column eColumn = pstMode != nullptr ? pstMode->eColumn : ePERT_Column::None;
    const double dShift = eColumn == ePERT_Column::SRF_Shift ? stRun.dSRF_Shift_Chan : 0.0;
    const char *pcShape = eColumn == ePERT_Column::SRF_Shape ? "ON" : "OFF";
    const int iSkip = eColumn == ePERT_Column::SRF_Sampling_Skip ? stRun.iNum_Skip : 0;
    return SELA_PERT_FORMAT_LINE(
        {stRun.ppcTime_Cal[i], string_printf("%-5.2f", stRun.dX_Sat[i]), string_printf("%-5.2f", stRun.dPert_X_Sat[i]),
         string_printf("%-5.2f", stRun.dY_Sat[i]), string_printf("%-5.2f", stRun.dPert_Y_Sat[i]),
         string_printf("%-5.2f", stRun.dZ_Sat[i]), string_printf("%-5.2f", stRun.dPert_Z_Sat[i]),
         string_printf("%-6.3f", dShift), pcShape, string_printf("%3i", iSkip), string_printf("%-20.10f", dPhase_Angle),
         string_printf("%-23.18f", dIrr_ROLO), string_printf("%-23.18f", stRun.dIrr_OBS[i]),
         string_printf("%-23.18f", stRun.dIrr_OBS_Imgt[i])});
}

std::string SELA_PERT_RUN_FILE_PATH(const stPERT_Run &stRun, const std::string &pcChan_Name)
{
    if (stRun.Perturbed())
        return string_printf("%sPERT_run_%s_%s_%s_%4.4i.txt", cDirectory_SELA_Res, stRun.pcPERT_Mode.c_str(),
                             stRun.pcSat_Name.c_str(), pcChan_Name.c_str(), stRun.iPERT_Run);
    return string_printf("%sPERT_run_%s_%s_%s_SELA.txt", cDirectory_SELA_Res, stRun.pcPERT_Mode.c_str(),
                         stRun.pcSat_Name.c_str(), pcChan_Name.c_str());
}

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
            // Each word is at most as long as the line.
            std::vector<char> cWord1(sLine.size() + 1), cWord2(sLine.size() + 1);
            double dUser = 0.0, dImgt = 0.0;
            if (std::sscanf(sLine.c_str(), "%s %s %lf %lf", cWord1.data(), cWord2.data(), &dUser, &dImgt) == 4) {
                (*pdIrr_OBS)[iFile_Cycle] = dUser;
                (*pdIrr_OBS_Imgt)[iFile_Cycle] = dImgt;
            }
        }
    }
    return 0;
}
