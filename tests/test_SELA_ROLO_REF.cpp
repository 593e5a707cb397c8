// The ROLO lunar model: disk reflectance, smoothed reflectance spectrum, solar
// irradiance on SRF wavelengths, reference irradiance and fill values.
#include "SELA_ROLO_REF.h"
#include "SELA_ROLO_arrays.h"
#include "SELA_ROLO_solspectr.h"
#include "SELA_const.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <limits>
#include <ostream>
#include <vector>

namespace {

stROLO_SPACETIME Geometry(double dPhase, double dLon_Sun, double dLon_Sat, double dLat_Sat)
{
    stROLO_SPACETIME st;
    st.dPhase_Angle = dPhase;
    st.dSel_Lon_Sun = dLon_Sun;
    st.dSel_Lon_Sat = dLon_Sat;
    st.dSel_Lat_Sat = dLat_Sat;
    st.dSel_Dis_Sun = 1.0;
    st.dSel_Dis_Sat = 384400.0;
    return st;
}

stROLO_REF Poly(const stROLO_SPACETIME &st)
{
    stROLO_REF stRef;
    EXPECT_EQ(SELA_ROLO_REF_POLY(&st, &stRef), 0);
    return stRef;
}

stChannel Channel(std::vector<double> pdLambda, std::vector<double> pdSRF)
{
    stChannel stChan;
    stChan.pcChan_Name = "CH";
    stChan.iChan_Lambda_Num = static_cast<int>(pdLambda.size());
    stChan.pdChan_Lambda_SRF = std::move(pdLambda);
    stChan.pdChan_SRF = std::move(pdSRF);
    return stChan;
}

}  // namespace

// ---------------------------------------------------------------- POLY

TEST(SELA_ROLO_REF_POLY, AllAnglesZero)
{
    const stROLO_REF stRef = Poly(Geometry(0.0, 0.0, 0.0, 0.0));
    ASSERT_EQ(stRef.pdPoly_A.size(), 32u);
    ASSERT_EQ(stRef.pdPoly_B.size(), 32u);
    ASSERT_EQ(stRef.pdPoly_C.size(), 32u);
    ASSERT_EQ(stRef.pdPoly_D.size(), 32u);
    ASSERT_EQ(stRef.pdROLO_Ak.size(), 32u);
    const double dCos = std::cos(30.5858 / 16.7498);
    for (int k = 0; k < iROLO_Lambdas; k++) {
        EXPECT_EQ(stRef.pdPoly_A[k], dROLO_A0[k]) << k;
        EXPECT_EQ(stRef.pdPoly_B[k], 0.0) << k;
        EXPECT_EQ(stRef.pdPoly_C[k], 0.0) << k;
        EXPECT_NEAR(stRef.pdPoly_D[k], dROLO_D1[k] + dROLO_D2[k] + dROLO_D3[k] * dCos, 1e-15) << k;
        EXPECT_NEAR(stRef.pdROLO_Ak[k], std::exp(stRef.pdPoly_A[k] + stRef.pdPoly_D[k]), 1e-15) << k;
    }
}

// Reference values computed independently (Python, double precision) from
// the published coefficient table for phase -35, Sun longitude 40, observer
// longitude 5 and latitude -3 degrees.
TEST(SELA_ROLO_REF_POLY, ReferenceGeometry)
{
    const stROLO_REF stRef = Poly(Geometry(-35.0, 40.0, 5.0, -3.0));
    const struct {
        int k;
        double dA, dB, dD, dAk;
    } stCases[] = {
        {0, -3.63518540102879, 0.0289420088074372, 0.0124694505906909, 0.0277067271570657},
        {10, -3.02096514326276, 0.0281757257326116, -0.00641630450977039, 0.0502114687095747},
        {23, -2.61998304133716, 0.0399544805099019, -0.0601845590007444, 0.0718971095659077},
        {31, -1.84478180477741, 0.0385129365082726, -0.0259206814847912, 0.161298975443319},
    };
    for (const auto &c : stCases) {
        EXPECT_NEAR(stRef.pdPoly_A[c.k], c.dA, 1e-13) << c.k;
        EXPECT_NEAR(stRef.pdPoly_B[c.k], c.dB, 1e-13) << c.k;
        EXPECT_NEAR(stRef.pdPoly_C[c.k], 0.00769390401247137, 1e-15) << c.k;
        EXPECT_NEAR(stRef.pdPoly_D[c.k], c.dD, 1e-13) << c.k;
        EXPECT_NEAR(stRef.pdROLO_Ak[c.k], c.dAk, 1e-13 * c.dAk) << c.k;
    }
}

