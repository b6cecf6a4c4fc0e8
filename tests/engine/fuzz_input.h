#pragma once
// What the engine's fuzz targets share: their input read as bytes, words and floats, and
// the check every output block must pass.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/effects_chain.h"

namespace corva::fuzz {

// Reads the input front to back; past its end every read gives zeros.
struct Reader {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at = 0;
  bool more() const { return at < size; }
  std::uint8_t byte() { return at < size ? data[at++] : 0; }
  std::uint32_t word() {
    std::uint32_t bits = 0;
    for (int i = 0; i < 4; ++i) bits = (bits << 8) | byte();
    return bits;
  }
  // Any float, NaN and the infinities included.
  float number() {
    const std::uint32_t bits = word();
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
  }
};

// Echo and reverb settings read from the input (any floats) and set as the plug-in sets
// them; the echo is on or off as `echoOn` says.
inline void readEffectSettings(Reader& in, bool echoOn, EffectsChain& fx) {
  fx.echoOn = echoOn;
  fx.echoFeedback = in.number();
  fx.echoTimeMs = in.number();
  fx.reverbAmount = in.number();
  setEchoParams(fx.echo, fx.echoOn, fx.echoFeedback, fx.echoTimeMs);
  setReverbAmount(fx.reverb, fx.reverbAmount);
}

// Stops the run with the reason, which the fuzzer then reports with its input.
inline void check(bool ok, const char* who, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "%s: %s\n", who, what);
    std::abort();
  }
}

// Every sample of a stereo block finite, within the limiter's ceiling, and the same bits
// on both channels.
inline void checkStereoBlock(const float* left, const float* right, int frames, const char* who) {
  constexpr float kCeiling = 0.96605f;
  for (int i = 0; i < frames; ++i) {
    const float v = left[i];
    check(std::isfinite(v), who, "non-finite output");
    check(std::fabs(v) <= kCeiling * (1.0f + 1e-6f), who, "output above the ceiling");
    check(std::memcmp(&v, &right[i], sizeof v) == 0, who, "channels differ");
  }
}

}  // namespace corva::fuzz
