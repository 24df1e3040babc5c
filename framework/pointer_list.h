// A doubly linked list of untyped pointers that it does not own: the pin enumerator's record of the pins it has
// handed out. Nodes are allocated one by one, so an append can fail without disturbing the list.
#pragma once

class PointerList {
public:
    struct Node {
        Node* previous;
        Node* next;
        void* item;
    };

    PointerList() = default;
    PointerList(const PointerList&) = delete;
    PointerList& operator=(const PointerList&) = delete;
    ~PointerList() { Clear(); }

    // The new tail node, or null when it cannot be allocated (the list is then unchanged).
    Node* Append(void* item);
    // The first node from the head that holds item, or null.
    Node* Contains(const void* item) const;
    void Clear();
    // Appends every item of other, head to tail; false at the first failed append (what was appended stays).
    bool AppendAll(const PointerList& other);

    int Count() const { return count_; }
    Node* Head() const { return head_; }

private:
    Node* head_ = nullptr;
    Node* tail_ = nullptr;
    int count_ = 0;
};
