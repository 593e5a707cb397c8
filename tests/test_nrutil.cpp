// Offset-indexed arrays and the numerical error exit.
#include "nrutil.h"

#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
// Let a request the heap cannot meet return null, as the C library does, so
// the allocators' failure path runs under the sanitizer too.
extern "C" const char *__asan_default_options()
{
    return "allocator_may_return_null=1";
}
#endif

namespace {

// Set in a child run of this program under the C library's checking
// allocator (see nrutil_blocks below), which, like the address sanitizer,
// keeps the requested size of every block.
const char *const pcExact_Env = "SELA_NRUTIL_EXACT_BLOCKS";

bool ExactSizes()
{
#if defined(__SANITIZE_ADDRESS__)
    return true;
#else
    return std::getenv(pcExact_Env) != nullptr;
#endif
}

// Checks that `start` is the start of a heap block of `bytes` bytes: exactly
// where the allocator keeps the requested size (the address sanitizer, the
// checking allocator), else at least that many (the plain allocator rounds
// every request up to 24 bytes or more, so small blocks show no shortfall).
void ExpectBlock(const void *start, std::size_t bytes)
{
    const std::size_t usable = malloc_usable_size(const_cast<void *>(start));
    if (ExactSizes())
        EXPECT_EQ(usable, bytes);
    else
        EXPECT_GE(usable, bytes);
}

// Everything a child process wrote and how it ended.
struct ChildResult {
    std::string sOut;
    std::string sErr;
    int iStatus = -1;
};

std::string ReadAll(std::FILE *pFile)
{
    std::string sText;
    std::rewind(pFile);
    for (int c; (c = std::fgetc(pFile)) != EOF;) sText.push_back(static_cast<char>(c));
    std::fclose(pFile);
    return sText;
}

// Waits for the child pid (again after a signal): false when waitpid fails.
bool WaitFor(pid_t pid, int *piStatus)
{
    pid_t iWaited = -1;
    do {
        iWaited = waitpid(pid, piStatus, 0);
    } while (iWaited < 0 && errno == EINTR);
    return iWaited == pid;
}

// Runs `body` in a child process whose standard output and error go to files.
ChildResult RunChild(const std::function<void()> &body)
{
    std::FILE *pOut = std::tmpfile();
    std::FILE *pErr = std::tmpfile();
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fileno(pOut), STDOUT_FILENO);
        dup2(fileno(pErr), STDERR_FILENO);
        body();
        std::_Exit(99);
    }
    ChildResult result;
    if (pid < 0) ADD_FAILURE() << "fork failed";
    if (pid > 0 && !WaitFor(pid, &result.iStatus)) ADD_FAILURE() << "waitpid failed";
    result.sOut = ReadAll(pOut);
    result.sErr = ReadAll(pErr);
    return result;
}

// Escapes a literal text for a death-test regular expression.
std::string Literal(const std::string &sText)
{
    std::string sPattern;
    for (const char c : sText) {
        if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) sPattern.push_back('\\');
        sPattern.push_back(c);
    }
    return sPattern;
}

// Start of the expected lines: under the address sanitizer a refused request
// prints its own warning line first.
#if defined(__SANITIZE_ADDRESS__)
const char *const pcStart = "(^|\n)";
#else
const char *const pcStart = "^";
#endif

std::string ThreeLines(const std::string &sText)
{
    // Appended rather than prefixed: "text" + std::string&& trips a false
    // -Werror=restrict in GCC 12's libstdc++ at -O3.
    std::string sPattern = pcStart;
    sPattern += Literal("Numerical Recipes run-time error...\n" + sText + "\n...now exiting to system...\n");
    sPattern += "$";
    return sPattern;
}

constexpr long lHuge = 1L << 50;  // more elements than any address space holds

}  // namespace

TEST(nrerror, WritesThreeLinesToStandardErrorAndExitsWithOne)
{
    const ChildResult result = RunChild([] { nrerror("x"); });
    ASSERT_TRUE(WIFEXITED(result.iStatus));
    EXPECT_EQ(WEXITSTATUS(result.iStatus), 1);
    EXPECT_EQ(result.sErr, "Numerical Recipes run-time error...\nx\n...now exiting to system...\n");
    EXPECT_EQ(result.sOut, "");
}

