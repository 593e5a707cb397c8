// Imagette processing of the stand-in application: which pixels count as the
// Moon, and the irradiance, DC and count derived from them.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "SELA_APP_IMGT.h"
#include "console_capture.h"

namespace {

// One table row: the imagette size, the DC threshold, the flat DC and radiance arrays, the pixel
// solid angle, the oversampling and the DC offset go into stSELA_OBS, while irr, dc_sum and pixels
// are the outputs expected back.
struct ImgtCase {
    const char *name;
    int rows, cols, thld;
    std::vector<double> dc, rad;
    double solid_angle, oversampling, offset;
    // expected
    double irr, dc_sum;
    int pixels;
};

// F is the fill value -999. The inputs use it for a fill pixel or a fill solid angle, and the
// expected outputs use it where no irradiance can be computed.
const double F = -999.0;

// Worked first row: the counted radiances 10 and 30 sum to 40, times solid angle 2e-9, divided by
// oversampling 4, give 2e-8. The DC sum 60 + 100 = 160 minus offset 7 gives 153. With no counted
// pixel, the DC result is minus the offset alone, hence -5.
const ImgtCase kCases[] = {
    // Pixels 1 (DC 60) and 3 (DC 100) exceed 50; DC 50 itself does not count.
    {"threshold is exclusive", 2, 2, 50, {F, 60, 50, 100}, {5, 10, 20, 30}, 2e-9, 4.0, 7.0,
     (10 + 30) * 2e-9 / 4.0, 160 - 7.0, 2},
    // A threshold below the fill value must not let fill pixels in.
    {"fill DC never counts", 2, 2, -1000, {F, 1, 2, 3}, {100, 1, 2, 3}, 1.0, 1.0, 0.0, 6.0, 6.0, 3},
    {"fill radiance never counts", 1, 3, 0, {10, 20, 30}, {1, F, 3}, 1.0, 2.0, 0.0, 2.0, 40.0, 2},
    {"zero oversampling gives no irradiance", 1, 2, 0, {10, 20}, {1, 2}, 1.0, 0.0, 5.0, F, 25.0, 2},
    {"fill solid angle gives no irradiance", 1, 2, 0, {10, 20}, {1, 2}, F, 1.0, 5.0, F, 25.0, 2},
    {"no Moon pixel", 1, 2, 100, {10, 20}, {1, 2}, 1.0, 1.0, 5.0, 0.0, -5.0, 0},
    {"empty imagette", 0, 0, 0, {}, {}, 1.0, 1.0, 5.0, 0.0, -5.0, 0},
    // Arrays shorter than rows x cols are never read past their end.
    {"imagette shorter than its size", 3, 3, 0, {10, 20}, {1, 2}, 1.0, 1.0, 0.0, 0.0, 0.0, 0},
};

}  // namespace

TEST(SELA_APP_IMGT_PROCESSING, Cases)
{
    for (const ImgtCase &c : kCases) {
        SCOPED_TRACE(c.name);
        stSELA_OBS obs;
        obs.iRows = c.rows;
        obs.iCols = c.cols;
        obs.iThld_DC = c.thld;
        obs.pdImgt_DC = c.dc;
        obs.pdImgt_Rad = c.rad;
        obs.dPixSA_OBS = c.solid_angle;
        obs.dOverSamp_OBS = c.oversampling;
        obs.dOffDC_OBS = c.offset;
        stSELA_BASIC_OUTPUTS_IMGT out;
        // A fresh obs is built on each pass, so no case sees values left by another.
        SELA_APP_IMGT_PROCESSING(&obs, &out);
        // EXPECT_DOUBLE_EQ allows a few units in the last place, so the expected product need not
        // be evaluated in the routine's order.
        EXPECT_DOUBLE_EQ(out.dIrr_OBS, c.irr);
        EXPECT_DOUBLE_EQ(out.dDC_OBS, c.dc_sum);
        // The offset is copied into the outputs unchanged, hence the exact comparison.
        EXPECT_EQ(out.dOffDC_OBS, c.offset);
        EXPECT_EQ(out.iNumPix_OBS, c.pixels);
    }
}

// A non-finite user or imagette irradiance becomes -999 and prints one line per replaced value,
// the user's line first. Finite values, the fill value and the largest double included, stay and
// print nothing.
TEST(SELA_APP_IMGT_FILL_NOT_FINITE, Cases)
{
    const std::string kTail = " of the channel NIR16 is not a finite number, fill value for the lunar observation file Z_1.nc";
    const std::string kUser = "The observed irradiance (User)" + kTail;
    const std::string kImgt = "The observed irradiance (Imgt Processing)" + kTail;
    const struct {
        const char *name;
        double user, imgt;                // given
        double user_out, imgt_out;        // expected
        std::vector<std::string> lines;   // expected messages, in order
    } kFillCases[] = {
        {"finite values stay", 1.5, 0.25, 1.5, 0.25, {}},
        {"fill value and largest double stay", F, 1.7976931348623157e308, F, 1.7976931348623157e308, {}},
        {"NaN of the file", NAN, 0.25, F, 0.25, {kUser}},
        {"infinite imagette irradiance", 1.5, INFINITY, 1.5, F, {kImgt}},
        {"both, the file's first", -INFINITY, NAN, F, F, {kUser, kImgt}},
    };
    for (const auto &c : kFillCases) {
        SCOPED_TRACE(c.name);
        // These are copies, because the routine rewrites both values through the pointers.
        double user = c.user, imgt = c.imgt;
        sela_test::StdoutCapture capture;
        SELA_APP_IMGT_FILL_NOT_FINITE("main_SELA", "Z_1.nc", "NIR16", &user, &imgt);
        std::vector<std::string> expected;
        // An empty lines list gives an empty expected vector, meaning the routine prints nothing
        // at all.
        for (const std::string &l : c.lines) expected.push_back(sela_test::ConsoleLine("main_SELA", l));
        EXPECT_EQ(sela_test::MaskedLines(capture.Take()), expected);
        EXPECT_EQ(user, c.user_out);
        EXPECT_EQ(imgt, c.imgt_out);
    }
}
