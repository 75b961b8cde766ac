// jclue.cpp - the least form of clues: the last clue written, kept as text.
//
// Invariant: the last clue is the texts of the last write (or empty after a
// clear); nothing is shown. Main thread only.
#include "kro/jclue.h"

#include <string>

#include "kro/symbol.h"

namespace {

std::string s_headline;  // last clue's headline
std::string s_text;      // last clue's text
kro_int s_user = 0;      // last clue was a user text
std::string s_lookup_headline, s_lookup_text;  // jclue_getmessage's answer

void lookup(t_symbol *category, t_symbol *name)
{
    s_lookup_headline = std::string(category ? category->s_name : "") + " " + (name ? name->s_name : "");
    s_lookup_text.clear();
}

}  // namespace

void jclue_writetext(kro_int user, const char *headline, const char *text)
{
    s_headline = headline ? headline : "";
    s_text = text ? text : "";
    if (user >= 0)
        s_user = user ? 1 : 0;
}

void jclue_writemessage(t_symbol *category, t_symbol *name)
{
    lookup(category, name);
    jclue_writetext(0, s_lookup_headline.c_str(), s_lookup_text.c_str());
}

kro_int jclue_getmessage(t_symbol *category, t_symbol *name, const char **headline, const char **text)
{
    lookup(category, name);
    if (headline)
        *headline = s_lookup_headline.c_str();
    if (text)
        *text = s_lookup_text.c_str();
    return 0;
}

void jclue_clear(void) { jclue_writetext(0, "", ""); }

void jclue_getlast(const char **headline, const char **text, kro_int *user)
{
    if (headline)
        *headline = s_headline.c_str();
    if (text)
        *text = s_text.c_str();
    if (user)
        *user = s_user;
}

void jclue_initclass(void) {}
