// Files the driver reads back from "./results/" after the SELA application
// ran (the results file, the sanity check files): only regular files, opened
// without waiting, so that a FIFO, a device or a link to one left at such a
// name stops the run instead of blocking it or feeding it without end.
#pragma once

#include <string>

#include "SELA_STREAMS.h"

// Whether the entry at cPath is something other than a regular file, or a
// symbolic link to such a thing; *psReason then says what it is ("Not a
// regular file (a FIFO)"). Such an entry is not opened; a regular file (or a
// link to one) is opened without waiting and checked again, then closed.
// False for a regular file, a link to one and an entry that cannot be
// inspected or opened (the caller's own open then reports why).
bool SELA_PERT_NOT_REGULAR(const std::string &cPath, std::string *psReason);

// Opens cPath for reading without blocking: a FIFO or device at the name
// (or behind a link there) is refused before it is opened, and what was
// opened is checked again. The stream, or nullptr with *psReason set (the
// system's text of the failed open, or what the entry is).
SELA_FILE_STREAM SELA_PERT_OPEN_READ_BACK(const std::string &cPath, std::string *psReason);
