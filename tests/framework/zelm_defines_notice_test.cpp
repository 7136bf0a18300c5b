// Message-box shortcuts, notice marks and the title news display.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "data/global_option.h"
#include "data/localization.h"
#include "engine/engine_fixture.h"
#include "engine/object.h"
#include "engine/trace.h"
#include "events/event_manager.h"
#include "framework/notice_popup.h"
#include "framework/playfab_title_news.h"
#include "framework/title_news_item.h"
#include "framework/zelm_defines.h"
#include "support/trace_reader.h"

namespace {

class NoticeTest : public EngineTest {
protected:
    // The base set-up runs first, then the shared state is cleared before the two components are
    // created. The date is fixed because it becomes part of the preference keys, such as
    // "05/01/2024_daily".
    void SetUp() override {
        EngineTest::SetUp();
        EventManager::ResetForTests();
        Localization::Clear();
        SetNoticeDateForTests("05/01/2024");
        engine::Application::SetSystemLanguage("English");
        option_ = engine::GameObject::Create("GlobalOption")->AddComponent<GlobalOption>();
        box_ = engine::GameObject::Create("NoticePopup")->AddComponent<NoticePopup>();
    }
    // The trace is closed before the base class cleans up, and the empty date brings back the real
    // one. Events and texts are static state, so they are cleared again for the next test.
    void TearDown() override {
        engine::Trace::Close();
        SetNoticeDateForTests("");
        EngineTest::TearDown();
        Localization::Clear();
        EventManager::ResetForTests();
    }
    // Every message box asked for so far: the one on screen, then the queue.
    std::vector<std::shared_ptr<NoticeInfo>> Shown() const {
        std::vector<std::shared_ptr<NoticeInfo>> all;
        if (box_->noticeInfo) all.push_back(box_->noticeInfo);
        all.insert(all.end(), box_->queueList.begin(), box_->queueList.end());
        return all;
    }
    static TitleNewsItem Item(std::string id, std::string title,
                              std::string body = "Hello, pilots!") {
        return TitleNewsItem{std::move(id), std::move(title), std::move(body), {}};
    }
    // The addresses the game asked to open, read from the trace.
    std::vector<std::string> OpenedURLs() {
        // Closes the trace before reading it, so call this last: nothing done afterwards is
        // recorded.
        engine::Trace::Close();
        std::vector<std::string> urls;
        for (const auto& ev : test_support::ReadTrace(dir_ / "trace.jsonl", "url"))
            urls.push_back(ev.value("address", ""));
        return urls;
    }
    GlobalOption* option_ = nullptr;
    NoticePopup* box_ = nullptr;
};

TEST_F(NoticeTest, PopupOpensTheMessageBoxOrReturnsNothingWithoutOne) {
    // This overload takes a text key and shows its localized text; the one further down takes the
    // text itself.
    auto info = ZelmDefines::Popup(NoticePopup::TYPE::YesOrNo, CSV::Base_Quit);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->type, NoticePopup::TYPE::YesOrNo);
    EXPECT_EQ(info->msg, ZelmDefines::GetLocalization(CSV::Base_Quit));
    EXPECT_EQ(box_->noticeInfo, info);
    // The first box is still open, yet the call returns the new request, not the one on screen.
    EXPECT_EQ(ZelmDefines::Popup(NoticePopup::TYPE::Confirm, "Login first.")->msg, "Login first.");

    // Without a box both overloads must return null, so callers have to check the result before
    // using it.
    engine::GameObject::Destroy(box_->gameObject());
    Frames(1);
    ASSERT_EQ(NoticePopup::Instance(), nullptr);
    EXPECT_EQ(ZelmDefines::Popup(NoticePopup::TYPE::Confirm, "nobody hears this"), nullptr);
    EXPECT_EQ(ZelmDefines::Popup(NoticePopup::TYPE::Confirm, CSV::Base_OK), nullptr);
    ZelmDefines::ShowTitleNews(Item("n1", "{}"));  // no box: nothing, and the mark stays unset
    EXPECT_FALSE(engine::Prefs::HasKey("05/01/2024_n1"));
}

TEST_F(NoticeTest, GameNoticeIsShownOnceEverOrOncePerDay) {
    EXPECT_TRUE(ZelmDefines::ShowGameNotice("spring", false));
    // The first call stores the mark, so the second returns false. A notice shown once ever uses
    // its bare name as the key, a daily one puts the date in front.
    EXPECT_FALSE(ZelmDefines::ShowGameNotice("spring", false));
    EXPECT_EQ(engine::Prefs::GetInt("spring"), 1);

    EXPECT_TRUE(ZelmDefines::ShowGameNotice("daily", true));
    EXPECT_FALSE(ZelmDefines::ShowGameNotice("daily", true));
    EXPECT_EQ(engine::Prefs::GetInt("05/01/2024_daily"), 1);
    // A new date makes a new key, "05/02/2024_daily", so the notice is due again without the old
    // mark being removed.
    SetNoticeDateForTests("05/02/2024");
    EXPECT_TRUE(ZelmDefines::ShowGameNotice("daily", true));
    EXPECT_FALSE(ZelmDefines::ShowGameNotice("daily", true));
    EXPECT_FALSE(ZelmDefines::ShowGameNotice("spring", false));  // once ever stays seen

    SetNoticeDateForTests("");
    const std::string today = NoticeDate();
    // Ten characters with slashes at positions 2 and 5, the same shape as the fixed dates, which
    // the daily keys rely on.
    ASSERT_EQ(today.size(), 10u);
    EXPECT_EQ(today[2], '/');
    EXPECT_EQ(today[5], '/');
}

