// The built-in tables of the lunar model checked against their published
// sources: the ROLO coefficient table, the APO reflectance spectrum and the
// solar spectrum (Wehrli 1985). Reference rows and checksums below were taken
// from the published tables, independently of the headers.
#include "SELA_ROLO_REF.h"
#include "SELA_ROLO_arrays.h"
#include "SELA_ROLO_solspectr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numeric>
#include <ostream>

namespace {

const double *const pdCoef_Tables[10] = {dROLO_A0, dROLO_A1, dROLO_A2, dROLO_A3, dROLO_B1,
                                         dROLO_B2, dROLO_B3, dROLO_D1, dROLO_D2, dROLO_D3};

double Sum(const double *pd, int n) { return std::accumulate(pd, pd + n, 0.0); }

}  // namespace

// The 32 wavelengths of the published model, every one: a value dropped
// from the list would leave a zero at its end, a shifted one would pair the
// coefficient rows with the wrong wavelengths. (The last row of each
// coefficient table and of the APO reflectance is checked below.)
TEST(SELA_ROLO_arrays, ModelWavelengthsAsPublished)
{
    const double dPublished[32] = {350.1,  355.2,  405.0,  412.4,  414.4,  441.7,  465.8,  475.0,
                                   486.9,  544.1,  549.1,  553.8,  665.1,  693.1,  703.7,  745.3,
                                   763.7,  774.9,  865.3,  872.6,  882.1,  928.4,  939.4,  942.1,
                                   1059.5, 1243.3, 1538.7, 1633.6, 1981.6, 2126.3, 2251.0, 2383.6};
    ASSERT_EQ(iROLO_Lambdas, 32);
    for (int k = 0; k < 32; k++) EXPECT_EQ(dROLO_Lambdas[k], dPublished[k]) << k;
}

// Column sums of the published coefficient table, A0 to D3.
TEST(SELA_ROLO_arrays, CoefficientColumnSums)
{
    const double dSums[10] = {-60.14262, -51.90062, 11.9679,  -6.5176,  1.3592,
                              0.42874,   -0.16492,  12.78409, -5.69422, 0.21463};
    for (int j = 0; j < 10; j++) EXPECT_NEAR(Sum(pdCoef_Tables[j], iROLO_Lambdas), dSums[j], 1e-9) << "column " << j;
}

struct CoefRow {
    int k;
    double dCoef[10];  // A0 A1 A2 A3 B1 B2 B3 D1 D2 D3
};

void PrintTo(const CoefRow &stRow, std::ostream *pOut) { *pOut << "k=" << stRow.k; }

class SELA_ROLO_arrays_rows : public testing::TestWithParam<CoefRow> {};

TEST_P(SELA_ROLO_arrays_rows, MatchesPublishedRow)
{
    const CoefRow &stRow = GetParam();
    for (int j = 0; j < 10; j++) EXPECT_EQ(pdCoef_Tables[j][stRow.k], stRow.dCoef[j]) << "column " << j;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SELA_ROLO_arrays_rows,
    testing::Values(
        CoefRow{0, {-2.67511, -1.78539, 0.50612, -0.25578, 0.03744, 0.00981, -0.00322, 0.34185, 0.01441, -0.01602}},
        CoefRow{10, {-2.10782, -1.66736, 0.41697, -0.22026, 0.03451, 0.01452, -0.00517, 0.36814, -0.09815, -0.0}},
        CoefRow{23, {-1.66473, -1.61875, 0.14630, -0.09216, 0.04533, 0.03010, -0.01166, 0.57275, -0.38204, 0.04902}},
        CoefRow{28, {-1.26203, -1.25138, -0.06569, -0.04005, 0.04157, 0.02036, -0.00772, 0.49099, -0.36092, 0.04707}},
        CoefRow{29, {-1.18946, -2.55069, 2.10026, -0.87285, 0.03819, -0.00685, -0.00200, 0.29239, -0.34784, -0.13444}},
        CoefRow{31, {-1.08403, -1.31032, 0.20323, -0.15863, 0.05955, -0.00940, 0.00083, 0.36134, -0.28408, 0.01010}}));

TEST(SELA_ROLO_arrays, NegativeZeroAt549nm)
{
    EXPECT_EQ(dROLO_Lambdas[10], 549.1);
    EXPECT_EQ(dROLO_D3[10], 0.0);
    EXPECT_TRUE(std::signbit(dROLO_D3[10]));
    // It is the only zero of the tables.
    for (int j = 0; j < 10; j++)
        for (int k = 0; k < iROLO_Lambdas; k++)
            if (!(j == 9 && k == 10)) {
                EXPECT_NE(pdCoef_Tables[j][k], 0.0) << j << " " << k;
            }
}

