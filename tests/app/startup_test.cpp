// startup_test.cpp - the start-up and shutdown orders and the small spine calls.
#include <gtest/gtest.h>

#include <cstring>

#include "app/startup.h"

// Compares the step names reported for start-up and shutdown with fixed lists, stores and reads
// back three plug-in options, and runs deUnicode over small buffers. The order tests compare whole
// vectors, so a step added, dropped, renamed or moved fails them. The tests do not build on one
// another.
TEST(Startup, RunsItsStepsInTheDocumentedOrder)
{
    // Steps that occur more than once, such as critical_new and startup_load, carry their argument
    // in the name, so swapping two of them also fails.
    const std::vector<std::string> expected = {
        "path_getappfileref", "gestalt_register", "res_curresfile", "machoglue_init",
        "plug_setoptions", "sysinfo_acquire", "systhread_init",
        "critical_new(g_timer_critical)", "critical_new(g_clock_critical)", "mess_init",
        "utils_init", "obex_init", "obfile_init", "picture_initclass", "get_kroversion", "m_obj_init",
        "msg_stack_init", "obj2_init", "sysinfo_getappname", "fileformat_init", "path_init", "xpcoll_init",
        "fontinfo_init", "fontmap_init", "proxy_init", "sched_init", "fileutils_init",
        "boxcolor_init", "charset_init", "xmltree_init", "jpatcher_api_init",
        "preferences_startup", "onecopy_init", "key_initclass", "keyup_initclass",
        "itm_initclass", "startup_load(extensions)", "startup_load(init)",
        "path_buildcache", "defaults_startup", "sched_midiinit", "sched_start",
        "defer_init", "sysmenu_init", "interface_init", "prototype_init5", "post_init",
        "bitwrap_init", "internals_initclass", "globalsymbol_initclass",
        "sysexception_set", "single_open", "path_setdefault", "EventStartHack",
        "kernel_init", "g_kro_sleep", "showclue", "post_mayshow", "app_setup"};
    EXPECT_EQ(kro_startup_order(), expected);
}

TEST(Startup, ShutdownRunsQuitTasksAfterTheSchedulerAndUnbindsLast)
{
    // sched_close has to come before quittask_exec, and machoglue_close, whose init is fourth at
    // start-up, ends the list.
    const std::vector<std::string> expected = {
        "obex_shutdown", "preferences_shutdown", "defaults_shutdown", "swatches_shutdown",
        "fontpanel_shutdown", "fileutils_saveprefs", "path_saveprefpaths", "recent_save",
        "sched_close", "jwind_close_temporaries", "path_deletetempfiles", "quittask_exec",
        "sysinfo_shutdown", "xpcoll_close", "bitwrap_quit", "clipboard_unload",
        "machoglue_close"};
    EXPECT_EQ(kro_shutdown_order(), expected);
}

TEST(Startup, PluginOptionsAreStoredAndReadBack)
{
    plug_setoptions(1, 1, 0);
    // Starting at -1, which is none of the stored values, exposes an output that was never
    // written, even where 0 is expected.
    kro_int audio = -1, midi = -1, extra = -1;
    plug_getoptions(&audio, &midi, &extra);
    EXPECT_EQ(audio, 1);
    EXPECT_EQ(midi, 1);
    EXPECT_EQ(extra, 0);
    plug_getoptions(nullptr, nullptr, nullptr);  // null outputs are skipped
}

TEST(Startup, DeUnicodeNarrowsSixteenBitTextOrOnlyTerminates)
{
    struct Case {
        const char bytes[8];
        // Counts characters, not bytes: "abc" takes six bytes of 16-bit text but has length 3.
        // Unlisted bytes of the array are zero.
        kro_int length;
        const char *expected;
    } cases[] = {
        {{'a', 0, 'b', 0, 'c', 0}, 3, "abc"},  // 16-bit little-endian text
        {{'a', 'b', 'c', 'd'}, 2, "ab"},       // 8-bit text is only terminated
        {{'x', 0}, 1, "x"},                    // length 1 is never narrowed
    };
    for (const Case &c : cases) {
        // deUnicode works in place, so each const case is copied first; both arrays hold 8 bytes,
        // which keeps the copy in range.
        char text[8];
        std::memcpy(text, c.bytes, sizeof text);
        deUnicode(text, c.length);
        EXPECT_STREQ(text, c.expected);
    }
}
