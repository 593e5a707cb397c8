// Record initialisers: every field back in its initial state.
#include "SELA_INIT_STRUCT.h"

#include <gtest/gtest.h>

#include <string>

#include "SELA_const.h"

// The record is first filled with non-zero values so that an initialiser that skipped a field
// would fail here. Both vectors must come back empty, and the two results must be 0.0 rather than
// d_FillValue.
TEST(SELA_INIT_STRUCT_ROLO_REF, ResultsStartAtZeroNotFill)
{
    stROLO_REF st;
    st.pdPoly_A.assign(32, 1.0);
    st.pdROLO_on_SRF.assign(5, 1.0);
    st.dROLO_REF = 3.0;
    st.dROLO_REF_std = 4.0;
    SELA_INIT_STRUCT_ROLO_REF(&st);
    EXPECT_TRUE(st.pdPoly_A.empty());
    EXPECT_TRUE(st.pdROLO_on_SRF.empty());
    EXPECT_EQ(st.dROLO_REF, 0.0);
    EXPECT_EQ(st.dROLO_REF_std, 0.0);
}

// The two image dimensions go back to 0 while the scalar doubles and ints go to their fill values.
// A reader of this record can therefore tell "no image" (0 x 0) apart from "no measurement"
// (fill).
TEST(SELA_INIT_STRUCT_SELA_OBS, CountsZeroOthersFill)
{
    stSELA_OBS st;
    st.iRows = 2;
    st.iCols = 3;
    st.pdImgt_DC.assign(6, 1.0);
    st.pdImgt_Rad.assign(6, 1.0);
    st.dIrr_OBS = st.dDC_OBS = st.dOffDC_OBS = st.dPixSA_OBS = st.dOverSamp_OBS = st.dCal_Coef = 1.0;
    st.iNumPix_OBS = st.iCal_Off = st.iThld_DC = 1;
    SELA_INIT_STRUCT_SELA_OBS(&st);
    EXPECT_EQ(st.iRows, 0);
    EXPECT_EQ(st.iCols, 0);
    EXPECT_TRUE(st.pdImgt_DC.empty());
    EXPECT_TRUE(st.pdImgt_Rad.empty());
    for (double d : {st.dIrr_OBS, st.dDC_OBS, st.dOffDC_OBS, st.dPixSA_OBS, st.dOverSamp_OBS, st.dCal_Coef})
        EXPECT_EQ(d, d_FillValue);
    for (int i : {st.iNumPix_OBS, st.iCal_Off, st.iThld_DC}) EXPECT_EQ(i, i_FillValue);
}

TEST(SELA_INIT_STRUCT_CHANNEL, SampleCountIsFill)
{
    // The aggregate sets the name, the wavelength, the SRF samples, their wavelengths and a sample
    // count of 1, in that order. The count is checked against the literal -999 rather than
    // i_FillValue.
    stChannel st{"B1", 0.5, {1.0}, {0.5}, 1};
    SELA_INIT_STRUCT_CHANNEL(&st);
    EXPECT_TRUE(st.pcChan_Name.empty());
    EXPECT_EQ(st.dChan_Lambda, d_FillValue);
    EXPECT_TRUE(st.pdChan_SRF.empty());
    EXPECT_TRUE(st.pdChan_Lambda_SRF.empty());
    EXPECT_EQ(st.iChan_Lambda_Num, -999);
}

TEST(SELA_INIT_STRUCT_ROLO_INPUTS, ACopiedTextOutlivesTheRecord)
{
    stROLO_INPUTS st;
    st.pcEpoch_Calend = "2014-05-13T16:53:20";
    st.pcRef_Frame = "J2000";
    st.dEpoch_Time = st.dX_Sat = st.dY_Sat = st.dZ_Sat = 1.0;
    // The copy is taken before the reset so the last check can show that clearing the record's own
    // text leaves a string copied from it intact.
    const std::string sKept = st.pcEpoch_Calend;
    SELA_INIT_STRUCT_ROLO_INPUTS(&st);
    EXPECT_TRUE(st.pcEpoch_Calend.empty());
    EXPECT_TRUE(st.pcRef_Frame.empty());
    for (double d : {st.dEpoch_Time, st.dX_Sat, st.dY_Sat, st.dZ_Sat}) EXPECT_EQ(d, d_FillValue);
    EXPECT_EQ(sKept, "2014-05-13T16:53:20");
}

