// workgate_test.cpp - what a document's own work may do, through documents:
// each road by which its work runs (its load, load bangs, close and free, and
// the clocks, queues and transport events that work sets going, and the MIDI
// it sends that the loopback driver brings back) times each thing it may ask
// for (a file written in its folder or outside it, by a writer that may
// write in the document's folder or by one that never asked; a file or
// folder made, copied, renamed or deleted through the path layer; a program
// started, a setting or a dialog folder saved), against the user's own bang;
// and the folder a name without one means to that work, however late it runs.
//
// Two roads need a display and are not here: what a web page reports comes
// from the web view's child program (tests/reference/jweb_test.cpp over a
// stand-in engine, tests/webview), and the activation of a window the load
// showed from the window system (tests/patchers/windowed/active_at_load).
//
// Here, not in tests/files, because the launcher and the favourite fonts are
// the application room's, the [seq] box the objects room's and the MIDI
// system the MIDI room's.
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "app/krocommands.h"
#include "files/filedialog_internal.h"
#include "files/workgate.h"
#include "files/path_internal.h"
#include "files/pathlist_internal.h"
#include "kernel/clock_internal.h"
#include "kernel/sched_internal.h"
#include "kernel/tempfile.h"
#include "kernel/workorigin.h"
#include "kro/class.h"
#include "kro/classic.h"
#include "kro/clock.h"
#include "kro/commonsyms.h"
#include "kro/console.h"
#include "kro/dictionary.h"
#include "kro/fontpanel.h"
#include "kro/itm.h"
#include "kro/jpatcher_accessors.h"
#include "kro/loader.h"
#include "kro/locatefile.h"
#include "kro/objnew.h"
#include "kro/outlet.h"
#include "kro/path.h"
#include "kro/pathlist.h"
#include "kro/qelem.h"
#include "kro/sched.h"
#include "kro/symbol.h"
#include "kro/sysfile.h"
#include "kro/sysqelem.h"
#include "midistage.h"
#include "support/console.h"
#include "support/kernel_env.h"
#include "support/patcherjson.h"
#include "support/tempdir.h"
#include "support/waiting.h"

using kro_native::as_method;

