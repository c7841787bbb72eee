// The plug-in instance as a host sees it: identity, reference counting,
// component and audio-processor calls, process().
#include <cmath>
#include <cstring>

#include "host/process_objects.h"
#include "params/params.h"
#include "shell/module_fixture.h"

namespace quor::testing {
namespace {

using namespace vst3;

// Creates one plug-in object as a component and queries the processor and controller from it, so
// the three members are three references to the same instance. What is set through one can be read
// through another, as when process() takes a change that getParamNormalized then reports.
class InstanceTest : public ModuleTest {
 protected:
  void SetUp() override {
    ModuleTest::SetUp();
    component.reset(create<IComponent>(kIComponentIid));
    ASSERT_TRUE(component);
    processor.reset(query<IAudioProcessor>(component.get(), kIAudioProcessorIid));
    controller.reset(query<IEditController>(component.get(), kIEditControllerIid));
    ASSERT_TRUE(processor && controller);
  }
  void TearDown() override {
    controller.reset();
    processor.reset();
    component.reset();
  }

  // Fills in the common case, 512 samples of 32-bit audio, and returns the result so that tests
  // can check refusals as well.
  tresult setup(double rate, int32 maxBlock = 512, int32 sampleSize = kSample32) {
    ProcessSetup s{kRealtime, sampleSize, maxBlock, rate};
    return processor->setupProcessing(s);
  }

