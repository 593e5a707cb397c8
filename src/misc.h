// Time texts and the order of file names.
#pragma once

#include <string>

// The current UTC time as "%Y-%m-%dT%H:%M:%SZ" (20 characters), in whole
// seconds: the fraction of the current second is dropped.
std::string get_time();

// qsort comparator over an array of text pointers: ina and inb each point to
// one element (a const char*). Compares byte by byte as unsigned values, as
// strcmp does; a prefix sorts first.
int string_cmp(const void *ina, const void *inb);

// The same byte order for std::sort over std::string lists.
bool string_less(const std::string &sA, const std::string &sB);

// Stores in *ppcCal_String the calendar text "YYYY-MM-DDThh:mm:ss" of `time`
// (seconds since 1970-01-01T00:00:00Z, negative before), to the nearest whole
// second. A second rounded up to 60 carries into minute, hour, day, month and
// year; the carry takes every year divisible by 4 as a leap year.
void epoch_time_in_calendar(double time, std::string *ppcCal_String);
