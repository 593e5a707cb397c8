// Perturbation of one channel's SRF: SELA_PERT_SHIFT_CHANNEL,
// SELA_PERT_SHAPE_CHANNEL, SELA_PERT_SAMPLING_CHANNEL and SELA_PERT_DRAW.
#include "SELA_PERT_CHANNEL.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "console_capture.h"

using sela_test::ConsoleLine;
using sela_test::MaskedLines;
using sela_test::StdoutCapture;

namespace {

// Builds a channel record whose sample count is the size of vLambda; both vectors are moved in.
// Tests that need a count that differs from the samples held overwrite iChan_Lambda_Num after the
// call.
stChannel MakeChannel(const std::string &sName, std::vector<double> vLambda, std::vector<double> vSRF)
{
    stChannel st;
    st.pcChan_Name = sName;
    st.iChan_Lambda_Num = static_cast<int>(vLambda.size());
    st.pdChan_Lambda_SRF = std::move(vLambda);
    st.pdChan_SRF = std::move(vSRF);
    return st;
}

// Fill value that SELA_PERT_SAMPLING_CHANNEL writes in every slot after the selected samples and
// the closing one.
constexpr double F = -999.0;

}  // namespace

// Reseeding with 11 replays the same rand sequence, so each SELA_PERT_DRAW call must take exactly
// one rand value and divide it by 2^31 - 1. EXPECT_EQ (not NEAR) requires the same division, bit
// for bit.
TEST(SELA_PERT_DRAW, IsRandOverItsLargestValue)
{
    std::srand(11);
    const int r1 = std::rand();
    const int r2 = std::rand();
    std::srand(11);
    EXPECT_EQ(SELA_PERT_DRAW(), r1 / 2147483647.0);
    EXPECT_EQ(SELA_PERT_DRAW(), r2 / 2147483647.0);
}

// The step is l1 - l0 = 0.505 - 0.500 = 0.005, times dSRF_Shift 2.0 gives 0.010, added to every
// wavelength. The responses and the sample count stay as they were, and the shift is kept in
// dSRF_Shift_Chan.
TEST(SELA_PERT_SHIFT_CHANNEL, MovesEveryWavelengthByTheFirstStepTimesTheArgument)
{
    stPERT_Run stRun;
    stRun.dSRF_Shift = 2.0;
    stChannel st = MakeChannel("CH1", {0.500, 0.505, 0.512, 0.530}, {0.1, 0.9, 0.5, 0.2});
    ASSERT_EQ(SELA_PERT_SHIFT_CHANNEL(&stRun, &st), 0);
    // Computed with the same operands in the same order as the routine, so the exact comparisons
    // below hold despite rounding.
    const double dShift = (0.505 - 0.500) * 2.0;  // about 0.010 um
    EXPECT_EQ(stRun.dSRF_Shift_Chan, dShift);
    const std::vector<double> vExpected = {0.500 + dShift, 0.505 + dShift, 0.512 + dShift, 0.530 + dShift};
    EXPECT_EQ(st.pdChan_Lambda_SRF, vExpected);
    EXPECT_EQ(st.pdChan_SRF, (std::vector<double>{0.1, 0.9, 0.5, 0.2}));
    EXPECT_EQ(st.iChan_Lambda_Num, 4);
}

// Both channels share one run record, so each call overwrites dSRF_Shift_Chan. A moves by 0.001 *
// -1, giving 0.400 -> 0.399. B moves by 0.005 * -1, giving 0.805 -> 0.800, and B's -0.005 is what
// stays in the run.
TEST(SELA_PERT_SHIFT_CHANNEL, NegativeArgumentMovesDownAndLastChannelWins)
{
    stPERT_Run stRun;
    stRun.dSRF_Shift = -1.0;
    stChannel stA = MakeChannel("A", {0.400, 0.401}, {1.0, 1.0});
    stChannel stB = MakeChannel("B", {0.800, 0.805}, {1.0, 1.0});
    ASSERT_EQ(SELA_PERT_SHIFT_CHANNEL(&stRun, &stA), 0);
    ASSERT_EQ(SELA_PERT_SHIFT_CHANNEL(&stRun, &stB), 0);
    EXPECT_LT(stA.pdChan_Lambda_SRF[0], 0.400);
    EXPECT_NEAR(stA.pdChan_Lambda_SRF[0], 0.399, 1e-12);
    EXPECT_NEAR(stB.pdChan_Lambda_SRF[1], 0.800, 1e-12);
    EXPECT_EQ(stRun.dSRF_Shift_Chan, (0.805 - 0.800) * -1.0);
}

