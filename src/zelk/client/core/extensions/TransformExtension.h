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

#include "platform/engine/GameObject.h"

namespace zelk::client {

/// A single-pass sequence of a root and all its descendants.
class TransformTraversal {
public:
    enum class Order { DepthFirst, BreadthFirst };

    class Iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = engine::GameObject*;
        using difference_type = std::ptrdiff_t;
        using pointer = engine::GameObject* const*;
        using reference = engine::GameObject* const&;

        Iterator() = default;
        reference operator*() const { return _owner->_current; }
        Iterator& operator++() {
            _owner->Advance();
            return *this;
        }
        void operator++(int) { ++*this; }
        friend bool operator==(const Iterator& it, std::default_sentinel_t) { return it.AtEnd(); }

    private:
        friend class TransformTraversal;
        bool AtEnd() const { return _owner == nullptr || _owner->_current == nullptr; }
        explicit Iterator(TransformTraversal* owner) : _owner(owner) {}
        TransformTraversal* _owner = nullptr;
    };

    TransformTraversal(engine::GameObject* root, Order order);
    Iterator begin() { return Iterator(this); }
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