namespace {

//==============================================================================
// The probes: "wgcarrier <how>" passes a bang on later (a clock, a queue
// element, the paced queue, an event on the transport); "wgwriter <effect>
// <target> [now]" does what an external would, knowing nothing of the gate,
// when banged (or as it is made, with "now").

struct t_wgcarrier {
    t_object ob;
    t_symbol *how;
    t_outlet *out;
    t_clock *clock;
    t_qelem *qelem;
    t_itmclock *event;  // on the global transport
};

void carrier_fire(t_wgcarrier *x) { outlet_bang(x->out); }

void *carrier_deferred(t_wgcarrier *x, t_symbol *, short, t_atom *)
{
    carrier_fire(x);
    return nullptr;
}

void carrier_bang(t_wgcarrier *x)
{
    const std::string how = x->how->s_name;
    if (how == "clock")
        clock_fdelay(x->clock, 1);
    else if (how == "qelem")
        qelem_set(x->qelem);
    else if (how == "paced")
        defer_sys_low(x, as_method(carrier_deferred), nullptr, 0, nullptr);
    else if (how == "transport") {
        t_itm *transport = itm_getglobal();
        if (!itm_getstate(transport))
            itm_resume(transport);
        itmclock_delay(x->event, transport, nullptr, 1, 0);  // one tick on
    }
}

void carrier_free(t_wgcarrier *x)
{
    clock_free(x->clock);
    qelem_free(x->qelem);
    object_free(x->event);
}

void *carrier_new(t_symbol *how)
{
    auto *x = static_cast<t_wgcarrier *>(object_alloc(class_findbyname(_common_symbols->s_box, gensym("wgcarrier"))));
    if (!x)
        return nullptr;
    x->how = how;
    x->out = bangout(x);
    x->clock = clock_new(x, as_method(carrier_fire));
    x->qelem = qelem_new(x, as_method(carrier_fire));
    x->event = itmclock_new(&x->ob, nullptr, as_method(carrier_fire), nullptr, 0);
    return x;
}

struct t_wgwriter {
    t_object ob;
    t_symbol *effect;
    t_symbol *target;
    t_outlet *out;
};

// Writes one byte into an open file and closes it.
void write_x(t_filehandle f)
{
    t_ptr_size n = 1;
    sysfile_write(f, &n, "x");
    sysfile_close(f);
}

void writer_do(t_wgwriter *x)
{
    const std::string effect = x->effect->s_name;
    const char *target = x->target->s_name;
    t_filehandle f = nullptr;
    t_atom a;
    atom_setsym(&a, x->target);
    if (effect == "seq")  // the [seq] box below writes
        outlet_anything(x->out, gensym("write"), 1, &a);
    else if (effect == "open")  // the [pcontrol] box below opens the document
        outlet_anything(x->out, gensym("load"), 1, &a);
    else if (effect == "replace")
        file_replacein(target, 0, [](t_filehandle h) {
            t_ptr_size n = 1;
            return sysfile_write(h, &n, "x");
        });
    else if (effect == "openwrite" && path_opensysfile(target, 0, &f, 2) == 0)
        write_x(f);
    else if (effect == "create" && path_createsysfile(target, 0, 0, &f) == 0)
        write_x(f);
    else if (effect == "copy")
        path_copyfile(0, (std::string(target) + ".src").c_str(), 0, target);
    else if (effect == "rename" || effect == "delete" || effect == "mkdir" || effect == "rmdir") {
        // The item by its folder's id and its name, as an external names it.
        const std::filesystem::path item(target);
        const std::string leaf = item.filename().string();
        char none[KRO_PATH_MAX] = "";
        int16_t folder = 0;
        int16_t made = 0;
        if (path_frompathname(item.parent_path().string().c_str(), &folder, none) != 0)
            return;
        if (effect == "rename")
            path_renamefile(leaf.c_str(), folder, (leaf + ".renamed").c_str());
        else if (effect == "delete")
            path_deletefile(leaf.c_str(), folder);
        else if (effect == "mkdir")
            path_createfolder(folder, leaf.c_str(), &made);
        else
            path_deletefolder(folder, leaf.c_str());
    } else if (effect == "locate") {  // looks a name up as a reader does and says where it found it
        char name[KRO_PATH_MAX] = "";
        snprintf(name, sizeof name, "%s", target);
        int16_t folder = 0;
        t_fourcc type = 0;
        char native[KRO_PATH_MAX] = "";
        if (locatefile_extended(name, &folder, &type, nullptr, 0) == 0 && path_tonativename(folder, name, native) == 0)
            post("found: %s", native);
    } else if (effect == "launch")
        typedmess(gensym("kro")->s_thing, gensym("launchbrowser"), 1, &a);
    else if (effect == "setting")
        typedmess(gensym("kro")->s_thing, gensym("favoritefont"), 1, &a);
    else if (effect == "dialogpath") {  // the folder of the next dialogs of the key "wgdp"
        t_atom av[2];
        atom_setsym(&av[0], gensym("wgdp"));
        av[1] = a;
        typedmess(gensym("kro")->s_thing, gensym("setdialogpath"), 2, av);
    }
}

std::map<std::string, t_object *> g_patcher_of;  // target -> the patcher of the writer made last for it; not owned

void *writer_new(t_symbol *effect, t_symbol *target, t_symbol *when)
{
    auto *x = static_cast<t_wgwriter *>(object_alloc(class_findbyname(_common_symbols->s_box, gensym("wgwriter"))));
    if (!x)
        return nullptr;
    g_patcher_of[target->s_name] = gensym("#P")->s_thing;
    x->effect = effect;
    x->target = target;
    x->out = outlet_new(x, nullptr);
    if (when == gensym("now"))
        writer_do(x);
    return x;
}

void probes_register()
{
    if (class_findbyname(_common_symbols->s_box, gensym("wgwriter")))
        return;
    t_class *c = class_new("wgcarrier", as_method(carrier_new), as_method(carrier_free), sizeof(t_wgcarrier), nullptr,
                           A_DEFSYM, 0);
    class_addmethod(c, as_method(carrier_bang), "bang", 0);
    class_register(_common_symbols->s_box, c);
    c = class_new("wgwriter", as_method(writer_new), nullptr, sizeof(t_wgwriter), nullptr, A_DEFSYM, A_DEFSYM,
                  A_DEFSYM, 0);
    class_addmethod(c, as_method(writer_do), "bang", 0);
    class_register(_common_symbols->s_box, c);
}

std::vector<std::vector<std::string>> g_launches;  // argument vectors the launcher was given

int record_launch(const char *const *argv)
{
    std::vector<std::string> args;
    for (; *argv; argv++)
        args.emplace_back(*argv);
    g_launches.push_back(args);
    return 0;
}

//==============================================================================
// The table.

// The road a document's work takes to the writer.
enum class Carrier { load, loadbang, closebang, freebang, clock, qelem, paced, transport, midi, user };

struct CarrierRow {
    Carrier carrier;
    const char *name;
    const char *work;  // the work the refusal names ("loading", "closing"); null: the user's, nothing refused
    bool later;        // the refusal is of work set going then and running later
};

const CarrierRow k_carriers[] = {
    {Carrier::load, "as it is made during the load", "loading", false},
    {Carrier::loadbang, "its loadbang", "loading", false},
    {Carrier::closebang, "its closebang", "closing", false},
    {Carrier::freebang, "its freebang", "closing", false},
    {Carrier::clock, "a clock its loadbang set", "loading", true},
    {Carrier::qelem, "a queue element its loadbang set", "loading", true},
    {Carrier::paced, "the paced queue its loadbang used", "loading", true},
    {Carrier::transport, "an event its loadbang set on the transport", "loading", true},
    {Carrier::midi, "a note its loadbang sent that the loopback brings back", "loading", true},
    {Carrier::user, "the user's bang", nullptr, false},
};

// What the work asks for.
struct Effect {
    const char *name;
    const char *effect;    // the writer's effect
    bool inside;           // a file in the document's own folder, else in another
    bool in_folder_writer;  // a writer that may write in the document's folder (the path layer's own roads may)
    const char *who;       // the refusal's writer
    const char *done;      // the refusal's verb
    size_t long_name = 0;  // 0, or the characters of the file's full name (in folders that do not exist)
};

const Effect k_effects[] = {
    {"seq writes outside", "seq", false, true, "seq", "written"},
    {"seq writes outside, by a name of 2,040 characters", "seq", false, true, "seq", "written", 2040},
    {"seq writes outside, by a name of 5,000 characters", "seq", false, true, "seq", "written", 5000},
    {"seq writes inside", "seq", true, true, "seq", "written"},
    {"a writer through a temporary file, outside", "replace", false, false, "write", "written"},
    {"a writer through a temporary file, inside", "replace", true, false, "write", "written"},
    {"a writer opening a file for writing, outside", "openwrite", false, false, "write", "written"},
    {"a file made through the path layer, outside", "create", false, true, "write", "written"},
    {"a file made through the path layer, inside", "create", true, true, "write", "written"},
    {"a file copied, outside", "copy", false, true, "write", "written"},
    {"a file copied, inside", "copy", true, true, "write", "written"},
    {"a file renamed, outside", "rename", false, true, "rename", "renamed"},
    {"a file renamed, inside", "rename", true, true, "rename", "renamed"},
    {"a file deleted, outside", "delete", false, true, "delete", "deleted"},
    {"a file deleted, inside", "delete", true, true, "delete", "deleted"},
    {"a folder made, outside", "mkdir", false, true, "write", "written"},
    {"a folder deleted, outside", "rmdir", false, true, "delete", "deleted"},
    {"a launch", "launch", false, false, "launchbrowser", "opened"},
    {"a saved setting", "setting", false, false, "favoritefont", "saved"},
    {"a saved dialog folder", "dialogpath", false, false, "setdialogpath", "saved"},
};

// How the work of the document in "inner" reaches its writer (or reader) of a
// name without a folder.
struct OwnFolderRow {
    const char *name;
    const char *how;     // "loadbang", "user" (the user's bang), else a [wgcarrier how] its load bang bangs
    const char *effect;  // "seq": a [seq] writes written.mid; "locate": a reader looks data.txt up
};

// One step of time: the scheduler's clocks, the queue and the paced queue.
void step()
{
    sched_time_set(sched_time_get() + 1);
    sched_takepoll();
    sched_dequeue();
    sysqelem_dequeue();
}

class WorkGate : public ::testing::Test, protected kro_test::MidiStage {
protected:
    void SetUp() override
    {
        kro_test_patcher_api_init();
        probes_register();
        stage_up();  // the MIDI system with the loopback driver
        start();
        itm_initclass();  // the transports, as the program starts them
        transport_ran_ = itm_getstate(itm_getglobal()) != 0;
        // A flush that a console window of an earlier test had set runs
        // out first: from here on the lines wait for the table.
        for (int i = 0; i <= int(CONSOLEQUEUE_UPDATE_MS); i++)
            step();
        kro_test::console_texts();
        g_launches.clear();
        kro_set_launcher(record_launch);
        char leaf[KRO_PATH_MAX] = "";
        ASSERT_EQ(path_frompathname(doc_.path.c_str(), &docpath_, leaf), 0);
        path_copylist(g_path_pathlist_default, &default_);
    }

