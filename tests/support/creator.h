// creator.h - a stand-in object creator for the span of one test, in the
// programs of the rooms below the one that makes the real one: the calls
// that make objects by name send the constructor through whatever object is
// the creator, and a program without one makes nothing.
#pragma once

#include <optional>

#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/dispatch.h"
#include "kro/obex.h"
#include "kro/objnew.h"

namespace kro_test {

class StandInCreator {
public:
    StandInCreator()
    {
        static t_class *c = nullptr;
        if (!c) {
            c = class_new("kro_test_standin_creator", nullptr, nullptr, sizeof(t_object), nullptr, 0);
            class_register(_common_symbols->s_nobox, c);
        }
        creator_ = static_cast<t_object *>(object_alloc(c));
        saved_ = g_kro_qnewobj;
        g_kro_qnewobj = creator_;
    }
    ~StandInCreator()
    {
        g_kro_qnewobj = saved_;
        object_free(creator_);
    }
    StandInCreator(const StandInCreator &) = delete;
    StandInCreator &operator=(const StandInCreator &) = delete;

private:
    t_object *creator_;  // owned
    t_object *saved_;    // the creator before, put back at the end
};

// The program's own object creator where it has one (from the objects room
// up); a StandInCreator for the span of one test where it has none. A
// fixture shared by programs of both kinds holds one as its first member.
class CreatorOrStandIn {
public:
    CreatorOrStandIn()
    {
        if (!g_kro_qnewobj)
            standin_.emplace();
    }

private:
    std::optional<StandInCreator> standin_;  // engaged only without a creator of the program's own
};

}  // namespace kro_test