// Every power is formed by repeated multiplication before its coefficient
// multiplies it: A2 (g g), A3 (g g g), B2 (Phi Phi Phi), B3 (Phi Phi Phi Phi
// Phi). Multiplying the coefficient in first, (A2 g) g, changes the last bits
// of A or B at these wavelengths. Reference values computed independently
// (Python, double precision) for phase 123, Sun longitude -75, observer
// longitude 7 and latitude 6.5 degrees; the arithmetic is exact to the bit.
TEST(SELA_ROLO_REF_POLY, PowersAreFormedBeforeTheirCoefficients)
{
    const stROLO_REF stRef = Poly(Geometry(123.0, -75.0, 7.0, 6.5));
    const struct {
        int k;
        double dA, dB, dD, dAk;
    } stCases[] = {
        {2, -0x1.920a877fc6e86p+2, -0x1.cc22801b7d5b4p-5, 0x1.d02dfe5fc7e08p-15, 0x1.c5e6fdfb55236p-10},
        {8, -0x1.8569de58906a7p+2, -0x1.08968cce9e7c4p-4, -0x1.ae579adb4ff67p-8, 0x1.1052d6f5726c1p-9},
        {9, -0x1.7b4ccbce690efp+2, -0x1.fab4da2857fb6p-5, -0x1.c50025cc808aep-7, 0x1.3d81d58777b63p-9},
        {24, -0x1.5b94be943bd79p+2, -0x1.77dda230a788dp-4, -0x1.2bbb5603e60dep-10, 0x1.0024651f699e7p-8},
        {30, -0x1.2723fa4193defp+2, -0x1.16422f2aa376dp-4, 0x1.5f41061b8115ep-7, 0x1.2d2a70e3fc7bep-7},
    };
    for (const auto &c : stCases) {
        EXPECT_EQ(stRef.pdPoly_A[c.k], c.dA) << c.k;
        EXPECT_EQ(stRef.pdPoly_B[c.k], c.dB) << c.k;
        EXPECT_EQ(stRef.pdPoly_C[c.k], -0x1.54267aedec7b1p-6) << c.k;
        EXPECT_EQ(stRef.pdPoly_D[c.k], c.dD) << c.k;
        EXPECT_EQ(stRef.pdROLO_Ak[c.k], c.dAk) << c.k;
    }
}

TEST(SELA_ROLO_REF_POLY, PhaseAngleEntersByItsAbsoluteValue)
{
    const stROLO_REF stPlus = Poly(Geometry(30.0, 10.0, 2.0, 1.0));
    const stROLO_REF stMinus = Poly(Geometry(-30.0, 10.0, 2.0, 1.0));
    EXPECT_EQ(stPlus.pdPoly_A, stMinus.pdPoly_A);
    EXPECT_EQ(stPlus.pdPoly_D, stMinus.pdPoly_D);
    EXPECT_EQ(stPlus.pdROLO_Ak, stMinus.pdROLO_Ak);
}

TEST(SELA_ROLO_REF_POLY, SunLongitudeSignFlipsB)
{
    const double dLon = 5.0, dLat = -3.0;
    const stROLO_REF stPlus = Poly(Geometry(20.0, 40.0, dLon, dLat));
    const stROLO_REF stMinus = Poly(Geometry(20.0, -40.0, dLon, dLat));
    const double dPhi = 40.0 * (dPI / 180.0);
    for (int k = 0; k < iROLO_Lambdas; k++) {
        EXPECT_NE(stPlus.pdPoly_B[k], 0.0) << k;
        EXPECT_EQ(stPlus.pdPoly_B[k], -stMinus.pdPoly_B[k]) << k;
        // C changes through its two terms in the Sun's longitude only.
        EXPECT_NEAR(stPlus.pdPoly_C[k] - stMinus.pdPoly_C[k],
                    2.0 * (dROLO_C3 * dPhi * dLon + dROLO_C4 * dPhi * dLat), 1e-15) << k;
        EXPECT_EQ(stPlus.pdPoly_A[k], stMinus.pdPoly_A[k]) << k;
        EXPECT_EQ(stPlus.pdPoly_D[k], stMinus.pdPoly_D[k]) << k;
    }
}

TEST(SELA_ROLO_REF_POLY, TermCIsTheSameAtEveryWavelength)
{
    const stROLO_REF stRef = Poly(Geometry(50.0, -70.0, 6.5, -4.25));
    EXPECT_NE(stRef.pdPoly_C[0], 0.0);
    for (int k = 1; k < iROLO_Lambdas; k++) EXPECT_EQ(stRef.pdPoly_C[k], stRef.pdPoly_C[0]) << k;
}

// Longitude goes with the first and third coefficients, latitude with the
// second and fourth.
TEST(SELA_ROLO_REF_POLY, TermCPairsLongitudeAndLatitude)
{
    const stROLO_REF stLon = Poly(Geometry(10.0, 0.0, 1.0, 0.0));
    const stROLO_REF stLat = Poly(Geometry(10.0, 0.0, 0.0, 1.0));
    const stROLO_REF stLonPhi = Poly(Geometry(10.0, 180.0 / dPI, 1.0, 0.0));  // Phi = 1 rad
    const stROLO_REF stLatPhi = Poly(Geometry(10.0, 180.0 / dPI, 0.0, 1.0));
    for (int k = 0; k < iROLO_Lambdas; k++) {
        EXPECT_EQ(stLon.pdPoly_C[k], dROLO_C1) << k;
        EXPECT_EQ(stLat.pdPoly_C[k], dROLO_C2) << k;
        EXPECT_NEAR(stLonPhi.pdPoly_C[k], dROLO_C1 + dROLO_C3, 1e-15) << k;
        EXPECT_NEAR(stLatPhi.pdPoly_C[k], dROLO_C2 + dROLO_C4, 1e-15) << k;
    }
}

