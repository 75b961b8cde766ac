// dataview_support_test.cpp - the test client and the recording component
// (no tests: the name makes the build compile it into the room's program; the
// inspector's program compiles it too).
#include "dataview_support.h"

#include <algorithm>
#include <cstring>

#include "kro/atom.h"
#include "kro/class.h"
#include "kro/objnew.h"
#include "kro/symbol.h"

using kro_native::as_method;

namespace kro_test {

// Everything the models send to test clients is logged here in order of arrival, one entry per
// message, written by heard(). It is shared by all clients of the program and nothing in this code
// empties it, so a test that compares the whole list has to clear it first.
std::vector<std::string> g_client_heard;

namespace {

// ob has to stay the first member, because the same address is used both as a t_object and as a
// t_testclient. testclient_new fills options after the allocation and testclient_free deletes it.
struct t_testclient {
    t_object ob;
    TestClientOptions *options;  // owned
};

// Uses find and not operator[], so asking for a column the row has no text for gives an empty
// string without adding an entry to the row's map.
std::string row_text(void *row, t_symbol *col)
{
    auto *r = static_cast<TestRow *>(row);
    auto it = r->texts.find(col->s_name);
    return it == r->texts.end() ? "" : it->second;
}

void getcelltext(t_testclient *, t_symbol *col, void *row, char *text, kro_int size)
{
    // strncpy leaves the buffer without a terminator when the text fills it, so the last byte is
    // set separately. With a size of 8, up to 7 characters are copied and text[7] is 0. The size
    // must be at least 1.
    strncpy(text, row_text(row, col).c_str(), size_t(size) - 1);
    text[size - 1] = 0;
}

// Gives the row's one number whatever the column, as a single float atom, so values needs room for
// one atom.
void getcellvalue(t_testclient *, t_symbol *, void *row, kro_int *count, t_atom *values)
{
    atom_setfloat(values, static_cast<TestRow *>(row)->value);
    *count = 1;
}

void getcelltextlength(t_testclient *x, t_symbol *, void *, kro_int *length)
{
    *length = x->options->textlength_answer;
}

t_object *getrowobject(t_testclient *, void *row) { return static_cast<TestRow *>(row)->object; }

// An entry is the message, the column's name and the row's text in that column, joined by spaces,
// such as "selected t banana". A message without a column has "-" in place of the name.
void heard(const std::string &what, t_symbol *col, void *row)
{
    g_client_heard.push_back(what + " " + (col ? col->s_name : "-") + " " + row_text(row, col ? col : gensym("")));
}

void selected(t_testclient *, t_symbol *col, void *row) { heard("selected", col, row); }
void selectedrow(t_testclient *, void *row) { heard("selectedrow", nullptr, row); }
void begin(t_testclient *, t_symbol *col, void *row) { heard("begin", col, row); }
void end(t_testclient *, t_symbol *col, void *row) { heard("end", col, row); }
// The atoms become one text with a space between them, so 20 and ms on column t of a row showing x
// are logged as "setvalue 20 ms t x". A float goes through std::to_string and has six decimals:
// 1.5 reads 1.500000.
void setvalue(t_testclient *, t_symbol *col, void *row, kro_int count, t_atom *values)
{
    std::string text;
    for (kro_int i = 0; i < count; i++) {
        const t_atom *a = values + i;
        std::string one = a->a_type == A_SYM     ? std::string(atom_getsym(a)->s_name)
                          : a->a_type == A_FLOAT ? std::to_string(atom_getfloat(a))
                                                 : std::to_string(atom_getlong(a));
        text += (i ? " " : "") + one;
    }
    heard("setvalue " + text, col, row);
}

void testclient_free(t_testclient *x) { delete x->options; }

// The two optional methods are left out of the class altogether when not wanted, so that a test
// can tell a client that does not answer a message from one that answers zero.
t_class *make_class(const char *name, bool values, bool textlength)
{
    t_class *c = class_new(name, nullptr, as_method(testclient_free), sizeof(t_testclient), nullptr, 0);
    class_addmethod(c, as_method(getcelltext), "getcelltext", A_CANT, 0);
    class_addmethod(c, as_method(getrowobject), "getrowobject", A_CANT, 0);
    class_addmethod(c, as_method(selected), "selected", A_CANT, 0);
    class_addmethod(c, as_method(selectedrow), "selectedrow", A_CANT, 0);
    class_addmethod(c, as_method(begin), "begin", A_CANT, 0);
    class_addmethod(c, as_method(end), "end", A_CANT, 0);
    class_addmethod(c, as_method(setvalue), "setvalue", A_CANT, 0);
    if (values)
        class_addmethod(c, as_method(getcellvalue), "getcellvalue", A_CANT, 0);
    if (textlength)
        class_addmethod(c, as_method(getcelltextlength), "getcelltextlength", A_CANT, 0);
    class_register(gensym("nobox"), c);
    return c;
}

}  // namespace

t_object *testclient_new(const TestClientOptions &options)
{
    // One class per combination of answered messages.
    static std::map<int, t_class *> classes;
    // values is bit 0 and textlength bit 1, which gives keys 0 to 3 and the class names
    // jdvtestclient0 to jdvtestclient3.
    int key = (options.values ? 1 : 0) | (options.textlength ? 2 : 0);
    // The map makes a null entry on first use, and the reference lets the new class be stored in
    // it. Later clients with the same key share the class, so each name is registered once.
    t_class *&c = classes[key];
    if (!c)
        c = make_class(("jdvtestclient" + std::to_string(key)).c_str(), options.values, options.textlength);
    auto *x = static_cast<t_testclient *>(object_alloc(c));
    // Each client has its own copy, so the caller may pass a temporary. textlength_answer is read
    // from this copy and therefore needs no class of its own.
    x->options = new TestClientOptions(options);
    return &x->ob;
}

// Logs each notification by name, then keeps the state the tests ask about. What n.arg points to
// depends on the name: a column for the added and width notifications, a cell description for
// selectcell. For other names it is not read.
void RecordingComponent::handleNotification(const t_jdv_notifier &n)
{
    heard.push_back(n.name->s_name);
    std::string name = n.name->s_name;
    if (name == "columnadded" || name == "columnadded_hidden") {
        header.push_back(jcolumn_getid(static_cast<t_jcolumn *>(n.arg)));
    } else if (name == "columnwidthchanged") {
        auto *c = static_cast<t_jcolumn *>(n.arg);
        widths[jcolumn_getid(c)] = jcolumn_getwidth(c);
    } else if (name == "selectcell") {
        auto *d = static_cast<t_celldesc *>(n.arg);
        selectRange(d->row, d->row);
    }
}

// Both ends are included, and what was selected before is dropped. A first above last leaves the
// selection empty.
void RecordingComponent::selectRange(kro_int first, kro_int last)
{
    selection.clear();
    for (kro_int i = first; i <= last; i++)
        selection.push_back(i);
}

// An id without a column and a hidden column both give 0. The width comes from the model itself,
// not from the widths recorded out of notifications.
kro_int RecordingComponent::headerWidth(kro_int id) const
{
    t_jcolumn *c = jdataview_id2column(dv_, id);
    return c && !jcolumn_gethidden(c) ? jcolumn_getwidth(c) : 0;
}

size_t RecordingComponent::count(const std::string &name) const
{
    return size_t(std::count(heard.begin(), heard.end(), name));
}

}  // namespace kro_test