TEST(nrerror, ExitsNormallySoPendingOutputIsFlushed)
{
    const ChildResult result = RunChild([] {
        std::printf("pending");  // buffered: stdout is a file here
        nrerror("y");
    });
    ASSERT_TRUE(WIFEXITED(result.iStatus));
    EXPECT_EQ(WEXITSTATUS(result.iStatus), 1);
    EXPECT_EQ(result.sOut, "pending");
}

struct VectorCase {
    long nl;
    long nh;
};

inline void PrintTo(const VectorCase &c, std::ostream *os) { *os << "nl " << c.nl << ", nh " << c.nh; }

class vector_bounds : public testing::TestWithParam<VectorCase> {};

TEST_P(vector_bounds, OneBlockWithSpareElementInFront)
{
    const long nl = GetParam().nl;
    const long nh = GetParam().nh;
    const std::size_t count = static_cast<std::size_t>(nh - nl + 2);

    float *v = vector(nl, nh);
    ExpectBlock(v + nl - 1, count * sizeof(float));
    for (long i = nl; i <= nh; i++) v[i] = static_cast<float>(i);
    for (long i = nl; i <= nh; i++) EXPECT_EQ(v[i], static_cast<float>(i));
    free_vector(v, nl, nh);

    int *iv = ivector(nl, nh);
    ExpectBlock(iv + nl - 1, count * sizeof(int));
    free_ivector(iv, nl, nh);
    unsigned char *cv = cvector(nl, nh);
    ExpectBlock(cv + nl - 1, count * sizeof(unsigned char));
    free_cvector(cv, nl, nh);
    unsigned long *lv = lvector(nl, nh);
    ExpectBlock(lv + nl - 1, count * sizeof(unsigned long));
    free_lvector(lv, nl, nh);
    double *dv = dvector(nl, nh);
    ExpectBlock(dv + nl - 1, count * sizeof(double));
    free_dvector(dv, nl, nh);
}

INSTANTIATE_TEST_SUITE_P(Bounds, vector_bounds,
                         testing::Values(VectorCase{1, 3}, VectorCase{0, 9}, VectorCase{1, 0}, VectorCase{-2, 2},
                                         VectorCase{5, 7}));

TEST(matrix, RowsFollowOneAnotherInOneDataBlock)
{
    float **m = matrix(1, 2, 1, 3);
    ExpectBlock(m, 3 * sizeof(float *));
    ExpectBlock(m[1], 7 * sizeof(float));
    EXPECT_EQ(&m[2][1], &m[1][3] + 1);
    for (long i = 1; i <= 2; i++)
        for (long j = 1; j <= 3; j++) m[i][j] = static_cast<float>(10 * i + j);
    EXPECT_EQ(m[1][1] + 1, m[1][2]);
    EXPECT_EQ(m[2][3], 23.0f);
    free_matrix(m, 1, 2, 1, 3);
}

TEST(matrix, OtherLowerBoundsAndElementTypes)
{
    double **d = dmatrix(0, 2, -1, 1);
    ExpectBlock(d - 1, 4 * sizeof(double *));
    ExpectBlock(d[0] - 2, 10 * sizeof(double));
    EXPECT_EQ(&d[1][-1], &d[0][1] + 1);
    EXPECT_EQ(&d[2][1], &d[0][-1] + 8);
    free_dmatrix(d, 0, 2, -1, 1);

    int **im = imatrix(3, 4, 2, 2);
    ExpectBlock(im + 2, 3 * sizeof(int *));
    ExpectBlock(im[3] + 1, 3 * sizeof(int));
    EXPECT_EQ(&im[4][2], &im[3][2] + 1);
    free_imatrix(im, 3, 4, 2, 2);
}

// Without rows the first row pointer is still stored (free_matrix reads it
// back), so the pointer block keeps a slot for it; the data block holds the
// spare element only.
TEST(matrix, WithoutRowsOrColumnsCanBeAllocatedAndFreed)
{
    float **m = matrix(1, 0, 1, 3);
    ExpectBlock(m, 2 * sizeof(float *));
    ExpectBlock(m[1], 1 * sizeof(float));
    free_matrix(m, 1, 0, 1, 3);
    float **n = matrix(1, 2, 1, 0);
    ExpectBlock(n, 3 * sizeof(float *));
    ExpectBlock(n[1] - 0, 1 * sizeof(float));
    EXPECT_EQ(n[1], n[2]);
    free_matrix(n, 1, 2, 1, 0);
}

