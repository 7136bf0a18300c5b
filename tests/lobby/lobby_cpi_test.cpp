// Cross-promotion: the list from title data, the popup's entries and the desktop's package
// check and launch.
#include <cstdlib>
#include <fstream>

#include "data/global_option.h"
#include "engine/input.h"
#include "lobby/cpi_item.h"
#include "lobby/popup_cpi.h"
#include "lobby/zelm_aos_utility.h"
#include "lobby/zelm_cpi.h"
#include "lobby_online_fixture.h"
#include "ui/camera.h"

namespace {
using P = LobbyManager::POPUP_LIST;

// Sets an environment variable for the life of the object and puts the earlier state back on
// destruction, so the desktop lookup can be pointed at test folders.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        // Copied into a string before setenv runs, since the pointer from getenv may not stay
        // valid once the variable changes.
        if (const char* old = std::getenv(name)) old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; the callers here pass string
    // literals.
    const char* name_;
    // Empty when the variable did not exist before. The destructor then unsets it, which is not
    // the same as leaving it set to an empty string.
    std::optional<std::string> old_;
};
}  // namespace

TEST(DesktopPackages, AppIdsAreReverseDomainNamesOnly) {
    // Hyphens, underscores, digits and capitals are all allowed inside the parts between dots.
    for (const char* ok : {"org.gnome.Mines", "org.kde.kpat", "io.github.some-app_2"})
        EXPECT_TRUE(ZelmAOS_Utility::IsAppId(ok)) << ok;
    // Refused in turn: nothing at all, a name without a dot, two with slashes, an empty part in
    // the middle, at the start and at the end, then a space and a semicolon. The id becomes part
    // of a file name, so it may not carry path or shell characters.
    for (const char* bad : {"", "mines", "../../etc/passwd", "org/gnome.Mines", "org..kde",
                            ".org.kde", "org.kde.", "org.kde kpat", "org.kde;rm"})
        EXPECT_FALSE(ZelmAOS_Utility::IsAppId(bad)) << bad;
}

TEST(DesktopPackages, DesktopEntriesAreFoundInTheXdgApplicationFolders) {
    namespace fs = std::filesystem;
    // The process id keeps test processes running at the same time out of each other's folders.
    const fs::path root = fs::temp_directory_path() / ("dorvik_xdg_" + std::to_string(::getpid()));
    fs::create_directories(root / "home/applications");
    fs::create_directories(root / "sys2/applications");
    std::ofstream(root / "home/applications/org.example.Home.desktop") << "[Desktop Entry]\n";
    std::ofstream(root / "sys2/applications/org.example.Sys.desktop") << "[Desktop Entry]\n";
    ScopedEnv home("XDG_DATA_HOME", (root / "home").string());
    // XDG_DATA_DIRS is a colon-separated list. The sys1 folder is never created, so finding the
    // Sys entry shows that the search goes past a missing folder to the next one.
    ScopedEnv dirs("XDG_DATA_DIRS", (root / "sys1").string() + ":" + (root / "sys2").string());
    EXPECT_EQ(ZelmAOS_Utility::FindDesktopEntry("org.example.Home"),
              root / "home/applications/org.example.Home.desktop");
    EXPECT_EQ(ZelmAOS_Utility::FindDesktopEntry("org.example.Sys"),
              root / "sys2/applications/org.example.Sys.desktop");
    EXPECT_FALSE(ZelmAOS_Utility::FindDesktopEntry("org.example.Missing"));
    // The checks above are EXPECTs, which do not leave the test when they fail, so the folder is
    // removed then too.
    fs::remove_all(root);
}

// Text that is not JSON, or whose top level is not an object, gives no list at all. A single field
// of the wrong kind only falls back to its default and the rest of the entry is kept; a missing
// isActive counts as true.
TEST(CpiList, UnreadableValuesAndFieldsOfTheWrongKind) {
    EXPECT_FALSE(CPIAppList::FromJson("not json"));
    EXPECT_FALSE(CPIAppList::FromJson("[1,2]"));
    auto list = CPIAppList::FromJson(
        R"({"reward": 5, "list": [{"app_name": 3, "package_id": "a.b", "reward": 10}]})");
    ASSERT_TRUE(list);
    EXPECT_EQ(list->reward, 5);
    ASSERT_EQ(list->list.size(), 1u);
    EXPECT_EQ(list->list[0].app_name, "");  // wrong kind: the default
    EXPECT_TRUE(list->list[0].isActive);
    EXPECT_EQ(list->list[0].reward, 10);
}

