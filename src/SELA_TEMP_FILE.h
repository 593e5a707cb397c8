// Files the system writes for its users (the PERT run files of the driver,
// the results file of the stand-in application) are written under a
// temporary name in their final folder and renamed into place once whole:
// the one helper both executables use for the temporary name, the exclusive
// creation and the rename.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

// One file written through its temporary name. The temporary file that the
// object created is removed when the object goes without Commit() having
// renamed it; nothing else is ever removed but a stale entry in Create().
class SELA_TEMP_FILE {
public:
    explicit SELA_TEMP_FILE(const std::string &sFinal);
    ~SELA_TEMP_FILE();
    SELA_TEMP_FILE(const SELA_TEMP_FILE &) = delete;
    SELA_TEMP_FILE &operator=(const SELA_TEMP_FILE &) = delete;

    // The temporary name: in the folder of the final name, ".tmp_" before
    // the name and every "," of the name replaced by "_", so that no listing
    // of results or observation files takes it
    // ("./results/a,b.nc" -> "./results/.tmp_a_b.nc").
    const std::string &Path() const { return sTemp_; }

    // The final name, as given.
    const std::string &Final() const { return sFinal_; }

    // Creates the temporary file through fCreate(Path()), which must create
    // it exclusively (open with O_EXCL, nc_create with NC_NOCLOBBER) and
    // return 0 or a non-zero status. First an entry at the temporary name
    // that is not a folder (a file or symbolic link a stopped run left, or
    // anyone's link) is removed, never followed, so nothing is ever written
    // through a link. Returns fCreate's status; EISDIR for a folder at the
    // temporary name, and errno when the stale entry cannot be removed,
    // without calling fCreate.
    int Create(const std::function<int(const std::string &)> &fCreate);

    // Create() through open(O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW), as a
    // stream for writing that the caller closes; nullptr with errno set when
    // the file cannot be created.
    std::FILE *Open();

    // Renames the temporary file over the final name. 0, or errno of the
    // failed rename (the temporary file is then removed when the object
    // goes).
    int Commit();

private:
    std::string sFinal_;
    std::string sTemp_;
    bool bCreated_ = false;  // a temporary file of this object's is at sTemp_
};

// The name that a temporary name stands for: sEntry (a name in a folder,
// without the folder) less the ".tmp_" that SELA_TEMP_FILE puts before it;
// "" when sEntry is no temporary name. A "," of the final name comes back as
// the "_" that replaced it.
std::string SELA_TEMP_FILE_FINAL_NAME(const std::string &sEntry);
