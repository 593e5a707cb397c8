// The child processes of a perturbation run: the shell commands that point
// the links data, SRFs and results at one set of directories, and the SELA
// application.
#pragma once

#include <string>

// Points the links at the unperturbed set (data_SELA, SRFs_SELA, results_SELA)
// or, with bPERT, at the working copies (data_PERT, SRFs_PERT, results_PERT):
// "rm -f" of the three links, then "ln -s" of each, every command through the
// shell and waited for. The commands' statuses are not examined.
void SELA_PERT_SET_LINKS(bool bPERT);

// Starts "./SELA_issuefour32.exe" of the current directory with pcSat_Name as
// its single argument, unchanged and never seen by a shell, with the driver's
// environment and standard streams, and waits for it to end. Standard output
// is flushed first. An application that cannot be started or that fails is
// not reported: the run goes on with whatever lies behind "./results/".
void SELA_PERT_RUN_APPLICATION(const std::string &pcSat_Name);
