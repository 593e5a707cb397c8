// Channels of the demo instrument and their spectral response functions.
#include "demo_workspace.h"

#include "SELA_const.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>
#include <stdexcept>
#include <utility>

namespace {

struct ChannelTemplate {
    const char *pcName;
    double dCentre;  // micrometres
    double dWidth;   // FWHM, micrometres
};

// Sixteen reflective bands, blue to short-wave infrared; a demo instrument
// with fewer bands takes an even spread of them. Names are all six
// characters and none contains another, so a match by containment is exact.
constexpr ChannelTemplate cReflective[16] = {
    {"VIS041", 0.412, 0.020}, {"VIS044", 0.443, 0.020}, {"VIS047", 0.470, 0.040},
    {"VIS051", 0.510, 0.040}, {"VIS055", 0.555, 0.020}, {"VIS064", 0.640, 0.080},
    {"VIS067", 0.665, 0.010}, {"VIS075", 0.750, 0.020}, {"VIS086", 0.865, 0.040},
    {"NIR091", 0.914, 0.020}, {"NIR104", 1.040, 0.040}, {"NIR124", 1.240, 0.020},
    {"NIR138", 1.375, 0.030}, {"NIR161", 1.610, 0.060}, {"NIR213", 2.130, 0.050},
    {"NIR225", 2.250, 0.050}};

constexpr ChannelTemplate cThermal = {"TIR105", 10.5, 1.0};

// An instrument of more than sixteen bands has all sixteen above plus
// narrow bands (FWHM 10 nm) named NB<centre in nm, 4 digits>. Each one goes
// in the middle (whole nm, rounded down) of the widest gap left between the
// centres so far and the ends 0.35 and 2.45 micrometres, the lower gap on a
// tie; so every added band is distinct, n + 1 bands hold the n of n bands, and
// at 64 bands adjacent centres are still 25 nm apart, every response inside
// 0.3 to 2.5 micrometres.
constexpr int iMax_Reflective = 64;
constexpr int iNarrow_Lo_nm = 350;
constexpr int iNarrow_Hi_nm = 2450;
constexpr double dNarrow_Width = 0.010;

struct BandChoice {
    std::string sName;
    double dCentre;
    double dWidth;
};

// The sixteen bands and iNarrow narrow ones, in ascending central wavelength.
std::vector<BandChoice> wide_and_narrow_bands(int iNarrow)
{
    std::vector<int> vCentres_nm;
    std::vector<BandChoice> vBands;
    for (const ChannelTemplate &stT : cReflective) {
        vCentres_nm.push_back(static_cast<int>(std::lround(stT.dCentre * 1000.0)));
        vBands.push_back({stT.pcName, stT.dCentre, stT.dWidth});
    }
    for (int n = 0; n < iNarrow; ++n) {
        std::vector<int> v = vCentres_nm;
        v.push_back(iNarrow_Lo_nm);
        v.push_back(iNarrow_Hi_nm);
        std::sort(v.begin(), v.end());
        std::size_t iWidest = 0;
        for (std::size_t g = 1; g + 1 < v.size(); ++g)
            if (v[g + 1] - v[g] > v[iWidest + 1] - v[iWidest]) iWidest = g;
        const int iCentre = (v[iWidest] + v[iWidest + 1]) / 2;
        char cName[16];
        std::snprintf(cName, sizeof cName, "NB%04d", iCentre);
        vCentres_nm.push_back(iCentre);
        vBands.push_back({cName, iCentre / 1000.0, dNarrow_Width});
    }
    std::sort(vBands.begin(), vBands.end(),
              [](const BandChoice &a, const BandChoice &b) { return a.dCentre < b.dCentre; });
    return vBands;
}

// A flat-topped response (super-Gaussian of order 6) over centre +- 1.2 FWHM,
// tilted by dTilt across the band, with a ripple of 1.5 per cent in the pass
// band and an out-of-band floor of 5e-4; normalised to a largest value of 1.
void fill_srf(DemoChannel &stChan, int iSamples, double dTilt, double dRipple_Phase)
{
    const double dHalf = 0.5 * stChan.dWidth;
    const double dFirst = stChan.dCentre - 1.2 * stChan.dWidth;
    const double dStep = 2.4 * stChan.dWidth / (iSamples - 1);
    stChan.vLambda.resize(iSamples);
    stChan.vSRF.resize(iSamples);
    double dMax = 0.0;
    for (int j = 0; j < iSamples; ++j) {
        const double dL = dFirst + dStep * j;
        const double x = (dL - stChan.dCentre) / dHalf;
        double s = std::exp(-std::log(2.0) * std::pow(std::fabs(x), 6.0));
        s *= 1.0 + dTilt * x;
        s *= 1.0 + 0.015 * std::sin(3.0 * x * dPI + dRipple_Phase);
        s += 5.0e-4 * std::exp(-std::fabs(x));
        stChan.vLambda[j] = dL;
        stChan.vSRF[j] = std::max(s, 0.0);
        dMax = std::max(dMax, stChan.vSRF[j]);
    }
    for (double &s : stChan.vSRF) s /= dMax;
}

// Mean radiance of the Moon's disk near full Moon at the standard
// distances, W m-2 sr-1 um-1: sets each channel's gain so that the Moon
// fills about a third to a half of a 12-bit range.
double full_moon_radiance(const DemoChannel &stChan)
{
    DemoGeometry stStd;
    stStd.dPhase = 7.0;
    stStd.dDist_Sat_Moon = dDist_SatMoon_Std;
    stStd.dDist_Sun_Moon = dDist_SunMoon_Std;
    return demo_model_irradiance(stChan, stStd) / dOmega_Moon;
}

}  // namespace

