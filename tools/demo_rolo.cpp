// The ROLO reference irradiance of a demo channel for one observation, with
// the system's own lunar model and the stand-in application's geometry: the
// values the stand-in will compute from the unperturbed inputs.
#include "demo_workspace.h"

#include "SELA_GEOMETRY.h"
#include "SELA_INIT_STRUCT.h"
#include "SELA_ROLO_REF.h"

int demo_rolo_irradiance(const DemoChannel &stChan, double dEpoch, const double dSat[3], double *pdIrr)
{
    stROLO_INPUTS stInputs;
    SELA_INIT_STRUCT_ROLO_INPUTS(&stInputs);
    stInputs.dEpoch_Time = dEpoch;
    stInputs.dX_Sat = dSat[0];
    stInputs.dY_Sat = dSat[1];
    stInputs.dZ_Sat = dSat[2];
    stInputs.pcRef_Frame = "J2000";
    stROLO_SPACETIME stST;
    SELA_INIT_STRUCT_ROLO_SPACETIME(&stST);
    if (SELA_GEOMETRY_SPACETIME(&stInputs, &stST) != 0) return 1;

    stChannel stC;
    SELA_INIT_STRUCT_CHANNEL(&stC);
    stC.pcChan_Name = stChan.sName;
    stC.dChan_Lambda = stChan.dCentre;
    stC.pdChan_Lambda_SRF = stChan.vLambda;
    stC.pdChan_SRF = stChan.vSRF;
    stC.iChan_Lambda_Num = static_cast<int>(stChan.vLambda.size());

    stSOL_Chan stSol;
    SELA_INIT_STRUCT_SOL_CHAN(&stSol);
    stROLO_REF stRef;
    SELA_INIT_STRUCT_ROLO_REF(&stRef);
    SELA_ROLO_REF_SOL_CHAN(&stSol, &stC);
    SELA_ROLO_REF_POLY(&stST, &stRef);
    SELA_ROLO_REF_SMOOTH(&stRef);
    SELA_ROLO_REF_INTINT(&stRef, &stC, &stSol, &stST);
    if (!(stRef.dROLO_REF > 0.0)) return 1;
    *pdIrr = stRef.dROLO_REF;
    return 0;
}

double demo_reference_irradiance(const DemoChannel &stChan, double dEpoch, const DemoGeometry &stGeo)
{
    double dIrr = 0.0;
    if (!stChan.bThermal && demo_rolo_irradiance(stChan, dEpoch, stGeo.dSat, &dIrr) == 0) return dIrr;
    return demo_model_irradiance(stChan, stGeo);
}
