// Units of the observation time and the satellite position, through UDUNITS-2.
#include "SELA_INPUT_UNITS.h"

#include <netcdf.h>
#include <udunits2.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>
#include <vector>

namespace {

// The unit database and the reader's two units, read once per process; an
// empty pointer when the database cannot be read. The library's error
// messages are silenced: a unit it cannot read is refused with a line of
// the reader's own.
struct UnitSystem {
    std::unique_ptr<ut_system, decltype(&ut_free_system)> pSystem{nullptr, ut_free_system};
    std::unique_ptr<ut_unit, decltype(&ut_free)> pEpoch{nullptr, ut_free};
    std::unique_ptr<ut_unit, decltype(&ut_free)> pKilometre{nullptr, ut_free};
};

const UnitSystem &Units()
{
    static const UnitSystem stUnits = [] {
        ut_set_error_message_handler(ut_ignore);
        UnitSystem stNew;
        stNew.pSystem.reset(ut_read_xml(nullptr));
        if (stNew.pSystem) {
            stNew.pEpoch.reset(ut_parse(stNew.pSystem.get(), "s since 1970-01-01T00:00:00Z", UT_ASCII));
            stNew.pKilometre.reset(ut_parse(stNew.pSystem.get(), "km", UT_ASCII));
        }
        if (!stNew.pEpoch || !stNew.pKilometre) stNew.pSystem.reset();
        return stNew;
    }();
    return stUnits;
}

// 1582-10-15T00:00:00Z in seconds since 1970: the first day of the
// Gregorian calendar. The library counts an earlier origin in the Julian
// calendar, as the standard calendar does.
constexpr double dGregorian_Start = -12219292800.0;

// What the reader needs of a variable in eUnit, for the reasons.
const char *Needed(SELA_UNIT eUnit)
{
    return eUnit == SELA_UNIT::Epoch_Seconds ? "a time since an origin (such as seconds since 1970-01-01)"
                                             : "a length (such as km or m)";
}

// A text of the file as a reason shows it: a control character as "?", so
// that the reason stays one line.
std::string Shown(std::string s)
{
    std::replace_if(s.begin(), s.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; }, '?');
    return s;
}

std::string Lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

// The "calendar" of a time variable checked: NC_NOERR when absent or one the
// reader counts in, NC_EBADTYPE with *psReason when refused, else the
// library's status.
int CalendarStatus(int iNC_id, int iVar_id, const char *pcVar, std::string *psCalendar, std::string *psReason)
{
    bool bText = false;
    const int iStatus = SELA_NCDF_GET_TEXT_ATT(iNC_id, iVar_id, "calendar", psCalendar, &bText);
    if (iStatus == NC_ENOTATT) return NC_NOERR;
    if (iStatus != NC_NOERR) return iStatus;
    *psCalendar = Lower(*psCalendar);
    if (bText && (*psCalendar == "standard" || *psCalendar == "gregorian" || *psCalendar == "proleptic_gregorian"))
        return NC_NOERR;
    const std::string sHas =
        bText ? " has calendar \"" + Shown(*psCalendar) + "\"" : std::string(" has a calendar that is not text");
    *psReason = std::string("the variable ") + pcVar + sHas +
                ": the reader counts time in the standard calendar (standard, gregorian or proleptic_gregorian)";
    return NC_EBADTYPE;
}

}  // namespace

double SelaUnitConverter::operator()(double dValue) const
{
    return pConverter_ ? cv_convert_double(static_cast<cv_converter *>(pConverter_.get()), dValue) : dValue;
}

