/*
 * Serves the Reg functions from one in-memory tree of nodes. Apart from RegCloseKey, a call takes
 * the registry lock, turns its handle into a node with Resolve, asks TakeFailure whether it is to
 * fail, and then walks the path and reads or changes the tree. Because the failure check comes
 * before the walk, a call that is made to fail leaves the tree untouched. The set of open handles
 * decides which handles are valid. The test hooks at the end work on the same state under the same
 * lock.
 */
#include "framework/platform/host/host_platform.h"

#include "framework/platform/fault_points.h"

#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <set>

namespace {

// Only A to Z change: u'K' becomes u'k', while an accented capital stays distinct from its small
// form.
char16_t FoldCase(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; }

// Takes the text by value, so the caller's spelling is kept and only the copy is folded.
std::u16string Folded(std::u16string text) {
    for (char16_t& c : text) c = FoldCase(c);
    return text;
}

// Two names that fold to the same text are the same map key, and the spelling inserted first
// stays. Order follows the folded text, so an underscore (0x5F) sorts before "B", which is
// compared as "b" (0x62).
struct FoldedLess {
    bool operator()(const std::u16string& a, const std::u16string& b) const { return Folded(a) < Folded(b); }
};

// The bytes as they were set. For a string they include a terminator only if the setter passed or
// added one.
struct Value {
    DWORD type = 0;
    std::vector<BYTE> data;
};

// The node's default value is stored in values under the empty name. Children are shared pointers
// so that an open handle can hold a node that has left its parent's map.
struct Node {
    std::u16string name;
    std::u16string path;  // from the root, as the names were first written
    std::map<std::u16string, Value, FoldedLess> values;
    std::map<std::u16string, std::shared_ptr<Node>, FoldedLess> children;
    bool deleted = false;
};

}  // namespace

// A handle keeps its key's node alive, as a platform handle outlives a deleted key (every use then fails).
struct HostRegistryKey {
    std::shared_ptr<Node> node;
};

namespace {

// The mutex is not recursive, so helpers that run under the lock must not call the public
// functions, which take it again.
struct Registry {
    std::mutex lock;
    std::shared_ptr<Node> root = std::make_shared<Node>();
    std::set<HostRegistryKey*> openKeys;
    std::set<std::u16string> undeletable;       // folded paths
    LSTATUS failure = ERROR_NOT_ENOUGH_MEMORY;  // what a call at a failing fault point gives
};

// Built on first use, so calls made during static initialisation of another unit find it ready.
Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

// Empty components are dropped, so "\A\\B\" gives {"A", "B"}. A null or empty path gives no parts,
// which Find and FindOrCreate take as the starting node itself.
std::vector<std::u16string> SplitPath(const char16_t* path) {
    std::vector<std::u16string> parts;
    if (path == nullptr) return parts;
    std::u16string part;
    for (const char16_t* c = path; *c != u'\0'; ++c) {
        if (*c == u'\\') {
            if (!part.empty()) parts.push_back(std::move(part));
            // A moved-from string has an unspecified value, so it is cleared before the next
            // component is collected.
            part.clear();
        } else {
            part.push_back(*c);
        }
    }
    if (!part.empty()) parts.push_back(std::move(part));
    return parts;
}

// The node behind a handle, or the error the platform gives for it. Called under the registry lock.
LSTATUS Resolve(Registry& registry, HKEY key, std::shared_ptr<Node>* node) {
    // Must come first: the predefined root is a number cast to a pointer and can't be
    // dereferenced.
    if (key == HKEY_CLASSES_ROOT) {
        *node = registry.root;
        return ERROR_SUCCESS;
    }
    // Looks the pointer up by value before touching what it points to, so a closed handle is
    // refused without reading freed memory.
    if (registry.openKeys.count(key) == 0) return ERROR_INVALID_HANDLE;
    if (key->node->deleted) return ERROR_KEY_DELETED;
    *node = key->node;
    return ERROR_SUCCESS;
}

// Returns null at the first missing component and creates nothing on the way.
std::shared_ptr<Node> Find(std::shared_ptr<Node> node, const std::vector<std::u16string>& parts) {
    for (const std::u16string& part : parts) {
        auto child = node->children.find(part);
        if (child == node->children.end()) return nullptr;
        node = child->second;
    }
    return node;
}

// Creates the missing components along the path, intermediate ones included. An existing node
// keeps its first spelling: after "Foo", a request for "foo\Bar" adds a node whose path is
// "Foo\Bar".
std::shared_ptr<Node> FindOrCreate(std::shared_ptr<Node> node, const std::vector<std::u16string>& parts) {
    for (const std::u16string& part : parts) {
        // The index operator adds an empty pointer for a new name, and the null check below then
        // fills it through the reference.
        std::shared_ptr<Node>& child = node->children[part];
        if (!child) {
            child = std::make_shared<Node>();
            child->name = part;
            child->path = node->path.empty() ? part : node->path + u'\\' + part;
        }
        node = child;
    }
    return node;
}

// The failure of this call when its fault point fails, or ERROR_SUCCESS. Called under the registry lock.
LSTATUS TakeFailure(Registry& registry, FaultPoint kind) {
    return FaultPointFails(kind) ? registry.failure : ERROR_SUCCESS;
}

// Each call makes a new handle, even for a node that is already open, so each must be closed on
// its own. The set owns the handle until RegCloseKey or ResetRegistry deletes it.
LSTATUS OpenHandle(Registry& registry, std::shared_ptr<Node> node, PHKEY result) {
    auto* handle = new HostRegistryKey{std::move(node)};
    registry.openKeys.insert(handle);
    *result = handle;
    return ERROR_SUCCESS;
}

// A null name and an empty name both mean the default value. Setting a value again replaces its
// type and bytes together.
void SetValue(Node& node, const char16_t* valueName, DWORD type, const BYTE* data, DWORD dataBytes) {
    Value& value = node.values[valueName == nullptr ? std::u16string() : std::u16string(valueName)];
    value.type = type;
    value.data.assign(data, data + dataBytes);
}

// Pushes a child before descending into it, so a parent precedes its subkeys. The starting node is
// not listed.
void CollectPaths(const Node& node, std::vector<std::u16string>* paths) {
    for (const auto& [name, child] : node.children) {
        paths->push_back(child->path);
        CollectPaths(*child, paths);
    }
}

}  // namespace

