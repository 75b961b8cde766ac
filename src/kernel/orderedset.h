// orderedset.h - a set of pointers kept in the order they joined, where
// taking one out and asking whether one is in cost the same however many
// there are (a list for the order, a map from each pointer to its place).
// For the program's lists of live objects (windows, views) that lose one
// member at a time, thousands of times at quit. Not owned; not thread-safe.
#pragma once

#include <list>
#include <unordered_map>
#include <vector>

template <typename T>
class OrderedSet {
public:
    using const_iterator = typename std::list<T *>::const_iterator;
    using const_reverse_iterator = typename std::list<T *>::const_reverse_iterator;

    // Appends x (the newest) unless it is in already.
    void add(T *x)
    {
        if (!places_.count(x))
            places_.emplace(x, order_.insert(order_.end(), x));
    }
    // Takes x out; nothing when it is not in.
    void remove(T *x)
    {
        auto place = places_.find(x);
        if (place == places_.end())
            return;
        order_.erase(place->second);
        places_.erase(place);
    }
    bool contains(T *x) const { return places_.count(x) != 0; }
    bool empty() const { return order_.empty(); }
    size_t size() const { return order_.size(); }
    // Oldest first.
    const_iterator begin() const { return order_.begin(); }
    const_iterator end() const { return order_.end(); }
    // Newest first.
    const_reverse_iterator rbegin() const { return order_.rbegin(); }
    const_reverse_iterator rend() const { return order_.rend(); }
    // The members now, oldest first: for walks whose calls may add or take out.
    std::vector<T *> snapshot() const { return {order_.begin(), order_.end()}; }

private:
    std::list<T *> order_;
    std::unordered_map<T *, typename std::list<T *>::iterator> places_;
};
