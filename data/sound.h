// The game's sound wrappers over the engine's audio engine. Each one first looks at its
// setting ("music" or "soundEffect", a volume step 0..5 of usersave.cfg): a step of 0
// means switched off. Main thread only; without an installed engine they do nothing.
#pragma once

// The volume of a step of the settings: 0..5 give 0.0, 0.1, 0.3, 0.4, 0.7, 1.0; steps
// outside the table are taken as its nearest end.
float VolumeForStep(int step);

// Plays an effect once (pitch 1, pan 0, gain 1) when effects are on, then sets the
// effects volume from "soundEffect".
void PlaySound(const char* file);
// Starts the music when it is on, then sets the music volume from "music".
void PlayMusic(const char* file, bool loop);

// These act when music is on...
void PauseBackgroundMusic();
void ResumeBackgroundMusic();
// ...and this one only when it is off: the settings panel stores 0 first and then calls
// it to silence what still plays.
void StopBackgroundMusic();

// Acts only when effects are off, so effects that play when the game goes to the
// background finish.
void PauseAllEffects();
// These act when effects are on.
void ResumeAllEffects();
void StopAllEffects();
