// The event bus, driven with plain owners (no engine runtime needed).
#include "events/event_manager.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/engine_fixture.h"
#include "engine/object.h"

// Scene components are owners, and hosts of timed sequences, as far as the bus is concerned.
static_assert(event_detail::Watchable<engine::Component>);
// Both concepts are checked at compile time, so a change to engine::Component that stops it
// meeting either one breaks the build of this test instead of surfacing as a failed run.
static_assert(event_detail::CoroutineHost<engine::Component>);

namespace {

// POPUP_OPEN has the same name and the same value, 0, as LobbyEvent::POPUP_OPEN. The test on keys
// of different enum types depends on that clash, so keep the two in step.
enum class SceneEvent { POPUP_OPEN = 0, POPUP_CLOSE = 1, MENU_OPEN = 2, MENU_BACK = 3 };
DORVIK_ENUM_NAMES(SceneEvent, POPUP_OPEN, POPUP_CLOSE, MENU_OPEN, MENU_BACK)

enum class LobbyEvent { POPUP_OPEN = 0, Shuffled = 7 };
// The values 0 and 7 leave a gap, so a name cannot be found by its position in this list. A value
// inside the gap, such as 3, has no name and prints as "3".
DORVIK_ENUM_NAMES(LobbyEvent, Shuffled, POPUP_OPEN)  // any order

enum Unnamed { kUnnamedZero, kUnnamedOne };  // no names: messages show the number

// A scoped enum does not convert to or from int, which lets a test broadcast a plain 1 and expect
// a refusal. One expected error message spells out this type's qualified name, so renaming it or
// moving it out of the unnamed namespace changes that text.
enum class PopupList { Result = 0, Pause = 1 };

// Signal watcher: every owner writes what it received into one shared journal, so a test
// reads the order of calls across owners.
std::vector<std::string> journal;

// The least the bus needs from an owner: Watch() hands out a view of the lifetime, and the
// handlers offer a range of parameter lists to register. An owner can die in two ways here, by
// Destroy(), which leaves the object usable in memory, or by real destruction, and the tests use
// both.
class Owner {
public:
    explicit Owner(std::string name) : name_(std::move(name)) {}
    virtual ~Owner() = default;
    engine::LifetimeWatch Watch() const { return lifetime_.Watch(); }
    void Destroy() { lifetime_.Kill(); }  // the engine's deferred destroy: dead, memory kept

    void OnZero() { Log("zero"); }
    void OnOther() { Log("other"); }
    void OnPopup(PopupList popup) { Log("popup " + std::to_string(static_cast<int>(popup))); }
    void OnInt(int v) { Log("int " + std::to_string(v)); }
    void OnIntBool(int v, bool b) { Log("int,bool " + std::to_string(v) + (b ? " T" : " F")); }
    // The double is cast to int because std::to_string(2.0) would give "2.000000"; with the cast,
    // the arguments 3, "x", 2.0 are logged as "three 3 x 2".
    void OnThree(int a, const std::string& s, double d) {
        Log("three " + std::to_string(a) + " " + s + " " + std::to_string(static_cast<int>(d)));
    }
    // The parentheses around the conditional are needed because + binds tighter than ?:. The char
    // is appended as a character, not as a number, so 4, false, 'c', "s" gives "four 4Fcs".
    void OnFour(int a, bool b, char c, std::string s) {
        Log("four " + std::to_string(a) + (b ? "T" : "F") + c + s);
    }
    // The int result makes this a CallbackWithResult<> listener, which a plain Broadcast refuses
    // and one tagged WithResult accepts. It is const, and so is Log(), so const handlers can be
    // registered and still write to the journal.
    int Counted() const {
        Log("counted");
        return 1;
    }
    void OnConstRef(const int& v) const { Log("cref " + std::to_string(v)); }

