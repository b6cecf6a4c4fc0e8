// Drives the circuit engine and the effects after it as the plug-in does, with arbitrary
// controls (selectors far out of range, non-finite volume and supply, any oversampling
// cap and refinement), arbitrary effect settings, sample rates the engine takes and ones
// it refuses, resets and block sizes, and stops on any output sample that is not finite,
// exceeds the limiter's ceiling, or differs between the channels.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/circuit_engine.h"
#include "engine/denormals.h"
#include "engine/effects_chain.h"
#include "tests/engine/fuzz_input.h"

namespace {

constexpr double kRates[8] = {1000.0, 22050.0, 44100.0, 48000.0, 96000.0, 192000.0, 999.0, 1.5e6};
constexpr int kMaxFrames = 2048;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  corva::fuzz::Reader in{data, size};
  corva::CircuitEngine engine;
  corva::EffectsChain effects;
  bool settle = true;
  const auto prepare = [&](double rate) {
    (void)corva::prepareEngine(engine, rate);  // a refused rate leaves the engine silent
    corva::prepareEffects(effects, rate);
    settle = true;
  };
  prepare(kRates[in.byte() % 8]);
  std::vector<float> left(kMaxFrames), right(kMaxFrames);
  // The engine spends up to its real-time budget on each block, which grows with the
  // block's duration: a bound on the audio time keeps one input quick at any rate.
  double secondsLeft = 0.03;
  while (in.more() && secondsLeft > 0.0) {
    const std::uint8_t kind = in.byte();
    if (kind < 8) {
      // Any rate, also one read from the input (NaN, negative, absurd).
      prepare(kind < 6 ? kRates[kind] : static_cast<double>(in.number()));
    } else if (kind < 96) {
      corva::EngineControls& c = engine.controls;
      const std::uint8_t buttons = in.byte();
      c.trigger = buttons & 1;
      c.corvaBtn = (buttons >> 1) & 1;
      c.toneBtn = (buttons >> 2) & 1;
      c.hold = (buttons >> 3) & 1;
      c.adaptiveCost = (buttons >> 4) & 1;
      c.tone = static_cast<std::int32_t>(in.word());
      c.mode = static_cast<std::int8_t>(in.byte());
      c.speed = static_cast<std::int8_t>(in.byte());
      c.refinement = static_cast<std::int8_t>(in.byte());
      c.oversamplingCap = static_cast<std::int8_t>(in.byte());
      c.volume = in.number();
      c.supply = in.number();
    } else if (kind < 128) {
      corva::fuzz::readEffectSettings(in, (kind & 1) != 0, effects);
    } else {
      const double rate = std::max(static_cast<double>(engine.sampleRate), kRates[0]);
      const int frames = std::min(1 + ((in.byte() << 8) | in.byte()) % kMaxFrames,
                                  1 + static_cast<int>(secondsLeft * rate));
      secondsLeft -= frames / rate;
      corva::flushDenormals();
      if (settle) {
        settle = false;
        corva::settleSmoothing(engine);
        corva::settleSmoothing(effects);
      }
      std::fill_n(left.data(), frames, 0.0f);
      std::fill_n(right.data(), frames, 0.0f);
      float* outputs[2] = {left.data(), right.data()};
      corva::renderCircuitBlock(engine, outputs, 2, frames);
      corva::processEffects(effects, outputs, 2, frames);
      corva::fuzz::checkStereoBlock(left.data(), right.data(), frames, "engine");
    }
  }
  return 0;
}