class SELA_ROLO_REF_POLY_549 : public testing::TestWithParam<double> {};

// At 549.1 nm the cosine term adds nothing, whatever the sign of the cosine.
TEST_P(SELA_ROLO_REF_POLY_549, CosineTermContributesNothing)
{
    const double dPhase = GetParam();
    const stROLO_REF stRef = Poly(Geometry(dPhase, 0.0, 0.0, 0.0));
    const double g = std::fabs(dPhase);
    EXPECT_EQ(stRef.pdPoly_D[10], dROLO_D1[10] * std::exp(-g / dROLO_P1) + dROLO_D2[10] * std::exp(-g / dROLO_P2));
    EXPECT_NE(stRef.pdPoly_D[11], dROLO_D1[11] * std::exp(-g / dROLO_P1) + dROLO_D2[11] * std::exp(-g / dROLO_P2));
}

INSTANTIATE_TEST_SUITE_P(Phases, SELA_ROLO_REF_POLY_549, testing::Values(0.0, 7.0, -30.0, 60.0, 120.0, 170.0));

TEST(SELA_ROLO_REF_POLY, LeavesTheOtherFieldsAlone)
{
    stROLO_REF stRef;
    stRef.pdROLO_Smooth = {1.0, 2.0};
    stRef.pdROLO_on_SRF = {3.0};
    stRef.dROLO_REF_std = 4.0;
    stRef.dROLO_REF = 5.0;
    stRef.pdPoly_A = {9.0};  // replaced
    const stROLO_SPACETIME st = Geometry(10.0, 20.0, 3.0, 4.0);
    EXPECT_EQ(SELA_ROLO_REF_POLY(&st, &stRef), 0);
    EXPECT_EQ(stRef.pdPoly_A.size(), 32u);
    EXPECT_EQ(stRef.pdROLO_Smooth, (std::vector<double>{1.0, 2.0}));
    EXPECT_EQ(stRef.pdROLO_on_SRF, (std::vector<double>{3.0}));
    EXPECT_EQ(stRef.dROLO_REF_std, 4.0);
    EXPECT_EQ(stRef.dROLO_REF, 5.0);
}

// ---------------------------------------------------------------- SOL_CHAN

struct SolCase {
    double dLambda;  // um
    double dExpected;
    double dTol;
    const char *pcWhy;
};

void PrintTo(const SolCase &c, std::ostream *pOut) { *pOut << c.dLambda << " um"; }

class SELA_ROLO_REF_SOL_CHAN_at : public testing::TestWithParam<SolCase> {};

TEST_P(SELA_ROLO_REF_SOL_CHAN_at, Wavelength)
{
    const SolCase &c = GetParam();
    const stChannel stChan = Channel({c.dLambda}, {1.0});
    stSOL_Chan stSol;
    EXPECT_EQ(SELA_ROLO_REF_SOL_CHAN(&stSol, &stChan), 0);
    ASSERT_EQ(stSol.pdSOL_Chan.size(), 1u);
    EXPECT_NEAR(stSol.pdSOL_Chan[0], c.dExpected, c.dTol) << c.pcWhy;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SELA_ROLO_REF_SOL_CHAN_at,
    testing::Values(
        // Two table points in reach (1.4975: 300, 1.5025: 296): linear interpolation.
        SolCase{1.5, 298.0, 1e-9, "two in reach, interpolated"},
        // Three in reach (1.4975: 300, 1.5025: 296, 1.5075: 295 at offsets
        // 0.0045, -0.0005, -0.0055 um): their Gaussian mean.
        SolCase{1.502, 296.2757068487407, 1e-9, "three in reach, Gaussian mean"},
        // Eleven in reach around the maximum: the Gaussian mean, not the table value 2146.
        SolCase{0.4505, 2042.745298284364, 1e-9, "table point, Gaussian mean"},
        // Above 2.0025 um at most two points lie in reach.
        SolCase{2.0075, 115.0, 1e-9, "2.0025: 116 and 2.0125: 114"},
        SolCase{2.0125, 114.0, 0.0, "a table point is its own lower bracket"},
        SolCase{2.5, 51.9, 1e-9, "2.4925: 54 and 2.5175: 47, none in reach"},
        SolCase{3.0, 24.666666666666664, 1e-9, "2.9875: 25 and 3.025: 24"},
        SolCase{10.075, 0.0, 0.0, "last table point"}));

TEST(SELA_ROLO_REF_SOL_CHAN, FillsEverySampleAndBorrowsTheWavelengths)
{
    const stChannel stChan = Channel({1.5, 1.502, 2.0075}, {0.2, 1.0, 0.2});
    stSOL_Chan stSol;
    EXPECT_EQ(SELA_ROLO_REF_SOL_CHAN(&stSol, &stChan), 0);
    EXPECT_EQ(stSol.iChan_Lambda_Num, 3);
    EXPECT_EQ(stSol.pdChan_Lambda_SRF.data(), stChan.pdChan_Lambda_SRF.data());
    EXPECT_EQ(stSol.pdChan_Lambda_SRF.size(), 3u);
    ASSERT_EQ(stSol.pdSOL_Chan.size(), 3u);
    EXPECT_NEAR(stSol.pdSOL_Chan[0], 298.0, 1e-9);
    EXPECT_NEAR(stSol.pdSOL_Chan[1], 296.2757068487407, 1e-9);
    EXPECT_NEAR(stSol.pdSOL_Chan[2], 115.0, 1e-9);
}