    // Tests set this after constructing the owner, usually with a lambda that captures the test's
    // locals by reference. While it is empty, OnHook() only logs. The log entry is written before
    // the hook runs, so "a:hook" precedes whatever the hook causes.
    std::function<void()> hook;  // runs inside OnHook, to act during a broadcast
    void OnHook() {
        Log("hook");
        if (hook) hook();
    }

protected:
    // Each entry reads "name:what", for example "a:zero", which is how one shared journal can tell
    // owners apart.
    void Log(const std::string& what) const { journal.push_back(name_ + ":" + what); }

private:
    std::string name_;
    // A member, so it ends with the owner at the latest. A watch taken from it is what tells the
    // bus that an owner is gone once the owner's own memory may no longer be read.
    engine::Lifetime lifetime_;
};

// Keeps its own lifetime rather than deriving from Owner, so a Derived* and a Base* to one object
// lead to the same watch. That makes it possible to test whether the bus sees one listener or two.
class Base {
public:
    virtual ~Base() = default;
    engine::LifetimeWatch Watch() const { return lifetime_.Watch(); }
    void OnBase() { journal.push_back("base"); }

private:
    engine::Lifetime lifetime_;
};
class Derived : public Base {};

class PopupBase : public Owner {
public:
    using Owner::Owner;
};
// A PopupResult* converts to PopupBase* in an ordinary call, yet it is a different type when
// signatures are compared. The test on base types in broadcasts turns on this difference.
class PopupResult : public PopupBase {
public:
    using PopupBase::PopupBase;
};
class Closer : public Owner {
public:
    using Owner::Owner;
    // The pointer is only tested for null and never dereferenced; a null popup leaves its own
    // entry, so it cannot pass for a normal close.
    void OnClose(PopupBase* popup) { Log(popup ? "close" : "close null"); }
};

// A stand-in for a scene component: hosts timed sequences the way engine::Component does.
class SequenceHost : public Owner {
public:
    using Owner::Owner;
    // Records the name and whether the sequence is valid, then lets co go at the end of the call
    // without resuming it. Both vectors grow together, so started[i] and valid[i] describe the
    // same start.
    void StartCoroutine(engine::Co co, std::string name) {
        started.push_back(name);
        valid.push_back(co.Valid());
    }
    engine::Co Blink() {
        Log("blink body");  // never reached: sequences start suspended and nobody resumes them here
        co_return;
    }
    engine::Co BlinkWith(int) { co_return; }
    // Two parameters are one more than a sequence listener is started with: the test expects
    // BlinkWith to start and this one to leave no trace in started.
    engine::Co BlinkTwo(int, int) { co_return; }
    std::vector<std::string> started;
    std::vector<bool> valid;
};

// The bus and the journal are shared by the whole process, so each test begins by clearing both.
// The bus is cleared again afterwards because the owners are locals of the test body: by
// TearDown() they are destroyed, and entries that point at them should not reach the next test.
class EventManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        EventManager::ResetForTests();
        journal.clear();
    }
    void TearDown() override { EventManager::ResetForTests(); }
};

using Journal = std::vector<std::string>;

// Runs fn and returns the text of the exception it throws. If nothing is thrown, the fixed text
// comes back, so a missing error shows up as a readable mismatch in EXPECT_EQ. Only types derived
// from std::exception are caught; others pass through to the test.
template <typename Fn>
std::string MessageOf(Fn fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(nothing thrown)";
}

TEST_F(EventManagerTest, BroadcastWithoutListIsSilent) {
    EXPECT_NO_THROW(EventManager::Broadcast(SceneEvent::MENU_BACK));
    EXPECT_NO_THROW(EventManager::Broadcast(SceneEvent::MENU_OPEN, 1, true));
    EXPECT_NO_THROW(EventManager::Broadcast("nobody"));
    // An empty name is accepted here, although adding or removing a listener under it raises an
    // error.
    EXPECT_NO_THROW(EventManager::Broadcast(""));
    EXPECT_FALSE(EventManager::HasEvent(SceneEvent::MENU_BACK));
    EXPECT_TRUE(journal.empty());
}

TEST_F(EventManagerTest, CallsLiveListenersInRegistrationOrderWithArguments) {
    Owner a("a"), b("b");
    // b is registered before a on purpose: the expected journal starts with "b:zero", so an order
    // by name would fail the test.
    EventManager::AddListener(SceneEvent::MENU_BACK, &b, &Owner::OnZero);
    EventManager::AddListener(SceneEvent::MENU_BACK, &a, &Owner::OnZero);
    EventManager::AddListener(SceneEvent::MENU_BACK, &a, &Owner::OnOther);
    EventManager::AddListener(SceneEvent::POPUP_OPEN, &a, &Owner::OnPopup);
    EventManager::AddListener(SceneEvent::MENU_OPEN, &a, &Owner::OnIntBool);
    EventManager::AddListener("three", &a, &Owner::OnThree);
    EventManager::AddListener(std::string("four"), &b, &Owner::OnFour);

    EventManager::Broadcast(SceneEvent::MENU_BACK);
    EventManager::Broadcast(SceneEvent::POPUP_OPEN, PopupList::Pause);
    EventManager::Broadcast(SceneEvent::MENU_OPEN, 5, true);
    // The types are spelled out because a bare "x" would not be deduced as std::string, which is
    // what OnThree takes. The next call gets the same match by wrapping its last argument in
    // std::string.
    EventManager::Broadcast<int, std::string, double>("three", 3, "x", 2.0);
    EventManager::Broadcast("four", 4, false, 'c', std::string("s"));

    EXPECT_EQ(journal, (Journal{"b:zero", "a:zero", "a:other", "a:popup 1", "a:int,bool 5 T",
                                "a:three 3 x 2", "b:four 4Fcs"}));
}

TEST_F(EventManagerTest, ReferenceParametersMatchTheirValueType) {
    Owner a("a");
    // const int& and int count as one signature, so the next add joins this list instead of being
    // refused, and the single broadcast of 9 reaches both handlers.
    EventManager::AddListener(SceneEvent::MENU_OPEN, &a, &Owner::OnConstRef);
    EventManager::AddListener(SceneEvent::MENU_OPEN, &a, &Owner::OnInt);  // same type: int
    EventManager::Broadcast(SceneEvent::MENU_OPEN, 9);
    EXPECT_EQ(journal, (Journal{"a:cref 9", "a:int 9"}));
}

