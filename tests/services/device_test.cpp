// The device utilities on the desktop: which addresses are opened, the support mail, the
// store page, sharing a picture (the file, the message, the announcement), the clipboard.
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "engine/application.h"
#include "engine/crc32.h"
#include "engine/object.h"
#include "engine/prefs.h"
#include "events/event_manager.h"
#include "framework/framework_fixture.h"
#include "services/desktop_device.h"
#include "services/png_writer.h"
#include "services/zelm_common.h"

namespace {

// Checks the desktop side of the device services in two layers. The address filter, the mailto
// builder and the PNG encoder are plain functions tested by direct calls. The rest goes through
// Zelm_Common on a DesktopDevice with a fixed clock and a test folder, and is observed through
// recorded events, a callback and a listener. Sharing runs over several frames, so those tests
// must advance frames before they look at results.
TEST(DeviceAddresses, OnlyWebAndMailAddressesAreOpened) {
    struct Case {
        const char* address;
        bool open;
    };
    // Schemes are an allow list compared without regard to case, so file, javascript and even
    // market addresses are refused. An allowed scheme is not enough: something must follow it, and
    // a space or line break anywhere refuses the address.
    const Case cases[] = {
        {"https://play.google.com/store/apps/details?id=games.dorvik", true},
        {"http://example.org/a?b=c", true},
        {"HTTPS://EXAMPLE.ORG", true},
        {"mailto:support@dorvik.example?subject=Hi", true},
        {"http://", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"market://details?id=games.dorvik", false},
        {"/usr/bin/xterm", false},
        {"https://example.org/a b", false},
        {"https://example.org/\n--flag", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(services::IsOpenableAddress(c.address), c.open) << c.address;
}

TEST(DeviceAddresses, MailAddressEncodesSubjectAndBody) {
    // The inputs hold the characters that would split a mailto query. Escaping &, ? and = keeps
    // them inside the subject, a space becomes %20 rather than +, and the line break becomes %0A.
    // The Hangul syllable is three bytes in UTF-8, hence three escapes: %ED%95%9C.
    const std::string a = services::MailtoAddress("support@dorvik.example", "[Dorvik] a&b?c=d",
                                                  "line 1\nID: : 42 한");
    EXPECT_EQ(a,
              "mailto:support@dorvik.example?subject=%5BDorvik%5D%20a%26b%3Fc%3Dd"
              "&body=line%201%0AID%3A%20%3A%2042%20%ED%95%9C");
    // The escaped result holds no raw space or line break, so it passes the same filter that would
    // refuse the unescaped text.
    EXPECT_TRUE(services::IsOpenableAddress(a));
    // A recipient cannot smuggle in headers of its own.
    EXPECT_EQ(services::MailtoAddress("a@b?cc=x", "", ""), "mailto:a@b%3Fcc%3Dx?subject=&body=");
}

TEST(DevicePng, EncodedPicturesDecodeToTheSamePixels) {
    // With one filter byte per row the raw data is 257 * (1 + 300 * 4) = 308,657 bytes, while a
    // stored deflate block holds at most 65,535.
    const int w = 300, h = 257;  // more than one stored block, odd sizes
    std::vector<uint8_t> rgba(w * h * 4);
    // i * 7 alone would repeat every 256 bytes. Adding i / 1000 breaks that period, so data taken
    // from a wrong offset is more likely to show.
    for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<uint8_t>(i * 7 + i / 1000);
    const std::vector<uint8_t> png = services::EncodePng(rgba, w, h);
    ASSERT_FALSE(png.empty());
    // A PNG ends with an empty IEND chunk, whose checksum covers just these four letters and is
    // therefore a known constant. It checks Crc32 independently of the encoder.
    EXPECT_EQ(engine::Crc32(std::span(reinterpret_cast<const uint8_t*>("IEND"), 4)), 0xAE426082u);

    SDL_RWops* rw = SDL_RWFromConstMem(png.data(), static_cast<int>(png.size()));
    // The 1 hands the stream over to SDL_image, which closes it, so rw must not be freed here.
    SDL_Surface* raw = IMG_Load_RW(rw, 1);
    ASSERT_NE(raw, nullptr) << IMG_GetError();
    // On a little-endian machine this format lies in memory as R, G, B, A, the byte order of the
    // source vector.
    SDL_Surface* s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_ABGR8888, 0);
    SDL_FreeSurface(raw);
    ASSERT_EQ(s->w, w);
    ASSERT_EQ(s->h, h);
    bool same = true;
    // Rows are compared one at a time because a surface's pitch may be larger than w * 4.
    for (int y = 0; y < h && same; ++y)
        same = std::memcmp(static_cast<uint8_t*>(s->pixels) + y * s->pitch, &rgba[y * w * 4],
                           w * 4) == 0;
    SDL_FreeSurface(s);
    EXPECT_TRUE(same);
    // 300 * 256 * 4 is 307,200 bytes, but the buffer holds 308,400. A mismatch yields an empty
    // result, not a cropped picture.
    EXPECT_TRUE(services::EncodePng(rgba, w, h - 1).empty());  // sizes that do not match
}

// Sets up Zelm_Common with known app details and a real desktop provider whose outside effects are
// redirected into the test. The component pointers are borrowed: the game object creates them and
// the tests do not delete them.
class DeviceTest : public FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        EventManager::ResetForTests();
        engine::GameObject* go = engine::GameObject::Create("Zelm_Common");
        common = go->AddComponent<Zelm_Common>();
        common->client_version = 1.2f;
        common->bundleIdentifier = "games.dorvik";
        common->support_mail = "support@dorvik.example";
        common->store_web_page = "https://play.google.com/store/apps/details";
        common->desktop_app_id = "games.dorvik.Dorvik";
        services::DesktopDevice::Settings s;
        // Keeps shared pictures inside the fixture's own folder instead of the user's.
        s.pictures_dir = dir_ / "Pictures";
        // Called when a share is handed over; a failed save is recorded as an empty string, so the
        // list still counts it.
        s.on_shared = [this](bool saved, const std::filesystem::path& file) {
            shared.push_back(saved ? file.string() : "");
        };
        // A constant stamp makes file names predictable and puts two shares into the same second,
        // which the name clash test needs.
        s.now_stamp = [] { return std::string("20261224-031500"); };
        common->SetProvider(std::make_unique<services::DesktopDevice>(std::move(s)));
        go->AddComponent<ZelmAOS_Permissions>();
        counter = go->AddComponent<Counter>();
        EventManager::AddListener(Zelm_Common::EVENT::SharePhotoComplete, counter,
                                  &Counter::OnShared);
        Frames(1);
    }
    // Listens for the end of a share. It is a component because it is registered as a listener
    // together with its member function.
    class Counter : public engine::Component {
    public:
        int shared = 0;
        void OnShared() { ++shared; }
        bool WantsUpdate() const override { return false; }
    };
    Zelm_Common* common = nullptr;
    Counter* counter = nullptr;
    std::vector<std::string> shared;
};

