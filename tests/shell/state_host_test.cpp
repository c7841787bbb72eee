// The state stream as the host sees it: through the component's and the
// controller's tables of one instance.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "host/memory_stream.h"
#include "engine/sample_slots.h"
#include "kit/state_stream.h"
#include "shell/plugin_instance.h"

namespace {

using quor::host::MemoryStream;
using namespace vst3;
using quor::Sample;

class StateThroughHost : public ::testing::Test {
 protected:
  void SetUp() override {
    instance = quor::createPluginInstance();
    ASSERT_NE(instance, nullptr);
    component = instance;
    controller = instance;
    ASSERT_EQ(component->initialize(nullptr), kResultOk);
    instance->ensureDefaultKit();  // the pads are written directly below
    Sample* sample = quor::createSample(64, 44100.0);
    for (int i = 0; i < 128; ++i) sample->frames[i] = static_cast<float>(i) / 64.0f - 1.0f;
    std::strcpy(sample->name, "snare.wav");
    quor::publishSample(*instance->engine, 4, sample);
    ASSERT_EQ(controller->setParamNormalized(30, 0.25), kResultOk);
    instance->engine->pattern.cells[1][2].on.store(1);
  }
  void TearDown() override {
    if (instance) {
      component->terminate();
      instance->release();
    }
  }

  quor::PluginInstance* instance = nullptr;
  IComponent* component = nullptr;
  IEditController* controller = nullptr;
};

// The component's stream is the whole kit; the controller's is a record of
// a few bytes, since the controller keeps nothing the kit does not hold
// (a host that stores both keeps the kit's audio once, not twice).
TEST_F(StateThroughHost, TheComponentStoresTheKitAndTheControllerASmallRecord) {
  MemoryStream fromComponent;
  MemoryStream fromController;
  ASSERT_EQ(component->getState(&fromComponent), kResultOk);
  ASSERT_EQ(controller->getState(&fromController), kResultOk);
  EXPECT_GE(fromComponent.bytes().size(), 116612u + 136u + 8u * 64u);
  EXPECT_EQ(fromController.bytes(), (std::vector<std::uint8_t>{'Q', 'C', 'T', 'L', 1, 0, 0, 0}));
  fromController.rewind();
  EXPECT_EQ(controller->setState(&fromController), kResultOk);
}

TEST_F(StateThroughHost, SetStateRestoresAndRefuses) {
  MemoryStream saved;
  ASSERT_EQ(component->getState(&saved), kResultOk);
  ASSERT_EQ(controller->setParamNormalized(30, 0.75), kResultOk);
  quor::publishSample(*instance->engine, 4, nullptr);

  saved.rewind();
  ASSERT_EQ(component->setState(&saved), kResultOk);
  EXPECT_EQ(controller->getParamNormalized(30), 0.25);
  const Sample* restored = instance->engine->sampleSlots[4].load();
  ASSERT_NE(restored, nullptr);
  EXPECT_STREQ(restored->name, "snare.wav");

  std::vector<std::uint8_t> damaged = saved.bytes();
  damaged.resize(damaged.size() - 1);
  MemoryStream cut(damaged);
  EXPECT_EQ(component->setState(&cut), kResultFalse);
  EXPECT_EQ(component->setState(nullptr), kResultFalse);
  EXPECT_EQ(controller->setState(nullptr), kResultFalse);
  EXPECT_EQ(controller->getState(nullptr), kResultFalse);
  EXPECT_EQ(instance->engine->sampleSlots[4].load(), restored);
}

// What earlier versions stored in the controller's slot, a whole kit, is
// taken and ignored: the component's stream of the same project restores it.
// Anything else is refused. Neither changes the instance.
TEST_F(StateThroughHost, TheControllerIgnoresAnOldWholeKitAndRefusesOtherBytes) {
  MemoryStream saved;
  ASSERT_EQ(component->getState(&saved), kResultOk);
  ASSERT_EQ(controller->setParamNormalized(30, 0.75), kResultOk);
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    tresult result;
  } cases[] = {
      {"an old whole kit", saved.bytes(), kResultOk},
      {"an old kit cut short", std::vector<std::uint8_t>(saved.bytes().begin(), saved.bytes().begin() + 100), kResultOk},
      {"a later record", {'Q', 'C', 'T', 'L', 2, 0, 0, 0, 9, 9}, kResultOk},
      {"version 0", {'Q', 'C', 'T', 'L', 0, 0, 0, 0}, kResultFalse},
      {"too short", {'Q', 'C', 'T'}, kResultFalse},
      {"something else", {'R', 'I', 'F', 'F', 0, 0, 0, 0}, kResultFalse},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryStream stream(c.bytes);
    EXPECT_EQ(controller->setState(&stream), c.result);
    EXPECT_EQ(controller->getParamNormalized(30), 0.75);
  }
}

// A new instance builds its default kit only when something needs the pads.
// A state taken right after initialize is what the pads then hold, also
// through the calls that would build the kit; a refused one leaves the
// default kit to come, the same as an instance that never saw a state.
TEST_F(StateThroughHost, ANewInstanceEndsWithTheStateItTookOrElseTheDefaultKit) {
  MemoryStream saved;
  ASSERT_EQ(component->getState(&saved), kResultOk);
  std::vector<std::uint8_t> damaged = saved.bytes();
  damaged.resize(damaged.size() - 1);
  auto stateAfter = [&](const std::vector<std::vector<std::uint8_t>>& offered) {
    quor::PluginInstance* fresh = quor::createPluginInstance();
    IComponent* c = fresh;
    EXPECT_EQ(c->initialize(nullptr), kResultOk);
    for (const std::vector<std::uint8_t>& bytes : offered) {
      MemoryStream stream(bytes);
      c->setState(&stream);
    }
    EXPECT_EQ(c->setActive(1), kResultOk);
    EXPECT_EQ(c->setActive(0), kResultOk);
    MemoryStream out;
    EXPECT_EQ(c->getState(&out), kResultOk);
    c->terminate();
    fresh->release();
    return out.bytes();
  };
  const std::vector<std::uint8_t> defaults = stateAfter({});
  EXPECT_NE(defaults, saved.bytes());
  EXPECT_EQ(stateAfter({saved.bytes()}), saved.bytes());
  EXPECT_EQ(stateAfter({damaged, saved.bytes()}), saved.bytes());
  EXPECT_EQ(stateAfter({damaged}), defaults);
}

}  // namespace