// With one sample there is no first step to scale. The routine returns 1, prints one line naming
// the channel, and touches neither the wavelength nor the run's shift.
TEST(SELA_PERT_SHIFT_CHANNEL, SingleSampleIsRefusedNamingTheChannel)
{
    stPERT_Run stRun;
    stRun.dSRF_Shift = 1.0;
    // Sentinel value; if it survives, the refused call never wrote the run's shift.
    stRun.dSRF_Shift_Chan = 0.25;
    stChannel st = MakeChannel("CHZ", {0.6}, {0.5});
    StdoutCapture capture;
    EXPECT_EQ(SELA_PERT_SHIFT_CHANNEL(&stRun, &st), 1);
    EXPECT_EQ(MaskedLines(capture.Take()),
              std::vector<std::string>{ConsoleLine("main_PERT", "Cannot shift the SRF of the channel CHZ: it holds a single sample")});
    EXPECT_EQ(st.pdChan_Lambda_SRF, std::vector<double>{0.6});
    EXPECT_EQ(stRun.dSRF_Shift_Chan, 0.25);
}

// A shift that cannot be computed leaves the channel and the run's shift.
struct ShiftRefusal {
    // Case name, also used as the generated test's name.
    const char *pcName;
    std::vector<double> vLambda;
    // Copied into dSRF_Shift, the multiplier of the first wavelength step.
    double dArg;
    // Text printed after the fixed "Cannot shift the SRF of the channel CHQ: " prefix.
    const char *pcReason;
};

// Makes gtest print a failing case by its name rather than by the struct's bytes.
inline void PrintTo(const ShiftRefusal &c, std::ostream *os) { *os << c.pcName; }

class ShiftRefusals : public testing::TestWithParam<ShiftRefusal> {};

// Each case starts from the 0.25 sentinel and flat 0.5 responses. It expects return 1, exactly one
// console line with the case's reason, and the wavelengths and run shift unchanged.
TEST_P(ShiftRefusals, NameTheChannelAndChangeNothing)
{
    const ShiftRefusal &c = GetParam();
    stPERT_Run stRun;
    stRun.dSRF_Shift = c.dArg;
    stRun.dSRF_Shift_Chan = 0.25;
    stChannel st = MakeChannel("CHQ", c.vLambda, std::vector<double>(c.vLambda.size(), 0.5));
    StdoutCapture capture;
    EXPECT_EQ(SELA_PERT_SHIFT_CHANNEL(&stRun, &st), 1);
    EXPECT_EQ(MaskedLines(capture.Take()),
              std::vector<std::string>{
                  ConsoleLine("main_PERT", std::string("Cannot shift the SRF of the channel CHQ: ") + c.pcReason)});
    // NaN never compares equal to itself, so a NaN that was input and is still present counts as
    // unchanged.
    for (size_t j = 0; j < c.vLambda.size(); ++j)
        EXPECT_TRUE(st.pdChan_Lambda_SRF[j] == c.vLambda[j] ||
                    (std::isnan(st.pdChan_Lambda_SRF[j]) && std::isnan(c.vLambda[j])))
            << j;
    EXPECT_EQ(stRun.dSRF_Shift_Chan, 0.25);
}