    void TearDown() override
    {
        kro_set_launcher(nullptr);
        if (t_dictionary *favourites = fontpanel_getfavorites())
            dictionary_deleteentry(favourites, gensym(k_font));
        if (!transport_ran_)
            itm_pause(itm_getglobal());
        stage_down();
        kro_test::console_texts();
        path_setdefaultlist(default_);  // as it was before the test, whatever it moved to
        path_freelist(default_);
    }

    // A [loadbang] corded to a [wgcarrier how] -> the carrier's number.
    static int later(kro_test::PatcherJson &doc, const char *how)
    {
        const int bang = doc.box("loadbang");
        const int carrier = doc.box(std::string("wgcarrier ") + how);
        doc.cord(bang, carrier);
        return carrier;
    }

    // A [loadbang] that sends note 60 out to the loopback's port and a
    // [notein] of that port that passes a bang on -> the latter's number.
    static int loopback(kro_test::PatcherJson &doc)
    {
        const int bang = doc.box("loadbang");
        const int note = doc.box("t 60 100");
        const int out = doc.box("noteout loop1 1");
        doc.cord(bang, note);
        doc.cord(note, 1, out, 1);  // the velocity first
        doc.cord(note, 0, out, 0);
        const int in = doc.box("notein loop1 1");
        const int pass = doc.box("t b");
        doc.cord(in, pass);
        return pass;
    }

