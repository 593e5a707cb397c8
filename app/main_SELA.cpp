// SELA_issuefour32.exe: the stand-in SELA application.
#include <cstdio>
#include <exception>

#include "SELA_APP.h"

// Returns SELA_APP_RUN's status, or 1 when it throws a std::exception.
int main(int argc, char **argv)
{
    try {
        const int iStatus = SELA_APP_RUN(argc, argv);
        std::fflush(stdout);
        return iStatus;
    } catch (const std::exception &e) {
        // The error message goes to standard output, not standard error, prefixed with the program
        // name.
        std::printf("SELA_issuefour32.exe: %s\n", e.what());
        std::fflush(stdout);
        return 1;
    }
}
