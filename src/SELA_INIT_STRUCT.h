// Record initialisers: each puts every field of one record into its initial
// state (fill value, zero count or empty array). They cannot fail.
#pragma once

#include "SELA_struct.h"

void SELA_INIT_STRUCT_LIST_STRINGS(stList_Strings *pstList_Strings);
void SELA_INIT_STRUCT_SELA_OBS(stSELA_OBS *pstSELA_OBS);
void SELA_INIT_STRUCT_ROLO_INPUTS(stROLO_INPUTS *pstROLO_INPUTS);
void SELA_INIT_STRUCT_ROLO_SPACETIME(stROLO_SPACETIME *pstROLO_SPACETIME);
void SELA_INIT_STRUCT_ROLO_REF(stROLO_REF *pstROLO_REF);
void SELA_INIT_STRUCT_SELA_BASIC_OUTPUTS(stSELA_BASIC_OUTPUTS *pstBASIC);
void SELA_INIT_STRUCT_SELA_BASIC_OUTPUTS_IMGT(stSELA_BASIC_OUTPUTS_IMGT *pstBASIC_IMGT);
void SELA_INIT_STRUCT_CHANNEL(stChannel *pstChannel);
void SELA_INIT_STRUCT_SOL_CHAN(stSOL_Chan *pstSOL_Chan);
void SELA_INIT_STRUCT_LIST_CHANS(stList_Chans *pstList_Chans);
