// Time texts and the order of file names.
#include "misc.h"

#include "nrutil.h"

#include <sys/time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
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

// Largest |time| converted: 1e15 s is about 1.2e10 days (31.7 million
// years). The largest intermediate of the date steps is then about 4 x 1.2e10
// (4 l and 146097 n), and the year about 3.2e7: far inside a 64-bit long.
constexpr double dCalendar_Max_Seconds = 1e15;
static_assert(sizeof(long) >= 8, "the date steps need a 64-bit long");
}  // namespace

void epoch_time_in_calendar(double time, std::string *ppcCal_String)
{
    // Not a number, infinite, or too far for the long arithmetic: no text.
    if (!(std::fabs(time) <= dCalendar_Max_Seconds)) {
        ppcCal_String->clear();
        return;
    }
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

    *ppcCal_String = string_printf("%4.4li-%2.2li-%2.2liT%2.2li:%2.2li:%2.2li", year, month, day, hr, min, sec);
}

std::string string_printf(const char *pcFormat, ...)
{
    std::va_list args;
    va_start(args, pcFormat);
    std::string cText = string_vprintf(pcFormat, args);
    va_end(args);
    return cText;
}

std::string string_vprintf(const char *pcFormat, std::va_list args)
{
    // Formatted once into a buffer of the usual lengths; only a longer text
    // is formatted a second time, into a string of its length.
    std::va_list args_copy;
    va_copy(args_copy, args);
    char cBuffer[256];
    const int iLength = std::vsnprintf(cBuffer, sizeof cBuffer, pcFormat, args);
    std::string cText;
    if (iLength > 0 && static_cast<std::size_t>(iLength) < sizeof cBuffer) {
        cText.assign(cBuffer, static_cast<std::size_t>(iLength));
    } else if (iLength > 0) {
        cText.assign(static_cast<std::size_t>(iLength), '\0');
        // The terminator goes into the place the string keeps for it.
        std::vsnprintf(cText.data(), cText.size() + 1, pcFormat, args_copy);
    }
    va_end(args_copy);
    return cText;
}

// ---------------------------------------------------------------------------
// Cubic spline. Single precision throughout: every intermediate is a float
// and the constants are float literals; only the natural-end threshold is a
// double, against which the float slope is compared in double precision.

namespace {
constexpr double dNatural_End = 0.99e30;
}  // namespace

void spline(const float x[], const float y[], int n, float yp1, float ypn, float y2[])
{
    float *u = vector(1, n - 1);

    if (static_cast<double>(yp1) > dNatural_End) {
        y2[1] = 0.0f;
        u[1] = 0.0f;
    } else {
        y2[1] = -0.5f;
        u[1] = (3.0f / (x[2] - x[1])) * ((y[2] - y[1]) / (x[2] - x[1]) - yp1);
    }

    // Forward sweep of the tridiagonal system.
    for (int i = 2; i <= n - 1; i++) {
        const float sig = (x[i] - x[i - 1]) / (x[i + 1] - x[i - 1]);
        const float p = sig * y2[i - 1] + 2.0f;
        y2[i] = (sig - 1.0f) / p;
        u[i] = (y[i + 1] - y[i]) / (x[i + 1] - x[i]) - (y[i] - y[i - 1]) / (x[i] - x[i - 1]);
        u[i] = (6.0f * u[i] / (x[i + 1] - x[i - 1]) - sig * u[i - 1]) / p;
    }

    float qn = 0.0f;
    float un = 0.0f;
    if (!(static_cast<double>(ypn) > dNatural_End)) {
        qn = 0.5f;
        un = (3.0f / (x[n] - x[n - 1])) * (ypn - (y[n] - y[n - 1]) / (x[n] - x[n - 1]));
    }
    y2[n] = (un - qn * u[n - 1]) / (qn * y2[n - 1] + 1.0f);

    // Back substitution.
    for (int k = n - 1; k >= 1; k--) y2[k] = y2[k] * y2[k + 1] + u[k];

    free_vector(u, 1, n - 1);
}