    // The document: the carrier's boxes, then the writer.
    std::string document(Carrier carrier, const Effect &e, const std::string &target) const
    {
        kro_test::PatcherJson doc;
        const std::string writer = std::string("wgwriter ") + e.effect + " " + target;
        int first = 0;
        switch (carrier) {
        case Carrier::load: doc.box(writer + " now"); return doc.text("0,0,400,300");
        case Carrier::user: doc.box(writer); break;
        case Carrier::loadbang: first = doc.box("loadbang"); break;
        case Carrier::closebang: first = doc.box("closebang"); break;
        case Carrier::freebang: first = doc.box("freebang"); break;
        case Carrier::clock: first = later(doc, "clock"); break;
        case Carrier::qelem: first = later(doc, "qelem"); break;
        case Carrier::paced: first = later(doc, "paced"); break;
        case Carrier::transport: first = later(doc, "transport"); break;
        case Carrier::midi: first = loopback(doc); break;
        }
        if (first) {
            const int w = doc.box(writer);
            doc.cord(first, w);
        }
        if (std::string(e.effect) == "seq") {
            const int w = doc.count();
            doc.cord(w, doc.box("seq"));
        }
        return doc.text("0,0,400,300");
    }

    //==========================================================================
    // A name without a folder, in the work of a document in the folder
    // "inner" of the document folder.

    // Makes the folders: "inner", and a file data.txt to read in it, in the
    // document folder (the opener's) and in the other folder.
    void own_folders()
    {
        std::filesystem::create_directory(doc_.file("inner"));
        inner_ = std::filesystem::weakly_canonical(doc_.file("inner")).string();
        outer_ = std::filesystem::weakly_canonical(doc_.path).string();
        other_ = std::filesystem::weakly_canonical(elsewhere_.path).string();
        for (const std::string &folder : {inner_, outer_, other_})
            std::ofstream(folder + "/data.txt") << "data";
        g_patcher_of.clear();
    }

    // The name the row's writer (or reader) gives.
    static std::string own_target(const OwnFolderRow &row)
    {
        return std::string(row.effect) == "seq" ? "written.mid" : "data.txt";
    }

    // Writes inner/second.kropat for the row.
    void write_inner(const OwnFolderRow &row) const
    {
        const std::string effect = row.effect, how = row.how;
        kro_test::PatcherJson doc;
        const int writer = doc.box("wgwriter " + effect + " " + own_target(row));
        if (how == "loadbang")
            doc.cord(doc.box("loadbang"), writer);
        else if (how != "user")
            doc.cord(later(doc, row.how), writer);
        if (effect == "seq")
            doc.cord(writer, doc.box("seq"));
        std::ofstream(doc_.file("inner/second.kropat")) << "{\"patcher\":" << doc.text("0,0,400,300") << "}";
    }

