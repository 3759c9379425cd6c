/*
 * Carries the program's calls over to the page object in JavaScript and its answers back. Each C++
 * function forwards to a JavaScript body that works on Module.tdPage, which must exist before the
 * first call. Pointers arrive there as byte offsets into the program's memory, and text is copied
 * into the caller's buffer.
 */
#include "host/web/page_glue.h"

#include <emscripten.h>

// The page object is Module.tdPage (page.js); each call is one line here.
EM_ASYNC_JS(double, td_next_animation_frame, (), { return await Module.tdPage.nextFrame(); });
// The pointer addresses the first of the rows to draw, not row 0 of the frame; `first` is only
// passed on.
EM_JS(void, td_draw, (const void* rgba, int width, int height, int first, int count), {
  // A view of the rows in the program's memory: ImageData takes it as it is.
  Module.tdPage.draw(new Uint8ClampedArray(HEAPU8.buffer, rgba, width * count * 4), width, height,
                     first, count);
});
// Takes the event off the queue. A press with Ctrl and Alt returns 256 + 6 = 262, never negative,
// so -1 and -2 stay distinct; for those two `code` is not written.
EM_JS(int, td_take_key, (char* code, int size), {
  const k = Module.tdPage.keys.shift();
  if (!k) return -1;
  if (k.blur) return -2;
  stringToUTF8(k.code, code, size);
  return (k.down ? 256 : 0) | k.mods;
});
EM_JS(int, td_audio_rate, (), { return Module.tdPage.audioRate(); });
// HEAP16 counts in 16-bit units, so byte address 1000 becomes index 500. The subarray is a view,
// not a copy.
EM_JS(void, td_push_audio, (const void* samples, int count), {
  Module.tdPage.pushAudio(HEAP16.subarray(samples >> 1, (samples >> 1) + count));
});
// 13:05:09.870 gives 4710987.
EM_JS(int, td_time_of_day, (), {
  const d = new Date();
  return ((d.getHours() * 60 + d.getMinutes()) * 60 + d.getSeconds()) * 100 +
         Math.floor(d.getMilliseconds() / 10);
});
// The size must include the terminating zero, the returned length does not: 10 bytes of text need
// a size of 11.
EM_JS(int, td_key_script, (char* into, int size), {
  const s = Module.tdPage.keyScript || "";
  if (lengthBytesUTF8(s) + 1 > size) return -1;
  stringToUTF8(s, into, size);
  return lengthBytesUTF8(s);
});
EM_JS(int, td_scripted_clock, (), { return Module.tdPage.scriptedClock; });
EM_JS(int, td_hold_at, (), { return Module.tdPage.holdAt; });
EM_JS(void, td_ended, (int exitCode), { Module.tdPage.ended(exitCode); });
EM_JS(void, td_counters, (double due, double drawn, double lost), {
  Module.tdPage.counters(due, drawn, lost);
});

namespace td::web::page {

double NextAnimationFrame() { return td_next_animation_frame(); }
void Draw(const std::uint32_t* rgbaRows, int width, int height, int first, int count) {
  td_draw(rgbaRows, width, height, first, count);
}
int TakeKey(char* code, int size) { return td_take_key(code, size); }
int AudioRate() { return td_audio_rate(); }
void PushAudio(const std::int16_t* samples, int count) { td_push_audio(samples, count); }
std::uint32_t TimeOfDayHundredths() { return static_cast<std::uint32_t>(td_time_of_day()); }
int KeyScriptText(char* into, int size) { return td_key_script(into, size); }
int ScriptedClock() { return td_scripted_clock(); }
int HoldAt() { return td_hold_at(); }
void Ended(int exitCode) { td_ended(exitCode); }
void Counters(double due, double drawn, double lost) { td_counters(due, drawn, lost); }

}  // namespace td::web::page
