// Helpers for tests that check what a routine prints on standard output.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace sela_test {

// Captures standard output between construction and Take().
class StdoutCapture {
public:
    StdoutCapture() { testing::internal::CaptureStdout(); }
    std::string Take()
    {
        std::fflush(stdout);
        return testing::internal::GetCapturedStdout();
    }
};

// Splits captured output into lines, without their newlines.
inline std::vector<std::string> Lines(const std::string &sText)
{
    std::vector<std::string> vLines;
    std::istringstream in(sText);
    for (std::string sLine; std::getline(in, sLine);) vLines.push_back(sLine);
    return vLines;
}

// The console line of routine and message, with the time column replaced by
// its pattern: "YYYY-MM-DDThh:mm:ssZ" and one blank.
inline std::string ConsoleLine(const std::string &sRoutine, const std::string &sMessage)
{
    char cTail[4096];
    std::snprintf(cTail, sizeof cTail, " - %-30s : %-50s", sRoutine.c_str(), sMessage.c_str());
    return std::string("TTTTTTTTTTTTTTTTTTTT ") + cTail;
}

// The message of a netCDF failure as printed: the text followed directly by
// the status code as "%4i".
inline std::string WithCode(const std::string &sText, int iCode)
{
    char cCode[16];
    std::snprintf(cCode, sizeof cCode, "%4i", iCode);
    return sText + cCode;
}

// Replaces a leading time text by the placeholder ConsoleLine uses; a line
// without a valid time text is returned unchanged so the comparison fails.
inline std::string MaskTime(const std::string &sLine)
{
    static const std::regex reTime("^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z ");
    if (!std::regex_search(sLine, reTime)) return sLine;
    return "TTTTTTTTTTTTTTTTTTTT " + sLine.substr(21);
}

// Every captured line with its time column masked.
inline std::vector<std::string> MaskedLines(const std::string &sText)
{
    std::vector<std::string> vLines = Lines(sText);
    for (auto &s : vLines) s = MaskTime(s);
    return vLines;
}

// The lines, each followed by a newline, as a routine prints them.
inline std::string Joined(const std::vector<std::string> &vLines)
{
    std::string sText;
    for (const auto &s : vLines) sText += s + "\n";
    return sText;
}

// What routine() prints on standard output.
template <typename Routine>
std::string Printed(Routine routine)
{
    StdoutCapture capture;
    routine();
    return capture.Take();
}

// The message of the line that names a file after a failed step on it.
inline std::string FileNamed(const std::string &sPath, const std::string &sReason)
{
    return "File " + sPath + ": " + sReason;
}

// The reason that the line naming a file gives for a failed netCDF step:
// the library's text of the status, then the status.
inline std::string StatusReason(int iStatus)
{
    const char *pcText = "(no text known to the tests)";
    switch (iStatus) {
    case -36: pcText = "NetCDF: Invalid argument"; break;
    case -40: pcText = "NetCDF: Index exceeds dimension bound"; break;
    case -43: pcText = "NetCDF: Attribute not found"; break;
    case -45: pcText = "NetCDF: Not a valid data type or _FillValue type mismatch"; break;
    case -46: pcText = "NetCDF: Invalid dimension ID or name"; break;
    case -49: pcText = "NetCDF: Variable not found"; break;
    case -57: pcText = "NetCDF: Start+count exceeds dimension bound"; break;
    case -60: pcText = "NetCDF: Numeric conversion not representable"; break;
    }
    return std::string(pcText) + " (status " + std::to_string(iStatus) + ")";
}

}  // namespace sela_test