// Opening a key that already exists through here still counts as a write at the fault point.
LSTATUS RegCreateKeyW(HKEY key, const char16_t* subKey, PHKEY result) {
    if (result == nullptr) return ERROR_INVALID_PARAMETER;
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> guard(registry.lock);
    std::shared_ptr<Node> parent;
    if (LSTATUS status = Resolve(registry, key, &parent); status != ERROR_SUCCESS) return status;
    if (LSTATUS status = TakeFailure(registry, FaultPoint::kRegistryWrite); status != ERROR_SUCCESS) return status;
    return OpenHandle(registry, FindOrCreate(parent, SplitPath(subKey)), result);
}

// The options and access arguments are ignored, so a handle opened for reading can also write. A
// null subKey gives a second handle to the same key.
LSTATUS RegOpenKeyExW(HKEY key, const char16_t* subKey, DWORD, REGSAM, PHKEY result) {
    if (result == nullptr) return ERROR_INVALID_PARAMETER;
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> guard(registry.lock);
    std::shared_ptr<Node> parent;
    if (LSTATUS status = Resolve(registry, key, &parent); status != ERROR_SUCCESS) return status;
    if (LSTATUS status = TakeFailure(registry, FaultPoint::kRegistryRead); status != ERROR_SUCCESS) return status;
    std::shared_ptr<Node> node = Find(parent, SplitPath(subKey));
    if (!node) return ERROR_FILE_NOT_FOUND;
    return OpenHandle(registry, std::move(node), result);
}

// Does not go through Resolve, so a handle to a deleted key can still be closed. Closing the same
// handle twice gives ERROR_INVALID_HANDLE, because the first close took it out of the set.
LSTATUS RegCloseKey(HKEY key) {
    if (key == HKEY_CLASSES_ROOT) return ERROR_SUCCESS;
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> guard(registry.lock);
    if (registry.openKeys.erase(key) == 0) return ERROR_INVALID_HANDLE;
    delete key;
    return ERROR_SUCCESS;
}

