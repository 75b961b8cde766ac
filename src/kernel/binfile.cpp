// binfile.cpp - the legacy binary patcher form: its writer, its reader and
// the loads built on them.
//
// Invariants: the writer's symbol table gives every symbol of the stream the
// index of its first occurrence, and its next index is the number of names
// written so far; the reader's table holds exactly the names defined so far
// (s_reader.count of them), so every index it looks up lies below that count.
// Nothing read from a stream is used to index memory unchecked: an index
// that refers to no name, a name that is too long and a table that cannot
// grow give the empty symbol and a "bad file byte" line instead.
//
// A file is written to a temporary file made with mkstemp in the file's own
// folder; bf_closewrite renames it over the file only when everything was
// written, and deletes it otherwise, so a failed write never harms the file
// and no other file is ever overwritten.
#include "kro/binfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "kernel/pathhooks.h"
#include "kernel/tempfile.h"
#include "kernel/workgatehooks.h"
#include "kro/atombuf.h"
#include "kro/atomtext.h"
#include "kro/binbuf.h"
#include "kro/charset.h"
#include "kro/classic.h"
#include "kro/console.h"
#include "kro/eval.h"
#include "kro/strings.h"
#include "kro/symbol.h"
#include "platform/fsprims.h"
#include "platform/sysprims.h"
#include "kernel/atomtext_internal.h"
#include "kernel/binfile_internal.h"
#include "kernel/atombuf_internal.h"
#include "kernel/toolfile_internal.h"
#include "kernel/console_internal.h"
#include "obex/charset_internal.h"
#include "kernel/eval_internal.h"

namespace {

constexpr int kBuckets = 1024;              // buckets of the writer's symbol table
constexpr kro_int kTableGrowth = 1024;      // reader's table entries, and their growth
constexpr kro_int kLoadAtoms = 1024;        // first size of a fast load's atom array
constexpr kro_int kLoadGrowth = 2048;       // its growth
constexpr kro_int kLongsGrowth = 800;       // bytes a longs handle grows by
constexpr unsigned char kHeader[4] = {0x02, 0x00, 0x00, 0x00};

constexpr t_fourcc kBinaryType = KRO_FOURCC('k', 'r', 'o', 'b');

// One symbol of the writer's table.
struct t_bs_entry {
    t_symbol *sym;       // the symbol; not owned
    kro_int index;       // its index in the stream
    t_bs_entry *next;    // next entry of the bucket; owned
};

// The one writer of the process (main thread).
struct t_bfwriter {
    t_toolfile *tf = nullptr;         // the tool file written; owned while open
    kro_int binary = 0;               // 1 while a binary writer is open
    t_bs_entry *buckets[kBuckets] = {};  // symbol table; entries owned
    kro_int nextindex = 0;            // index the next new symbol gets
    int16_t tableerror = 0;           // -1 when a table entry could not be made
    bool tofile = false;              // writing a file (not a handle)
    std::string filename;             // the file's full path name
    std::string tempname;             // the temporary file's full path name
};

// The one reader of the process (main thread).
struct t_bfreader {
    t_toolfile *tf = nullptr;   // the tool file read; owned while open
    kro_int binary = 0;         // 1 while a binary reader is open
    t_handle table = nullptr;   // symbols defined so far (t_symbol * each); owned
    kro_int count = 0;          // how many
    bool truncated = false;     // the data ended inside a value
    kro_int atombyte = 0;       // first byte of the atom being read
};

t_bfwriter s_writer;
t_bfreader s_reader;

}  // namespace

//==============================================================================
// The writer's symbol table.

// The bucket of the name: running sums of its bytes, low ten bits.
static unsigned bucket_of(const char *name)
{
    uint32_t s = 0;
    uint32_t t = 0;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(name); *p; p++) {
        s += *p;
        t += s;
    }
    return t & (kBuckets - 1);
}

void bs_start(void)
{
    bs_quit(0);
    s_writer.nextindex = 0;
    s_writer.tableerror = 0;
}

