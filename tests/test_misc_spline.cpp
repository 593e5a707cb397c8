// Cubic spline set-up and evaluation in single precision.
#include "misc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

// Tests the Numerical Recipes cubic spline pair in single precision: spline fills the
// second-derivative table y2 from 1-based knots and two end slopes, and splint evaluates it at a
// point. Table keeps the three 1-based arrays together and fixes the order of calls: construct,
// call Spline once, then any number of At calls that read the y2 it filled. Death tests check that
// splint exits with the error text when the interval it picks has zero width.
constexpr float fNatural = 2.0e30f;

// A 1-based table: element 0 holds a sentinel that no routine may touch.
struct Table {
    // y2 starts as all sentinels, so any entry that spline never writes still reads -777
    // afterwards.
    std::vector<float> x, y, y2;
    explicit Table(const std::vector<float> &vX, const std::vector<float> &vY)
    {
        x.push_back(-777.0f);
        y.push_back(-777.0f);
        x.insert(x.end(), vX.begin(), vX.end());
        y.insert(y.end(), vY.begin(), vY.end());
        y2.assign(x.size(), -777.0f);
    }
    // This is the knot count, without the sentinel slot.
    int n() const { return static_cast<int>(x.size()) - 1; }
    void Spline(float yp1, float ypn) { spline(x.data(), y.data(), n(), yp1, ypn, y2.data()); }
    float At(float fX) const
    {
        // A call that returns without writing the result leaves -777 here.
        float fY = -777.0f;
        splint(x.data(), y.data(), y2.data(), n(), fX, &fY);
        return fY;
    }
};

// This is the whole of standard error, anchored at both ends, as printed by nrerror for splint's
// zero-width check.
const std::string sBadXa =
    "^Numerical Recipes run-time error\\.\\.\\.\nBad xa input to routine splint\n\\.\\.\\.now exiting to system\\.\\.\\.\n$";

}  // namespace

TEST(spline, NaturalEndsThroughThreeKnots)
{
    Table t({0, 1, 2}, {0, 1, 0});
    t.Spline(fNatural, fNatural);
    EXPECT_EQ(t.y2[1], 0.0f);
    // With a unit spacing and natural ends, the middle row gives (2/3) y2[2] = (0 - 1) - (1 - 0) =
    // -2, so y2[2] = -3.
    EXPECT_EQ(t.y2[2], -3.0f);
    EXPECT_EQ(t.y2[3], 0.0f);
    EXPECT_EQ(t.y2[0], -777.0f);
    EXPECT_EQ(t.x[0], -777.0f);
}

struct PointCase {
    float x;
    float y;
};

inline void PrintTo(const PointCase &c, std::ostream *os) { *os << "x " << c.x; }

class splint_three_knots : public testing::TestWithParam<PointCase> {};

// Inside, at the knots, and outside, where the end cubics are continued.
TEST_P(splint_three_knots, ExactValue)
{
    Table t({0, 1, 2}, {0, 1, 0});
    t.Spline(fNatural, fNatural);
    EXPECT_EQ(t.At(GetParam().x), GetParam().y) << "x = " << GetParam().x;
}

// Each value follows from the knots' y2 of 0, -3, 0. At 0.5, A = B = 0.5, giving 0.5 + (0.125 -
// 0.5)(-3)/6 = 11/16. At 4.0 the interval (1, 2) is continued with A = -2 and B = 3, giving -2 +
// (24 - 6)... that is, -2 + (-6)(-3)/6 = 1.
INSTANTIATE_TEST_SUITE_P(Points, splint_three_knots,
                         testing::Values(PointCase{0.5f, 11.0f / 16.0f}, PointCase{1.5f, 11.0f / 16.0f},
                                         PointCase{1.0f, 1.0f}, PointCase{0.0f, 0.0f}, PointCase{2.0f, 0.0f},
                                         PointCase{-1.0f, -1.0f}, PointCase{3.0f, -1.0f},
                                         PointCase{0.25f, 0.3671875f}, PointCase{4.0f, 1.0f}));

TEST(spline, TwoKnotsGiveTheStraightLine)
{
    Table natural({0, 1}, {0, 1});
    natural.Spline(fNatural, fNatural);
    EXPECT_EQ(natural.y2[1], 0.0f);
    EXPECT_EQ(natural.y2[2], 0.0f);
    EXPECT_EQ(natural.At(3.0f), 3.0f);
    EXPECT_EQ(natural.At(-2.0f), -2.0f);
    EXPECT_EQ(natural.At(0.5f), 0.5f);

    Table sloped({0, 1}, {0, 1});
    sloped.Spline(1.0f, 1.0f);
    EXPECT_EQ(sloped.y2[1], 0.0f);
    EXPECT_EQ(sloped.y2[2], 0.0f);
}

struct EndCase {
    const char *pcName;
    float slope;
    bool natural;
};

inline void PrintTo(const EndCase &c, std::ostream *os) { *os << c.pcName; }

class spline_end : public testing::TestWithParam<EndCase> {};

