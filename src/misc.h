// Two halves of one unit: the time texts and the order of file names (get_time,
// string_cmp, string_less, epoch_time_in_calendar), and the single-precision
// numerical routines of the lunar model (cubic spline, selection, the
// least-absolute-deviation fits medfit and ladfit with their residual
// functions).
#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>

// The current UTC time as "%Y-%m-%dT%H:%M:%SZ" (20 characters), in whole
// seconds: the fraction of the current second is dropped.
std::string get_time();

// qsort comparator over an array of text pointers: ina and inb each point to
// one element (a const char*). Compares byte by byte as unsigned values, as
// strcmp does; a prefix sorts first.
int string_cmp(const void *ina, const void *inb);

// The same byte order for std::sort over std::string lists.
bool string_less(const std::string &sA, const std::string &sB);

// Stores in *ppcCal_String the calendar text "YYYY-MM-DDThh:mm:ss" of `time`
// (seconds since 1970-01-01T00:00:00Z, negative before), to the nearest whole
// second. A second rounded up to 60 carries into minute, hour, day, month and
// year; the carry takes every year divisible by 4 as a leap year. A time that
// is not a finite number, or whose magnitude exceeds 1e15 s (about 31.7
// million years), gives an empty text: beyond it the integer date steps could
// overflow. Prints nothing and cannot fail.
void epoch_time_in_calendar(double time, std::string *ppcCal_String);

// printf into a new text, whole whatever its length; an output error gives an
// empty text.
__attribute__((format(printf, 1, 2))) std::string string_printf(const char *pcFormat, ...);

// The same with the arguments in args, which it uses up as vsnprintf does
// (the caller still ends them with va_end).
__attribute__((format(printf, 1, 0))) std::string string_vprintf(const char *pcFormat, std::va_list args);

// ---------------------------------------------------------------------------
// Single-precision numerical routines. They keep raw float arrays: spline,
// splint, select_nr, rofunc and medfit index theirs from 1 (element 0 is never
// touched), NRselect, rofunc_qel and ladfit from 0.

// Second derivatives y2[1..n] of the cubic spline through (x[i], y[i]),
// i = 1..n, x strictly increasing, n >= 2. yp1 and ypn are the first
// derivatives at x[1] and x[n]; one above 0.99e30 (compared in double
// precision) gives a natural end (second derivative 0). Equal neighbouring
// knots are not detected. A failed work allocation ends the process.
void spline(const float x[], const float y[], int n, float yp1, float ypn, float y2[]);

// Stores in *y the value at x of the spline set up by spline() on xa, ya and
// n (y2a its output); outside the table the end interval's cubic is
// continued. An interval of zero width under x ends the process through
// nrerror ("Bad xa input to routine splint").
void splint(const float xa[], const float ya[], const float y2a[], int n, float x, float *y);

// The k-th smallest of arr[1..n] (k from 1), reordering arr so that nothing
// before arr[k] is greater and nothing after it smaller. 1 <= k <= n.
float select_nr(unsigned long k, unsigned long n, float arr[]);

// The k-th smallest of arr[0..n - 1] (k from 0), with the same guarantee.
// 0 <= k <= n - 1.
float NRselect(unsigned long k, unsigned long n, float arr[]);

// State of the running 1-based fit: medfit sets ndatat, xt, yt and the
// least-squares intercept aa; rofunc then sets aa (median intercept) and
// abdevt (summed absolute deviation) on every evaluation. One fit at a time.
extern int ndatat;
extern float *xt;
extern float *yt;
extern float aa;
extern float abdevt;

// Residual sum of the running medfit for trial slope b: sum of x over points
// above the median-intercept line minus the sum over points below it
// (relative residuals of 1.0e-7 or less add nothing). A failed work
// allocation ends the process.
float rofunc(float b);

// The same over x[0..ndata - 1], y[0..ndata - 1]: stores the median intercept
// in *intercept and the summed absolute deviation in *abdev and returns the
// residual sum. Returns -1.0 when it cannot get its work array (also for
// ndata < 1), leaving *intercept and *abdev unchanged. (Its intercept is not
// the file-scope aa of the 1-based fit, hence the other name.)
float rofunc_qel(const float x[], const float y[], int ndata, float b, float *intercept, float *abdev);

// Least-absolute-deviation line y = a + b x through x[1..ndata], y[1..ndata]:
// intercept *a, slope *b, mean absolute deviation *abdev. Needs two points
// whose x differ. Not reentrant (uses the state above).
void medfit(float x[], float y[], int ndata, float *a, float *b, float *abdev);

// The same over x[0..ndata - 1], y[0..ndata - 1], reentrant. When the
// residual function cannot get its work array the process ends through
// nrerror ("allocation failure in rofunc_qel()"). With fewer than one point
// (ndata 0 or negative) there is no line to fit: the residual function gets
// no work array either, so the process ends the same way. One point, or
// points that share one x, give a least-squares start that divides by zero.
void ladfit(const float x[], const float y[], int ndata, float *a, float *b, float *absdev);

// Whether a satellite, instrument or channel name may become part of a file
// name without leading elsewhere: no '/', no control character (bytes 0x00
// to 0x1F and 0x7F: a NUL byte would cut the path short, a newline would
// split the lines that show the name), and not "." or "..". The length is
// not checked here (SELA_PERT_NAMES checks the file names a run forms).
bool name_is_safe_file_part(const std::string &sName);

// Number of samples that a record claiming iCount of them lets a reader take
// from arrays of iHeld values: the count, never below zero and never past the
// arrays.
std::size_t sample_count(int iCount, std::size_t iHeld);
