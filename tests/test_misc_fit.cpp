// Selection and least-absolute-deviation line fits in single precision.
#include "misc.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "SELA_ROLO_REF.h"

#if defined(__SANITIZE_ADDRESS__)
// A request above 64 MiB returns null under the sanitizer, as one beyond the
// address-space limit does in the plain build (see LimitHeap).
extern "C" const char *__asan_default_options()
{
    return "allocator_may_return_null=1:max_allocation_size_mb=64";
}
#endif

namespace {

// In a child process: lets the heap grow by at most 64 MiB from here on.
void LimitHeap()
{
#if !defined(__SANITIZE_ADDRESS__)
    std::ifstream status("/proc/self/status");
    long lVmKb = 0;
    for (std::string sLine; std::getline(status, sLine);)
        if (sLine.rfind("VmSize:", 0) == 0) lVmKb = std::atol(sLine.c_str() + 7);
    const rlim_t lLimit = static_cast<rlim_t>(lVmKb + 64 * 1024) * 1024;
    const struct rlimit stLimit = {lLimit, lLimit};
    if (setrlimit(RLIMIT_AS, &stLimit) != 0) std::_Exit(5);
#endif
}

// 1-based copy: element 0 is a sentinel.
std::vector<float> OneBased(const std::vector<float> &v)
{
    std::vector<float> w = {-777.0f};
    w.insert(w.end(), v.begin(), v.end());
    return w;
}

const std::vector<float> vFive = {5, 1, 4, 2, 3};

}  // namespace

// ---------------------------------------------------------------------------
// Selection

TEST(select_nr, ThirdOfFiveAndTheOrderItLeaves)
{
    std::vector<float> arr = OneBased(vFive);
    arr.push_back(-888.0f);  // sentinel after the end
    EXPECT_EQ(select_nr(3, 5, arr.data()), 3.0f);
    EXPECT_EQ(arr, (std::vector<float>{-777, 1, 2, 3, 4, 5, -888}));
}

TEST(NRselect, ThirdOfFiveAndTheOrderItLeaves)
{
    std::vector<float> arr = vFive;
    arr.push_back(-888.0f);
    EXPECT_EQ(NRselect(2, 5, arr.data()), 3.0f);
    EXPECT_EQ(arr, (std::vector<float>{1, 2, 3, 4, 5, -888}));
}

TEST(select_nr, OneAndTwoElements)
{
    float one[2] = {-777, 4};
    EXPECT_EQ(select_nr(1, 1, one), 4.0f);
    EXPECT_EQ(one[1], 4.0f);
    for (const unsigned long k : {1UL, 2UL}) {
        float two[3] = {-777, 9, 2};
        EXPECT_EQ(select_nr(k, 2, two), k == 1 ? 2.0f : 9.0f);
        EXPECT_EQ(two[1], 2.0f);
        EXPECT_EQ(two[2], 9.0f);
        EXPECT_EQ(two[0], -777.0f);
    }
}

TEST(NRselect, OneAndTwoElements)
{
    float one[1] = {4};
    EXPECT_EQ(NRselect(0, 1, one), 4.0f);
    for (const unsigned long k : {0UL, 1UL}) {
        float two[2] = {9, 2};
        EXPECT_EQ(NRselect(k, 2, two), k == 0 ? 2.0f : 9.0f);
        EXPECT_EQ(two[0], 2.0f);
        EXPECT_EQ(two[1], 9.0f);
    }
}

// Every k of many arrays, with repeated values: the k-th smallest, a
// partition around it, the same values, and nothing outside touched.
TEST(selection, PartitionsAroundTheKthSmallest)
{
    std::mt19937 gen(12345);
    for (int iTrial = 0; iTrial < 200; iTrial++) {
        const unsigned long n = 1 + gen() % 40;
        const int iRange = iTrial % 2 == 0 ? 5 : 1000;  // many ties, then few
        std::vector<float> vData(n);
        for (auto &f : vData) f = static_cast<float>(static_cast<int>(gen() % iRange) - iRange / 2);
        std::vector<float> vSorted = vData;
        std::sort(vSorted.begin(), vSorted.end());

        for (unsigned long k = 0; k < n; k++) {
            std::vector<float> w0 = vData;
            w0.push_back(-1.0e9f);
            const float f0 = NRselect(k, n, w0.data());
            EXPECT_EQ(f0, vSorted[k]);
            EXPECT_EQ(w0[k], f0);
            EXPECT_EQ(w0[n], -1.0e9f);
            for (unsigned long i = 0; i < k; i++) EXPECT_LE(w0[i], f0);
            for (unsigned long i = k + 1; i < n; i++) EXPECT_GE(w0[i], f0);
            w0.pop_back();
            std::sort(w0.begin(), w0.end());
            EXPECT_EQ(w0, vSorted);

            std::vector<float> w1 = OneBased(vData);
            w1.push_back(-1.0e9f);
            const float f1 = select_nr(k + 1, n, w1.data());
            EXPECT_EQ(f1, vSorted[k]);
            EXPECT_EQ(w1[k + 1], f1);
            EXPECT_EQ(w1[0], -777.0f);
            EXPECT_EQ(w1[n + 1], -1.0e9f);
            for (unsigned long i = 1; i <= k; i++) EXPECT_LE(w1[i], f1);
            for (unsigned long i = k + 2; i <= n; i++) EXPECT_GE(w1[i], f1);
            std::vector<float> vBack(w1.begin() + 1, w1.end() - 1);
            std::sort(vBack.begin(), vBack.end());
            EXPECT_EQ(vBack, vSorted);
        }
    }
}