TEST_F(DeviceTest, StorePageAndSupportMail) {
    common->OpenMarket();
    ASSERT_EQ(Events("url").size(), 1u);
    EXPECT_EQ(Events("url")[0]["address"], "appstream://games.dorvik.Dorvik");

    // Before any backend login the id is empty after "ID: : ".
    EXPECT_EQ(common->SupportMailBody(),
              "[Locale : English, Version : 1.2, OS : LinuxPlayer, ID: : ]");
    // The id is looked up when the mail is written, so a login after set-up still appears in the
    // body.
    engine::Prefs::SetString("PlayFabId", "ABC123");
    common->SendMail();
    ASSERT_EQ(Events("mail").size(), 1u);
    EXPECT_EQ(Events("mail")[0]["to"], "support@dorvik.example");
    EXPECT_EQ(Events("mail")[0]["body"],
              "[Locale : English, Version : 1.2, OS : LinuxPlayer, ID: : ABC123]");
    // Searching backwards from position 0 can only match at the start, so this is a prefix test.
    EXPECT_EQ(Events("url").back()["address"].get<std::string>().rfind(
                  "mailto:support@dorvik.example?subject=", 0),
              0u);
    // A whole version number prints without a decimal part, while 1.2f above prints as 1.2 and not
    // with float noise.
    EXPECT_EQ(Zelm_Common::VersionText(1.0f), "1");
}