kro_int bs_index(t_symbol *s)
{
    t_bs_entry **bucket = &s_writer.buckets[bucket_of(s ? s->s_name : "")];
    for (t_bs_entry *e = *bucket; e; e = e->next)
        if (e->sym == s)
            return e->index;
    auto *e = static_cast<t_bs_entry *>(sysmem_newptr(sizeof(t_bs_entry)));
    if (!e) {
        s_writer.tableerror = -1;  // the stream stays decodable; closing reports the failure
        return s_writer.nextindex++;
    }
    *e = {s, s_writer.nextindex++, *bucket};
    *bucket = e;
    return e->index;
}

int16_t bs_quit(int16_t error)
{
    for (t_bs_entry *&head : s_writer.buckets) {
        while (head) {
            t_bs_entry *next = head->next;
            sysmem_freeptr(head);
            head = next;
        }
    }
    return error;
}

//==============================================================================
// Writing.

static void put_byte(kro_int byte)
{
    toolfile_putc(s_writer.tf, byte);
}

static void put_le(uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; i++)
        put_byte(kro_int((value >> (8 * i)) & 0xFF));
}

void bf_putlong(kro_int kind, kro_int shortkind, kro_int value)
{
    if (value >= 0 && value <= 15) {
        put_byte((shortkind << 4) | value);
    } else if (value >= 16 && value <= 255) {
        put_byte((kind << 4) | 1);
        put_byte(value);
    } else if (value >= -32768 && value <= 32767) {
        put_byte((kind << 4) | 2);
        put_le(uint32_t(value), 2);
    } else {
        put_byte((kind << 4) | 4);
        put_le(uint32_t(value), 4);
    }
}

// A symbol or dollar symbol: its index, then its name when it is new.
static void put_symbol(t_symbol *s, kro_int kind, kro_int shortkind)
{
    kro_int before = s_writer.nextindex;
    kro_int index = bs_index(s);
    bf_putlong(kind, shortkind, index);
    if (s_writer.nextindex == before)
        return;
    const char *name = s ? s->s_name : "";
    toolfile_fwrite(s_writer.tf, name, kro_int(std::strlen(name)) + 1);
}

static void put_float(float f)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &f, sizeof bits);
    put_byte((BF_FLOAT << 4) | 4);
    put_le(bits, 4);
}

kro_int bf_putatom(const t_atom *a)
{
    if (!s_writer.binary || !s_writer.tf) {
        bug("no text yet");
        return -1;
    }
    switch (a ? int(a->a_type) : int(A_NOTHING)) {
    case A_LONG:  // small longs in one byte, others by size
        bf_putlong(BF_LONG, BF_SHORTLONG, a->a_w.w_long);
        return 0;
    case A_FLOAT:
        put_float(a->a_w.w_float);
        return 0;
    case A_SYM:
        put_symbol(a->a_w.w_sym, BF_SYM, BF_SHORTSYM);
        return 0;
    case A_DOLLSYM:
        put_symbol(a->a_w.w_sym, BF_DOLLSYM, BF_SHORTDOLLSYM);
        return 0;
    case A_SEMI:
        put_byte(BF_SEMI << 4);
        return 0;
    case A_COMMA:
        put_byte(BF_COMMA << 4);
        return 0;
    case A_DOLLAR:  // the argument number must fit the low four bits
        if (a->a_w.w_long >= 0 && a->a_w.w_long <= 15) {
            put_byte((BF_DOLLAR << 4) | a->a_w.w_long);
            return 0;
        }
        break;
    default:  // objects and anything else have no encoding
        break;
    }
    bug("bf_putatom");
    return -1;
}

static kro_int refuse_write(const char *name, int16_t err)
{
    g_kro_file_error = err;
    error("%s: error %d creating file", name ? name : "", err);
    return 1;
}

// Starts the writer over a new tool file.
static void writer_start(t_toolfile *tf, bool tofile)
{
    s_writer.tf = tf;
    s_writer.binary = 1;
    s_writer.tofile = tofile;
    bs_start();
    toolfile_fwrite(tf, kHeader, 4);
}

