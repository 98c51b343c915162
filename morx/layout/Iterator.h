#pragma once
// A checked iterator over a std::list held by a shared pointer: it keeps only
// a weak reference to its list, so using it after the list was released
// fails with an error instead of touching freed memory.

#include <memory>

#include "morx/Errors.h"

namespace Corvane::Morx {

// The qualified names that an iterator's errors carry, per list type.
template <class Container>
struct IteratorNames {
    static constexpr const char* validate = "Corvane::Morx::Iterator::Validate";
    static constexpr const char* getContainer = "Corvane::Morx::Iterator::GetContainer";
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
    Node GetNode() const { return node; }

private:
    std::weak_ptr<Container> container;
    Node node{};
};

}  // namespace Corvane::Morx
