// Offset-indexed arrays and the numerical error exit.
//
// Every allocator returns a pointer p placed so that p[lower bound] is the
// second element of a heap block whose first element is a spare one (p[nl - 1]
// for a vector), never read or written. Elements are not initialised. A
// matrix is two blocks (row pointers, then all rows one after another in row
// order), a three-dimensional array three (row pointers, column pointers,
// data), each with its own spare element. The caller owns the result and
// gives it back to the free_ routine named after its allocator, with the
// bounds it was allocated with (only the lower ones are read).
//
// A failed allocation never returns: it ends the process through nrerror with
// the allocator's failure text. None of the routines keeps state.
#pragma once

// Writes "Numerical Recipes run-time error...", error_text and
// "...now exiting to system..." as three lines on standard error and ends the
// process with exit status 1 (a normal exit: exit handlers run, streams are
// flushed).
[[noreturn]] void nrerror(const char *error_text);

// Vectors over nl..nh: one block of nh - nl + 2 elements.
float *vector(long nl, long nh);
int *ivector(long nl, long nh);
unsigned char *cvector(long nl, long nh);
unsigned long *lvector(long nl, long nh);
double *dvector(long nl, long nh);

// Matrices over rows nrl..nrh, columns ncl..nch: nrow + 1 row pointers and
// nrow * ncol + 1 elements; the element after m[i][nch] is m[i + 1][ncl].
// dmatrix and imatrix report their failures with the texts naming matrix().
float **matrix(long nrl, long nrh, long ncl, long nch);
double **dmatrix(long nrl, long nrh, long ncl, long nch);
int **imatrix(long nrl, long nrh, long ncl, long nch);

// View of rows oldrl..oldrh of a, from column oldcl on, re-indexed so that
// row oldrl is row newrl and column oldcl is column newcl. Owns only its
// row-pointer block; storing through it changes a. oldch is not read.
float **submatrix(float **a, long oldrl, long oldrh, long oldcl, long oldch, long newrl, long newcl);

// View of the flat array a[0 .. nrow * ncol - 1], taken in row order, as
// m[nrl..nrh][ncl..nch]. Owns only its row-pointer block.
float **convert_matrix(float *a, long nrl, long nrh, long ncl, long nch);

// Three-dimensional array t[nrl..nrh][ncl..nch][ndl..ndh] of floats, the data
// running in (i, j, k) order without gaps.
float ***f3tensor(long nrl, long nrh, long ncl, long nch, long ndl, long ndh);

void free_vector(float *v, long nl, long nh);
void free_ivector(int *v, long nl, long nh);
void free_cvector(unsigned char *v, long nl, long nh);
void free_lvector(unsigned long *v, long nl, long nh);
void free_dvector(double *v, long nl, long nh);
// Release the data block, then the row-pointer block.
void free_matrix(float **m, long nrl, long nrh, long ncl, long nch);
void free_dmatrix(double **m, long nrl, long nrh, long ncl, long nch);
void free_imatrix(int **m, long nrl, long nrh, long ncl, long nch);
// Release the view's row-pointer block only; the viewed storage stays.
void free_submatrix(float **b, long nrl, long nrh, long ncl, long nch);
void free_convert_matrix(float **b, long nrl, long nrh, long ncl, long nch);
// Releases the data, the column-pointer and the row-pointer block, in order.
void free_f3tensor(float ***t, long nrl, long nrh, long ncl, long nch, long ndl, long ndh);