TEST(SELA_INIT_STRUCT_ROLO_SPACETIME, AllSixteenDoublesFill)
{
    stROLO_SPACETIME st;
    st.pcObs_Time = "t";
    // One table of pointers both sets and checks all sixteen doubles. A double added to the record
    // and not listed here goes untested.
    double *apd[] = {&st.dX_Sat, &st.dY_Sat, &st.dZ_Sat, &st.dX_Sun, &st.dY_Sun, &st.dZ_Sun,
                     &st.dX_Moon, &st.dY_Moon, &st.dZ_Moon, &st.dSel_Lat_Sat, &st.dSel_Lon_Sat, &st.dSel_Dis_Sat,
                     &st.dSel_Lat_Sun, &st.dSel_Lon_Sun, &st.dSel_Dis_Sun, &st.dPhase_Angle};
    for (double *pd : apd) *pd = 1.0;
    SELA_INIT_STRUCT_ROLO_SPACETIME(&st);
    EXPECT_TRUE(st.pcObs_Time.empty());
    for (double *pd : apd) EXPECT_EQ(*pd, d_FillValue);
}

TEST(SELA_INIT_STRUCT_LIST, ListsAreEmpty)
{
    // The brace order is count, length, then the list: two names of four bytes.
    stList_Strings stStrings{2, 4, {"a.nc", "b.nc"}};
    SELA_INIT_STRUCT_LIST_STRINGS(&stStrings);
    EXPECT_EQ(stStrings.iString_Num, 0);
    EXPECT_EQ(stStrings.iString_Length, 0);
    EXPECT_TRUE(stStrings.ppcList.empty());

    // The brace order is satellite, instrument, WMO instrument code, channel count, then the
    // channels, so every field starts out non-empty.
    stList_Chans stChans{"S", "I", "(1,2)", 1, {stChannel{}}};
    SELA_INIT_STRUCT_LIST_CHANS(&stChans);
    EXPECT_TRUE(stChans.pcSat.empty() && stChans.pcInstr.empty() && stChans.pcWMO_Instr_Code.empty());
    EXPECT_EQ(stChans.iChan_Num, 0);
    EXPECT_TRUE(stChans.ppstChannel.empty());

    stSOL_Chan stSol;
    const double adLambda[] = {0.5};
    stSol.pdSOL_Chan = {1.0};
    stSol.pdChan_Lambda_SRF = adLambda;
    stSol.iChan_Lambda_Num = 1;
    SELA_INIT_STRUCT_SOL_CHAN(&stSol);
    // Both sample fields must be empty. The sample count returns to -999, the same literal that
    // the channel record uses.
    EXPECT_TRUE(stSol.pdSOL_Chan.empty() && stSol.pdChan_Lambda_SRF.empty());
    EXPECT_EQ(stSol.iChan_Lambda_Num, -999);
}

TEST(SELA_INIT_STRUCT_SELA_BASIC_OUTPUTS, EveryValueFill)
{
    // Every field starts at a non-fill value or a non-empty text, so each check below can only
    // pass if the initialiser wrote that field.
    stSELA_BASIC_OUTPUTS st{"f.nc", 1, 1, "B1", 1, 1, 1, 1, 1, 1, 1};
    SELA_INIT_STRUCT_SELA_BASIC_OUTPUTS(&st);
    EXPECT_TRUE(st.pcLunObs_File.empty() && st.pcChan_Name.empty());
    for (double d : {st.dIrr_ROLO, st.dEpoch_Time, st.dChan_Lambda, st.dIrr_OBS, st.dDC_OBS, st.dOffDC_OBS,
                     st.dPixSA_OBS, st.dOverSamp_OBS})
        EXPECT_EQ(d, d_FillValue);
    EXPECT_EQ(st.iNumPix_OBS, i_FillValue);

    // The image record holds three doubles and one int, all set to 1 before the reset.
    stSELA_BASIC_OUTPUTS_IMGT stImgt{1, 1, 1, 1};
    SELA_INIT_STRUCT_SELA_BASIC_OUTPUTS_IMGT(&stImgt);
    for (double d : {stImgt.dIrr_OBS, stImgt.dDC_OBS, stImgt.dOffDC_OBS}) EXPECT_EQ(d, d_FillValue);
    EXPECT_EQ(stImgt.iNumPix_OBS, i_FillValue);
}
