// cordindex.cpp - each patcher's cords by box (see cordindex.h).
//
// Each box has the linked cords that start or end at it, each with the
// number of its linking, sorted by that number; the first two stand inside
// the box's entry (most boxes have one or two cords), more in an array of
// their own. A cord is found through its ends, which it never changes (a
// pending cord only gains its destination): no record per cord. Removal
// searches a box's entry from its newest end, where the cords of a box being
// taken apart (freed newest first) are found at once.
#include "patcher/cordindex.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace {

// A cord listed under a box and the number of its linking in the patcher.
struct Listed {
    t_jpatchline *cord;    // not owned
    unsigned long serial;  // order of linking within the patcher
};

// The cords listed under one box, oldest first. Up to kInline stand in the
// entry itself, more in an array the list owns.
class CordList {
public:
    CordList() = default;
    ~CordList()
    {
        if (cap_ > kInline)
            delete[] heap_;
    }
    CordList(const CordList &) = delete;
    CordList &operator=(const CordList &) = delete;

    size_t size() const { return n_; }
    bool empty() const { return n_ == 0; }
    const Listed *begin() const { return cap_ > kInline ? heap_ : inline_; }
    const Listed *end() const { return begin() + n_; }
    // The index of c, searched from the newest end, or size() when absent.
    size_t find(const t_jpatchline *c) const
    {
        for (size_t i = n_; i-- > 0;)
            if (begin()[i].cord == c)
                return i;
        return n_;
    }

    // Puts c at the place its serial gives.
    void insert(t_jpatchline *c, unsigned long serial)
    {
        if (n_ == cap_)
            grow();
        Listed *v = items();
        size_t at = n_;
        while (at > 0 && v[at - 1].serial > serial)  // mostly the newest: at the end
            at--;
        std::memmove(v + at + 1, v + at, (n_ - at) * sizeof *v);
        v[at] = Listed{c, serial};
        n_++;
    }
    // Takes out the entry at index at (0 .. size() - 1).
    void erase(size_t at)
    {
        Listed *v = items();
        std::memmove(v + at, v + at + 1, (n_ - at - 1) * sizeof *v);
        n_--;
    }

private:
    static constexpr uint32_t kInline = 2;

    Listed *items() { return cap_ > kInline ? heap_ : inline_; }
    void grow()
    {
        auto *bigger = new Listed[size_t(cap_) * 2];
        std::memcpy(bigger, items(), n_ * sizeof *bigger);
        if (cap_ > kInline)
            delete[] heap_;
        heap_ = bigger;
        cap_ *= 2;
    }

    union {
        Listed inline_[kInline];  // while cap_ is kInline
        Listed *heap_;            // owned, once cap_ is larger
    };
    uint32_t n_ = 0;          // cords listed
    uint32_t cap_ = kInline;  // room
};

// The boxes a linked cord is listed under: its source, and its destination
// when that is another box and known (null otherwise).
struct Ends {
    const t_jbox *box1;
    const t_jbox *box2;
};

struct PatcherCords {
    std::unordered_map<const t_jbox *, CordList> byBox;  // non-empty entries only
    std::unordered_map<const t_jpatchline *, Ends> linked;  // every listed cord: whether a cord is listed is one look
    unsigned long nextSerial = 0;
};

std::unordered_map<const t_jpatcher *, PatcherCords> s_index;  // main thread

}  // namespace

// p's index, or null when it has none.
static PatcherCords *index_of(t_jpatcher *p)
{
    auto index = s_index.find(p);
    return index == s_index.end() ? nullptr : &index->second;
}

// b's entry in pc, or null when no cord is listed under b.
static CordList *entry_of(PatcherCords *pc, const t_jbox *b)
{
    if (!pc || !b)
        return nullptr;
    auto entry = pc->byBox.find(b);
    return entry == pc->byBox.end() ? nullptr : &entry->second;
}

static void list_under(PatcherCords &pc, const t_jbox *b, t_jpatchline *l, unsigned long serial)
{
    if (b)
        pc.byBox[b].insert(l, serial);
}

static void unlist_under(PatcherCords &pc, const t_jbox *b, const t_jpatchline *l)
{
    CordList *v = entry_of(&pc, b);
    if (!v)
        return;
    size_t at = v->find(l);
    if (at < v->size())
        v->erase(at);
    if (v->empty())
        pc.byBox.erase(b);
}

// The second end a cord is listed under: none when both ends are one box.
static const t_jbox *other_end(const t_jpatchline *l) { return l->box2 == l->box1 ? nullptr : l->box2; }

// Whether l is listed under b in pc (l is not read).
static bool listed(PatcherCords *pc, const t_jbox *b, const t_jpatchline *l)
{
    if (!pc || !b)
        return false;
    auto at = pc->linked.find(l);
    return at != pc->linked.end() && (at->second.box1 == b || at->second.box2 == b);
}

void cordindex_add(t_jpatcher *p, t_jpatchline *l)
{
    if (!p || !l)
        return;
    PatcherCords &pc = s_index[p];
    if (pc.linked.count(l))
        return;
    unsigned long serial = pc.nextSerial++;
    list_under(pc, l->box1, l, serial);
    list_under(pc, other_end(l), l, serial);
    pc.linked[l] = Ends{l->box1, other_end(l)};
}

void cordindex_update(t_jpatcher *p, t_jpatchline *l)
{
    PatcherCords *pc = index_of(p);
    if (!pc || !l)
        return;
    auto linked = pc->linked.find(l);
    if (linked == pc->linked.end() || !other_end(l) || linked->second.box2 == other_end(l))
        return;  // not linked, or listed under its ends already
    CordList *from = entry_of(pc, l->box1);
    size_t at = from ? from->find(l) : 0;
    if (!from || at == from->size())
        return;
    list_under(*pc, other_end(l), l, from->begin()[at].serial);
    linked->second.box2 = other_end(l);
}

void cordindex_remove(t_jpatcher *p, t_jpatchline *l)
{
    PatcherCords *pc = index_of(p);
    if (!pc || !l)
        return;
    unlist_under(*pc, l->box1, l);
    unlist_under(*pc, other_end(l), l);
    pc->linked.erase(l);
}

void cordindex_forget(t_jpatcher *p) { s_index.erase(p); }

std::vector<t_jpatchline *> cordindex_at(t_jpatcher *p, const t_jbox *b)
{
    std::vector<t_jpatchline *> out;
    if (const CordList *v = entry_of(index_of(p), b)) {
        out.reserve(v->size());
        for (size_t i = v->size(); i-- > 0;)
            out.push_back(v->begin()[i].cord);
    }
    return out;
}

bool cordindex_has(t_jpatcher *p, const t_jbox *b, const t_jpatchline *l)
{
    return listed(index_of(p), b, l);
}

t_jpatchline *cordindex_find(t_jpatcher *p, const t_jbox *box1, kro_int outlet, const t_jbox *box2,
                             kro_int inlet)
{
    const CordList *v = box2 ? entry_of(index_of(p), box1) : nullptr;
    for (size_t i = v ? v->size() : 0; i-- > 0;) {  // newest first, as the list is walked
        t_jpatchline *l = v->begin()[i].cord;
        if (l->box1 == box1 && l->outletnum == outlet && l->box2 == box2 && l->inletnum == inlet)
            return l;
    }
    return nullptr;
}
