// The child process and the links of a perturbation run: the links data,
// SRFs and results that point at one set of directories, and the SELA
// application.
#pragma once

#include <string>

// Points the links at the unperturbed set (data_SELA, SRFs_SELA, results_SELA)
// or, with bPERT, at the working copies (data_PERT, SRFs_PERT, results_PERT).
// No shell is used. First every entry data, SRFs, results that exists must be
// a symbolic link: a real folder or file of the user is never replaced. Then
// each link in turn is made under a temporary name (".tmp_link_<name>"; a
// stale temporary symlink is removed first, anything else of that name makes
// the link fail) and renamed over the old one, so the link never goes
// missing, and read back.
//   0: the three links point at the set.
//   1: after one line under cRoutine: "The workspace entry <name> is not a
//      symbolic link: move it away and run again", or "Cannot point the link
//      <name> at <target>" (+ ": " + strerror when a call failed); the links
//      before the failing one point at the set, the others are unchanged.
int SELA_PERT_SET_LINKS(const std::string &cRoutine, bool bPERT);

// Starts "./SELA_issuefour32.exe" of the current directory with pcSat_Name as
// its single argument, unchanged and never seen by a shell, with the driver's
// environment, standard streams and open descriptors, and waits for it to
// end. Standard output is flushed first.
//   0: it ended with exit status 0, or with another status after the line
//      "The SELA application ended with exit status <n>" (the run goes on with
//      what it left behind "./results/").
//   1: it could not be started ("Cannot start the SELA application
//      ./SELA_issuefour32.exe: <strerror>"), the wait for it failed ("Cannot
//      wait for the SELA application: <strerror>") or a signal ended it ("The
//      SELA application was ended by signal <n>").
int SELA_PERT_RUN_APPLICATION(const std::string &cRoutine, const std::string &pcSat_Name);