TEST_F(EventManagerTest, EnumKeysOfDifferentTypesAreDifferentEvents) {
    Owner a("a"), b("b");
    EventManager::AddListener(SceneEvent::POPUP_OPEN, &a, &Owner::OnZero);
    // If keys were compared by number alone, this add would land in the list that already holds a
    // Callback<> listener and be refused for its int parameter.
    EventManager::AddListener(LobbyEvent::POPUP_OPEN, &b, &Owner::OnInt);  // other signature: fine
    EventManager::Broadcast(SceneEvent::POPUP_OPEN);
    EventManager::Broadcast(LobbyEvent::POPUP_OPEN, 2);
    EXPECT_EQ(journal, (Journal{"a:zero", "b:int 2"}));
}

TEST_F(EventManagerTest, AddingTheSameListenerTwiceKeepsOne) {
    Owner a("a"), b("b");
    EventManager::AddListener(SceneEvent::MENU_BACK, &a, &Owner::OnZero);
    EXPECT_NO_THROW(EventManager::AddListener(SceneEvent::MENU_BACK, &a, &Owner::OnZero));
    EventManager::AddListener(SceneEvent::MENU_BACK, &b, &Owner::OnZero);   // other owner
    EventManager::AddListener(SceneEvent::MENU_BACK, &a, &Owner::OnOther);  // other function
    // Four adds leave three listeners, because a listener is identified by its owner and function
    // together: only the second a/OnZero is a duplicate, and it is dropped without an error.
    EXPECT_EQ(EventManager::ListenerCount(SceneEvent::MENU_BACK), 3u);
    EventManager::Broadcast(SceneEvent::MENU_BACK);
    EXPECT_EQ(journal, (Journal{"a:zero", "b:zero", "a:other"}));
}

TEST_F(EventManagerTest, OwnerThroughABaseFunctionIsOneListener) {
    Derived d;
    EventManager::AddListener(SceneEvent::MENU_BACK, &d, &Base::OnBase);
    // The same object and function, reached through a pointer of another static type. The count
    // must stay at 1, and the removal through Base* must find the entry that was added through
    // Derived*.
    EventManager::AddListener(SceneEvent::MENU_BACK, static_cast<Base*>(&d), &Base::OnBase);
    EXPECT_EQ(EventManager::ListenerCount(SceneEvent::MENU_BACK), 1u);
    EventManager::RemoveListener(SceneEvent::MENU_BACK, static_cast<Base*>(&d), &Base::OnBase);
    EXPECT_FALSE(EventManager::HasEvent(SceneEvent::MENU_BACK));
}

TEST_F(EventManagerTest, InconsistentSignatureAddIsRefusedWithBothTypes) {
    Owner a("a");
    EventManager::AddListener(SceneEvent::MENU_OPEN, &a, &Owner::OnZero);
    try {
        // The listeners already in the list set its signature, here Callback<>, so one taking int
        // and bool cannot join it.
        EventManager::AddListener(SceneEvent::MENU_OPEN, &a, &Owner::OnIntBool);
        // FAIL() returns from the test at once, so the remaining checks do not run if the
        // exception is missing.
        FAIL() << "no ListenerException";
    } catch (const ListenerException& e) {
        EXPECT_STREQ(e.what(),
                     "EventManager: Attempting to add listener with inconsistent signature for "
                     "event ID MENU_OPEN. Current listeners have type Callback<> and listener "
                     "being added has type Callback<int, bool>");
    }
    // The first add inside the lambda succeeds and fixes the type; the second one throws. The pair
    // also shows that a result is part of the signature, since the added type is reported as
    // CallbackWithResult<>.
    EXPECT_EQ(MessageOf([&] {
                  EventManager::AddListener("s", &a, &Owner::OnPopup);
                  EventManager::AddListener("s", &a, &Owner::Counted);
              }),
              "EventManager: Attempting to add listener with inconsistent signature for event ID "
              "s. Current listeners have type Callback<(anonymous namespace)::PopupList> and "
              "listener being added has type CallbackWithResult<>");
    // A refused add leaves the list as it was, with just the first listener in it.
    EXPECT_EQ(EventManager::ListenerCount(SceneEvent::MENU_OPEN), 1u);
    EXPECT_EQ(EventManager::ListenerCount("s"), 1u);
}

TEST_F(EventManagerTest, UnnamedEnumValuesPrintTheirNumber) {
    Owner a("a");
    EventManager::AddListener(kUnnamedOne, &a, &Owner::OnZero);
    EXPECT_EQ(MessageOf([&] { EventManager::AddListener(kUnnamedOne, &a, &Owner::OnInt); }),
              "EventManager: Attempting to add listener with inconsistent signature for event ID "
              "1. Current listeners have type Callback<> and listener being added has type "
              "Callback<int>");
    EXPECT_EQ(EnumValueName(LobbyEvent::Shuffled), "Shuffled");
    // LobbyEvent holds only 0 and 7, so 3 matches no name and the number is returned.
    EXPECT_EQ(EnumValueName(static_cast<LobbyEvent>(3)), "3");
}

