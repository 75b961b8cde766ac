// document_fixture.h - canvases of patchers made from document text: object
// boxes in a grid joined by cords, read like a file and shown in a view.
#pragma once

#include <string>

#include "canvas_fixture.h"
#include "kro/dictionary.h"
#include "kro/json.h"
#include "obex/json_internal.h"

namespace kro_test {

// The text of a document of cols x rows "t b" boxes (w x h at a pitch of
// px x py from (20, 20)) and a cord from each box to the box below it,
// cords at most (0: every one).
inline std::string grid_document(int cols, int rows, double w, double h, double px, double py, int cords = 0)
{
    std::string boxes, lines;
    for (int r = 0; r < rows; r++)
        for (int c = 0; c < cols; c++) {
            const int id = r * cols + c + 1;
            if (!boxes.empty())
                boxes += ",";
            boxes += "{\"box\":{\"id\":\"obj-" + std::to_string(id) +
                     "\",\"kroclass\":\"newobj\",\"text\":\"t b\",\"numinlets\":1,\"numoutlets\":1,"
                     "\"patching_rect\":[" +
                     std::to_string(20 + c * px) + "," + std::to_string(20 + r * py) + "," + std::to_string(w) + "," +
                     std::to_string(h) + "]}}";
        }
    int made = 0;
    for (int id = 1; id + cols <= cols * rows && (cords == 0 || made < cords); id++, made++) {
        if (!lines.empty())
            lines += ",";
        lines += "{\"patchline\":{\"source\":[\"obj-" + std::to_string(id) + "\",0],\"destination\":[\"obj-" +
                 std::to_string(id + cols) + "\",0]}}";
    }
    return "{\"patcher\":{\"fileversion\":1,\"boxes\":[" + boxes + "],\"lines\":[" + lines + "]}}";
}

// A patcher read from a document text (caller frees), or null.
inline t_jpatcher *patcher_from_document(const std::string &text)
{
    t_jsonreader *r = jsonreader_new();
    t_atom result;
    atom_setobj(&result, nullptr);
    const kro_int err = jsonreader_parse(r, text.c_str(), &result);
    jsonreader_free(r);
    if (err != 0)
        return nullptr;
    auto *d = reinterpret_cast<t_dictionary *>(result.a_w.w_obj);
    t_object *pd = nullptr;
    t_jpatcher *p = nullptr;
    if (dictionary_getdictionary(d, gensym("patcher"), &pd) == 0) {
        t_atom a = obj(pd);
        p = static_cast<t_jpatcher *>(object_new_typed(_common_symbols->s_nobox, _common_symbols->s_jpatcher, 1, &a));
    }
    object_free(d);
    return p;
}

class DocumentTest : public CanvasTest {
protected:
    // Replaces the fixture's empty patcher by one read from text.
    void load(const std::string &text)
    {
        object_free(patcher);
        patcher = patcher_from_document(text);
        ASSERT_NE(patcher, nullptr);
    }
    t_object *box_by_id(const char *id)
    {
        for (t_object *b = jpatcher_get_firstobject(&patcher->p_ob); b; b = jbox_get_nextobject(b))
            if (reinterpret_cast<t_jbox *>(b)->id == gensym(id))
                return b;
        return nullptr;
    }
    int cord_paints() const
    {
        int n = 0;
        for (PatchlineComponent *c : canvas()->getPatchlineComponents())
            n += c->getPaintCount();
        return n;
    }
};

}  // namespace kro_test
