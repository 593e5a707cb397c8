// Tests of a refused permission mean nothing as root, whom no permission
// bit stops. As root, such a test gives the files concerned to an
// unprivileged user and runs the part that must lack the right (a process,
// or a routine in a child process) as that user.
#pragma once

#include <grp.h>
#include <pwd.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace sela_test {

struct UserIds {
    uid_t uid = 0;
    gid_t gid = 0;
};

// The user "nobody" with its own group, when this system has it and it is
// not root itself.
inline std::optional<UserIds> UnprivilegedUser()
{
    const passwd *pstUser = getpwnam("nobody");
    if (!pstUser || pstUser->pw_uid == 0) return std::nullopt;
    return UserIds{pstUser->pw_uid, pstUser->pw_gid};
}

// The user to run a part as so that the permission bits deny it what they
// deny: nobody as root, none (the test's own user) otherwise. False when
// root finds no such user.
inline bool UserLackingRights(std::optional<UserIds> *pUser)
{
    pUser->reset();
    if (geteuid() != 0) return true;
    *pUser = UnprivilegedUser();
    return pUser->has_value();
}

// Gives the path, and when it is a folder everything below it, to the user:
// the owner's permission bits are then the ones that count for that user.
// Symbolic links themselves change owner, not what they point to.
inline void GiveTo(const std::filesystem::path &p, const UserIds &stUser)
{
    if (lchown(p.c_str(), stUser.uid, stUser.gid) != 0) throw std::filesystem::filesystem_error(
        "lchown", p, std::error_code(errno, std::generic_category()));
    if (!std::filesystem::is_directory(std::filesystem::symlink_status(p))) return;
    for (const auto &e : std::filesystem::recursive_directory_iterator(p))
        if (lchown(e.path().c_str(), stUser.uid, stUser.gid) != 0)
            throw std::filesystem::filesystem_error("lchown", e.path(),
                                                    std::error_code(errno, std::generic_category()));
}

// In a child process: becomes the user for good, supplementary groups
// dropped, or ends the child with status 124.
inline void BecomeUser(const UserIds &stUser)
{
    if (setgroups(0, nullptr) != 0 || setgid(stUser.gid) != 0 || setuid(stUser.uid) != 0) _exit(124);
    if (setuid(0) == 0) _exit(124);  // the rights must not come back
}

// What a routine run in a child process left: the value it returned (its
// exit status; -1 when the child did not end normally) and its standard
// output.
struct ChildRun {
    int iStatus = -1;
    std::string sOut;
};

// Runs body in a child process, as the user when one is given, with its
// standard output kept. body's value (0 to 255) becomes the exit status.
inline ChildRun RunInChild(const std::optional<UserIds> &user, const std::function<int()> &body)
{
    ChildRun stRun;
    std::FILE *pOut = std::tmpfile();
    if (!pOut) return stRun;
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        if (dup2(fileno(pOut), STDOUT_FILENO) < 0) _exit(125);
        if (user) BecomeUser(*user);
        const int iValue = body();
        std::fflush(stdout);
        _exit(iValue);
    }
    int iWait = 0;
    pid_t iWaited = -1;
    if (pid > 0)
        while ((iWaited = waitpid(pid, &iWait, 0)) < 0 && errno == EINTR) {}
    if (iWaited == pid && WIFEXITED(iWait)) stRun.iStatus = WEXITSTATUS(iWait);
    std::rewind(pOut);
    for (int c; (c = std::fgetc(pOut)) != EOF;) stRun.sOut.push_back(static_cast<char>(c));
    std::fclose(pOut);
    return stRun;
}

}  // namespace sela_test