TEST(SELA_ROLO_arrays, ScalarCoefficients)
{
    EXPECT_EQ(dROLO_C1, 0.00034115);
    EXPECT_EQ(dROLO_C2, -0.0013425);
    EXPECT_EQ(dROLO_C3, 0.00095906);
    EXPECT_EQ(dROLO_C4, 0.00066229);
    EXPECT_EQ(dROLO_P1, 4.06054);
    EXPECT_EQ(dROLO_P2, 12.8802);
    EXPECT_EQ(dROLO_P3, -30.5858);
    EXPECT_EQ(dROLO_P4, 16.7498);
}

TEST(SELA_ROLO_arrays, ApoGridRunsFrom300To2500By10)
{
    ASSERT_EQ(iAPO_Lambdas, 221);
    EXPECT_EQ(std::size(dAPO_Lambdas), 221u);
    EXPECT_EQ(std::size(dAPO_Reflec), 221u);
    for (int i = 0; i < iAPO_Lambdas; i++) EXPECT_EQ(dAPO_Lambdas[i], 300.0 + 10.0 * i) << i;
}

TEST(SELA_ROLO_arrays, ApoReflectanceMatchesPublishedSpectrum)
{
    EXPECT_NEAR(Sum(dAPO_Reflec, iAPO_Lambdas), 38.33226, 1e-9);
    // The published spectrum rises strictly from 300 to 2500 nm.
    for (int i = 1; i < iAPO_Lambdas; i++) EXPECT_LT(dAPO_Reflec[i - 1], dAPO_Reflec[i]) << i;
    const struct {
        int i;
        double dValue;
    } stRows[] = {{0, 0.04841},   {9, 0.07176},   {10, 0.07381},  {35, 0.11328},  {100, 0.17163},
                  {119, 0.19033}, {180, 0.22850}, {209, 0.25281}, {219, 0.26103}, {220, 0.26189}};
    for (const auto &stRow : stRows) EXPECT_EQ(dAPO_Reflec[stRow.i], stRow.dValue) << stRow.i;
}

TEST(SELA_ROLO_arrays, ApoReflectanceAtModelWavelengths)
{
    EXPECT_NEAR(Sum(dAPO_Reflec_Inter, iROLO_Lambdas), 4.17099, 1e-9);
    EXPECT_EQ(dAPO_Reflec_Inter[0], 0.06161);
    EXPECT_EQ(dAPO_Reflec_Inter[10], 0.09978);
    EXPECT_EQ(dAPO_Reflec_Inter[16], 0.12589);
    EXPECT_EQ(dAPO_Reflec_Inter[31], 0.25223);
    // The stored values lie within a few units of the fifth decimal of the
    // linear interpolation of the spectrum at the model wavelengths.
    for (int k = 0; k < iROLO_Lambdas; k++) {
        const int i = static_cast<int>((dROLO_Lambdas[k] - 300.0) / 10.0);
        const double t = (dROLO_Lambdas[k] - dAPO_Lambdas[i]) / 10.0;
        const double dLinear = dAPO_Reflec[i] + (dAPO_Reflec[i + 1] - dAPO_Reflec[i]) * t;
        EXPECT_NEAR(dAPO_Reflec_Inter[k], dLinear, 5e-5) << "k " << k;
    }
}

TEST(SELA_ROLO_solspectr, HoldsNineHundredTwentyWholeNonNegativeValues)
{
    ASSERT_EQ(iSolSpectr_Lambdas, 920);
    EXPECT_EQ(std::size(dSolSpectr_Lambdas), 920u);
    EXPECT_EQ(std::size(dSolSpectr), 920u);
    for (int j = 0; j < iSolSpectr_Lambdas; j++) {
        EXPECT_EQ(dSolSpectr[j], std::floor(dSolSpectr[j])) << j;
        EXPECT_GE(dSolSpectr[j], 0.0) << j;
    }
    // Checksums of the source table: the irradiances sum exactly.
    EXPECT_EQ(Sum(dSolSpectr, iSolSpectr_Lambdas), 834320.0);
    EXPECT_NEAR(Sum(dSolSpectr_Lambdas, iSolSpectr_Lambdas), 863.0274, 1e-9);
}

