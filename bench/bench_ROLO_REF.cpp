// The lunar model chain for one channel and one observation: disk
// reflectance, smoothed spectrum, solar irradiance on the SRF wavelengths and
// the reference irradiance, at growing numbers of SRF samples. The stages
// that depend on the number of samples are also timed on their own.
#include "SELA_ROLO_REF.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

// A channel of n samples evenly spread over 0.55 to 0.75 um with a Gaussian
// response centred on 0.65 um.
stChannel Make_Channel(int n)
{
    stChannel stChan;
    stChan.pcChan_Name = "VIS06";
    stChan.dChan_Lambda = 0.65;
    stChan.iChan_Lambda_Num = n;
    stChan.pdChan_Lambda_SRF.resize(n);
    stChan.pdChan_SRF.resize(n);
    for (int i = 0; i < n; i++) {
        const double dLambda = n > 1 ? 0.55 + 0.2 * i / (n - 1) : 0.65;
        stChan.pdChan_Lambda_SRF[i] = dLambda;
        stChan.pdChan_SRF[i] = std::exp(-(dLambda - 0.65) * (dLambda - 0.65) / (2.0 * 0.04 * 0.04));
    }
    return stChan;
}

stROLO_SPACETIME Make_Geometry()
{
    stROLO_SPACETIME st;
    st.dPhase_Angle = -7.5;
    st.dSel_Lon_Sun = 15.0;
    st.dSel_Lon_Sat = 4.2;
    st.dSel_Lat_Sat = -1.3;
    st.dSel_Dis_Sun = 0.9935;
    st.dSel_Dis_Sat = 372000.0;
    return st;
}

void BM_ROLO_Chain(benchmark::State &state)
{
    const stChannel stChan = Make_Channel(static_cast<int>(state.range(0)));
    const stROLO_SPACETIME st = Make_Geometry();
    for (auto _ : state) {
        stROLO_REF stRef;
        stSOL_Chan stSol;
        SELA_ROLO_REF_POLY(&st, &stRef);
        SELA_ROLO_REF_SMOOTH(&stRef);
        SELA_ROLO_REF_SOL_CHAN(&stSol, &stChan);
        SELA_ROLO_REF_INTINT(&stRef, &stChan, &stSol, &st);
        benchmark::DoNotOptimize(stRef.dROLO_REF);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_ROLO_POLY_SMOOTH(benchmark::State &state)
{
    const stROLO_SPACETIME st = Make_Geometry();
    for (auto _ : state) {
        stROLO_REF stRef;
        SELA_ROLO_REF_POLY(&st, &stRef);
        SELA_ROLO_REF_SMOOTH(&stRef);
        benchmark::DoNotOptimize(stRef.pdROLO_Smooth.data());
    }
}

void BM_ROLO_SOL_CHAN(benchmark::State &state)
{
    const stChannel stChan = Make_Channel(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        stSOL_Chan stSol;
        SELA_ROLO_REF_SOL_CHAN(&stSol, &stChan);
        benchmark::DoNotOptimize(stSol.pdSOL_Chan.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_ROLO_INTINT(benchmark::State &state)
{
    const stChannel stChan = Make_Channel(static_cast<int>(state.range(0)));
    const stROLO_SPACETIME st = Make_Geometry();
    stROLO_REF stRef;
    SELA_ROLO_REF_POLY(&st, &stRef);
    SELA_ROLO_REF_SMOOTH(&stRef);
    stSOL_Chan stSol;
    SELA_ROLO_REF_SOL_CHAN(&stSol, &stChan);
    for (auto _ : state) {
        SELA_ROLO_REF_INTINT(&stRef, &stChan, &stSol, &st);
        benchmark::DoNotOptimize(stRef.dROLO_REF);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

BENCHMARK(BM_ROLO_Chain)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ROLO_POLY_SMOOTH)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ROLO_SOL_CHAN)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ROLO_INTINT)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