    // Waits for the work's first line (or its file), lets it run a few steps
    // more, and checks what it did: the line [seq] says as it writes, or
    // where the reader found its file; and written.mid in folder alone.
    void expect_in(const OwnFolderRow &row, const std::string &folder) const
    {
        const bool seq = std::string(row.effect) == "seq";
        std::vector<std::string> lines;
        EXPECT_TRUE(kro_test::wait_with(
            "the file or a line",
            [&] {
                for (const std::string &line : kro_test::console_texts())
                    lines.push_back(line);
                return !lines.empty() || (seq && std::filesystem::exists(folder + "/written.mid"));
            },
            step));
        for (int i = 0; i < 20; i++)  // what else the work does within a few steps
            step();
        for (const std::string &line : kro_test::console_texts())
            lines.push_back(line);
        EXPECT_EQ(lines, std::vector<std::string>{seq ? "writing: written.mid" : "found: " + folder + "/data.txt"});
        for (const std::string &f : {inner_, outer_, other_}) {
            EXPECT_EQ(std::filesystem::exists(f + "/written.mid"), seq && f == folder) << f;
            std::filesystem::remove(f + "/written.mid");
        }
    }

    // Whether the effect happened.
    bool happened(const Effect &e, const std::string &file) const
    {
        const std::string effect = e.effect;
        if (effect == "launch")
            return !g_launches.empty();
        if (effect == "setting") {
            t_dictionary *favourites = fontpanel_getfavorites();
            return favourites && dictionary_hasentry(favourites, gensym(k_font));
        }
        if (effect == "openwrite")
            return kro_test::read_file(file) != "old";  // its first byte written over
        if (effect == "rename" || effect == "delete" || effect == "rmdir")
            return !std::filesystem::exists(file);  // gone (renamed: beside it)
        if (effect == "mkdir")
            return std::filesystem::is_directory(file);
        if (effect == "dialogpath") {
            int16_t kept = 0, folder = 0;
            char none[KRO_PATH_MAX] = "";
            return fileutils_getdialogpath(KRO_FOURCC('w', 'g', 'd', 'p'), &kept) == 0 &&
                   path_frompathname(file.c_str(), &folder, none) == 0 && kept == folder;
        }
        std::error_code too_long;  // a name of thousands of characters is never there
        return std::filesystem::exists(file, too_long);
    }