  Ref<IComponent> component;
  Ref<IAudioProcessor> processor;
  Ref<IEditController> controller;
};

TEST_F(InstanceTest, InterfacesShareOneIdentityAndCount) {
  void* obj = nullptr;
  ASSERT_EQ(component->queryInterface(iidOf(kIPluginBaseIid), &obj), kResultOk);
  EXPECT_EQ(obj, component.get());
  // Each successful query adds a reference; it is released at once so that the count checked at
  // the end covers just the held interfaces.
  static_cast<FUnknown*>(obj)->release();
  ASSERT_EQ(controller->queryInterface(iidOf(kFUnknownIid), &obj), kResultOk);
  // Asked for FUnknown, the controller answers with the component's pointer: a host compares
  // FUnknown pointers to tell whether two interfaces belong to one object.
  EXPECT_EQ(obj, component.get());
  static_cast<FUnknown*>(obj)->release();
  ASSERT_EQ(processor->queryInterface(iidOf(kIEditControllerIid), &obj), kResultOk);
  EXPECT_EQ(obj, controller.get());
  static_cast<FUnknown*>(obj)->release();
  Ref<IProcessContextRequirements> requirements(
      query<IProcessContextRequirements>(controller.get(), kIProcessContextRequirementsIid));
  ASSERT_TRUE(requirements);
  EXPECT_EQ(requirements->getProcessContextRequirements(), 0x4D4u);

  // A non-null start value shows that a failed query clears the pointer.
  obj = &obj;
  EXPECT_EQ(processor->queryInterface(iidOf(kIPlugViewIid), &obj), kNoInterface);
  EXPECT_EQ(obj, nullptr);
  obj = &obj;
  EXPECT_EQ(processor->queryInterface(nullptr, &obj), kNoInterface);
  EXPECT_EQ(obj, nullptr);
  EXPECT_EQ(controller->queryInterface(iidOf(kIComponentIid), nullptr), kInvalidArgument);

  // component, processor, controller, requirements: four references on one count.
  EXPECT_EQ(processor->addRef(), 5u);
  EXPECT_EQ(controller->release(), 4u);
}

TEST_F(InstanceTest, InitializeAndTerminate) {
  // The initialized state is shared by the interfaces. After initialize through the component, the
  // controller refuses a second one, and terminate through either of them ends it; a terminate
  // without a preceding initialize is refused.
  EXPECT_EQ(component->terminate(), kResultFalse);
  EXPECT_EQ(component->initialize(nullptr), kResultOk);
  EXPECT_EQ(component->initialize(nullptr), kResultFalse);
  EXPECT_EQ(controller->initialize(nullptr), kResultFalse);
  EXPECT_EQ(controller->terminate(), kResultOk);
  EXPECT_EQ(component->terminate(), kResultFalse);
  EXPECT_EQ(controller->initialize(nullptr), kResultOk);
  EXPECT_EQ(component->terminate(), kResultOk);
}

TEST_F(InstanceTest, ComponentAnswers) {
  TUID classId;
  std::memset(classId, 0x55, sizeof classId);
  // Component and controller are one object, so there is no separate class id to give; the refusal
  // leaves the caller's buffer untouched.
  EXPECT_EQ(component->getControllerClassId(classId), kResultFalse);
  EXPECT_EQ(static_cast<unsigned char>(classId[0]), 0x55);
  EXPECT_EQ(component->setIoMode(kOffline), kResultOk);

  // One main output plus one for each of the 16 pads makes 17, with 16 as the last index.
  EXPECT_EQ(component->getBusCount(kAudio, kOutput), 17);
  EXPECT_EQ(component->getBusCount(kEvent, kInput), 1);
  EXPECT_EQ(component->getBusCount(kAudio, kInput), 0);
  EXPECT_EQ(component->getBusCount(kEvent, kOutput), 0);

  BusInfo bus;
  std::memset(&bus, 0x55, sizeof bus);
  ASSERT_EQ(component->getBusInfo(kEvent, kInput, 0, bus), kResultOk);
  EXPECT_EQ(bus.mediaType, kEvent);
  EXPECT_EQ(bus.direction, kInput);
  EXPECT_EQ(bus.channelCount, 16);
  EXPECT_EQ(narrow(bus.name), "MIDI Pads 36-51");
  EXPECT_TRUE(zeroFrom(bus.name, 15));
  EXPECT_EQ(bus.busType, kMain);
  EXPECT_EQ(bus.flags, 1u);
  // The main output first, then the pads' own outputs: auxiliary and
  // inactive until the host activates them.
  const struct {
    int32 index;
    const char* name;
    BusType type;
    uint32 flags;
  } outputs[] = {{0, "Quor Stereo Output", kMain, 1u}, {1, "Pad 01", kAux, 0u}, {9, "Pad 09", kAux, 0u}, {16, "Pad 16", kAux, 0u}};
  for (const auto& o : outputs) {
    std::memset(&bus, 0x55, sizeof bus);
    ASSERT_EQ(component->getBusInfo(kAudio, kOutput, o.index, bus), kResultOk) << o.name;
    EXPECT_EQ(bus.mediaType, kAudio);
    EXPECT_EQ(bus.direction, kOutput);
    EXPECT_EQ(bus.channelCount, 2);
    EXPECT_EQ(narrow(bus.name), o.name);
    EXPECT_TRUE(zeroFrom(bus.name, std::strlen(o.name)));
    EXPECT_EQ(bus.busType, o.type) << o.name;
    EXPECT_EQ(bus.flags, o.flags) << o.name;
  }
  EXPECT_EQ(component->getBusInfo(kAudio, kInput, 0, bus), kInvalidArgument);
  EXPECT_EQ(component->getBusInfo(kAudio, kOutput, 17, bus), kInvalidArgument);
  EXPECT_EQ(component->getBusInfo(kAudio, kOutput, -1, bus), kInvalidArgument);
  EXPECT_EQ(component->getBusInfo(kEvent, kInput, 1, bus), kInvalidArgument);

  // An event on the single event input leads to the main audio output; -1 stands for all of its
  // channels. The 9s show that every field is written.
  RoutingInfo in{kEvent, 0, 5};
  RoutingInfo out{9, 9, 9};
  ASSERT_EQ(component->getRoutingInfo(in, out), kResultOk);
  EXPECT_EQ(out.mediaType, kAudio);
  EXPECT_EQ(out.busIndex, 0);
  EXPECT_EQ(out.channel, -1);
  in = {kAudio, 0, 0};
  EXPECT_EQ(component->getRoutingInfo(in, out), kResultFalse);
  in = {kEvent, 1, 0};
  EXPECT_EQ(component->getRoutingInfo(in, out), kResultFalse);

  EXPECT_EQ(component->activateBus(kAudio, kOutput, 0, 0), kResultOk);
  EXPECT_EQ(component->activateBus(kAudio, kOutput, 16, 1), kResultOk);
  EXPECT_EQ(component->activateBus(kAudio, kOutput, 17, 1), kInvalidArgument);
  EXPECT_EQ(component->activateBus(kEvent, kInput, 0, 1), kResultOk);
  EXPECT_EQ(component->activateBus(kEvent, kInput, 1, 1), kInvalidArgument);
  EXPECT_EQ(component->activateBus(kAudio, kInput, 0, 1), kInvalidArgument);
}

TEST_F(InstanceTest, ProcessorAnswers) {
  SpeakerArrangement stereo = kStereo;
  SpeakerArrangement mono = kMono;
  SpeakerArrangement pair[2] = {kStereo, kStereo};
  EXPECT_EQ(processor->setBusArrangements(nullptr, 0, &stereo, 1), kResultTrue);
  EXPECT_EQ(processor->setBusArrangements(nullptr, 0, &mono, 1), kResultFalse);
  // An audio input is refused even in stereo, because the instance has no audio input bus.
  EXPECT_EQ(processor->setBusArrangements(&pair[0], 1, &pair[1], 1), kResultFalse);
  EXPECT_EQ(processor->setBusArrangements(nullptr, 0, nullptr, 1), kResultFalse);
  // Stereo for every output, the main one alone or with the pads' after it.
  SpeakerArrangement all[18];
  // The array is one longer than the number of buses, so the count of 18 is backed by real entries
  // and is refused for being too many.
  for (SpeakerArrangement& a : all) a = kStereo;
  EXPECT_EQ(processor->setBusArrangements(nullptr, 0, pair, 2), kResultTrue);
  EXPECT_EQ(processor->setBusArrangements(nullptr, 0, all, 17), kResultTrue);
  EXPECT_EQ(processor->setBusArrangements(nullptr, 0, all, 18), kResultFalse);
  EXPECT_EQ(processor->setBusArrangements(nullptr, 0, all, 0), kResultFalse);
  // A single mono entry, here for the last bus, is enough to refuse the whole set.
  all[16] = kMono;
  EXPECT_EQ(processor->setBusArrangements(nullptr, 0, all, 17), kResultFalse);
  SpeakerArrangement arr = 0;
  EXPECT_EQ(processor->getBusArrangement(kOutput, 0, arr), kResultOk);
  EXPECT_EQ(arr, kStereo);
  arr = 0;
  EXPECT_EQ(processor->getBusArrangement(kOutput, 16, arr), kResultOk);
  EXPECT_EQ(arr, kStereo);
  EXPECT_EQ(processor->getBusArrangement(kInput, 0, arr), kInvalidArgument);
  EXPECT_EQ(processor->getBusArrangement(kOutput, 17, arr), kInvalidArgument);
  EXPECT_EQ(processor->canProcessSampleSize(kSample32), kResultTrue);
  EXPECT_EQ(processor->canProcessSampleSize(kSample64), kResultTrue);
  EXPECT_EQ(processor->canProcessSampleSize(2), kResultFalse);
  EXPECT_EQ(processor->getLatencySamples(), 0u);
  // The tail is 90 seconds in samples: 90 * 48000 = 4320000 before any setup.
  EXPECT_EQ(processor->getTailSamples(), 4320000u);
  EXPECT_EQ(processor->setProcessing(1), kResultOk);
  EXPECT_EQ(processor->setProcessing(0), kResultOk);
}

TEST_F(InstanceTest, SetupProcessingChecksAndRates) {
  // The largest block is 1048576 samples, accepted further down; one more is refused. Bad sizes
  // give kInvalidArgument, whereas a sample rate out of range gives kResultFalse.
  EXPECT_EQ(setup(48000, 1048577), kInvalidArgument);
  EXPECT_EQ(setup(48000, 0), kInvalidArgument);
  EXPECT_EQ(setup(48000, 512, 2), kInvalidArgument);
  EXPECT_EQ(setup(48000, 512, -1), kInvalidArgument);
  EXPECT_EQ(setup(7999), kResultFalse);
  EXPECT_EQ(setup(192001), kResultFalse);
  // Ordering comparisons with NaN are false, so a check that merely looks for rates below or above
  // the limits would let it through.
  EXPECT_EQ(setup(NAN), kResultFalse);
  // The refused setups leave the rate alone: the tail is still 90 seconds at 48000 Hz. It becomes
  // 90 * 96000 = 8640000 at the first accepted rate and 90 * 44100 = 3969000 at the next, there
  // without an activation in between.
  EXPECT_EQ(processor->getTailSamples(), 4320000u);
  EXPECT_EQ(setup(96000, 1048576), kResultOk);
  EXPECT_EQ(component->setActive(1), kResultOk);
  EXPECT_EQ(processor->getTailSamples(), 8640000u);
  EXPECT_EQ(component->setActive(0), kResultOk);
  EXPECT_EQ(setup(44100, 1), kResultOk);
  EXPECT_EQ(processor->getTailSamples(), 3969000u);
}

TEST_F(InstanceTest, ProcessRejectsBadBlocksWithoutApplyingChanges) {
  host::ParameterChanges changes;
  // This change would be visible if it were applied, since the default is 0.8 / 1.5, about 0.533.
  // Each refused block carries it, so validation has to come before the parameter changes are
  // taken.
  changes.add(0, 0.25);
  host::StereoBlock block(16);
  block.data().inputParameterChanges = &changes;
  block.data().symbolicSampleSize = 2;
  EXPECT_EQ(processor->process(block.data()), kInvalidArgument);
  block.data().symbolicSampleSize = -1;  // no sample size at all: refused like any unknown one
  EXPECT_EQ(processor->process(block.data()), kInvalidArgument);
  block.data().symbolicSampleSize = kSample32;
  block.data().numSamples = 1048577;
  EXPECT_EQ(processor->process(block.data()), kInvalidArgument);
  block.data().numSamples = -1;
  EXPECT_EQ(processor->process(block.data()), kInvalidArgument);
  EXPECT_FLOAT_EQ(static_cast<float>(controller->getParamNormalized(0)), 0.8f / 1.5f);
}

TEST_F(InstanceTest, UnpreparedBlocksAreSilentWithFlags) {
  for (bool doublePrecision : {false, true}) {
    host::StereoBlock block(64, doublePrecision);
    // The buffer holds sound beforehand, so the zeros have to be written by process() even though
    // neither setupProcessing nor setActive has run.
    block.fill(0.5);
    block.bus().silenceFlags = 0;
    ASSERT_EQ(processor->process(block.data()), kResultOk);
    // One bit per channel: 1 for left plus 2 for right.
    EXPECT_EQ(block.bus().silenceFlags, 3u);
    for (int32 i = 0; i < block.size(); ++i) {
      ASSERT_EQ(block.left(i), 0.0f);
      ASSERT_EQ(block.right(i), 0.0f);
    }
  }
}

TEST_F(InstanceTest, ZeroSampleBlocksStillApplyChanges) {
  host::ParameterChanges changes;
  changes.add(5, 0.75);
  host::StereoBlock block(8);
  block.fill(0.5);
  // Hosts send blocks of no samples to deliver parameter changes while nothing plays. The buffers
  // exist here, so a stray write would show.
  block.data().numSamples = 0;
  block.data().inputParameterChanges = &changes;
  ASSERT_EQ(processor->process(block.data()), kResultOk);
  EXPECT_EQ(controller->getParamNormalized(5), 0.75);
  EXPECT_EQ(block.left(0), 0.5f);  // nothing written

  // Neither does a block without an output bus render, but its changes count.
  changes.clear();
  changes.add(6, 1.0);
  host::StereoBlock noOutput(8);
  noOutput.data().numOutputs = 0;
  noOutput.data().inputParameterChanges = &changes;
  ASSERT_EQ(processor->process(noOutput.data()), kResultOk);
  EXPECT_EQ(controller->getParamNormalized(6), 1.0);
}

TEST_F(InstanceTest, AutomationIsBlockRateWithTheLastPoint) {
  ASSERT_EQ(setup(48000), kResultOk);
  ASSERT_EQ(component->setActive(1), kResultOk);
  host::ParameterChanges changes;
  // Offsets 100 and 400 lie outside the 32-sample block, yet the last point of the queue decides,
  // so 448 ends at 0.9.
  changes.add(448, 0.1, 0);
  changes.add(448, 0.2, 100);
  changes.add(448, 0.9, 400);
  changes.add(449, 1.5, 0);        // clamped
  changes.add(450, -2.0, 0);       // clamped
  changes.add(451, NAN, 0);        // ignored
  changes.add(511, 0.3, 0);        // no such parameter
  changes.add(461, 0.125, 0);
  host::StereoBlock block(32);
  block.data().inputParameterChanges = &changes;
  ASSERT_EQ(processor->process(block.data()), kResultOk);
  EXPECT_FLOAT_EQ(static_cast<float>(controller->getParamNormalized(448)), 0.9f);
  EXPECT_EQ(controller->getParamNormalized(449), 1.0);
  EXPECT_EQ(controller->getParamNormalized(450), 0.0);
  EXPECT_FLOAT_EQ(static_cast<float>(controller->getParamNormalized(451)), 1.0f);
  EXPECT_EQ(controller->getParamNormalized(461), 0.125);
}

TEST_F(InstanceTest, PreparedSilenceIsFlaggedPerChannel) {
  ASSERT_EQ(component->setActive(1), kResultOk);  // prepares at 48000 Hz
  EXPECT_EQ(processor->getTailSamples(), 4320000u);
  // Unlike the unprepared case, the instance is active here and its output is silent because
  // nothing was played.
  for (bool doublePrecision : {false, true}) {
    host::StereoBlock block(128, doublePrecision);
    block.fill(0.25);
    ASSERT_EQ(processor->process(block.data()), kResultOk);
    EXPECT_EQ(block.bus().silenceFlags, 3u);
    for (int32 i = 0; i < block.size(); ++i) ASSERT_EQ(block.left(i), 0.0f);
  }
  // A bus with one channel, or a missing right channel, is not touched.
  host::StereoBlock narrowBus(16);
  narrowBus.fill(0.25);
  // Output needs both channels: with one missing, the other isn't written either, and the fill
  // stays.
  narrowBus.bus().numChannels = 1;
  ASSERT_EQ(processor->process(narrowBus.data()), kResultOk);
  EXPECT_EQ(narrowBus.left(0), 0.25f);
  host::StereoBlock missing(16);
  missing.fill(0.25);
  missing.bus().channelBuffers32[1] = nullptr;
  ASSERT_EQ(processor->process(missing.data()), kResultOk);
  EXPECT_EQ(missing.left(0), 0.25f);
}

// Renders one block with a hit on pad `pad` into every bus given; whether
// the pad's own bus (1 + pad) and the main output sounded.
struct Heard {
  bool own;
  bool main;
};
// Plays note 36 + pad for one block of 512 samples. Voices ring on in the processor between calls,
// so an earlier hit can still be heard in main. The guard on buses avoids reading a bus that was
// not given: pad 7 needs bus 8, which a block of 5 does not have, and own then stays false.
Heard hitPad(IAudioProcessor& processor, int pad, int32 buses = 17) {
  host::EventList events;
  events.noteOn(0, 36 + pad, 0.9f);
  host::MultiBusBlock block(512, buses);
  block.data().inputEvents = &events;
  EXPECT_EQ(processor.process(block.data()), kResultOk);
  Heard heard{false, false};
  for (int32 i = 0; i < block.size(); ++i) {
    if (buses > 1 + pad) heard.own = heard.own || block.left(1 + pad, i) != 0.0f;
    heard.main = heard.main || block.left(0, i) != 0.0f;
  }
  return heard;
}

// activateBus is taken only while the instance is inactive, and the
// routing the audio thread reads changes at the next setActive(true).
TEST_F(InstanceTest, BusActivationTakesEffectAtTheNextActivation) {
  ASSERT_EQ(component->initialize(nullptr), kResultOk);
  ASSERT_EQ(setup(48000.0), kResultOk);
  // Reaching the pad's own bus takes two things: the parameter at "Own" and the bus active at the
  // last setActive(1). Pad index 2 is pad 3 and belongs to bus 3, since bus 0 is the main output.
  ASSERT_EQ(controller->setParamNormalized(padOutputParamId(2), 1.0), kResultOk);  // pad 3 "Own"
  ASSERT_EQ(component->activateBus(kAudio, kOutput, 3, 1), kResultOk);
  ASSERT_EQ(component->setActive(1), kResultOk);
  Heard heard = hitPad(*processor.get(), 2);
  EXPECT_TRUE(heard.own);
  EXPECT_FALSE(heard.main);  // no reverb send: the master bus hears nothing of it
  // Refused while active: nothing changes.
  EXPECT_EQ(component->activateBus(kAudio, kOutput, 3, 0), kResultFalse);
  heard = hitPad(*processor.get(), 2);
  EXPECT_TRUE(heard.own);
  EXPECT_FALSE(heard.main);
  // Deactivated between activations: back on the main output from the next one.
  ASSERT_EQ(component->setActive(0), kResultOk);
  EXPECT_EQ(component->activateBus(kAudio, kOutput, 3, 0), kResultOk);
  ASSERT_EQ(component->setActive(1), kResultOk);
  // The parameter still says "Own", but without an active bus the pad falls back to main.
  heard = hitPad(*processor.get(), 2);
  EXPECT_FALSE(heard.own);
  EXPECT_TRUE(heard.main);
  // Activated again, and "Main": the bus stays silent.
  ASSERT_EQ(component->setActive(0), kResultOk);
  EXPECT_EQ(component->activateBus(kAudio, kOutput, 3, 1), kResultOk);
  ASSERT_EQ(component->setActive(1), kResultOk);
  heard = hitPad(*processor.get(), 2);
  EXPECT_TRUE(heard.own);
  // Unlike bus activation, the parameter works at once: no setActive stands between this call and
  // the block that shows the change.
  ASSERT_EQ(controller->setParamNormalized(padOutputParamId(2), 0.0), kResultOk);
  heard = hitPad(*processor.get(), 2);
  EXPECT_FALSE(heard.own);
  EXPECT_TRUE(heard.main);
}

// Hosts give fewer output buffers than buses, and null channel pointers for
// inactive buses: a routed pad then plays on the main output, and nothing
// is written outside the buffers given (the sanitizer build sees every
// write; the given buffers are exactly one block long).
TEST_F(InstanceTest, FewerBuffersAndNullChannelPointersAreSafe) {
  ASSERT_EQ(component->initialize(nullptr), kResultOk);
  ASSERT_EQ(setup(48000.0), kResultOk);
  // Every pad asks for its own bus and every bus is active, so what follows depends on the buffers
  // alone.
  for (int p = 0; p < 16; ++p) ASSERT_EQ(controller->setParamNormalized(padOutputParamId(p), 1.0), kResultOk);
  for (int32 b = 1; b < 17; ++b) ASSERT_EQ(component->activateBus(kAudio, kOutput, b, 1), kResultOk);
  ASSERT_EQ(component->setActive(1), kResultOk);

  Heard heard = hitPad(*processor.get(), 7, 1);  // only the main buffers
  EXPECT_TRUE(heard.main);
  // Buses 0 to 4 are given; pad 8 would need bus 8 and plays on main instead.
  heard = hitPad(*processor.get(), 7, 5);  // pad 8's bus not given
  EXPECT_TRUE(heard.main);
  heard = hitPad(*processor.get(), 2, 5);  // pad 3's bus given (pad 8 still rings on the main output)
  EXPECT_TRUE(heard.own);

  host::EventList events;
  for (int p = 0; p < 16; ++p) events.noteOn(0, 36 + p, 0.9f);
  host::MultiBusBlock block(256, 17);
  block.fill(0.25f);
  // Mixes the cases in one block: odd buses have no channels, bus 4 has too few, and the remaining
  // even buses are complete. The bus number equals the pad number counted from 1.
  for (int32 b = 1; b < 17; b += 2) block.dropChannels(b);  // pads 1, 3, 5, ... without channels
  block.bus(4).numChannels = 1;                             // pad 4's bus too narrow
  block.data().inputEvents = &events;
  ASSERT_EQ(processor->process(block.data()), kResultOk);
  bool mainSounds = false;
  for (int32 i = 0; i < block.size(); ++i) mainSounds = mainSounds || block.left(0, i) != 0.0f;
  EXPECT_TRUE(mainSounds);
  // The narrow bus is not written at all, so both channels keep the fill.
  EXPECT_EQ(block.left(4, 0), 0.25f);
  EXPECT_EQ(block.right(4, 0), 0.25f);
  for (int32 b = 2; b < 17; b += 2) {
    if (b == 4) continue;
    bool sounds = false;
    for (int32 i = 0; i < block.size(); ++i) sounds = sounds || block.left(b, i) != 0.0f || block.right(b, i) != 0.0f;
    EXPECT_TRUE(sounds) << "bus " << b;
    // A sounding bus must not be flagged, or the host could skip its buffers.
    EXPECT_EQ(block.bus(b).silenceFlags, 0u) << "bus " << b;
  }

  // The pointer array itself missing, or no outputs at all.
  host::MultiBusBlock noArray(64, 17);
  // Bus 0 keeps its array; just the pads' buses lose theirs.
  for (int32 b = 1; b < 17; ++b) noArray.bus(b).channelBuffers32 = nullptr;
  noArray.data().inputEvents = &events;
  ASSERT_EQ(processor->process(noArray.data()), kResultOk);
  host::MultiBusBlock none(64, 17);
  // The buffers are still there but the count says none, so the fill in the main bus must survive.
  none.data().numOutputs = 0;
  none.fill(0.25f);
  ASSERT_EQ(processor->process(none.data()), kResultOk);
  EXPECT_EQ(none.left(0, 0), 0.25f);
}

}  // namespace
}  // namespace quor::testing
