// Help texts of SELA_PERT: compared byte for byte, trailing blanks included.
#include "SELA_REPORT_PERT.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console_capture.h"

using sela_test::Lines;
using sela_test::Joined;
using sela_test::Printed;
using sela_test::StdoutCapture;

namespace {

// Expected command help in print order, one entry per printed line; the first test compares the
// whole output against it, so any change in wording has to be made here and in the printer
// together.
const std::vector<std::string> kCommandHelpPert = {
    " ",
    "Usage: ./'SELA_PERT executable name' [--help] SAT_NAME PERT_MODE PERT_ARG RUN_NUM",
    " ",
    "Examples:",
    "  ./SELA_PERT.exe ZEPH7 SAT_POS 1 7",
    " ",
    "Note:",
    "The SAT_NAME code is the one that has been employed in the naming of",
    "the lunar observation files and the SRF file of an instrument.",
    " ",
    "The PERT_MODE code identifies the perturbation mode the user wants to adopt (see readme_SELA_PERT.pdf):",
    "SRF_SHIFT    : study of the impact of the SRF shift on the ROLO reference irradiance",
    "SRF_SHAPE    : study of the impact of change of shape of the SRF on the ROLO reference irradiance",
    "SAT_POS      : study of the impact of the change of the satellite position on the ROLO reference irradiance",
    "SRF_SAMPLING : study of the impact of the change of SRF sampling on the ROLO reference irradiance",
    " ",
    "PERT_ARG     : argument of the perturbation (see readme_SELA_PERT.pdf)",
    " ",
    "RUN_NUM      : run number (see readme_SELA_PERT.pdf)",
};

// Expected directory help; the padded configuration entries keep their trailing blanks, and both
// the whole-text comparison and the width test below depend on them.
const std::vector<std::string> kDirectoryHelpPert = {
    " ",
    "The directories needed to run the SELA_PERT are (see readme_SELA_PERT.pdf):",
    "'path to the directory of the executable'/data_SELA/ and /data_PERT/",
    "'path to the directory of the executable'/SRFs_SELA/ and /SRFs_PERT/",
    "'path to the directory of the executable'/results_SELA/ and /results_PERT/",
    "'path to the directory of the executable'/CSPICE_kernels/",
    " ",
    "Configuration:",
    "'SELA_PERT executable'",
    "'SELA_issuethree executable'",
    "./data_SELA/        ",
    "./data_PERT/        ",
    "./SRFs_SELA/        ",
    "./SRFs_PERT/        ",
    "./results_SELA/     ",
    "./results_PERT/     ",
    "./CSPICE_kernels/   ",
    "data symbolic link      ->  ./data_SELA/    ",
    "SRFs symbolic link      ->  ./SRFs_SELA/    ",
    "results symbolic link   ->  ./results_SELA/ ",
    " ",
};

}  // namespace

TEST(SELA_REPORT_PRINT_COMMAND_HELP_PERT, PrintsTheTextByteForByte)
{
    EXPECT_EQ(Printed(SELA_REPORT_PRINT_COMMAND_HELP_PERT), Joined(kCommandHelpPert));
}

TEST(SELA_REPORT_PRINT_COMMAND_HELP_PERT, KeysLineUpTheirColons)
{
    const std::vector<std::string> vLines = Lines(Printed(SELA_REPORT_PRINT_COMMAND_HELP_PERT));
    ASSERT_EQ(vLines.size(), 19u);
    // Each key is padded to 13 characters, so the colon sits at index 13; for example
    // "SRF_SAMPLING" is 12 characters plus one blank, and "SRF_SHIFT" is 9 plus four.
    for (int iLine : {12, 13, 14, 15, 17, 19}) EXPECT_EQ(vLines[iLine - 1].substr(13, 2), ": ") << "line " << iLine;
    EXPECT_EQ(vLines[4].substr(0, 4), "  ./");
    EXPECT_EQ(vLines.back(), "RUN_NUM      : run number (see readme_SELA_PERT.pdf)");
}

TEST(SELA_REPORT_PRINT_DIRECTORY_HELP_PERT, PrintsTheTextByteForByte)
{
    EXPECT_EQ(Printed(SELA_REPORT_PRINT_DIRECTORY_HELP_PERT), Joined(kDirectoryHelpPert));
}

TEST(SELA_REPORT_PRINT_DIRECTORY_HELP_PERT, KeepsTheTrailingBlanksOfTheConfiguration)
{
    const std::vector<std::string> vLines = Lines(Printed(SELA_REPORT_PRINT_DIRECTORY_HELP_PERT));
    ASSERT_EQ(vLines.size(), 21u);
    for (int iLine = 11; iLine <= 17; ++iLine) EXPECT_EQ(vLines[iLine - 1].size(), 20u) << "line " << iLine;
    for (int iLine = 18; iLine <= 20; ++iLine) {
        EXPECT_EQ(vLines[iLine - 1].size(), 44u) << "line " << iLine;
        EXPECT_EQ(vLines[iLine - 1].substr(24, 4), "->  ") << "line " << iLine;
    }
    EXPECT_EQ(vLines[10], "./data_SELA/        ");
    EXPECT_EQ(vLines[19], "results symbolic link   ->  ./results_SELA/ ");
}

TEST(SELA_REPORT_PRINT_HELP_PERT, HelpRequestPrintsBothTextsBackToBack)
{
    const std::string sOut = Printed([] {
        SELA_REPORT_PRINT_COMMAND_HELP_PERT();
        SELA_REPORT_PRINT_DIRECTORY_HELP_PERT();
    });
    // The expected text is the two texts simply concatenated, so the printers must add nothing
    // between or after them.
    EXPECT_EQ(sOut, Joined(kCommandHelpPert) + Joined(kDirectoryHelpPert));
}
