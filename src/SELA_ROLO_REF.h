// The ROLO lunar model: model wavelengths shared with the record printers.
#pragma once

inline constexpr int iROLO_Lambdas = 32;  // number of model wavelengths

// The model wavelengths, nanometres; the coefficient tables and the 32-value
// arrays of stROLO_REF follow this order.
inline constexpr double dROLO_Lambdas[iROLO_Lambdas] = {
    350.1,  355.2,  405.0,  412.4,  414.4,  441.7,  465.8,  475.0,
    486.9,  544.1,  549.1,  553.8,  665.1,  693.1,  703.7,  745.3,
    763.7,  774.9,  865.3,  872.6,  882.1,  928.4,  939.4,  942.1,
    1059.5, 1243.3, 1538.7, 1633.6, 1981.6, 2126.3, 2251.0, 2383.6};
