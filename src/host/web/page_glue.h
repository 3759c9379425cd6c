// The page's side of the browser host (page.js): the calls into
// JavaScript that the program makes, each in one place. Only the
// WebAssembly build has them.
#pragma once

#include <cstdint>

namespace td::web::page {

// Waits for the browser's next animation frame (the program's thread
// unwinds meanwhile, with Asyncify) and returns its time in ms.
double NextAnimationFrame();
// Draws `count` rows from `first` of a frame `width` x `height`, RGBA.
void Draw(const std::uint32_t* rgbaRows, int width, int height, int first, int count);
// The next key event the page queued: -1 none, -2 the page lost the focus,
// else bit 8 set for a press and the modifier bits (key_codes.h) below it,
// with its KeyboardEvent code written to `code`.
int TakeKey(char* code, int size);
// The audio output's rate (0: none); the page opens it on first need.
int AudioRate();
// Hands one frame's samples to the worklet.
void PushAudio(const std::int16_t* samples, int count);
// Hundredths of a second since local midnight.
std::uint32_t TimeOfDayHundredths();
// The test-only parameters: the key script (empty for none) and the time
// of day at the switch to mode 13h, hundredths (-1 for the real clock).
int KeyScriptText(char* into, int size);
int ScriptedClock();
// The frame of mode 13h a scripted run stops at, -1 for none.
int HoldAt();
// The program ended with this exit code.
void Ended(int exitCode);
// For the figures: frames due, drawn and lost so far; lost -1 while a
// scripted run holds its frame.
void Counters(double due, double drawn, double lost);

}  // namespace td::web::page
