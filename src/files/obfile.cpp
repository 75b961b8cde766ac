// obfile.cpp - the file object "obfile" (obfile.h): finding, opening and
// creating its file from the attributes, and the read and write messages.
//
// Invariant: x->fh is the open file exactly while x->isopen is 1; "open"
// closes first, and a failed open leaves the object closed. Reads ask for
// at most the bytes left between the position and the end of the file, so a
// huge count never allocates more than the file holds.
//
// Threads: one thread at a time per object; the class and the symbols are
// made once at start-up (main thread).
#include "kro/obfile.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "kro/atom.h"
#include "kro/atomarray.h"
#include "kro/atomtext.h"
#include "kro/attr.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/locatefile.h"
#include "kro/obex.h"
#include "kro/objnew.h"
#include "kro/path.h"
#include "kro/symbol.h"
#include "kro/sysfile.h"
#include "kro/sysmem.h"
#include "files/typecodes.h"
#include "files/obfile_internal.h"

using kro_native::as_method;

namespace {

constexpr kro_int kMaxTypes = 128;
constexpr kro_int kDefaultLine = 512;

// One obfile object.
struct t_obfile {
    t_object ob;                 // object header
    void *obex;                  // the object-extension pointer
    t_symbol *filename;          // the file's name; the empty symbol when none
    int16_t path;                // its folder's path id; 0 until found or opened
    kro_int typecount;           // entries in types
    t_symbol *types[kMaxTypes];  // the four-character types the search accepts
    t_symbol *filetype;          // the file's type; the empty symbol stands for "TEXT"
    t_symbol *byteorder;         // "big", "little" or "native"
    t_symbol *linebreak;         // "dos", "mac", "unix" or "native"
    t_symbol *access;            // "read", "write" or "readwrite"
    kro_int isopen;              // 1 while fh is open
    t_filehandle fh;             // the open file (owned), or null
};

t_class *_obfile_class = nullptr;  // made once by obfile_init; never freed
t_symbol *ps_native, *ps_big, *ps_little, *ps_mac, *ps_dos, *ps_unix, *ps_read, *ps_write, *ps_readwrite;
t_symbol *symcharmap[256];  // entry i: the one-character symbol of byte i (entry 0 the empty symbol)

const char s_lb_pc[] = "\r\n";
const char s_lb_mac[] = "\r";
const char s_lb_unix[] = "\n";
const char s_lb_native[] = "\n";

//==============================================================================
// Conversions.

// The code of a type symbol: its first four characters padded with spaces;
// the empty symbol is "TEXT".
t_fourcc sym2type(t_symbol *s)
{
    const char *text = s ? s->s_name : "";
    if (!*text)
        return k_text;
    t_fourcc code = 0;
    for (int i = 0; i < 4; i++)
        code = code << 8 | uint8_t(*text ? *text++ : ' ');
    return code;
}

// The symbol of a code, most significant byte first, ending at a zero byte.
t_symbol *type2sym(t_fourcc code)
{
    char text[5] = {};
    for (int i = 0; i < 4; i++)
        text[i] = char(code >> (24 - 8 * i));
    return gensym(text);
}

t_symbol *byte2symchar(uint8_t b) { return symcharmap[b]; }

uint8_t symchar2byte(const t_atom *a)
{
    return a->a_type == A_SYM && a->a_w.w_sym ? uint8_t(a->a_w.w_sym->s_name[0]) : 0;
}

kro_int obfile_typelistconvert(const t_obfile *x, t_fourcc *codes)
{
    kro_int n = std::clamp<kro_int>(x->typecount, 0, kMaxTypes);
    for (kro_int i = 0; i < n; i++)
        codes[i] = sym2type(x->types[i]);
    return n;
}

// Whether values stored in the file's order need their bytes reversed here.
bool swaps(const t_obfile *x)
{
    constexpr bool little = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;
    return (x->byteorder == ps_big && little) || (x->byteorder == ps_little && !little);
}

template <size_t N>
void reverse_bytes(void *p)
{
    auto *b = static_cast<uint8_t *>(p);
    std::reverse(b, b + N);
}

//==============================================================================
// Opening and closing.

kro_int obfile_close(t_obfile *x)
{
    if (x->fh)
        sysfile_close(x->fh);
    x->fh = nullptr;
    x->isopen = 0;
    return 0;
}

// Creates the named file: a name with a folder part (up to its last ':',
// '/' or '\') in that folder, else in the default folder. *leaf: the name
// created.
int16_t create_named(const char *name, t_fourcc code, int16_t *path, std::string *leaf, t_filehandle *fh)
{
    const char *sep = nullptr;
    for (const char *p = name; *p; p++)
        if (*p == ':' || *p == '/' || *p == '\\')
            sep = p;
    *path = 0;
    *leaf = sep ? sep + 1 : name;
    if (sep) {
        std::string folder(name, size_t(sep - name + 1));
        char rest[KRO_FILENAME_MAX];
        int16_t found = 0;
        if (path_frompathname(folder.c_str(), &found, rest) == 0)
            *path = found;
    }
    return path_createsysfile(leaf->c_str(), *path, code, fh);
}

kro_int obfile_open(t_obfile *x)
{
    t_fourcc code = sym2type(x->filetype);
    int16_t path = x->path;
    obfile_close(x);
    if (!x->filename || !x->filename->s_name[0])
        return 0;
    t_fourcc codes[kMaxTypes];
    kro_int ntypes = obfile_typelistconvert(x, codes);
    char name[KRO_FILENAME_MAX];
    std::snprintf(name, sizeof name, "%s", x->filename->s_name);
    int16_t err = 0;
    if (path == 0 && (err = locatefile_extended(name, &path, &code, codes, int16_t(ntypes))) != 0)
        path = 0;
    bool found = err == 0;
    std::string opened = name;
    t_filehandle fh = nullptr;
    if (x->access == ps_read)
        err = found ? path_opensysfile(name, path, &fh, 1) : err;
    else if (found)
        err = path_opensysfile(name, path, &fh, x->access == ps_write ? 2 : 3);
    else
        err = create_named(name, code, &path, &opened, &fh);
    if (err != 0)
        return err;
    x->fh = fh;
    x->isopen = fh ? 1 : 0;
    x->filetype = type2sym(code);
    x->filename = gensym(opened.c_str());
    x->path = path;
    return 0;
}

kro_int obfile_open_message(t_obfile *x, t_symbol *, kro_int, t_atom *) { return obfile_open(x); }

//==============================================================================
// Reading.

// The bytes the file has left after the position, or -1 without a file.
t_filepos bytes_left(const t_obfile *x)
{
    t_filepos pos = 0, eof = 0;
    if (!x->fh || sysfile_getpos(x->fh, &pos) != 0 || sysfile_geteof(x->fh, &eof) != 0)
        return -1;
    return std::max<t_filepos>(eof - pos, 0);
}

// Reads up to count values of width bytes into bytes: the whole values read
// (their bytes are in bytes; a trailing part is dropped).
kro_int read_values(t_obfile *x, const t_atom *count_atom, kro_int width, std::vector<uint8_t> *bytes)
{
    kro_int count = count_atom ? atom_getlong(count_atom) : 0;
    t_filepos left = bytes_left(x);
    if (count < 1 || left <= 0)
        return 0;
    t_filepos want = std::min<t_filepos>(t_filepos(count) * width, left);
    try {
        bytes->resize(size_t(want));
    } catch (const std::bad_alloc &) {
        return 0;
    }
    t_ptr_size got = t_ptr_size(want);
    sysfile_read(x->fh, &got, bytes->data());
    return kro_int(std::max<t_ptr_size>(got, 0) / width);
}

// Gives back a new atom array of the atoms, or nothing for none.
void give_array(t_atom *rv, std::vector<t_atom> &atoms)
{
    if (atoms.empty())
        return;
    if (t_atomarray *a = atomarray_new(kro_int(atoms.size()), atoms.data()))
        atom_setobj(rv, a);
}

template <typename Fill>
void *read_into_array(t_obfile *x, kro_int ac, t_atom *av, kro_int width, t_atom *rv, Fill fill)
{
    std::vector<uint8_t> bytes;
    kro_int n = read_values(x, ac > 0 ? av : nullptr, width, &bytes);
    std::vector<t_atom> atoms(size_t(std::max<kro_int>(n, 0)));
    for (kro_int i = 0; i < n; i++)
        fill(&atoms[size_t(i)], bytes.data() + size_t(i) * size_t(width));
    give_array(rv, atoms);
    return nullptr;
}

void *obfile_readbytes(t_obfile *x, t_symbol *, kro_int ac, t_atom *av, t_atom *rv)
{
    return read_into_array(x, ac, av, 1, rv, [](t_atom *a, const uint8_t *p) { atom_setlong(a, *p); });
}

void *obfile_readchars(t_obfile *x, t_symbol *, kro_int ac, t_atom *av, t_atom *rv)
{
    return read_into_array(x, ac, av, 1, rv, [](t_atom *a, const uint8_t *p) { atom_setsym(a, byte2symchar(*p)); });
}

template <typename T>
T host_value(const t_obfile *x, const uint8_t *p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    if (swaps(x))
        reverse_bytes<sizeof v>(&v);
    return v;
}

void *obfile_readint16(t_obfile *x, t_symbol *, kro_int ac, t_atom *av, t_atom *rv)
{
    return read_into_array(x, ac, av, 2, rv, [x](t_atom *a, const uint8_t *p) { atom_setlong(a, host_value<int16_t>(x, p)); });
}

void *obfile_readint32(t_obfile *x, t_symbol *, kro_int ac, t_atom *av, t_atom *rv)
{
    return read_into_array(x, ac, av, 4, rv, [x](t_atom *a, const uint8_t *p) { atom_setlong(a, host_value<int32_t>(x, p)); });
}

void *obfile_readfloat32(t_obfile *x, t_symbol *, kro_int ac, t_atom *av, t_atom *rv)
{
    return read_into_array(x, ac, av, 4, rv, [x](t_atom *a, const uint8_t *p) { atom_setfloat(a, host_value<float>(x, p)); });
}

void *obfile_readfloat64(t_obfile *x, t_symbol *, kro_int ac, t_atom *av, t_atom *rv)
{
    return read_into_array(x, ac, av, 8, rv,
                           [x](t_atom *a, const uint8_t *p) { atom_setfloat(a, float(host_value<double>(x, p))); });
}

void *obfile_readstring(t_obfile *x, t_symbol *, kro_int ac, t_atom *av, t_atom *rv)
{
    std::vector<uint8_t> bytes;
    kro_int n = read_values(x, ac > 0 ? av : nullptr, 1, &bytes);
    if (n > 0)
        atom_setsym(rv, gensym(std::string(reinterpret_cast<char *>(bytes.data()), size_t(n)).c_str()));
    return nullptr;
}

// The length of the line in text (n bytes) and of the break after it.
void find_break(const char *text, size_t n, size_t *line, size_t *consumed)
{
    *line = *consumed = n;
    for (size_t i = 0; i < n; i++) {
        if (text[i] == '\n' || text[i] == '\r') {
            *line = i;
            *consumed = i + 1 + (text[i] == '\r' && i + 1 < n && text[i + 1] == '\n');
            return;
        }
    }
}

void *obfile_readline(t_obfile *x, t_symbol *, kro_int ac, t_atom *av, t_atom *rv)
{
    t_atom max;
    atom_setlong(&max, ac > 0 && av ? atom_getlong(av) : kDefaultLine);
    std::vector<uint8_t> bytes;
    kro_int n = read_values(x, &max, 1, &bytes);
    if (n <= 0)
        return nullptr;
    size_t line = 0, consumed = 0;
    find_break(reinterpret_cast<char *>(bytes.data()), size_t(n), &line, &consumed);
    sysfile_setpos(x->fh, SYSFILE_POS_CURRENT, -t_filepos(size_t(n) - consumed));
    atom_setsym(rv, gensym(std::string(reinterpret_cast<char *>(bytes.data()), line).c_str()));
    return nullptr;
}

//==============================================================================
// Writing.

// Writes the bytes at the position: the count of whole values written.
void write_values(t_obfile *x, const std::vector<uint8_t> &bytes, kro_int width, t_atom *rv)
{
    t_ptr_size count = t_ptr_size(bytes.size());
    if (x->fh && count > 0)
        sysfile_write(x->fh, &count, bytes.data());
    else
        count = 0;
    atom_setlong(rv, kro_int(std::max<t_ptr_size>(count, 0) / width));
}

// Builds the bytes of every atom with put, then writes them.
template <typename Put>
void *write_atoms(t_obfile *x, kro_int ac, t_atom *av, kro_int width, t_atom *rv, Put put)
{
    std::vector<uint8_t> bytes;
    if (x->fh && ac > 0 && av) {
        try {
            bytes.resize(size_t(ac) * size_t(width));
        } catch (const std::bad_alloc &) {
            bytes.clear();
        }
        for (kro_int i = 0; i < ac && !bytes.empty(); i++)
            put(&av[i], bytes.data() + size_t(i) * size_t(width));
    }
    write_values(x, bytes, width, rv);
    return nullptr;
}

template <typename T>
void store_value(const t_obfile *x, T v, uint8_t *p)
{
    if (swaps(x))
        reverse_bytes<sizeof v>(&v);
    std::memcpy(p, &v, sizeof v);
}

void *obfile_writebytes(t_obfile *x, t_symbol *, kro_int ac, t_atom *av, t_atom *rv)
{
    return write_atoms(x, ac, av, 1, rv, [](const t_atom *a, uint8_t *p) { *p = uint8_t(atom_getlong(a)); });
}

void *obfile_writechars(t_obfile *x, t_symbol *, kro_int ac, t_atom *av, t_atom *rv)
{
    return write_atoms(x, ac, av, 1, rv, [](const t_atom *a, uint8_t *p) { *p = symchar2byte(a); });
}

void *obfile_writeint16(t_obfile *x, t_symbol *, kro_int ac, t_atom *av, t_atom *rv)
{
    return write_atoms(x, ac, av, 2, rv,
                       [x](const t_atom *a, uint8_t *p) { store_value(x, int16_t(atom_getlong(a)), p); });
}

void *obfile_writeint32(t_obfile *x, t_symbol *, kro_int ac, t_atom *av, t_atom *rv)
{
    return write_atoms(x, ac, av, 4, rv, [x](const t_atom *a, uint8_t *p) { store_value(x, int32_t(atom_getlong(a)), p); });
}

void *obfile_writefloat32(t_obfile *x, t_symbol *, kro_int ac, t_atom *av, t_atom *rv)
{
    return write_atoms(x, ac, av, 4, rv, [x](const t_atom *a, uint8_t *p) { store_value(x, float(atom_getfloat(a)), p); });
}

void *obfile_writefloat64(t_obfile *x, t_symbol *, kro_int ac, t_atom *av, t_atom *rv)
{
    return write_atoms(x, ac, av, 8, rv,
                       [x](const t_atom *a, uint8_t *p) { store_value(x, double(atom_getfloat(a)), p); });
}

// The text of the first atom when it is a symbol, else empty.
std::string first_text(kro_int ac, const t_atom *av)
{
    return ac > 0 && av && av[0].a_type == A_SYM && av[0].a_w.w_sym ? av[0].a_w.w_sym->s_name : "";
}

void *obfile_writestring(t_obfile *x, t_symbol *, kro_int ac, t_atom *av, t_atom *rv)
{
    std::string text = first_text(ac, av);
    write_values(x, std::vector<uint8_t>(text.begin(), text.end()), 1, rv);
    return nullptr;
}

const char *line_break(const t_obfile *x)
{
    if (x->linebreak == ps_dos)
        return s_lb_pc;
    if (x->linebreak == ps_mac)
        return s_lb_mac;
    return x->linebreak == ps_unix ? s_lb_unix : s_lb_native;
}

void *obfile_writeline(t_obfile *x, t_symbol *s, kro_int ac, t_atom *av, t_atom *rv)
{
    obfile_writestring(x, s, ac, av, rv);
    if (x->fh) {
        t_ptr_size n = t_ptr_size(std::strlen(line_break(x)));
        sysfile_write(x->fh, &n, line_break(x));
    }
    return nullptr;
}

//==============================================================================
// Attributes.

// One long value as an attribute's result.
kro_int give_long(kro_int *ac, t_atom **av, kro_int v)
{
    char alloc = 0;
    if (atom_alloc(ac, av, &alloc) != 0)
        return KRO_ERR_OUT_OF_MEMORY;
    atom_setlong(*av, v);
    return 0;
}

kro_int clamp_long(t_filepos v)
{
    return kro_int(std::clamp<t_filepos>(v, std::numeric_limits<kro_int>::min(), std::numeric_limits<kro_int>::max()));
}

kro_int obfile_getposition(t_obfile *x, t_object *, kro_int *ac, t_atom **av)
{
    t_filepos pos = 0;
    bool known = x->fh && sysfile_getpos(x->fh, &pos) == 0;
    return give_long(ac, av, known ? clamp_long(pos) : -1);
}

kro_int obfile_position(t_obfile *x, t_object *, kro_int ac, t_atom *av)
{
    if (x->fh && ac > 0 && av)
        sysfile_setpos(x->fh, SYSFILE_POS_START, atom_getlong(av));
    return 0;
}

kro_int obfile_geteof(t_obfile *x, t_object *, kro_int *ac, t_atom **av)
{
    t_filepos eof = 0;
    bool known = x->fh && sysfile_geteof(x->fh, &eof) == 0;
    return give_long(ac, av, known ? clamp_long(eof) : -1);
}

kro_int obfile_eof(t_obfile *x, t_object *, kro_int ac, t_atom *av)
{
    if (x->fh && ac > 0 && av && atom_getlong(av) >= 0)
        sysfile_seteof(x->fh, atom_getlong(av));
    return 0;
}

kro_int obfile_getfoldername(t_obfile *x, t_object *, kro_int *ac, t_atom **av)
{
    char name[KRO_PATH_MAX] = "";
    path_topotentialname(x->path, "", name, 0);
    char alloc = 0;
    if (atom_alloc(ac, av, &alloc) != 0)
        return KRO_ERR_OUT_OF_MEMORY;
    atom_setsym(*av, gensym(name));
    return 0;
}

// The symbol of the first atom when it is one of the allowed ones, else the
// fallback.
t_symbol *one_of(kro_int ac, t_atom *av, std::initializer_list<t_symbol *> allowed, t_symbol *fallback)
{
    t_symbol *s = ac > 0 && av ? atom_getsym(av) : nullptr;
    return s && std::find(allowed.begin(), allowed.end(), s) != allowed.end() ? s : fallback;
}

kro_int obfile_access(t_obfile *x, t_object *, kro_int ac, t_atom *av)
{
    x->access = one_of(ac, av, {ps_write, ps_readwrite}, ps_read);
    return 0;
}

kro_int obfile_byteorder(t_obfile *x, t_object *, kro_int ac, t_atom *av)
{
    x->byteorder = one_of(ac, av, {ps_big, ps_little}, ps_native);
    return 0;
}

kro_int obfile_linebreak(t_obfile *x, t_object *, kro_int ac, t_atom *av)
{
    x->linebreak = one_of(ac, av, {ps_dos, ps_mac, ps_unix}, ps_native);
    return 0;
}

#define OFF(field) kro_int(offsetof(t_obfile, field))

//==============================================================================
// The class.

void *obfile_new(t_symbol *, kro_int ac, t_atom *av)
{
    auto *x = static_cast<t_obfile *>(object_alloc(_obfile_class));
    if (!x)
        return nullptr;
    t_symbol *empty = _common_symbols->s_empty;
    x->filename = ac > 0 && av[0].a_type == A_SYM ? av[0].a_w.w_sym : empty;
    x->access = ac > 1 && av[1].a_type == A_SYM ? av[1].a_w.w_sym : ps_read;  // kept as given
    x->path = 0;
    x->typecount = 0;
    for (kro_int i = 2; i < ac && x->typecount < kMaxTypes; i++)  // types past 128 are ignored
        if (av[i].a_type == A_SYM)
            x->types[x->typecount++] = av[i].a_w.w_sym;
    x->filetype = x->typecount > 0 ? x->types[0] : empty;
    x->byteorder = ps_native;
    x->linebreak = ps_native;
    x->isopen = 0;
    x->fh = nullptr;
    obfile_open(x);
    return x;
}

void obfile_free(t_obfile *x) { obfile_close(x); }

struct MethodRow {
    const char *name;
    method fn;
    int type;
};

const MethodRow kMethods[] = {
    {"open", as_method(obfile_open_message), A_GIMME},
    {"close", as_method(obfile_close), A_NOTHING},
    {"writebytes", as_method(obfile_writebytes), A_GIMMEBACK},
    {"readbytes", as_method(obfile_readbytes), A_GIMMEBACK},
    {"writechars", as_method(obfile_writechars), A_GIMMEBACK},
    {"readchars", as_method(obfile_readchars), A_GIMMEBACK},
    {"writestring", as_method(obfile_writestring), A_GIMMEBACK},
    {"readstring", as_method(obfile_readstring), A_GIMMEBACK},
    {"writeint16", as_method(obfile_writeint16), A_GIMMEBACK},
    {"readint16", as_method(obfile_readint16), A_GIMMEBACK},
    {"writeint32", as_method(obfile_writeint32), A_GIMMEBACK},
    {"readint32", as_method(obfile_readint32), A_GIMMEBACK},
    {"writefloat32", as_method(obfile_writefloat32), A_GIMMEBACK},
    {"readfloat32", as_method(obfile_readfloat32), A_GIMMEBACK},
    {"writefloat64", as_method(obfile_writefloat64), A_GIMMEBACK},
    {"readfloat64", as_method(obfile_readfloat64), A_GIMMEBACK},
    {"writeline", as_method(obfile_writeline), A_GIMMEBACK},
    {"readline", as_method(obfile_readline), A_GIMMEBACK},
};

void add_attributes(t_class *c)
{
    t_symbol *sym = _common_symbols->s_symbol, *lng = _common_symbols->s_long;
    class_addattr(c, attr_offset_new("filename", sym, 0, nullptr, nullptr, OFF(filename)));
    class_addattr(c, attr_offset_new("foldername", sym, ATTR_FLAG_NOSET, as_method(obfile_getfoldername), nullptr,
                                     OFF(filename)));
    class_addattr(c, attr_offset_new("position", lng, 0, as_method(obfile_getposition), as_method(obfile_position),
                                     OFF(isopen)));
    class_addattr(c, attr_offset_new("eof", lng, 0, as_method(obfile_geteof), as_method(obfile_eof), OFF(isopen)));
    class_addattr(c, attr_offset_new("isopen", lng, ATTR_FLAG_NOSET, nullptr, nullptr, OFF(isopen)));
    class_addattr(c, attr_offset_new("access", sym, 0, nullptr, as_method(obfile_access), OFF(access)));
    class_addattr(c, attr_offset_new("byteorder", sym, 0, nullptr, as_method(obfile_byteorder), OFF(byteorder)));
    class_addattr(c, attr_offset_new("linebreak", sym, 0, nullptr, as_method(obfile_linebreak), OFF(linebreak)));
    class_addattr(c, attr_offset_new("filetype", sym, 0, nullptr, nullptr, OFF(filetype)));
    class_addattr(c, attr_offset_array_new("typelist", sym, kMaxTypes, 0, nullptr, nullptr, OFF(typecount),
                                           OFF(types)));
}

void make_symbols()
{
    ps_native = gensym("native");
    ps_big = gensym("big");
    ps_little = gensym("little");
    ps_mac = gensym("mac");
    ps_dos = gensym("dos");
    ps_unix = gensym("unix");
    ps_read = gensym("read");
    ps_write = gensym("write");
    ps_readwrite = gensym("readwrite");
    symcharmap[0] = _common_symbols->s_empty;
    for (int i = 1; i < 256; i++) {
        const char text[2] = {char(i), 0};
        symcharmap[i] = gensym(text);
    }
}

}  // namespace

float swapf32(float f)
{
    reverse_bytes<sizeof f>(&f);
    return f;
}

double swapf64(double d)
{
    reverse_bytes<sizeof d>(&d);
    return d;
}

void obfile_init(void)
{
    if (_obfile_class)
        return;
    make_symbols();
    t_class *c = class_new("obfile", as_method(obfile_new), as_method(obfile_free), kro_int(sizeof(t_obfile)), nullptr,
                           A_GIMME, 0);
    if (!c)
        return;
    class_obexoffset_set(c, OFF(obex));
    add_attributes(c);
    for (const MethodRow &m : kMethods) {
        if (m.type == A_NOTHING)
            class_addmethod(c, m.fn, m.name, 0);
        else
            class_addmethod(c, m.fn, m.name, m.type, 0);
    }
    class_register(_common_symbols->s_nobox, c);
    _obfile_class = c;
}
