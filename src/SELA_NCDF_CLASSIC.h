// Length check of classic-format netCDF files (CDF1, CDF2, CDF5) against
// their own header, before the library opens them: the library reads the
// values that a file cut short lacks as zeros and reports no error.
#pragma once

#include <string>

// Checks a classic-format file (CDF1, CDF2 or CDF5, told by its first four
// bytes) against its own header: NC_ETRUNC when the file ends inside its
// header (a count of items that the rest of the file cannot hold included)
// or is shorter than the data its header describes (the data of every
// fixed-size variable, and of every record variable up to the last of its
// numrecs records), and when that extent does not fit 64 bits. NC_EINVAL for
// a whole header holding a variable of the string type (NC_STRING), which no
// classic format can hold and on which the library's open crashes. The header is
// read as the library reads it: numrecs all ones is a count like any other,
// a list of zero elements is empty whatever its tag, an attribute of the
// string type holds no byte of values whatever its count, and dimension ids
// and variable types are judged once the whole header is read. NC_ENOTNC for
// what is neither a regular file nor a folder (a FIFO, a device, a socket),
// on which the library's open could wait for ever. NC_NOERR for every other
// file: one of another format (its first four bytes alone are read), one
// that cannot be read, and one whose header breaks the layout (nc_open
// refuses those itself). Reads the file's header only, skipping the values
// of its attributes; never opens it through the library.
int SELA_NCDF_CHECK_CLASSIC_LENGTH(const std::string &cPath);
