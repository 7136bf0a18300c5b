#pragma once
// EventManager: the game's one static publish/subscribe bus.
//
// What it must guarantee, and how:
// - Events are enumeration values, keyed by (enumeration type, value), or non-empty strings.
//   Each event keeps its listeners in registration order; all of them share one signature
//   type (argument types after dropping references and cv, plus "has a result").
// - A listener is (owner, member function). Owners are never unregistered by anyone: each
//   broadcast drops the listeners whose owner is gone. The owner's LifetimeWatch is taken at
//   add time, so a dead listener (no owner, or a watch that reads not alive) is recognised
//   without touching the owner.
// - A broadcast copies the event's list into a call list and a dead list before any listener
//   runs, so listeners may add, remove and broadcast (even the same event) freely; the dead
//   are swept from every event of both maps afterwards. The copies use reusable buffers, so
//   a steady-state broadcast does not allocate.
// - Listener functions that return engine::Co and take at most one argument are started as
//   timed sequences on owners that host them (engine::Component), under the name given at
//   add time; every other result is dropped. A sequence outlives the broadcast, so one that
//   takes its argument by reference gets a copy of its own to refer to.
// - Every listener gets the broadcast's values: one taking a non-const reference is handed a
//   copy, so what it changes never reaches the listeners after it.
//
//   EventManager::AddListener(GameManager::EVENT::POPUP_OPEN, this, &GameManager::OnPopupOpen);
//   EventManager::Broadcast(GameManager::EVENT::POPUP_OPEN, POPUP_LIST::Result);
//   EventManager::Broadcast<PopupBase*>(GameManager::EVENT::POPUP_CLOSE, this);  // base type
//   EventManager::Broadcast(EventManager::WithResult{}, SomeEvent::Go);  // listeners with results
//
// Broadcast arguments must have exactly the listener's parameter types; name them explicitly
// (Broadcast<PopupBase*>, Broadcast<std::string>) when the deduced type would differ.
//
// Naming enumeration values (the {0} of the messages): declare the names once, at namespace
// scope next to the enumeration, with DORVIK_ENUM_NAMES(GameManager::EVENT, POPUP_OPEN, ...),
// or write your own `EnumName(E)` returning something convertible to std::string_view, found
// by argument-dependent lookup. Unnamed values print as their number.
#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <typeinfo>
#include <utility>

#include "engine/coroutine.h"
#include "engine/lifetime.h"

// Raised by adding and removing listeners; what() carries the exact message text.
class ListenerException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Raised by a broadcast whose shape does not match a live listener's signature.
class BroadcastException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The listener table's missing-key error: removing one listener from an enum event that has
// no list. Only enum keys raise it (string keys treat a missing list as nothing to remove).
class EventKeyNotFoundException : public std::out_of_range {
public:
    using std::out_of_range::out_of_range;
};

// ---- Enumeration value names -------------------------------------------------------------

namespace event_detail {

template <typename E>
concept NamedEnum = requires(E e) {
    { EnumName(e) } -> std::convertible_to<std::string_view>;
};

// Splits the stringified list "A, B, C" of DORVIK_ENUM_NAMES into its names.
template <std::size_t N>
constexpr std::array<std::string_view, N> SplitEnumNames(std::string_view list) {
    std::array<std::string_view, N> names{};
    for (std::size_t i = 0; i < N; ++i) {
        std::size_t comma = list.find(',');
        std::string_view item = list.substr(0, comma);
        while (!item.empty() && (item.front() == ' ' || item.front() == '\n'))
            item.remove_prefix(1);
        while (!item.empty() && (item.back() == ' ' || item.back() == '\n')) item.remove_suffix(1);
        names[i] = item;
        list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
    }
    return names;
}

template <typename E, std::size_t N>
constexpr std::string_view FindEnumName(const E (&values)[N],
                                        const std::array<std::string_view, N>& names, E value) {
    for (std::size_t i = 0; i < N; ++i) {
        if (values[i] == value) return names[i];
    }
    return {};
}

}  // namespace event_detail