// Runs the lobby online with a private application folder and a recorded launcher, so tests decide
// what is installed and no program is really started.
class CpiTest : public LobbyOnlineTest {
protected:
    void SetUp() override {
        LobbyOnlineTest::SetUp();
        xdg_ = dir_ / "xdg";
        std::filesystem::create_directories(xdg_ / "applications");
        home_.emplace("XDG_DATA_HOME", xdg_.string());
        // Points at a folder that is not created, which keeps applications installed on the test
        // machine out of the lookup.
        dirs_.emplace("XDG_DATA_DIRS", (dir_ / "none").string());
        // Stands in for starting a process: it records the arguments and reports success.
        ZelmAOS_Utility::Spawn = [this](const std::vector<std::string>& argv) {
            launched.push_back(argv);
            return true;
        };
    }
    void TearDown() override {
        dirs_.reset();
        home_.reset();
        LobbyOnlineTest::TearDown();
    }
    // Makes an app count as installed. The lookup goes by the file name, so the bare header is
    // enough content.
    void Install(const std::string& id) {
        std::ofstream(xdg_ / "applications" / (id + ".desktop")) << "[Desktop Entry]\n";
    }
    // Title data with these apps, as the lobby's login asks for it.
    void PublishCpi(const std::string& list_json) {
        // Takes a JSON array and wraps it in the object that the list parser expects. Call it
        // before StartOnline, since the login is what fetches title data.
        service->admin().SetTitleData("CPI", R"({"reward": 0, "list": )" + list_json + "}");
    }
    // Package ids in the order GetActiveList returns them; the tests compare that order as well.
    std::vector<std::string> Listed() {
        std::vector<std::string> ids;
        for (const CPIAppData& app : Zelm_CPI::Instance()->GetActiveList())
            ids.push_back(app.package_id);
        return ids;
    }
    // Null when there is no such object, so callers assert on the result before they use it.
    CPIItem* Entry(const std::string& name) {
        engine::GameObject* go = Find(name);
        return go ? go->GetComponent<CPIItem>() : nullptr;
    }

    std::filesystem::path xdg_;
    std::optional<ScopedEnv> home_, dirs_;
    std::vector<std::vector<std::string>> launched;
};

TEST_F(CpiTest, DefaultContentIconsArriveThroughTheEmbeddedServiceWithoutANetwork) {
    StartOnline();
    EXPECT_EQ(Listed().size(), 4u);
    EXPECT_TRUE(Zelm_CPI::Instance()->IsActive());
    // A PNG file begins with one non-text byte followed by the letters PNG, hence the three
    // characters from index 1.
    for (auto& [id, icon] : Zelm_CPI::Instance()->icon_texture_dic)
        EXPECT_EQ(icon.png.substr(1, 3), "PNG") << id;
}

// Five entries, each but the first with one reason to be left out: another language, no language,
// switched off, or an icon that cannot be fetched.
TEST_F(CpiTest, ListFollowsTheLanguageTheActiveFlagAndTheIcons) {
    PublishCpi(R"([
      {"package_id": "org.a.Global", "icon_url": "/content/cpi/mines.png", "locale": ["Global"]},
      {"package_id": "org.a.Korean", "icon_url": "/content/cpi/mines.png", "locale": ["Korean"]},
      {"package_id": "org.a.None", "icon_url": "/content/cpi/mines.png", "locale": []},
      {"package_id": "org.a.Off", "icon_url": "/content/cpi/mines.png", "locale": ["Global"],
       "isActive": false},
      {"package_id": "org.a.NoIcon", "icon_url": "/content/cpi/missing.png", "locale": ["Global"]}
    ])");
    StartOnline();
    EXPECT_EQ(Listed(), std::vector<std::string>{"org.a.Global"});
    // No new login follows: the list picks up the language within two frames. An entry marked
    // Global stays listed under Korean, so the result grows from one id to two.
    GlobalOption::Instance()->selectLanguage = GlobalOption::Language::Korean;
    Frames(2);
    EXPECT_EQ(Listed(), (std::vector<std::string>{"org.a.Global", "org.a.Korean"}));

    // Unreadable title data leaves the list as it was.
    PlayFabCenter::titleDataList = std::map<std::string, std::string>{{"CPI", "{broken"}};
    // Called directly because the title data was replaced in memory, without a login to announce
    // it.
    Zelm_CPI::Instance()->OnTitleData();
    EXPECT_EQ(Listed().size(), 2u);
}