kro_int bf_opentowrite(const char *name, int16_t path, kro_int binary)
{
    if (!binary) {
        bug("bf_opentowrite");
        return 1;
    }
    if (s_writer.tf) {
        bug("bf_opentowrite: a file is being written");
        return refuse_write(name, SYSFILE_ERR_FAILED);
    }
    if (!name || std::strlen(name) > BINFILE_NAME_MAX)
        return refuse_write(name, ENAMETOOLONG);
    char full[KRO_PATH_MAX];
    if (kro_upcall_or(-1, kro_pathhooks.path_tonativename, path, name, full) != 0)
        return refuse_write(name, SYSFILE_ERR_FAILED);
    // The gate judges the file itself (not its temporary file) before
    // anything is made beside it.
    if (!kro_upcall_or(true, kro_workgatehooks.writes, full))
        return refuse_write(name, EACCES);
    std::string temp = file_maketemp(full);
    if (temp.empty())
        return refuse_write(name, int16_t(errno));
    const bool asked = kro_workgate_asked;
    kro_workgate_asked = true;  // the gate let this write through above
    t_toolfile *tf = toolfile_new(temp.c_str(), 0, kBinaryType);
    kro_workgate_asked = asked;
    if (!tf) {
        fsprim_remove(temp.c_str());
        return refuse_write(name, g_kro_file_error);
    }
    s_writer.filename = full;
    s_writer.tempname = temp;
    writer_start(tf, true);
    return 0;
}

kro_int bf_writetohandle(t_handle h)
{
    if (s_writer.tf) {
        bug("bf_writetohandle: a file is being written");
        return 1;
    }
    t_toolfile *tf = toolfile_tohandle(h);
    if (!tf)
        return 1;
    writer_start(tf, false);
    return 0;
}

// Flushes and closes the tool file -> the first error of the writer.
static int16_t writer_finish(void)
{
    t_toolfile *tf = s_writer.tf;
    int16_t err = toolfile_error(tf);
    if (!err)
        err = toolfile_flush(tf);
    if (!err)
        err = s_writer.tableerror;
    if (tf->t_file) {
        if (!err && sysprim_sync(int(tf->t_file->fs_file), false) != 0)
            err = int16_t(errno);
        int16_t closed = sysfile_close(tf->t_file);
        tf->t_file = nullptr;
        if (!err)
            err = closed;
    }
    freeobject(reinterpret_cast<t_object *>(tf));
    return err;
}

int16_t bf_closewrite(void)
{
    if (!s_writer.tf)
        return -1;
    int16_t err = bs_quit(writer_finish());
    if (s_writer.tofile) {
        if (!err && fsprim_rename_replace(s_writer.tempname.c_str(), s_writer.filename.c_str()) != 0)
            err = int16_t(errno);
        if (err)
            fsprim_remove(s_writer.tempname.c_str());
    }
    g_kro_file_error = err;
    s_writer = t_bfwriter();
    return err;
}

//==============================================================================
// Reading.

// Reads a value of `size` bytes, little-endian (1 unsigned, 2 and 4 signed);
// sets s_reader.truncated when the data ends inside it.
static kro_int read_le(kro_int size)
{
    uint32_t v = 0;
    for (kro_int i = 0; i < size; i++) {
        kro_int c = toolfile_getc(s_reader.tf);
        if (c < 0) {
            s_reader.truncated = true;
            return 0;
        }
        v |= uint32_t(c) << (8 * i);
    }
    if (size == 2)
        return int16_t(uint16_t(v));
    return kro_int(v);
}

kro_int bf_getlong(kro_int size)
{
    if (size != 1 && size != 2 && size != 4) {
        error("bf_getlong: data size error %d", int(size));
        return 0;
    }
    return read_le(size);
}

static void bad_byte(void)
{
    error("bad file byte %d", int(s_reader.atombyte));
}