void splint(const float xa[], const float ya[], const float y2a[], int n, float x, float *y)
{
    // Bisection for xa[klo] <= x < xa[khi]; x at or above xa[n] ends in the
    // last interval, x below xa[1] in the first.
    int klo = 1;
    int khi = n;
    while (khi - klo > 1) {
        const int k = (khi + klo) >> 1;
        if (xa[k] > x)
            khi = k;
        else
            klo = k;
    }

    const float h = xa[khi] - xa[klo];
    if (h == 0.0f) nrerror("Bad xa input to routine splint");
    const float a = (xa[khi] - x) / h;
    const float b = (x - xa[klo]) / h;
    *y = a * ya[klo] + b * ya[khi] +
         ((a * a * a - a) * y2a[klo] + (b * b * b - b) * y2a[khi]) * (h * h) / 6.0f;
}

// ---------------------------------------------------------------------------
// Selection: quickselect with a median-of-three pivot. All comparisons are
// strict, so elements equal to the pivot stop both scans.

float select_nr(unsigned long k, unsigned long n, float arr[])
{
    unsigned long l = 1;
    unsigned long ir = n;
    for (;;) {
        if (ir <= l + 1) {
            if (ir == l + 1 && arr[ir] < arr[l]) std::swap(arr[l], arr[ir]);
            return arr[k];
        }
        const unsigned long mid = (l + ir) >> 1;
        std::swap(arr[mid], arr[l + 1]);
        if (arr[l] > arr[ir]) std::swap(arr[l], arr[ir]);
        if (arr[l + 1] > arr[ir]) std::swap(arr[l + 1], arr[ir]);
        if (arr[l] > arr[l + 1]) std::swap(arr[l], arr[l + 1]);
        // arr[l] <= arr[l + 1] <= arr[ir]: the ends stop the scans.
        unsigned long i = l + 1;
        unsigned long j = ir;
        const float p = arr[l + 1];
        for (;;) {
            do i++;
            while (arr[i] < p);
            do j--;
            while (arr[j] > p);
            if (j < i) break;
            std::swap(arr[i], arr[j]);
        }
        arr[l + 1] = arr[j];
        arr[j] = p;
        if (j >= k) ir = j - 1;
        if (j <= k) l = i;
    }
}

float NRselect(unsigned long k, unsigned long n, float arr[])
{
    unsigned long l = 0;
    unsigned long ir = n - 1;
    for (;;) {
        if (ir <= l + 1) {
            if (ir == l + 1 && arr[ir] < arr[l]) std::swap(arr[l], arr[ir]);
            return arr[k];
        }
        const unsigned long mid = (l + ir) >> 1;
        std::swap(arr[mid], arr[l + 1]);
        if (arr[l + 1] > arr[ir]) std::swap(arr[l + 1], arr[ir]);
        if (arr[l] > arr[ir]) std::swap(arr[l], arr[ir]);
        if (arr[l + 1] > arr[l]) std::swap(arr[l + 1], arr[l]);
        // arr[l + 1] <= arr[l] <= arr[ir]: the pivot is arr[l]; arr[l + 1]
        // and arr[ir] stop the scans. j never falls below l + 1 >= 1.
        unsigned long i = l + 1;
        unsigned long j = ir;
        const float p = arr[l];
        for (;;) {
            do i++;
            while (arr[i] < p);
            do j--;
            while (arr[j] > p);
            if (j < i) break;
            std::swap(arr[i], arr[j]);
        }
        arr[l] = arr[j];
        arr[j] = p;
        if (j >= k) ir = j - 1;
        if (j <= k) l = i;
    }
}

// ---------------------------------------------------------------------------
// Least-absolute-deviation fits of y = a + b x, in single precision. The
// constants 3.0, 1.6 and 0.01 and the 0.5 of medfit's bisection are doubles:
// each product with them is formed in double precision and rounded to a float
// before it is used. The 0.5 of ladfit's bisection and of the median means is
// a float. The residual threshold 1.0e-7 is a double.

int ndatat = 0;
float *xt = nullptr;
float *yt = nullptr;
float aa = 0.0f;
float abdevt = 0.0f;

