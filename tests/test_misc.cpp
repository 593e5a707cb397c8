// Time texts, the order of file names and the calendar text of epoch seconds.
#include "misc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

// get_time must return a UTC timestamp such as 2014-05-13T16:53:20Z, with no fractional seconds.
// Because regex_match has to cover the whole string, a trailing newline or a fraction would fail.
TEST(get_time, IsUtcInWholeSeconds)
{
    const std::string sTime = get_time();
    EXPECT_TRUE(std::regex_match(sTime, std::regex("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z")))
        << sTime;
}

// A pair of C strings where string_cmp and string_less must put pcFirst strictly before pcSecond.
struct OrderCase {
    const char *pcFirst;
    const char *pcSecond;  // sorts after pcFirst
};

// Both texts, bytes outside printable ASCII as \xNN.
inline void PrintTo(const OrderCase &c, std::ostream *os)
{
    // The byte is cast to unsigned char so that a byte of 0x80 or above prints as two hex digits
    // instead of a sign-extended value. "\xNN" is four characters plus the terminator, which fits
    // in cHex.
    auto Text = [os](const char *pc) {
        for (; *pc; ++pc) {
            const auto ch = static_cast<unsigned char>(*pc);
            char cHex[8];
            std::snprintf(cHex, sizeof cHex, "\\x%02x", ch);
            *os << (ch >= 0x20 && ch < 0x7f ? std::string(1, *pc) : std::string(cHex));
        }
    };
    Text(c.pcFirst);
    *os << " before ";
    Text(c.pcSecond);
}

class string_cmp_order : public testing::TestWithParam<OrderCase> {};

// string_cmp takes the addresses of the char pointers, as a qsort comparator does. The test checks
// both directions, a zero result for equal texts, and that string_less agrees with it.
TEST_P(string_cmp_order, FirstSortsBeforeSecond)
{
    const char *pcA = GetParam().pcFirst;
    const char *pcB = GetParam().pcSecond;
    EXPECT_LT(string_cmp(&pcA, &pcB), 0);
    EXPECT_GT(string_cmp(&pcB, &pcA), 0);
    EXPECT_EQ(string_cmp(&pcA, &pcA), 0);
    EXPECT_TRUE(string_less(pcA, pcB));
    EXPECT_FALSE(string_less(pcB, pcA));
}

// The cases pin down a plain unsigned byte order. A prefix comes first, 'B' (0x42) before 'a'
// (0x61), 'z' (0x7a) before 0x80, and '~' (0x7e) before 0xff.
INSTANTIATE_TEST_SUITE_P(Cases, string_cmp_order,
                         testing::Values(OrderCase{"SAT1_a.nc", "SAT1_b.nc"}, OrderCase{"SAT1", "SAT1_a.nc"},
                                         OrderCase{"B", "a"}, OrderCase{"z", "\x80"},
                                         OrderCase{"SAT1_~", "SAT1_\xff"}));

TEST(string_cmp, SortsATextArrayWithQsort)
{
    // Expected order: "A1" < "B" because 'A' < 'B'; "B" < "a" by byte value; "a" < "ab" as a
    // prefix; "ab" < "b\xc3\xa9" because 'a' < 'b'.
    const char *ppcNames[] = {"b\xc3\xa9", "a", "B", "ab", "A1"};
    std::qsort(ppcNames, 5, sizeof(const char *), string_cmp);
    const std::vector<std::string> vSorted(ppcNames, ppcNames + 5);
    EXPECT_EQ(vSorted, (std::vector<std::string>{"A1", "B", "a", "ab", "b\xc3\xa9"}));

    // Sorting std::strings with string_less must give the same order as the qsort run above.
    std::vector<std::string> vNames = {"b\xc3\xa9", "a", "B", "ab", "A1"};
    std::sort(vNames.begin(), vNames.end(), string_less);
    EXPECT_EQ(vNames, vSorted);
}

struct CalendarCase {
    double dTime;
    const char *pcText;
};

// %.17g prints enough digits to recover the exact double, so inputs like 86400 - 0.4 show
// unrounded in test names.
inline void PrintTo(const CalendarCase &stCase, std::ostream *os)
{
    char cTime[32];
    std::snprintf(cTime, sizeof cTime, "%.17g", stCase.dTime);
    *os << cTime;
}

class epoch_time_in_calendar_cases : public testing::TestWithParam<CalendarCase> {};

// For example, 16203 * 86400 + 60800.25 becomes day 16203 plus 60800 s. That is 16 h (57600 s) and
// 3200 s, or 53 min 20 s, and the .25 rounds away.
TEST_P(epoch_time_in_calendar_cases, GivesTheCalendarText)
{
    // The text starts out non-empty, so the cases that expect "" show that a refused time clears
    // the output instead of leaving old contents.
    std::string sText = "left over";
    epoch_time_in_calendar(GetParam().dTime, &sText);
    EXPECT_EQ(sText, GetParam().pcText) << GetParam().dTime;
}

