// cordindex.cpp - each patcher's cords by box (see cordindex.h).
//
// Each linked cord has a record: the ends it is listed under and the number
// of its linking; each box has its cords sorted by that number, the first two
// inside its entry (most boxes have one or two cords), more in an array of
// their own. Removal searches a box's entry from its newest end, where the
// cords of a box being taken apart (freed newest first) are found at once.
#include "patcher/cordindex.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <unordered_map>

namespace {

struct CordRecord {
    const t_jbox *box1;  // the ends the cord is listed under; not owned
    const t_jbox *box2;
    unsigned long serial;  // order of linking within the patcher
};

// The cords listed under one box, oldest first; not owned. Up to kInline
// stand in the entry itself, more in an array the list owns.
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
    t_jpatchline *const *begin() const { return cap_ > kInline ? heap_ : inline_; }
    t_jpatchline *const *end() const { return begin() + n_; }

    // Puts l at index at (0 .. size()).
    void insert(size_t at, t_jpatchline *l)
    {
        if (n_ == cap_)
            grow();
        t_jpatchline **v = items();
        std::memmove(v + at + 1, v + at, (n_ - at) * sizeof *v);
        v[at] = l;
        n_++;
    }
    // Takes out the cord at index at (0 .. size() - 1).
    void erase(size_t at)
    {
        t_jpatchline **v = items();
        std::memmove(v + at, v + at + 1, (n_ - at - 1) * sizeof *v);
        n_--;
    }

private:
    static constexpr uint32_t kInline = 2;

    t_jpatchline **items() { return cap_ > kInline ? heap_ : inline_; }
    void grow()
    {
        auto *bigger = new t_jpatchline *[size_t(cap_) * 2];
        std::memcpy(bigger, items(), n_ * sizeof *bigger);
        if (cap_ > kInline)
            delete[] heap_;
        heap_ = bigger;
        cap_ *= 2;
    }

    union {
        t_jpatchline *inline_[kInline];  // while cap_ is kInline
        t_jpatchline **heap_;            // owned, once cap_ is larger
    };
    uint32_t n_ = 0;         // cords listed
    uint32_t cap_ = kInline; // room
};

struct PatcherCords {
    std::unordered_map<const t_jpatchline *, CordRecord> cords;  // every linked cord
    std::unordered_map<const t_jbox *, CordList> byBox;          // non-empty entries only
    unsigned long nextSerial = 0;
};

std::unordered_map<const t_jpatcher *, PatcherCords> s_index;  // main thread

}  // namespace

// Puts l into b's entry at the place its serial gives.
static void list_under(PatcherCords &pc, const t_jbox *b, t_jpatchline *l, unsigned long serial)
{
    if (!b)
        return;
    CordList &v = pc.byBox[b];
    auto later = [&pc](unsigned long s, const t_jpatchline *c) { return s < pc.cords.at(c).serial; };
    v.insert(size_t(std::upper_bound(v.begin(), v.end(), serial, later) - v.begin()), l);
}

static void unlist_under(PatcherCords &pc, const t_jbox *b, const t_jpatchline *l)
{
    auto entry = pc.byBox.find(b);
    if (!b || entry == pc.byBox.end())
        return;
    CordList &v = entry->second;
    for (size_t i = v.size(); i-- > 0;) {
        if (v.begin()[i] == l) {
            v.erase(i);
            break;
        }
    }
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
    const CordList &v = entry->second;
    return std::vector<t_jpatchline *>(std::make_reverse_iterator(v.end()), std::make_reverse_iterator(v.begin()));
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
    const CordList &v = entry->second;
    for (size_t i = v.size(); i-- > 0;) {  // newest first, as the list is walked
        t_jpatchline *l = v.begin()[i];
        if (l->box1 == box1 && l->outletnum == outlet && l->box2 == box2 && l->inletnum == inlet)
            return l;
    }
    return nullptr;
}