// ---------------------------------------------------------------------------
// Residual functions

struct ResidualCase {
    const char *pcName;
    std::vector<float> x, y;
    float b;
    float aa;     // median intercept
    float abdev;  // summed absolute deviation
    float sum;    // residual sum
};

void PrintTo(const ResidualCase &c, std::ostream *os)
{
    *os << c.pcName;
}

class residual : public testing::TestWithParam<ResidualCase> {};

TEST_P(residual, rofunc)
{
    const ResidualCase &c = GetParam();
    std::vector<float> x = OneBased(c.x);
    std::vector<float> y = OneBased(c.y);
    ndatat = static_cast<int>(c.x.size());
    xt = x.data();
    yt = y.data();
    EXPECT_EQ(rofunc(c.b), c.sum);
    EXPECT_EQ(aa, c.aa);
    EXPECT_EQ(abdevt, c.abdev);
    EXPECT_EQ(x, OneBased(c.x));  // the data are only read
    EXPECT_EQ(y, OneBased(c.y));
}

TEST_P(residual, rofunc_qel)
{
    const ResidualCase &c = GetParam();
    float fAa = -1.0f;
    float fAbdev = -1.0f;
    EXPECT_EQ(rofunc_qel(c.x.data(), c.y.data(), static_cast<int>(c.x.size()), c.b, &fAa, &fAbdev), c.sum);
    EXPECT_EQ(fAa, c.aa);
    EXPECT_EQ(fAbdev, c.abdev);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, residual,
    testing::Values(
        // Even count: the mean of the two middle values of y - b x.
        ResidualCase{"even_count_median", {1, 2, 3, 4}, {1, 2, 3, 10}, 0.0f, 2.5f, 10.0f, 4.0f},
        // Relative residual 2^-23 / (2 - 2^-23), below 1.0e-7: adds nothing to
        // the sum, but its absolute value counts in the deviation.
        ResidualCase{"tiny_relative_residual",
                     {1, 2, 4},
                     {2.0f - 0x1p-23f, 2.0f, 2.5f},
                     0.0f,
                     2.0f,
                     0.5f + 0x1p-23f,
                     4.0f},
        // y = 0 is tested on its absolute residual: 1.0e-8 adds nothing ...
        ResidualCase{"zero_y_small_residual", {1, 2, 4}, {0.0f, 1.0e-8f, 5.0f}, 0.0f, 1.0e-8f, 5.0f, 4.0f},
        // ... while 1 subtracts its x.
        ResidualCase{"zero_y_large_residual", {1, 2, 4}, {0, 1, 5}, 0.0f, 1.0f, 5.0f, 3.0f},
        ResidualCase{"outlier_at_slope_2", {1, 2, 3, 4, 5}, {2, 4, 6, 8, 100}, 2.0f, 0.0f, 90.0f, 5.0f},
        ResidualCase{"negative_x", {-1.0f, 0.5f, 2.0f}, {1, 3, 2}, 0.5f, 1.5f, 1.75f, -1.5f}),
    [](const testing::TestParamInfo<ResidualCase> &info) { return std::string(info.param.pcName); });

TEST(rofunc_qel, NoPointsGiveNoWorkArray)
{
    float fAa = 7.0f;
    float fAbdev = 8.0f;
    EXPECT_EQ(rofunc_qel(nullptr, nullptr, 0, 1.0f, &fAa, &fAbdev), -1.0f);
    EXPECT_EQ(fAa, 7.0f);
    EXPECT_EQ(fAbdev, 8.0f);
}

