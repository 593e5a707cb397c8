// Guards of the workspace that a perturbation run works in: the lock that
// keeps a second run out, the checks that no working copy is an unperturbed
// file, and the removal of results that an earlier run left in results_PERT.
#pragma once

#include <string>

#include "SELA_FD.h"
#include "SELA_PERT_RUN.h"

// The lock file of the workspace (the current directory): created when
// missing and never removed; a dot-name that no listing of the run takes.
inline constexpr char cWorkspace_Lock_File[] = ".SELA_PERT.lock";

// An exclusive lock on the workspace's lock file, held while the object
// lives.
class SELA_PERT_WORKSPACE_LOCK {
public:
    SELA_PERT_WORKSPACE_LOCK() = default;
    SELA_PERT_WORKSPACE_LOCK(const SELA_PERT_WORKSPACE_LOCK &) = delete;
    SELA_PERT_WORKSPACE_LOCK &operator=(const SELA_PERT_WORKSPACE_LOCK &) = delete;

    // Opens the lock file for reading and writing (created when missing; a
    // symbolic link of that name is refused, never followed) and takes an
    // exclusive flock without waiting. The descriptor is inherited by the
    // SELA application, so the lock lasts as long as the driver or the
    // application that it started runs.
    //   0: locked.  1: after one line under cRoutine: "Another run is using
    //      this workspace: runs in one workspace must follow one another" when
    //      another process holds the lock, "Cannot lock the workspace:
    //      .SELA_PERT.lock is not a regular file", else "Cannot lock the
    //      workspace: <strerror>".
    int Take(const std::string &cRoutine);

private:
    SELA_FD stFd_;
};

// Refuses working copies that are the unperturbed files themselves (one file
// reached through a symbolic or hard link, or data_PERT or SRFs_PERT being the
// unperturbed folder): for every lunar observation file "./data_PERT/<name>"
// against "./data/<name>", then "./SRFs_PERT/<SRF name>" against
// "./SRFs/<SRF name>" (same st_dev and st_ino); then the folder results_PERT
// against results_SELA. A path that cannot be examined is left to the step
// that uses it.
//   0: distinct.  1: after one line of the driver.
int SELA_PERT_CHECK_WORKING_COPIES(const stPERT_Run &stRun);

// Removes from "./results_PERT/" every regular file or symbolic link whose
// name contains "," + SAT_NAME (what the results listing would take) or is
// "sanity_check_" + SAT_NAME + "+...info", so that only what this run's
// application writes can be read as its results.
//   0: none is left.  1: after "Cannot remove the earlier results file <path>".
int SELA_PERT_REMOVE_EARLIER_RESULTS(const stPERT_Run &stRun);