namespace {

constexpr double dResidual_Threshold = 1.0e-7;

// Adds +x or -x to sum by the sign of the relative residual of one point
// (absolute residual when y is 0; a y that is not a number is not 0).
// Residuals of 1.0e-7 or less, and those that are not a number, add nothing.
void add_residual(float y, float x, float d, float *sum)
{
    if (y != 0.0f) d = d / std::fabs(y);
    if (static_cast<double>(std::fabs(d)) > dResidual_Threshold) {
        if (d >= 0.0f)
            *sum += x;
        else
            *sum -= x;
    }
}

// rofunc_qel's work: false, with *intercept and *abdev untouched, when the work
// array cannot be had.
bool rofunc_qel_sum(const float x[], const float y[], int ndata, float b, float *intercept, float *abdev, float *sum)
{
    if (ndata < 1) return false;
    float *arr = static_cast<float *>(std::malloc(static_cast<std::size_t>(ndata) * sizeof(float)));
    if (arr == nullptr) return false;

    const unsigned long n = static_cast<unsigned long>(ndata);
    for (int j = 0; j < ndata; j++) arr[j] = y[j] - b * x[j];
    if (ndata & 1) {
        *intercept = NRselect(static_cast<unsigned long>((ndata + 1) >> 1) - 1, n, arr);
    } else {
        const unsigned long j = static_cast<unsigned long>(ndata >> 1);
        const float s = NRselect(j - 1, n, arr);
        *intercept = 0.5f * (NRselect(j, n, arr) + s);
    }

    float fAbdev = 0.0f;
    float fSum = 0.0f;
    for (int j = 0; j < ndata; j++) {
        const float d = y[j] - (b * x[j] + *intercept);
        fAbdev += std::fabs(d);
        add_residual(y[j], x[j], d, &fSum);
    }
    *abdev = fAbdev;
    std::free(arr);
    *sum = fSum;
    return true;
}

// ladfit's residual function: ends the process when rofunc_qel would return
// -1.0 for want of memory, since that value cannot be told from a sum and a
// fit fed with it never finds its change of sign.
float ladfit_rofunc(const float x[], const float y[], int ndata, float b, float *intercept, float *abdev)
{
    float sum = 0.0f;
    if (!rofunc_qel_sum(x, y, ndata, b, intercept, abdev, &sum)) nrerror("allocation failure in rofunc_qel()");
    return sum;
}

}  // namespace

float rofunc(float b)
{
    float *arr = vector(1, ndatat);
    const unsigned long n = static_cast<unsigned long>(ndatat);
    for (int j = 1; j <= ndatat; j++) arr[j] = yt[j] - b * xt[j];
    if (ndatat & 1) {
        aa = select_nr(static_cast<unsigned long>((ndatat + 1) >> 1), n, arr);
    } else {
        const unsigned long j = static_cast<unsigned long>(ndatat >> 1);
        const float s = select_nr(j, n, arr);
        aa = 0.5f * (select_nr(j + 1, n, arr) + s);
    }

    abdevt = 0.0f;
    float sum = 0.0f;
    for (int j = 1; j <= ndatat; j++) {
        const float d = yt[j] - (b * xt[j] + aa);
        abdevt += std::fabs(d);
        add_residual(yt[j], xt[j], d, &sum);
    }
    free_vector(arr, 1, ndatat);
    return sum;
}

float rofunc_qel(const float x[], const float y[], int ndata, float b, float *intercept, float *abdev)
{
    float sum = 0.0f;
    if (!rofunc_qel_sum(x, y, ndata, b, intercept, abdev, &sum)) return -1.0f;
    return sum;
}

