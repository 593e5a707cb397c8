// The names of the results folder, formed in one place for both programs.
#include "SELA_RESULTS_NAMES.h"

#include "SELA_TEMP_FILE.h"
#include "SELA_const.h"

namespace {

// The "," closing the prefix comes straight before the satellite name, which is what
// SELA_RESULTS_MARK looks for.
const std::string cResults_Prefix = "SELA_ROLO_results,";
const std::string cResults_Suffix = ".nc";

}  // namespace

// For satellite ZEPH7 the mark is ",ZEPH7", which is found inside
// "SELA_ROLO_results,ZEPH7+<instrument>.nc".
std::string SELA_RESULTS_MARK(const std::string &pcSat) { return "," + pcSat; }

std::string SELA_RESULTS_FILE_NAME(const std::string &pcSat, const std::string &pcInstr)
{
    return cResults_Prefix + pcSat + "+" + pcInstr + cResults_Suffix;
}

std::string SELA_RESULTS_FILE_PATH(const std::string &pcSat, const std::string &pcInstr)
{
    return cDirectory_SELA_Res + SELA_RESULTS_FILE_NAME(pcSat, pcInstr);
}

std::string SELA_RESULTS_TEMP_NAME(const std::string &pcSat, const std::string &pcInstr)
{
    // The object creates nothing until asked to.
    const std::string sTemp = SELA_TEMP_FILE(SELA_RESULTS_FILE_PATH(pcSat, pcInstr)).Path();
    // Keeps only the text after the last '/', the bare file name without its folder. With no '/',
    // rfind gives npos, and npos + 1 wraps to 0, so the whole text is kept.
    return sTemp.substr(sTemp.rfind('/') + 1);
}

bool SELA_RESULTS_IS_FILE_NAME_OF(const std::string &pcName, const std::string &pcSat)
{
    // The "+" ending the prefix keeps satellite "Z" from matching the files of satellite "Z7". The
    // length test leaves room for both ends, so "SELA_ROLO_results,Z+.nc", with an empty
    // instrument, still matches.
    const std::string cPrefix = cResults_Prefix + pcSat + "+";
    return pcName.size() >= cPrefix.size() + cResults_Suffix.size() && pcName.starts_with(cPrefix) &&
           pcName.ends_with(cResults_Suffix);
}

std::string SELA_RESULTS_SANITY_NAME(const std::string &pcSat, const std::string &pcInstr,
                                     const std::string &pcChan_Name)
{
    return "sanity_check_" + pcSat + "+" + pcInstr + "+" + pcChan_Name + ".info";
}

std::string SELA_RESULTS_SANITY_PATH(const std::string &pcSat, const std::string &pcInstr,
                                     const std::string &pcChan_Name)
{
    // No separator is added here, so cDirectory_SELA_Res must end in '/'.
    return cDirectory_SELA_Res + SELA_RESULTS_SANITY_NAME(pcSat, pcInstr, pcChan_Name);
}
