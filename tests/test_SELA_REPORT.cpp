// Console message line and netCDF failure message.
#include "SELA_REPORT.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "console_capture.h"

using sela_test::StdoutCapture;

TEST(SELA_REPORT_PRINT_MESSAGE, ColumnsAreFixedWidth)
{
    StdoutCapture capture;
    SELA_REPORT_PRINT_MESSAGE("main_PERT", "Cannot find the SRF file");
    const std::string sOut = capture.Take();
    const std::regex reLine("^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z  - main_PERT {21} : "
                            "Cannot find the SRF file {26}\n$");
    EXPECT_TRUE(std::regex_match(sOut, reLine)) << sOut;
}

struct MessageCase {
    const char *pcRoutine;
    const char *pcMessage;
    const char *pcTail;  // the line after the time column
};

class PrintMessageWidths : public testing::TestWithParam<MessageCase> {};

TEST_P(PrintMessageWidths, LongTextsAreNeverCut)
{
    StdoutCapture capture;
    SELA_REPORT_PRINT_MESSAGE(GetParam().pcRoutine, GetParam().pcMessage);
    const std::string sOut = capture.Take();
    ASSERT_GE(sOut.size(), 21u);
    EXPECT_EQ(sOut.substr(20), GetParam().pcTail);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PrintMessageWidths,
    testing::Values(
        // a routine name of exactly 30 characters: " : " follows directly
        MessageCase{"SELA_REPORT_CREATE_SANITY_INFO", "x",
                    "  - SELA_REPORT_CREATE_SANITY_INFO : x                                                 \n"},
        // 31 characters push the rest right
        MessageCase{"SELA_REPORT_CREATE_SANITY_INFOX", "x",
                    "  - SELA_REPORT_CREATE_SANITY_INFOX : x                                                 \n"},
        // an empty message is followed by 50 blanks
        MessageCase{"r", "",
                    "  - r                              :                                                   \n"},
        // a message of 50 characters or more ends the line directly
        MessageCase{"r", "01234567890123456789012345678901234567890123456789AB",
                    "  - r                              : 01234567890123456789012345678901234567890123456789AB\n"}));

struct NcdfCase {
    int iCode;
    const char *pcMessage;  // the message column as printed, without its fill
};

class PrintNcdfMessage : public testing::TestWithParam<NcdfCase> {};

TEST_P(PrintNcdfMessage, CodeFollowsTheMessageInFourCharacters)
{
    StdoutCapture capture;
    SELA_REPORT_PRINT_NCDF_STD_MESSAGE("SELA_INPUT_READ_CHANS", "Problem in the opening of the NetCDF file ",
                                       GetParam().iCode);
    const std::string sOut = capture.Take();
    char cExpected[256];
    std::snprintf(cExpected, sizeof cExpected, "  - %-30s : %-50s\n", "SELA_INPUT_READ_CHANS", GetParam().pcMessage);
    ASSERT_GE(sOut.size(), 21u);
    EXPECT_EQ(sOut.substr(20), cExpected);
}

INSTANTIATE_TEST_SUITE_P(Codes, PrintNcdfMessage,
                         testing::Values(NcdfCase{-51, "Problem in the opening of the NetCDF file  -51"},
                                         NcdfCase{2, "Problem in the opening of the NetCDF file    2"},
                                         NcdfCase{-101, "Problem in the opening of the NetCDF file -101"},
                                         NcdfCase{-12345, "Problem in the opening of the NetCDF file -12345"}));