std::vector<DemoChannel> demo_channels(int iReflective, std::uint64_t lSeed)
{
    if (iReflective < 1 || iReflective > iMax_Reflective)
        throw std::invalid_argument("the number of channels must lie between 1 and 64");
    std::vector<BandChoice> vBands;
    if (iReflective <= 16) {
        // An even spread over the sixteen bands, both ends included.
        for (int i = 0; i < iReflective; ++i) {
            const int k = (iReflective == 1) ? 5 : static_cast<int>(std::lround(15.0 * i / (iReflective - 1)));
            vBands.push_back({cReflective[k].pcName, cReflective[k].dCentre, cReflective[k].dWidth});
        }
    } else {
        vBands = wide_and_narrow_bands(iReflective - 16);
    }
    DemoRandom stRandom(lSeed);
    std::vector<DemoChannel> vChannels;
    for (int i = 0; i < iReflective; ++i) {
        const BandChoice &stBand = vBands[static_cast<std::size_t>(i)];
        DemoChannel stChan;
        stChan.sName = stBand.sName;
        stChan.dCentre = stBand.dCentre;
        stChan.dWidth = stBand.dWidth;
        fill_srf(stChan, 81 + 10 * (i % 3), 0.04 * (stRandom.uniform() - 0.5), 6.283 * stRandom.uniform());
        stChan.dRad_per_DC = full_moon_radiance(stChan) / (1000.0 + 500.0 * stRandom.uniform());
        stChan.dBias = 0.06 * (stRandom.uniform() - 0.5);
        vChannels.push_back(std::move(stChan));
    }
    DemoChannel stIR;
    stIR.sName = cThermal.pcName;
    stIR.dCentre = cThermal.dCentre;
    stIR.dWidth = cThermal.dWidth;
    stIR.bThermal = true;
    fill_srf(stIR, 61, 0.0, 0.0);
    stIR.dRad_per_DC = full_moon_radiance(stIR) / 1500.0;
    stIR.dBias = 0.0;
    vChannels.push_back(std::move(stIR));
    return vChannels;
}

std::uint64_t DemoRandom::next()
{
    std::uint64_t z = (lState += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

double DemoRandom::uniform()
{
    return static_cast<double>(next() >> 11) * 0x1.0p-53;
}

double DemoRandom::normal()
{
    // Box-Muller; 1 - u keeps the logarithm finite.
    const double u1 = 1.0 - uniform();
    const double u2 = uniform();
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * dPI * u2);
}
