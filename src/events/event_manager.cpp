/*
 * Holds the tables behind the event bus: one map from enumeration keys to listener lists and one
 * from strings, both shared by every function here. Adding goes through a duplicate and signature
 * check before the listener is appended. A broadcast looks up its list, copies the live and dead
 * listeners apart, calls the live ones and then sweeps the dead from both maps. The same sweep is
 * hooked to scene unloading. Nothing here takes a lock, so calls must not overlap between threads.
 */
#include "events/event_manager.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/scene.h"

namespace event_detail {
namespace {

using ListenerList = std::vector<Listener>;

// Leaves the key's name function out, as EnumKey's equality does; equal keys must hash alike. The
// type takes part, so value 3 of two enumerations makes two separate events.
struct EnumKeyHash {
    std::size_t operator()(const EnumKey& key) const {
        std::size_t h = std::hash<const void*>{}(key.type);
        return h ^
               (std::hash<std::int64_t>{}(key.value) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
    }
};

// Together with std::equal_to<>, the is_transparent marker lets find() take a string_view
// directly, without building a std::string for each lookup.
struct StringHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

using EnumMap = std::unordered_map<EnumKey, ListenerList, EnumKeyHash>;
using StringMap = std::unordered_map<std::string, ListenerList, StringHash, std::equal_to<>>;

// m_EnumListener and m_StringListener: created at first use, live for the process.
EnumMap& EnumListeners() {
    static EnumMap map;
    return map;
}

StringMap& StringListeners() {
    static StringMap map;
    return map;
}

std::string EnumKeyName(const EnumKey& key) {
    return key.name(key.value);
}

constexpr std::string_view kPrefix = "EventManager: Attempting to ";

// With adding set, the text reads "EventManager: Attempting to add listener for inconsistent
// signature for event ID null."
[[noreturn]] void ThrowNullEventID(bool adding) {
    throw ListenerException(std::string(kPrefix) + (adding ? "add" : "remove") +
                            " listener for inconsistent signature for event ID null.");
}

// Lets each broadcast, however deeply nested, copy into a buffer of its own that keeps its
// capacity for the next broadcast: no allocation once the buffers have grown.
class LeasedBuffer {
public:
    // Takes the most recently returned buffer, or starts with an empty one when all are in use. A
    // nested broadcast therefore never gets a buffer that an outer one is still walking.
    LeasedBuffer() {
        auto& pool = Pool();
        if (!pool.empty()) {
            items = std::move(pool.back());
            pool.pop_back();
        }
    }
    ~LeasedBuffer() {
        // Destroys the listener copies but keeps the capacity, so the next user finds an empty
        // list with room in it.
        items.clear();
        // A destructor must not let an exception out: that would end the process.
        try {
            Pool().push_back(std::move(items));
        } catch (...) {  // out of memory: the buffer is simply freed
        }
    }
    LeasedBuffer(const LeasedBuffer&) = delete;
    LeasedBuffer& operator=(const LeasedBuffer&) = delete;

