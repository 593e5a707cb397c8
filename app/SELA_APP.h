// The run of the stand-in SELA application: from the SRF file and the lunar
// observation files of one satellite behind ./SRFs/ and ./data/ to the
// results file and the sanity check files behind ./results/.
#pragma once

// One run, as the command line asks (argv[1] = SAT_NAME; exactly one
// argument). Returns the exit status:
//   0: the sanity check file of every channel to calibrate (one block per
//      lunar observation file, in ascending byte order of the names) and
//      the results file ./results/SELA_ROLO_results,<SAT_NAME>+<instrument>.nc
//      (one date per file, same order) are written;
//   1: "--help" in the argument or a wrong argument count (the command help
//      and the directory help are printed), or a failure, after its reason;
//      among the failures: SAT_NAME other than the satellite part of the SRF
//      file's name (the driver would not find the sanity check files), and
//      two channels to calibrate of one name (their blocks would share one
//      sanity check file).
// A date whose geometry cannot be computed (unknown frame name, a time or a
// position that is not finite or out of range, a geometry that overflows)
// gets fill values in the results file, and so does a channel whose ROLO
// irradiance comes out not finite (after a line naming the channel and the
// file): no phase angle, geometry or ROLO irradiance is written as a
// non-finite number. A channel the observation file lacks gets a sanity
// check block of fill values: every date stays paired with its file.
// Every earlier results file of SAT_NAME (any instrument) is removed before
// anything is read, so a failed run never leaves stale results behind.
int SELA_APP_RUN(int argc, const char *const *argv);