// Follows one entry through its three states: a store link while missing, a single payment once
// installed, and a launch after that. The second entry watches that events meant for the first do
// not change it.
TEST_F(CpiTest, StoreWhenMissingRewardOnceInstalledThenLaunchAndPaidEntriesSortLast) {
    PublishCpi(R"([
      {"package_id": "org.a.First", "app_name": "First", "icon_url": "/content/cpi/mines.png",
       "locale": ["Global"], "reward": 300},
      {"package_id": "org.a.Second", "app_name": "Second", "icon_url": "/content/cpi/chess.png",
       "locale": ["Global"], "reward": 200}
    ])");
    StartOnline();
    Tap(main_menu->btn_cpi);
    ASSERT_TRUE(Popup(P::Popup_CPI)->isActive());
    // Entries are named cpi_, then 0 for unpaid or 1 for paid, then the index in the list.
    CPIItem* first = Entry("cpi_0_0");
    CPIItem* second = Entry("cpi_0_1");
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->lb_reward->text(), "300");

    Tap(first->btn_get);  // not installed: its store page
    EXPECT_EQ(Events("url").back()["address"], "appstream://org.a.First");
    EXPECT_EQ(UserData::Instance()->coin, 0);

    // Only the file on disk changes; the same button then takes the other path, so installation is
    // checked at the tap.
    Install("org.a.First");
    Tap(first->btn_get);  // installed: paid, not launched
    EXPECT_EQ(UserData::Instance()->coin, 300);
    EXPECT_EQ(UserData::Instance()->cpi_list, std::vector<std::string>{"org.a.First"});
    EXPECT_TRUE(launched.empty());
    EXPECT_TRUE(first->go_deactive->activeSelf());
    EXPECT_TRUE(second->go_active->activeSelf());  // the other entry did not react
    CloseNotice();

    Tap(first->btn_play);  // paid: launched through the desktop's launcher
    ASSERT_EQ(launched.size(), 1u);
    EXPECT_EQ(launched[0][0], "gio");
    // The desktop file's full path is the third argument, after the launcher and its subcommand.
    EXPECT_EQ(launched[0][2], (xdg_ / "applications/org.a.First.desktop").string());
    EXPECT_EQ(UserData::Instance()->coin, 300);

    // Reopened: the paid app is named to sort after the unpaid one.
    lobby->CloseLastPopup();
    Tap(main_menu->btn_cpi);
    // First keeps index 0 but its paid digit is now 1, giving cpi_1_0, which sorts after Second's
    // cpi_0_1.
    EXPECT_NE(Find("cpi_1_0"), nullptr);
    EXPECT_NE(Find("cpi_0_1"), nullptr);
}

// The mouse, not a direct press: a click on an entry's Get or Play button goes to the
// button, not to the entry that holds it (the entry takes touches to scroll the list).
TEST_F(CpiTest, AMouseClickReachesTheGetAndPlayButtonsOfAnEntry) {
    PublishCpi(R"([{"package_id": "org.a.First", "app_name": "First",
                    "icon_url": "/content/cpi/mines.png", "locale": ["Global"], "reward": 300}])");
    StartOnline();
    Tap(main_menu->btn_cpi);
    CPIItem* first = Entry("cpi_0_0");
    ASSERT_TRUE(first);
    Frames(30);  // the popup's opening tween
    auto click = [&](engine::GameObject* button) {
        ui::Camera* cam = ui::Camera::Main();
        ASSERT_TRUE(cam);
        // The button's world position is turned into screen coordinates, so the press has to find
        // its target through the camera as a real mouse would.
        const engine::Vec2 at = cam->WorldToScreen(button->position());
        for (auto type : {engine::PointerEvent::Type::Down, engine::PointerEvent::Type::Up}) {
            // Press and release are sent in separate frames, one driver for each. The event type
            // and position are captured by value.
            engine::World::Get().SetDriver([=] { engine::Input::Pointer({type, at}); });
            Frames(1);
        }
        // The driver is removed before the last frames, or it could send the release again.
        engine::World::Get().SetDriver(nullptr);
        Frames(2);
    };
    click(first->btn_get);  // not installed: its store page
    // An ASSERT, since back() on the next line needs at least one event.
    ASSERT_FALSE(Events("url").empty()) << "the click did not reach Get";
    EXPECT_EQ(Events("url").back()["address"], "appstream://org.a.First");
    Install("org.a.First");
    click(first->btn_get);
    EXPECT_EQ(UserData::Instance()->coin, 300);
    CloseNotice();
    Frames(30);
    click(first->btn_play);
    EXPECT_EQ(launched.size(), 1u) << "the click did not reach Play";
}

TEST_F(CpiTest, VideoButtonPaysEvenDuringTheCoolDown) {
    StartOnline();
    UserData::Instance()->video_time = 60;
    Open(P::Popup_CPI);
    auto* p = PopupAs<PopupCPI>(P::Popup_CPI);
    // Reports a watched video directly, with 60 seconds of cool-down left: the reward depends on
    // the result alone.
    p->OnVideoResult(true);
    EXPECT_GT(UserData::Instance()->coin, 0);
    // The cool-down restarts at its full length instead of adding to the 60. No frame runs in
    // between, so the value can be compared directly.
    EXPECT_FLOAT_EQ(UserData::Instance()->video_time, LobbyConfig::shop_video_time);
    Tap(p->btn_coupon);
    EXPECT_TRUE(Popup(P::Popup_Coupon)->isActive());
    EXPECT_TRUE(p->isActive());  // the coupon opens over it
}
