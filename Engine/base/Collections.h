/*
 * Keeps engine objects alive while they are stored: every slot is a Ptr, so it holds one reference
 * and drops it on removal, overwrite or clear. Raw pointers go in and come out, and those handed
 * out are borrowed, so a caller who keeps one past its removal must retain it. StringDict holds
 * plain strings instead and is itself a counted object.
 */
#pragma once
// Retaining containers of engine objects: an ordered array and a string-keyed dictionary.

#include <map>
#include <string>
#include <vector>

#include "base/Ptr.h"

namespace kite {

// The same object may sit in several slots, each with its own reference. Positions are not
// checked: at(), [] and removeAt() need i < size(), insert() needs i <= size().
template <class T>
class Array {
public:
    void push(T* o) { items_.emplace_back(o); }
    void insert(std::size_t i, T* o) { items_.insert(items_.begin() + static_cast<long>(i), Ptr<T>(o)); }
    void removeAt(std::size_t i) { items_.erase(items_.begin() + static_cast<long>(i)); }
    // Compares addresses and takes out only the first match. The erase may drop the last reference
    // and delete the object.
    bool remove(T* o) {
        for (auto it = items_.begin(); it != items_.end(); ++it)
            if (it->get() == o) { items_.erase(it); return true; }
        return false;
    }
    bool contains(const T* o) const {
        for (auto& p : items_) if (p.get() == o) return true;
        return false;
    }
    long indexOf(const T* o) const {
        for (std::size_t i = 0; i < items_.size(); ++i) if (items_[i].get() == o) return static_cast<long>(i);
        return -1;
    }
    void clear() { items_.clear(); }
    T* at(std::size_t i) const { return items_[i].get(); }
    T* operator[](std::size_t i) const { return items_[i].get(); }
    T* front() const { return items_.empty() ? nullptr : items_.front().get(); }
    T* back() const { return items_.empty() ? nullptr : items_.back().get(); }
    std::size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    // Copy of the raw pointers, each retained by the snapshot holder's Array; used to walk
    // a list that callbacks may change.
    std::vector<Ptr<T>> snapshot() const { return items_; }
    // Adding or removing during such a walk invalidates the iterators; walk snapshot() if the body
    // may do that.
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

private:
    std::vector<Ptr<T>> items_;
};

template <class T>
class Dictionary {
public:
    // The new object is retained before the old one is released, so storing the same object again
    // under its key is fine.
    void set(const std::string& key, T* o) { items_[key] = Ptr<T>(o); }
    // A stored null also reads as nullptr; has() tells it from a missing key.
    T* get(const std::string& key) const {
        auto it = items_.find(key);
        return it == items_.end() ? nullptr : it->second.get();
    }
    bool remove(const std::string& key) { return items_.erase(key) > 0; }
    bool has(const std::string& key) const { return items_.count(key) > 0; }
    void clear() { items_.clear(); }
    std::size_t size() const { return items_.size(); }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

private:
    std::map<std::string, Ptr<T>> items_;
};

// A plain string dictionary as an engine object (friend records and similar small maps).
class StringDict : public Object {
public:
    // The pool owns the only reference, so a caller who needs the dictionary beyond this frame
    // must retain it.
    static StringDict* create() { auto* d = new StringDict(); d->autorelease(); return d; }
    void set(const std::string& k, const std::string& v) { values_[k] = v; }
    // A missing key reads as an empty string; has() tells the two apart.
    std::string get(const std::string& k) const {
        auto it = values_.find(k);
        return it == values_.end() ? std::string() : it->second;
    }
    bool has(const std::string& k) const { return values_.count(k) > 0; }
    const std::map<std::string, std::string>& values() const { return values_; }

private:
    std::map<std::string, std::string> values_;
};

}  // namespace kite