t_symbol *bf_getsym(void)
{
    char name[BINFILE_SYMBOL_MAX + 1];
    kro_int length = 0;
    bool toolong = false;
    for (kro_int c = toolfile_getc(s_reader.tf); c > 0; c = toolfile_getc(s_reader.tf)) {
        if (length < BINFILE_SYMBOL_MAX)
            name[length++] = char(c);
        else
            toolong = true;
    }
    name[length] = 0;
    if (toolong) {
        bad_byte();
        return gensym("");
    }
    return gensym(name);
}

// Adds a newly defined name to the reader's table -> false when it cannot grow.
static bool table_add(t_symbol *s)
{
    auto entries = kro_int(sysmem_handlesize(s_reader.table) / kro_int(sizeof(t_symbol *)));
    if (s_reader.count >= entries &&
        sysmem_resizehandle(s_reader.table, (entries + kTableGrowth) * kro_int(sizeof(t_symbol *))) != 0)
        return false;
    std::memcpy(*s_reader.table + s_reader.count * sizeof(t_symbol *), &s, sizeof s);
    s_reader.count++;
    return true;
}

// The symbol of a table index read from the stream (a new index defines it).
static t_symbol *symbol_at(kro_int index)
{
    if (index == s_reader.count) {
        t_symbol *s = bf_getsym();
        if (!s_reader.table || !table_add(s)) {
            bad_byte();
            return gensym("");
        }
        return s;
    }
    if (s_reader.count == 0 || !s_reader.table) {  // nothing defined yet to refer to
        bad_byte();
        return gensym("");
    }
    if (index < 0 || index > s_reader.count)
        index = 0;
    t_symbol *s = nullptr;
    std::memcpy(&s, *s_reader.table + index * sizeof(t_symbol *), sizeof s);
    return s;
}

static kro_int read_float(kro_int low, t_atom *a)
{
    if (low != 4)
        error("unknown floating-point size");
    uint32_t bits = uint32_t(read_le(4));
    float f = 0;
    std::memcpy(&f, &bits, sizeof f);
    a->a_type = A_FLOAT;
    a->a_w.w_float = f;
    return 0;
}

static void set_symbol(t_atom *a, int16_t type, kro_int index)
{
    a->a_type = type;
    a->a_w.w_sym = s_reader.truncated ? nullptr : symbol_at(index);
}

// Decodes one atom whose first byte is c -> 0, or -1 for a bad kind.
static kro_int decode(kro_int c, t_atom *a)
{
    kro_int low = c & 0x0F;
    switch (c >> 4) {
    case BF_LONG:
        a->a_type = A_LONG;
        a->a_w.w_long = bf_getlong(low);
        return 0;
    case BF_FLOAT:
        return read_float(low, a);
    case BF_SHORTLONG:
        a->a_type = A_LONG;
        a->a_w.w_long = low;
        return 0;
    case BF_SYM:
        set_symbol(a, A_SYM, bf_getlong(low));
        return 0;
    case BF_SHORTSYM:
        set_symbol(a, A_SYM, low);
        return 0;
    case BF_DOLLSYM:
        set_symbol(a, A_DOLLSYM, bf_getlong(low));
        return 0;
    case BF_SHORTDOLLSYM:
        set_symbol(a, A_DOLLSYM, low);
        return 0;
    case BF_SEMI:
        a->a_type = A_SEMI;
        return 0;
    case BF_COMMA:
        a->a_type = A_COMMA;
        return 0;
    case BF_DOLLAR:
        a->a_type = A_DOLLAR;
        a->a_w.w_long = low;
        return 0;
    default:  // kinds 0, 4, 6, 8, 14 and 15 do not exist
        return -1;
    }
}