TEST_F(EventManagerTest, AfterTheLastRemovalAnySignatureMayBeAdded) {
    Owner a("a");
    EventManager::AddListener(SceneEvent::MENU_OPEN, &a, &Owner::OnZero);
    EventManager::RemoveListener(SceneEvent::MENU_OPEN, &a, &Owner::OnZero);
    // The list goes away with its last listener, and the signature it imposed goes with it; that
    // is why OnIntBool can now follow OnZero under the same key. The string key below shows the
    // same after a whole event is removed.
    EXPECT_FALSE(EventManager::HasEvent(SceneEvent::MENU_OPEN));
    EXPECT_NO_THROW(EventManager::AddListener(SceneEvent::MENU_OPEN, &a, &Owner::OnIntBool));

    EventManager::AddListener("s", &a, &Owner::OnZero);
    EventManager::RemoveListener("s");
    EXPECT_NO_THROW(EventManager::AddListener("s", &a, &Owner::OnInt));
    EventManager::Broadcast(SceneEvent::MENU_OPEN, 1, false);
    EventManager::Broadcast("s", 2);
    EXPECT_EQ(journal, (Journal{"a:int,bool 1 F", "a:int 2"}));
}

TEST_F(EventManagerTest, BroadcastOfAnotherShapeFailsAtTheFirstLiveListener) {
    Owner dead("dead"), a("a"), b("b");
    EventManager::AddListener(SceneEvent::POPUP_OPEN, &dead, &Owner::OnPopup);
    EventManager::AddListener(SceneEvent::POPUP_OPEN, &a, &Owner::OnPopup);
    EventManager::AddListener(SceneEvent::POPUP_OPEN, &b, &Owner::OnPopup);
    // The dead owner is first in the list, so the error has to come from a, the first live one. A
    // dead listener is passed over before its signature is looked at.
    dead.Destroy();
    try {
        EventManager::Broadcast(SceneEvent::POPUP_OPEN, 1);  // int, not PopupList
        FAIL() << "no BroadcastException";
    } catch (const BroadcastException& e) {
        EXPECT_STREQ(e.what(),
                     "Broadcasting message \"POPUP_OPEN\" but listeners have a different "
                     "signature than the broadcaster.");
    }
    // The mismatch is found before any handler runs, and the exception also leaves before the
    // sweep, which is why all three listeners are still counted.
    EXPECT_TRUE(journal.empty());
    EXPECT_EQ(EventManager::ListenerCount(SceneEvent::POPUP_OPEN), 3u);  // dead one not swept

    // Result kind is part of the shape.
    EXPECT_THROW(EventManager::Broadcast(EventManager::WithResult{}, SceneEvent::POPUP_OPEN,
                                         PopupList::Result),
                 BroadcastException);
}

TEST_F(EventManagerTest, ListenersWithResultsAreCalledAndResultsDropped) {
    Owner a("a");
    EventManager::AddListener("count", &a, &Owner::Counted);
    // Counted returns int, so the plain form does not fit. The journal holds one "a:counted" at
    // the end, which shows that this refused broadcast called nothing.
    EXPECT_THROW(EventManager::Broadcast("count"), BroadcastException);
    EventManager::Broadcast(EventManager::WithResult{}, "count");
    EXPECT_EQ(journal, (Journal{"a:counted"}));
}

TEST_F(EventManagerTest, BroadcastMayNameABaseTypeForDerivedArguments) {
    Closer closer("closer");
    PopupResult popup("popup");
    EventManager::AddListener(SceneEvent::POPUP_CLOSE, &closer, &Closer::OnClose);
    // The argument type is deduced as PopupResult*, which is not the PopupBase* of the listener.
    // Naming PopupBase* in the next call makes the shapes equal and lets the pointer convert as
    // usual.
    EXPECT_THROW(EventManager::Broadcast(SceneEvent::POPUP_CLOSE, &popup), BroadcastException);
    EventManager::Broadcast<PopupBase*>(SceneEvent::POPUP_CLOSE, &popup);
    EXPECT_EQ(journal, (Journal{"closer:close"}));
}