// zero_step: 0.6 - 0.6 = 0, refused before any multiplication, even with argument 0 where the
// product would be a finite 0. overflow: (2.4 - 0.4) * 1e308 = 2e308, beyond the largest double,
// so infinite. step_not_a_number: the NaN step makes the shift NaN. The last lambda names each
// test by pcName.
INSTANTIATE_TEST_SUITE_P(
    SELA_PERT_SHIFT_CHANNEL, ShiftRefusals,
    testing::Values(ShiftRefusal{"zero_step", {0.6, 0.6, 0.7}, 2.0, "its first wavelength step is 0"},
                    // A step of 0 refuses even a zero shift.
                    ShiftRefusal{"zero_step_zero_arg", {0.6, 0.6, 0.7}, 0.0, "its first wavelength step is 0"},
                    ShiftRefusal{"overflow", {0.4, 2.4, 2.45}, 1e308, "the shift is not a finite number"},
                    ShiftRefusal{"step_not_a_number", {0.6, std::nan(""), 0.7}, 1.0,
                                 "the shift is not a finite number"}),
    [](const testing::TestParamInfo<ShiftRefusal> &info) { return std::string(info.param.pcName); });

// With width 0 each offset is u * 0 - 0 = 0, so only clipping and renormalising act. -0.2 clips to
// 0, the largest value is 0.5, and dividing by it gives {0, 1, 0.5, 0}.
TEST(SELA_PERT_SHAPE_CHANNEL, ZeroWidthClipsNegativesAndRenormalisesButStillDraws)
{
    stPERT_Run stRun;
    stRun.dMax_Pert_Shape = 0.0;
    stChannel st = MakeChannel("CH1", {0.5, 0.6, 0.7, 0.8}, {-0.2, 0.5, 0.25, 0.0});
    std::srand(5);
    std::vector<int> vSeq;
    for (int k = 0; k < 5; ++k) vSeq.push_back(std::rand());
    std::srand(5);
    ASSERT_EQ(SELA_PERT_SHAPE_CHANNEL(&stRun, &st), 0);
    EXPECT_EQ(st.pdChan_SRF, (std::vector<double>{0.0, 1.0, 0.5, 0.0}));
    EXPECT_EQ(st.pdChan_Lambda_SRF, (std::vector<double>{0.5, 0.6, 0.7, 0.8}));
    // Four samples consume four draws, so the next rand must be the fifth value of the seeded
    // sequence.
    EXPECT_EQ(std::rand(), vSeq[4]) << "one draw per sample";
}

TEST(SELA_PERT_SHAPE_CHANNEL, OffsetsStayWithinHalfTheWidthAndMaximumIsOne)
{
    stPERT_Run stRun;
    stRun.dMax_Pert_Shape = 0.4;
    const std::vector<double> vIn = {0.1, 0.3, 0.9, 1.0, 0.8, 0.05};
    std::srand(12345);
    std::vector<double> vU;
    // Same formula as SELA_PERT_DRAW, so vU[j] is the draw the routine makes for sample j.
    for (size_t k = 0; k < vIn.size(); ++k) vU.push_back(std::rand() / 2147483647.0);
    std::srand(12345);
    stChannel st = MakeChannel("CH2", std::vector<double>(vIn.size(), 1.0), vIn);
    ASSERT_EQ(SELA_PERT_SHAPE_CHANNEL(&stRun, &st), 0);
    double dMax = 0.0;
    std::vector<double> vRaw;
    for (size_t j = 0; j < vIn.size(); ++j) {
        double v = vIn[j] + (vU[j] * 0.4 - 0.2);
        if (v < 0.0) v = 0.0;
        vRaw.push_back(v);
        dMax = std::max(dMax, v);
    }
    double dSeenMax = 0.0;
    for (size_t j = 0; j < vIn.size(); ++j) {
        // DOUBLE_EQ allows a few ulps, since the routine may round its offset differently from
        // this recomputation.
        EXPECT_DOUBLE_EQ(st.pdChan_SRF[j], vRaw[j] / dMax) << j;
        EXPECT_GE(st.pdChan_SRF[j], 0.0);
        dSeenMax = std::max(dSeenMax, st.pdChan_SRF[j]);
    }
    // Exact 1.0: the largest sample divided by itself.
    EXPECT_EQ(dSeenMax, 1.0);
}