LSTATUS RegSetValueW(HKEY key, const char16_t* subKey, DWORD type, const char16_t* data, DWORD) {
    if (type != REG_SZ || data == nullptr) return ERROR_INVALID_PARAMETER;
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> guard(registry.lock);
    std::shared_ptr<Node> parent;
    if (LSTATUS status = Resolve(registry, key, &parent); status != ERROR_SUCCESS) return status;
    if (LSTATUS status = TakeFailure(registry, FaultPoint::kRegistryWrite); status != ERROR_SUCCESS) return status;
    std::shared_ptr<Node> node = FindOrCreate(parent, SplitPath(subKey));
    // The terminator is counted and stored: "ab" takes (2 + 1) * 2 = 6 bytes.
    DWORD bytes = static_cast<DWORD>((std::char_traits<char16_t>::length(data) + 1) * sizeof(char16_t));
    SetValue(*node, nullptr, REG_SZ, reinterpret_cast<const BYTE*>(data), bytes);
    return ERROR_SUCCESS;
}

// Stores exactly dataBytes bytes and adds no terminator. Null data is accepted with a zero size
// and stores an empty value.
LSTATUS RegSetValueExW(HKEY key, const char16_t* valueName, DWORD reserved, DWORD type, const BYTE* data,
                       DWORD dataBytes) {
    if (reserved != 0 || (data == nullptr && dataBytes != 0)) return ERROR_INVALID_PARAMETER;
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> guard(registry.lock);
    std::shared_ptr<Node> node;
    if (LSTATUS status = Resolve(registry, key, &node); status != ERROR_SUCCESS) return status;
    if (LSTATUS status = TakeFailure(registry, FaultPoint::kRegistryWrite); status != ERROR_SUCCESS) return status;
    SetValue(*node, valueName, type, data, dataBytes);
    return ERROR_SUCCESS;
}

// Null data asks for the size alone. For a 6-byte value and a 4-byte buffer, the size becomes 6,
// the result is ERROR_MORE_DATA and the buffer is not written.
LSTATUS RegQueryValueExW(HKEY key, const char16_t* valueName, DWORD*, DWORD* type, BYTE* data, DWORD* dataBytes) {
    if (data != nullptr && dataBytes == nullptr) return ERROR_INVALID_PARAMETER;
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> guard(registry.lock);
    std::shared_ptr<Node> node;
    if (LSTATUS status = Resolve(registry, key, &node); status != ERROR_SUCCESS) return status;
    if (LSTATUS status = TakeFailure(registry, FaultPoint::kRegistryRead); status != ERROR_SUCCESS) return status;
    auto found = node->values.find(valueName == nullptr ? std::u16string() : std::u16string(valueName));
    if (found == node->values.end()) return ERROR_FILE_NOT_FOUND;
    const Value& value = found->second;
    if (type != nullptr) *type = value.type;
    if (dataBytes == nullptr) return ERROR_SUCCESS;
    // The capacity is read before the same variable is overwritten with the size needed.
    DWORD capacity = *dataBytes;
    *dataBytes = static_cast<DWORD>(value.data.size());
    if (data == nullptr) return ERROR_SUCCESS;
    if (capacity < value.data.size()) return ERROR_MORE_DATA;
    // An empty vector may have a null data pointer, which memcpy must not be given.
    if (!value.data.empty()) std::memcpy(data, value.data.data(), value.data.size());
    return ERROR_SUCCESS;
}

// On entry nameLength is the buffer's capacity in characters with the terminator; on success it is
// the name's length without it. "abc" therefore needs a capacity of 4 and returns 3.
LSTATUS RegEnumKeyExW(HKEY key, DWORD index, char16_t* name, DWORD* nameLength, DWORD*, char16_t*, DWORD*, FILETIME*) {
    if (name == nullptr || nameLength == nullptr) return ERROR_INVALID_PARAMETER;
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> guard(registry.lock);
    std::shared_ptr<Node> node;
    if (LSTATUS status = Resolve(registry, key, &node); status != ERROR_SUCCESS) return status;
    if (LSTATUS status = TakeFailure(registry, FaultPoint::kRegistryRead); status != ERROR_SUCCESS) return status;
    if (index >= node->children.size()) return ERROR_NO_MORE_ITEMS;
    // The index is a position in the current map, so deleting the child at 0 moves the next one
    // down to 0. A loop that deletes as it enumerates should keep asking for index 0.
    const std::u16string& childName = std::next(node->children.begin(), index)->second->name;
    if (childName.size() >= *nameLength) return ERROR_MORE_DATA;
    childName.copy(name, childName.size());
    name[childName.size()] = u'\0';
    *nameLength = static_cast<DWORD>(childName.size());
    return ERROR_SUCCESS;
}