TEST(rofunc_qelDeathTest, NoMemoryReturnsMinusOneAndLeavesOutputs)
{
    EXPECT_EXIT(
        {
            LimitHeap();
            const float x[1] = {1.0f};
            const float y[1] = {2.0f};
            float fAa = 7.0f;
            float fAbdev = 8.0f;
            // 1 GiB of work array; the data are not read when it cannot be had.
            const float fSum = rofunc_qel(x, y, 1 << 28, 1.0f, &fAa, &fAbdev);
            std::_Exit(fSum == -1.0f && fAa == 7.0f && fAbdev == 8.0f ? 0 : 3);
        },
        testing::ExitedWithCode(0), "");
}

// ---------------------------------------------------------------------------
// Fits

namespace {

struct Fit {
    float a = -99.0f;
    float b = -99.0f;
    float dev = -99.0f;
};

Fit RunLadfit(const std::vector<float> &x, const std::vector<float> &y)
{
    Fit f;
    ladfit(x.data(), y.data(), static_cast<int>(x.size()), &f.a, &f.b, &f.dev);
    return f;
}

Fit RunMedfit(const std::vector<float> &x, const std::vector<float> &y)
{
    std::vector<float> x1 = OneBased(x);
    std::vector<float> y1 = OneBased(y);
    Fit f;
    medfit(x1.data(), y1.data(), static_cast<int>(x.size()), &f.a, &f.b, &f.dev);
    return f;
}

// Sum of |y - a - b x| in double precision.
double Deviation(const std::vector<float> &x, const std::vector<float> &y, double a, double b)
{
    double dSum = 0.0;
    for (std::size_t i = 0; i < x.size(); i++) dSum += std::fabs(y[i] - a - b * x[i]);
    return dSum;
}

// The least deviation of any line: one through two of the points is optimal.
double LeastDeviation(const std::vector<float> &x, const std::vector<float> &y)
{
    double dBest = INFINITY;
    for (std::size_t i = 0; i < x.size(); i++)
        for (std::size_t j = i + 1; j < x.size(); j++) {
            if (x[i] == x[j]) continue;
            const double b = (static_cast<double>(y[j]) - y[i]) / (static_cast<double>(x[j]) - x[i]);
            dBest = std::min(dBest, Deviation(x, y, y[i] - b * x[i], b));
        }
    return dBest;
}

// Standard error of the least-squares slope, in double precision.
double LeastSquaresSigma(const std::vector<float> &x, const std::vector<float> &y)
{
    double sx = 0, sy = 0, sxy = 0, sxx = 0;
    const double n = static_cast<double>(x.size());
    for (std::size_t i = 0; i < x.size(); i++) {
        sx += x[i];
        sy += y[i];
        sxy += static_cast<double>(x[i]) * y[i];
        sxx += static_cast<double>(x[i]) * x[i];
    }
    const double del = n * sxx - sx * sx;
    const double a = (sxx * sy - sx * sxy) / del;
    const double b = (n * sxy - sx * sy) / del;
    double chisq = 0;
    for (std::size_t i = 0; i < x.size(); i++) chisq += std::pow(y[i] - (a + b * x[i]), 2);
    return std::sqrt(chisq / del);
}

}  // namespace

TEST(ladfit, PointsOnALineFitAtTheFirstEvaluation)
{
    const Fit f = RunLadfit({0, 1, 2, 3}, {2, 5, 8, 11});
    EXPECT_EQ(f.a, 2.0f);
    EXPECT_EQ(f.b, 3.0f);
    EXPECT_EQ(f.dev, 0.0f);
}

TEST(medfit, PointsOnALineFitAtTheFirstEvaluation)
{
    std::vector<float> x = OneBased({0, 1, 2, 3});
    std::vector<float> y = OneBased({2, 5, 8, 11});
    Fit f;
    medfit(x.data(), y.data(), 4, &f.a, &f.b, &f.dev);
    EXPECT_EQ(f.a, 2.0f);
    EXPECT_EQ(f.b, 3.0f);
    EXPECT_EQ(f.dev, 0.0f);
    // The running fit's state stays behind, pointing at the caller's data.
    EXPECT_EQ(ndatat, 4);
    EXPECT_EQ(xt, x.data());
    EXPECT_EQ(yt, y.data());
    EXPECT_EQ(aa, 2.0f);
    EXPECT_EQ(abdevt, 0.0f);
}

