// Observation geometry: reference vectors computed with the same ERFA
// routines and conventions (so the tolerances are tight: 1e-5 deg on angles,
// 1e-2 km on the observer-Moon distance, 1e-8 au on the Sun-Moon distance),
// the time scales across a leap second and at the ends of their range, and the
// refusal of unknown frames, of inputs that are not finite and of a geometry
// that overflows.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>

#include "SELA_GEOMETRY.h"
#include "console_capture.h"

namespace {

struct GeometryCase {
    const char *id;
    double t;  // POSIX seconds, UTC
    const char *frame;
    double sat[3];  // km, in `frame`
    double obs_lat, obs_lon, sun_lat, sun_lon, obs_km, sun_au, phase;
    const char *out_frame;
    double sat_gcrs[3], moon[3], sun[3];  // km, output frame
    double tt_jd;
    const char *cal;  // calendar text, null where rounding may go either way
};

const GeometryCase kCases[] = {
    {"T1 GEO waxing", 1705752000.000, "J2000", {36515.242, 21082.085, 0},
     -5.951051, 9.312546, -1.522205, 66.815490, 349962.703, 0.985213242, -57.525344, "J2000",
     {36515.2420, 21082.0850, 0.0000}, {199905.1962, 291849.4332, 149875.4800},
     {72665683.913, -117452506.133, -50914325.733}, 2460330.0008007409, "2024-01-20T12:00:00"},
    {"T2 LEO waning", 1709164800.000, "J2000", {-6129.846, 0, 3539.068},
     1.888889, -4.489280, -0.966393, -53.446810, 397411.708, 0.992366241, 49.033913, "J2000",
     {-6129.8460, 0.0000, 3539.0680}, {-354628.1149, -170522.8751, -82524.6951},
     {138854759.526, -47492803.750, -20588509.508}, 2460369.5008007409, "2024-02-29T00:00:00"},
    {"T3 GEO ITRF93", 1708732800.000, "ITRF93", {42164.17, 0, 0},
     -6.571267, 1.029564, -1.086154, 7.285187, 364966.470, 0.992104229, -8.307495, "J2000",
     {-37591.2058, 19097.4050, 87.2000}, {-346284.1182, 181360.5868, 107697.0024},
     {133628170.065, -58401501.102, -25316796.935}, 2460364.5008007409, "2024-02-24T00:00:00"},
    {"T4 GEO IAU_EARTH", 1708732800.000, "IAU_EARTH", {42164.17, 0, 0},
     -6.574276, 1.038417, -1.086154, 7.285187, 364965.405, 0.992104229, -8.302843, "J2000",
     {-37564.3485, 19150.1738, 88.2997}, {-346284.1182, 181360.5868, 107697.0024},
     {133628170.065, -58401501.102, -25316796.935}, 2460364.5008007409, "2024-02-24T00:00:00"},
    {"T5 LEO ITRF93", 1706844300.500, "ITRF93", {5908.79, 1041.879, -3464.068},
     1.369465, -6.014296, -1.427019, -86.644721, 391816.575, 0.985827341, 80.670616, "J2000",
     {-5859.4321, -1327.0652, -3450.3669}, {-333478.9684, -195667.6010, -95196.8862},
     {99454522.234, -99831924.488, -43276611.724}, 2460342.6431676387, nullptr},
    {"T6 geocentre", 703036741.816, "J2000", {0, 0, 0},
     4.173352, -1.228819, 1.450459, 67.900361, 368409.685, 1.003374322, -69.081122, "J2000",
     {0, 0, 0}, {-252124.1256, 253974.9732, 87497.6235},
     {138606928.330, 52541673.657, 22780432.065}, 2448724.5000000000, "1992-04-11T23:59:02"},
};

stROLO_INPUTS Inputs(double t, const std::string &frame, const double sat[3])
{
    stROLO_INPUTS in;
    in.dEpoch_Time = t;
    in.pcRef_Frame = frame;
    in.dX_Sat = sat[0];
    in.dY_Sat = sat[1];
    in.dZ_Sat = sat[2];
    return in;
}

double TT_JD(double t)
{
    stGEOMETRY_TIME st;
    EXPECT_EQ(SELA_GEOMETRY_TIME_SCALES(t, 0.0, &st), 0);
    return st.dTT1 + st.dTT2;
}

// TT minus POSIX time, in seconds, computed without adding the two large parts.
double TT_minus_POSIX(double t)
{
    stGEOMETRY_TIME st;
    EXPECT_EQ(SELA_GEOMETRY_TIME_SCALES(t, 0.0, &st), 0);
    return ((st.dTT1 - 2440587.5) + st.dTT2) * 86400.0 - t;
}

}  // namespace

