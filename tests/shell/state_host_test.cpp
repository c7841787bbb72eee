// The state stream as the host sees it: through the component's and the
// controller's tables of one instance.
#include <gtest/gtest.h>

#include <cstring>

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

TEST_F(StateThroughHost, ComponentAndControllerStreamsAreByteIdentical) {
  MemoryStream fromComponent;
  MemoryStream fromController;
  ASSERT_EQ(component->getState(&fromComponent), kResultOk);
  ASSERT_EQ(controller->getState(&fromController), kResultOk);
  EXPECT_GE(fromComponent.bytes().size(), 116612u + 136u + 8u * 64u);
  EXPECT_EQ(fromComponent.bytes(), fromController.bytes());
}

TEST_F(StateThroughHost, SetStateRestoresAndRefusesThroughBothTables) {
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
  EXPECT_EQ(controller->setState(&cut), kResultFalse);
  EXPECT_EQ(component->setState(nullptr), kResultFalse);
  EXPECT_EQ(controller->getState(nullptr), kResultFalse);
  EXPECT_EQ(instance->engine->sampleSlots[4].load(), restored);

  saved.rewind();
  ASSERT_EQ(controller->setState(&saved), kResultOk);
  MemoryStream again;
  ASSERT_EQ(component->getState(&again), kResultOk);
  EXPECT_EQ(again.bytes(), saved.bytes());
}

}  // namespace
