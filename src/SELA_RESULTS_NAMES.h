// The names that the SELA application forms in its results folder: its
// results file and that file's temporary name, and the sanity check file of
// each channel. The stand-in application writes them, the driver checks
// their lengths, removes the earlier ones before the application starts and
// reads them back: both form them here. The folder is cDirectory_SELA_Res
// ("./results/", SELA_const.h), behind the link results.
#pragma once

#include <string>

// The text that marks the results file among the entries of the results
// folder: "," followed by the satellite name. The driver lists the results
// folder by it; no other name that a run forms there holds it.
std::string SELA_RESULTS_MARK(const std::string &pcSat);

// "SELA_ROLO_results,<pcSat>+<pcInstr>.nc", the results file's name.
std::string SELA_RESULTS_FILE_NAME(const std::string &pcSat, const std::string &pcInstr);

// The results file's path in the results folder:
// "./results/SELA_ROLO_results,<pcSat>+<pcInstr>.nc".
std::string SELA_RESULTS_FILE_PATH(const std::string &pcSat, const std::string &pcInstr);

// The name under which the results file is written before it is renamed
// into place (SELA_TEMP_FILE): ".tmp_SELA_ROLO_results_<pcSat>+<pcInstr>.nc",
// which holds no ",".
std::string SELA_RESULTS_TEMP_NAME(const std::string &pcSat, const std::string &pcInstr);

// Whether pcName is the name of a results file of the satellite pcSat, of
// any instrument: "SELA_ROLO_results,<pcSat>+", any text, ".nc".
bool SELA_RESULTS_IS_FILE_NAME_OF(const std::string &pcName, const std::string &pcSat);

// "sanity_check_<pcSat>+<pcInstr>+<pcChan_Name>.info", the name of the
// sanity check file of one channel.
std::string SELA_RESULTS_SANITY_NAME(const std::string &pcSat, const std::string &pcInstr,
                                     const std::string &pcChan_Name);

// Its path in the results folder: "./results/" followed by that name.
std::string SELA_RESULTS_SANITY_PATH(const std::string &pcSat, const std::string &pcInstr,
                                     const std::string &pcChan_Name);
