// The module's factory, reached through the exported GetPluginFactory.
#include <cstring>

#include "shell/module_fixture.h"

namespace quor::testing {
namespace {

using namespace vst3;

// Adds nothing of its own; factory_ and module_ come from ModuleTest.
class FactoryTest : public ModuleTest {};

TEST_F(FactoryTest, FactoryInfo) {
  PFactoryInfo info;
  // The 0x55 fill makes the zero checks meaningful: url and email have to be cleared from their
  // first byte, and vendor from the end of its text.
  std::memset(&info, 0x55, sizeof info);
  ASSERT_EQ(factory_->getFactoryInfo(&info), kResultOk);
  EXPECT_STREQ(info.vendor, "Quor Audio");
  EXPECT_TRUE(zeroFrom(info.vendor, std::strlen("Quor Audio")));
  EXPECT_TRUE(zeroFrom(info.url, 0));
  EXPECT_TRUE(zeroFrom(info.email, 0));
  EXPECT_EQ(info.flags, 16);
  EXPECT_EQ(factory_->getFactoryInfo(nullptr), kInvalidArgument);
  EXPECT_EQ(factory_->countClasses(), 1);
}

// Reads the same class through the three generations of the info struct. The class id has to agree
// in all of them, since a host may take it from whichever form it understands.
TEST_F(FactoryTest, ClassInfoInAllThreeForms) {
  PClassInfo info;
  std::memset(&info, 0x55, sizeof info);
  ASSERT_EQ(factory_->getClassInfo(0, &info), kResultOk);
  EXPECT_EQ(info.cardinality, 0x7FFFFFFF);
  EXPECT_STREQ(info.category, "Audio Module Class");
  EXPECT_TRUE(zeroFrom(info.category, std::strlen("Audio Module Class")));
  EXPECT_STREQ(info.name, "Quor Sampler 16");
  EXPECT_TRUE(zeroFrom(info.name, std::strlen("Quor Sampler 16")));

  Ref<IPluginFactory2> factory2(query<IPluginFactory2>(factory_.get(), kIPluginFactory2Iid));
  ASSERT_TRUE(factory2);
  PClassInfo2 info2;
  std::memset(&info2, 0x55, sizeof info2);
  ASSERT_EQ(factory2->getClassInfo2(0, &info2), kResultOk);
  // A class id is 16 raw bytes that may contain zeros, so it is compared by length and not as a
  // string.
  EXPECT_EQ(std::memcmp(info2.cid, info.cid, 16), 0);
  EXPECT_STREQ(info2.category, "Audio Module Class");
  EXPECT_STREQ(info2.name, "Quor Sampler 16");
  EXPECT_EQ(info2.classFlags, 0u);
  EXPECT_STREQ(info2.subCategories, "Instrument|Sampler|Drum");
  EXPECT_TRUE(zeroFrom(info2.subCategories, std::strlen("Instrument|Sampler|Drum")));
  EXPECT_STREQ(info2.vendor, "Quor Audio");
  EXPECT_STREQ(info2.version, "0.3.0");
  EXPECT_STREQ(info2.sdkVersion, "VST 3.7.0");
  EXPECT_TRUE(zeroFrom(info2.sdkVersion, std::strlen("VST 3.7.0")));

  Ref<IPluginFactory3> factory3(query<IPluginFactory3>(factory_.get(), kIPluginFactory3Iid));
  ASSERT_TRUE(factory3);
  // In this form name, vendor, version and sdkVersion are UTF-16 and go through narrow, while
  // category and subCategories stay 8-bit strings.
  PClassInfoW infoW;
  std::memset(&infoW, 0x55, sizeof infoW);
  ASSERT_EQ(factory3->getClassInfoUnicode(0, &infoW), kResultOk);
  EXPECT_EQ(std::memcmp(infoW.cid, info.cid, 16), 0);
  EXPECT_EQ(infoW.cardinality, 0x7FFFFFFF);
  EXPECT_STREQ(infoW.category, "Audio Module Class");
  EXPECT_EQ(narrow(infoW.name), "Quor Sampler 16");
  // 15 is the length of "Quor Sampler 16"; the rest of the field has to be zero.
  EXPECT_TRUE(zeroFrom(infoW.name, 15));
  EXPECT_STREQ(infoW.subCategories, "Instrument|Sampler|Drum");
  EXPECT_EQ(narrow(infoW.vendor), "Quor Audio");
  EXPECT_EQ(narrow(infoW.version), "0.3.0");
  EXPECT_EQ(narrow(infoW.sdkVersion), "VST 3.7.0");
  EXPECT_TRUE(zeroFrom(infoW.sdkVersion, 9));
  EXPECT_EQ(factory3->setHostContext(nullptr), kResultOk);
}

TEST_F(FactoryTest, ClassInfoRejectsBadArgumentsAndLeavesInfoUntouched) {
  Ref<IPluginFactory3> factory3(query<IPluginFactory3>(factory_.get(), kIPluginFactory3Iid));
  ASSERT_TRUE(factory3);
  PClassInfo info;
  PClassInfo2 info2;
  PClassInfoW infoW;
  std::memset(&info, 0x55, sizeof info);
  std::memset(&info2, 0x55, sizeof info2);
  std::memset(&infoW, 0x55, sizeof infoW);
  // The factory has one class, so 1 is the first index past the end and -1 covers the negative
  // side.
  for (int32 index : {1, -1}) {
    EXPECT_EQ(factory3->getClassInfo(index, &info), kInvalidArgument);
    EXPECT_EQ(factory3->getClassInfo2(index, &info2), kInvalidArgument);
    EXPECT_EQ(factory3->getClassInfoUnicode(index, &infoW), kInvalidArgument);
  }
  EXPECT_EQ(factory3->getClassInfo(0, nullptr), kInvalidArgument);
  EXPECT_EQ(factory3->getClassInfo2(0, nullptr), kInvalidArgument);
  EXPECT_EQ(factory3->getClassInfoUnicode(0, nullptr), kInvalidArgument);
  // Compares whole structs byte by byte, padding included, so a refused call that wrote even one
  // field before checking its arguments would show up.
  const auto untouched = [](const void* p, std::size_t n) {
    const auto* bytes = static_cast<const unsigned char*>(p);
    for (std::size_t i = 0; i < n; ++i) {
      if (bytes[i] != 0x55) return false;
    }
    return true;
  };
  EXPECT_TRUE(untouched(&info, sizeof info));
  EXPECT_TRUE(untouched(&info2, sizeof info2));
  EXPECT_TRUE(untouched(&infoW, sizeof infoW));
}

TEST_F(FactoryTest, QueryInterface) {
  // The four ids have to lead to one and the same pointer.
  for (const Uid* iid : {&kFUnknownIid, &kIPluginFactoryIid, &kIPluginFactory2Iid, &kIPluginFactory3Iid}) {
    void* obj = nullptr;
    ASSERT_EQ(factory_->queryInterface(iidOf(*iid), &obj), kResultOk);
    EXPECT_EQ(obj, factory_.get());
    // A successful query adds a reference. It is given back at once, otherwise the count check at
    // the end of this test would start from more than one.
    static_cast<FUnknown*>(obj)->release();
  }
  // Pointing obj at itself gives it a non-null value without another object, so the check for
  // nullptr proves that the failed query cleared it.
  void* obj = &obj;
  EXPECT_EQ(factory_->queryInterface(iidOf(kIComponentIid), &obj), kNoInterface);
  EXPECT_EQ(obj, nullptr);
  obj = &obj;
  // A null interface id is treated as an unknown interface and clears the output. A null output
  // pointer is the argument error.
  EXPECT_EQ(factory_->queryInterface(nullptr, &obj), kNoInterface);
  EXPECT_EQ(obj, nullptr);
  EXPECT_EQ(factory_->queryInterface(iidOf(kFUnknownIid), nullptr), kInvalidArgument);
  // The reference count is the factory's own: one for the test.
  EXPECT_EQ(factory_->addRef(), 2u);
  EXPECT_EQ(factory_->release(), 1u);
}

TEST_F(FactoryTest, CreateInstance) {
  PClassInfo info{};
  ASSERT_EQ(factory_->getClassInfo(0, &info), kResultOk);
  void* obj = &obj;
  EXPECT_EQ(factory_->createInstance(info.cid, iidOf(kIComponentIid), nullptr), kInvalidArgument);
  // A null class id is answered like an unknown class, and the output is still cleared.
  EXPECT_EQ(factory_->createInstance(nullptr, iidOf(kIComponentIid), &obj), kNoInterface);
  EXPECT_EQ(obj, nullptr);
  char wrong[16];
  std::memcpy(wrong, info.cid, 16);
  // Flips one bit in the last byte, so a comparison that stopped short of 16 bytes would wrongly
  // accept this id.
  wrong[15] ^= 1;
  obj = &obj;
  EXPECT_EQ(factory_->createInstance(wrong, iidOf(kIComponentIid), &obj), kNoInterface);
  EXPECT_EQ(obj, nullptr);
  // An interface the instance does not answer: the instance made is destroyed again
  // (the sanitizer build's leak check holds us to that).
  obj = &obj;
  // The class id is valid this time, so the failure comes from the instance's own answer about the
  // interface.
  EXPECT_EQ(factory_->createInstance(info.cid, iidOf(kIPlugViewIid), &obj), kNoInterface);
  EXPECT_EQ(obj, nullptr);

  for (const Uid* iid : {&kIComponentIid, &kIEditControllerIid, &kIAudioProcessorIid,
                         &kIProcessContextRequirementsIid, &kFUnknownIid}) {
    void* made = nullptr;
    ASSERT_EQ(factory_->createInstance(info.cid, iidOf(*iid), &made), kResultOk);
    ASSERT_NE(made, nullptr);
    // The cast from void* relies on each of these interfaces deriving from FUnknown, whose methods
    // come first in its table.
    auto* unknown = static_cast<FUnknown*>(made);
    // Asking the fresh object for the same interface gives the same pointer.
    void* again = nullptr;
    ASSERT_EQ(unknown->queryInterface(iidOf(*iid), &again), kResultOk);
    EXPECT_EQ(again, made);
    // Creation leaves the caller one reference and the query above added a second, so two releases
    // have to reach zero. A higher count would mean that the factory kept a reference.
    EXPECT_EQ(unknown->release(), 1u);
    EXPECT_EQ(unknown->release(), 0u);
  }
}

TEST_F(FactoryTest, EveryCallMakesANewFactory) {
  Ref<IPluginFactory> second(module_->factory());
  ASSERT_TRUE(second);
  // The second factory has its own address and its own count, which starts at one even though
  // factory_ is still held.
  EXPECT_NE(second.get(), factory_.get());
  EXPECT_EQ(second->addRef(), 2u);
  EXPECT_EQ(second->release(), 1u);
}

TEST_F(FactoryTest, InstancesOutliveTheirFactory) {
  // Kept as a raw pointer because the test checks the result of the final release itself.
  auto* component = create<IComponent>(kIComponentIid);
  ASSERT_NE(component, nullptr);
  // Drops the factory while the instance is alive. The instance has to be made before this point,
  // and module_ is left alone.
  factory_.reset();
  EXPECT_EQ(component->initialize(nullptr), kResultOk);
  EXPECT_EQ(component->terminate(), kResultOk);
  EXPECT_EQ(component->release(), 0u);
}

}  // namespace
}  // namespace quor::testing
