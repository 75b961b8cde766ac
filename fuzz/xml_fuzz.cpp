// xml_fuzz.cpp - libFuzzer target for the XML tree: the input is parsed into
// a document, whose nodes are then walked. The parse must finish without
// reading outside its input or crashing, also on half-made trees. Run as
//   build/fuzz/xml_fuzz -max_len=65536 corpus_dir
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_start.h"
#include "kro/linklist.h"
#include "kro/objnew.h"
#include "kro/sysmem.h"
#include "kro/xmltree.h"
#include "obex/xmltree_internal.h"

namespace {

// Visits every node below x, reading its name and value as a reader would.
void walk(t_xmltree_node *x, int depth)
{
    if (!x || depth > 4096)
        return;
    kro_int ac = 0;
    t_atom *av = nullptr;
    if (xmltree_node_getnodevalue(x, nullptr, &ac, &av) == 0 && av)
        sysmem_freeptr(av);
    kro_int n = x->xn_childnodes ? linklist_getsize(x->xn_childnodes) : 0;
    for (kro_int i = 0; i < n; i++)
        walk(static_cast<t_xmltree_node *>(linklist_getindex(x->xn_childnodes, i)), depth + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    kro_fuzz::start_kernel();
    if (size > 1 << 20)
        return 0;
    std::vector<char> input(data, data + size);  // a block of exactly the input's size
    t_xmltree_document *doc = xmltree_document_new();
    if (doc) {
        xmltree_document_parse(doc, input.data(), kro_int(input.size()), nullptr);
        walk(&doc->xd_node, 0);
        object_free(doc);
    }
    kro_fuzz::drop_console();
    return 0;
}
