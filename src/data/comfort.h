#pragma once
// The comfort switches: reduce motion, high contrast, the game speed and the ghost of the best
// run. Kept in the preference store beside music and sound; all off and full speed until the
// player asks, except the ghost, which flies until switched off.
namespace comfort {

inline constexpr int kSpeeds[] = {100, 90, 80};  // percent, in the order the button steps

bool ReduceMotion();
void SetReduceMotion(bool on);
bool HighContrast();
void SetHighContrast(bool on);
// The game speed in percent: 80, 90 or 100 (anything else stored reads as 100).
int GameSpeed();
void SetGameSpeed(int percent);
// The next speed after the current one, wrapping round.
int NextGameSpeed(int percent);
// The run's time scale for the game speed.
float TimeScale();
// Whether the best run flies beside the player as a ghost.
bool Ghost();
void SetGhost(bool on);
// Only full-speed runs go to the world board.
bool OnWorldBoard();
// Hands reduce motion to the pieces that move on their own (focus ring, tweens).
void Apply();

}  // namespace comfort
