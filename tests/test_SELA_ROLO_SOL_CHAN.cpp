// Solar irradiance on SRF wavelengths: the windowed look-up gives, bit for
// bit, what a scan of the whole solar table gives, wherever the wavelength
// lies (on table points, at the edges of the Gaussian's reach, between
// points, at the ends of the table and outside it).
#include "SELA_ROLO_REF.h"
#include "SELA_ROLO_solspectr.h"
#include "SELA_const.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace {

// Every table point visited in ascending order, no early exit: the lower
// bracketing point is the last one not above L, the upper one the first
// above it; points within dReach_Smooth (inclusive) add their Gaussian weight;
// with two or fewer of them the value is the linear interpolation between
// the bracketing points (wavelength and irradiance 0 where one is missing).
double Full_Scan(double dLambda)
{
    double dNum = 0.0;
    double dDen = 0.0;
    double dLambda_Below = 0.0, dSol_Below = 0.0;
    double dLambda_Above = 0.0, dSol_Above = 0.0;
    int iIn_Reach = 0;
    bool bAbove = false;
    const double dSigma = dSigma_Smooth;
    for (int j = 0; j < iSolSpectr_Lambdas; j++) {
        const double d = dLambda - dSolSpectr_Lambdas[j];
        if (d >= 0.0) {
            dLambda_Below = dSolSpectr_Lambdas[j];
            dSol_Below = dSolSpectr[j];
        } else if (!bAbove) {
            dLambda_Above = dSolSpectr_Lambdas[j];
            dSol_Above = dSolSpectr[j];
            bAbove = true;
        }
        if (std::fabs(d) <= dReach_Smooth) {
            iIn_Reach++;
            const double w = std::exp(-(d * d / ((dSigma + dSigma) * dSigma)));
            dNum += dSolSpectr[j] * w;
            dDen += w;
        }
    }
    if (iIn_Reach <= 2) {
        dNum = dSol_Below + (dSol_Above - dSol_Below) * (dLambda - dLambda_Below) / (dLambda_Above - dLambda_Below);
        dDen = 1.0;
    }
    return dNum / dDen;
}

std::uint64_t Bits(double d)
{
    std::uint64_t u = 0;
    std::memcpy(&u, &d, sizeof u);
    return u;
}

// Wavelengths that probe every boundary the scan decides on.
std::vector<double> Probe_Wavelengths()
{
    std::vector<double> pd;
    auto add_around = [&pd](double d) {
        pd.push_back(d);
        pd.push_back(std::nextafter(d, -INFINITY));
        pd.push_back(std::nextafter(d, INFINITY));
    };
    for (int j = 0; j < iSolSpectr_Lambdas; j++) {
        const double d = dSolSpectr_Lambdas[j];
        add_around(d);                   // a table point: its own lower bracket
        add_around(d + dReach_Smooth);   // the point just leaves or enters reach
        add_around(d - dReach_Smooth);
        add_around(d + 0.006);           // the decimal reach, as a caller would type it
        add_around(d - 0.006);
        add_around(d + dSigma_Smooth);
        if (j + 1 < iSolSpectr_Lambdas) pd.push_back(0.5 * (d + dSolSpectr_Lambdas[j + 1]));
    }
    // The ends of the table and beyond.
    for (const double d : {-1.0, 0.0, 0.1, 0.1935, 0.1935 - 1e-12, 0.1995 - 0.0061, 0.1999, 10.069, 10.075 + 0.006,
                           10.0811, 10.2, 12.0, 100.0, 1.0e300})
        add_around(d);
    // Every 0.1 nm over the channels' range and random wavelengths over the table.
    for (int i = 0; i <= 22000; i++) pd.push_back(0.3 + 1.0e-4 * i);
    std::mt19937_64 gen(20240611);
    std::uniform_real_distribution<double> uniform(0.15, 10.2);
    for (int i = 0; i < 20000; i++) pd.push_back(uniform(gen));
    return pd;
}

}  // namespace

