// Time texts and the order of file names.
#include "misc.h"

#include <sys/time.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <utility>

std::string get_time()
{
    struct timeval stNow {};
    gettimeofday(&stNow, nullptr);
    const time_t lSeconds = stNow.tv_sec;  // the microseconds are dropped
    struct tm stUTC {};
    gmtime_r(&lSeconds, &stUTC);
    char cTime[21] = {};
    std::strftime(cTime, sizeof cTime, "%Y-%m-%dT%H:%M:%SZ", &stUTC);
    return cTime;
}

int string_cmp(const void *ina, const void *inb)
{
    const char *pcA = *static_cast<const char *const *>(ina);
    const char *pcB = *static_cast<const char *const *>(inb);
    return std::strcmp(pcA, pcB);
}

bool string_less(const std::string &sA, const std::string &sB)
{
    return std::strcmp(sA.c_str(), sB.c_str()) < 0;
}

namespace {
constexpr long iDays_in_Months[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
constexpr long iDays_in_Months_Leap[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
}  // namespace

void epoch_time_in_calendar(double time, std::string *ppcCal_String)
{
    const double dDays = time / 3600.0 / 24.0;
    const double dFloor_Days = std::floor(dDays);
    const long jd = static_cast<long>(dFloor_Days) + 2440588L;

    // Time of day, in double precision until each part is cut to an integer.
    double f = dDays - dFloor_Days;
    const double dHr = std::floor(f * 24.0);
    f = f * 24.0 - dHr;
    const double dMin = std::floor(f * 60.0);
    f = f * 60.0 - dMin;
    long hr = static_cast<long>(dHr);
    long min = static_cast<long>(dMin);
    long sec = static_cast<long>(std::floor(f * 60.0 + 0.5));

    // Gregorian date of the Julian Day Number (Fliegel and Van Flandern).
    long l = jd + 68569L;
    const long n = (4L * l) / 146097L;
    l = l - (146097L * n + 3L) / 4L;
    const long i = (4000L * (l + 1L)) / 1461001L;
    l = l - (1461L * i) / 4L + 31L;
    const long j = (80L * l) / 2447L;
    long day = l - (2447L * j) / 80L;
    l = j / 11L;
    long month = j + 2L - 12L * l;
    long year = 100L * (n - 49L) + i + l;

    if (sec == 60) {
        sec = 0;
        ++min;
        if (min == 60) {
            min = 0;
            ++hr;
            if (hr == 24) {
                hr = 0;
                ++day;
                const long *piDays = (year % 4 == 0) ? iDays_in_Months_Leap : iDays_in_Months;
                if (day > piDays[month - 1]) {
                    day = 1;
                    ++month;
                    if (month == 13) {
                        month = 1;
                        ++year;
                    }
                }
            }
        }
    }

    const int iLength = std::snprintf(nullptr, 0, "%4.4li-%2.2li-%2.2liT%2.2li:%2.2li:%2.2li", year, month, day,
                                      hr, min, sec);
    std::string cText(static_cast<std::size_t>(iLength) + 1, '\0');
    std::snprintf(cText.data(), cText.size(), "%4.4li-%2.2li-%2.2liT%2.2li:%2.2li:%2.2li", year, month, day, hr,
                  min, sec);
    cText.pop_back();
    *ppcCal_String = std::move(cText);
}
