/*
 * Makes a square-wave tone and plays it through SDL's audio queue, opening the device on demand.
 * Each beep opens the device if needed, queues its samples and pushes back the time by which
 * playback should be over. CloseWhenDone compares the clock with that time, so it has to be called
 * repeatedly for the device to be released.
 */
#include "console/window/beep.h"

#include <SDL2/SDL.h>

#include <algorithm>

namespace console::window {
namespace {

using std::chrono::steady_clock;

constexpr std::int16_t kLevel = 8000;
constexpr int kPreferredRate = 48000;
// What may still sit in the driver's buffer when SDL's queue is empty.
constexpr std::chrono::milliseconds kDriverLag{100};

SDL_AudioDeviceID OpenDevice(int& sampleRate) {
  SDL_AudioSpec wanted{};
  wanted.freq = kPreferredRate;
  wanted.format = AUDIO_S16SYS;
  wanted.channels = 1;
  wanted.samples = 1024;
  SDL_AudioSpec got{};
  SDL_AudioDeviceID device =
      SDL_OpenAudioDevice(nullptr, 0, &wanted, &got, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  // The device may run at another rate than asked, and the samples must be made for the rate it
  // got.
  if (device != 0) sampleRate = got.freq;
  return device;
}

}  // namespace

std::vector<std::int16_t> BeepSamples(int sampleRate) {
  auto count = static_cast<std::size_t>(sampleRate * kBeepLength.count() / 1000);
  std::vector<std::int16_t> samples(count);
  for (std::size_t i = 0; i < count; ++i) {
    // Which half period sample i falls in, counted in whole numbers.
    auto half = (2 * kBeepHertz * static_cast<long long>(i)) / sampleRate;
    // At 48000 Hz, samples 0 to 29 give half 0 and 30 to 59 half 1: a 60-sample period, 800 Hz.
    samples[i] = half % 2 == 0 ? kLevel : static_cast<std::int16_t>(-kLevel);
  }
  return samples;
}

bool Beeper::StartAudio() {
  if (!audioStarted_) audioStarted_ = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
  return audioStarted_;
}

void Beeper::StopAudio() {
  if (audioStarted_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  audioStarted_ = false;
}

bool Beeper::Open() {
  if (device_ != 0) return true;
  if (StartAudio() && (device_ = OpenDevice(sampleRate_)) != 0) return true;
  // No sound here: the dummy driver takes the tones and plays nothing.
  StopAudio();
  // SDL picks its driver when the subsystem starts, so the hint comes after the stop and before
  // the restart.
  SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
  if (StartAudio()) device_ = OpenDevice(sampleRate_);
  return device_ != 0;
}

void Beeper::Beep() {
  if (!Open()) return;
  auto samples = BeepSamples(sampleRate_);
  SDL_QueueAudio(device_, samples.data(),
                 static_cast<Uint32>(samples.size() * sizeof(std::int16_t)));
  SDL_PauseAudioDevice(device_, 0);
  // Overlapping beeps queue up: one asked for 100 ms into another ends 500 ms after the first
  // began.
  playedBy_ = std::max(playedBy_, steady_clock::now()) + kBeepLength;
}

void Beeper::CloseWhenDone() {
  if (device_ == 0 || steady_clock::now() < playedBy_ + kDriverLag) return;
  if (SDL_GetQueuedAudioSize(device_) == 0) Close();
}

void Beeper::Close() {
  if (device_ != 0) SDL_CloseAudioDevice(device_);
  device_ = 0;
  StopAudio();
}

}  // namespace console::window