TEST(SELA_ROLO_REF_SOL_CHAN, ChannelWithoutSamples)
{
    stChannel stChan;  // initial state: -999 samples, no arrays
    stSOL_Chan stSol;
    stSol.pdSOL_Chan = {1.0, 2.0};
    EXPECT_EQ(SELA_ROLO_REF_SOL_CHAN(&stSol, &stChan), 0);
    EXPECT_TRUE(stSol.pdSOL_Chan.empty());
    EXPECT_EQ(stSol.iChan_Lambda_Num, i_FillValue);

    const stChannel stEmpty = Channel({}, {});
    EXPECT_EQ(SELA_ROLO_REF_SOL_CHAN(&stSol, &stEmpty), 0);
    EXPECT_TRUE(stSol.pdSOL_Chan.empty());
    EXPECT_EQ(stSol.iChan_Lambda_Num, 0);
}

// ---------------------------------------------------------------- DUMMY

TEST(SELA_ROLO_REF_DUMMY, FillsEveryOutput)
{
    for (const int iNum : {0, 5, i_FillValue}) {
        stChannel stChan;
        stChan.iChan_Lambda_Num = iNum;
        stROLO_REF stRef = Poly(Geometry(10.0, 20.0, 3.0, 4.0));
        stRef.pdROLO_Smooth = {1.0};
        stRef.pdROLO_on_SRF = {1.0, 2.0};
        stRef.dROLO_REF_std = 1.0;
        stRef.dROLO_REF = 2.0;
        SELA_ROLO_REF_DUMMY(&stRef, &stChan);
        const std::vector<double> pdFill32(32, d_FillValue);
        EXPECT_EQ(stRef.pdPoly_A, pdFill32);
        EXPECT_EQ(stRef.pdPoly_B, pdFill32);
        EXPECT_EQ(stRef.pdPoly_C, pdFill32);
        EXPECT_EQ(stRef.pdPoly_D, pdFill32);
        EXPECT_EQ(stRef.pdROLO_Ak, pdFill32);
        EXPECT_EQ(stRef.pdROLO_Smooth, std::vector<double>(221, d_FillValue));
        EXPECT_EQ(stRef.pdROLO_on_SRF, std::vector<double>(iNum > 0 ? iNum : 0, d_FillValue)) << iNum;
        EXPECT_EQ(stRef.dROLO_REF_std, d_FillValue);
        EXPECT_EQ(stRef.dROLO_REF, d_FillValue);
    }
}

// ---------------------------------------------------------------- SMOOTH

namespace {

stROLO_REF WithAk(double dA, double dB)
{
    stROLO_REF stRef;
    stRef.pdROLO_Ak.resize(iROLO_Lambdas);
    for (int k = 0; k < iROLO_Lambdas; k++) stRef.pdROLO_Ak[k] = dA + dB * dAPO_Reflec_Inter[k];
    return stRef;
}

}  // namespace

// Disk reflectances on an exact line of the APO reflectance: the fit finds
// the line and applies it to the whole APO spectrum.
TEST(SELA_ROLO_REF_SMOOTH, ExactLineIsCarriedOntoTheApoSpectrum)
{
    stROLO_REF stRef = WithAk(0.01, 0.5);
    EXPECT_EQ(SELA_ROLO_REF_SMOOTH(&stRef), 0);
    ASSERT_EQ(stRef.pdROLO_Smooth.size(), 221u);
    for (int i = 0; i < iAPO_Lambdas; i++)
        EXPECT_NEAR(stRef.pdROLO_Smooth[i], 0.01 + 0.5 * dAPO_Reflec[i], 2e-7) << i;
}

// One disk reflectance far off the line hardly moves a least-absolute-deviation
// fit (a least-squares line would be off by a few hundredths here).
TEST(SELA_ROLO_REF_SMOOTH, OutlierBarelyMovesTheFit)
{
    stROLO_REF stRef = WithAk(0.01, 0.5);
    stRef.pdROLO_Ak[5] += 0.5;
    EXPECT_EQ(SELA_ROLO_REF_SMOOTH(&stRef), 0);
    ASSERT_EQ(stRef.pdROLO_Smooth.size(), 221u);
    for (int i = 0; i < iAPO_Lambdas; i++)
        EXPECT_NEAR(stRef.pdROLO_Smooth[i], 0.01 + 0.5 * dAPO_Reflec[i], 2e-4) << i;
}

TEST(SELA_ROLO_REF_SMOOTH, WithoutDiskReflectancesGivesFillValues)
{
    stROLO_REF stRef;
    EXPECT_EQ(SELA_ROLO_REF_SMOOTH(&stRef), 0);
    EXPECT_EQ(stRef.pdROLO_Smooth, std::vector<double>(221, d_FillValue));
}

// ---------------------------------------------------------------- INTINT