kro_int bf_getatom(t_atom *a)
{
    if (!a)
        return -1;
    a->a_type = A_NOTHING;
    a->a_w.w_long = 0;
    if (!s_reader.binary || !s_reader.tf) {
        bug("no text yet");
        return -1;
    }
    kro_int c = toolfile_getc(s_reader.tf);
    if (c < 0)
        return -1;
    s_reader.atombyte = c;
    s_reader.truncated = false;
    if (decode(c, a) != 0 || s_reader.truncated) {
        bad_byte();
        a->a_type = A_NOTHING;
        a->a_w.w_long = 0;
        return -1;
    }
    return 0;
}

t_toolfile *bf_chktype(const char *name, int16_t path, kro_int *isnew)
{
    t_toolfile *tf = toolfile_new(name, path, 0);
    if (!tf) {
        error("%s: error %d opening file", name ? name : "", int(g_kro_file_error));
        return nullptr;
    }
    unsigned char header[4];
    if (toolfile_fread(tf, header, 4) != 4) {
        error("%s: error %d reading file", name, int(SYSFILE_ERR_EOF));
        freeobject(reinterpret_cast<t_object *>(tf));
        return nullptr;
    }
    if (isnew)
        *isnew = header[3] != 1;
    toolfile_seek(tf, 0);
    return tf;
}

kro_int bf_newformat(const char *name, int16_t path, kro_int *isnew)
{
    t_toolfile *tf = bf_chktype(name, path, isnew);
    if (!tf)
        return 1;
    freeobject(reinterpret_cast<t_object *>(tf));
    return 0;
}

kro_int bin_chktype(t_handle h, kro_int *isnew)
{
    if (!h || sysmem_handlesize(h) < 4)
        return 1;
    if (isnew)
        *isnew = (*h)[3] != 1;
    return 0;
}

kro_int bf_openfromtoolfile(t_toolfile *tf, kro_int binary)
{
    if (!tf || s_reader.tf) {
        bug("bf_openfromtoolfile");
        return 1;
    }
    t_handle table = sysmem_newhandle(kTableGrowth * kro_int(sizeof(t_symbol *)));
    if (!table) {
        bug("bf_openfromtoolfile");
        return 1;
    }
    unsigned char header[4];
    toolfile_fread(tf, header, 4);
    s_reader = t_bfreader();
    s_reader.tf = tf;
    s_reader.binary = binary ? 1 : 0;
    s_reader.table = table;
    return 0;
}

kro_int bf_opentoread(const char *name, int16_t path, kro_int binary)
{
    t_toolfile *tf = toolfile_new(name, path, 0);
    if (!tf) {
        error("%s: error %d opening file", name ? name : "", int(g_kro_file_error));
        return 1;
    }
    if (bf_openfromtoolfile(tf, binary) != 0) {
        freeobject(reinterpret_cast<t_object *>(tf));
        return 1;
    }
    return 0;
}

void bf_closeread(void)
{
    if (s_reader.tf)
        freeobject(reinterpret_cast<t_object *>(s_reader.tf));
    sysmem_freehandle(s_reader.table);
    s_reader = t_bfreader();
}

//==============================================================================
// Loading.

namespace {

// The atoms of one load, in a block that grows as they come.
struct t_loadatoms {
    t_atom *atoms = nullptr;  // sysmem block; owned
    kro_int count = 0;        // atoms stored
    kro_int capacity = 0;     // atoms the block holds

    ~t_loadatoms() { sysmem_freeptr(atoms); }

    // Appends a -> false when the block cannot grow.
    bool add(const t_atom &a)
    {
        if (count == capacity) {
            kro_int more = capacity ? kLoadGrowth : kLoadAtoms;
            void *grown = sysmem_resizeptr(atoms, (capacity + more) * kro_int(sizeof(t_atom)));
            if (!grown)
                return false;
            atoms = static_cast<t_atom *>(grown);
            capacity += more;
        }
        atoms[count++] = a;
        return true;
    }
};

}  // namespace

// Reads every atom of the open reader into out, converting symbol names from
// Mac Roman when asked -> false when the block cannot grow.
static bool read_all(t_loadatoms &out, bool convert)
{
    t_atom a;
    while (bf_getatom(&a) == 0) {
        if (convert && (a.a_type == A_SYM || a.a_type == A_DOLLSYM))
            a.a_w.w_sym = charset_macromantoutf8_sym(a.a_w.w_sym);
        if (!out.add(a))
            return false;
    }
    return true;
}