TEST_F(NoticeTest, TitleNewsReachesOnlyThePlayersItIsFor) {
    // The id that a "UserId" in the title is compared with.
    engine::Prefs::SetString("PlayFabId", "ABC123");
    // The running platform is the desktop one, the selected language English.
    struct Case {
        // The title carries the conditions as JSON. A matching UserId wins even when language and
        // platform do not fit; otherwise both must fit, and a missing one counts as global. A
        // title that does not parse to an object with the right member types shows nothing.
        const char* title;
        bool shown;
        const char* why;
    } cases[] = {
        {R"({})", true, "empty object: everyone"},
        {R"({"Locale":"Global","Platform":"Global"})", true, "explicitly global"},
        {R"({"Locale":"English"})", true, "our language"},
        {R"({"Locale":"Korean"})", false, "another language"},
        {R"({"Platform":"Android"})", false, "another platform"},
        {R"({"Platform":"Android","Locale":"Korean","UserId":"ABC123"})", true, "addressed to us"},
        {R"({"Locale":"Korean","UserId":"SOMEONE"})", false, "addressed to someone else"},
        {R"(Welcome back!)", false, "not JSON"},
        {R"({"Show":"daily"})", false, "member of the wrong type"},
        {R"([1,2])", false, "not an object"},
        {"", false, "empty title"},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Boxes are never closed in this loop, so they pile up in the queue; the difference in
        // count tells what this case added. Each case has its own id, so the mark of one cannot
        // hide the next.
        const size_t before = Shown().size();
        ZelmDefines::ShowTitleNews(Item("news" + std::to_string(n++), c.title));
        EXPECT_EQ(Shown().size() - before, c.shown ? 1u : 0u) << c.why;
    }
}

TEST_F(NoticeTest, KoreanNewsFollowsTheSelectedLanguage) {
    // Refused news must not be marked as seen: the same id has to appear below once the language
    // fits.
    ZelmDefines::ShowTitleNews(Item("kr", R"({"Locale":"Korean","Show":1})"));
    EXPECT_TRUE(Shown().empty());
    option_->selectLanguage = GlobalOption::Language::Korean;  // counts before it is applied
    ZelmDefines::ShowTitleNews(Item("kr", R"({"Locale":"Korean","Show":1})", "안녕하세요!"));
    ASSERT_EQ(Shown().size(), 1u);
    EXPECT_EQ(Shown()[0]->msg, "안녕하세요!");
    // The third call has the same id and still fits the language, so only the stored mark can hold
    // it back.
    ZelmDefines::ShowTitleNews(Item("kr", R"({"Locale":"Korean","Show":1})"));
    EXPECT_EQ(Shown().size(), 1u);  // once ever
}

TEST_F(NoticeTest, NewsWithoutAUserIdIsNotForcedOnAPlayerWithoutAnId) {
    // No backend id yet: an empty UserId must not count as "addressed to this player".
    ZelmDefines::ShowTitleNews(Item("x", R"({"Locale":"Korean","Platform":"Android"})"));
    EXPECT_TRUE(Shown().empty());
    // The control: with no conditions the news appears even for a player without an id.
    ZelmDefines::ShowTitleNews(Item("y", R"({})"));
    EXPECT_EQ(Shown().size(), 1u);
}

TEST_F(NoticeTest, DailyNewsReturnsNextDayAndAnAddressBecomesAQuestion) {
    const TitleNewsItem plain = Item("d", R"({})", "Double coins today!");
    ZelmDefines::ShowTitleNews(plain);
    ZelmDefines::ShowTitleNews(plain);
    // Two calls on the same day give one box, because news without a "Show" member is limited to
    // once a day.
    ASSERT_EQ(Shown().size(), 1u);
    EXPECT_EQ(Shown()[0]->type, NoticePopup::TYPE::Confirm);
    EXPECT_EQ(Shown()[0]->msg, "Double coins today!");
    SetNoticeDateForTests("05/02/2024");
    ZelmDefines::ShowTitleNews(plain);
    EXPECT_EQ(Shown().size(), 2u);

    ASSERT_TRUE(engine::Trace::Open(dir_ / "trace.jsonl"));
    // Two boxes are waiting, one from each day. Each Close removes one, so the news below is the
    // only entry left.
    box_->Close();
    box_->Close();
    ZelmDefines::ShowTitleNews(
        Item("u", R"({"URL":"https://dorvik.example/event"})", "New event!"));
    ASSERT_EQ(Shown().size(), 1u);
    auto info = Shown()[0];
    EXPECT_EQ(info->type, NoticePopup::TYPE::YesOrNo);
    // The address turns the box into a question; it is opened from the yes callback, not when the
    // news appears.
    ASSERT_TRUE(info->YesFunction);
    Frames(1);
    box_->ClickYes();
    EXPECT_EQ(OpenedURLs(), (std::vector<std::string>{"https://dorvik.example/event"}));
}

TEST_F(NoticeTest, OnlyWebAddressesAreOpened) {
    ASSERT_TRUE(engine::Trace::Open(dir_ / "trace.jsonl"));
    const std::vector<std::any> answers = {
        std::string("https://dorvik.example/a"),
        std::string("HTTP://dorvik.example/b"),
        std::string("javascript:alert(1)"),
        std::string("file:///etc/passwd"),
        std::string("intent://scan#Intent;end"),
        std::string("https://"),
        std::string("https://x.example/a b"),
        std::string(""),
        std::any(),
        std::any(42),
    };
    for (const auto& a : answers) ZelmDefines::GoNoticeURL(a);
    EXPECT_EQ(OpenedURLs(),
              (std::vector<std::string>{"https://dorvik.example/a", "HTTP://dorvik.example/b"}));
}

}  // namespace