TEST_F(EventManagerTest, DeadListenerIsNotCalledAndSweptFromEveryEventOfBothMaps) {
    Owner a("a"), keep("keep");
    auto gone = std::make_unique<Owner>("gone");
    EventManager::AddListener(SceneEvent::MENU_BACK, gone.get(), &Owner::OnZero);
    EventManager::AddListener(SceneEvent::MENU_BACK, &a, &Owner::OnZero);
    EventManager::AddListener(LobbyEvent::Shuffled, gone.get(), &Owner::OnZero);  // only listener
    EventManager::AddListener(SceneEvent::MENU_OPEN, gone.get(), &Owner::OnInt);
    EventManager::AddListener(SceneEvent::MENU_OPEN, &keep, &Owner::OnInt);
    EventManager::AddListener("str", gone.get(), &Owner::OnZero);  // only listener
    EventManager::AddListener("str2", gone.get(), &Owner::OnIntBool);
    EventManager::AddListener("str2", &keep, &Owner::OnIntBool);
    // Five entries still hold the freed address at this point, so the bus has to judge them by
    // their watches alone.
    gone.reset();  // memory freed: the bus must never touch it (ASan)

    // One broadcast finds gone/OnZero dead and drops that pair from the other events as well. It
    // was the only listener of Shuffled and of "str", so both lists vanish although neither was
    // broadcast.
    EventManager::Broadcast(SceneEvent::MENU_BACK);
    EXPECT_EQ(journal, (Journal{"a:zero"}));
    EXPECT_EQ(EventManager::ListenerCount(SceneEvent::MENU_BACK), 1u);
    EXPECT_FALSE(EventManager::HasEvent(LobbyEvent::Shuffled));
    EXPECT_FALSE(EventManager::HasEvent("str"));
    // The sweep drops that one listener (owner and function); the owner's other functions are
    // other listeners, dropped when their own events are broadcast.
    EXPECT_EQ(EventManager::ListenerCount(SceneEvent::MENU_OPEN), 2u);
    EXPECT_EQ(EventManager::ListenerCount("str2"), 2u);

    journal.clear();
    // Now OnInt of the dead owner is met and swept, then OnIntBool through "str2". Each list
    // shrinks from 2 to 1, with only keep left.
    EventManager::Broadcast(SceneEvent::MENU_OPEN, 4);
    EventManager::Broadcast("str2", 1, true);
    EXPECT_EQ(journal, (Journal{"keep:int 4", "keep:int,bool 1 T"}));
    EXPECT_EQ(EventManager::ListenerCount(SceneEvent::MENU_OPEN), 1u);
    EXPECT_EQ(EventManager::ListenerCount("str2"), 1u);
}

TEST_F(EventManagerTest, ListenerWithoutOwnerCountsAsDead) {
    Owner a("a");
    // The cast gives the null pointer an owner type to deduce from. The add is accepted and
    // counted; the entry is passed over and swept at the first broadcast.
    EventManager::AddListener(SceneEvent::MENU_BACK, static_cast<Owner*>(nullptr), &Owner::OnZero);
    EventManager::AddListener(SceneEvent::MENU_BACK, &a, &Owner::OnZero);
    EXPECT_EQ(EventManager::ListenerCount(SceneEvent::MENU_BACK), 2u);
    EventManager::Broadcast(SceneEvent::MENU_BACK);
    EXPECT_EQ(journal, (Journal{"a:zero"}));
    EXPECT_EQ(EventManager::ListenerCount(SceneEvent::MENU_BACK), 1u);
}

TEST_F(EventManagerTest, NewOwnerInTheMemoryOfADeadOneIsADifferentListener) {
    std::optional<Owner> slot;
    slot.emplace("old");
    EventManager::AddListener(SceneEvent::MENU_BACK, &*slot, &Owner::OnZero);
    slot.reset();
    slot.emplace("new");  // same address, new lifetime
    // Address and function equal those of the first add, so only the lifetime tells the two apart.
    // Without it this add would be taken for a duplicate, and the new owner would never be called.
    EventManager::AddListener(SceneEvent::MENU_BACK, &*slot, &Owner::OnZero);
    EXPECT_EQ(EventManager::ListenerCount(SceneEvent::MENU_BACK), 2u);
    EventManager::Broadcast(SceneEvent::MENU_BACK);
    EXPECT_EQ(journal, (Journal{"new:zero"}));
    EXPECT_EQ(EventManager::ListenerCount(SceneEvent::MENU_BACK), 1u);
}

TEST_F(EventManagerTest, RemovingOneListener) {
    Owner a("a"), b("b");
    EventManager::AddListener(SceneEvent::MENU_BACK, &a, &Owner::OnZero);
    EventManager::AddListener(SceneEvent::MENU_BACK, &b, &Owner::OnZero);
    EventManager::RemoveListener(SceneEvent::MENU_BACK, &a, &Owner::OnZero);
    EventManager::RemoveListener(SceneEvent::MENU_BACK, &a, &Owner::OnOther);  // not there: nothing
    EventManager::RemoveListener(SceneEvent::MENU_BACK, &b, &Owner::OnInt);  // enum: no type check
    EventManager::Broadcast(SceneEvent::MENU_BACK);
    EXPECT_EQ(journal, (Journal{"b:zero"}));

    EventManager::AddListener("s", &a, &Owner::OnZero);
    // Removal by string key compares signatures and throws on a mismatch, while the enum removal
    // just above ignores one. The failed removal leaves the listener in place.
    EXPECT_EQ(MessageOf([&] { EventManager::RemoveListener("s", &a, &Owner::OnInt); }),
              "EventManager: Attempting to remove listener with inconsistent signature for event "
              "ID s. Current listeners have type Callback<> and listener being removed has type "
              "Callback<int>");
    EXPECT_EQ(EventManager::ListenerCount("s"), 1u);
    EventManager::RemoveListener("s", &a, &Owner::OnZero);
    EXPECT_FALSE(EventManager::HasEvent("s"));
}

