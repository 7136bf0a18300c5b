/*
 * Runs the cards that cover the game and the banner strip. OverlayCard holds the common cycle:
 * Open shows the panel, Update advances an unscaled clock and calls Tick and then OnBack, and
 * Close hides it. Cards share open_cards and ZelmDefines::isEffect, so the hold ends only when the
 * last one is gone. The advert cards keep a callback from Show and call it after closing.
 */
#include "services/house_ad_cards.h"

#include <cmath>

#include "engine/input.h"
#include "engine/object.h"
#include "engine/time.h"
#include "framework/zelm_defines.h"
#include "services/service_texts.h"
#include "ui/button.h"
#include "ui/camera.h"
#include "ui/label.h"
#include "ui/sprite.h"

namespace {
void BindClick(engine::GameObject* go, std::function<void()> click) {
    if (!go) return;
    if (auto* button = go->GetComponent<ui::Button>()) button->onClick.push_back(std::move(click));
}
int open_cards = 0;  // cards up; the back-key hold lasts while any is
}  // namespace

void HouseBanner::Show(bool show) {
    if (strip) strip->SetActive(show);
}

bool HouseBanner::shown() const {
    return strip && strip->activeSelf();
}

float HouseBanner::HeightPixels() const {
    return shown() ? height_units * ui::Camera::PixelsPerUnit() : 0.0f;
}

void OverlayCard::Open() {
    // Counted only when the card was hidden; reopening a visible card restarts its clock but must
    // not count twice, because Close subtracts just one.
    if (!showing_) ++open_cards;
    showing_ = true;
    elapsed_ = 0;
    ZelmDefines::isEffect = true;
    if (panel) panel->SetActive(true);
}

void OverlayCard::Close() {
    if (!showing_) return;
    showing_ = false;
    --open_cards;
    if (panel) panel->SetActive(false);
    // Held to the end of the frame: the back key that closed the card must not also reach
    // the screen under it.
    StartCoroutine(ReleaseHold(), "ReleaseHold");
}

void OverlayCard::OnDestroy() {
    // A card torn down while up (the game ends under it) lets the screen go.
    if (!showing_) return;
    showing_ = false;
    // Releases at once, without the end-of-frame wait that Close uses, as this component is going
    // away.
    if (--open_cards == 0) ZelmDefines::isEffect = false;
}

engine::Co OverlayCard::ReleaseHold() {
    co_await engine::EndOfFrame();
    // Tested after the wait: a card opened later in the same frame has raised the count again and
    // keeps the hold.
    if (open_cards == 0) ZelmDefines::isEffect = false;
}

void OverlayCard::Update() {
    if (!showing_) return;
    elapsed_ += engine::Time::UnscaledDeltaTime();
    Tick();
    // showing_ is read again because Tick may have closed the card.
    if (showing_ && engine::Input::BackPressed()) OnBack();
}

void HouseInterstitialCard::Awake() {
    BindClick(btn_close, [this] { ClickClose(); });
}

void HouseInterstitialCard::Show(std::function<void()> closed) {
    closed_ = std::move(closed);
    Open();
    if (btn_close) btn_close->SetActive(false);
}

void HouseInterstitialCard::Tick() {
    if (btn_close && elapsed() >= kCloseAfter && !btn_close->activeSelf())
        btn_close->SetActive(true);
}

void HouseInterstitialCard::OnBack() {
    if (elapsed() >= kCloseAfter) ClickClose();  // like the close button, not before it shows
}

void HouseInterstitialCard::ClickClose() {
    if (!showing() || elapsed() < kCloseAfter) return;
    Close();
    // The callback is moved out and the member cleared before the call, so a callback that calls
    // Show again does not have its new one wiped.
    if (auto closed = std::move(closed_)) {
        closed_ = nullptr;
        closed();
    }
}

void HouseVideoCard::Awake() {
    BindClick(btn_finish, [this] { ClickFinish(); });
}

void HouseVideoCard::Show(std::function<void(End)> ended) {
    ended_ = std::move(ended);
    // The clock keeps running for the new listener; the replaced callback is dropped without being
    // called.
    if (showing()) return;
    Open();
    // No countdown value equals -1, so the Tick below always writes the first text and sets the
    // buttons.
    shown_seconds_ = -1;
    Tick();
}

void HouseVideoCard::Tick() {
    const float left = std::max(0.0f, kLength - elapsed());
    if (progress) progress->fill_amount = 1.0f - left / kLength;
    // Rounded up, so 14.2 seconds left reads 15, and 0 comes only when the full length has passed,
    // in step with finished().
    const int seconds = static_cast<int>(std::ceil(left));
    if (seconds == shown_seconds_) return;
    shown_seconds_ = seconds;
    if (lb_countdown)
        lb_countdown->SetText(
            seconds > 0 ? services::FillIn(ZelmDefines::GetLocalization("Service_Video_Countdown"),
                                           {std::to_string(seconds)})
                        : ZelmDefines::GetLocalization("Service_Video_Ready"));
    if (btn_finish) btn_finish->SetActive(seconds == 0);
    if (lb_skip) lb_skip->SetActive(seconds > 0);
}

void HouseVideoCard::OnBack() {
    // finished() is worked out before Finish runs; after Close it would be false, since it
    // requires a showing card.
    Finish(finished() ? End::Completed : End::Skipped);
}

void HouseVideoCard::ClickFinish() {
    if (finished()) Finish(End::Completed);
}

void HouseVideoCard::Finish(End how) {
    // Closed before the callback runs, so a Show from inside it opens a fresh card instead of
    // returning early.
    Close();
    if (auto ended = std::move(ended_)) {
        ended_ = nullptr;
        ended(how);
    }
}
