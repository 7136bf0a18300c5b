/*
 * Opens and closes a popup built by hand and checks its wall, blur cover, content, touch switch
 * and recorded events. The fixture lays out a camera, a controller that receives close requests,
 * and an inactive popup. A plain popup is complete when Open returns. A blurred one takes frames:
 * the cover and the touch lock come at once, root and OpenPopup a frame later, and touch returns
 * the frame after that. Touch is a global switch, so closing midway has to give it back, and the
 * fixture turns it on before and after each test.
 */
#include "framework/popup_base.h"

#include <string>
#include <vector>

#include "data/user_data.h"
#include "engine/object.h"
#include "engine/physics.h"
#include "events/event_manager.h"
#include "flight/game_manager.h"
#include "framework/close_listener.h"
#include "framework/framework_fixture.h"
#include "framework/menu_base.h"
#include "framework/wall.h"
#include "ui/camera.h"
#include "ui/sprite.h"
#include "ui/texture.h"

namespace {

// Records what the base class does for it.
class ProbePopup : public PopupBase {
public:
    int opened = 0;
    // Counts after the base class has done its part, so opened tells how often the opening was
    // carried through.
    void OpenPopup() override {
        PopupBase::OpenPopup();
        ++opened;
    }
};

class PopupBaseTest : public FrameworkTest {
protected:
    void TearDown() override {
        ui::Camera::SetTouch(true);  // global: leave it as the next test expects
        FrameworkTest::TearDown();
    }
    void SetUp() override {
        FrameworkTest::SetUp();
        // Cleared before any object is made, so that nothing the new components add to the bus is
        // wiped.
        EventManager::ResetForTests();
        UserData::ResetForTests();
        ui::Camera::SetTouch(true);
        auto& world = engine::World::Get();
        world.BeginBuild();
        auto* cam = engine::GameObject::Create("Camera")->AddComponent<ui::Camera>();
        cam->eventReceiver = true;
        listener = engine::GameObject::Create("Controller")->AddComponent<CloseListener>();
        engine::GameObject* go = engine::GameObject::Create("Popup_Test");
        popup = go->AddComponent<ProbePopup>();
        popup->root = engine::GameObject::Create("root", go);
        auto* wall_sprite = engine::GameObject::Create("wall", go)->AddComponent<ui::Sprite>();
        wall_sprite->gameObject()->AddComponent<Wall>();
        wall_sprite->gameObject()->SetActive(false);
        // Switched off before the build ends, so each test begins with a closed popup.
        go->SetActive(false);
        world.EndBuild();
        Frames(1);
    }
    // Looked up by name, so the tests do not lean on popup->wall being filled in.
    engine::GameObject* wall_object() const { return popup->gameObject()->FindChild("wall"); }

