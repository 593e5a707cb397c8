// Temporary name, exclusive creation and rename of a file the system writes.
#include "SELA_TEMP_FILE.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "SELA_FD.h"

namespace {

const std::string cTemp_Prefix = ".tmp_";

std::string TemporaryName(const std::string &sFinal)
{
    const std::size_t iSlash = sFinal.rfind('/');
    const std::size_t iName = iSlash == std::string::npos ? 0 : iSlash + 1;
    std::string sName = sFinal.substr(iName);
    std::replace(sName.begin(), sName.end(), ',', '_');
    return sFinal.substr(0, iName) + cTemp_Prefix + sName;
}

}  // namespace

SELA_TEMP_FILE::SELA_TEMP_FILE(const std::string &sFinal) : sFinal_(sFinal), sTemp_(TemporaryName(sFinal)) {}

SELA_TEMP_FILE::~SELA_TEMP_FILE()
{
    if (bCreated_) unlink(sTemp_.c_str());
}

int SELA_TEMP_FILE::Create(const std::function<int(const std::string &)> &fCreate)
{
    struct stat stEntry {};
    if (lstat(sTemp_.c_str(), &stEntry) == 0) {
        // A folder is nobody's stale file: it stays, and nothing is created.
        if (S_ISDIR(stEntry.st_mode)) return EISDIR;
        if (unlink(sTemp_.c_str()) != 0 && errno != ENOENT) return errno;
    }
    const int iStatus = fCreate(sTemp_);
    bCreated_ = iStatus == 0;
    return iStatus;
}

std::FILE *SELA_TEMP_FILE::Open()
{
    SELA_FD stFd;
    const int iStatus = Create([&stFd](const std::string &sPath) {
        stFd.Reset(open(sPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        return stFd.Valid() ? 0 : errno;
    });
    if (iStatus != 0) {
        errno = iStatus;
        return nullptr;
    }
    // The stream owns the descriptor once fdopen succeeds; on its failure
    // the owner closes it, errno kept.
    std::FILE *fp = fdopen(stFd.Get(), "w");
    if (fp) stFd.Release();
    return fp;
}

int SELA_TEMP_FILE::Commit()
{
    if (!bCreated_) return ENOENT;
    if (std::rename(sTemp_.c_str(), sFinal_.c_str()) != 0) return errno;
    bCreated_ = false;
    return 0;
}

std::string SELA_TEMP_FILE_FINAL_NAME(const std::string &sEntry)
{
    if (sEntry.size() <= cTemp_Prefix.size() || !sEntry.starts_with(cTemp_Prefix)) return std::string();
    return sEntry.substr(cTemp_Prefix.size());
}
