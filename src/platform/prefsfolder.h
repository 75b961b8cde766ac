// prefsfolder.h - where the user's preferences folders live and what the
// application's own is called. posix/prefsfolder.cpp holds the Linux bodies,
// win/prefsfolder.cpp the Windows ones. Names are native and UTF-8.
#pragma once

#include <string>

// The user's application-data folder: on Linux $XDG_CONFIG_HOME when it is
// an absolute name, else ~/.config; on Windows the roaming application-data
// folder (made there when missing). Empty when the system names none.
std::string prefsfolder_appdata();
// The maker's folder inside the application-data folder that holds the
// preferences folders ("Borvane" on Windows), made whenever it is missing;
// "" where the preferences folders sit in the application-data folder
// itself (Linux).
const char *prefsfolder_maker();
// The name of the preferences folder of name; null or "" names the
// application's own. Linux: name + " Folder", else "kroplay". Windows:
// name, else string resource 3001 of the executable, else
// "Kro 5 Preferences"; followed by " Files".
std::string prefsfolder_name(const char *name);
