// prefsfolder.cpp - the Linux preferences folders (see prefsfolder.h): in
// the user's configuration folder, with no maker's folder.
#include "platform/prefsfolder.h"

#include <juce_core/juce_core.h>

#include <cstdlib>

#include "kro/textprefs.h"

// XDG_CONFIG_HOME when it names an absolute folder (a relative or empty value
// is not valid and is ignored), else ~/.config. The toolkit's own answer
// reads only ~/.config/user-dirs.dirs, not the environment.
std::string prefsfolder_appdata()
{
    const char *xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/')
        return juce::File(juce::String::fromUTF8(xdg)).getFullPathName().toStdString();
    return juce::File("~/.config").getFullPathName().toStdString();
}

const char *prefsfolder_maker() { return ""; }

std::string prefsfolder_name(const char *name)
{
    return name && *name ? std::string(name) + " Folder" : std::string(TEXTPREFS_APPFOLDER);
}