// On the line through (0, 0) and (1, 1) a given end slope s other than 1 bends
// the spline; a natural end leaves y2 at 0.
TEST_P(spline_end, LowerEnd)
{
    Table t({0, 1}, {0, 1});
    t.Spline(GetParam().slope, fNatural);
    if (GetParam().natural) {
        EXPECT_EQ(t.y2[1], 0.0f);
    } else {
        // For example, slope 0 expects y2[1] = 3, while y2[2] stays 0 under the natural upper end.
        EXPECT_EQ(t.y2[1], 3.0f * (1.0f - GetParam().slope));
    }
    EXPECT_EQ(t.y2[2], 0.0f);
}

TEST_P(spline_end, UpperEnd)
{
    Table t({0, 1}, {0, 1});
    t.Spline(fNatural, GetParam().slope);
    EXPECT_EQ(t.y2[2], GetParam().natural ? 0.0f : 3.0f * (GetParam().slope - 1.0f));
}

// Together these cases place the natural-end test at the float 0.99e30 and above, infinity
// included. The next float below, 1e29 and -2e30 are all used as given slopes.
INSTANTIATE_TEST_SUITE_P(
    Slopes, spline_end,
    testing::Values(EndCase{"threshold_as_float", 0.99e30f, true},
                    EndCase{"float_below_threshold", std::nextafter(0.99e30f, 0.0f), false},
                    EndCase{"slope_1e29", 1.0e29f, false}, EndCase{"natural_2e30", 2.0e30f, true},
                    EndCase{"infinity", std::numeric_limits<float>::infinity(), true},
                    EndCase{"slope_0", 0.0f, false}, EndCase{"slope_minus_2e30", -2.0e30f, false}),
    [](const testing::TestParamInfo<EndCase> &info) { return std::string(info.param.pcName); });

// A clamped spline reproduces a cubic whose end slopes it is given, in and
// beyond the table, on unequal knot spacing.
TEST(spline, ClampedEndsReproduceACubic)
{
    auto cubic = [](double x) { return x * x * x - 2.0 * x * x + 0.5 * x + 1.0; };
    auto slope = [](double x) { return 3.0 * x * x - 4.0 * x + 0.5; };
    const std::vector<float> vX = {-1.0f, -0.25f, 0.5f, 0.75f, 1.5f, 2.0f, 3.0f};
    std::vector<float> vY;
    for (const float x : vX) vY.push_back(static_cast<float>(cubic(x)));
    Table t(vX, vY);
    t.Spline(static_cast<float>(slope(-1.0)), static_cast<float>(slope(3.0)));
    // A clamped cubic spline reproduces any cubic exactly. Beyond the table, the end pieces are
    // that same cubic, so only float rounding is left, and it is bounded by a tolerance relative
    // to |cubic(x)|.
    for (float x = -1.5f; x <= 3.5f; x += 0.125f) EXPECT_NEAR(t.At(x), cubic(x), 2e-5 * (1.0 + std::fabs(cubic(x)))) << x;
}

TEST(splint, AtEveryKnotReturnsItsOrdinate)
{
    std::vector<float> vX, vY;
    for (int i = 0; i < 12; i++) {
        vX.push_back(0.3f + 0.17f * static_cast<float>(i * i));
        vY.push_back(std::sin(static_cast<float>(i)));
    }
    Table t(vX, vY);
    t.Spline(fNatural, fNatural);
    for (int i = 1; i <= t.n(); i++) EXPECT_FLOAT_EQ(t.At(t.x[i]), t.y[i]) << i;
}

TEST(splintDeathTest, ZeroWidthIntervalAtTheUpperEnd)
{
    // The knot 2 is repeated, so x = 2 and x = 5 both select the interval (2, 2), whose width is
    // zero.
    Table t({0, 1, 2, 2}, {0, 1, 0, 1});
    t.Spline(fNatural, fNatural);
    EXPECT_EXIT(t.At(2.0f), testing::ExitedWithCode(1), sBadXa);
    EXPECT_EXIT(t.At(5.0f), testing::ExitedWithCode(1), sBadXa);
    t.At(1.5f);  // the interval (1, 2) has a width: the call returns
    t.At(-1.0f);
}

TEST(splintDeathTest, ZeroWidthIntervalAtTheLowerEnd)
{
    Table t({0, 0, 1, 2}, {1, 0, 1, 0});
    t.Spline(fNatural, fNatural);
    EXPECT_EXIT(t.At(-1.0f), testing::ExitedWithCode(1), sBadXa);
    // The search puts an x equal to a repeated knot above it, not in the empty interval (0, 0).
    t.At(0.0f);  // x equal to the repeated knot starts the interval (0, 1)
    t.At(2.5f);
}

TEST(splintDeathTest, TwoEqualKnotsFailEverywhere)
{
    // Here the only interval has zero width, so every x fails, inside the table or outside it.
    Table t({1, 1}, {0, 1});
    t.Spline(fNatural, fNatural);
    for (const float x : {0.0f, 1.0f, 2.0f}) EXPECT_EXIT(t.At(x), testing::ExitedWithCode(1), sBadXa) << x;
}
