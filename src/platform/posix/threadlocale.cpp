// threadlocale.cpp - setlocale confined to the calling thread, and each
// thread's own C locale (see threadlocale.h).
//
// The program is linked with --wrap=setlocale (CMakeLists.txt), so every call
// of setlocale in its own code and in the toolkit's comes here. A change
// becomes a locale object of the calling thread (newlocale over a copy of
// what the thread used, then uselocale); the thread owns that object and
// frees it when it makes the next one or ends. A query reads the thread's
// locale when it has one, else the global one.
#include "platform/threadlocale.h"

#include <langinfo.h>
#include <locale.h>

#include <string>

extern "C" char *__real_setlocale(int category, const char *locale);
extern "C" char *__wrap_setlocale(int category, const char *locale);

namespace {

// The categories a locale name is made of, in the order glibc writes a
// composite name ("LC_CTYPE=...;LC_NUMERIC=...").
struct category_name {
    int category;
    const char *name;
};
const category_name kCategories[] = {
    {LC_CTYPE, "LC_CTYPE"},
    {LC_NUMERIC, "LC_NUMERIC"},
    {LC_TIME, "LC_TIME"},
    {LC_COLLATE, "LC_COLLATE"},
    {LC_MONETARY, "LC_MONETARY"},
    {LC_MESSAGES, "LC_MESSAGES"},
    {LC_PAPER, "LC_PAPER"},
    {LC_NAME, "LC_NAME"},
    {LC_ADDRESS, "LC_ADDRESS"},
    {LC_TELEPHONE, "LC_TELEPHONE"},
    {LC_MEASUREMENT, "LC_MEASUREMENT"},
    {LC_IDENTIFICATION, "LC_IDENTIFICATION"},
};

// The locale object this thread made and uses or used; freed with the thread.
struct own_locale {
    locale_t object = static_cast<locale_t>(0);
    ~own_locale()
    {
        if (!object)
            return;
        if (uselocale(static_cast<locale_t>(0)) == object)
            uselocale(LC_GLOBAL_LOCALE);
        freelocale(object);
    }
};
thread_local own_locale t_own;
thread_local std::string t_name;  // the text the last query or change answered

locale_t c_locale()
{
    static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return loc;
}

// The mask of newlocale for a setlocale category; 0 for none.
int mask_of(int category)
{
    if (category == LC_ALL)
        return LC_ALL_MASK;
    for (const category_name &c : kCategories)
        if (c.category == category)
            return 1 << category;
    return 0;
}

// The name of one category of loc.
std::string name_of(int category, locale_t loc) { return nl_langinfo_l(_NL_LOCALE_NAME(category), loc); }

// The name setlocale gives for category of loc: for LC_ALL the common name,
// or the composite of all when the categories differ.
char *answer(int category, locale_t loc)
{
    if (category != LC_ALL) {
        t_name = name_of(category, loc);
        return t_name.data();
    }
    std::string first = name_of(LC_CTYPE, loc);
    std::string composite;
    bool same = true;
    for (const category_name &c : kCategories) {
        std::string name = name_of(c.category, loc);
        same = same && name == first;
        composite += std::string(composite.empty() ? "" : ";") + c.name + "=" + name;
    }
    t_name = same ? first : composite;
    return t_name.data();
}

}  // namespace

char *__wrap_setlocale(int category, const char *locale)
{
    int mask = mask_of(category);
    locale_t current = uselocale(static_cast<locale_t>(0));
    if (!locale)
        return current == LC_GLOBAL_LOCALE || !mask ? __real_setlocale(category, nullptr) : answer(category, current);
    if (!mask)
        return __real_setlocale(category, locale);  // not a category: its own refusal
    // newlocale changes its base: the thread's own object, else a copy.
    locale_t base = current == t_own.object ? current : duplocale(current);
    if (!base)
        return nullptr;
    locale_t next = newlocale(mask, locale, base);
    if (!next) {
        if (base != t_own.object)
            freelocale(base);
        return nullptr;
    }
    uselocale(next);
    if (t_own.object && t_own.object != base && t_own.object != next)
        freelocale(t_own.object);  // made before, no longer in use
    t_own.object = next;
    return answer(category, next);
}

void threadlocale_use_c(void)
{
    if (locale_t loc = c_locale())
        uselocale(loc);
}
