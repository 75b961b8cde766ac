// fsnames.cpp - names on disk from the toolkit's reading of them, and
// readable texts of names that are not UTF-8 (see fsnames.h).
#include "platform/fsnames.h"

#include <juce_core/juce_core.h>

#include <dirent.h>
#include <langinfo.h>
#include <locale.h>
#include <sys/stat.h>

#include <memory>

#include "platform/textconv.h"

namespace {

bool exists(const std::string &name)
{
    struct stat st;
    return ::lstat(name.c_str(), &st) == 0;
}

// What the toolkit's file browser makes of a name's bytes: characters read
// as UTF-8 whatever the bytes are (a Latin-1 "\xe9" before "." reads as a
// Tab).
std::string toolkit_reading(const std::string &bytes)
{
    juce::String out;
    for (juce::CharPointer_UTF8 p(bytes.c_str()); !p.isEmpty();)
        out += juce::String::charToString(p.getAndAdvance());
    return out.toStdString();
}

// The charset of the user's locale (from the environment), "UTF-8" when it
// cannot be told.
std::string user_charset()
{
    locale_t loc = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
    if (!loc)
        return "UTF-8";
    std::string charset = nl_langinfo_l(CODESET, loc);
    freelocale(loc);
    return charset;
}

// bytes that are not UTF-8 read in charset (never UTF-8), else in Latin-1,
// which reads every byte.
std::string readable_in(const std::string &bytes, const std::string &charset)
{
    std::string out(bytes.size() * 4 + 4, '\0');
    for (const char *from : {charset.c_str(), "ISO-8859-1"}) {
        size_t produced = 0;
        textconv *conv = textconv_open("UTF-8", from);
        long err = conv ? textconv_run(conv, bytes.data(), bytes.size(), out.data(), out.size(), &produced) : -1;
        textconv_close(conv);
        if (err == 0) {
            out.resize(produced);
            return out;
        }
    }
    return toolkit_reading(bytes);
}

// The charset names that are not UTF-8 are read in.
std::string legacy_charset()
{
    std::string charset = user_charset();
    return charset == "UTF-8" ? "ISO-8859-1" : charset;
}

bool is_utf8(const std::string &bytes)
{
    return juce::CharPointer_UTF8::isValidString(bytes.c_str(), int(bytes.size()));
}

// The entry of folder whose bytes the toolkit reads, or the user reads, as
// wanted; empty when there is none.
std::string matching_entry(const std::string &folder, const std::string &wanted)
{
    std::unique_ptr<DIR, int (*)(DIR *)> dir(::opendir(folder.c_str()), ::closedir);
    if (!dir)
        return {};
    const std::string charset = legacy_charset();
    while (const dirent *e = ::readdir(dir.get())) {
        const std::string name = e->d_name;
        if (name == "." || name == ".." || is_utf8(name))
            continue;  // a UTF-8 name would have been found as it stands
        if (toolkit_reading(name) == wanted || readable_in(name, charset) == wanted)
            return name;
    }
    return {};
}

}  // namespace

std::string fsnames_ondisk(const std::string &name)
{
    if (name.empty() || name[0] != '/' || exists(name))
        return name;
    std::string out;
    size_t at = 1;
    while (at <= name.size()) {
        size_t end = name.find('/', at);
        if (end == std::string::npos)
            end = name.size();
        const std::string part = name.substr(at, end - at);
        at = end + 1;
        if (part.empty())
            continue;
        std::string next = out + "/" + part;
        if (!exists(next)) {
            const std::string found = matching_entry(out.empty() ? "/" : out, part);
            if (found.empty())
                return name;  // names nothing either way: as given
            next = out + "/" + found;
        }
        out = next;
    }
    return out.empty() ? name : out;
}

std::string fsnames_readable(const std::string &bytes)
{
    return is_utf8(bytes) ? bytes : readable_in(bytes, legacy_charset());
}