TEST_F(EventManagerTest, RemovingFromAnEventWithoutList) {
    Owner a("a");
    // The two kinds of key differ here: removing a listener from an unknown string key does
    // nothing, while an unknown enum key throws.
    EXPECT_NO_THROW(EventManager::RemoveListener("missing", &a, &Owner::OnZero));
    try {
        EventManager::RemoveListener(SceneEvent::MENU_OPEN, &a, &Owner::OnZero);
        FAIL() << "no missing-key error";
    } catch (const EventKeyNotFoundException& e) {
        EXPECT_NE(std::string(e.what()).find("MENU_OPEN"), std::string::npos) << e.what();
    }
    // The missing-key error must also be catchable as std::out_of_range, for callers that do not
    // know the bus's own exception type.
    EXPECT_THROW(EventManager::RemoveListener(SceneEvent::MENU_OPEN, &a, &Owner::OnZero),
                 std::out_of_range);
    // Removing a whole event is tolerant for both kinds of key, and it must not leave an empty
    // list behind.
    EXPECT_NO_THROW(EventManager::RemoveListener(SceneEvent::MENU_OPEN));
    EXPECT_NO_THROW(EventManager::RemoveListener("missing"));
    EXPECT_FALSE(EventManager::HasEvent(SceneEvent::MENU_OPEN));
    EXPECT_FALSE(EventManager::HasEvent("missing"));
}

TEST_F(EventManagerTest, RemovingAWholeEventDropsAllItsListeners) {
    Owner a("a"), b("b");
    EventManager::AddListener(SceneEvent::MENU_BACK, &a, &Owner::OnZero);
    EventManager::AddListener(SceneEvent::MENU_BACK, &b, &Owner::OnZero);
    EventManager::AddListener(SceneEvent::POPUP_CLOSE, &a, &Owner::OnZero);
    EventManager::RemoveListener(SceneEvent::MENU_BACK);
    EXPECT_FALSE(EventManager::HasEvent(SceneEvent::MENU_BACK));
    EventManager::Broadcast(SceneEvent::MENU_BACK);
    EventManager::Broadcast(SceneEvent::POPUP_CLOSE);
    EXPECT_EQ(journal, (Journal{"a:zero"}));
}

TEST_F(EventManagerTest, AbsentIdsAndListenersRaiseTheQuotedErrors) {
    Owner a("a");
    // A typed null member pointer, so that the call can still deduce the signature void() and
    // reach the run-time check. nullName below serves the same purpose for a const char* key.
    void (Owner::*none)() = nullptr;
    const char* nullName = nullptr;
    const std::string addNull =
        "EventManager: Attempting to add listener for inconsistent signature for event ID null.";
    const std::string removeNull =
        "EventManager: Attempting to remove listener for inconsistent signature for event ID null.";
    EXPECT_EQ(MessageOf([&] { EventManager::AddListener("", &a, &Owner::OnZero); }), addNull);
    EXPECT_EQ(MessageOf([&] { EventManager::AddListener(nullName, &a, &Owner::OnZero); }), addNull);
    // With both the name and the function absent, the error about the name is the one reported.
    EXPECT_EQ(MessageOf([&] { EventManager::AddListener("", &a, none); }), addNull);
    EXPECT_EQ(MessageOf([&] { EventManager::RemoveListener("", &a, &Owner::OnZero); }), removeNull);
    EXPECT_EQ(MessageOf([&] { EventManager::RemoveListener(nullptr); }), removeNull);
    EXPECT_EQ(MessageOf([&] { EventManager::RemoveListener(std::string()); }), removeNull);
    EXPECT_EQ(MessageOf([&] { EventManager::AddListener(SceneEvent::MENU_BACK, &a, none); }),
              "EventManager: Attempting to add listener with event ID MENU_BACK, But current "
              "listener is null.");
    EXPECT_EQ(MessageOf([&] { EventManager::AddListener("s", &a, none); }),
              "EventManager: Attempting to add listener with event ID s, But current listener is "
              "null.");
    EXPECT_EQ(MessageOf([&] { EventManager::RemoveListener(SceneEvent::MENU_BACK, &a, none); }),
              "EventManager: Attempting to remove listener with event ID MENU_BACK, But current "
              "listener is null.");
    // MessageOf() compares only the text, so the exception type is checked separately here.
    EXPECT_THROW(EventManager::AddListener("", &a, &Owner::OnZero), ListenerException);
    // The refused adds above must not have created empty lists for their keys.
    EXPECT_FALSE(EventManager::HasEvent(SceneEvent::MENU_BACK));
    EXPECT_FALSE(EventManager::HasEvent("s"));
}

TEST_F(EventManagerTest, NestedBroadcastsOfTheSameAndOtherEvents) {
    Owner a("a"), b("b"), c("c");
    int depth = 0;
    a.hook = [&] {
        // depth is shared by all levels. The hook runs at depth 1, 2 and 3, and the third run
        // broadcasts no further MENU_BACK. Each level then sends MENU_OPEN while unwinding, when
        // depth is already 3, so c logs "int 3" three times. After each of these, b runs as the
        // second listener of that level, giving the alternating tail of the expected journal.
        if (++depth < 3) EventManager::Broadcast(SceneEvent::MENU_BACK);  // the same event
        EventManager::Broadcast(SceneEvent::MENU_OPEN, depth);
    };
    EventManager::AddListener(SceneEvent::MENU_BACK, &a, &Owner::OnHook);
    EventManager::AddListener(SceneEvent::MENU_BACK, &b, &Owner::OnZero);
    EventManager::AddListener(SceneEvent::MENU_OPEN, &c, &Owner::OnInt);
    EventManager::Broadcast(SceneEvent::MENU_BACK);
    EXPECT_EQ(journal, (Journal{"a:hook", "a:hook", "a:hook", "c:int 3", "b:zero", "c:int 3",
                                "b:zero", "c:int 3", "b:zero"}));
}

