// A temporary working directory for tests of the input readers, the writers
// and the driver: it holds ./data/, ./SRFs/, ./data_PERT/ and ./SRFs_PERT/
// (or the directories a test names), copies of the built fixtures, and file
// checksums to show that a file was left unchanged.
//
// The workspace becomes the current directory for its lifetime, since the
// code under test opens relative paths such as "./data/". Each test process
// gets its own directory, so tests may run in parallel.
#pragma once

#include <gtest/gtest.h>
#include <netcdf.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace sela_test {

namespace fs = std::filesystem;

// The built fixture <name>.nc.
inline fs::path FixturePath(const std::string &sName)
{
    return fs::path(SELA_FIXTURE_DIR) / (sName + ".nc");
}

// Whole contents of a file ("" when it cannot be read).
inline std::string FileBytes(const fs::path &pPath)
{
    std::ifstream in(pPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// 64-bit FNV-1a checksum of a file's contents, with its size folded in.
inline std::uint64_t FileChecksum(const fs::path &pPath)
{
    const std::string sBytes = FileBytes(pPath);
    std::uint64_t iHash = 1469598103934665603ULL;
    for (const unsigned char c : sBytes) {
        iHash ^= c;
        iHash *= 1099511628211ULL;
    }
    return iHash ^ static_cast<std::uint64_t>(sBytes.size());
}

class InputWorkspace {
public:
    // Creates a fresh directory under the system's temporary directory, the
    // given sub-directories in it, and makes it the current directory.
    explicit InputWorkspace(std::initializer_list<const char *> lDirs = {"data", "SRFs", "data_PERT", "SRFs_PERT"})
        : pOld_(fs::current_path())
    {
        std::string sTemplate = (fs::temp_directory_path() / "sela_ws_XXXXXX").string();
        if (mkdtemp(sTemplate.data()) == nullptr) ADD_FAILURE() << "cannot create a temporary directory";
        pRoot_ = sTemplate;
        for (const char *pcDir : lDirs) fs::create_directories(pRoot_ / pcDir);
        fs::current_path(pRoot_);
    }
    InputWorkspace(const InputWorkspace &) = delete;
    InputWorkspace &operator=(const InputWorkspace &) = delete;
    ~InputWorkspace()
    {
        std::error_code ec;
        fs::current_path(pOld_, ec);
        fs::remove_all(pRoot_, ec);
    }

    const fs::path &Root() const { return pRoot_; }

    // Copies the built fixture <sFixture>.nc to <sDir>/<sAs>; returns the
    // copy's path (relative to the workspace, e.g. "data/X_1.nc").
    fs::path Copy(const std::string &sFixture, const std::string &sDir, const std::string &sAs) const
    {
        const fs::path pTo = fs::path(sDir) / sAs;
        fs::copy_file(FixturePath(sFixture), pRoot_ / pTo, fs::copy_options::overwrite_existing);
        return pTo;
    }

    // Writes sBytes into <sRelative> (a file of the workspace).
    void Write(const std::string &sRelative, const std::string &sBytes) const
    {
        std::ofstream out(pRoot_ / sRelative, std::ios::binary | std::ios::trunc);
        out << sBytes;
    }

    // Copies the first iBytes bytes of a fixture to <sDir>/<sAs>: a truncated file.
    void CopyTruncated(const std::string &sFixture, const std::string &sDir, const std::string &sAs,
                       std::size_t iBytes) const
    {
        const std::string sBytes = FileBytes(FixturePath(sFixture));
        Write((fs::path(sDir) / sAs).string(), sBytes.substr(0, iBytes));
    }

    // Puts a copy of a built classic-format fixture cut short at <sDir>/<sAs>
    // when sSpec reads "header:<fixture>" (its header only, no data) or
    // "short:<fixture>" (all but its last byte); false, and nothing
    // written, for any other sSpec.
    bool PlaceCut(const std::string &sSpec, const std::string &sDir, const std::string &sAs) const;

    // Puts the file of a failure case at <sDir>/<sAs> and returns its
    // relative path: nothing when pcFixture is nullptr, a text file holding
    // sText when it is "", else a copy of the built fixture <pcFixture>.nc.
    fs::path Place(const char *pcFixture, const std::string &sDir, const std::string &sAs,
                   const std::string &sText) const
    {
        const fs::path pTo = fs::path(sDir) / sAs;
        if (pcFixture != nullptr && *pcFixture == '\0')
            Write(pTo.string(), sText);
        else if (pcFixture != nullptr)
            Copy(pcFixture, sDir, sAs);
        return pTo;
    }

private:
    fs::path pOld_;
    fs::path pRoot_;
};

// Length of the header of a classic-format file, found with the library
// alone: the shortest prefix of the file that nc_open reads with as many
// dimensions, variables and global attributes as the whole file (a shorter
// prefix fails, or reads as a file with fewer of them).
inline std::size_t ClassicHeaderSize(const fs::path &pPath)
{
    const std::string sBytes = FileBytes(pPath);
    const fs::path pPrefix = fs::path(pPath).concat(".prefix");
    const auto Counts = [](const fs::path &pFile) {
        int iNC_id = -1, iDims = -1, iVars = -1, iAtts = -1;
        if (nc_open(pFile.c_str(), NC_NOWRITE, &iNC_id) != NC_NOERR) return std::vector<int>{};
        nc_inq(iNC_id, &iDims, &iVars, &iAtts, nullptr);
        nc_close(iNC_id);
        return std::vector<int>{iDims, iVars, iAtts};
    };
    const std::vector<int> vWhole = Counts(pPath);
    const auto Complete = [&](std::size_t iLength) {
        std::ofstream(pPrefix, std::ios::binary | std::ios::trunc) << sBytes.substr(0, iLength);
        return Counts(pPrefix) == vWhole;
    };
    std::size_t iLow = 0, iHigh = sBytes.size();  // Complete(iHigh) holds
    while (iLow < iHigh) {
        const std::size_t iMid = iLow + (iHigh - iLow) / 2;
        if (Complete(iMid))
            iHigh = iMid;
        else
            iLow = iMid + 1;
    }
    fs::remove(pPrefix);
    return iHigh;
}

inline bool InputWorkspace::PlaceCut(const std::string &sSpec, const std::string &sDir, const std::string &sAs) const
{
    const std::size_t iColon = sSpec.find(':');
    if (iColon == std::string::npos) return false;
    const std::string sKind = sSpec.substr(0, iColon);
    const std::string sFixture = sSpec.substr(iColon + 1);
    const std::size_t iSize = FileBytes(FixturePath(sFixture)).size();
    std::size_t iBytes = 0;
    if (sKind == "header") {
        const fs::path pScratch = pRoot_ / (sFixture + ".whole.nc");
        fs::copy_file(FixturePath(sFixture), pScratch, fs::copy_options::overwrite_existing);
        iBytes = ClassicHeaderSize(pScratch);
        fs::remove(pScratch);
        EXPECT_LT(iBytes, iSize) << sSpec;  // a header, and data behind it
    } else if (sKind == "short") {
        iBytes = iSize - 1;
    } else {
        return false;
    }
    CopyTruncated(sFixture, sDir, sAs, iBytes);
    return true;
}

// Every value of a numeric variable of a netCDF file, as doubles; fails the
// test when the file or the variable cannot be read.
inline std::vector<double> ReadAllDoubles(const fs::path &pPath, const char *pcVar)
{
    int iNC_id = -1, iVar_id = -1, iNdims = 0;
    std::vector<double> vValues;
    if (nc_open(pPath.c_str(), NC_NOWRITE, &iNC_id) != NC_NOERR) {
        ADD_FAILURE() << "cannot open " << pPath;
        return vValues;
    }
    int iDims[NC_MAX_VAR_DIMS] = {};
    std::size_t iTotal = 1;
    if (nc_inq_varid(iNC_id, pcVar, &iVar_id) == NC_NOERR &&
        nc_inq_var(iNC_id, iVar_id, nullptr, nullptr, &iNdims, iDims, nullptr) == NC_NOERR) {
        for (int k = 0; k < iNdims; k++) {
            std::size_t iLength = 0;
            nc_inq_dimlen(iNC_id, iDims[k], &iLength);
            iTotal *= iLength;
        }
        vValues.resize(iTotal);
        if (iTotal > 0 && nc_get_var_double(iNC_id, iVar_id, vValues.data()) != NC_NOERR) vValues.clear();
    } else {
        ADD_FAILURE() << "cannot read " << pcVar << " of " << pPath;
    }
    nc_close(iNC_id);
    return vValues;
}

// What `ncdump sOptions <file>` prints (the whole file by default; "-h" for
// the header); "" when it cannot run. The tool comes with ncgen.
inline std::string Ncdump(const fs::path &pPath, const std::string &sOptions = "")
{
    const std::string sCommand = "ncdump " + sOptions + " '" + pPath.string() + "' 2>/dev/null";
    std::string sText;
    std::fflush(stdout);
    if (std::FILE *pPipe = popen(sCommand.c_str(), "r")) {
        char cBuffer[4096];
        std::size_t n = 0;
        while ((n = std::fread(cBuffer, 1, sizeof cBuffer, pPipe)) > 0) sText.append(cBuffer, n);
        if (pclose(pPipe) != 0) sText.clear();
    }
    EXPECT_FALSE(sText.empty()) << "ncdump " << sOptions << " " << pPath;
    return sText;
}

// An ncdump text with the values of the named variables in its data section
// replaced by "...": what must stay when only those values were written.
// Fails the test when a named variable has no values in the text.
inline std::string WithoutValuesOf(const std::string &sDump, const std::vector<std::string> &vVars)
{
    std::istringstream in(sDump);
    std::string sOut, sLine;
    bool bData = false, bSkipping = false;
    std::vector<std::string> vFound;
    while (std::getline(in, sLine)) {
        if (sLine == "data:") bData = true;
        if (bSkipping) {
            if (sLine.size() >= 2 && sLine.compare(sLine.size() - 2, 2, " ;") == 0) bSkipping = false;
            continue;
        }
        if (bData) {
            for (const std::string &sVar : vVars) {
                // " name = values ;" on one line, or " name =" and the values below.
                if (sLine != " " + sVar + " =" && sLine.rfind(" " + sVar + " = ", 0) != 0) continue;
                vFound.push_back(sVar);
                bSkipping = !(sLine.size() >= 2 && sLine.compare(sLine.size() - 2, 2, " ;") == 0);
                sLine = " " + sVar + " = ... ;";
                break;
            }
        }
        sOut += sLine + "\n";
    }
    std::vector<std::string> vWanted = vVars;
    std::sort(vWanted.begin(), vWanted.end());
    std::sort(vFound.begin(), vFound.end());
    EXPECT_EQ(vFound, vWanted) << "values of these variables in the ncdump text";
    return sOut;
}

// A copy at pScratch of the built classic-format fixture sFixture holding an
// attribute "str_attr" of the string type and no value, which the library's
// writers refuse in these formats: the library adds a text attribute of no
// value (global when pcVar is nullptr, else of the variable pcVar), then its
// type word is patched to NC_STRING. The layout stays, as neither type holds
// a byte of values here. Returns the copy's bytes; fails the test and
// returns "" when the attribute cannot be added.
inline std::string ClassicWithStringAttribute(const fs::path &pScratch, const std::string &sFixture,
                                              const char *pcVar)
{
    fs::copy_file(FixturePath(sFixture), pScratch, fs::copy_options::overwrite_existing);
    int iNC_id = -1, iVar_id = NC_GLOBAL;
    int iStatus = nc_open(pScratch.c_str(), NC_WRITE, &iNC_id);
    if (iStatus == NC_NOERR && pcVar != nullptr) iStatus = nc_inq_varid(iNC_id, pcVar, &iVar_id);
    if (iStatus == NC_NOERR) iStatus = nc_redef(iNC_id);
    if (iStatus == NC_NOERR) iStatus = nc_put_att_text(iNC_id, iVar_id, "str_attr", 0, "");
    if (iNC_id >= 0 && nc_close(iNC_id) != NC_NOERR && iStatus == NC_NOERR) iStatus = NC_EIO;
    std::string sBytes = FileBytes(pScratch);
    // The name (8 bytes, no padding) then the type word of NC_CHAR.
    const std::string sText_Att = std::string("str_attr") + std::string("\0\0\0\x02", 4);
    const std::size_t iAt = sBytes.find(sText_Att);
    if (iStatus != NC_NOERR || iAt == std::string::npos) {
        ADD_FAILURE() << "cannot add a string attribute to " << sFixture << ": status " << iStatus;
        return "";
    }
    sBytes[iAt + sText_Att.size() - 1] = static_cast<char>(NC_STRING);
    std::ofstream(pScratch, std::ios::binary | std::ios::trunc) << sBytes;
    return sBytes;
}

}  // namespace sela_test
