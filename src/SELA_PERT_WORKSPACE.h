// Guards of the workspace that a perturbation run works in: the lock that
// keeps a second run out, the checks that no working copy is an unperturbed
// file, and the removal of results that an earlier run left in results_PERT.
#pragma once

#include <string>

#include "SELA_FD.h"
#include "SELA_PERT_RUN.h"

// Whether the current directory is a workspace: one of data_SELA, SRFs_SELA
// and results_SELA is there (of any type, a dangling link included), or
// cannot be looked for. Only a workspace is ever written.
bool SELA_PERT_IS_WORKSPACE();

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

    // Opens the lock file for reading and writing (created when missing, with
    // the owner's read and write bits whatever the umask; a symbolic link of
    // that name is refused, never followed), or for reading alone when this
    // user may not write it, and takes an exclusive flock without waiting. The descriptor is inherited by the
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

// Refuses a lunar observation file without a working copy: every entry of
// "./data/" that the listing of the working copies would take with them
// (its name holds SAT_NAME and has their length) but is not among them; then
// refuses working copies that are the unperturbed files themselves (one file
// reached through a symbolic or hard link, or data_PERT or SRFs_PERT being the
// unperturbed folder): for every lunar observation file "./data_PERT/<name>"
// against "./data/<name>", then "./SRFs_PERT/<SRF name>" against
// "./SRFs/<SRF name>" (same st_dev and st_ino); then the folder results_PERT
// against results_SELA. A path that cannot be examined is left to the step
// that uses it.
//   0: complete and distinct.  1: after, for each file without a working
//      copy in byte order, "The lunar observation file ./data/<name> has no
//      working copy: copy it into ./data_PERT/" and "File ./data_PERT/<name>:
//      No such file or directory"; or after one line of the driver.
int SELA_PERT_CHECK_WORKING_COPIES(const stPERT_Run &stRun);

// Clears the way in "./results_PERT/" for the files the application writes,
// so that only what this run's application writes can be read as its
// results. Removed, when they are regular files or symbolic links (a link
// itself, never what it points at): the names the application writes,
// exactly (SELA_RESULTS_NAMES.h), its results file of SAT_NAME and the SRF
// file's instrument, that file's temporary name, and the sanity check file
// of each channel to calibrate. Nothing else is ever removed: a PERT run
// file, a user's file, a sanity check file of another channel stay.
// In the way, and the run stops before anything is removed: an entry at one
// of those names that is a folder or not a regular file, and any other entry
// whose name holds "," + SAT_NAME, which the results listing would take
// with the results file.
//   0: the way is clear.  1: after "Cannot make way in ./results_PERT/ for
//   the results of the SELA application" and one line "File <path>:
//   <reason>" for each entry in the way (in byte order, marked names
//   first), or after "Cannot remove the earlier results file <path>" and
//   "File <path>: <the system's reason>".
int SELA_PERT_REMOVE_EARLIER_RESULTS(const stPERT_Run &stRun);
