// usersettings_test.cpp - a preference or an object default changed by a
// document's automatic work holds for the session while the file written
// keeps the user's value; the user's own changes are written as they are.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/workorigin.h"
#include "kro/atom.h"
#include "kro/atomtext.h"
#include "kro/attr.h"
#include "kro/commonsyms.h"
#include "kro/dictionary.h"
#include "kro/dispatch.h"
#include "kro/json.h"
#include "kro/krocontrol.h"
#include "kro/objnew.h"
#include "kro/preferences.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "settings/usersettings.h"
#include "support/objectdefaults.h"
#include "obex/json_internal.h"
#include "settings/preferences_internal.h"
#include "kernel/krocontrol_internal.h"

namespace usersettings_test {
namespace {

t_object *kro() { return _common_symbols->s_kro->s_thing; }

// A stand-in for a document's origin: only its address matters.
const char g_document = 0;
const t_workorigin *document() { return reinterpret_cast<const t_workorigin *>(&g_document); }

// Sends the message selector with one number to the "kro" object, as a
// document's box or the user's menu does.
void send(const char *selector, double value)
{
    t_atom a;
    atom_setfloat(&a, value);
    typedmess(kro(), gensym(selector), 1, &a);
}

// The value of key now (its getter), as a number.
double now(const char *key)
{
    kro_int ac = 0;
    t_atom *av = nullptr;
    double v = -999;
    if (object_attr_getvalueof(kro(), gensym(key), &ac, &av) == KRO_ERR_NONE && ac > 0)
        v = atom_getfloat(av);
    sysmem_freeptr(av);
    return v;
}

// The value of key that the preferences file would be given now (or, for
// the object defaults' owner, the defaults file under file_key).
double written(const char *key, t_object *owner = nullptr, t_symbol *file_key = nullptr)
{
    kro_int flags = 3;  // as the defaults file: every entry, when not the factory value
    if (!owner) {
        owner = kro();
        file_key = _common_symbols->s_preferences;
        flags = 0;  // as the preferences file: the preferences marked to be saved
    }
    t_handle h = nullptr;
    EXPECT_EQ(preferences_savetohandle(owner, file_key, &h, flags), 0);
    t_jsonreader *reader = jsonreader_new();
    t_atom result;
    atom_setlong(&result, 0);
    double v = -999;
    if (h && jsonreader_parse(reader, *h, &result) == 0) {
        auto *d = reinterpret_cast<t_dictionary *>(atom_getobj(&result));
        t_object *inner = nullptr;
        t_atom a;
        if (d && dictionary_getdictionary(d, file_key, &inner) == KRO_ERR_NONE &&
            dictionary_getatom(reinterpret_cast<t_dictionary *>(inner), gensym(key), &a) == KRO_ERR_NONE)
            v = atom_getfloat(&a);
        object_free(d);
    }
    jsonreader_free(reader);
    sysmem_freehandle(h);
    return v;
}

// A setting message, the key it changes, the value the user chose, the
// value a document sets and both as the key reads them.
struct Case {
    const char *selector, *key;
    double user, document;  // sent
    double user_read, document_read;
};

const Case g_cases[] = {
    {"refreshrate", "refreshrate", 40, 20, 25, 50},  // read as milliseconds
    {"enablerefresh", "enablerefresh", 1, 0, 1, 0},
    {"interval", "setinterval", 2, 5, 2, 5},
    {"setsleep", "setsleep", 2, 7, 2, 7},
    {"seteventinterval", "seteventinterval", 4, 9, 4, 9},
    {"setslop", "setslop", 25, 30, 25, 30},
    {"setpollthrottle", "setpollthrottle", 20, 50, 20, 50},
    {"setqueuethrottle", "setqueuethrottle", 30, 60, 30, 60},
    {"autoboxedit", "autoboxedit_patching", 0, 1, 0, 1},
    {"autoboxedit_patching", "autoboxedit_patching", 1, 0, 1, 0},
    {"autoboxedit_presentation", "autoboxedit_presentation", 0, 1, 0, 1},
    {"selecttextonclick_patching", "selecttextonclick_patching", 0, 1, 0, 1},
    {"selecttextonclick_presentation", "selecttextonclick_presentation", 0, 1, 0, 1},
    {"fixwidthratio", "fixwidthratio", 1, 0.5, 1, 0.5},
    {"setdlgtofilepath", "savedialogshowsfilelocation", 0, 1, 0, 1},
    // attributes set by name
    {"assistance", "assistance", 1, 0, 1, 0},
    {"default_fontsize", "default_fontsize", 12, 20, 12, 20},
    {"setinterval", "setinterval", 3, 4, 3, 4},
    {"eventinterval", "seteventinterval", 5, 8, 5, 8},  // the "kro" object's own attribute behind it
};

class UserSettings : public ::testing::Test {
protected:
    static void SetUpTestSuite() { krocontrol_init(); }  // the "kro" object, as start-up makes it
    void TearDown() override { settings_forgetusersvalues(); }
};

TEST_F(UserSettings, ADocumentsChangeHoldsForTheSessionWhileTheUsersValueIsWritten)
{
    for (const Case &c : g_cases) {
        send(c.selector, c.user);
        {
            WorkOriginScope loading(document());
            send(c.selector, c.document);
            send(c.selector, c.document + 1);  // a second change keeps the first value kept
            send(c.selector, c.document);
        }
        EXPECT_DOUBLE_EQ(now(c.key), c.document_read) << c.selector;
        EXPECT_DOUBLE_EQ(written(c.key), c.user_read) << c.selector;
    }
}

TEST_F(UserSettings, TheUsersChangeAfterADocumentsIsWritten)
{
    for (const Case &c : g_cases) {
        send(c.selector, c.user);
        WorkOriginScope running(document());  // a clock of the document's runs...
        send(c.selector, c.document);
        {
            workorigin_userevent click;  // ...and the user's event inside it is the user's
            send(c.selector, c.user);
            send(c.selector, c.document);
        }
        EXPECT_DOUBLE_EQ(written(c.key), c.document_read) << c.selector;
    }
}

TEST_F(UserSettings, TheUsersChangeAloneIsWritten)
{
    for (const Case &c : g_cases) {
        send(c.selector, c.user);
        send(c.selector, c.document);
        EXPECT_DOUBLE_EQ(now(c.key), c.document_read) << c.selector;
        EXPECT_DOUBLE_EQ(written(c.key), c.document_read) << c.selector;
    }
}

TEST_F(UserSettings, SettingByKeyIsWatchedToo)
{
    preferences_setfloat(gensym("default_fontsize"), 11);
    {
        WorkOriginScope loading(document());
        preferences_setfloat(gensym("default_fontsize"), 30);
    }
    EXPECT_DOUBLE_EQ(preferences_getfloat(gensym("default_fontsize")), 30);
    EXPECT_DOUBLE_EQ(written("default_fontsize"), 11);
}

// A preference read from where it lives (a window's place), which moves
// without its setter when the user drags the window.
double g_place = 0;
kro_int get_place(void *, t_object *, kro_int *ac, t_atom **av)
{
    char alloc = 0;
    if (kro_int err = atom_alloc(ac, av, &alloc))
        return err;
    atom_setfloat(*av, g_place);
    return 0;
}
kro_int set_place(void *, t_object *, kro_int ac, t_atom *av)
{
    if (ac > 0 && av)
        g_place = atom_getfloat(av);
    return 0;
}

TEST_F(UserSettings, APlaceTheUserMovesAfterADocumentSetItIsWrittenAsItIs)
{
    ASSERT_NE(preferences_define("usertest_place", "float64", "Place", nullptr, "Windows", 0,
                                 kro_native::as_method(get_place), kro_native::as_method(set_place), 0),
              nullptr);
    send("usertest_place", 10);  // the user's place
    {
        WorkOriginScope loading(document());
        send("usertest_place", 20);  // the document places the window (sent as an integer-valued float)
    }
    EXPECT_DOUBLE_EQ(written("usertest_place"), 10);  // left where the document put it: the user's is written
    g_place = 33;                                      // the user drags the window: no setter runs
    EXPECT_DOUBLE_EQ(written("usertest_place"), 33);
}

TEST_F(UserSettings, AnObjectDefaultADocumentChangesKeepsTheUsersValueInItsFile)
{
    kro_test::define("usertest", "color", nullptr, "1");
    t_symbol *entry = gensym("usertest_color"), *file_key = gensym("defaults");
    kro_test::set_value(kro_test::defs(), entry, {2});
    {
        WorkOriginScope loading(document());
        kro_test::set_value(kro_test::defs(), entry, {3});
    }
    EXPECT_EQ(kro_test::value_of(kro_test::defs(), entry), std::vector<double>{3});
    EXPECT_DOUBLE_EQ(written("usertest_color", kro_test::defs(), file_key), 2);
    kro_test::set_value(kro_test::defs(), entry, {4});
    EXPECT_DOUBLE_EQ(written("usertest_color", kro_test::defs(), file_key), 4);
}

}  // namespace
}  // namespace usersettings_test
