// Units of the observation time and the satellite position: the value of a
// variable carrying a "units" attribute is converted from it to the reader's
// unit (seconds since 1970-01-01T00:00:00Z, kilometres), and back for a
// value written into a working copy. Units and time origins are parsed by
// the UDUNITS-2 library, its unit database read once per process.
#pragma once

#include <memory>
#include <string>

#include "SELA_INPUT_STEP.h"

// The reader's unit of a variable.
enum class SELA_UNIT { Epoch_Seconds, Kilometres };

// A conversion of values between a variable's unit and the reader's; the
// identity when the variable has no units or has the reader's own (no
// rounding then).
class SelaUnitConverter {
public:
    double operator()(double dValue) const;
    bool Identity() const { return !pConverter_; }

private:
    friend int SELA_UNITS_CONVERTER(int, int, const char *, SELA_UNIT, bool, SelaUnitConverter *, std::string *);
    std::shared_ptr<void> pConverter_;  // a cv_converter, freed with cv_free
};

// The converter of the variable iVar_id (named pcVar in the reasons) from
// its units to the reader's unit eUnit (bTo_File false) or from the reader's
// unit to its units (bTo_File true), into *pstConverter. A missing "units"
// gives the identity (the format's own unit). For Epoch_Seconds the units
// must be a time since an origin, and a "calendar", when present, standard,
// gregorian or proleptic_gregorian (the last with an origin from 1582-10-15
// on); for Kilometres a length.
//   NC_NOERR: *pstConverter set.
//   NC_EBADTYPE: the units are refused; *psReason says which and what the
//      reader needs.
//   another status: the look-up or read of an attribute failed.
int SELA_UNITS_CONVERTER(int iNC_id, int iVar_id, const char *pcVar, SELA_UNIT eUnit, bool bTo_File,
                         SelaUnitConverter *pstConverter, std::string *psReason);

// SELA_UNITS_CONVERTER as a step of stStep: a refusal fails the step with
// stMessage and NC_EBADTYPE, followed by the line naming the file and the
// reason; a failed attribute read fails it with its status. True then.
bool SELA_UNITS_FAILED(const NcSteps &stStep, int iVar_id, const char *pcVar, SELA_UNIT eUnit, bool bTo_File,
                       const NcMessage &stMessage, SelaUnitConverter *pstConverter);