TEST(SELA_ROLO_REF_SOL_CHAN, SameBitsAsAScanOfTheWholeTable)
{
    stChannel stChan;
    stChan.pdChan_Lambda_SRF = Probe_Wavelengths();
    stChan.iChan_Lambda_Num = static_cast<int>(stChan.pdChan_Lambda_SRF.size());
    stChan.pdChan_SRF.assign(stChan.pdChan_Lambda_SRF.size(), 1.0);
    stSOL_Chan stSol;
    ASSERT_EQ(SELA_ROLO_REF_SOL_CHAN(&stSol, &stChan), 0);
    ASSERT_EQ(stSol.pdSOL_Chan.size(), stChan.pdChan_Lambda_SRF.size());
    int iFailures = 0;
    for (std::size_t c = 0; c < stSol.pdSOL_Chan.size() && iFailures < 20; c++) {
        const double dLambda = stChan.pdChan_Lambda_SRF[c];
        const double dExpected = Full_Scan(dLambda);
        if (Bits(stSol.pdSOL_Chan[c]) != Bits(dExpected)) {
            ADD_FAILURE() << std::hexfloat << "at " << dLambda << ": " << stSol.pdSOL_Chan[c] << " instead of "
                          << dExpected;
            iFailures++;
        }
    }
}

// Wavelengths that are not numbers or infinite take the same path as in the
// whole scan: no point in reach, and the interpolation between whatever
// bracketing points the comparisons give.
TEST(SELA_ROLO_REF_SOL_CHAN, NonFiniteWavelengthsAsInTheWholeScan)
{
    const double dInf = std::numeric_limits<double>::infinity();
    const double dNaN = std::numeric_limits<double>::quiet_NaN();
    stChannel stChan;
    stChan.pdChan_Lambda_SRF = {dNaN, dInf, -dInf};
    stChan.iChan_Lambda_Num = 3;
    stChan.pdChan_SRF = {1.0, 1.0, 1.0};
    stSOL_Chan stSol;
    ASSERT_EQ(SELA_ROLO_REF_SOL_CHAN(&stSol, &stChan), 0);
    ASSERT_EQ(stSol.pdSOL_Chan.size(), 3u);
    for (std::size_t c = 0; c < 3; c++) {
        const double dExpected = Full_Scan(stChan.pdChan_Lambda_SRF[c]);
        if (std::isnan(dExpected))
            EXPECT_TRUE(std::isnan(stSol.pdSOL_Chan[c])) << c;
        else
            EXPECT_EQ(Bits(stSol.pdSOL_Chan[c]), Bits(dExpected)) << c;
    }
}

// Wavelengths in any order: each sample is looked up on its own.
TEST(SELA_ROLO_REF_SOL_CHAN, SamplesInAnyOrder)
{
    stChannel stChan;
    stChan.pdChan_Lambda_SRF = {2.3, 0.4505, 10.075, 0.1995, 1.502, 1.5, 0.3304, 0.3305, 5.0, 0.31};
    stChan.iChan_Lambda_Num = static_cast<int>(stChan.pdChan_Lambda_SRF.size());
    stChan.pdChan_SRF.assign(stChan.pdChan_Lambda_SRF.size(), 1.0);
    stSOL_Chan stSol;
    ASSERT_EQ(SELA_ROLO_REF_SOL_CHAN(&stSol, &stChan), 0);
    ASSERT_EQ(stSol.pdSOL_Chan.size(), stChan.pdChan_Lambda_SRF.size());
    for (std::size_t c = 0; c < stSol.pdSOL_Chan.size(); c++)
        EXPECT_EQ(Bits(stSol.pdSOL_Chan[c]), Bits(Full_Scan(stChan.pdChan_Lambda_SRF[c])))
            << stChan.pdChan_Lambda_SRF[c];
}
