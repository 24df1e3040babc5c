/*
 * Links items in order of arrival, keeping head_, tail_ and count_ in step; duplicates are
 * accepted, each in a node of its own.
 */
#include "framework/pointer_list.h"

#include "framework/platform/fault_points.h"

PointerList::Node* PointerList::Append(void* item) {
    Node* node = NewObject<Node>(Node{tail_, nullptr, item});
    if (node == nullptr) return nullptr;
    if (tail_ != nullptr) {
        tail_->next = node;
    } else {
        head_ = node;
    }
    tail_ = node;
    ++count_;
    return node;
}

PointerList::Node* PointerList::Contains(const void* item) const {
    for (Node* node = head_; node != nullptr; node = node->next) {
        if (node->item == item) return node;
    }
    return nullptr;
}

void PointerList::Clear() {
    Node* node = head_;
    while (node != nullptr) {
        // Read before the delete, because the node's memory is gone afterwards.
        Node* next = node->next;
        delete node;
        node = next;
    }
    head_ = tail_ = nullptr;
    count_ = 0;
}

// other must be a different list: appending a list to itself would keep giving the loop a new next
// node.
bool PointerList::AppendAll(const PointerList& other) {
    for (Node* node = other.head_; node != nullptr; node = node->next) {
        if (Append(node->item) == nullptr) return false;
    }
    return true;
}