TEST(convert_matrix, ShowsFlatArrayInRowOrder)
{
    float a[6] = {0, 1, 2, 3, 4, 5};
    float **m = convert_matrix(a, 1, 2, 1, 3);
    ExpectBlock(m, 3 * sizeof(float *));
    EXPECT_EQ(&m[1][1], &a[0]);
    EXPECT_EQ(&m[2][1], &a[3]);
    EXPECT_EQ(&m[2][3], &a[5]);
    free_convert_matrix(m, 1, 2, 1, 3);
    EXPECT_EQ(a[5], 5.0f);

    float **z = convert_matrix(a, 0, 1, 0, 2);
    EXPECT_EQ(&z[1][2], &a[5]);
    free_convert_matrix(z, 0, 1, 0, 2);
}

TEST(submatrix, IsAViewThatLeavesTheMatrixIntact)
{
    float **a = matrix(1, 4, 1, 4);
    for (long i = 1; i <= 4; i++)
        for (long j = 1; j <= 4; j++) a[i][j] = static_cast<float>(10 * i + j);

    float **s = submatrix(a, 2, 3, 2, 3, 1, 1);
    ExpectBlock(s, 3 * sizeof(float *));
    EXPECT_EQ(&s[1][1], &a[2][2]);
    EXPECT_EQ(&s[2][2], &a[3][3]);
    s[2][1] = -1.0f;
    EXPECT_EQ(a[3][2], -1.0f);
    free_submatrix(s, 1, 2, 1, 2);

    EXPECT_EQ(a[2][2], 22.0f);
    EXPECT_EQ(a[4][4], 44.0f);
    free_matrix(a, 1, 4, 1, 4);
}

TEST(f3tensor, ThreeBlocksWithDataInIndexOrder)
{
    float ***t = f3tensor(1, 2, 1, 3, 1, 4);
    ExpectBlock(t, 3 * sizeof(float **));
    ExpectBlock(t[1], 7 * sizeof(float *));
    ExpectBlock(t[1][1], 25 * sizeof(float));
    EXPECT_EQ(&t[1][2][1], &t[1][1][4] + 1);
    EXPECT_EQ(&t[2][1][1], &t[1][3][4] + 1);
    const float *pBase = &t[1][1][1];
    long idx = 0;
    for (long i = 1; i <= 2; i++)
        for (long j = 1; j <= 3; j++)
            for (long k = 1; k <= 4; k++) EXPECT_EQ(&t[i][j][k], pBase + idx++) << i << j << k;
    free_f3tensor(t, 1, 2, 1, 3, 1, 4);

    float ***u = f3tensor(0, 1, 1, 0, -1, 0);  // no columns
    free_f3tensor(u, 0, 1, 1, 0, -1, 0);
}

// Without rows the first row's column pointers are still set, one per
// column: their block must hold them.
TEST(f3tensor, WithoutRowsHoldsTheFirstRowsColumnPointers)
{
    float ***t = f3tensor(1, 0, 1, 5, 1, 2);
    ExpectBlock(t[1], 6 * sizeof(float *));
    for (long j = 2; j <= 5; j++) EXPECT_EQ(t[1][j], t[1][j - 1] + 2) << j;
    free_f3tensor(t, 1, 0, 1, 5, 1, 2);
}

struct FailureCase {
    const char *pcName;
    std::function<void()> allocate;
    const char *pcText;
};

void PrintTo(const FailureCase &c, std::ostream *os)
{
    *os << c.pcName;
}

class allocation_failure : public testing::TestWithParam<FailureCase> {};

TEST_P(allocation_failure, EndsThroughNrerrorWithItsText)
{
    EXPECT_EXIT(GetParam().allocate(), testing::ExitedWithCode(1), ThreeLines(GetParam().pcText));
}