// Least squares starts at a = -36, b = 20 with a standard error of about
// 8.05; the robust fit finds the line through the four good points to a
// hundredth of that.
TEST(fits, IgnoreTheOutlier)
{
    const std::vector<float> x = {1, 2, 3, 4, 5};
    const std::vector<float> y = {2, 4, 6, 8, 100};
    for (const Fit &f : {RunLadfit(x, y), RunMedfit(x, y)}) {
        EXPECT_NEAR(f.b, 2.0f, 0.081f);
        EXPECT_NEAR(f.a, 0.0f, 0.25f);  // median of y - b x: -3 (b - 2)
        EXPECT_NEAR(f.dev, 18.0f, 0.1f);
    }
}

// Exact results of both fits in single precision, x = 1, 2, ..., n. Each
// product with the double constants 3.0 and 1.6 is formed in double
// precision and rounded to a float before it is added: bb + |3.0 sigb| and
// b2 + 1.6 (b2 - b1) are float sums of floats. Adding in double and rounding
// the sum instead changes a or b in the last bits: in medfit for every set
// here but "ladfit_step", in ladfit for every set but "expansion_1_6" (ladfit
// expands by 2 b2 - b1, all in float). Reference values computed
// independently (Python, every operation rounded to binary32).
struct ExactFitCase {
    const char *pcName;
    std::vector<float> y;
    Fit med;
    Fit lad;
};

void PrintTo(const ExactFitCase &c, std::ostream *os)
{
    *os << c.pcName;
}

class fits_exact : public testing::TestWithParam<ExactFitCase> {};

TEST_P(fits_exact, BitForBit)
{
    const ExactFitCase &c = GetParam();
    std::vector<float> x;
    for (std::size_t i = 0; i < c.y.size(); i++) x.push_back(static_cast<float>(i + 1));
    const Fit m = RunMedfit(x, c.y);
    EXPECT_EQ(m.a, c.med.a);
    EXPECT_EQ(m.b, c.med.b);
    EXPECT_EQ(m.dev, c.med.dev);
    const Fit l = RunLadfit(x, c.y);
    EXPECT_EQ(l.a, c.lad.a);
    EXPECT_EQ(l.b, c.lad.b);
    EXPECT_EQ(l.dev, c.lad.dev);
}

INSTANTIATE_TEST_SUITE_P(
    Sets, fits_exact,
    testing::Values(
        // The first step, 3.0 sigb, decides.
        ExactFitCase{"step_3sigb",
                     {-1.0f, 4.6f, -12.6f, -2.1f, -14.3f, 1.5f, 15.6f},
                     {-0x1.7e5834p+0f, 0x1.f960ccp-2f, 0x1.c20184p+2f},
                     {-0x1.7e5834p+0f, 0x1.f960d0p-2f, 0x1.c20184p+2f}},
        // medfit's growing step, 1.6 (b2 - b1), decides.
        ExactFitCase{"expansion_1_6",
                     {-9.6f, 5.2f, 19.8f, 8.5f, 3.2f},
                     {0x1.dcb12ap+4f, -0x1.54b12ap+2f, 0x1.59b4bcp+3f},
                     {0x1.dbae64p+4f, -0x1.53ae64p+2f, 0x1.59335cp+3f}},
        ExactFitCase{"ladfit_step",
                     {-11.8f, 18.0f, -0.8f, -5.4f, 2.2f},
                     {-0x1.e9a47cp+3f, 0x1.c02b8ap+1f, 0x1.b86356p+2f},
                     {-0x1.e9a47cp+3f, 0x1.c02b86p+1f, 0x1.b86356p+2f}},
        ExactFitCase{"eight_points",
                     {6.6f, -5.3f, 15.3f, 11.0f, 9.5f, -16.5f, 6.6f, -15.7f},
                     {0x1.a59928p+2f, 0x1.9a7d18p-9f, 0x1.255344p+3f},
                     {0x1.a59928p+2f, 0x1.9a7d18p-9f, 0x1.255344p+3f}}),
    [](const testing::TestParamInfo<ExactFitCase> &info) { return std::string(info.param.pcName); });

// A steep line whose least-squares slope, 770000, does not move when its
// first step of three standard errors (about 0.0024) is added in single
// precision, while the residual sum there is not zero: both fits stop at
// once with that slope and the median intercept, instead of expanding a
// bracket by steps of zero. Reference values computed independently.
TEST(fits, FirstStepThatVanishesInSinglePrecision)
{
    const std::vector<float> x = {-0x1.689bccp+9f, 0x1.35f23cp+7f, -0x1.3d172cp+4f, 0x1.9039eep+9f, -0x1.bbdba0p+7f};
    const std::vector<float> y = {-555337216.0f, 119329296.0f, -15259983.0f, 616348480.0f, -170885296.0f};
    for (const Fit &f : {RunLadfit(x, y), RunMedfit(x, y)}) {
        EXPECT_EQ(f.a, 0.0f);
        EXPECT_EQ(f.b, 770000.0f);
        EXPECT_EQ(f.dev, 0x1.99999ap-2f);
    }
}