TEST(SELA_ROLO_solspectr, GridIsStrictlyAscendingInItsStretches)
{
    for (int j = 1; j < iSolSpectr_Lambdas; j++) EXPECT_LT(dSolSpectr_Lambdas[j - 1], dSolSpectr_Lambdas[j]) << j;

    const struct {
        int iFirst, iLast;
        double dFrom, dTo, dStep;
    } stStretches[] = {
        {0, 110, 0.1995, 0.3095, 0.001},   {111, 162, 0.3100, 0.3304, 0.0004}, {163, 462, 0.3305, 0.6295, 0.001},
        {463, 647, 0.631, 0.999, 0.002},   {648, 848, 1.0025, 2.0025, 0.005},  {849, 854, 2.0125, 2.0625, 0.01},
        {855, 865, 2.0775, 2.2275, 0.015}, {866, 866, 2.2475, 2.2475, 0.0},    {867, 867, 2.2625, 2.2625, 0.0},
        {868, 876, 2.2825, 2.4425, 0.02},  {877, 884, 2.4675, 2.6425, 0.025},  {885, 888, 2.6725, 2.7625, 0.03},
        {889, 891, 2.7975, 2.8675, 0.035}, {892, 894, 2.9075, 2.9875, 0.04},   {895, 895, 3.025, 3.025, 0.0},
        {896, 898, 3.075, 3.175, 0.05},    {899, 901, 3.235, 3.355, 0.06},     {902, 903, 3.425, 3.495, 0.07},
        {904, 904, 3.575, 3.575, 0.0},     {905, 906, 3.665, 3.755, 0.09}};
    for (const auto &s : stStretches) {
        EXPECT_EQ(dSolSpectr_Lambdas[s.iFirst], s.dFrom) << s.iFirst;
        EXPECT_EQ(dSolSpectr_Lambdas[s.iLast], s.dTo) << s.iLast;
        for (int j = s.iFirst + 1; j <= s.iLast; j++)
            EXPECT_NEAR(dSolSpectr_Lambdas[j] - dSolSpectr_Lambdas[j - 1], s.dStep, 1e-9) << j;
    }
    const double dTail[13] = {3.855, 3.965, 4.085, 4.225, 4.385, 4.575, 4.805,
                              5.085, 5.445, 5.925, 6.615, 7.785, 10.075};
    for (int j = 0; j < 13; j++) EXPECT_EQ(dSolSpectr_Lambdas[907 + j], dTail[j]) << 907 + j;
}

TEST(SELA_ROLO_solspectr, TellingRows)
{
    const struct {
        int j;
        double dLambda, dIrr;
    } stRows[] = {{0, 0.1995, 5},      {1, 0.2005, 7},     {110, 0.3095, 484}, {111, 0.31, 495},
                  {162, 0.3304, 1137}, {163, 0.3305, 1006}, {283, 0.4505, 2146}, {462, 0.6295, 1679},
                  {463, 0.631, 1641},  {647, 0.999, 743},  {648, 1.0025, 745}, {747, 1.4975, 300},
                  {748, 1.5025, 296},  {749, 1.5075, 295}, {848, 2.0025, 116}, {849, 2.0125, 114},
                  {919, 10.075, 0}};
    for (const auto &r : stRows) {
        EXPECT_EQ(dSolSpectr_Lambdas[r.j], r.dLambda) << r.j;
        EXPECT_EQ(dSolSpectr[r.j], r.dIrr) << r.j;
    }
    const double *pdMax = std::max_element(dSolSpectr, dSolSpectr + iSolSpectr_Lambdas);
    EXPECT_EQ(pdMax - dSolSpectr, 283);
    EXPECT_EQ(*pdMax, 2146.0);
    const double *pdMin = std::min_element(dSolSpectr, dSolSpectr + iSolSpectr_Lambdas);
    EXPECT_EQ(pdMin - dSolSpectr, 919);
    EXPECT_EQ(*pdMin, 0.0);
}

// Sums weighted by position (1, 2, 3, ...) of each table, from the published
// sources: unlike the plain sums they change when two entries trade places.
namespace {

double Weighted_Sum(const double *pd, int n)
{
    double dSum = 0.0;
    for (int i = 0; i < n; i++) dSum += (i + 1) * pd[i];
    return dSum;
}

}  // namespace

TEST(SELA_ROLO_arrays, PositionWeightedSums)
{
    const double dCoef[10] = {-866.24226, -841.37653, 200.87227, -109.45486, 23.61677,
                              7.16789,    -2.90602,   221.99146, -127.59290, 4.08236};
    for (int j = 0; j < 10; j++)
        EXPECT_NEAR(Weighted_Sum(pdCoef_Tables[j], iROLO_Lambdas), dCoef[j], 1e-9) << "column " << j;
    EXPECT_NEAR(Weighted_Sum(dAPO_Reflec, iAPO_Lambdas), 5027.67848, 1e-8);
    EXPECT_NEAR(Weighted_Sum(dAPO_Reflec_Inter, iROLO_Lambdas), 83.05299, 1e-9);
}

TEST(SELA_ROLO_solspectr, PositionWeightedSums)
{
    EXPECT_EQ(Weighted_Sum(dSolSpectr, iSolSpectr_Lambdas), 333372244.0);  // whole numbers: exact
    EXPECT_NEAR(Weighted_Sum(dSolSpectr_Lambdas, iSolSpectr_Lambdas), 563340.0772, 1e-6);
}