INSTANTIATE_TEST_SUITE_P(
    Allocators, allocation_failure,
    testing::Values(
        FailureCase{"vector", [] { vector(1, lHuge); }, "allocation failure in vector()"},
        FailureCase{"ivector", [] { ivector(1, lHuge); }, "allocation failure in ivector()"},
        FailureCase{"cvector", [] { cvector(1, lHuge * 8); }, "allocation failure in cvector()"},
        FailureCase{"lvector", [] { lvector(1, lHuge); }, "allocation failure in lvector()"},
        FailureCase{"dvector", [] { dvector(1, lHuge); }, "allocation failure in dvector()"},
        FailureCase{"matrix_rows", [] { matrix(1, lHuge, 1, 1); }, "allocation failure 1 in matrix()"},
        FailureCase{"matrix_data", [] { matrix(1, 1, 1, lHuge); }, "allocation failure 2 in matrix()"},
        FailureCase{"dmatrix_data", [] { dmatrix(1, 2, 1, lHuge); }, "allocation failure 2 in matrix()"},
        FailureCase{"imatrix_rows", [] { imatrix(1, lHuge, 1, 1); }, "allocation failure 1 in matrix()"},
        FailureCase{"submatrix", [] { submatrix(nullptr, 1, lHuge, 1, 1, 1, 1); },
                    "allocation failure in submatrix()"},
        FailureCase{"convert_matrix", [] { convert_matrix(nullptr, 1, lHuge, 1, 1); },
                    "allocation failure in convert_matrix()"},
        FailureCase{"f3tensor_rows", [] { f3tensor(1, lHuge, 1, 1, 1, 1); }, "allocation failure 1 in f3tensor()"},
        FailureCase{"f3tensor_columns", [] { f3tensor(1, 1, 1, lHuge, 1, 1); },
                    "allocation failure 2 in f3tensor()"},
        FailureCase{"f3tensor_data", [] { f3tensor(1, 2, 1, 2, 1, lHuge); }, "allocation failure 3 in f3tensor()"},
        // Sizes that would wrap around and bounds below an empty range are
        // refused like an exhausted heap, never handed to malloc.
        FailureCase{"vector_wrapping", [] { vector(1, (1L << 62) + 3); }, "allocation failure in vector()"},
        FailureCase{"vector_reversed", [] { vector(5, 3); }, "allocation failure in vector()"},
        FailureCase{"matrix_negative_rows", [] { matrix(5, 3, 1, 1); }, "allocation failure 1 in matrix()"},
        FailureCase{"matrix_wrapping_product", [] { matrix(1, 4, 1, 1L << 62); },
                    "allocation failure 2 in matrix()"}),
    [](const testing::TestParamInfo<FailureCase> &info) { return std::string(info.param.pcName); });

// The block checks above, run again in a child of this program under the C
// library's checking allocator: it keeps every block at its requested size
// (so ExpectBlock compares exactly, as under the address sanitizer) and ends
// the process when a write past a block's end reaches free(). Without it a
// block one element short of what an allocator stores into it goes unseen
// outside the sanitizer build.
TEST(nrutil_blocks, ExactSizesUnderTheCheckingAllocator)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer checks the block sizes itself";
#else
    if (std::getenv(pcExact_Env) != nullptr) {
        // The child run: the checking allocator must be in place, or the
        // exact comparisons would meet rounded sizes.
        void *p = std::malloc(1);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(malloc_usable_size(p), 1u);
        std::free(p);
        return;
    }
    const std::string sFilter =
        "--gtest_filter=nrutil_blocks.ExactSizesUnderTheCheckingAllocator:Bounds/vector_bounds.*:matrix.*:"
        "convert_matrix.*:submatrix.*:f3tensor.*";
    std::FILE *pOut = std::tmpfile();
    ASSERT_NE(pOut, nullptr);
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fileno(pOut), STDOUT_FILENO);
        dup2(fileno(pOut), STDERR_FILENO);
        setenv("LD_PRELOAD", "libc_malloc_debug.so.0", 1);
        setenv("GLIBC_TUNABLES", "glibc.malloc.check=3", 1);
        setenv(pcExact_Env, "1", 1);
        execl("/proc/self/exe", "test_nrutil", sFilter.c_str(), static_cast<char *>(nullptr));
        std::_Exit(98);
    }
    int iStatus = -1;
    ASSERT_TRUE(pid > 0 && WaitFor(pid, &iStatus)) << "the child could not be started or waited for";
    const std::string sOut = ReadAll(pOut);
    if (sOut.find("libc_malloc_debug.so.0") != std::string::npos && sOut.find("cannot be preloaded") != std::string::npos)
        GTEST_SKIP() << "the C library has no checking allocator here";
    ASSERT_TRUE(WIFEXITED(iStatus)) << sOut;
    EXPECT_EQ(WEXITSTATUS(iStatus), 0) << sOut;
    EXPECT_NE(sOut.find("[       OK ] nrutil_blocks.ExactSizesUnderTheCheckingAllocator"), std::string::npos) << sOut;
    EXPECT_NE(sOut.find("[  PASSED  ]"), std::string::npos) << sOut;
    EXPECT_EQ(sOut.find("[  FAILED  ]"), std::string::npos) << sOut;
#endif
}