// Every response is 0, so the largest response is 0 and division is impossible. The routine
// refuses with a line naming the channel.
TEST(SELA_PERT_SHAPE_CHANNEL, AllResponsesZeroIsRefusedNamingTheChannel)
{
    stPERT_Run stRun;
    stChannel st = MakeChannel("CHZ", {0.6, 0.7}, {0.0, 0.0});
    StdoutCapture capture;
    EXPECT_EQ(SELA_PERT_SHAPE_CHANNEL(&stRun, &st), 1);
    EXPECT_EQ(MaskedLines(capture.Take()),
              std::vector<std::string>{ConsoleLine(
                  "main_PERT", "Cannot renormalise the SRF of the channel CHZ: its largest response is not positive")});
}

// An infinite width makes every offset non-finite, and the routine returns 1. The printed line is
// taken from the capture but not checked.
TEST(SELA_PERT_SHAPE_CHANNEL, NonFiniteWidthIsRefused)
{
    stPERT_Run stRun;
    stRun.dMax_Pert_Shape = std::strtod("inf", nullptr);
    stChannel st = MakeChannel("CHI", {0.6, 0.7}, {0.5, 1.0});
    StdoutCapture capture;
    EXPECT_EQ(SELA_PERT_SHAPE_CHANNEL(&stRun, &st), 1);
    capture.Take();
}

struct SamplingCase {
    const char *pcName;
    // Copied into iNum_Skip, the selection step.
    int iStep;
    std::vector<double> vLambda, vSRF;
    // Expected arrays after the call: as long as the input, with F in the unused tail.
    std::vector<double> vLambdaOut, vSRFOut;
};

inline void PrintTo(const SamplingCase &c, std::ostream *os) { *os << c.pcName; }

class SamplingCases : public testing::TestWithParam<SamplingCase> {};

// The count iChan_Lambda_Num keeps the input length, and the arrays keep their size. Wavelengths
// are copied, so they compare exactly; responses are divided, so they compare with DOUBLE_EQ.
TEST_P(SamplingCases, WritesSelectedClosingAndFillSamples)
{
    const SamplingCase &c = GetParam();
    stPERT_Run stRun;
    stRun.iNum_Skip = c.iStep;
    stChannel st = MakeChannel("CH", c.vLambda, c.vSRF);
    ASSERT_EQ(SELA_PERT_SAMPLING_CHANNEL(&stRun, &st), 0);
    EXPECT_EQ(st.iChan_Lambda_Num, static_cast<int>(c.vLambda.size()));
    ASSERT_EQ(st.pdChan_Lambda_SRF.size(), c.vLambdaOut.size());
    ASSERT_EQ(st.pdChan_SRF.size(), c.vSRFOut.size());
    for (size_t j = 0; j < c.vLambdaOut.size(); ++j) {
        EXPECT_EQ(st.pdChan_Lambda_SRF[j], c.vLambdaOut[j]) << "wavelength " << j;
        EXPECT_DOUBLE_EQ(st.pdChan_SRF[j], c.vSRFOut[j]) << "response " << j;
    }
}

// l0..l7 and s0..s7 of the cases below.
const std::vector<double> L8 = {0.50, 0.51, 0.52, 0.53, 0.54, 0.55, 0.56, 0.57};
// First seven values of L8.
const std::vector<double> L7(L8.begin(), L8.begin() + 7);

