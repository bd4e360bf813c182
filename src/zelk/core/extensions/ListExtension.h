// Resizing, copying and shuffling of standard-like lists (std::vector, std::deque).
//
//   ListExtension::Resize(slots, 8);   // pads with empty values, or trims
//   ListExtension::Shuffle(deck);
//
// No locks: as thread-safe as the list passed in.
#pragma once

#include <cstddef>
#include <utility>

#include "zelk/core/base/Exception.h"
#include "zelk/core/utils/RandomUtils.h"

namespace zelk::core {

class ListExtension {
public:
    /// Removes the elements from `size` on, or appends copies of `value` up to `size`.
    /// Throws ArgumentOutOfRangeException for a negative size.
    template <class List>
    static void Resize(List& list, int size,
                       const typename List::value_type& value = typename List::value_type{}) {
        if (size < 0)
            throw ArgumentOutOfRangeException("size must not be negative.");
        list.resize(static_cast<size_t>(size), value);
    }

    /// A new list of the same elements in order, with the source's capacity.
    template <class List>
    static List Clone(const List& list) {
        List copy;
        if constexpr (requires { copy.reserve(list.capacity()); })
            copy.reserve(list.capacity());
        copy.insert(copy.end(), list.begin(), list.end());
        return copy;
    }

    /// A new list of elementCloneFunction(element) for each element in order. Its errors
    /// propagate.
    template <class List, class F>
    static List Clone(const List& list, F&& elementCloneFunction) {
        List copy;
        if constexpr (requires { copy.reserve(list.size()); })
            copy.reserve(list.size());
        for (const auto& element : list)
            copy.push_back(elementCloneFunction(element));
        return copy;
    }

    /// Shuffles in place with RandomUtils::Shuffle (this thread's generator).
    template <class List>
    static void Shuffle(List& list) {
        RandomUtils::Shuffle(list);
    }
};

}  // namespace zelk::core