TEST_F(EventManagerTest, ListenersAddedDuringABroadcastWaitForTheNextOne) {
    Owner a("a"), b("b");
    // The hook runs in both broadcasts. The first adds b too late to be called; in the second, b
    // is already listed and the repeated add is a duplicate, so b runs once.
    a.hook = [&] { EventManager::AddListener(SceneEvent::MENU_BACK, &b, &Owner::OnZero); };
    EventManager::AddListener(SceneEvent::MENU_BACK, &a, &Owner::OnHook);
    EventManager::Broadcast(SceneEvent::MENU_BACK);
    EXPECT_EQ(journal, (Journal{"a:hook"}));
    EventManager::Broadcast(SceneEvent::MENU_BACK);
    EXPECT_EQ(journal, (Journal{"a:hook", "a:hook", "b:zero"}));
}

TEST_F(EventManagerTest, RemovalDuringABroadcastKeepsTheCallList) {
    Owner a("a"), b("b");
    a.hook = [&] {
        EventManager::RemoveListener(SceneEvent::MENU_BACK, &b, &Owner::OnZero);
        // The listener removes itself while it is still running. Together with the removal of b
        // this empties the event, hence the HasEvent check at the end.
        EventManager::RemoveListener(SceneEvent::MENU_BACK, &a, &Owner::OnHook);
    };
    EventManager::AddListener(SceneEvent::MENU_BACK, &a, &Owner::OnHook);
    EventManager::AddListener(SceneEvent::MENU_BACK, &b, &Owner::OnZero);
    EventManager::Broadcast(SceneEvent::MENU_BACK);  // the copy was taken: b still runs
    EXPECT_EQ(journal, (Journal{"a:hook", "b:zero"}));
    EXPECT_FALSE(EventManager::HasEvent(SceneEvent::MENU_BACK));
}

TEST_F(EventManagerTest, OwnerDestroyedByAnEarlierListenerIsStillCalled) {
    Owner a("a"), b("b");
    // Who is alive is settled before the first call, so b is still on the call list. Calling it is
    // valid in this test because Destroy() keeps the object in memory.
    a.hook = [&] { b.Destroy(); };
    EventManager::AddListener(SceneEvent::MENU_BACK, &a, &Owner::OnHook);
    EventManager::AddListener(SceneEvent::MENU_BACK, &b, &Owner::OnZero);
    EventManager::Broadcast(SceneEvent::MENU_BACK);
    EXPECT_EQ(journal, (Journal{"a:hook", "b:zero"}));
    EXPECT_EQ(EventManager::ListenerCount(SceneEvent::MENU_BACK), 2u);  // swept next time
    EventManager::Broadcast(SceneEvent::MENU_BACK);
    EXPECT_EQ(EventManager::ListenerCount(SceneEvent::MENU_BACK), 1u);
}

TEST_F(EventManagerTest, DeadSweptByANestedBroadcastIsNotSweptTwice) {
    Owner a("a"), b("b");
    EventManager::AddListener(SceneEvent::MENU_BACK, &a, &Owner::OnHook);
    EventManager::AddListener(SceneEvent::MENU_BACK, &b, &Owner::OnZero);
    EventManager::AddListener(SceneEvent::POPUP_CLOSE, &b, &Owner::OnZero);
    b.Destroy();
    // b is dead before the outer broadcast starts. The inner one removes b/OnZero from both
    // events, so when the outer sweep comes to the same listener it is already gone; that must
    // neither fail nor cost a its place.
    a.hook = [&] { EventManager::Broadcast(SceneEvent::POPUP_CLOSE); };  // sweeps b first
    EventManager::Broadcast(SceneEvent::MENU_BACK);
    EXPECT_EQ(journal, (Journal{"a:hook"}));
    EXPECT_EQ(EventManager::ListenerCount(SceneEvent::MENU_BACK), 1u);
    EXPECT_FALSE(EventManager::HasEvent(SceneEvent::POPUP_CLOSE));
}

TEST_F(EventManagerTest, AnErrorInAListenerSkipsTheRestAndTheSweep) {
    Owner a("a"), b("b"), dead("dead");
    a.hook = [] { throw std::runtime_error("listener failed"); };
    EventManager::AddListener(SceneEvent::MENU_BACK, &dead, &Owner::OnZero);
    EventManager::AddListener(SceneEvent::MENU_BACK, &a, &Owner::OnHook);
    EventManager::AddListener(SceneEvent::MENU_BACK, &b, &Owner::OnZero);
    dead.Destroy();
    // The listener's own exception reaches the caller of Broadcast unchanged. b comes after a and
    // is not called, and the dead owner stays counted because the sweep would have followed the
    // calls.
    EXPECT_EQ(MessageOf([] { EventManager::Broadcast(SceneEvent::MENU_BACK); }), "listener failed");
    EXPECT_EQ(journal, (Journal{"a:hook"}));
    EXPECT_EQ(EventManager::ListenerCount(SceneEvent::MENU_BACK), 3u);
}