TEST(SELA_GEOMETRY_SPACETIME, ReferenceVectors)
{
    const double kDeg = 1e-5, kKm = 1e-2, kAu = 1e-8;
    for (const GeometryCase &c : kCases) {
        SCOPED_TRACE(c.id);
        const stROLO_INPUTS in = Inputs(c.t, c.frame, c.sat);
        stROLO_SPACETIME st;
        sela_test::StdoutCapture cap;
        ASSERT_EQ(SELA_GEOMETRY_SPACETIME(&in, &st), 0);
        EXPECT_EQ(cap.Take(), "");  // nothing printed on success
        EXPECT_NEAR(st.dSel_Lat_Sat, c.obs_lat, kDeg);
        EXPECT_NEAR(st.dSel_Lon_Sat, c.obs_lon, kDeg);
        EXPECT_NEAR(st.dSel_Lat_Sun, c.sun_lat, kDeg);
        EXPECT_NEAR(st.dSel_Lon_Sun, c.sun_lon, kDeg);
        EXPECT_NEAR(st.dSel_Dis_Sat, c.obs_km, kKm);
        EXPECT_NEAR(st.dSel_Dis_Sun, c.sun_au, kAu);
        EXPECT_NEAR(st.dPhase_Angle, c.phase, kDeg);
        EXPECT_EQ(st.pcRef_Frame, c.out_frame);
        if (c.cal) {  // T5 sits on a half second
            EXPECT_EQ(st.pcObs_Time, c.cal);
        }
        // Intermediate positions, to the last digit the reference gives.
        const double sat[3] = {st.dX_Sat, st.dY_Sat, st.dZ_Sat};
        const double moon[3] = {st.dX_Moon, st.dY_Moon, st.dZ_Moon};
        const double sun[3] = {st.dX_Sun, st.dY_Sun, st.dZ_Sun};
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(sat[k], c.sat_gcrs[k], 1e-3) << "sat " << k;
            EXPECT_NEAR(moon[k], c.moon[k], 1e-3) << "moon " << k;
            EXPECT_NEAR(sun[k], c.sun[k], 2e-3) << "sun " << k;
        }
        EXPECT_NEAR(TT_JD(c.t), c.tt_jd, 2e-9);
    }
}

TEST(SELA_GEOMETRY_SPACETIME, EarthFixedFramesDifferByTheIauRotation)
{
    // The same xyz in ITRF93 and IAU_EARTH lands about 59 km apart at GEO
    // radius (0.08 deg): the two names are not aliases.
    const double sat[3] = {42164.17, 0, 0};
    stROLO_SPACETIME a, b;
    const stROLO_INPUTS ia = Inputs(1708732800.0, "ITRF93", sat);
    const stROLO_INPUTS ib = Inputs(1708732800.0, "IAU_EARTH", sat);
    ASSERT_EQ(SELA_GEOMETRY_SPACETIME(&ia, &a), 0);
    ASSERT_EQ(SELA_GEOMETRY_SPACETIME(&ib, &b), 0);
    const double d = std::hypot(a.dX_Sat - b.dX_Sat, a.dY_Sat - b.dY_Sat, a.dZ_Sat - b.dZ_Sat);
    EXPECT_GT(d, 50.0);
    EXPECT_LT(d, 70.0);
}

TEST(SELA_GEOMETRY_SPACETIME, InertialAliasesGiveTheSameGeometry)
{
    const GeometryCase &c = kCases[0];
    for (const char *frame : {"J2000", "EME2000", "ICRF", "ICRS", "GCRS"}) {
        SCOPED_TRACE(frame);
        const stROLO_INPUTS in = Inputs(c.t, frame, c.sat);
        stROLO_SPACETIME st;
        ASSERT_EQ(SELA_GEOMETRY_SPACETIME(&in, &st), 0);
        EXPECT_EQ(st.pcRef_Frame, frame);  // an inertial frame is kept as given
        EXPECT_NEAR(st.dPhase_Angle, c.phase, 1e-5);
        EXPECT_EQ(st.dX_Sat, c.sat[0]);
    }
    EXPECT_EQ(SELA_GEOMETRY_OUTPUT_FRAME("ITRF"), "J2000");
    EXPECT_EQ(SELA_GEOMETRY_OUTPUT_FRAME("ITRS"), "J2000");
    EXPECT_EQ(SELA_GEOMETRY_OUTPUT_FRAME("j2000"), "");
}