int SELA_UNITS_CONVERTER(int iNC_id, int iVar_id, const char *pcVar, SELA_UNIT eUnit, bool bTo_File,
                         SelaUnitConverter *pstConverter, std::string *psReason)
{
    pstConverter->pConverter_.reset();
    std::string sUnits;
    bool bText = false;
    int iStatus = SELA_NCDF_GET_TEXT_ATT(iNC_id, iVar_id, "units", &sUnits, &bText);
    if (iStatus == NC_ENOTATT) return NC_NOERR;
    if (iStatus != NC_NOERR) return iStatus;
    const std::string sVariable = std::string("the variable ") + pcVar;
    if (!bText) {
        *psReason = sVariable + " has units that are not text: the reader needs " + Needed(eUnit);
        return NC_EBADTYPE;
    }
    const std::string sHas = sVariable + " has units \"" + Shown(sUnits) + "\"";
    const UnitSystem &stUnits = Units();
    if (!stUnits.pSystem) {
        *psReason = sHas + ", but the unit database cannot be read: the reader cannot convert them";
        return NC_EBADTYPE;
    }
    ut_unit *pTarget = eUnit == SELA_UNIT::Epoch_Seconds ? stUnits.pEpoch.get() : stUnits.pKilometre.get();
    // The library's parser takes no blank around a unit: blanks are cut.
    const std::size_t iFirst = sUnits.find_first_not_of(" \t\n\r");
    const std::string sTrimmed =
        iFirst == std::string::npos ? "" : sUnits.substr(iFirst, sUnits.find_last_not_of(" \t\n\r") - iFirst + 1);
    const std::unique_ptr<ut_unit, decltype(&ut_free)> pUnit(
        ut_parse(stUnits.pSystem.get(), sTrimmed.c_str(), UT_UTF8), ut_free);
    if (!pUnit || !ut_are_convertible(pUnit.get(), pTarget)) {
        *psReason = sHas + (pUnit ? "" : ", which the unit library cannot read") + ": the reader needs " +
                    Needed(eUnit);
        return NC_EBADTYPE;
    }
    const auto Converter = [](ut_unit *pFrom, ut_unit *pTo) {
        return std::shared_ptr<void>(ut_get_converter(pFrom, pTo),
                                     [](void *p) { cv_free(static_cast<cv_converter *>(p)); });
    };
    std::shared_ptr<void> pConverter = Converter(pUnit.get(), pTarget);
    if (!pConverter) {
        *psReason = sHas + ": the reader cannot convert them to " + Needed(eUnit);
        return NC_EBADTYPE;
    }
    if (eUnit == SELA_UNIT::Epoch_Seconds) {
        std::string sCalendar;
        iStatus = CalendarStatus(iNC_id, iVar_id, pcVar, &sCalendar, psReason);
        if (iStatus != NC_NOERR) return iStatus;
        // The origin as the library counts it, in seconds since 1970.
        const double dOrigin = cv_convert_double(static_cast<cv_converter *>(pConverter.get()), 0.0);
        if (sCalendar == "proleptic_gregorian" && dOrigin < dGregorian_Start) {
            *psReason = sHas + " in the proleptic_gregorian calendar: the reader counts an origin before 1582-10-15 "
                               "in the standard calendar (Julian before that day)";
            return NC_EBADTYPE;
        }
    }
    if (bTo_File) pConverter = Converter(pTarget, pUnit.get());
    if (!pConverter) {
        *psReason = sHas + ": the reader cannot convert them from " + Needed(eUnit);
        return NC_EBADTYPE;
    }
    // The reader's own unit: no conversion, so no rounding.
    if (ut_compare(pUnit.get(), pTarget) != 0) pstConverter->pConverter_ = std::move(pConverter);
    return NC_NOERR;
}

bool SELA_UNITS_FAILED(const NcSteps &stStep, int iVar_id, const char *pcVar, SELA_UNIT eUnit, bool bTo_File,
                       const NcMessage &stMessage, SelaUnitConverter *pstConverter)
{
    std::string sReason;
    const int iStatus = SELA_UNITS_CONVERTER(stStep.Id(), iVar_id, pcVar, eUnit, bTo_File, pstConverter, &sReason);
    if (iStatus == NC_NOERR) return false;
    if (!sReason.empty()) return stStep.FailedWithReason(iStatus, stMessage, sReason);
    return stStep.Failed(iStatus, stMessage);
}
