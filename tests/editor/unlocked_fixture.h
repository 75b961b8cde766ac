// unlocked_fixture.h - canvases of unlocked patchers read from document
// text, with an editing controller, for the tests of drops, search and text
// editing.
#pragma once

#include <string>

#include "document_fixture.h"
#include "kro/jpatchercontroller.h"
#include "kro/jundo.h"
#include "kro/localize.h"
#include "kro/path.h"
#include "support/kernel_env.h"
#include "patcher/jpatchercontroller_internal.h"
#include "patcher/jundo_internal.h"
#include "patcher/localize_internal.h"

namespace kro_test {

// A box entry of a document: an object box with that text at (x, y).
inline std::string object_box(const char *id, const std::string &text, int x, int y, const std::string &more = "")
{
    return "{\"box\":{\"id\":\"" + std::string(id) + "\",\"kroclass\":\"newobj\",\"text\":\"" + text +
           "\",\"patching_rect\":[" + std::to_string(x) + "," + std::to_string(y) + ",60,22]" + more + "}}";
}

inline std::string document_of(const std::string &boxes)
{
    return "{\"patcher\":{\"fileversion\":1,\"boxes\":[" + boxes + "],\"lines\":[]}}";
}

class UnlockedTest : public DocumentTest {
protected:
    void SetUp() override
    {
        DocumentTest::SetUp();
        jpatchercontroller_initclass();
        jundo_initclass();
        int16_t folder = 0;
        char name[KRO_PATH_MAX] = "";
        if (path_frompathname(kro_fixture_path("../../interfaces").c_str(), &folder, name) == 0)
            localize_interface_fromfile("kroelements.json", folder);
    }
    // Reads the document and shows it in a view, both unlocked unless asked.
    void open(const std::string &text, bool locked = false)
    {
        load(text);
        if (!patcher->controller)
            patcher->controller = static_cast<t_object *>(
                object_new(_common_symbols->s_nobox, gensym("jpatchercontroller"), patcher));
        jpatcher_set_locked(&patcher->p_ob, locked ? 1 : 0);
        make_view(600, 400);
        // The player's views keep the lock they were made with: reach the field.
        reinterpret_cast<t_patcherview *>(view)->locked = locked ? 1 : 0;
    }
    t_jpatchercontroller *controller() const { return reinterpret_cast<t_jpatchercontroller *>(patcher->controller); }
    std::string undoname() const
    {
        const char *name = controller() ? jundo_topname(controller()->undo, 0) : nullptr;
        return name ? name : "<none>";
    }
    // The text of a box's text field.
    static std::string box_text(t_object *box)
    {
        const char *text = nullptr;
        uint32_t size = 0;
        object_method(jbox_get_textfield(box), gensym("gettextptr"), &text, &size);
        return text ? std::string(text) : std::string();
    }
    // The newest box of the patcher (the last in its list).
    t_object *last_box() const
    {
        t_object *last = nullptr;
        for (t_object *b = jpatcher_get_firstobject(&patcher->p_ob); b; b = jbox_get_nextobject(b))
            last = b;
        return last;
    }
    int box_count() const
    {
        int n = 0;
        for (t_object *b = jpatcher_get_firstobject(&patcher->p_ob); b; b = jbox_get_nextobject(b))
            n++;
        return n;
    }
};

}  // namespace kro_test
