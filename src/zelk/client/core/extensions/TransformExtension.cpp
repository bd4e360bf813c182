#include "zelk/client/core/extensions/TransformExtension.h"

namespace zelk::client {

TransformTraversal::TransformTraversal(engine::GameObject* root, Order order)
    : _order(order), _current(root) {}

void TransformTraversal::Advance() {
    if (_current == nullptr)
        return;
    const std::size_t count = _current->ChildCount();
    if (_order == Order::DepthFirst) {
        // A stack at the front: the first child must come out first.
        for (std::size_t i = count; i > 0; --i)
            _pending.push_front(_current->GetChild(i - 1));
    } else {
        for (std::size_t i = 0; i < count; ++i)
            _pending.push_back(_current->GetChild(i));
    }
    // Destroyed objects stay in their parent until the frame ends: pass over them.
    while (!_pending.empty() && _pending.front()->IsDestroyed())
        _pending.pop_front();
    if (_pending.empty()) {
        _current = nullptr;
        return;
    }
    _current = _pending.front();
    _pending.pop_front();
}

void TransformExtension::ForEachChildren(engine::GameObject* transform,
                                         const std::function<void(engine::GameObject*)>& action,
                                         bool includeSelf) {
    if (includeSelf)
        action(transform);
    // A destroyed child stays in place until the frame ends, so the index walk meets every
    // child whatever `action` destroys; destroyed objects themselves are passed over.
    for (std::size_t i = 0; i < transform->ChildCount() && !transform->IsDestroyed(); ++i) {
        if (!transform->GetChild(i)->IsDestroyed())
            ForEachChildren(transform->GetChild(i), action, true);
    }
}

}  // namespace zelk::client
