// prefsfolder.cpp - the Linux preferences folders (see prefsfolder.h): in
// the toolkit's user application-data folder, with no maker's folder.
#include "platform/prefsfolder.h"

#include <juce_core/juce_core.h>

#include "kro/textprefs.h"

std::string prefsfolder_appdata()
{
    return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory).getFullPathName().toStdString();
}

const char *prefsfolder_maker() { return ""; }

std::string prefsfolder_name(const char *name)
{
    return name && *name ? std::string(name) + " Folder" : std::string(TEXTPREFS_APPFOLDER);
}
