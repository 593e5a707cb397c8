// Directories of the working copies that a perturbation run writes.
#pragma once

inline constexpr char cDirectory_SELA_PERT_data[] = "./data_PERT/";
inline constexpr char cDirectory_SELA_PERT_SRF[] = "./SRFs_PERT/";