    ListenerList items;

private:
    static std::vector<ListenerList>& Pool() {
        static std::vector<ListenerList> pool;
        return pool;
    }
};

// Equality includes being dead or alive, so a new owner at a destroyed owner's address does not
// count as already present.
bool Contains(const ListenerList& list, const Listener& listener) {
    for (const auto& entry : list) {
        if (entry == listener) return true;
    }
    return false;
}

// Erasing shifts later entries down, which keeps registration order. No match leaves the list as
// it was.
void RemoveFirstEqual(ListenerList& list, const Listener& listener) {
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (*it == listener) {
            list.erase(it);
            return;
        }
    }
}

// Adding check, steps 4 to 7; false when the listener is already there.
template <typename NameOf>
bool AdmitListener(const ListenerList& list, const Listener& listener, NameOf nameOf) {
    // An empty list accepts any signature, and its first listener then fixes the signature for
    // those that follow.
    if (list.empty()) return true;
    if (Contains(list, listener)) return false;
    // The front entry speaks for the whole list, since each later one had to match it. Signatures
    // are compared by address; nameOf runs only when the error text is needed.
    const Signature* current = list.front().ops->signature;
    if (current == listener.ops->signature) return true;
    throw ListenerException(
        std::string(kPrefix) + "add listener with inconsistent signature for event ID " + nameOf() +
        ". Current listeners have type " + current->name() + " and listener being added has type " +
        listener.ops->signature->name());
}

// Removing one string-keyed listener, steps 2 to 5.
void RemoveStringEntry(StringMap& map, StringMap::iterator it, const Listener& listener) {
    // The signature is checked before the search, so a listener of another shape throws even
    // though it could not be in the list.
    ListenerList& list = it->second;
    if (!list.empty()) {
        const Signature* current = list.front().ops->signature;
        if (current != listener.ops->signature) {
            throw ListenerException(
                std::string(kPrefix) + "remove listener with inconsistent signature for event ID " +
                it->first + ". Current listeners have type " + current->name() +
                " and listener being removed has type " + listener.ops->signature->name());
        }
        RemoveFirstEqual(list, listener);
    }
    // An emptied event loses its map entry, so its count becomes -1 rather than 0. The iterator
    // and list reference are invalid from here on.
    if (list.empty()) map.erase(it);
}

// Unlike the string version, this has no signature check: a listener of another shape simply
// matches nothing.
void RemoveEnumEntry(EnumMap& map, EnumMap::iterator it, const Listener& listener) {
    RemoveFirstEqual(it->second, listener);
    if (it->second.empty()) map.erase(it);
}

// The private sweep, RemoveListener(listener): drops one listener from every event of both
// maps. Events are collected first and changed afterwards, so no walk sees a change.
void Sweep(const Listener& listener) {
    auto& enums = EnumListeners();
    std::vector<EnumMap::iterator> enumHits;
    for (auto it = enums.begin(); it != enums.end(); ++it) {
        if (Contains(it->second, listener)) enumHits.push_back(it);
    }
    // Erasing from an unordered_map invalidates only the erased entry's iterator, so the other
    // collected ones stay usable.
    for (auto it : enumHits) RemoveEnumEntry(enums, it, listener);

    auto& strings = StringListeners();
    std::vector<StringMap::iterator> stringHits;
    for (auto it = strings.begin(); it != strings.end(); ++it) {
        if (Contains(it->second, listener)) stringHits.push_back(it);
    }
    for (auto it : stringHits) RemoveStringEntry(strings, it, listener);
}

template <typename NameOf>
void Deliver(const ListenerList& list, const Signature* shape, void* args, NameOf nameOf) {
    LeasedBuffer calls;
    LeasedBuffer dead;
    for (const auto& listener : list)
        (listener.Dead() ? dead.items : calls.items).push_back(listener);
    // From here on `list` may change under us (listeners add, remove, broadcast); only the
    // copies are walked.
    for (const auto& listener : calls.items) {
        // invoke casts args to the listener's own tuple type unchecked, so the shapes must match
        // first. As a list shares one signature, a mismatch throws before any listener has run.
        if (listener.ops->signature != shape) {
            throw BroadcastException(
                "Broadcasting message \"" + nameOf() +
                "\" but listeners have a different signature than the broadcaster.");
        }
        // A listener removed by an earlier one still gets this call, while one added meanwhile
        // waits for the next broadcast.
        listener.ops->invoke(listener, args);
    }
    // Looks through the maps afresh, because a listener may have removed this very event and its
    // list.
    for (const auto& listener : dead.items) Sweep(listener);
}

}  // namespace

std::string DemangledName(const char* mangled) {
    int status = 0;
    // __cxa_demangle returns memory from malloc, hence std::free as the deleter.
    std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    // If demangling fails, the mangled name is used as it is.
    std::string name = status == 0 && demangled ? demangled.get() : mangled;
    // The standard strings read better by their usual names.
    static constexpr std::pair<std::string_view, std::string_view> kShortNames[] = {
        {"std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >",
         "std::string"},
        {"std::basic_string_view<char, std::char_traits<char> >", "std::string_view"},
    };
    for (auto [longName, shortName] : kShortNames) {
        // Replaces each occurrence, including those nested in template arguments. The loop ends
        // because no short name contains its long one.
        for (auto at = name.find(longName); at != std::string::npos; at = name.find(longName)) {
            name.replace(at, longName.size(), shortName);
        }
    }
    return name;
}

void AddEnum(const EnumKey& key, const Listener& listener) {
    // operator[] creates the list for a new event; being empty, it always admits the listener,
    // which is then appended.
    ListenerList& list = EnumListeners()[key];
    if (AdmitListener(list, listener, [&] { return EnumKeyName(key); })) list.push_back(listener);
}

void AddString(std::string_view key, const Listener& listener) {
    // A null C string or nullptr ID also arrives here as an empty key.
    if (key.empty()) ThrowNullEventID(true);
    auto& map = StringListeners();
    auto it = map.find(key);
    if (it == map.end()) it = map.emplace(std::string(key), ListenerList{}).first;
    if (AdmitListener(it->second, listener, [&] { return std::string(key); })) {
        it->second.push_back(listener);
    }
}

void RemoveEnum(const EnumKey& key, const Listener& listener) {
    auto& map = EnumListeners();
    auto it = map.find(key);
    // A missing enumeration event is an error, whereas RemoveString returns quietly.
    if (it == map.end()) {
        throw EventKeyNotFoundException("EventManager: The given event ID " + EnumKeyName(key) +
                                        " was not present in the listener table.");
    }
    RemoveEnumEntry(map, it, listener);
}

void RemoveString(std::string_view key, const Listener& listener) {
    if (key.empty()) ThrowNullEventID(false);
    auto& map = StringListeners();
    auto it = map.find(key);
    if (it != map.end()) RemoveStringEntry(map, it, listener);
}

// A null enumKey means the event is named by stringKey. A missing ID is reported ahead of the null
// listener.
void RejectNullListener(const EnumKey* enumKey, std::string_view stringKey, bool adding) {
    if (!enumKey && stringKey.empty()) ThrowNullEventID(adding);
    std::string name = enumKey ? EnumKeyName(*enumKey) : std::string(stringKey);
    throw ListenerException(std::string(kPrefix) + (adding ? "add" : "remove") +
                            " listener with event ID " + name + ", But current listener is null.");
}

void RemoveEnumEvent(const EnumKey& key) {
    EnumListeners().erase(key);
}

void RemoveStringEvent(std::string_view key) {
    if (key.empty()) ThrowNullEventID(false);
    auto& map = StringListeners();
    if (auto it = map.find(key); it != map.end()) map.erase(it);
}

void BroadcastEnum(const EnumKey& key, const Signature* shape, void* args) {
    auto& map = EnumListeners();
    auto it = map.find(key);
    // With no list there is nothing to compare against, so a wrong argument shape goes unnoticed
    // here.
    if (it == map.end()) return;
    Deliver(it->second, shape, args, [&] { return EnumKeyName(key); });
}

void BroadcastString(std::string_view key, const Signature* shape, void* args) {
    auto& map = StringListeners();
    auto it = map.find(key);
    if (it == map.end()) return;
    Deliver(it->second, shape, args, [&] { return std::string(key); });
}

// Counts dead listeners too, until a sweep drops them.
std::ptrdiff_t CountEnum(const EnumKey& key) {
    auto& map = EnumListeners();
    auto it = map.find(key);
    return it == map.end() ? -1 : static_cast<std::ptrdiff_t>(it->second.size());
}

std::ptrdiff_t CountString(std::string_view key) {
    auto& map = StringListeners();
    auto it = map.find(key);
    return it == map.end() ? -1 : static_cast<std::ptrdiff_t>(it->second.size());
}

void SweepDead() {
    // Collects copies first, since sweeping erases the entries being walked. A listener on three
    // events is collected three times; the first sweep clears all three and the other two find
    // nothing.
    LeasedBuffer dead;
    for (const auto& [key, list] : EnumListeners())
        for (const auto& listener : list)
            if (listener.Dead()) dead.items.push_back(listener);
    for (const auto& [key, list] : StringListeners())
        for (const auto& listener : list)
            if (listener.Dead()) dead.items.push_back(listener);
    for (const auto& listener : dead.items) Sweep(listener);
}

// The bus forgets a scene's listeners when the scene goes.
[[maybe_unused]] const bool kSweptOnSceneChange =
    (engine::SceneManager::AddUnloadHook(&SweepDead), true);

void ClearAll() {
    EnumListeners().clear();
    StringListeners().clear();
}

}  // namespace event_detail