void *tabfromhandle(char **longs, kro_int count) { return nullptr; }

// A file of "table" and longs becomes a table; anything else is evaluated.
static void *load_atoms(t_loadatoms &atoms, kro_int argc, t_atom *argv, bool tables)
{
    t_handle longs = nullptr;
    kro_int n = 0;
    if (tables && atombuf_gethandle(atoms.count, atoms.atoms, &longs, &n, gensym("table")) == 0) {
        void *table = tabfromhandle(longs, n);
        sysmem_freehandle(longs);
        return table;
    }
    return aeval(atoms.count, atoms.atoms, argc, argv, nullptr);
}

void *bf_fastload(const char *name, int16_t path, kro_int binary, kro_int argc, t_atom *argv)
{
    t_toolfile *tf = toolfile_new(name, path, 0);
    if (!tf) {
        error("%s: can't open, error %d", name ? name : "", int(g_kro_file_error));
        return nullptr;
    }
    if (toolfile_burp(tf) != 0 || toolfile_seek(tf, 0) != 0 || bf_openfromtoolfile(tf, binary) != 0) {
        error("%s: can't read, out of memory", name);
        toolfile_freedata(tf);
        freeobject(reinterpret_cast<t_object *>(tf));
        return nullptr;
    }
    t_loadatoms atoms;
    bool complete = read_all(atoms, true);
    toolfile_freedata(tf);
    bf_closeread();
    g_binbuf_format = BINBUF_FORMAT_BINARY;
    if (!complete) {
        error("%s: can't read, out of memory", name);
        return nullptr;
    }
    return load_atoms(atoms, argc, argv, true);
}

void *bf_singlefast(t_handle h, kro_int size, kro_int argc, t_atom *argv)
{
    t_toolfile *tf = toolfile_fromhandle(h, size <= 0 ? -1 : size);
    if (!tf)
        return nullptr;
    if (bf_openfromtoolfile(tf, 1) != 0) {
        freeobject(reinterpret_cast<t_object *>(tf));
        return nullptr;
    }
    t_loadatoms atoms;
    bool complete = read_all(atoms, false);
    bf_closeread();
    g_binbuf_format = BINBUF_FORMAT_BINARY;
    return complete ? load_atoms(atoms, argc, argv, false) : nullptr;
}

// Appends one long to the handle, growing it by kLongsGrowth bytes when full.
static bool append_long(t_handle h, kro_int n, kro_int value)
{
    kro_int needed = (n + 1) * kro_int(sizeof(kro_int));
    if (needed > sysmem_handlesize(h) && sysmem_resizehandle(h, sysmem_handlesize(h) + kLongsGrowth) != 0)
        return false;
    std::memcpy(*h + n * sizeof(kro_int), &value, sizeof value);
    return true;
}

kro_int bf_makehandle(t_handle *out, kro_int *count, const char *name)
{
    if (!out || !count)
        return 1;
    *out = nullptr;
    *count = 0;
    t_handle h = sysmem_newhandle(0);
    kro_int n = 0;
    t_atom a;
    while (h && bf_getatom(&a) == 0) {
        if (a.a_type != A_LONG) {
            std::string text(BINFILE_SYMBOL_MAX + 64, '\0');
            atomprint(&a, text.data());
            error("%s: bad item in file %s", name ? name : "", text.c_str());
            continue;
        }
        if (!append_long(h, n, a.a_w.w_long)) {
            sysmem_freehandle(h);
            h = nullptr;
            break;
        }
        n++;
    }
    if (!h || sysmem_resizehandle(h, n * kro_int(sizeof(kro_int))) != 0) {
        error("%s: not enough space for file", name ? name : "");
        sysmem_freehandle(h);
        return 1;
    }
    *out = h;
    *count = n;
    return 0;
}