// The divisor m is the largest response among the selected samples only. That is why a closing
// sample can exceed 1. step_ge_n selects only s0 = 0.5, and closing s2 = 1.0 gives 1.0 / 0.5 =
// 2.0. negative (-2) selects indices 0, 2, 4 with m = 1.0. For INT_MIN, whose magnitude does not
// fit an int, only sample 0 and the closing sample are kept.
INSTANTIATE_TEST_SUITE_P(
    SELA_PERT_SAMPLING_CHANNEL, SamplingCases,
    testing::Values(
        // Step 3, 7 samples: l0 l3 l6, closing l6 again, three fill values; m = 0.9.
        SamplingCase{"step3_n7", 3, L7, {0.1, 0.2, 0.3, 0.9, 0.4, 0.5, 0.6},
                     {0.50, 0.53, 0.56, 0.56, F, F, F}, {0.1 / 0.9, 1.0, 0.6 / 0.9, 0.6 / 0.9, F, F, F}},
        // Step 3, 8 samples, s6 > 0: closing l7 whose response exceeds 1.0.
        SamplingCase{"step3_n8", 3, L8, {0.2, 0.5, 1.0, 0.6, 0.9, 0.4, 0.3, 0.95},
                     {0.50, 0.53, 0.56, 0.57, F, F, F, F}, {0.2 / 0.6, 1.0, 0.3 / 0.6, 0.95 / 0.6, F, F, F, F}},
        // Step 3, 8 samples, s6 = 0: no closing sample, slot 3 holds 0.0.
        SamplingCase{"step3_n8_last_zero", 3, L8, {0.2, 0.5, 1.0, 0.6, 0.9, 0.4, 0.0, 0.95},
                     {0.50, 0.53, 0.56, 0.0, F, F, F, F}, {0.2 / 0.6, 1.0, 0.0, 0.0, F, F, F, F}},
        // Step 1: every sample, nothing appended, no fill value.
        SamplingCase{"step1", 1, {0.5, 0.6, 0.7}, {0.5, 2.0, 1.0}, {0.5, 0.6, 0.7}, {0.25, 1.0, 0.5}},
        // A step of at least n: the first sample, then the closing one.
        SamplingCase{"step_ge_n", 10, {0.5, 0.6, 0.7}, {0.5, 2.0, 1.0}, {0.5, 0.7, F}, {1.0, 2.0, F}},
        // A single sample of positive response.
        SamplingCase{"single", 4, {0.6}, {0.25}, {0.6}, {1.0}},
        // A negative step selects as its magnitude does.
        SamplingCase{"negative", -2, {0.5, 0.6, 0.7, 0.8, 0.9}, {1.0, 9.0, 0.5, 9.0, 0.25},
                     {0.5, 0.7, 0.9, 0.9, F}, {1.0, 0.5, 0.25, 0.25, F}},
        // The most negative int: only sample 0 and the closing one.
        SamplingCase{"int_min", INT_MIN, {0.5, 0.6, 0.7}, {0.5, 2.0, 1.0}, {0.5, 0.7, F}, {1.0, 2.0, F}}),
    [](const testing::TestParamInfo<SamplingCase> &info) { return std::string(info.param.pcName); });

// Step 2 selects samples 0 and 2, both 0.0, so m = 0. The peak at sample 1 is not selected and
// cannot rescue it. The channel comes back untouched.
TEST(SELA_PERT_SAMPLING_CHANNEL, ZeroLargestResponseIsRefusedAndChannelKept)
{
    stPERT_Run stRun;
    stRun.iNum_Skip = 2;
    stChannel st = MakeChannel("CHZ", {0.5, 0.6, 0.7}, {0.0, 1.0, 0.0});
    StdoutCapture capture;
    EXPECT_EQ(SELA_PERT_SAMPLING_CHANNEL(&stRun, &st), 1);
    EXPECT_EQ(MaskedLines(capture.Take()),
              std::vector<std::string>{ConsoleLine(
                  "main_PERT", "Cannot renormalise the SRF of the channel CHZ: its largest response is not positive")});
    EXPECT_EQ(st.pdChan_SRF, (std::vector<double>{0.0, 1.0, 0.0}));
    EXPECT_EQ(st.pdChan_Lambda_SRF, (std::vector<double>{0.5, 0.6, 0.7}));
}

// Sampling is deterministic: after the call the next rand is still the first value of seed 3.
TEST(SELA_PERT_SAMPLING_CHANNEL, DrawsNothing)
{
    stPERT_Run stRun;
    stRun.iNum_Skip = 2;
    stChannel st = MakeChannel("CH", {0.5, 0.6, 0.7}, {0.5, 1.0, 1.0});
    std::srand(3);
    const int r = std::rand();
    std::srand(3);
    ASSERT_EQ(SELA_PERT_SAMPLING_CHANNEL(&stRun, &st), 0);
    EXPECT_EQ(std::rand(), r);
}

