#pragma once
// A checked iterator over a std::list held by a shared pointer: it keeps only
// a weak reference to its list, so using it after the list was released
// fails with an error instead of touching freed memory. The list's end
// node stands for "end"; a default iterator is expired.

#include <iterator>
#include <memory>

#include "morx/Errors.h"

namespace Corvane::Morx {

// The qualified names that an iterator's errors carry, per list type.
template <class Container>
struct IteratorNames {
    static constexpr const char* validate = "Corvane::Morx::Iterator::Validate";
    static constexpr const char* getContainer = "Corvane::Morx::Iterator::GetContainer";
    static constexpr const char* moveBefore = "Corvane::Morx::Iterator::MoveBefore";
};

template <class Container>
class Iterator {
public:
    using Node = typename Container::iterator;
    using Value = typename Container::value_type;

    Iterator() = default;
    Iterator(const std::shared_ptr<Container>& list, Node node) : container(list), node(node) {}

    void Validate() const
    {
        if (container.expired()) CORVANE_THROW(notInitialized, IteratorNames<Container>::validate);
    }
    // The element the iterator stands on; the iterator must not be at the end.
    Value& Validate()
    {
        const auto list = container.lock();
        if (!list) CORVANE_THROW(notInitialized, IteratorNames<Container>::validate);
        if (node == list->end()) CORVANE_THROW(outOfRange, IteratorNames<Container>::validate);
        return *node;
    }
    std::shared_ptr<Container> GetContainer() const
    {
        auto list = container.lock();
        if (!list) CORVANE_THROW(notInitialized, IteratorNames<Container>::getContainer);
        return list;
    }
    bool IsEnd() const
    {
        const auto list = container.lock();
        return !list || node == list->end();
    }
    const Iterator* IsValid() const { return IsEnd() ? nullptr : this; }
    void MoveNext()
    {
        const auto list = GetContainer();
        if (node != list->end()) ++node;
    }
    void MovePrev()
    {
        const auto list = GetContainer();
        if (node != list->begin() && node != list->end()) --node;
        else node = list->end();
    }
    // Copies moved by MovePrev and MoveNext; the iterator stays.
    Iterator Prev() const
    {
        Iterator i = *this;
        i.MovePrev();
        return i;
    }
    Iterator Next() const
    {
        Iterator i = *this;
        i.MoveNext();
        return i;
    }
    // Expired iterators equal each other only; live ones are equal on the
    // same list and node.
    bool operator==(const Iterator& other) const
    {
        const auto a = container.lock(), b = other.container.lock();
        if (!a || !b) return !a && !b;
        return a == b && node == other.node;
    }
    bool operator!=(const Iterator& other) const { return !(*this == other); }
    // Moves the node of what to stand immediately before where (list
    // order), without copying the element: inconsistency for iterators of
    // two lists, wrongParam when what is at the end.
    static void MoveBefore(Iterator where, Iterator what)
    {
        const auto list = SameList(where, what);
        if (what.node == list->end()) CORVANE_THROW(wrongParam, IteratorNames<Container>::moveBefore);
        if (what.node == where.node || std::next(what.node) == where.node) return;
        list->splice(where.node, *list, what.node);
    }
    // Moves first up to, not including, last to stand immediately before
    // where: wrongParam when first is at the end, last does not follow
    // first, or where lies inside the range (a splice into its own range
    // would tear the list apart).
    static void MoveBefore(Iterator where, Iterator first, Iterator last)
    {
        const auto list = SameList(where, first);
        if (SameList(where, last) != list) CORVANE_THROW(inconsistency, IteratorNames<Container>::moveBefore);
        if (first.node == list->end()) CORVANE_THROW(wrongParam, IteratorNames<Container>::moveBefore);
        if (first.node == last.node) return;
        for (auto node = first.node; node != last.node; ++node)
            if (node == list->end() || node == where.node)
                CORVANE_THROW(wrongParam, IteratorNames<Container>::moveBefore);
        if (last.node == where.node) return;
        list->splice(where.node, *list, first.node, last.node);
    }
    Node GetNode() const { return node; }

private:
    static std::shared_ptr<Container> SameList(const Iterator& a, const Iterator& b)
    {
        auto list = a.GetContainer();
        if (b.GetContainer() != list) CORVANE_THROW(inconsistency, IteratorNames<Container>::moveBefore);
        return list;
    }

    std::weak_ptr<Container> container;
    Node node{};
};

}  // namespace Corvane::Morx
