#pragma once
// The house adverts' screens, drawn by the game from its own art: a banner strip inviting
// the player to collect the characters, a full-screen interstitial card whose close button
// comes after a few seconds, and a rewarded-video card with a countdown. While a card is up
// it holds the screen's touches and the back key (ZelmDefines::isEffect), as an advert that
// covers the game would.
#include <functional>
#include <string>

#include "engine/component.h"
#include "engine/coroutine.h"

namespace engine {
class GameObject;
}
namespace ui {
class Label;
class Sprite;
}  // namespace ui

class HouseBanner : public engine::Component {
public:
    engine::GameObject* strip = nullptr;  // what shows; inactive while hidden
    float height_units = 110;

    void Show(bool show);
    bool shown() const;
    float HeightPixels() const;  // 0 while hidden
    bool WantsUpdate() const override { return false; }
};

// A full-screen card over every scene (the adverts, the achievements): showing, closing,
// and the hold on the back key and touches while it is up.
class OverlayCard : public engine::Component {
public:
    engine::GameObject* panel = nullptr;
    bool showing() const { return showing_; }
    void Update() override;
    void OnDestroy() override;

protected:
    void Open();
    void Close();
    // Seconds since the card opened (unscaled: the game may be paused under it).
    float elapsed() const { return elapsed_; }
    virtual void Tick() {}
    virtual void OnBack() {}

private:
    engine::Co ReleaseHold();
    bool showing_ = false;
    float elapsed_ = 0;
};

class HouseInterstitialCard : public OverlayCard {
public:
    static constexpr float kCloseAfter = 3.0f;  // seconds before the close button shows
    engine::GameObject* btn_close = nullptr;

    void Show(std::function<void()> closed);
    void ClickClose();
    void Awake() override;

protected:
    void Tick() override;
    void OnBack() override;

private:
    std::function<void()> closed_;
};

class HouseVideoCard : public OverlayCard {
public:
    static constexpr float kLength = 15.0f;  // seconds of "video"
    enum class End { Completed, Skipped };

    engine::GameObject* btn_finish = nullptr;
    engine::GameObject* lb_skip = nullptr;  // the skip hint, gone once the reward is earned
    ui::Label* lb_countdown = nullptr;
    ui::Sprite* progress = nullptr;  // a filled sprite

    // A second Show while one is up keeps the card and replaces who is told.
    void Show(std::function<void(End)> ended);
    void ClickFinish();
    bool finished() const { return showing() && elapsed() >= kLength; }
    void Awake() override;

protected:
    void Tick() override;
    void OnBack() override;

private:
    void Finish(End how);
    std::function<void(End)> ended_;
    int shown_seconds_ = -1;
};
