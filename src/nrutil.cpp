// Offset-indexed arrays and the numerical error exit.
//
// The blocks come from malloc and go back through free: the pointers handed
// out are moved by the lower bounds, so the usual owning containers cannot
// hold them.
#include "nrutil.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>

namespace {

// Bytes of a block of `count` elements of `size` bytes, or 0 when the count
// is below one or the size does not fit: such a block cannot be had, and the
// caller reports it like an exhausted heap instead of asking malloc for a
// wrapped-around size.
std::size_t block_bytes(long count, std::size_t size)
{
    if (count < 1) return 0;
    std::size_t bytes = 0;
    if (__builtin_mul_overflow(static_cast<unsigned long>(count), size, &bytes)) return 0;
    return bytes;
}

// Number of elements in a block over lo..hi plus the spare one (hi - lo + 2),
// or 0 when that overflows a long.
long spare_count(long lo, long hi)
{
    long diff = 0;
    long count = 0;
    if (__builtin_sub_overflow(hi, lo, &diff) || __builtin_add_overflow(diff, 2L, &count)) return 0;
    return count;
}

// Product of the usable extents plus the spare element, or 0 on overflow or
// a negative extent.
long spare_product(long a, long b, long c = 1)
{
    if (a < 0 || b < 0 || c < 0) return 0;
    long ab = 0;
    long abc = 0;
    long count = 0;
    if (__builtin_mul_overflow(a, b, &ab) || __builtin_mul_overflow(ab, c, &abc) ||
        __builtin_add_overflow(abc, 1L, &count))
        return 0;
    return count;
}

// Elements of a pointer block over a x b usable pointers plus the spare one.
// An empty range still gets one usable slot, because the allocators store the
// start of the next block in the first row (or column) pointer and the free
// routines read it back.
long pointer_count(long a, long b = 1)
{
    const long count = spare_product(a, b);
    return count == 1 ? 2 : count;
}

// One block of `count` elements of T; nrerror with `text` when none is given.
template <typename T>
T *block(long count, const char *text)
{
    const std::size_t bytes = block_bytes(count, sizeof(T));
    void *start = bytes == 0 ? nullptr : std::malloc(bytes);
    if (start == nullptr) nrerror(text);
    return static_cast<T *>(start);
}

// Vector over nl..nh: the block's start moved by 1 - nl elements.
template <typename T>
T *offset_vector(long nl, long nh, const char *text)
{
    T *start = block<T>(spare_count(nl, nh), text);
    return start + 1 - nl;
}

// Matrix over nrl..nrh, ncl..nch with the two failure texts of matrix().
template <typename T>
T **offset_matrix(long nrl, long nrh, long ncl, long nch)
{
    const long nrow = nrh - nrl + 1;
    const long ncol = nch - ncl + 1;
    T **m = block<T *>(pointer_count(nrow), "allocation failure 1 in matrix()");
    m += 1 - nrl;
    m[nrl] = block<T>(spare_product(nrow, ncol), "allocation failure 2 in matrix()");
    m[nrl] += 1 - ncl;
    for (long i = nrl + 1; i <= nrh; i++) m[i] = m[i - 1] + ncol;
    return m;
}

template <typename T>
void free_offset_matrix(T **m, long nrl, long ncl)
{
    std::free(m[nrl] + ncl - 1);
    std::free(m + nrl - 1);
}

}  // namespace

void nrerror(const char *error_text)
{
    std::fprintf(stderr, "Numerical Recipes run-time error...\n");
    std::fprintf(stderr, "%s\n", error_text);
    std::fprintf(stderr, "...now exiting to system...\n");
    std::exit(1);
}

float *vector(long nl, long nh)
{
    return offset_vector<float>(nl, nh, "allocation failure in vector()");
}

int *ivector(long nl, long nh)
{
    return offset_vector<int>(nl, nh, "allocation failure in ivector()");
}

unsigned char *cvector(long nl, long nh)
{
    return offset_vector<unsigned char>(nl, nh, "allocation failure in cvector()");
}

unsigned long *lvector(long nl, long nh)
{
    return offset_vector<unsigned long>(nl, nh, "allocation failure in lvector()");
}

double *dvector(long nl, long nh)
{
    return offset_vector<double>(nl, nh, "allocation failure in dvector()");
}

