// Help texts of the perturbation driver SELA_PERT.
#pragma once

// The command help of SELA_PERT (19 lines, no closing blank line), printed
// line by line on standard output. Printed on a wrong command line and,
// followed by the directory help, on "--help".
void SELA_REPORT_PRINT_COMMAND_HELP_PERT();

// The directory help of SELA_PERT (21 lines): the directories and links a
// perturbation run needs. Some lines end in blanks so that columns align.
void SELA_REPORT_PRINT_DIRECTORY_HELP_PERT();