void medfit(float x[], float y[], int ndata, float *a, float *b, float *abdev)
{
    ndatat = ndata;
    xt = x;
    yt = y;

    float sx = 0.0f, sy = 0.0f, sxy = 0.0f, sxx = 0.0f;
    for (int j = 1; j <= ndata; j++) {
        sx += x[j];
        sy += y[j];
        sxy += x[j] * y[j];
        sxx += x[j] * x[j];
    }
    // Least-squares start and the standard error of its slope.
    const float del = static_cast<float>(ndata) * sxx - sx * sx;
    aa = (sxx * sy - sx * sxy) / del;
    float bb = (static_cast<float>(ndata) * sxy - sx * sy) / del;
    float chisq = 0.0f;
    for (int j = 1; j <= ndata; j++) {
        const float temp = y[j] - (bb * x[j] + aa);
        chisq += temp * temp;
    }
    float sigb = std::sqrt(chisq / del);

    float b1 = bb;
    float f1 = rofunc(b1);
    if (sigb > 0.0f) {
        const float step = std::fabs(static_cast<float>(3.0 * sigb));
        float b2 = f1 >= 0.0f ? bb + step : bb - step;
        float f2 = rofunc(b2);
        if (b2 != b1) {
            // Bracket the change of sign with growing steps.
            while (f1 * f2 > 0.0f) {
                bb = b2 + static_cast<float>(1.6 * (b2 - b1));
                b1 = b2;
                f1 = f2;
                b2 = bb;
                f2 = rofunc(b2);
            }
            // Narrow it by bisection to a hundredth of the standard error.
            sigb = static_cast<float>(0.01 * sigb);
            while (std::fabs(b2 - b1) > sigb) {
                bb = b1 + static_cast<float>(0.5 * (b2 - b1));
                if (bb == b1 || bb == b2) break;
                const float f = rofunc(bb);
                if (f * f1 >= 0.0f) {
                    f1 = f;
                    b1 = bb;
                } else {
                    f2 = f;
                    b2 = bb;
                }
            }
        }
    }
    *a = aa;
    *b = bb;
    *abdev = abdevt / static_cast<float>(ndata);
}

void ladfit(const float x[], const float y[], int ndata, float *a, float *b, float *absdev)
{
    float sx = 0.0f, sy = 0.0f, sxy = 0.0f, sxx = 0.0f;
    for (int j = 0; j < ndata; j++) {
        sx += x[j];
        sy += y[j];
        sxy += x[j] * y[j];
        sxx += x[j] * x[j];
    }
    const float del = static_cast<float>(ndata) * sxx - sx * sx;
    float intercept = (sxx * sy - sx * sxy) / del;
    float bb = (static_cast<float>(ndata) * sxy - sx * sy) / del;
    float chisq = 0.0f;
    for (int j = 0; j < ndata; j++) {
        const float temp = y[j] - (bb * x[j] + intercept);
        chisq += temp * temp;
    }
    float sigb = std::sqrt(chisq / del);

    float abdev = 0.0f;
    float b1 = bb;
    float f1 = ladfit_rofunc(x, y, ndata, b1, &intercept, &abdev);
    if (f1 == 0.0f) {
        *a = intercept;
        *b = b1;
        *absdev = abdev / static_cast<float>(ndata);
        return;
    }
    const float step = std::fabs(static_cast<float>(3.0 * sigb));
    float b2 = f1 >= 0.0f ? bb + step : bb - step;
    float f2 = ladfit_rofunc(x, y, ndata, b2, &intercept, &abdev);
    if (b2 != b1) {
        // Bracket the change of sign with steps equal to the first.
        while (f1 * f2 > 0.0f) {
            bb = 2.0f * b2 - b1;
            b1 = b2;
            f1 = f2;
            b2 = bb;
            f2 = ladfit_rofunc(x, y, ndata, b2, &intercept, &abdev);
        }
        sigb = static_cast<float>(0.01 * sigb);
        while (std::fabs(b2 - b1) > sigb) {
            bb = 0.5f * (b1 + b2);
            if (bb == b1 || bb == b2) break;
            const float f = ladfit_rofunc(x, y, ndata, bb, &intercept, &abdev);
            if (f * f1 >= 0.0f) {
                f1 = f;
                b1 = bb;
            } else {
                f2 = f;
                b2 = bb;
            }
            if (f == 0.0f) break;
        }
    }
    *a = intercept;
    *b = bb;
    *absdev = abdev / static_cast<float>(ndata);
}

bool name_is_safe_file_part(const std::string &sName)
{
    // A control character (a newline, a tab, DEL, or NUL, which would cut
    // the path short) would break the console lines and listings that show
    // the name; bytes from 0x80 up (UTF-8) are kept.
    const auto IsControl = [](char c) {
        const auto iByte = static_cast<unsigned char>(c);
        return iByte < 0x20 || iByte == 0x7F;
    };
    return sName != "." && sName != ".." && sName.find('/') == std::string::npos &&
           std::none_of(sName.begin(), sName.end(), IsControl);
}

std::size_t sample_count(int iCount, std::size_t iHeld)
{
    if (iCount <= 0) return 0;
    const auto iClaimed = static_cast<std::size_t>(iCount);
    return iClaimed < iHeld ? iClaimed : iHeld;
}