namespace {

// A record whose smoothed spectrum is 0.1 + 0.05 lambda (lambda in um): a
// natural spline reproduces a straight line exactly (within single precision).
stROLO_REF LinearSmooth()
{
    stROLO_REF stRef;
    stRef.pdROLO_Smooth.resize(iAPO_Lambdas);
    for (int i = 0; i < iAPO_Lambdas; i++) stRef.pdROLO_Smooth[i] = 0.1 + 0.05 * dAPO_Lambdas[i] / 1000.0;
    return stRef;
}

struct Chain {
    stChannel stChan;
    stSOL_Chan stSol;
    stROLO_REF stRef;
};

Chain Intint(std::vector<double> pdLambda, std::vector<double> pdSRF, const stROLO_SPACETIME &st)
{
    Chain c{Channel(std::move(pdLambda), std::move(pdSRF)), {}, LinearSmooth()};
    EXPECT_EQ(SELA_ROLO_REF_SOL_CHAN(&c.stSol, &c.stChan), 0);
    EXPECT_EQ(SELA_ROLO_REF_INTINT(&c.stRef, &c.stChan, &c.stSol, &st), 0);
    return c;
}

const std::vector<double> pdBand = {0.545, 0.5471, 0.55, 0.5533, 0.558, 0.56};
const std::vector<double> pdBand_SRF = {0.1, 0.5, 1.0, 0.8, 0.3, 0.05};

}  // namespace

TEST(SELA_ROLO_REF_INTINT, SplineCarriesTheSmoothedSpectrumInMicrometres)
{
    const Chain c = Intint({0.3, 0.4123, 0.55, 1.2345, 2.49, 2.5}, std::vector<double>(6, 1.0),
                           Geometry(10.0, 0.0, 0.0, 0.0));
    ASSERT_EQ(c.stRef.pdROLO_on_SRF.size(), 6u);
    for (int i = 0; i < 6; i++)
        EXPECT_NEAR(c.stRef.pdROLO_on_SRF[i], 0.1 + 0.05 * c.stChan.pdChan_Lambda_SRF[i], 1e-6) << i;
}

TEST(SELA_ROLO_REF_INTINT, GridWavelengthGetsItsSmoothedValue)
{
    stROLO_REF stRef = WithAk(0.003, 0.7);
    ASSERT_EQ(SELA_ROLO_REF_SMOOTH(&stRef), 0);
    const stChannel stChan = Channel({0.3, 0.55, 1.0, 2.5}, {1.0, 1.0, 1.0, 1.0});
    stSOL_Chan stSol;
    ASSERT_EQ(SELA_ROLO_REF_SOL_CHAN(&stSol, &stChan), 0);
    const stROLO_SPACETIME st = Geometry(10.0, 0.0, 0.0, 0.0);
    EXPECT_EQ(SELA_ROLO_REF_INTINT(&stRef, &stChan, &stSol, &st), 0);
    const int iGrid[4] = {0, 25, 70, 220};
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(stRef.pdROLO_on_SRF[i], static_cast<double>(static_cast<float>(stRef.pdROLO_Smooth[iGrid[i]])))
            << i;
}

TEST(SELA_ROLO_REF_INTINT, EqualSrfGivesThePlainMean)
{
    const Chain c = Intint(pdBand, std::vector<double>(pdBand.size(), 0.7), Geometry(10.0, 0.0, 0.0, 0.0));
    double dSum = 0.0;
    for (std::size_t i = 0; i < pdBand.size(); i++) dSum += c.stRef.pdROLO_on_SRF[i] * c.stSol.pdSOL_Chan[i];
    EXPECT_NEAR(c.stRef.dROLO_REF_std, dSum / pdBand.size(), 1e-12 * dSum);
}

TEST(SELA_ROLO_REF_INTINT, SrfWeightsTheSamples)
{
    // Only the third sample counts.
    const Chain c = Intint(pdBand, {0.0, 0.0, 2.0, 0.0, 0.0, 0.0}, Geometry(10.0, 0.0, 0.0, 0.0));
    EXPECT_NEAR(c.stRef.dROLO_REF_std, c.stRef.pdROLO_on_SRF[2] * c.stSol.pdSOL_Chan[2], 1e-12);
    EXPECT_NEAR(c.stRef.pdROLO_on_SRF[2], 0.1 + 0.05 * 0.55, 1e-6);
}

TEST(SELA_ROLO_REF_INTINT, DistanceScaling)
{
    stROLO_SPACETIME st = Geometry(10.0, 0.0, 0.0, 0.0);  // Sun 1 AU, observer 384400 km
    const Chain cStd = Intint(pdBand, pdBand_SRF, st);
    const double dStd = cStd.stRef.dROLO_REF_std;
    EXPECT_GT(dStd, 0.0);
    EXPECT_NEAR(cStd.stRef.dROLO_REF, dOmega_Moon * dStd / dPI, 1e-15 * dStd);

    st.dSel_Dis_Sun = 2.0;
    const Chain cSun = Intint(pdBand, pdBand_SRF, st);
    EXPECT_EQ(cSun.stRef.dROLO_REF_std, dStd);  // the mean is at 1 AU whatever the distances
    EXPECT_NEAR(cSun.stRef.dROLO_REF, cStd.stRef.dROLO_REF / 4.0, 1e-14 * cStd.stRef.dROLO_REF);

    st.dSel_Dis_Sun = 1.0;
    st.dSel_Dis_Sat = 2.0 * 384400.0;
    const Chain cSat = Intint(pdBand, pdBand_SRF, st);
    EXPECT_NEAR(cSat.stRef.dROLO_REF, cStd.stRef.dROLO_REF / 4.0, 1e-14 * cStd.stRef.dROLO_REF);

    st.dSel_Dis_Sun = 0.5;
    st.dSel_Dis_Sat = 0.5 * 384400.0;
    const Chain cBoth = Intint(pdBand, pdBand_SRF, st);
    EXPECT_NEAR(cBoth.stRef.dROLO_REF, cStd.stRef.dROLO_REF * 16.0, 1e-14 * cBoth.stRef.dROLO_REF);
}

