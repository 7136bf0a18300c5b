#pragma once
// Scene builders: each reads as a description of its screen.
namespace scenes {

void BuildSplash();

}  // namespace scenes