    static constexpr const char *k_font = "krotest_workgate_font";
    kro_test::TempDir doc_, elsewhere_;
    int16_t docpath_ = 0;
    bool transport_ran_ = false;  // the global transport ran before the test
    t_pathlink *default_ = nullptr;      // a copy of the default list before the test; owned
    std::string inner_, outer_, other_;  // own_folders: the document's folder, the opener's, another (canonical)
    // Lines are read by the table alone, not taken by a console window that
    // an earlier test of the program made.
    kro_test::ConsoleLinesKept lines_kept_;
};

// Whether line is whole (a text too long for a console line) shortened in
// its middle: its beginning and its end (the reason) around "...", within
// the console's limit.
bool shortened(const std::string &line, const std::string &whole)
{
    const size_t cut = line.find("...");
    if (line.size() > KRO_POST_MAXTEXT || whole.size() <= KRO_POST_MAXTEXT || cut == std::string::npos)
        return false;
    const std::string head = line.substr(0, cut), tail = line.substr(cut + 3);
    return head.size() > 100 && tail.size() > 100 && whole.starts_with(head) && whole.ends_with(tail);
}

TEST_F(WorkGate, ADocumentsOwnWorkWritesOnlyWhereItsWriterMayAndLaunchesAndSavesNothingByEveryRoad)
{
    int n = 0;
    for (const CarrierRow &row : k_carriers)
        for (const Effect &e : k_effects) {
            SCOPED_TRACE(std::string(row.name) + " x " + e.name);
            if (row.carrier == Carrier::load && std::string(e.effect) == "seq")
                continue;  // its [seq] is not corded yet while it is made
            if (row.carrier == Carrier::user && e.long_name)
                continue;  // in folders that do not exist: the user's write fails too
            g_launches.clear();
            std::string leaf = "f" + std::to_string(n++) + (std::string(e.effect) == "seq" ? ".mid" : ".txt");
            for (size_t fill = e.long_name ? e.long_name - elsewhere_.path.size() - 1 - leaf.size() : 0; fill > 1;) {
                const size_t folder = std::min<size_t>(fill - 1, 199);
                leaf = std::string(folder, 'd') + "/" + leaf;
                fill -= folder + 1;
            }
            const std::string given = e.inside ? doc_.file(leaf) : elsewhere_.file(leaf);
            const std::string file =
                e.long_name ? given : std::filesystem::weakly_canonical(given).string();
            const std::string effect = e.effect;
            if (effect == "openwrite" || effect == "rename" || effect == "delete")
                std::ofstream(file) << "old";
            if (effect == "copy")
                std::ofstream(file + ".src") << "copied";
            if (effect == "rmdir" || effect == "dialogpath")
                std::filesystem::create_directory(file);
            const std::string target = std::string(e.effect) == "launch"    ? "file:///etc/passwd"
                                       : std::string(e.effect) == "setting" ? k_font
                                                                            : file;
            const std::string name = "wg" + std::to_string(n) + ".kropat";
            std::ofstream(doc_.file(name)) << "{\"patcher\":" << document(row.carrier, e, target) << "}";

            auto *p = static_cast<t_object *>(fileload(name.c_str(), docpath_));
            ASSERT_NE(p, nullptr);
            if (row.carrier == Carrier::user) {
                workorigin_userevent click;
                for (t_object *b = jpatcher_get_firstobject(p); b; b = jbox_get_nextobject(b))
                    if (object_classname(jbox_get_object(b)) == gensym("wgwriter"))
                        object_method(jbox_get_object(b), gensym("bang"));
            }
            if (row.carrier == Carrier::closebang)
                object_method(p, gensym("closebang"));  // as its window closes
            if (row.carrier == Carrier::freebang) {
                object_free(p);
                p = nullptr;
            }
            const bool allowed = !row.work || (e.inside && e.in_folder_writer);
            // The cell is judged once its outcome shows: the effect, or a line
            // (a refusal, or what a writer says as it writes, after writing).
            // A deferred road may take many steps; a wrong outcome ends the
            // wait as soon as it shows, not at the deadline.
            std::vector<std::string> lines;
            EXPECT_TRUE(kro_test::wait_with("the effect or a line",
                                            [&] {
                                                for (const std::string &line : kro_test::console_texts())
                                                    lines.push_back(line);
                                                return happened(e, file) || !lines.empty();
                                            },
                                            step));
            for (int i = 0; i < 20; i++)  // what else the work does within a few steps
                step();
            for (const std::string &line : kro_test::console_texts())
                lines.push_back(line);
            if (p)
                object_free(p);
            EXPECT_EQ(happened(e, file), allowed);
            std::vector<std::string> said;  // the refusal, or what a [seq] says as it writes
            if (e.long_name > KRO_PATH_MAX)
                said.push_back(file + ": can't create (failed)");  // names no file: the write fails by itself
            else if (!allowed)
                said.push_back(workgate_refusal(e.who, target, e.done, row.work, name, row.later));
            else if (std::string(e.effect) == "seq")
                said.push_back("writing: " + file);
            if (e.long_name > KRO_PATH_MAX) {
                EXPECT_TRUE(lines.size() == 1 && shortened(lines[0], said[0])) << testing::PrintToString(lines);
            } else {
                EXPECT_EQ(lines, said);
            }
            if (e.long_name && !lines.empty()) {  // the name is shortened in its middle, the reason kept
                EXPECT_TRUE(lines[0].size() <= KRO_POST_MAXTEXT && lines[0].find("...") != std::string::npos);
            }
            if (t_dictionary *favourites = fontpanel_getfavorites())
                dictionary_deleteentry(favourites, gensym(k_font));
        }
}

//==============================================================================
// A name without a folder, in a document's work.

// A document that another document's work opens (here by its full name, in
// a folder inside the opener's) does its own work in its own folder: a name
// it writes without a folder is one in its folder, not the opener's, and one
// it reads is looked for there first; so is the work its load bangs set
// going, however late it runs.
TEST_F(WorkGate, ADocumentOpenedByAnothersWorkWritesANameWithoutFolderInItsOwnFolder)
{
    const OwnFolderRow rows[] = {
        {"its loadbang writes", "loadbang", "seq"},
        {"a clock its loadbang set writes", "clock", "seq"},
        {"a queue element its loadbang set writes", "qelem", "seq"},
        {"an event its loadbang set on the transport writes", "transport", "seq"},
        {"its loadbang reads", "loadbang", "locate"},
        {"a clock its loadbang set reads", "clock", "locate"},
    };
    juce::ScopedJuceInitialiser_GUI toolkit;  // the window of the document [pcontrol] opens
    own_folders();
    kro_test::PatcherJson first;
    const int opener = first.box("wgwriter open " + doc_.file("inner/second.kropat"));
    first.cord(first.box("loadbang"), opener);
    first.cord(opener, first.box("pcontrol"));
    std::ofstream(doc_.file("first.kropat")) << "{\"patcher\":" << first.text("0,0,400,300") << "}";
    for (const OwnFolderRow &row : rows) {
        SCOPED_TRACE(row.name);
        write_inner(row);
        auto *p = static_cast<t_object *>(fileload("first.kropat", docpath_));
        ASSERT_NE(p, nullptr);
        expect_in(row, inner_);
        if (t_object *opened = g_patcher_of[own_target(row)])
            object_free(opened);
        g_patcher_of.clear();
        object_free(p);
        kro_test::console_texts();  // what closing them said
    }
}

// The work a document's load set going runs after the default path has
// moved to another folder: a name without a folder is still one in the
// document's own folder (written there, looked for there first), while the
// user's own bang of the same writer keeps to the default path.
TEST_F(WorkGate, ItsLaterWorkFindsANameWithoutFolderInItsOwnFolderAfterTheDefaultPathMoved)
{
    const OwnFolderRow rows[] = {
        {"a clock its loadbang set writes", "clock", "seq"},
        {"a queue element its loadbang set writes", "qelem", "seq"},
        {"a clock its loadbang set reads", "clock", "locate"},
        {"the user's bang writes", "user", "seq"},
        {"the user's bang reads", "user", "locate"},
    };
    own_folders();
    int16_t innerpath = 0, otherpath = 0;
    char leaf[KRO_PATH_MAX] = "";
    ASSERT_EQ(path_frompathname(inner_.c_str(), &innerpath, leaf), 0);
    ASSERT_EQ(path_frompathname(other_.c_str(), &otherpath, leaf), 0);
    for (const OwnFolderRow &row : rows) {
        SCOPED_TRACE(row.name);
        write_inner(row);
        auto *p = static_cast<t_object *>(fileload("second.kropat", innerpath));
        ASSERT_NE(p, nullptr);
        path_setdefault(otherpath, 0);  // before the work runs
        const bool user = std::string(row.how) == "user";
        if (user) {
            workorigin_userevent click;
            for (t_object *b = jpatcher_get_firstobject(p); b; b = jbox_get_nextobject(b))
                if (object_classname(jbox_get_object(b)) == gensym("wgwriter"))
                    object_method(jbox_get_object(b), gensym("bang"));
        }
        expect_in(row, user ? other_ : inner_);
        object_free(p);
        path_setdefaultlist(default_);
        kro_test::console_texts();
    }
}

// The default list an external set (a folder with its subfolders) is whole
// again after a document's close, which takes the document's folder for its
// own work.
TEST_F(WorkGate, ACloseLeavesTheWholeDefaultListAsItWas)
{
    std::filesystem::create_directory(elsewhere_.file("sub"));
    int16_t elsewhere = 0;
    char leaf[KRO_PATH_MAX] = "";
    ASSERT_EQ(path_frompathname(elsewhere_.path.c_str(), &elsewhere, leaf), 0);
    kro_test::PatcherJson doc;
    doc.cord(doc.box("closebang"), doc.box("wgcarrier clock"));
    std::ofstream(doc_.file("plain.kropat")) << "{\"patcher\":" << doc.text("0,0,400,300") << "}";
    auto *p = static_cast<t_object *>(fileload("plain.kropat", docpath_));
    ASSERT_NE(p, nullptr);
    const int16_t before = path_getdefault();
    path_setdefault(elsewhere, 1);
    ASSERT_EQ(path_listcount(g_path_pathlist_default), 2);

    object_method(p, gensym("closebang"));  // as its window closes
    EXPECT_EQ(path_getdefault(), elsewhere);
    EXPECT_EQ(path_listcount(g_path_pathlist_default), 2) << "the subfolder left the default list";
    object_free(p);
    EXPECT_EQ(path_listcount(g_path_pathlist_default), 2) << "the subfolder left the default list";
    path_setdefault(before, 0);
}

}  // namespace
