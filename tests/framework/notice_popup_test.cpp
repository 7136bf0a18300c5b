/*
 * Works the message box the way a player and the game do: requests go in through Open, answers
 * come from taps, the back key or ClickOk, and the box shows one request at a time. Showing and
 * closing take effect a frame after the call, so the tests step frames between an action and its
 * check. The order of requests is read back from the recorded notice events, and the callbacks set
 * on the returned request tell which answer was given.
 */
#include "framework/notice_popup.h"

#include <string>
#include <vector>

#include "engine/physics.h"
#include "engine/pointer.h"
#include "framework/screens_fixture.h"

namespace {

class NoticePopupTest : public ScreensTest {
protected:
    void SetUp() override {
        ScreensTest::SetUp();
        ASSERT_NE(StartManager(), nullptr);
        box = NoticePopup::Instance();
        ASSERT_NE(box, nullptr);
    }
    // Press and release fall within one frame, so the caller has to step a frame before the box
    // moves on.
    void Tap(engine::GameObject* button) {
        engine::Pointer::Press(button);
        engine::Pointer::Release(button);
    }
    std::vector<std::string> NoticeTexts() const {
        std::vector<std::string> out;
        for (auto& e : Events("notice")) out.push_back(e["text"]);
        return out;
    }
    NoticePopup* box = nullptr;
};

TEST_F(NoticePopupTest, RequestsShowOneAfterAnotherInCallOrder) {
    box->Open(NoticePopup::TYPE::Confirm, "first");
    box->Open(NoticePopup::TYPE::YesOrNo, "second");
    box->Open(NoticePopup::TYPE::Confirm, "third");
    EXPECT_TRUE(NoticePopup::IsActive());
    EXPECT_EQ(box->msg, "first");
    // The first request is already the current one, so three calls leave two waiting.
    EXPECT_EQ(box->queueList.size(), 2u);
    EXPECT_FALSE(box->panel->activeSelf());  // shown a frame later
    Frames(1);
    EXPECT_TRUE(box->panel->activeSelf());
    EXPECT_TRUE(box->buttonOk->activeSelf());
    EXPECT_FALSE(box->buttonYes->activeSelf());

    Tap(box->buttonOk);
    EXPECT_EQ(box->msg, "first");  // closes a frame after the press
    Frames(1);
    EXPECT_EQ(box->msg, "second");
    EXPECT_TRUE(box->panel->activeSelf());  // stays up between requests
    EXPECT_TRUE(box->buttonYes->activeSelf());
    EXPECT_TRUE(box->buttonNo->activeSelf());
    EXPECT_FALSE(box->buttonOk->activeSelf());
    Frames(1);
    Tap(box->buttonNo);
    Frames(2);
    EXPECT_EQ(box->msg, "third");
    Tap(box->buttonOk);
    Frames(1);
    EXPECT_FALSE(NoticePopup::IsActive());
    EXPECT_FALSE(box->panel->activeSelf());
    EXPECT_EQ(NoticeTexts(), (std::vector<std::string>{"first", "second", "third"}));
    EXPECT_EQ(Events("notice")[1]["type"], "YesOrNo");
}

TEST_F(NoticePopupTest, BackKeyIsNoOnAQuestionAndOkOnANotice) {
    std::vector<std::string> calls;
    auto question = box->Open(NoticePopup::TYPE::YesOrNo, "question");
    question->YesFunction = [&](const std::any&) { calls.push_back("yes"); };
    question->NoFunction = [&](const std::any& obj) {
        calls.push_back("no " + std::any_cast<std::string>(obj));
    };
    // NoFunction receives this value. It has to be a std::string, because any_cast throws on any
    // other type, a string literal included.
    question->noObj = std::string("passed");
    auto notice = box->Open(NoticePopup::TYPE::Confirm, "notice");
    notice->YesFunction = [&](const std::any&) {
        calls.push_back("ok");
    };  // set after Open: still read
    Frames(1);
    Back();
    Frames(1);
    // The question was answered by the first key, so this one reaches the notice, where the same
    // key means OK.
    Back();
    Frames(2);
    EXPECT_EQ(calls, (std::vector<std::string>{"no passed", "ok"}));
    EXPECT_FALSE(NoticePopup::IsActive());
}

TEST_F(NoticePopupTest, BackKeyWaitsForTheBusyIndicatorAndAPressCountsOnce) {
    int yes = 0;
    box->Open(NoticePopup::TYPE::Confirm, "busy")->YesFunction = [&](const std::any&) { ++yes; };
    Frames(1);
    EventManager::Broadcast(LoadingUI::EVENT::SHOW);
    // While the indicator is up the key gets no answer through, so yes stays 0.
    Back();
    EXPECT_EQ(yes, 0);
    EventManager::Broadcast(LoadingUI::EVENT::HIDE);
    // Both calls fall in the same frame, before the box has closed, so only the first may raise
    // yes.
    box->ClickOk();
    box->ClickOk();  // a second press before the close does nothing
    Frames(1);
    EXPECT_EQ(yes, 1);
}

TEST_F(NoticePopupTest, OpenWithInfoCopiesTypeAndText) {
    NoticeInfo info;
    info.type = NoticePopup::TYPE::YesOrNo;
    info.msg = "copied";
    info.YesFunction = [](const std::any&) { FAIL() << "functions are not copied"; };
    auto queued = box->Open(info);
    EXPECT_EQ(queued->type, NoticePopup::TYPE::YesOrNo);
    EXPECT_EQ(queued->msg, "copied");
    EXPECT_FALSE(queued->YesFunction);
}

// The manager's interface (message box, busy indicator, achievements, advert cards) lies
// over every scene's course: none of its colliders, made now or later, touches the flyer.
TEST_F(NoticePopupTest, TheManagersInterfaceNeverTouchesTheFlyer) {
    struct Contacts : engine::Component {
        std::vector<std::string> seen;
        void OnTriggerEnter2D(engine::Collider2D& other) override {
            seen.push_back(other.gameObject()->name());
        }
    };
    engine::GameObject* flyer = engine::GameObject::Create("Character");
    flyer->AddComponent<engine::TriggerBody>();
    auto* body = flyer->AddComponent<engine::BoxCollider2D>();
    // Huge, so that an empty contact list points to the collision filter and not to the flyer
    // being too far away.
    body->size = {10000, 10000};
    auto* contacts = flyer->AddComponent<Contacts>();
    box->Open(NoticePopup::TYPE::YesOrNo, "over the course");
    EventManager::Broadcast(LoadingUI::EVENT::SHOW);
    Frames(5);
    EXPECT_EQ(contacts->seen, std::vector<std::string>{});

    engine::GameObject* manager = engine::GameObject::Find("SceneManager", true);
    ASSERT_NE(manager, nullptr);
    // Added after the interface was built, to check that a new child collider takes on the filter
    // of what it hangs under.
    engine::GameObject::Create("late", manager)->AddComponent<engine::BoxCollider2D>();
    std::vector<engine::Collider2D*> colliders;
    manager->GetComponentsInChildren(colliders, true);
    // Without a minimum count the loop below would pass on an empty list.
    EXPECT_GT(colliders.size(), 5u);
    for (engine::Collider2D* c : colliders)
        EXPECT_FALSE(c->Meets(*body)) << c->gameObject()->name();
    EventManager::Broadcast(LoadingUI::EVENT::HIDE);
}

}  // namespace