// An SRF that sums to zero, or a channel without samples, has no weighted
// mean: both results are the fill value rather than a division by zero.
TEST(SELA_ROLO_REF_INTINT, ZeroSrfGivesFillValues)
{
    const stROLO_SPACETIME st = Geometry(10.0, 0.0, 0.0, 0.0);
    const struct {
        std::vector<double> pdSRF;
        const char *pcWhy;
    } stCases[] = {{std::vector<double>(pdBand.size(), 0.0), "all zero"},
                   {{0.5, -0.5, 0.0, 0.25, -0.25, 0.0}, "sums to zero"}};
    for (const auto &s : stCases) {
        const Chain c = Intint(pdBand, s.pdSRF, st);
        EXPECT_EQ(c.stRef.dROLO_REF_std, d_FillValue) << s.pcWhy;
        EXPECT_EQ(c.stRef.dROLO_REF, d_FillValue) << s.pcWhy;
        ASSERT_EQ(c.stRef.pdROLO_on_SRF.size(), pdBand.size()) << s.pcWhy;
        EXPECT_NEAR(c.stRef.pdROLO_on_SRF[2], 0.1 + 0.05 * 0.55, 1e-6) << s.pcWhy;
    }

    const Chain cNone = Intint({}, {}, st);
    EXPECT_TRUE(cNone.stRef.pdROLO_on_SRF.empty());
    EXPECT_EQ(cNone.stRef.dROLO_REF_std, d_FillValue);
    EXPECT_EQ(cNone.stRef.dROLO_REF, d_FillValue);
}

TEST(SELA_ROLO_REF_INTINT, MissingInputsGiveFillValues)
{
    const stROLO_SPACETIME st = Geometry(10.0, 0.0, 0.0, 0.0);
    const stChannel stChan = Channel(pdBand, pdBand_SRF);
    stSOL_Chan stSol;
    ASSERT_EQ(SELA_ROLO_REF_SOL_CHAN(&stSol, &stChan), 0);

    stROLO_REF stNoSmooth;  // SELA_ROLO_REF_SMOOTH not run
    EXPECT_EQ(SELA_ROLO_REF_INTINT(&stNoSmooth, &stChan, &stSol, &st), 0);
    EXPECT_EQ(stNoSmooth.pdROLO_on_SRF, std::vector<double>(pdBand.size(), d_FillValue));
    EXPECT_EQ(stNoSmooth.dROLO_REF_std, d_FillValue);
    EXPECT_EQ(stNoSmooth.dROLO_REF, d_FillValue);

    stSOL_Chan stShort;  // solar irradiance of another, shorter channel
    stShort.pdSOL_Chan = {1.0, 2.0};
    stROLO_REF stRef = LinearSmooth();
    EXPECT_EQ(SELA_ROLO_REF_INTINT(&stRef, &stChan, &stShort, &st), 0);
    EXPECT_EQ(stRef.pdROLO_on_SRF, std::vector<double>(pdBand.size(), d_FillValue));
    EXPECT_EQ(stRef.dROLO_REF, d_FillValue);
}

