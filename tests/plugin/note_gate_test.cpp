// The audio thread's note routing and a block's gate changes.
#include <gtest/gtest.h>

#include "model/midi_map.h"
#include "plugin/note_gate.h"

namespace corva {
namespace {

TEST(NoteGate, NotesThatPlayTheTriggerAndTheLastGateOfAFullBlock) {
  MidiMap map;
  resetMidiMap(map);
  assignMidiMapping(map, kHold, {MidiSourceType::kNote, 64, 2});  // note 64 on channel 3 toggles hold
  NoteGateRouting routing;
  bool on = false;
  EXPECT_FALSE(routing.gateFor(0x90, 60, 100, on));  // nothing published yet: the idle path
  routing.publish(map, false);
  EXPECT_TRUE(routing.gateFor(0x90, 60, 100, on));
  EXPECT_TRUE(on);
  EXPECT_TRUE(routing.gateFor(0x90, 60, 0, on));  // velocity 0 releases
  EXPECT_FALSE(on);
  EXPECT_TRUE(routing.gateFor(0x8F, 60, 64, on));
  EXPECT_FALSE(on);
  EXPECT_FALSE(routing.gateFor(0x92, 64, 100, on));  // hold's note
  EXPECT_TRUE(routing.gateFor(0x91, 64, 100, on));   // the same note on another channel
  EXPECT_FALSE(routing.gateFor(0xB0, 60, 100, on));  // not a note
  routing.publish(map, true);                        // MIDI learn waits for a note
  EXPECT_FALSE(routing.gateFor(0x90, 60, 100, on));
  routing.publish(map, false);
  EXPECT_TRUE(routing.gateFor(0x90, 60, 100, on));

  // More changes than a block holds: the last one still decides where the gate ends.
  GateEvents events;
  for (int i = 0; i < GateEvents::kCapacity + 5; ++i) events.add(i, i % 2 == 0);
  ASSERT_EQ(events.count, GateEvents::kCapacity);
  EXPECT_EQ(events.events[GateEvents::kCapacity - 2].offset, GateEvents::kCapacity - 2);
  EXPECT_EQ(events.events[GateEvents::kCapacity - 1].offset, GateEvents::kCapacity + 4);
  EXPECT_TRUE(events.events[GateEvents::kCapacity - 1].on);
}

}  // namespace
}  // namespace corva
