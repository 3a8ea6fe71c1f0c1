#pragma once

#include <SDL2/SDL_audio.h>

#include <chrono>
#include <cstdint>
#include <vector>

// The window's beep: a square wave of 800 Hz for a quarter of a second, like
// the PC speaker's.
namespace console::window {

inline constexpr int kBeepHertz = 800;
inline constexpr std::chrono::milliseconds kBeepLength{250};

// One beep's samples, mono, signed 16 bits, at `sampleRate` samples a second.
std::vector<std::int16_t> BeepSamples(int sampleRate);

// Plays beeps through SDL audio. The device is open only while a tone plays, so
// an idle window has no audio thread running. Where no audio device opens, it
// falls back to SDL's silent dummy driver; a beep never fails.
class Beeper {
 public:
  Beeper() = default;
  Beeper(const Beeper&) = delete;
  Beeper& operator=(const Beeper&) = delete;
  ~Beeper() { Close(); }

  void Beep();
  // Closes the device once the tones queued have played.
  void CloseWhenDone();
  void Close();

 private:
  bool Open();
  bool StartAudio();
  void StopAudio();

  SDL_AudioDeviceID device_ = 0;
  int sampleRate_ = 0;
  bool audioStarted_ = false;  // the audio subsystem, by this beeper
  std::chrono::steady_clock::time_point playedBy_{};
};

}  // namespace console::window
