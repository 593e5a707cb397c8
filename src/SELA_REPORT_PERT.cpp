// Help texts of the perturbation driver SELA_PERT.
#include "SELA_REPORT_PERT.h"

#include <cstdio>

// Prints the command help. Each std::puts writes its text plus a newline, so each call is one
// output line, and a " " call gives a line holding one blank.
void SELA_REPORT_PRINT_COMMAND_HELP_PERT()
{
    std::puts(" ");
    // The four arguments are positional and read in the order shown, after the optional --help.
    std::puts("Usage: ./'SELA_PERT executable name' [--help] SAT_NAME PERT_MODE PERT_ARG RUN_NUM");
    std::puts(" ");
    std::puts("Examples:");
    // Read against the usage line, this gives SAT_NAME ZEPH7, PERT_MODE SAT_POS, PERT_ARG 1 and
    // RUN_NUM 7.
    std::puts("  ./SELA_PERT.exe ZEPH7 SAT_POS 1 7");
    std::puts(" ");
    std::puts("Note:");
    std::puts("The SAT_NAME code is the one that has been employed in the naming of");
    std::puts("the lunar observation files and the SRF file of an instrument.");
    std::puts(" ");
    std::puts("The PERT_MODE code identifies the perturbation mode the user wants to adopt (see readme_SELA_PERT.pdf):");
    // The mode codes are padded to the width of SRF_SAMPLING, the longest, so that their colons
    // line up.
    std::puts("SRF_SHIFT    : study of the impact of the SRF shift on the ROLO reference irradiance");
    std::puts("SRF_SHAPE    : study of the impact of change of shape of the SRF on the ROLO reference irradiance");
    std::puts("SAT_POS      : study of the impact of the change of the satellite position on the ROLO reference irradiance");
    std::puts("SRF_SAMPLING : study of the impact of the change of SRF sampling on the ROLO reference irradiance");
    std::puts(" ");
    std::puts("PERT_ARG     : argument of the perturbation (see readme_SELA_PERT.pdf)");
    std::puts(" ");
    std::puts("RUN_NUM      : run number (see readme_SELA_PERT.pdf)");
}

// Prints the directory help. It names each directory pair, the SELA application's folder and the
// perturbation folder, before the layout expected beside both executables.
void SELA_REPORT_PRINT_DIRECTORY_HELP_PERT()
{
    std::puts(" ");
    std::puts("The directories needed to run the SELA_PERT are (see readme_SELA_PERT.pdf):");
    std::puts("'path to the directory of the executable'/data_SELA/ and /data_PERT/");
    std::puts("'path to the directory of the executable'/SRFs_SELA/ and /SRFs_PERT/");
    std::puts("'path to the directory of the executable'/results_SELA/ and /results_PERT/");
    std::puts("'path to the directory of the executable'/CSPICE_kernels/");
    std::puts(" ");
    std::puts("Configuration:");
    std::puts("'SELA_PERT executable'");
    std::puts("'SELA_issuethree executable'");
    std::puts("./data_SELA/        ");
    std::puts("./data_PERT/        ");
    std::puts("./SRFs_SELA/        ");
    std::puts("./SRFs_PERT/        ");
    std::puts("./results_SELA/     ");
    std::puts("./results_PERT/     ");
    std::puts("./CSPICE_kernels/   ");
    // The three links point at the _SELA folders, so the plain names data, SRFs and results reach
    // the SELA application's inputs and results.
    std::puts("data symbolic link      ->  ./data_SELA/    ");
    std::puts("SRFs symbolic link      ->  ./SRFs_SELA/    ");
    std::puts("results symbolic link   ->  ./results_SELA/ ");
    std::puts(" ");
}
