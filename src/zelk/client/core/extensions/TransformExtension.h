// Walks over a scene object and its descendants: a callback in depth-first pre-order
// (`ForEachChildren`), or lazy sequences in depth-first or breadth-first order.
//
//   TransformExtension::ForEachChildren(root, [](engine::GameObject* o) { o->SetActive(false); });
//   for (engine::GameObject* o : TransformExtension::BreadthTraversal(root)) ...
//
// The sequences read a node's children only when the walk moves on from that node, so
// children added to or removed from a yielded node before moving on are seen. Objects
// destroyed during a walk are not reached by it afterwards, and destroying what it meets
// does not make it skip a live one.
// Thread affinity: main thread only.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <iterator>

#include "platform/engine/objects/GameObject.h"

namespace zelk::client {

/// A single-pass sequence of a root and all its descendants.
class TransformTraversal {
public:
    /// Depth-first pre-order, or level by level; children in index order either way.
    enum class Order { DepthFirst, BreadthFirst };

    /// The sequence's single-pass input iterator; every copy shares the one position of its sequence.
    class Iterator {
    public:
        /// Single pass.
        using iterator_category = std::input_iterator_tag;
        /// The objects walked over.
        using value_type = engine::GameObject*;
        /// Required by the iterator concepts; unused.
        using difference_type = std::ptrdiff_t;
        /// Pointer to the current object's slot.
        using pointer = engine::GameObject* const*;
        /// The current object's slot.
        using reference = engine::GameObject* const&;

        Iterator() = default;
        /// The current object; not valid at the end.
        reference operator*() const { return _owner->_current; }
        /// Moves on to the next live object, reading the current one's children now.
        Iterator& operator++() {
            _owner->Advance();
            return *this;
        }
        /// Moves on, as prefix `++`.
        void operator++(int) { ++*this; }
        /// True once the walk has met every object.
        friend bool operator==(const Iterator& it, std::default_sentinel_t) { return it.AtEnd(); }

    private:
        friend class TransformTraversal;
        bool AtEnd() const { return _owner == nullptr || _owner->_current == nullptr; }
        explicit Iterator(TransformTraversal* owner) : _owner(owner) {}
        TransformTraversal* _owner = nullptr;
    };

    /// A walk from `root` (null walks nothing) in `order`; it starts at `root` itself.
    TransformTraversal(engine::GameObject* root, Order order);
    /// The walk's position: calling it again does not restart the walk.
    Iterator begin() { return Iterator(this); }
    /// The end of the walk.
    std::default_sentinel_t end() const { return {}; }

private:
    void Advance();

    Order _order;
    std::deque<engine::GameObject*> _pending;
    engine::GameObject* _current = nullptr;
};

class TransformExtension {
public:
    /// Calls `action` for `transform` (when `includeSelf`) and then, child by child in index
    /// order, for every descendant: parents before their children. The child count is read
    /// again at each step.
    static void ForEachChildren(engine::GameObject* transform,
                                const std::function<void(engine::GameObject*)>& action,
                                bool includeSelf = true);

    /// `root` and its descendants in depth-first pre-order (children in index order).
    static TransformTraversal DepthTraversal(engine::GameObject* root) {
        return {root, TransformTraversal::Order::DepthFirst};
    }
    /// `root` and its descendants level by level (children in index order).
    static TransformTraversal BreadthTraversal(engine::GameObject* root) {
        return {root, TransformTraversal::Order::BreadthFirst};
    }
};

}  // namespace zelk::client
