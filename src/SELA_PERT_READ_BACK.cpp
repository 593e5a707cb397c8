// Opening what the driver reads back from "./results/".
#include "SELA_PERT_READ_BACK.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "SELA_FD.h"

namespace {

// What a file mode other than a regular file's is, as "a FIFO".
const char *Kind(mode_t iMode)
{
    if (S_ISFIFO(iMode)) return "a FIFO";
    if (S_ISCHR(iMode)) return "a character device";
    if (S_ISBLK(iMode)) return "a block device";
    if (S_ISSOCK(iMode)) return "a socket";
    if (S_ISDIR(iMode)) return "a folder";
    return "neither a file nor a folder";
}

// The entry itself, or what a symbolic link there leads to, is not a regular
// file: true and *psReason. Nothing is opened.
bool EntryRefused(const std::string &cPath, std::string *psReason)
{
    struct stat stEntry {};
    if (lstat(cPath.c_str(), &stEntry) != 0 || S_ISREG(stEntry.st_mode)) return false;
    if (!S_ISLNK(stEntry.st_mode)) {
        *psReason = std::string("Not a regular file (") + Kind(stEntry.st_mode) + ")";
        return true;
    }
    struct stat stTarget {};
    if (stat(cPath.c_str(), &stTarget) != 0 || S_ISREG(stTarget.st_mode)) return false;
    *psReason = std::string("Not a regular file (a symbolic link to ") + Kind(stTarget.st_mode) + ")";
    return true;
}

// Opens cPath for reading without waiting (the entry may have changed since
// it was inspected) and checks that what was opened is a regular file: the
// descriptor, or none with *psReason (the system's text, or what was opened,
// *pbNot_Regular then set).
SELA_FD OpenRegular(const std::string &cPath, std::string *psReason, bool *pbNot_Regular)
{
    SELA_FD stFd(open(cPath.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!stFd.Valid()) {
        *psReason = std::strerror(errno);
        return stFd;
    }
    struct stat stOpened {};
    if (fstat(stFd.Get(), &stOpened) != 0)
        *psReason = std::strerror(errno);
    else if ((*pbNot_Regular = !S_ISREG(stOpened.st_mode)))
        *psReason = std::string("Not a regular file (") + Kind(stOpened.st_mode) + ")";
    else if (fcntl(stFd.Get(), F_SETFL, 0) != 0)  // reads of a regular file never wait anyway
        *psReason = std::strerror(errno);
    else
        return stFd;
    return SELA_FD();
}

}  // namespace

bool SELA_PERT_NOT_REGULAR(const std::string &cPath, std::string *psReason)
{
    if (EntryRefused(cPath, psReason)) return true;
    // An open that fails is left to the caller's own open, which says why.
    bool bNot_Regular = false;
    (void)OpenRegular(cPath, psReason, &bNot_Regular);
    return bNot_Regular;
}

SELA_FILE_STREAM SELA_PERT_OPEN_READ_BACK(const std::string &cPath, std::string *psReason)
{
    if (EntryRefused(cPath, psReason)) return nullptr;
    bool bNot_Regular = false;
    SELA_FD stFd = OpenRegular(cPath, psReason, &bNot_Regular);
    if (!stFd.Valid()) return nullptr;
    SELA_FILE_STREAM pfFile(fdopen(stFd.Get(), "r"));
    if (!pfFile) {
        *psReason = std::strerror(errno);
        return nullptr;
    }
    (void)stFd.Release();  // the stream closes it now
    return pfFile;
}