TEST(fits, ArgumentsAreOnlyRead)
{
    const std::vector<float> x = {1, 2, 3, 4, 5};
    const std::vector<float> y = {2, 4, 6, 8, 100};
    std::vector<float> x0 = x, y0 = y;
    RunLadfit(x0, y0);
    EXPECT_EQ(x0, x);
    EXPECT_EQ(y0, y);
    std::vector<float> x1 = OneBased(x), y1 = OneBased(y);
    Fit f;
    medfit(x1.data(), y1.data(), 5, &f.a, &f.b, &f.dev);
    EXPECT_EQ(x1, OneBased(x));
    EXPECT_EQ(y1, OneBased(y));
}

// On noisy data with outliers both fits come as close to the least possible
// deviation as a slope error of a hundredth of the standard error allows.
// The residual sum also counts the rounding residual of a median point once
// it exceeds 1.0e-7 of |y|, so for an odd count with small y the sum can
// change sign away from the optimum; the reflectance-like sets here have even
// counts, as the lunar model's 32 points do, and the odd ones small integers.
TEST(fits, ReachTheLeastDeviation)
{
    struct Data {
        std::vector<float> x, y;
    };
    std::vector<Data> vData;
    for (const std::size_t n : {8u, 16u, 32u}) {
        Data d;
        for (std::size_t i = 0; i < n; i++) {
            const float fX = static_cast<float>(dROLO_Lambdas[i] / 1000.0);
            float fY = 0.05f + 0.12f * fX + 0.01f * std::sin(7.0f * static_cast<float>(i));
            if (i % 6 == 4) fY += 0.3f;  // outliers
            d.x.push_back(fX);
            d.y.push_back(fY);
        }
        vData.push_back(d);
    }
    vData.push_back({{-3, -1, 0, 2, 5, 6, 9}, {10, 4, 3, -2, -8, 40, -20}});
    vData.push_back({{-3, -1, 0, 2, 5, 6}, {10, 4, 3, -2, -8, 40}});

    for (const Data &d : vData) {
        const double dLeast = LeastDeviation(d.x, d.y);
        double dSumX = 0.0;
        for (const float f : d.x) dSumX += std::fabs(f);
        const double dTolerance = 0.01 * LeastSquaresSigma(d.x, d.y) * dSumX + 1e-5 * (1.0 + dLeast);
        const double n = static_cast<double>(d.x.size());
        for (const Fit &f : {RunLadfit(d.x, d.y), RunMedfit(d.x, d.y)}) {
            EXPECT_LE(Deviation(d.x, d.y, f.a, f.b), dLeast + dTolerance) << d.x.size();
            EXPECT_NEAR(f.dev * n, dLeast, dTolerance) << d.x.size();
        }
    }
}

namespace {

// In a child process: a ladfit on 2^25 points (128 MiB a coordinate), held
// outside the heap so that only the work array meets the limit.
void LadfitWithoutMemory()
{
    const std::size_t n = std::size_t{1} << 25;
    void *pX = mmap(nullptr, n * sizeof(float), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    void *pY = mmap(nullptr, n * sizeof(float), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pX == MAP_FAILED || pY == MAP_FAILED) std::_Exit(4);
    float *x = static_cast<float *>(pX);
    x[0] = 1.0f;
    LimitHeap();
    float a = 0.0f;
    float b = 0.0f;
    float dev = 0.0f;
    ladfit(x, static_cast<float *>(pY), static_cast<int>(n), &a, &b, &dev);
}

}  // namespace

TEST(ladfitDeathTest, NoMemoryForTheResidualsEndsTheProcess)
{
#if defined(__SANITIZE_ADDRESS__)
    const std::string sStart = "(^|\n)";  // after the sanitizer's own warning line
#else
    const std::string sStart = "^";
#endif
    EXPECT_EXIT(LadfitWithoutMemory(), testing::ExitedWithCode(1),
                sStart + "Numerical Recipes run-time error\\.\\.\\.\nallocation failure in rofunc_qel\\(\\)\n\\.\\.\\.now "
                "exiting to system\\.\\.\\.\n$");
}
