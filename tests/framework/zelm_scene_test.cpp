/*
 * Tests scene changes from the request to the frame in which the new scene is shown, and the back
 * key that leads to the quit question. A load starts with Go, blocks touches through the loading
 * indicator and ends on a later frame, so the tests check the state on both sides of Frames. The
 * probe counts the events sent along the way. Scenes, popups and the loader share static switches,
 * which decide what a load clears and whether the quit question may appear.
 */
#include "framework/zelm_scene.h"

#include <cctype>

#include "engine/application.h"
#include "framework/screens_fixture.h"
#include "framework/zelm_defines.h"

namespace {

TEST_F(ScreensTest, LoadBlocksTouchesUntilTheNewSceneIsInThenShowsIt) {
    Zelm_Scene* loader = StartManager();
    ASSERT_NE(loader, nullptr);
    ASSERT_EQ(engine::SceneManager::Current(), "TestA");
    ASSERT_TRUE(ContentShown("TestA"));
    // Starting the manager may already have counted loads, so only the difference matters.
    const int loaded_before = probe->scene_loaded;

    loader->Go("TestB");
    EXPECT_FALSE(loader->isLoaded);
    EXPECT_TRUE(LoadingUI::isActive);  // ACTIVE: touches blocked
    // The extra camera is active only while a load is running.
    EXPECT_TRUE(loader->dummy_cammera->activeSelf());
    EXPECT_EQ(engine::SceneManager::Current(), "TestA");  // finishes on a later frame
    EXPECT_EQ(probe->scene_loaded, loaded_before);

    Frames(1);
    EXPECT_EQ(engine::SceneManager::Current(), "TestB");
    EXPECT_TRUE(loader->isLoaded);
    EXPECT_FALSE(LoadingUI::isActive);
    EXPECT_FALSE(loader->dummy_cammera->activeSelf());
    // The finished load is let go, so a non-null value means that one is still running.
    EXPECT_EQ(loader->asyncScene, nullptr);
    EXPECT_EQ(probe->scene_loaded, loaded_before + 1);
    EXPECT_TRUE(ContentShown("TestB"));
    // The manager's pieces came along.
    EXPECT_EQ(Zelm_Scene::Instance(), loader);
    EXPECT_NE(NoticePopup::Instance(), nullptr);
}

TEST_F(ScreensTest, KnownSceneNamesSetCurrentSceneAndClearThePopupSwitch) {
    // The name has to be registered before Go, as a scene without a builder is refused.
    engine::SceneManager::Register("SceneBlank", scenes::BuildBlank);
    Zelm_Scene* loader = StartManager();
    ASSERT_NE(loader, nullptr);
    ZelmDefines::backspacePopup = true;
    ZelmDefines::Go(Zelm_Scene::SceneName::SceneBlank);
    Frames(1);
    EXPECT_EQ(engine::SceneManager::Current(), "SceneBlank");
    EXPECT_EQ(loader->currentScene, Zelm_Scene::SceneName::SceneBlank);
    // Whatever popup the old scene had open is gone, so a switch left on would keep blocking the
    // back key.
    EXPECT_FALSE(ZelmDefines::backspacePopup);

    // None is not a scene: no load may start, so the loader must still be ready right after the
    // call.
    ZelmDefines::Go(Zelm_Scene::SceneName::None);  // ignored
    EXPECT_TRUE(loader->isLoaded);
    EXPECT_FALSE(LoadingUI::isActive);
}

TEST_F(ScreensTest, SceneWithoutBuilderIsRefusedAndNothingChanges) {
    Zelm_Scene* loader = StartManager();
    ASSERT_NE(loader, nullptr);
    const int loaded_before = probe->scene_loaded;
    ZelmDefines::backspacePopup = true;

    // The refusal has to come before any state is touched. Otherwise the loading indicator would
    // stay up with no load to end it, or the popup switch would be cleared although the old scene
    // stays.
    loader->Go("NoSuchScene");
    EXPECT_TRUE(loader->isLoaded);
    EXPECT_FALSE(LoadingUI::isActive);
    // The same checks are repeated after two frames, in case the refused load shows its effects
    // only later.
    Frames(2);
    EXPECT_EQ(engine::SceneManager::Current(), "TestA");
    EXPECT_TRUE(ContentShown("TestA"));
    EXPECT_TRUE(loader->isLoaded);
    EXPECT_FALSE(LoadingUI::isActive);
    EXPECT_FALSE(loader->dummy_cammera->activeSelf());
    EXPECT_EQ(probe->scene_loaded, loaded_before);
    EXPECT_TRUE(ZelmDefines::backspacePopup);
    EXPECT_EQ(loader->currentScene, Zelm_Scene::SceneName::None);
}

TEST_F(ScreensTest, ContentSceneOpenedAloneBringsUpTheManagerWhichReopensIt) {
    // Goes straight to the scene manager, past the loader, as when a content scene is started by
    // itself.
    engine::SceneManager::LoadAsync("TestA");
    Frames(1);
    EXPECT_EQ(Zelm_Scene::Instance(), nullptr);
    EXPECT_FALSE(ContentShown("TestA"));  // nobody said the load is over
    // Several frames, because this takes more than one load: the manager comes up first, then
    // opens the content scene again.
    Frames(4);
    ASSERT_NE(Zelm_Scene::Instance(), nullptr);
    EXPECT_EQ(engine::SceneManager::Current(), "TestA");
    EXPECT_TRUE(ContentShown("TestA"));

    // The preload ran once; a later load reuses its object.
    Zelm_Scene::Instance()->Go("TestB");
    Frames(1);
    // Counts by name under the persistent root, whose objects survive scene changes; a second
    // preload would leave a second object here.
    int preload_objects = 0;
    for (auto& child : engine::World::Get().PersistentRoot().children())
        if (child->name() == "PRELOAD") ++preload_objects;
    EXPECT_EQ(preload_objects, 1);
    EXPECT_TRUE(Zelm_Scene::Instance()->isPreload);
}

struct QuitQuestionCase {
    const char* what;
    // Runs after the manager has started, so a case may use the NoticePopup and Zelm_Scene
    // instances.
    void (*set)();
    bool asked;
};
class QuitQuestionTest : public ScreensTest,
                         public ::testing::WithParamInterface<QuitQuestionCase> {};

TEST_P(QuitQuestionTest, BackKeyAsksTheQuitQuestionOnlyWhenNothingElseIsUp) {
    const QuitQuestionCase& c = GetParam();
    ASSERT_NE(StartManager(), nullptr);
    c.set();
    // Lets the state set by the case settle before the key arrives.
    Frames(2);
    Back();
    // Checks both the event and the box, so a question that is announced but not shown fails, and
    // so does the reverse.
    EXPECT_EQ(probe->ask_quit, c.asked ? 1 : 0);
    bool question_up =
        NoticePopup::IsActive() && NoticePopup::Instance()->type == NoticePopup::TYPE::YesOrNo;
    // The box type matters: in the message box case a Confirm box is open, which must not count as
    // the question.
    EXPECT_EQ(question_up, c.asked);
}

INSTANTIATE_TEST_SUITE_P(
    WhatIsUp, QuitQuestionTest,
    ::testing::Values(
        QuitQuestionCase{"nothing up", [] {}, true},
        QuitQuestionCase{"a popup", [] { ZelmDefines::backspacePopup = true; }, false},
        QuitQuestionCase{"a sub-menu", [] { ZelmDefines::backspaceMenu = true; }, false},
        QuitQuestionCase{"a screen effect", [] { ZelmDefines::isEffect = true; }, false},
        QuitQuestionCase{"touch off", [] { ZelmDefines::IsTouch = false; }, false},
        QuitQuestionCase{"the busy indicator",
                         [] { EventManager::Broadcast(LoadingUI::EVENT::SHOW); }, false},
        QuitQuestionCase{"a message box",
                         [] { NoticePopup::Instance()->Open(NoticePopup::TYPE::Confirm, "hi"); },
                         false},
        QuitQuestionCase{
            "the game scene",
            [] { Zelm_Scene::Instance()->currentScene = Zelm_Scene::SceneName::SceneGame; },
            false}),
    [](const auto& info) {
        // GoogleTest accepts only letters, digits and underscores in these names, so everything
        // else is dropped: "a popup" becomes "apopup". The results must stay unique and non-empty.
        std::string name;
        // The cast is needed because isalnum is undefined for negative char values.
        for (char ch : std::string(info.param.what))
            if (std::isalnum(static_cast<unsigned char>(ch))) name += ch;
        return name;
    });

TEST_F(ScreensTest, QuitQuestionYesQuitsAndNoCancels) {
    ASSERT_NE(StartManager(), nullptr);
    Back();
    ASSERT_TRUE(NoticePopup::IsActive());
    Frames(1);
    Back();  // back on a question is "no"
    Frames(2);
    // Declining sends one cancel event, closes the box and leaves the game running.
    EXPECT_EQ(probe->cancel_quit, 1);
    EXPECT_FALSE(engine::Application::QuitRequested());
    EXPECT_FALSE(NoticePopup::IsActive());

    // Asking again after a cancel must work, so the first answer may not leave anything behind
    // that blocks the back key.
    Back();
    Frames(2);
    NoticePopup::Instance()->ClickYes();
    EXPECT_TRUE(engine::Application::QuitRequested());
}

}  // namespace