    ProbePopup* popup = nullptr;
    CloseListener* listener = nullptr;
};

TEST_F(PopupBaseTest, PlainPopupOpensAtOnceWithItsWallAndClosesOnce) {
    popup->Open();
    EXPECT_TRUE(popup->isActive());
    EXPECT_EQ(popup->opened, 1);
    ASSERT_NE(popup->wall, nullptr);  // found among the inactive children
    EXPECT_TRUE(wall_object()->activeSelf());
    EXPECT_EQ(Events("sfx").back()["name"], "PopupOpen");

    int closed = 0;
    popup->ActionClose = [&](PopupBase* p) {
        EXPECT_EQ(p, popup);
        ++closed;
    };
    popup->Close();
    // The popup is already closed, so this call adds neither an ActionClose nor a popup_close
    // event.
    popup->Close();
    EXPECT_FALSE(popup->isActive());
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(Events("popup_open").size(), 1u);
    EXPECT_EQ(Events("popup_close").size(), 1u);
    EXPECT_EQ(Events("popup_close")[0]["name"], "Popup_Test");
}

TEST_F(PopupBaseTest, CloseRequestGoesToTheSceneControllerWithThePopup) {
    popup->Open();
    // ClosePopup only sends a request, while Close shuts the popup itself.
    popup->ClosePopup();
    ASSERT_EQ(listener->closed.size(), 1u);
    EXPECT_EQ(listener->closed[0], popup);
    EXPECT_TRUE(popup->isActive());  // the controller decides
}

TEST_F(PopupBaseTest, BlurredPopupInLowQualityShowsItsWallAndItsContentAFrameLater) {
    UserData::Instance()->is_high_quaility = false;
    popup->is_blur = true;
    popup->Open();
    EXPECT_EQ(popup->opened, 0);
    EXPECT_FALSE(popup->root->activeSelf());
    EXPECT_FALSE(ui::Camera::TouchOn());
    EXPECT_TRUE(wall_object()->activeSelf());
    ASSERT_NE(popup->blurTexture(), nullptr);
    EXPECT_EQ(popup->blurTexture()->gameObject()->name(), "blur");
    EXPECT_EQ(popup->blurTexture()->mainTexture, 0u);
    EXPECT_EQ(popup->blurTexture()->depth, -1000);
    EXPECT_NE(popup->blurTexture()->gameObject()->GetComponent<engine::BoxCollider2D>(), nullptr);

    Frames(1);
    EXPECT_TRUE(popup->root->activeSelf());
    EXPECT_EQ(popup->opened, 1);
    // The content is up, but touch stays off for one more frame.
    EXPECT_FALSE(ui::Camera::TouchOn());
    Frames(1);
    EXPECT_TRUE(ui::Camera::TouchOn());
}

// The cover and the wall get their colliders only when the popup opens, long after the
// interface was filtered: they must still never touch the flyer under them.
TEST_F(PopupBaseTest, CollidersMadeOnOpeningKeepToTheInterfaceFilter) {
    struct Contacts : engine::Component {
        std::vector<std::string> seen;
        void OnTriggerEnter2D(engine::Collider2D& other) override {
            seen.push_back(other.gameObject()->name());
        }
    };
    constexpr uint32_t kInterface = engine::CollisionBit(1);
    // Set while the cover does not exist and the wall has no collider, so both have to take the
    // filter over when their colliders are made.
    engine::SetCollisionFilter(popup->gameObject(), kInterface, kInterface);
    engine::GameObject* flyer = engine::GameObject::Create("Character");
    flyer->AddComponent<engine::TriggerBody>();
    flyer->AddComponent<engine::BoxCollider2D>()->size = {10000, 10000};
    auto* contacts = flyer->AddComponent<Contacts>();

    UserData::Instance()->is_high_quaility = false;  // the wall shows under the cover
    popup->is_blur = true;
    popup->Open();
    Frames(3);
    engine::GameObject* blur = popup->blurTexture()->gameObject();
    ASSERT_NE(blur->GetComponent<engine::BoxCollider2D>(), nullptr);
    ASSERT_NE(wall_object()->GetComponent<engine::BoxCollider2D>(), nullptr);
    // Both must be showing, or the empty contact list would prove nothing.
    EXPECT_TRUE(blur->activeInHierarchy());
    EXPECT_TRUE(wall_object()->activeInHierarchy());
    EXPECT_EQ(contacts->seen, std::vector<std::string>{});
}

TEST_F(PopupBaseTest, BlurredPopupInHighQualityHidesItsWall) {
    // Relies on high quality being the setting after UserData::ResetForTests.
    popup->is_blur = true;
    popup->Open();
    EXPECT_FALSE(wall_object()->activeSelf());
    EXPECT_EQ(popup->blurTexture()->mainTexture, 0u);  // headless: nothing to capture
}

TEST_F(PopupBaseTest, BlurredPopupClosedBeforeItsContentCameUpGivesTouchBack) {
    popup->is_blur = true;
    popup->Open();
    popup->Close();
    EXPECT_TRUE(ui::Camera::TouchOn());
    // Longer than the two frames an opening takes, so a content step left pending would raise
    // opened.
    Frames(3);
    EXPECT_EQ(popup->opened, 0);
    EXPECT_TRUE(ui::Camera::TouchOn());
}

TEST_F(PopupBaseTest, BlurredPopupWithoutRootStillGivesTouchBack) {
    popup->is_blur = true;
    // With no root to show, the later steps still have to call OpenPopup and turn touch on.
    popup->root = nullptr;
    popup->Open();
    Frames(2);
    EXPECT_EQ(popup->opened, 1);
    EXPECT_TRUE(ui::Camera::TouchOn());
}

TEST_F(PopupBaseTest, MenuOpensAndClosesItsObject) {
    auto* menu = engine::GameObject::Create("Menu_Test")->AddComponent<MenuBase>();
    menu->Close();
    EXPECT_FALSE(menu->isActive());
    menu->Open();
    EXPECT_TRUE(menu->isActive());
    EXPECT_EQ(Events("menu_open").back()["name"], "Menu_Test");
}

}  // namespace