TEST(SELA_GEOMETRY_SPACETIME, UnknownFrameGivesOneLineAndFillValues)
{
    struct {
        const char *frame;
    } const kBad[] = {{"MOON_ME"}, {"j2000"}, {""}, {"J2000 "}, {"ITRF93X"}};
    for (const auto &b : kBad) {
        SCOPED_TRACE(std::string("frame '") + b.frame + "'");
        const stROLO_INPUTS in = Inputs(kCases[0].t, b.frame, kCases[0].sat);
        stROLO_SPACETIME st;
        st.dPhase_Angle = 12.0;  // a value from an earlier date must not survive
        sela_test::StdoutCapture cap;
        EXPECT_EQ(SELA_GEOMETRY_SPACETIME(&in, &st), 1);
        const auto lines = sela_test::MaskedLines(cap.Take());
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], sela_test::ConsoleLine("SELA_GEOMETRY_SPACETIME",
                                                   std::string("Unknown reference frame of the satellite position: ") +
                                                       b.frame));
        EXPECT_EQ(st.pcObs_Time, "2024-01-20T12:00:00");
        EXPECT_EQ(st.pcRef_Frame, b.frame);
        for (double v : {st.dX_Sat, st.dY_Sat, st.dZ_Sat, st.dX_Sun, st.dY_Sun, st.dZ_Sun, st.dX_Moon, st.dY_Moon,
                         st.dZ_Moon, st.dSel_Lat_Sat, st.dSel_Lon_Sat, st.dSel_Dis_Sat, st.dSel_Lat_Sun,
                         st.dSel_Lon_Sun, st.dSel_Dis_Sun, st.dPhase_Angle})
            EXPECT_EQ(v, -999.0);
    }
}

TEST(SELA_GEOMETRY_SPACETIME, NonFinitePositionOrTimeIsRefused)
{
    // A position or time that is not finite, a time beyond the range the
    // conversions hold, and a finite position so large that the geometry
    // overflows: one line, status 1, fill values in every number. The
    // calendar text is given only for a time within the limit.
    const double kT1 = kCases[0].t;
    const double kLimit = dGEOMETRY_TIME_LIMIT;
    const char kPosition[] = "The satellite position is not a finite number";
    const char kTime[] = "Cannot convert the observation time to the time scales";
    const char kOverflow[] = "The observation geometry is not a finite number";
    struct {
        const char *id;
        double t;
        const char *frame;
        double sat[3];
        const char *message;  // the one line printed
        const char *cal_end;  // the calendar text ends with it; null: no text
    } const kBad[] = {
        {"NaN position", kT1, "J2000", {NAN, 0, 0}, kPosition, "2024-01-20T12:00:00"},
        {"infinite time", INFINITY, "J2000", {36515.242, 21082.085, 0}, kTime, nullptr},
        {"position 1e308, inertial", kT1, "J2000", {1e308, 1e308, 1e308}, kOverflow, "2024-01-20T12:00:00"},
        {"position 1e308, ITRS", kT1, "ITRF93", {1e308, 0, 0}, kOverflow, "2024-01-20T12:00:00"},
        {"position 1e308, IAU Earth", kT1, "IAU_EARTH", {0, 0, -1e308}, kOverflow, "2024-01-20T12:00:00"},
        {"position 1e300 on x alone", kT1, "EME2000", {1e300, 0, 0}, kOverflow, "2024-01-20T12:00:00"},
        {"time -1e308", -1e308, "J2000", {36515.242, 21082.085, 0}, kTime, nullptr},
        {"time 1e308", 1e308, "J2000", {36515.242, 21082.085, 0}, kTime, nullptr},
        {"time 1e16", 1e16, "J2000", {36515.242, 21082.085, 0}, kTime, nullptr},
        {"time at the limit", kLimit, "J2000", {36515.242, 21082.085, 0}, kTime, "T01:46:40"},
        {"time past the limit", std::nextafter(kLimit, HUGE_VAL), "J2000", {36515.242, 21082.085, 0}, kTime, nullptr},
        {"time before minus the limit", std::nextafter(-kLimit, -HUGE_VAL), "ITRF93", {42164.17, 0, 0}, kTime,
         nullptr},
    };
    for (const auto &b : kBad) {
        SCOPED_TRACE(b.id);
        const stROLO_INPUTS in = Inputs(b.t, b.frame, b.sat);
        stROLO_SPACETIME st;
        st.dPhase_Angle = 12.0;  // a value from an earlier date must not survive
        sela_test::StdoutCapture cap;
        EXPECT_EQ(SELA_GEOMETRY_SPACETIME(&in, &st), 1);
        const auto lines = sela_test::MaskedLines(cap.Take());
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], sela_test::ConsoleLine("SELA_GEOMETRY_SPACETIME", b.message));
        if (b.cal_end) {
            EXPECT_TRUE(st.pcObs_Time.ends_with(b.cal_end)) << st.pcObs_Time;
        } else {
            EXPECT_EQ(st.pcObs_Time, "");
        }
        EXPECT_EQ(st.pcRef_Frame, b.frame);
        for (double v : {st.dX_Sat, st.dY_Sat, st.dZ_Sat, st.dX_Sun, st.dY_Sun, st.dZ_Sun, st.dX_Moon, st.dY_Moon,
                         st.dZ_Moon, st.dSel_Lat_Sat, st.dSel_Lon_Sat, st.dSel_Dis_Sat, st.dSel_Lat_Sun,
                         st.dSel_Lon_Sun, st.dSel_Dis_Sun, st.dPhase_Angle})
            EXPECT_EQ(v, -999.0);
    }
}