// The spline kept in the record for the next channel gives each channel
// exactly what a record of its own gives, also when the smoothed spectrum
// changes between two channels (a new date in the same record, or a caller
// that sets the spectrum itself).
TEST(SELA_ROLO_REF_INTINT, KeptSplineGivesEveryChannelItsOwnResults)
{
    const stROLO_SPACETIME stFirst = Geometry(7.0, 20.0, 3.0, -2.0);
    const stROLO_SPACETIME stSecond = Geometry(-35.0, -10.0, 1.0, 4.0);
    const stChannel stChans[] = {Channel(pdBand, pdBand_SRF),
                                 Channel({0.3, 0.4123, 0.55, 1.2345, 2.49, 2.5}, std::vector<double>(6, 1.0)),
                                 Channel({0.865, 0.87, 0.875}, {0.5, 1.0, 0.5})};
    const auto Smoothed = [](const stROLO_SPACETIME &st) {
        stROLO_REF stRef = Poly(st);
        EXPECT_EQ(SELA_ROLO_REF_SMOOTH(&stRef), 0);
        return stRef;
    };
    // What a fresh record gives for one channel.
    const auto Alone = [&](stROLO_REF stRef, const stChannel &stChan, const stROLO_SPACETIME &st) {
        stRef.pfROLO_Smooth_Spline_y.clear();
        stRef.pfROLO_Smooth_Spline_y2.clear();
        stSOL_Chan stSol;
        EXPECT_EQ(SELA_ROLO_REF_SOL_CHAN(&stSol, &stChan), 0);
        EXPECT_EQ(SELA_ROLO_REF_INTINT(&stRef, &stChan, &stSol, &st), 0);
        return stRef;
    };
    const auto ExpectSame = [](const stROLO_REF &stGot, const stROLO_REF &stAlone, const char *pcWhen) {
        EXPECT_EQ(stGot.pdROLO_on_SRF, stAlone.pdROLO_on_SRF) << pcWhen;
        EXPECT_EQ(stGot.dROLO_REF_std, stAlone.dROLO_REF_std) << pcWhen;
        EXPECT_EQ(stGot.dROLO_REF, stAlone.dROLO_REF) << pcWhen;
    };

    // One record through every channel of a date, then of a second date.
    stROLO_REF stShared = Smoothed(stFirst);
    for (const stROLO_SPACETIME *pst : {&stFirst, &stSecond}) {
        if (pst == &stSecond) {
            ASSERT_EQ(SELA_ROLO_REF_POLY(pst, &stShared), 0);
            ASSERT_EQ(SELA_ROLO_REF_SMOOTH(&stShared), 0);
        }
        for (const stChannel &stChan : stChans) {
            stSOL_Chan stSol;
            ASSERT_EQ(SELA_ROLO_REF_SOL_CHAN(&stSol, &stChan), 0);
            ASSERT_EQ(SELA_ROLO_REF_INTINT(&stShared, &stChan, &stSol, pst), 0);
            ExpectSame(stShared, Alone(Smoothed(*pst), stChan, *pst), pst == &stFirst ? "first date" : "second date");
        }
    }

    // One value of the spectrum changed by the caller, by as little as
    // single precision tells apart, and the spectrum of a straight line.
    stROLO_REF stEdited = stShared;
    stEdited.pdROLO_Smooth[100] =
        static_cast<double>(std::nextafter(static_cast<float>(stEdited.pdROLO_Smooth[100]), 1.0f));
    stSOL_Chan stSol;
    ASSERT_EQ(SELA_ROLO_REF_SOL_CHAN(&stSol, &stChans[1]), 0);
    ASSERT_EQ(SELA_ROLO_REF_INTINT(&stEdited, &stChans[1], &stSol, &stSecond), 0);
    ExpectSame(stEdited, Alone(stEdited, stChans[1], stSecond), "one value changed");
    EXPECT_NE(stEdited.pdROLO_on_SRF, stShared.pdROLO_on_SRF);

    stROLO_REF stLine = LinearSmooth();
    stLine.pfROLO_Smooth_Spline_y = stShared.pfROLO_Smooth_Spline_y;  // a spline of another spectrum
    stLine.pfROLO_Smooth_Spline_y2 = stShared.pfROLO_Smooth_Spline_y2;
    ASSERT_EQ(SELA_ROLO_REF_INTINT(&stLine, &stChans[1], &stSol, &stSecond), 0);
    for (std::size_t i = 0; i < stChans[1].pdChan_Lambda_SRF.size(); i++)
        EXPECT_NEAR(stLine.pdROLO_on_SRF[i], 0.1 + 0.05 * stChans[1].pdChan_Lambda_SRF[i], 1e-6) << i;
}

// The whole chain for a green channel near 7 degrees phase: a lunar
// irradiance of a few mW m-2 um-1, as published lunar irradiances are.
TEST(SELA_ROLO_REF, ChainGivesAPlausibleIrradiance)
{
    const stROLO_SPACETIME st = Geometry(7.0, 20.0, 3.0, -2.0);
    stROLO_REF stRef = Poly(st);
    ASSERT_EQ(SELA_ROLO_REF_SMOOTH(&stRef), 0);
    const stChannel stChan = Channel(pdBand, pdBand_SRF);
    stSOL_Chan stSol;
    ASSERT_EQ(SELA_ROLO_REF_SOL_CHAN(&stSol, &stChan), 0);
    ASSERT_EQ(SELA_ROLO_REF_INTINT(&stRef, &stChan, &stSol, &st), 0);
    // The smoothed reflectance at the model wavelength 553.8 nm stays close to
    // the disk reflectance there.
    EXPECT_NEAR(stRef.pdROLO_on_SRF[3], stRef.pdROLO_Ak[11], 0.1 * stRef.pdROLO_Ak[11]);
    EXPECT_GT(stRef.dROLO_REF, 1e-3);
    EXPECT_LT(stRef.dROLO_REF, 5e-3);
}

