/*
 * Turns song text into a Song and then a Module. ParseSong works line by line: Tokens cuts a line
 * up and its first word decides who reads the rest, except inside an open pattern, where each
 * non-blank line goes to ParseRow. Malformed lines stop at once through Fail with their number.
 * Checks that need the whole song wait for the end of the text, so instruments, orders and
 * patterns may be mixed freely. BuildModule then takes the checked Song and has Synthesise render
 * its instruments.
 */
#include "song.h"

#include <cctype>
#include <sstream>

namespace td::music {
namespace {

[[noreturn]] void Fail(int line, const std::string& what) {
  throw SongError("line " + std::to_string(line) + ": " + what);
}

// Splits a line into tokens: blanks separate, "..." quotes, and a '#' at
// the start of a token comments out the rest (so C#2 stays a note).
std::vector<std::string> Tokens(const std::string& line, int number) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < line.size()) {
    const char c = line[i];
    if (c == '#') break;
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
    } else if (c == '"') {
      const std::size_t end = line.find('"', i + 1);
      if (end == std::string::npos) Fail(number, "unterminated quote");
      // The quotes stay on the token so that Unquote can tell a quoted text from a bare word.
      // Blanks and '#' between them are plain text, and there is no escape for a quote.
      out.push_back(line.substr(i, end - i + 1));
      i = end + 1;
    } else {
      std::size_t end = i;
      while (end < line.size() && !std::isspace(static_cast<unsigned char>(line[end]))) ++end;
      out.push_back(line.substr(i, end - i));
      i = end;
    }
  }
  return out;
}

std::string Unquote(const std::string& token, int line) {
  if (token.size() < 2 || token.front() != '"' || token.back() != '"') Fail(line, "expected a quoted text");
  return token.substr(1, token.size() - 2);
}

// Takes exactly `digits` characters, so "1" is refused where "01" is wanted. The callers ask for 2
// or 3 digits, which keeps the value well inside int: "1F" gives 1 * 16 + 15 = 31.
int ParseHex(const std::string& text, std::size_t digits, int line, const char* what) {
  if (text.size() != digits) Fail(line, std::string("bad ") + what + " '" + text + "'");
  int value = 0;
  for (char c : text) {
    const int d = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                  : (c >= 'A' && c <= 'F')                   ? c - 'A' + 10
                  : (c >= 'a' && c <= 'f')                   ? c - 'a' + 10
                                                             : -1;
    if (d < 0) Fail(line, std::string("bad ") + what + " '" + text + "'");
    value = value * 16 + d;
  }
  return value;
}

// Accepts one to three digits and no sign, so the result is 0..999. Leading zeros are fine: "007"
// is 7.
int ParseDecimal(const std::string& text, int line, const char* what) {
  if (text.empty() || text.size() > 3) Fail(line, std::string("bad ") + what + " '" + text + "'");
  int value = 0;
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) Fail(line, std::string("bad ") + what + " '" + text + "'");
    value = value * 10 + (c - '0');
  }
  return value;
}

double ParseReal(const std::string& text, int line, const std::string& key) {
  std::istringstream in(text);
  double v = 0.0;
  in >> v;
  // The number must use up the whole text: "0.5" reads to the end and sets eof, while "0.5s" stops
  // early and is refused.
  if (!in || !in.eof()) Fail(line, "bad number for " + key + ": '" + text + "'");
  return v;
}

// Goes through ParseReal, so "4.0" and "1e2" pass as 4 and 100, while "4.5" fails because the cast
// drops the half.
int ParseInt(const std::string& text, int line, const std::string& key) {
  const double v = ParseReal(text, line, key);
  if (v != static_cast<double>(static_cast<int>(v))) Fail(line, key + " must be a whole number");
  return static_cast<int>(v);
}