float **matrix(long nrl, long nrh, long ncl, long nch)
{
    return offset_matrix<float>(nrl, nrh, ncl, nch);
}

double **dmatrix(long nrl, long nrh, long ncl, long nch)
{
    return offset_matrix<double>(nrl, nrh, ncl, nch);
}

int **imatrix(long nrl, long nrh, long ncl, long nch)
{
    return offset_matrix<int>(nrl, nrh, ncl, nch);
}

float **submatrix(float **a, long oldrl, long oldrh, long oldcl, long /*oldch*/, long newrl, long newcl)
{
    const long nrow = oldrh - oldrl + 1;
    const long ncol = oldcl - newcl;
    float **m = block<float *>(spare_product(nrow, 1), "allocation failure in submatrix()");
    m += 1 - newrl;
    for (long i = oldrl, j = newrl; i <= oldrh; i++, j++) m[j] = a[i] + ncol;
    return m;
}

float **convert_matrix(float *a, long nrl, long nrh, long ncl, long nch)
{
    const long nrow = nrh - nrl + 1;
    const long ncol = nch - ncl + 1;
    float **m = block<float *>(pointer_count(nrow), "allocation failure in convert_matrix()");
    m += 1 - nrl;
    m[nrl] = a - ncl;
    for (long i = 1, j = nrl + 1; i < nrow; i++, j++) m[j] = m[j - 1] + ncol;
    return m;
}

float ***f3tensor(long nrl, long nrh, long ncl, long nch, long ndl, long ndh)
{
    const long nrow = nrh - nrl + 1;
    const long ncol = nch - ncl + 1;
    const long ndep = ndh - ndl + 1;
    float ***t = block<float **>(pointer_count(nrow), "allocation failure 1 in f3tensor()");
    t += 1 - nrl;
    // The column pointers of the first row are set even when there are no
    // rows, so the block holds at least one row of them.
    t[nrl] = block<float *>(pointer_count(nrow > 0 ? nrow : 1, ncol), "allocation failure 2 in f3tensor()");
    t[nrl] += 1 - ncl;
    t[nrl][ncl] = block<float>(spare_product(nrow, ncol, ndep), "allocation failure 3 in f3tensor()");
    t[nrl][ncl] += 1 - ndl;
    for (long j = ncl + 1; j <= nch; j++) t[nrl][j] = t[nrl][j - 1] + ndep;
    for (long i = nrl + 1; i <= nrh; i++) {
        t[i] = t[i - 1] + ncol;
        t[i][ncl] = t[i - 1][ncl] + ncol * ndep;
        for (long j = ncl + 1; j <= nch; j++) t[i][j] = t[i][j - 1] + ndep;
    }
    return t;
}

void free_vector(float *v, long nl, long /*nh*/)
{
    std::free(v + nl - 1);
}

void free_ivector(int *v, long nl, long /*nh*/)
{
    std::free(v + nl - 1);
}

void free_cvector(unsigned char *v, long nl, long /*nh*/)
{
    std::free(v + nl - 1);
}

void free_lvector(unsigned long *v, long nl, long /*nh*/)
{
    std::free(v + nl - 1);
}

void free_dvector(double *v, long nl, long /*nh*/)
{
    std::free(v + nl - 1);
}

void free_matrix(float **m, long nrl, long /*nrh*/, long ncl, long /*nch*/)
{
    free_offset_matrix(m, nrl, ncl);
}

void free_dmatrix(double **m, long nrl, long /*nrh*/, long ncl, long /*nch*/)
{
    free_offset_matrix(m, nrl, ncl);
}

void free_imatrix(int **m, long nrl, long /*nrh*/, long ncl, long /*nch*/)
{
    free_offset_matrix(m, nrl, ncl);
}

void free_submatrix(float **b, long nrl, long /*nrh*/, long /*ncl*/, long /*nch*/)
{
    std::free(b + nrl - 1);
}

void free_convert_matrix(float **b, long nrl, long /*nrh*/, long /*ncl*/, long /*nch*/)
{
    std::free(b + nrl - 1);
}

void free_f3tensor(float ***t, long nrl, long /*nrh*/, long ncl, long /*nch*/, long ndl, long /*ndh*/)
{
    std::free(t[nrl][ncl] + ndl - 1);
    std::free(t[nrl] + ncl - 1);
    std::free(t + nrl - 1);
}
