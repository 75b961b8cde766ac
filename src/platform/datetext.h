// datetext.h - the calendar services the date records need from the system:
// UTC calendar fields to seconds and back to local fields, and the user's
// locale's texts of a local date and time (UTF-8).
#pragma once

#include <ctime>
#include <string>

// The seconds since 1970 of calendar fields taken as UTC (timegm).
time_t sysprim_timegm(struct tm *t);
// The local calendar fields of a moment. False when the system cannot say.
bool sysprim_localtime(time_t when, struct tm *out);
// The user's short date of local fields, and the time of day (without
// seconds where the system's display of dates leaves them out).
std::string sysprim_localdatetext(const struct tm &t);
std::string sysprim_localtimetext(const struct tm &t);