TEST_F(EventManagerTest, TimedSequenceListenersStartOnTheirHostUnderTheirName) {
    SequenceHost host("host");
    EventManager::AddListener(SceneEvent::MENU_BACK, &host, &SequenceHost::Blink, "Blink");
    EventManager::AddListener(SceneEvent::MENU_OPEN, &host, &SequenceHost::BlinkWith, "BlinkWith");
    EventManager::AddListener(SceneEvent::POPUP_OPEN, &host, &SequenceHost::BlinkTwo, "BlinkTwo");
    EventManager::Broadcast(EventManager::WithResult{}, SceneEvent::MENU_BACK);
    EventManager::Broadcast(EventManager::WithResult{}, SceneEvent::MENU_OPEN, 3);
    EventManager::Broadcast(EventManager::WithResult{}, SceneEvent::POPUP_OPEN, 1, 2);  // dropped
    // The names given at registration arrive in StartCoroutine. The empty journal below confirms
    // that the body of Blink was not run.
    EXPECT_EQ(host.started, (std::vector<std::string>{"Blink", "BlinkWith"}));
    EXPECT_EQ(host.valid, (std::vector<bool>{true, true}));
    EXPECT_TRUE(journal.empty());
}

// Every listener gets the broadcast's values, whatever an earlier one did to its own.
class Mutator : public Owner {
public:
    using Owner::Owner;
    // Takes its argument by non-const reference and overwrites it, yet registers under the same
    // signature as a plain int handler.
    void Bump(int& v) {
        Log("got " + std::to_string(v));
        v = 99;
    }
};

TEST_F(EventManagerTest, AListenerChangingItsArgumentDoesNotChangeTheNextOnes) {
    Mutator a("a"), b("b");
    Owner c("c");
    EventManager::AddListener(SceneEvent::MENU_OPEN, &a, &Mutator::Bump);
    EventManager::AddListener(SceneEvent::MENU_OPEN, &b, &Mutator::Bump);
    EventManager::AddListener(SceneEvent::MENU_OPEN, &c, &Owner::OnInt);
    EventManager::Broadcast(SceneEvent::MENU_OPEN, 5);
    // If the listeners shared one value, b and c would read the 99 written by a; with a separate
    // value for each, all three see 5.
    EXPECT_EQ(journal, (Journal{"a:got 5", "b:got 5", "c:int 5"}));
}

// A timed sequence outlives the broadcast that started it; taking its argument by reference
// it must still read the broadcast's value after its waits.
class Keeper : public engine::Component {
public:
    std::vector<std::string> seen;
    // text is a reference, and a coroutine frame stores the reference, not the string. Both reads
    // come after a suspension, when the caller's argument may be gone, so something must keep a
    // copy alive until the sequence ends.
    engine::Co Keep(const std::string& text) {
        co_await engine::NextFrame();
        seen.push_back(text);
        co_await engine::WaitSeconds(0.05);
        seen.push_back(text);
    }
};

class EventBusSequenceTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        EventManager::ResetForTests();
    }
    void TearDown() override {
        // The bus is cleared first, the reverse of SetUp(), so no listener is left registered on a
        // component when the engine goes down.
        EventManager::ResetForTests();
        EngineTest::TearDown();
    }
};

TEST_F(EventBusSequenceTest, SequenceListenersKeepTheirOwnCopyOfTheArgument) {
    auto* keeper = engine::GameObject::Create("Keeper")->AddComponent<Keeper>();
    Frames(1);
    EventManager::AddListener(SceneEvent::MENU_OPEN, keeper, &Keeper::Keep, "Keep");
    // The string is a temporary that dies at the end of this statement, before the sequence first
    // reads it. Forty characters do not fit the small-string buffer of the usual standard
    // libraries, so a dangling reference would point at freed heap memory.
    EventManager::Broadcast(EventManager::WithResult{}, SceneEvent::MENU_OPEN,
                            std::string(40, 'x'));
    EventManager::Broadcast(EventManager::WithResult{}, SceneEvent::MENU_OPEN,
                            std::string("second, long enough to live on the heap"));
    // Two sequences of the same name run side by side; the second start does not replace the
    // first.
    EXPECT_EQ(keeper->RunningCoroutines(), 2);
    Frames(10);
    // Both sequences make their first read before either makes its second, so the two texts
    // alternate.
    EXPECT_EQ(keeper->seen, (std::vector<std::string>{
                                std::string(40, 'x'), "second, long enough to live on the heap",
                                std::string(40, 'x'), "second, long enough to live on the heap"}));
    EXPECT_EQ(keeper->RunningCoroutines(), 0);

    // Stopping by name stops the copy-owning sequence too.
    EventManager::Broadcast(EventManager::WithResult{}, SceneEvent::MENU_OPEN, std::string("x"));
    // The third sequence is stopped before any frame runs, so it never gets past its first wait
    // and seen stays at the four entries from before.
    keeper->StopCoroutine("Keep");
    Frames(10);
    EXPECT_EQ(keeper->seen.size(), 4u);
}

}  // namespace
