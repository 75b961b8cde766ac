// json_fuzz.cpp - libFuzzer target for the JSON reader and writer.
//
// The input is checked without building (jsonreader_check_len), which must
// agree with the parse on whether it reads and whether it is an object. It is
// parsed; what it gives (a dictionary or an atom array) is written as JSON, that text parsed again and written again: every step must
// finish without reading outside its input or crashing, the writer's text
// must parse, and the second text must equal the first (a round trip is
// stable). Run as
//   build/fuzz/json_fuzz -max_len=65536 corpus_dir
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_start.h"
#include "kro/atom.h"
#include "kro/class.h"
#include "kro/json.h"
#include "kro/objnew.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "obex/jsonreader_internal.h"
#include "obex/json_internal.h"

namespace {

// Checks text without building: -1 when it does not read, else 1 for a
// JSON object and 0 for any other value.
int checked(const char *text, size_t size)
{
    t_jsonreader *r = jsonreader_new();
    bool object = false;
    kro_int err = r ? jsonreader_check_len(r, text, kro_int(size), &object) : -1;
    if (r)
        object_free(r);
    return err == 0 ? (object ? 1 : 0) : -1;
}

// Parses text: the top-level object (caller frees), or null; *read (may be
// null) says whether the text read.
t_object *parse(const char *text, size_t size, bool *read = nullptr)
{
    t_jsonreader *r = jsonreader_new();
    t_atom result;
    atom_setobj(&result, nullptr);
    kro_int err = r ? jsonreader_parse_len(r, text, kro_int(size), &result) : -1;
    if (r)
        object_free(r);
    if (read)
        *read = err == 0;
    return err == 0 && result.a_type == A_OBJ ? static_cast<t_object *>(atom_getobj(&result)) : nullptr;
}

// The JSON text of a parsed value; empty when the writer fails.
std::string written(t_object *value)
{
    t_jsonwriter *w = jsonwriter_new();
    std::string out;
    t_atom a;
    atom_setobj(&a, value);
    t_handle h = nullptr;
    if (w && jsonwriter_writeatom(w, &a) == 0 && jsonwriter_getoutput(w, &h) == 0 && h)
        out.assign(*h, size_t(sysmem_handlesize(h)));
    if (w)
        jsonwriter_free(w);
    while (!out.empty() && out.back() == 0)
        out.pop_back();
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    kro_fuzz::start_kernel();
    if (size > 1 << 20)
        return 0;
    // The input in a block of exactly its size, so any read past it is seen.
    std::vector<char> input(data, data + size);
    bool read = false;
    t_object *first = parse(input.data(), input.size(), &read);
    const int kind = !read ? -1 : first && object_classname(first) == gensym("dictionary") ? 1 : 0;
    if (checked(input.data(), input.size()) != kind)
        __builtin_trap();  // the check and the parse disagree
    if (first) {
        const std::string text = written(first);
        t_object *second = text.empty() ? nullptr : parse(text.data(), text.size());
        if (!text.empty() && !second)
            __builtin_trap();  // the writer's own text does not parse
        if (second && written(second) != text)
            __builtin_trap();  // a round trip is not stable
        if (second)
            object_free(second);
        object_free(first);
    }
    kro_fuzz::drop_console();
    return 0;
}
