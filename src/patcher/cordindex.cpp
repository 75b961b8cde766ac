// cordindex.cpp - each patcher's cords by box (see cordindex.h).
//
// Each linked cord has a record: the ends it is listed under and the number
// of its linking; each box has its cords sorted by that number. Removal
// searches a box's entry from its newest end, where the cords of a box being
// taken apart (freed newest first) are found at once.
#include "patcher/cordindex.h"

#include <algorithm>
#include <unordered_map>

namespace {

struct CordRecord {
    const t_jbox *box1;  // the ends the cord is listed under; not owned
    const t_jbox *box2;
    unsigned long serial;  // order of linking within the patcher
};

struct PatcherCords {
    std::unordered_map<const t_jpatchline *, CordRecord> cords;      // every linked cord
    std::unordered_map<const t_jbox *, std::vector<t_jpatchline *>> byBox;  // oldest first; not owned
    unsigned long nextSerial = 0;
};

std::unordered_map<const t_jpatcher *, PatcherCords> s_index;  // main thread

}  // namespace

// Puts l into b's entry at the place its serial gives.
static void list_under(PatcherCords &pc, const t_jbox *b, t_jpatchline *l, unsigned long serial)
{
    if (!b)
        return;
    std::vector<t_jpatchline *> &v = pc.byBox[b];
    auto later = [&pc](unsigned long s, const t_jpatchline *c) { return s < pc.cords.at(c).serial; };
    v.insert(std::upper_bound(v.begin(), v.end(), serial, later), l);
}

static void unlist_under(PatcherCords &pc, const t_jbox *b, const t_jpatchline *l)
{
    auto entry = pc.byBox.find(b);
    if (!b || entry == pc.byBox.end())
        return;
    std::vector<t_jpatchline *> &v = entry->second;
    auto at = std::find(v.rbegin(), v.rend(), l);
    if (at != v.rend())
        v.erase(std::next(at).base());
    if (v.empty())
        pc.byBox.erase(entry);
}

// The linked cord's record in p's index, or null (with pc unset) when l is
// not linked there.
static CordRecord *record_of(t_jpatcher *p, const t_jpatchline *l, PatcherCords **pc)
{
    auto index = s_index.find(p);
    if (!l || index == s_index.end())
        return nullptr;
    auto found = index->second.cords.find(l);
    if (found == index->second.cords.end())
        return nullptr;
    *pc = &index->second;
    return &found->second;
}

// The second end a cord is listed under: none when both ends are one box.
static const t_jbox *other_end(const t_jpatchline *l) { return l->box2 == l->box1 ? nullptr : l->box2; }

void cordindex_add(t_jpatcher *p, t_jpatchline *l)
{
    if (!p || !l)
        return;
    PatcherCords &pc = s_index[p];
    if (pc.cords.count(l))
        return;
    CordRecord rec{l->box1, other_end(l), pc.nextSerial++};
    pc.cords.emplace(l, rec);
    list_under(pc, rec.box1, l, rec.serial);
    list_under(pc, rec.box2, l, rec.serial);
}

void cordindex_update(t_jpatcher *p, t_jpatchline *l)
{
    PatcherCords *pc = nullptr;
    CordRecord *rec = record_of(p, l, &pc);
    if (!rec || (rec->box1 == l->box1 && rec->box2 == other_end(l)))
        return;
    unlist_under(*pc, rec->box1, l);
    unlist_under(*pc, rec->box2, l);
    rec->box1 = l->box1;
    rec->box2 = other_end(l);
    list_under(*pc, rec->box1, l, rec->serial);
    list_under(*pc, rec->box2, l, rec->serial);
}

void cordindex_remove(t_jpatcher *p, t_jpatchline *l)
{
    PatcherCords *pc = nullptr;
    CordRecord *rec = record_of(p, l, &pc);
    if (!rec)
        return;
    unlist_under(*pc, rec->box1, l);
    unlist_under(*pc, rec->box2, l);
    pc->cords.erase(l);
}

void cordindex_forget(t_jpatcher *p) { s_index.erase(p); }

std::vector<t_jpatchline *> cordindex_at(t_jpatcher *p, const t_jbox *b)
{
    auto index = s_index.find(p);
    if (!b || index == s_index.end())
        return {};
    auto entry = index->second.byBox.find(b);
    if (entry == index->second.byBox.end())
        return {};
    return std::vector<t_jpatchline *>(entry->second.rbegin(), entry->second.rend());
}

bool cordindex_has(t_jpatcher *p, const t_jpatchline *l)
{
    PatcherCords *pc = nullptr;
    return record_of(p, l, &pc) != nullptr;
}

t_jpatchline *cordindex_find(t_jpatcher *p, const t_jbox *box1, kro_int outlet, const t_jbox *box2,
                             kro_int inlet)
{
    auto index = s_index.find(p);
    if (!box1 || !box2 || index == s_index.end())
        return nullptr;
    auto entry = index->second.byBox.find(box1);
    if (entry == index->second.byBox.end())
        return nullptr;
    const std::vector<t_jpatchline *> &v = entry->second;
    for (auto it = v.rbegin(); it != v.rend(); ++it) {  // newest first, as the list is walked
        const t_jpatchline *l = *it;
        if (l->box1 == box1 && l->outletnum == outlet && l->box2 == box2 && l->inletnum == inlet)
            return *it;
    }
    return nullptr;
}