// Sets one field by its key. The kind is not consulted, so a kick may carry tone fields, and a key
// given twice keeps the last value. Only notes, wave names and the seed are limited here;
// ParseInstrument checks the volume, and range checks on other fields wait until Synthesise.
void SetField(Recipe& r, const std::string& key, const std::string& value, int line) {
  auto real = [&](double& field) { field = ParseReal(value, line, key); };
  auto whole = [&](int& field) { field = ParseInt(value, line, key); };
  auto note = [&](int& field) {
    field = ParseNote(value);
    // ParseNote gives 0 for "---" and -1 for a bad name; a recipe needs a real pitch, so both are
    // refused.
    if (field <= 0) Fail(line, "bad note for " + key + ": '" + value + "'");
  };
  if (key == "volume") whole(r.volume);
  else if (key == "gain") real(r.gain);
  else if (key == "note") note(r.note);
  else if (key == "wave") {
    if (value == "sine") r.wave = Wave::Sine;
    else if (value == "triangle") r.wave = Wave::Triangle;
    else if (value == "saw") r.wave = Wave::Saw;
    else if (value == "pulse") r.wave = Wave::Pulse;
    else Fail(line, "unknown wave '" + value + "'");
  }
  else if (key == "cycle") whole(r.cycle);
  else if (key == "loop_cycles") whole(r.loopCycles);
  else if (key == "detune") whole(r.detune);
  else if (key == "width") real(r.width);
  else if (key == "pwm") real(r.pwm);
  else if (key == "top") note(r.top);
  else if (key == "limit_hz") real(r.limitHz);
  else if (key == "attack") real(r.attack);
  else if (key == "decay") real(r.decay);
  else if (key == "sustain") real(r.sustain);
  else if (key == "bright") real(r.bright);
  else if (key == "bright_end") real(r.brightEnd);
  else if (key == "bright_time") real(r.brightTime);
  else if (key == "start_hz") real(r.startHz);
  else if (key == "end_hz") real(r.endHz);
  else if (key == "sweep") real(r.sweep);
  else if (key == "drive") real(r.drive);
  else if (key == "crash") real(r.crash);
  else if (key == "crash_decay") real(r.crashDecay);
  else if (key == "band_hz") real(r.bandHz);
  else if (key == "band_q") real(r.bandQ);
  else if (key == "lowpass_hz") real(r.lowpassHz);
  else if (key == "body_hz") real(r.bodyHz);
  else if (key == "body_level") real(r.bodyLevel);
  else if (key == "body_decay") real(r.bodyDecay);
  else if (key == "seed") {
    const int s = ParseInt(value, line, key);
    if (s <= 0) Fail(line, "seed must be positive");
    r.seed = static_cast<std::uint32_t>(s);
  }
  else if (key == "length") real(r.length);
  else Fail(line, "unknown recipe field '" + key + "'");
}

void ParseInstrument(Song& song, const std::vector<std::string>& t, int line) {
  if (t.size() < 4) Fail(line, "instrument needs a slot, a kind and a name");
  const int slot = ParseHex(t[1], 2, line, "instrument slot");
  if (slot < 1 || slot > kSampleSlots) Fail(line, "instrument slot out of range");
  // Checked here because the assignment at the end would silently replace the earlier instrument.
  if (song.instruments.count(slot)) Fail(line, "instrument " + t[1] + " defined twice");
  Recipe r;
  if (t[2] == "tone") r.kind = RecipeKind::Tone;
  else if (t[2] == "kick") r.kind = RecipeKind::Kick;
  else if (t[2] == "noise") r.kind = RecipeKind::Noise;
  else Fail(line, "unknown instrument kind '" + t[2] + "'");
  r.name = Unquote(t[3], line);
  if (r.name.size() > 22) Fail(line, "instrument name longer than 22 characters");
  for (std::size_t i = 4; i < t.size(); ++i) {
    const std::size_t eq = t[i].find('=');
    if (eq == std::string::npos || eq == 0) Fail(line, "expected key=value, got '" + t[i] + "'");
    SetField(r, t[i].substr(0, eq), t[i].substr(eq + 1), line);
  }
  if (r.volume < 0 || r.volume > 64) Fail(line, "volume out of range");
  song.instruments[slot] = r;
}

// Reads three tokens from `at` on; ParseRow has already made sure they exist. An empty instrument
// or effect column leaves the Cell's own defaults in place.
Cell ParseCell(const std::vector<std::string>& t, std::size_t at, int line) {
  Cell c;
  c.note = ParseNote(t[at]);
  if (c.note < 0) Fail(line, "bad note '" + t[at] + "'");
  if (t[at + 1] != "..") {
    c.sample = ParseHex(t[at + 1], 2, line, "instrument");
    // Only the range is checked, since the definition may follow later in the text; ParseSong
    // looks it up at the end.
    if (c.sample < 1 || c.sample > kSampleSlots) Fail(line, "instrument out of range");
  }
  if (t[at + 2] != "...") {
    // Three hex digits hold the effect and its parameter byte: F06 becomes effect 15 and parameter
    // 6.
    const int e = ParseHex(t[at + 2], 3, line, "effect");
    c.effect = e >> 8;
    c.param = e & 0xFF;
  }
  return c;
}

// A row: "RR | n i e | n i e | n i e | n i e".
void ParseRow(Pattern& p, int expectedRow, const std::vector<std::string>& t, int line) {
  // One token for the row number, then four per channel: the '|' and the cell's three columns. The
  // exact count lets ParseCell index without checks of its own.
  if (t.size() != 1 + kChannels * 4) Fail(line, "a row needs its number and four cells");
  const int row = ParseDecimal(t[0], line, "row number");
  if (row != expectedRow) Fail(line, "expected row " + std::to_string(expectedRow));
  for (int ch = 0; ch < kChannels; ++ch) {
    const std::size_t at = 1 + static_cast<std::size_t>(ch) * 4;
    if (t[at] != "|") Fail(line, "expected '|' before channel " + std::to_string(ch + 1));
    p[static_cast<std::size_t>(row)][static_cast<std::size_t>(ch)] = ParseCell(t, at + 1, line);
  }
}

}  // namespace