// An empty path is refused, so a handle's own key can't be deleted through itself. A tree has to
// be removed from its leaves upwards.
LSTATUS RegDeleteKeyW(HKEY key, const char16_t* subKey) {
    std::vector<std::u16string> parts = SplitPath(subKey);
    if (parts.empty()) return ERROR_INVALID_PARAMETER;
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> guard(registry.lock);
    std::shared_ptr<Node> start;
    if (LSTATUS status = Resolve(registry, key, &start); status != ERROR_SUCCESS) return status;
    if (LSTATUS status = TakeFailure(registry, FaultPoint::kRegistryWrite); status != ERROR_SUCCESS) return status;
    // The last component is looked up separately, because the entry is erased from its parent's
    // map.
    std::u16string last = parts.back();
    parts.pop_back();
    std::shared_ptr<Node> parent = Find(start, parts);
    if (!parent) return ERROR_FILE_NOT_FOUND;
    auto target = parent->children.find(last);
    if (target == parent->children.end()) return ERROR_FILE_NOT_FOUND;
    if (!target->second->children.empty()) return ERROR_ACCESS_DENIED;
    if (registry.undeletable.count(Folded(target->second->path)) != 0) return ERROR_ACCESS_DENIED;
    // Marked before the erase, which drops the map's reference. Open handles share the node and
    // see the mark in Resolve, even if a key of the same name is created later.
    target->second->deleted = true;
    parent->children.erase(target);
    return ERROR_SUCCESS;
}

namespace host_platform {

std::vector<std::u16string> RegistryKeyPaths() {
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> guard(registry.lock);
    std::vector<std::u16string> paths;
    CollectPaths(*registry.root, &paths);
    return paths;
}

// An empty valueName reads the default value.
std::optional<std::u16string> RegistryString(const std::u16string& path, const std::u16string& valueName) {
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> guard(registry.lock);
    std::shared_ptr<Node> node = Find(registry.root, SplitPath(path.c_str()));
    if (!node) return std::nullopt;
    auto found = node->values.find(valueName);
    if (found == node->values.end() || found->second.type != REG_SZ) return std::nullopt;
    const std::vector<BYTE>& data = found->second.data;
    // A trailing odd byte is dropped: 5 bytes give 2 characters.
    std::u16string text(data.size() / sizeof(char16_t), u'\0');
    if (!text.empty()) std::memcpy(text.data(), data.data(), text.size() * sizeof(char16_t));
    // Cuts at the first terminator. If there is none, find gives npos and the whole text is
    // returned.
    return text.substr(0, text.find(u'\0'));
}

// The key need not exist yet. Splitting and rejoining brings the path to the form node paths have,
// so "\A\\B\" is stored as "a\b" and matches after folding.
void MakeRegistryKeyUndeletable(const std::u16string& path) {
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> guard(registry.lock);
    std::vector<std::u16string> parts = SplitPath(path.c_str());
    std::u16string joined;
    for (const std::u16string& part : parts) joined += (joined.empty() ? u"" : u"\\") + part;
    registry.undeletable.insert(Folded(joined));
}

// With successes at 2, two writes pass and the third fails.
void FailRegistryWriteAfter(int successes, LSTATUS error) {
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> guard(registry.lock);
    registry.failure = error;
    fault_points::FailNext(FaultPoint::kRegistryWrite, 1, successes);
}

// The predefined root is not in the set and is not counted.
long OpenRegistryKeyCount() {
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> guard(registry.lock);
    return static_cast<long>(registry.openKeys.size());
}

// Handles obtained before the reset are freed here and must not be used or closed afterwards.
void ResetRegistry() {
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> guard(registry.lock);
    for (HostRegistryKey* key : registry.openKeys) delete key;
    registry.openKeys.clear();
    // Dropping the old root frees its nodes, since the handles that shared them are already gone.
    registry.root = std::make_shared<Node>();
    registry.undeletable.clear();
    registry.failure = ERROR_NOT_ENOUGH_MEMORY;
    fault_points::FailNext(FaultPoint::kRegistryWrite, 0);
}

}  // namespace host_platform
