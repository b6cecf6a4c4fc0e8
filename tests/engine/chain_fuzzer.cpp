// Drives the effects chain with arbitrary samples (NaN, infinities, huge
// values), parameter changes, resets and block shapes, and stops on any
// output sample that is not finite, exceeds the ceiling, or differs between
// channels.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/effects_chain.h"
#include "tests/engine/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const double kRates[8] = {1.0, 800.0, 8000.0, 22050.0, 44100.0, 48000.0, 96000.0, 192000.0};
  corva::fuzz::Reader in{data, size};
  corva::EffectsChain chain;
  corva::prepareEffects(chain, kRates[in.byte() % 8]);
  std::vector<float> a(512), b(512);
  while (in.more()) {
    const uint8_t op = in.byte();
    if (op < 16) {
      corva::prepareEffects(chain, kRates[op % 8]);
    } else if (op < 64) {
      corva::fuzz::readEffectSettings(in, (op & 1) != 0, chain);
    } else {
      // A block: a few raw samples, repeated with a gain to reach any length.
      const int frames = 1 + (in.byte() % 512);
      const float gain = static_cast<float>(op - 63);
      float seed[8];
      for (float& s : seed) s = in.number();
      for (int i = 0; i < frames; ++i) a[static_cast<size_t>(i)] = seed[i % 8] * (i % 2 ? gain : 1.0f);
      float* outs[2] = {a.data(), b.data()};
      corva::processEffects(chain, outs, 2, frames);
      corva::fuzz::checkStereoBlock(a.data(), b.data(), frames, "effects chain");
    }
  }
  return 0;
}