int ParseNote(const std::string& text) {
  if (text == "---") return 0;
  if (text.size() != 3) return -1;
  static const char* kNames[12] = {"C-", "C#", "D-", "D#", "E-", "F-", "F#", "G-", "G#", "A-", "A#", "B-"};
  for (int i = 0; i < 12; ++i) {
    if (text.compare(0, 2, kNames[i]) == 0 && text[2] >= '1' && text[2] <= '3') {
      // Twelve semitones per octave, counted from 1 because 0 means no note: C-2 is 1 * 12 + 0 + 1
      // = 13 and B-3 is 2 * 12 + 11 + 1 = 36.
      return (text[2] - '1') * 12 + i + 1;
    }
  }
  return -1;
}

Song ParseSong(const std::string& text) {
  Song song;
  std::istringstream in(text);
  std::string raw;
  int line = 0;
  int rowsWanted = 0;  // rows still to come in the open pattern
  bool haveTitle = false;
  while (std::getline(in, raw)) {
    ++line;
    const std::vector<std::string> t = Tokens(raw, line);
    if (t.empty()) continue;
    // An open pattern claims the line before keywords are looked at, so a keyword that comes too
    // early fails as a bad row. With 54 of 64 rows still wanted, the next one must be row 10.
    if (rowsWanted > 0) {
      ParseRow(song.patterns.back(), kRows - rowsWanted, t, line);
      --rowsWanted;
      continue;
    }
    if (t[0] == "title") {
      if (t.size() != 2) Fail(line, "title needs one quoted text");
      song.title = Unquote(t[1], line);
      if (song.title.size() > 20) Fail(line, "title longer than 20 characters");
      haveTitle = true;
    } else if (t[0] == "instrument") {
      ParseInstrument(song, t, line);
    } else if (t[0] == "order") {
      for (std::size_t i = 1; i < t.size(); ++i) song.orders.push_back(ParseDecimal(t[i], line, "order entry"));
    } else if (t[0] == "pattern") {
      if (t.size() != 2) Fail(line, "pattern needs its number");
      const int number = ParseDecimal(t[1], line, "pattern number");
      // Counting up from 0 makes a pattern's number equal to its index in song.patterns, which is
      // what the orders refer to.
      if (number != static_cast<int>(song.patterns.size()))
        Fail(line, "expected pattern " + std::to_string(song.patterns.size()));
      song.patterns.emplace_back();
      rowsWanted = kRows;
    } else {
      Fail(line, "unknown line '" + t[0] + "'");
    }
  }
  if (rowsWanted > 0) Fail(line, "the last pattern ends after " + std::to_string(kRows - rowsWanted) + " rows");
  if (!haveTitle) throw SongError("the song has no title");
  if (song.orders.empty() || song.orders.size() > kOrderSlots) throw SongError("the order list needs 1..128 entries");
  // Orders may stand before the patterns they name, so this has to wait until now. ParseDecimal
  // lets no negative number through, which leaves only the upper bound to test.
  for (int o : song.orders) {
    if (o >= static_cast<int>(song.patterns.size()))
      throw SongError("order names pattern " + std::to_string(o) + ", which the song does not have");
  }
  for (std::size_t p = 0; p < song.patterns.size(); ++p) {
    for (const auto& row : song.patterns[p]) {
      for (const Cell& c : row) {
        // Sample 0 means the cell names no instrument. Cells do not keep their source line, so the
        // message gives the pattern instead.
        if (c.sample != 0 && !song.instruments.count(c.sample))
          throw SongError("pattern " + std::to_string(p) + " uses instrument " + std::to_string(c.sample) +
                          ", which the song does not define");
      }
    }
  }
  return song;
}

// Expects a Song that keeps ParseSong's rules: slots index the samples, so they must be 1..31. A
// recipe out of range makes Synthesise throw std::invalid_argument, not SongError, and that passes
// on to the caller.
Module BuildModule(const Song& song) {
  Module m;
  m.title = song.title;
  m.orders = song.orders;
  m.patterns = song.patterns;
  m.restart = 0;
  for (const auto& [slot, recipe] : song.instruments) {
    Sample& s = m.samples[static_cast<std::size_t>(slot - 1)];
    const Synthesised made = Synthesise(recipe);
    s.name = recipe.name;
    s.data = made.data;
    s.volume = recipe.volume;
    s.loopStart = made.loopStart;
    s.loopLength = made.loopLength;
  }
  return m;
}

}  // namespace td::music