// A channel without samples (none counted, or fewer held than counted) is
// refused by every SRF mode before it is touched: one line naming it, the
// channel and the run's shift as they were, and no draw.
struct EmptyChannelCase {
    const char *pcName;
    // Any of the three SRF routines; they share this signature.
    int (*fRoutine)(stPERT_Run *, stChannel *);
    // The count given to the routine, on purpose unequal to the held vectors in some cases.
    int iCount;                  // iChan_Lambda_Num of the record
    std::vector<double> vLambda, vSRF;
};

inline void PrintTo(const EmptyChannelCase &c, std::ostream *os) { *os << c.pcName; }

class EmptyChannels : public testing::TestWithParam<EmptyChannelCase> {};

// Every run field a mode reads is set to a usable value, so the refusal can only come from the
// sample count. Seeding with 7 lets the test detect any draw.
TEST_P(EmptyChannels, AreRefusedNamingTheChannel)
{
    const EmptyChannelCase &c = GetParam();
    stPERT_Run stRun;
    stRun.dSRF_Shift = 2.0;
    stRun.dSRF_Shift_Chan = 0.25;
    stRun.dMax_Pert_Shape = 0.1;
    stRun.iNum_Skip = 2;
    stChannel st = MakeChannel("CHE", c.vLambda, c.vSRF);
    // Overwrites the count MakeChannel derived from vLambda.
    st.iChan_Lambda_Num = c.iCount;
    std::srand(7);
    const int iNext = std::rand();
    std::srand(7);
    StdoutCapture capture;
    EXPECT_EQ(c.fRoutine(&stRun, &st), 1);
    EXPECT_EQ(MaskedLines(capture.Take()),
              std::vector<std::string>{ConsoleLine("main_PERT", "The SRF of the channel CHE holds no sample")});
    EXPECT_EQ(st.iChan_Lambda_Num, c.iCount);
    EXPECT_EQ(st.pdChan_Lambda_SRF, c.vLambda);
    EXPECT_EQ(st.pdChan_SRF, c.vSRF);
    EXPECT_EQ(stRun.dSRF_Shift_Chan, 0.25);
    EXPECT_EQ(std::rand(), iNext) << "no draw";
}

// The three routines times three layouts: nothing held, samples held with a count of 0, and a
// count of 3 over two held samples.
INSTANTIATE_TEST_SUITE_P(
    NoSample, EmptyChannels,
    testing::Values(EmptyChannelCase{"shift_none", SELA_PERT_SHIFT_CHANNEL, 0, {}, {}},
                    EmptyChannelCase{"shape_none", SELA_PERT_SHAPE_CHANNEL, 0, {}, {}},
                    EmptyChannelCase{"sampling_none", SELA_PERT_SAMPLING_CHANNEL, 0, {}, {}},
                    // Two samples held, none counted.
                    EmptyChannelCase{"shift_zero_count", SELA_PERT_SHIFT_CHANNEL, 0, {0.5, 0.6}, {0.5, 1.0}},
                    EmptyChannelCase{"shape_zero_count", SELA_PERT_SHAPE_CHANNEL, 0, {0.5, 0.6}, {0.5, 1.0}},
                    EmptyChannelCase{"sampling_zero_count", SELA_PERT_SAMPLING_CHANNEL, 0, {0.5, 0.6}, {0.5, 1.0}},
                    // Three samples counted, two held.
                    EmptyChannelCase{"shift_short", SELA_PERT_SHIFT_CHANNEL, 3, {0.5, 0.6}, {0.5, 1.0}},
                    EmptyChannelCase{"shape_short", SELA_PERT_SHAPE_CHANNEL, 3, {0.5, 0.6}, {0.5, 1.0}},
                    EmptyChannelCase{"sampling_short", SELA_PERT_SAMPLING_CHANNEL, 3, {0.5, 0.6}, {0.5, 1.0}}),
    [](const testing::TestParamInfo<EmptyChannelCase> &info) { return std::string(info.param.pcName); });
