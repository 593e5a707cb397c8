// Imagette processing of the stand-in application: which pixels count as the
// Moon, and the irradiance, DC and count derived from them.
#include <gtest/gtest.h>

#include <vector>

#include "SELA_APP_IMGT.h"

namespace {

struct ImgtCase {
    const char *name;
    int rows, cols, thld;
    std::vector<double> dc, rad;
    double solid_angle, oversampling, offset;
    // expected
    double irr, dc_sum;
    int pixels;
};

const double F = -999.0;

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
        SELA_APP_IMGT_PROCESSING(&obs, &out);
        EXPECT_DOUBLE_EQ(out.dIrr_OBS, c.irr);
        EXPECT_DOUBLE_EQ(out.dDC_OBS, c.dc_sum);
        EXPECT_EQ(out.dOffDC_OBS, c.offset);
        EXPECT_EQ(out.iNumPix_OBS, c.pixels);
    }
}