// Reference irradiance of one geometry and one flat channel, computed here
// step by step from the model's published formula, with none of the
// model's routines:
//   disk reflectance A_k = exp(A + B + C + D) from the coefficient tables,
//   the least-absolute-deviation line A_k = a + b * APO_k over the 32 model
//   wavelengths (found exactly: such a line passes through two of the points),
//   reflectance a + b * APO(lambda) at SRF wavelengths on the APO grid (where
//   the spline through the smoothed spectrum passes through its knots),
//   solar irradiance as the Gaussian-weighted mean (sigma 0.002 um) of the
//   solar table within 0.006 um,
//   E = Omega * mean(r * S) / (pi * d_sun^2 * (d_obs / 384400 km)^2),
//   Omega = 6.41771e-5 sr.
// The chain fits and interpolates in single precision and finds the fit's
// slope by bisection: the two agree to about 1e-6 of the value, so 1e-5 is
// the tolerance. A wrong coefficient of the terms A to D at the fit's two
// points or of the scalar terms, a distance without its square (about 3 %
// and 5 % here), a missing pi or solid angle lies far outside it.
TEST(SELA_ROLO_REF, ChainMatchesAnIndependentReferenceIrradiance)
{
    const double dPhase = 30.0, dLon_Sun = 20.0, dLon_Obs = 5.0, dLat_Obs = -3.0;
    const double dDist_Sun = 0.985, dDist_Obs = 405000.0;  // AU, km
    const std::vector<double> vLambda = {0.54, 0.55, 0.56, 0.57, 0.58};  // on the 10 nm APO grid

    // Disk reflectance at the 32 model wavelengths.
    const double dDeg = 3.141592653589793 / 180.0;
    const double g = dPhase * dDeg, dPhi = dLon_Sun * dDeg;
    std::vector<double> vAk(32);
    for (int k = 0; k < 32; k++) {
        const double dA = dROLO_A0[k] + dROLO_A1[k] * g + dROLO_A2[k] * std::pow(g, 2) + dROLO_A3[k] * std::pow(g, 3);
        const double dB = dROLO_B1[k] * dPhi + dROLO_B2[k] * std::pow(dPhi, 3) + dROLO_B3[k] * std::pow(dPhi, 5);
        const double dC = 0.00034115 * dLon_Obs - 0.0013425 * dLat_Obs + 0.00095906 * dPhi * dLon_Obs +
                          0.00066229 * dPhi * dLat_Obs;
        const double dD = dROLO_D1[k] * std::exp(-dPhase / 4.06054) + dROLO_D2[k] * std::exp(-dPhase / 12.8802) +
                          dROLO_D3[k] * std::cos((dPhase + 30.5858) / 16.7498);
        vAk[static_cast<std::size_t>(k)] = std::exp(dA + dB + dC + dD);
    }

    // The least-absolute-deviation line through two of the 32 points.
    double dBest = std::numeric_limits<double>::infinity(), a = 0.0, b = 0.0;
    for (int i = 0; i < 32; i++)
        for (int j = i + 1; j < 32; j++) {
            const double dSlope = (vAk[static_cast<std::size_t>(j)] - vAk[static_cast<std::size_t>(i)]) /
                                  (dAPO_Reflec_Inter[j] - dAPO_Reflec_Inter[i]);
            const double dIntercept = vAk[static_cast<std::size_t>(i)] - dSlope * dAPO_Reflec_Inter[i];
            double dDev = 0.0;
            for (int k = 0; k < 32; k++)
                dDev += std::fabs(vAk[static_cast<std::size_t>(k)] - dIntercept - dSlope * dAPO_Reflec_Inter[k]);
            if (dDev < dBest) dBest = dDev, a = dIntercept, b = dSlope;
        }

    // Mean of reflectance times solar irradiance over the flat SRF.
    double dSum = 0.0;
    for (const double dL : vLambda) {
        const int iAPO = static_cast<int>(std::lround(dL * 1000.0 - 300.0) / 10);
        ASSERT_EQ(dAPO_Lambdas[iAPO], dL * 1000.0);
        const double r = a + b * dAPO_Reflec[iAPO];
        double dNum = 0.0, dDen = 0.0;
        int iIn_Reach = 0;
        for (int j = 0; j < iSolSpectr_Lambdas; j++) {
            const double d = dL - dSolSpectr_Lambdas[j];
            if (std::fabs(d) > 0.006) continue;
            const double w = std::exp(-d * d / (2.0 * 0.002 * 0.002));
            dNum += w * dSolSpectr[j];
            dDen += w;
            iIn_Reach++;
        }
        ASSERT_GE(iIn_Reach, 3) << dL;  // 1 nm table steps: the Gaussian mean applies
        dSum += r * dNum / dDen;
    }
    const double dStd = dSum / static_cast<double>(vLambda.size());
    const double dReference = 6.41771e-5 * dStd /
                              (3.141592653589793 * dDist_Sun * dDist_Sun * (dDist_Obs / 384400.0) * (dDist_Obs / 384400.0));

    stROLO_SPACETIME st = Geometry(dPhase, dLon_Sun, dLon_Obs, dLat_Obs);
    st.dSel_Dis_Sun = dDist_Sun;
    st.dSel_Dis_Sat = dDist_Obs;
    stROLO_REF stRef = Poly(st);
    ASSERT_EQ(SELA_ROLO_REF_SMOOTH(&stRef), 0);
    const stChannel stChan = Channel(vLambda, std::vector<double>(vLambda.size(), 1.0));
    stSOL_Chan stSol;
    ASSERT_EQ(SELA_ROLO_REF_SOL_CHAN(&stSol, &stChan), 0);
    ASSERT_EQ(SELA_ROLO_REF_INTINT(&stRef, &stChan, &stSol, &st), 0);
    EXPECT_NEAR(stRef.dROLO_REF_std, dStd, 1e-5 * dStd);
    EXPECT_NEAR(stRef.dROLO_REF, dReference, 1e-5 * dReference);
}
