#pragma once
// A sprite from the atlases by name; sliced sprites stretch by their 9-slice border,
// filled sprites show fill_amount of their width (progress bars).
#include <string>
#include <vector>

#include "ui/widget.h"

namespace ui {

class Sprite : public Widget {
public:
    enum class Type { Simple, Sliced, Filled };
    Type type = Type::Simple;
    float fill_amount = 1.0f;  // Filled: 0..1, left to right
    bool flip_x = false;

    const std::string& spriteName() const { return sprite_name_; }
    void SetSprite(const std::string& name);  // unknown names draw nothing and log once
    bool HasSprite() const;
    // Width and height from the sprite's own size.
    void MakePixelPerfect();
    void Draw(DrawContext& ctx) override;

private:
    std::string sprite_name_;
};

// Frame animation over sprites named prefix + number, in number order.
class SpriteAnimation : public engine::Component {
public:
    std::string namePrefix;
    int framesPerSecond = 10;
    bool loop = true;
    bool pixelPerfect = false;
    bool ignoreTimeScale = true;  // keeps flapping on a paused screen, like the lobby expects
    void SetPrefix(const std::string& prefix);  // restarts at the first frame
    void Play();
    void Pause();
    void ResetToBeginning();
    bool isPlaying() const { return playing_; }
    int frameCount() const;
    int frameIndex() const { return index_; }
    void Update() override;
    void OnEnable() override;

private:
    void Rebuild();
    void ShowFrame();
    std::vector<std::string> frames_;
    std::string built_for_;
    float delta_ = 0;
    int index_ = 0;
    bool playing_ = true;
};

// The world rotation of an object about z, in degrees (parents' included).
float WorldRotation(const engine::GameObject* object);

}  // namespace ui