TEST(SELA_GEOMETRY_SPACETIME, AbsurdButFinitePositionIsComputed)
{
    // The refusal follows the numbers computed, not the size of the input:
    // 1e150 km along x overflows nothing. Seen from that far the Moon's
    // centre is where the satellite is: the observer's selenographic
    // direction is the x axis'.
    const double sat[3] = {1e150, 0, 0};
    const stROLO_INPUTS in = Inputs(kCases[0].t, "J2000", sat);
    stROLO_SPACETIME st;
    sela_test::StdoutCapture cap;
    ASSERT_EQ(SELA_GEOMETRY_SPACETIME(&in, &st), 0);
    EXPECT_EQ(cap.Take(), "");
    EXPECT_DOUBLE_EQ(st.dSel_Dis_Sat, 1e150);
    EXPECT_TRUE(std::isfinite(st.dPhase_Angle));
    EXPECT_TRUE(std::fabs(st.dPhase_Angle) <= 180.0);
    EXPECT_NEAR(st.dSel_Dis_Sun, kCases[0].sun_au, 1e-8);
}

TEST(SELA_GEOMETRY_TIME_SCALES, LeapSecondStep)
{
    // 2016-12-31T23:59:59 -> 2017-01-01T00:00:00 holds the leap second 23:59:60:
    // one POSIX second, two seconds of TT.
    EXPECT_NEAR(TT_minus_POSIX(1483228800.0) - TT_minus_POSIX(1483228799.0), 1.0, 1e-5);
    EXPECT_NEAR(TT_minus_POSIX(1483228799.0), 32.184 + 36.0, 1e-5);
    EXPECT_NEAR(TT_minus_POSIX(1483228800.0), 32.184 + 37.0, 1e-5);
    // An ordinary day boundary adds nothing.
    EXPECT_NEAR(TT_minus_POSIX(1483315200.0) - TT_minus_POSIX(1483315199.0), 0.0, 1e-5);
    // Past the leap-second table ERFA warns ("dubious year"); the last count
    // stands and the conversion still succeeds.
    EXPECT_NEAR(TT_minus_POSIX(1893456000.0), 32.184 + 37.0, 1e-5);  // 2030-01-01
}

TEST(SELA_GEOMETRY_TIME_SCALES, RefusesWhatErfaCannotDate)
{
    stGEOMETRY_TIME st;
    EXPECT_EQ(SELA_GEOMETRY_TIME_SCALES(NAN, 0.0, &st), 1);
    EXPECT_EQ(SELA_GEOMETRY_TIME_SCALES(-1e15, 0.0, &st), 1);
    EXPECT_EQ(SELA_GEOMETRY_TIME_SCALES(1e15, 0.0, &st), 1);
    // Beyond the limit, nothing is converted (no day count is formed).
    for (double t : {-1e308, 1e308, -1e16, 1e16, DBL_MAX, -DBL_MAX, HUGE_VAL, -HUGE_VAL,
                     std::nextafter(dGEOMETRY_TIME_LIMIT, HUGE_VAL), std::nextafter(-dGEOMETRY_TIME_LIMIT, -HUGE_VAL)}) {
        SCOPED_TRACE(t);
        EXPECT_EQ(SELA_GEOMETRY_TIME_SCALES(t, 0.0, &st), 1);
    }
    EXPECT_EQ(SELA_GEOMETRY_TIME_SCALES(kCases[0].t, NAN, &st), 1);
    // ERFA dates Julian days up to 1e9 and reads the next day's leap-second
    // count: 2733194-11-26 converts, the day after does not.
    const double kLast = (1e9 - 1.0 - 2440587.5) * 86400.0;
    EXPECT_EQ(SELA_GEOMETRY_TIME_SCALES(kLast, 0.0, &st), 0);
    EXPECT_TRUE(std::isfinite(st.dTT1 + st.dTT2));
    EXPECT_EQ(SELA_GEOMETRY_TIME_SCALES(kLast + 86400.0, 0.0, &st), 1);
}

TEST(SELA_GEOMETRY_MOON_ELEMENTS, AtJ2000)
{
    double ra = 0, dec = 0, w = 0;
    SELA_GEOMETRY_MOON_ELEMENTS(0.0, &ra, &dec, &w);
    EXPECT_NEAR(ra, 266.857733, 1e-6);
    EXPECT_NEAR(dec, 65.641103, 1e-6);
    EXPECT_NEAR(w, 41.195264, 1e-6);
}
