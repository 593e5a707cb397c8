// Owner of one POSIX file descriptor, closed when its owner goes: the one
// descriptor owner of the code base, beside the stream owners of
// SELA_STREAMS.h. Move-only; Release() hands the descriptor over to whoever
// closes it next (a FILE stream from fdopen, for example).
#pragma once

#include <unistd.h>

#include <cerrno>
#include <utility>

class SELA_FD {
public:
    SELA_FD() = default;
    // Takes iFd, the result of open() or the like: -1 holds nothing.
    explicit SELA_FD(int iFd) : iFd_(iFd) {}
    SELA_FD(const SELA_FD &) = delete;
    SELA_FD &operator=(const SELA_FD &) = delete;
    SELA_FD(SELA_FD &&stOther) noexcept : iFd_(stOther.Release()) {}
    SELA_FD &operator=(SELA_FD &&stOther) noexcept
    {
        if (this != &stOther) Reset(stOther.Release());
        return *this;
    }
    ~SELA_FD() { Reset(); }

    int Get() const { return iFd_; }
    bool Valid() const { return iFd_ >= 0; }

    // Gives the descriptor up without closing it; the owner holds nothing.
    int Release() { return std::exchange(iFd_, -1); }

    // Closes the descriptor held, if any, and takes iFd. errno is kept, so
    // the error of a failed call survives the owner's end.
    void Reset(int iFd = -1)
    {
        if (iFd_ >= 0) {
            const int iErrno = errno;
            close(iFd_);
            errno = iErrno;
        }
        iFd_ = iFd;
    }

private:
    int iFd_ = -1;
};