// Epoch seconds of the dates, from the days since 1970-01-01:
// 2014-05-13 is day 16203, 2000-02-29 day 11016, 2000-12-31 day 11322,
// 2100-02-28 day 47540.
INSTANTIATE_TEST_SUITE_P(
    Cases, epoch_time_in_calendar_cases,
    testing::Values(CalendarCase{0.0, "1970-01-01T00:00:00"}, CalendarCase{-1.0, "1969-12-31T23:59:59"},
                    CalendarCase{16203 * 86400.0 + 60800.25, "2014-05-13T16:53:20"},
                    CalendarCase{11016 * 86400.0, "2000-02-29T00:00:00"},
                    CalendarCase{59.4, "1970-01-01T00:00:59"}, CalendarCase{59.6, "1970-01-01T00:01:00"},
                    // carries of a second rounded up to 60
                    CalendarCase{86400.0 - 0.4, "1970-01-02T00:00:00"},
                    CalendarCase{30 * 86400.0 - 0.4, "1970-01-31T00:00:00"},
                    CalendarCase{31 * 86400.0 - 0.4, "1970-02-01T00:00:00"},
                    CalendarCase{365 * 86400.0 - 0.4, "1971-01-01T00:00:00"},
                    CalendarCase{11017 * 86400.0 - 0.4, "2000-03-01T00:00:00"},
                    CalendarCase{11323 * 86400.0 - 0.4, "2001-01-01T00:00:00"},
                    CalendarCase{47541 * 86400.0 - 0.4, "2100-02-29T00:00:00"},
                    // the largest time converted, 1e15 s: day 11574074074 and 6400 s
                    CalendarCase{1e15, "31690708-07-05T01:46:40"},
                    // beyond it, and what is not a finite number: no text
                    CalendarCase{std::nextafter(1e15, 2e15), ""}, CalendarCase{-1e15 - 1.0, ""},
                    CalendarCase{1e308, ""}, CalendarCase{-1e308, ""},
                    CalendarCase{std::numeric_limits<double>::infinity(), ""},
                    CalendarCase{-std::numeric_limits<double>::infinity(), ""},
                    CalendarCase{std::numeric_limits<double>::quiet_NaN(), ""}));

// The date steps at both ends of the range run in the long arithmetic without
// overflow (the sanitizer build checks it) and give a text.
TEST(epoch_time_in_calendar, BothBoundsGiveAText)
{
    // Only a non-empty result is checked at each bound, not the text itself.
    for (const double dTime : {1e15, -1e15}) {
        std::string sText;
        epoch_time_in_calendar(dTime, &sText);
        EXPECT_FALSE(sText.empty()) << dTime;
    }
}

// Texts of every length around the one-pass buffer: the same bytes as the
// library's own formatting of the whole text.
class string_printf_lengths : public testing::TestWithParam<int> {};

// "%.14f" of 3900.25 is 19 characters and "|end" adds 4. The length is therefore max(width, 19) +
// 4: widths 251, 252 and 253 give 255, 256 and 257 bytes.
TEST_P(string_printf_lengths, WholeTextWhateverItsLength)
{
    const int iWidth = GetParam();
    // The 64 spare bytes hold the 4 trailing characters and the terminator, and the unpadded
    // 23-byte text when the width is below 19.
    std::vector<char> cExpected(static_cast<std::size_t>(iWidth) + 64, '\0');
    const int iLength = std::snprintf(cExpected.data(), cExpected.size(), "%-*.14f|%s", iWidth, 3900.25, "end");
    // A negative result means snprintf failed, and nothing after it would be meaningful.
    ASSERT_GT(iLength, 0);
    EXPECT_EQ(string_printf("%-*.14f|%s", iWidth, 3900.25, "end"), std::string(cExpected.data()));
    // The size check catches extra or embedded bytes that comparing against a text built up to its
    // first NUL would miss.
    EXPECT_EQ(string_printf("%-*.14f|%s", iWidth, 3900.25, "end").size(), static_cast<std::size_t>(iLength));
}

// Widths that give texts of 0 to 1000 bytes, across 255, 256 and 257.
INSTANTIATE_TEST_SUITE_P(Widths, string_printf_lengths, testing::Values(0, 10, 250, 251, 252, 253, 1000));

// An empty result must come back as an empty string.
TEST(string_printf, EmptyText) { EXPECT_EQ(string_printf("%s", ""), ""); }

// sName is a std::string so that the Nul case can hold an embedded zero byte through its explicit
// length of 3.
struct NameCase {
    const char *pcLabel;
    std::string sName;
    bool bSafe;
};

// Only the label is printed, because several names contain control bytes.
inline void PrintTo(const NameCase &c, std::ostream *os) { *os << c.pcLabel; }

class name_is_safe_file_part_cases : public testing::TestWithParam<NameCase> {};

TEST_P(name_is_safe_file_part_cases, RefusesWhatCannotBePartOfAFileName)
{
    EXPECT_EQ(name_is_safe_file_part(GetParam().sName), GetParam().bSafe);
}

// Names are accepted when empty, when all dots but more than two, with blanks, or with bytes of
// 0x80 and above. They are refused when they are "." or "..", contain '/', or contain NUL, a byte
// below 0x20, or 0x7F. The labels serve as test names.
INSTANTIATE_TEST_SUITE_P(
    Names, name_is_safe_file_part_cases,
    testing::Values(NameCase{"Plain", "VIS041", true}, NameCase{"Empty", "", true},
                    NameCase{"DotsInside", "C.0.6", true}, NameCase{"ThreeDots", "...", true},
                    NameCase{"BlankAndPunctuation", "A B+C,D_E~", true},
                    NameCase{"Utf8", "\xC3\xA9t\xC3\xA9", true}, NameCase{"HighBytes", "\x80\xFF", true},
                    NameCase{"Dot", ".", false}, NameCase{"DotDot", "..", false},
                    NameCase{"Slash", "a/b", false}, NameCase{"LeadingSlash", "/a", false},
                    NameCase{"Nul", std::string("C\0x", 3), false}, NameCase{"Newline", "VIS\n041", false},
                    NameCase{"TrailingNewline", "VIS041\n", false}, NameCase{"CarriageReturn", "VIS\r041", false},
                    NameCase{"Tab", "\tVIS", false}, NameCase{"Escape", "V\x1B[2J", false},
                    NameCase{"UnitSeparator", "V\x1F", false}, NameCase{"Delete", "V\x7F", false}),
    [](const testing::TestParamInfo<NameCase> &info) { return std::string(info.param.pcLabel); });
