// finder.cpp - the class finder: class names filed by category.
//
// Invariant: the categories, and the classes of each, stay sorted by name
// without regard to case; an insertion goes before the first name that sorts
// after it, so equal names keep their order of arrival. Entries are never
// removed. Main thread.
#include "kro/finder.h"

#include <strings.h>

#include <algorithm>
#include <vector>

#include "kro/console.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "files/finder_internal.h"

namespace {

// One category.
struct Category {
    t_symbol *name;                  // the category's name
    std::vector<t_symbol *> classes; // its class names, sorted
};

std::vector<Category> *s_finder_categories = nullptr;  // made by the first "oblist"; never freed

bool sorts_after(t_symbol *a, t_symbol *b) { return strcasecmp(a->s_name, b->s_name) > 0; }

// Inserts name into the sorted names, after any equal ones.
template <typename T, typename Name>
typename std::vector<T>::iterator insert_sorted(std::vector<T> &list, T item, Name name_of)
{
    auto at = std::find_if(list.begin(), list.end(), [&](const T &e) { return sorts_after(name_of(e), name_of(item)); });
    return list.insert(at, std::move(item));
}

// A new array of the names (caller frees), or null when there are none.
t_symbol **array_of(const std::vector<t_symbol *> &names, kro_int *count)
{
    *count = 0;
    if (names.empty())
        return nullptr;
    auto **out = static_cast<t_symbol **>(sysmem_newptr(kro_int(names.size() * sizeof(t_symbol *))));
    if (!out)
        return nullptr;
    std::copy(names.begin(), names.end(), out);
    *count = kro_int(names.size());
    return out;
}

const Category *find_category(t_symbol *name)
{
    if (!s_finder_categories)
        return nullptr;
    for (const Category &c : *s_finder_categories)
        if (c.name == name)
            return &c;
    return nullptr;
}

}  // namespace

kro_int finder_symaddclass(void *x, t_symbol *category, t_symbol *classname)
{
    if (!category || !classname)
        return 0;
    if (!s_finder_categories)
        s_finder_categories = new std::vector<Category>();
    auto it = std::find_if(s_finder_categories->begin(), s_finder_categories->end(),
                           [&](const Category &c) { return c.name == category; });
    if (it == s_finder_categories->end())
        it = insert_sorted(*s_finder_categories, Category{category, {}}, [](const Category &c) { return c.name; });
    insert_sorted(it->classes, classname, [](t_symbol *s) { return s; });
    return 0;
}

void finder_getcategories(kro_int *count, t_symbol ***names)
{
    std::vector<t_symbol *> all;
    if (s_finder_categories)
        for (const Category &c : *s_finder_categories)
            all.push_back(c.name);
    *names = array_of(all, count);
}

void finder_getclasses(t_symbol *category, kro_int *count, t_symbol ***names)
{
    const Category *c = find_category(category);
    *names = array_of(c ? c->classes : std::vector<t_symbol *>{}, count);
}

kro_int finder_getcategories_forclassname(t_symbol *classname, kro_int *count, t_symbol ***names)
{
    if (!count || !names)
        return -1;
    std::vector<t_symbol *> holding;
    if (s_finder_categories)
        for (const Category &c : *s_finder_categories)
            if (std::find(c.classes.begin(), c.classes.end(), classname) != c.classes.end())
                holding.push_back(c.name);
    *names = array_of(holding, count);
    return holding.empty() || *names ? 0 : -4;
}

void finder_test(void)
{
    if (!s_finder_categories)
        return;
    for (const Category &c : *s_finder_categories) {
        post("cat: %s", c.name->s_name);
        for (t_symbol *cls : c.classes)
            post(" %s", cls->s_name);
    }
}

void finder_addclass(void) {}