// Declares `EnumName(Type)` for the listed values (any order, any numbers). Place it at
// namespace scope in the namespace of the enumeration (or of its enclosing class).
#define DORVIK_ENUM_NAMES(Type, ...)                                          \
    [[maybe_unused]] inline std::string_view EnumName(Type value) {           \
        using enum Type;                                                      \
        static constexpr Type kValues[] = {__VA_ARGS__};                      \
        static constexpr auto kNames =                                        \
            ::event_detail::SplitEnumNames<std::size(kValues)>(#__VA_ARGS__); \
        return ::event_detail::FindEnumName(kValues, kNames, value);          \
    }

// The name of an enumeration value: its declared name, else its number.
template <typename E>
requires std::is_enum_v<E> std::string EnumValueName(E value) {
    if constexpr (event_detail::NamedEnum<E>) {
        std::string_view name = EnumName(value);
        if (!name.empty()) return std::string(name);
    }
    return std::to_string(static_cast<long long>(static_cast<std::underlying_type_t<E>>(value)));
}

// ---- Internals the templates need ---------------------------------------------------------

namespace event_detail {

// Identifies a type without RTTI: one distinct address per type.
template <typename T>
inline constexpr char kTypeTag = 0;

struct EnumKey {
    const void* type;
    std::int64_t value;
    std::string (*name)(std::int64_t);  // names the value for messages; not part of identity
    bool operator==(const EnumKey& o) const { return type == o.type && value == o.value; }
};

template <typename E>
std::string NameOfEnumValue(std::int64_t value) {
    return EnumValueName(static_cast<E>(value));
}

template <typename E>
EnumKey MakeEnumKey(E value) {
    return EnumKey{&kTypeTag<E>, static_cast<std::int64_t>(value), &NameOfEnumValue<E>};
}

// A signature type: one object per (result kind, argument types); compared by address.
struct Signature {
    std::string (*name)();
};

std::string DemangledName(const char* mangled);

template <bool HasResult, typename... Args>
std::string SignatureName() {
    std::string name = HasResult ? "CallbackWithResult<" : "Callback<";
    bool first = true;
    ((name += (first ? "" : ", "), name += DemangledName(typeid(Args).name()), first = false), ...);
    return name + ">";
}

template <bool HasResult, typename... Args>
inline constexpr Signature kSignature{&SignatureName<HasResult, Args...>};

template <typename M>
struct MemberTraits;

#define DORVIK_EVENT_MEMBER_TRAITS(QUALIFIERS)                                                  \
    template <typename R, typename C, typename... A>                                            \
    struct MemberTraits<R (C::*)(A...) QUALIFIERS> {                                            \
        using Class = C;                                                                        \
        using Result = R;                                                                       \
        using Args = std::tuple<std::remove_cvref_t<A>...>;                                     \
        static constexpr std::size_t kArity = sizeof...(A);                                     \
        static constexpr bool kHasResult = !std::is_void_v<R>;                                  \
        static constexpr bool kTakesRvalue = (std::is_rvalue_reference_v<A> || ...);            \
        static constexpr bool kTakesReference = (std::is_reference_v<A> || ...);                \
        static constexpr bool kTakesMutableReference =                                          \
            ((std::is_lvalue_reference_v<A> && !std::is_const_v<std::remove_reference_t<A>>) || \
             ...);                                                                              \
        static constexpr const Signature* kSignature =                                          \
            &event_detail::kSignature<kHasResult, std::remove_cvref_t<A>...>;                   \
    };
DORVIK_EVENT_MEMBER_TRAITS()
DORVIK_EVENT_MEMBER_TRAITS(const)
DORVIK_EVENT_MEMBER_TRAITS(noexcept)
DORVIK_EVENT_MEMBER_TRAITS(const noexcept)
#undef DORVIK_EVENT_MEMBER_TRAITS

template <typename T>
concept CoroutineHost = requires(T& owner, engine::Co co, std::string name) {
    owner.StartCoroutine(std::move(co), std::move(name));
};

// Member function pointers are at most two words on the ABIs we build for.
using MethodStorage = std::array<std::byte, 2 * sizeof(void*)>;

struct Listener;

struct ListenerOps {
    const Signature* signature;
    const void* methodType;  // kTypeTag of the member function pointer type
    // Calls the listener with a std::tuple of the signature's argument types.
    void (*invoke)(const Listener& listener, void* args);
    bool (*sameMethod)(const MethodStorage& a, const MethodStorage& b);
};

struct Listener {
    void* target = nullptr;          // the owner as its own type, for the call
    const void* identity = nullptr;  // the owner as the method's class, for equality
    engine::LifetimeWatch watch;     // taken at add time; read instead of the owner
    const ListenerOps* ops = nullptr;
    MethodStorage method{};
    const char* name = "";  // the function's name, for a started timed sequence

    bool Dead() const { return identity == nullptr || !watch.Alive(); }
    // Same owner and same function. A dead entry never equals a live one: the memory of a
    // destroyed owner may hold a new owner by now, which is a different listener.
    bool operator==(const Listener& o) const {
        return identity == o.identity && ops->methodType == o.ops->methodType &&
               ops->sameMethod(method, o.method) && Dead() == o.Dead();
    }
};

template <typename M>
M LoadMethod(const MethodStorage& storage) {
    M method;
    std::memcpy(&method, storage.data(), sizeof(M));
    return method;
}

// A sequence whose function takes its argument by reference would keep a reference to the
// broadcast's argument, which is gone after the first wait: this frame owns a copy instead.
template <typename T, typename M, typename Args>
engine::Co RunWithOwnArguments(T* owner, M method, Args args) {
    co_await std::apply([&](auto&... a) { return std::invoke(method, owner, a...); }, args);
}

template <typename T, typename M>
void Invoke(const Listener& listener, void* args) {
    using Traits = MemberTraits<M>;
    T* owner = static_cast<T*>(listener.target);
    M method = LoadMethod<M>(listener.method);
    auto call = [&](auto&... a) -> decltype(auto) { return std::invoke(method, owner, a...); };
    auto& packed = *static_cast<typename Traits::Args*>(args);
    if constexpr (std::is_same_v<typename Traits::Result, engine::Co> && Traits::kArity <= 1 &&
                  CoroutineHost<T>) {
        if constexpr (Traits::kTakesReference) {
            owner->StartCoroutine(RunWithOwnArguments(owner, method, packed),
                                  std::string(listener.name));
        } else {
            owner->StartCoroutine(std::apply(call, packed), std::string(listener.name));
        }
    } else if constexpr (Traits::kTakesMutableReference) {
        // Whatever this listener does to its arguments, the next ones get the broadcast's.
        auto own = packed;
        std::apply(call, own);
    } else {
        std::apply(call, packed);
    }
}

template <typename M>
bool SameMethod(const MethodStorage& a, const MethodStorage& b) {
    return LoadMethod<M>(a) == LoadMethod<M>(b);
}

template <typename T, typename M>
inline constexpr ListenerOps kOps{MemberTraits<M>::kSignature, &kTypeTag<M>, &Invoke<T, M>,
                                  &SameMethod<M>};

template <typename T>
concept Watchable = requires(const T& owner) {
    { owner.Watch() } -> std::same_as<engine::LifetimeWatch>;
};

template <typename Id>
concept StringId = std::is_null_pointer_v<Id> || std::convertible_to<const Id&, std::string_view>;

template <typename Id>
concept EventIdType = std::is_enum_v<Id> || StringId<Id>;

template <typename Id>
std::string_view StringKey(const Id& id) {
    if constexpr (std::is_null_pointer_v<Id>) {
        return {};
    } else if constexpr (std::is_pointer_v<Id>) {
        return id ? std::string_view(id) : std::string_view{};  // a null C string is an absent ID
    } else {
        return std::string_view(id);
    }
}

template <typename T, typename M>
Listener MakeListener(T* owner, M method, const char* name) {
    using Class = typename MemberTraits<M>::Class;
    static_assert(sizeof(M) <= sizeof(MethodStorage), "member function pointer too large");
    Listener listener;
    listener.target = const_cast<std::remove_const_t<T>*>(owner);
    listener.identity = static_cast<const Class*>(owner);
    if (owner) listener.watch = owner->Watch();
    listener.ops = &kOps<T, M>;
    std::memcpy(listener.method.data(), &method, sizeof(M));
    listener.name = name ? name : "";
    return listener;
}

// Non-template operations, in event_manager.cpp.
void AddEnum(const EnumKey& key, const Listener& listener);
void AddString(std::string_view key, const Listener& listener);
void RemoveEnum(const EnumKey& key, const Listener& listener);
void RemoveString(std::string_view key, const Listener& listener);
// Raises the error for an absent listener (or, first, for an absent string ID).
[[noreturn]] void RejectNullListener(const EnumKey* enumKey, std::string_view stringKey,
                                     bool adding);
void RemoveEnumEvent(const EnumKey& key);
void RemoveStringEvent(std::string_view key);
void BroadcastEnum(const EnumKey& key, const Signature* shape, void* args);
void BroadcastString(std::string_view key, const Signature* shape, void* args);
// Listener count of an event, or -1 when the event has no list.
std::ptrdiff_t CountEnum(const EnumKey& key);
std::ptrdiff_t CountString(std::string_view key);
void ClearAll();
void SweepDead();

}  // namespace event_detail

// ---- The bus ------------------------------------------------------------------------------

class EventManager {
public:
    EventManager() = delete;

    // Tag for broadcasting to listeners whose functions return a result.
    struct WithResult {
        explicit WithResult() = default;
    };

    // Appends owner->method to the event's list (skipped silently if already there).
    // `name` (static storage) names the timed sequence when the method returns engine::Co.
    template <typename Id, typename T, typename M>
    requires event_detail::EventIdType<Id> && event_detail::Watchable<T> &&
        std::is_member_function_pointer_v<M>
    static void AddListener(const Id& eventID, T* owner, M method, const char* name = "") {
        CheckShape<T, M>();
        if (method == nullptr) return NullListener(eventID, true);
        auto listener = event_detail::MakeListener(owner, method, name);
        if constexpr (std::is_enum_v<Id>) {
            event_detail::AddEnum(event_detail::MakeEnumKey(eventID), listener);
        } else {
            event_detail::AddString(event_detail::StringKey(eventID), listener);
        }
    }

    // Removes the first equal listener. Enum events must have a list (EventKeyNotFoundException).
    template <typename Id, typename T, typename M>
    requires event_detail::EventIdType<Id> && event_detail::Watchable<T> &&
        std::is_member_function_pointer_v<M>
    static void RemoveListener(const Id& eventID, T* owner, M method) {
        CheckShape<T, M>();
        if (method == nullptr) return NullListener(eventID, false);
        auto listener = event_detail::MakeListener(owner, method, "");
        if constexpr (std::is_enum_v<Id>) {
            event_detail::RemoveEnum(event_detail::MakeEnumKey(eventID), listener);
        } else {
            event_detail::RemoveString(event_detail::StringKey(eventID), listener);
        }
    }

    // Drops the event and all of its listeners; an event without a list is no error.
    template <typename Id>
    requires event_detail::EventIdType<Id>
    static void RemoveListener(const Id& eventID) {
        if constexpr (std::is_enum_v<Id>) {
            event_detail::RemoveEnumEvent(event_detail::MakeEnumKey(eventID));
        } else {
            event_detail::RemoveStringEvent(event_detail::StringKey(eventID));
        }
    }

    // Calls every live listener (functions without a result) with the arguments, in order.
    template <typename... Args, typename Id>
    requires event_detail::EventIdType<Id>
    static void Broadcast(const Id& eventID, Args... args) {
        Send<false, Args...>(eventID, std::move(args)...);
    }

    // The same, for listeners whose functions return a result.
    template <typename... Args, typename Id>
    requires event_detail::EventIdType<Id>
    static void Broadcast(WithResult, const Id& eventID, Args... args) {
        Send<true, Args...>(eventID, std::move(args)...);
    }

    // Inspection, for tests and diagnostics: whether the event has a list, and its length.
    template <typename Id>
    requires event_detail::EventIdType<Id>
    static bool HasEvent(const Id& eventID) { return Count(eventID) >= 0; }
    template <typename Id>
    requires event_detail::EventIdType<Id>
    static std::size_t ListenerCount(const Id& eventID) {
        auto n = Count(eventID);
        return n < 0 ? 0 : static_cast<std::size_t>(n);
    }
    // Drops every listener whose owner is gone from every event, as a broadcast does for its
    // own. Runs whenever a scene has gone, so the listeners a scene leaves on events that are
    // rarely broadcast (the quit question) do not pile up over a session of retries.
    static void SweepDeadListeners() { event_detail::SweepDead(); }
    // Empties both tables. Tests only: the game never clears the bus.
    static void ResetForTests() { event_detail::ClearAll(); }

private:
    template <typename Id>
    static std::ptrdiff_t Count(const Id& eventID) {
        if constexpr (std::is_enum_v<Id>) {
            return event_detail::CountEnum(event_detail::MakeEnumKey(eventID));
        } else {
            return event_detail::CountString(event_detail::StringKey(eventID));
        }
    }

    template <typename T, typename M>
    static constexpr void CheckShape() {
        using Traits = event_detail::MemberTraits<M>;
        static_assert(Traits::kArity <= 4, "bus listeners take 0 to 4 arguments");
        static_assert(!Traits::kTakesRvalue,
                      "bus listeners take arguments by value or lvalue reference");
        static_assert(std::is_base_of_v<typename Traits::Class, std::remove_const_t<T>>,
                      "the listener's function must belong to the owner's class");
    }

    template <typename Id>
    static void NullListener(const Id& eventID, bool adding) {
        if constexpr (std::is_enum_v<Id>) {
            auto key = event_detail::MakeEnumKey(eventID);
            event_detail::RejectNullListener(&key, {}, adding);
        } else {
            event_detail::RejectNullListener(nullptr, event_detail::StringKey(eventID), adding);
        }
    }

    template <bool HasResult, typename... Args, typename Id>
    static void Send(const Id& eventID, Args... args) {
        static_assert(sizeof...(Args) <= 4, "bus broadcasts carry 0 to 4 arguments");
        std::tuple<std::remove_cvref_t<Args>...> packed{std::move(args)...};
        const auto* shape = &event_detail::kSignature<HasResult, std::remove_cvref_t<Args>...>;
        if constexpr (std::is_enum_v<Id>) {
            event_detail::BroadcastEnum(event_detail::MakeEnumKey(eventID), shape, &packed);
        } else {
            event_detail::BroadcastString(event_detail::StringKey(eventID), shape, &packed);
        }
    }
};
