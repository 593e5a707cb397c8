// Robust line fit on the 32 model wavelengths of the lunar model.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "SELA_ROLO_REF.h"
#include "misc.h"

namespace {

// x: the model wavelengths in micrometres; y: a smooth reflectance-like
// spectrum rising from about 0.07 to 0.3 with a little ripple.
void MakePoints(std::vector<float> *pX, std::vector<float> *pY)
{
    for (int i = 0; i < iROLO_Lambdas; i++) {
        const float fX = static_cast<float>(dROLO_Lambdas[i] / 1000.0);
        pX->push_back(fX);
        pY->push_back(0.02f + 0.12f * fX + 0.004f * std::sin(9.0f * fX));
    }
}

void BM_ladfit(benchmark::State &state)
{
    std::vector<float> x, y;
    MakePoints(&x, &y);
    for (auto _ : state) {
        float a = 0.0f, b = 0.0f, absdev = 0.0f;
        ladfit(x.data(), y.data(), iROLO_Lambdas, &a, &b, &absdev);
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(b);
        benchmark::DoNotOptimize(absdev);
    }
}
BENCHMARK(BM_ladfit);

// The same fit through the 1-based variant, for comparison.
void BM_medfit(benchmark::State &state)
{
    std::vector<float> x(1, 0.0f), y(1, 0.0f);
    MakePoints(&x, &y);
    for (auto _ : state) {
        float a = 0.0f, b = 0.0f, abdev = 0.0f;
        medfit(x.data(), y.data(), iROLO_Lambdas, &a, &b, &abdev);
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(b);
        benchmark::DoNotOptimize(abdev);
    }
}
BENCHMARK(BM_medfit);

// One evaluation of the residual function: copy, two selections, sums.
void BM_rofunc_qel(benchmark::State &state)
{
    std::vector<float> x, y;
    MakePoints(&x, &y);
    for (auto _ : state) {
        float aa = 0.0f, abdev = 0.0f;
        benchmark::DoNotOptimize(rofunc_qel(x.data(), y.data(), iROLO_Lambdas, 0.12f, &aa, &abdev));
    }
}
BENCHMARK(BM_rofunc_qel);

}  // namespace

BENCHMARK_MAIN();
