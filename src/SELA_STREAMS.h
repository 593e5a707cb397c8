// Owners of the C library's streams, closed on every return: a directory
// stream and a FILE stream. Where the close status matters, the owner
// releases the stream and the caller closes it itself.
#pragma once

#include <dirent.h>

#include <cstdio>
#include <memory>

struct SELA_DIR_CLOSER {
    void operator()(DIR *pDir) const { closedir(pDir); }
};
using SELA_DIR_STREAM = std::unique_ptr<DIR, SELA_DIR_CLOSER>;

struct SELA_FILE_CLOSER {
    void operator()(std::FILE *pfFile) const { std::fclose(pfFile); }
};
using SELA_FILE_STREAM = std::unique_ptr<std::FILE, SELA_FILE_CLOSER>;