TEST_F(DeviceTest, StorePageFollowsThePlatform) {
    // One platform object whose name can change stands in for all the systems in the table.
    struct NamedPlatform : platform::HeadlessPlatform {
        std::string name;
        std::string Name() const override { return name; }
    };
    common->android_store_page = "market://details";
    struct Case {
        const char* platform;
        const char* address;
    };
    const Case cases[] = {
        {"LinuxPlayer", "appstream://games.dorvik.Dorvik"},
        {"Android", "market://details?id=games.dorvik"},
        {"IPhonePlayer", ""},  // no store page there: nothing opens
    };
    NamedPlatform named;
    engine::Application::SetPlatform(&named);
    for (const Case& c : cases) {
        named.name = c.platform;
        EXPECT_EQ(common->MarketAddress(), c.address) << c.platform;
    }
    common->OpenMarket();  // still the iPhone
    EXPECT_TRUE(Events("url").empty());
    // An explicit id replaces the app's own, but it does not give a platform a store page it
    // lacks.
    EXPECT_EQ(common->MarketAddress("org.example.app"), "");
    named.name = "LinuxPlayer";
    EXPECT_EQ(common->MarketAddress("org.example.app"), "appstream://org.example.app");
    // The application must get the fixture's platform back before the local one goes out of scope.
    engine::Application::SetPlatform(platform_.get());
}

TEST_F(DeviceTest, SharingSavesThePictureAndAnnouncesTheEndAFrameLater) {
    common->SharePhoto(nullptr, "text");  // no picture: nothing shared, nothing announced
    Frames(3);
    EXPECT_EQ(counter->shared, 0);
    EXPECT_TRUE(shared.empty());

    services::Picture picture;
    picture.width = 2;
    picture.height = 1;
    // One red and one blue pixel: 2 * 1 * 4 = 8 bytes, the size the encoder insists on.
    picture.rgba = {255, 0, 0, 255, 0, 0, 255, 255};
    common->SharePhoto(&picture, "Fly with me");
    Frames(1);  // the frame the sequence started in: handed over at its end
    // The save and the announcement are separate steps: after one frame the file is reported, but
    // listeners have not heard of it yet.
    ASSERT_EQ(shared.size(), 1u);
    EXPECT_EQ(counter->shared, 0);
    Frames(1);  // the next frame ends: announced
    EXPECT_EQ(counter->shared, 1);

    const std::filesystem::path file = dir_ / "Pictures" / "Dorvik" / "Dorvik-20261224-031500.png";
    EXPECT_EQ(shared[0], file.string());
    EXPECT_TRUE(std::filesystem::exists(file));
    ASSERT_EQ(Events("share").size(), 1u);
    EXPECT_EQ(Events("share")[0]["path"], file.string());

    common->SharePhoto(&picture, "");  // the same second: a new name, nothing overwritten
    // One frame for the save and one for the announcement. The taken name gets the suffix -2.
    Frames(2);
    EXPECT_TRUE(
        std::filesystem::exists(dir_ / "Pictures" / "Dorvik" / "Dorvik-20261224-031500-2.png"));
}

TEST_F(DeviceTest, ClipboardAndPermissions) {
    ClipBoard::ExportString("Dorvik GameID : ");
    // The text arrives unchanged, including its trailing space.
    EXPECT_EQ(engine::Application::Clipboard(), "Dorvik GameID : ");
    ASSERT_EQ(Events("clipboard").size(), 1u);
    EXPECT_EQ(Events("clipboard")[0]["text"], "Dorvik GameID : ");
    // Holds on the desktop without the test granting anything first.
    EXPECT_TRUE(ZelmAOS_Permissions::Instance()->IsPermissionGranted(
        ZelmAOS_Permissions::WRITE_EXTERNAL_STORAGE));
}

TEST_F(DeviceTest, PicturesFolderFollowsTheUserDirectories) {
    const std::filesystem::path home = dir_ / "home";
    std::filesystem::create_directories(home / ".config");
    // The temporary stream closes at the end of this statement, so the file is complete before it
    // is read. A comment and another folder's entry come first, which the reader must skip.
    std::ofstream(home / ".config" / "user-dirs.dirs")
        << "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
           "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n";
    const char* old_home = std::getenv("HOME");
    // Copied at once, because changing the environment may invalidate the pointer from getenv.
    const std::string saved_home = old_home ? old_home : "";
    ::setenv("HOME", home.c_str(), 1);
    ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("XDG_PICTURES_DIR");
    // The XDG variables are cleared first so that the surrounding environment cannot decide the
    // result. $HOME in the entry expands to the test's home, and the folder need not exist.
    EXPECT_EQ(services::PicturesFolder(), home / "Bilder");
    std::filesystem::remove(home / ".config" / "user-dirs.dirs");
    // Without the file the answer falls back to Pictures under the home folder. It is looked up
    // afresh, as the earlier answer does not stick.
    EXPECT_EQ(services::PicturesFolder(), home / "Pictures");
    ::setenv("HOME", saved_home.c_str(), 1);
}

}  // namespace
