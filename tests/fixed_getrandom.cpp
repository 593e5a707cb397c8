// Linked into a test build of the driver: the system's random source gives
// the same known bytes in every process, so that a test can form the seed a
// run drew from its clock, process id and RUN_NUM.
#include <sys/random.h>

#include <cstring>

#include "fixed_getrandom.h"

extern "C" ssize_t getrandom(void *pvBuffer, size_t iLength, unsigned /*iFlags*/)
{
    std::memset(pvBuffer, sela_test::kFixed_Random_Byte, iLength);
    return static_cast<ssize_t>(iLength);
}
