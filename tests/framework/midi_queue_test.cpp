// The standalone wrapper's MIDI queue when the MIDI thread outruns the audio thread.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/midi_queue.h"

namespace {

using iplug::IMidiMsg;

std::string text(const IMidiMsg& m) {
  return std::to_string(m.mStatus) + " " + std::to_string(m.mData1) + " " + std::to_string(m.mData2);
}

std::vector<std::string> drain(iplug::MidiQueue& q) {
  std::vector<std::string> out;
  for (IMidiMsg m; q.Pop(m);) out.push_back(text(m));
  return out;
}

TEST(MidiQueue, FullQueueKeepsEveryReleaseAndNothingOvertakesOne) {
  iplug::MidiQueue q(3);
  for (int note = 60; note < 63; ++note) ASSERT_TRUE(q.Push(IMidiMsg(0, 0x90, note, 100)));
  EXPECT_FALSE(q.Push(IMidiMsg(0, 0x90, 70, 100)));  // full: a note-on is dropped
  EXPECT_FALSE(q.Push(IMidiMsg(0, 0xB0, 7, 64)));    // and so is a controller
  EXPECT_TRUE(q.Push(IMidiMsg(0, 0x80, 60, 0)));     // a release is kept
  IMidiMsg first;
  ASSERT_TRUE(q.Pop(first));
  EXPECT_EQ(text(first), "144 60 100");
  // There is room again, but a note-on now would sound before the kept release.
  EXPECT_FALSE(q.Push(IMidiMsg(0, 0x90, 71, 100)));
  EXPECT_TRUE(q.Push(IMidiMsg(0, 0x91, 61, 0)));   // a note-on of velocity 0 releases too
  EXPECT_TRUE(q.Push(IMidiMsg(0, 0xB2, 123, 0)));  // all notes off
  EXPECT_TRUE(q.Push(IMidiMsg(0, 0x80, 60, 0)));   // the same release twice arrives once

  // What was queued, in order, then the releases as note-offs and all-notes-off.
  const std::vector<std::string> expected = {"144 61 100", "144 62 100", "128 60 0", "129 61 0", "178 123 0"};
  EXPECT_EQ(drain(q), expected);
  // Once the releases are out, the queue takes everything again.
  EXPECT_TRUE(q.Push(IMidiMsg(0, 0x90, 72, 90)));
  EXPECT_EQ(drain(q), std::vector<std::string>{"144 72 90"});
}

}  // namespace
