// Record initialisers. A record's default value is its initial state, so
// each initialiser assigns a fresh record. Texts and arrays the record held
// are its own values: a copy taken before stays valid.
#include "SELA_INIT_STRUCT.h"

void SELA_INIT_STRUCT_LIST_STRINGS(stList_Strings *pstList_Strings) { *pstList_Strings = stList_Strings{}; }

void SELA_INIT_STRUCT_SELA_OBS(stSELA_OBS *pstSELA_OBS) { *pstSELA_OBS = stSELA_OBS{}; }

void SELA_INIT_STRUCT_ROLO_INPUTS(stROLO_INPUTS *pstROLO_INPUTS) { *pstROLO_INPUTS = stROLO_INPUTS{}; }

void SELA_INIT_STRUCT_ROLO_SPACETIME(stROLO_SPACETIME *pstROLO_SPACETIME) { *pstROLO_SPACETIME = stROLO_SPACETIME{}; }

void SELA_INIT_STRUCT_ROLO_REF(stROLO_REF *pstROLO_REF) { *pstROLO_REF = stROLO_REF{}; }

void SELA_INIT_STRUCT_SELA_BASIC_OUTPUTS(stSELA_BASIC_OUTPUTS *pstBASIC) { *pstBASIC = stSELA_BASIC_OUTPUTS{}; }

void SELA_INIT_STRUCT_SELA_BASIC_OUTPUTS_IMGT(stSELA_BASIC_OUTPUTS_IMGT *pstBASIC_IMGT)
{
    *pstBASIC_IMGT = stSELA_BASIC_OUTPUTS_IMGT{};
}

void SELA_INIT_STRUCT_CHANNEL(stChannel *pstChannel) { *pstChannel = stChannel{}; }

void SELA_INIT_STRUCT_SOL_CHAN(stSOL_Chan *pstSOL_Chan) { *pstSOL_Chan = stSOL_Chan{}; }

void SELA_INIT_STRUCT_LIST_CHANS(stList_Chans *pstList_Chans) { *pstList_Chans = stList_Chans{}; }
