// The built module file as a host meets it: loaded from disk, reached only
// through its exported functions.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "host/module_loader.h"
#include "host/text.h"
#include "shell/plugin_instance.h"
#include "vst3/ids.h"

namespace {

using namespace vst3;
using quor::host::LoadedModule;

#if defined(_WIN32)
// ExportsExactlyTheEntryPoints requires these names to resolve and those in the list below not to,
// so the two arrays trade their entry and exit pair between platforms. GetPluginFactory is
// required in both branches.
constexpr const char* kEntryPoints[] = {"GetPluginFactory", "InitDll", "ExitDll"};
constexpr const char* kOtherPlatformEntryPoints[] = {"ModuleEntry", "ModuleExit"};
#else
constexpr const char* kEntryPoints[] = {"GetPluginFactory", "ModuleEntry", "ModuleExit"};
constexpr const char* kOtherPlatformEntryPoints[] = {"InitDll", "ExitDll"};
#endif

// Functions that exist inside the module but must stay private to it.
constexpr const char* kInternalNames[] = {
    "createPluginFactory",
    "_ZN4quor19createPluginFactoryEv",
    "_ZN4quor20createPluginInstanceEv",
    "_ZN4quor15setModuleHandleEPv",
    "DllMain",
};

class ModuleFile : public ::testing::Test {
 protected:
  // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests below use the
  // module without checking again that it loaded. Each test gets a fresh fixture, hence its own
  // load.
  void SetUp() override { ASSERT_TRUE(module.load(QUOR_MODULE_PATH)) << QUOR_MODULE_PATH << ": " << module.error(); }

  LoadedModule module;
};

TEST_F(ModuleFile, ExportsExactlyTheEntryPoints) {
  for (const char* name : kEntryPoints) EXPECT_NE(module.symbol(name), nullptr) << name;
  for (const char* name : kOtherPlatformEntryPoints) EXPECT_EQ(module.symbol(name), nullptr) << name;
  // The list holds plain and mangled spellings because a function exported with C linkage is found
  // under its plain name and a C++ one under its mangled name.
  for (const char* name : kInternalNames) EXPECT_EQ(module.symbol(name), nullptr) << name;
}

TEST_F(ModuleFile, EachGetPluginFactoryCallMakesItsOwnFactory) {
  IPluginFactory* first = module.factory();
  IPluginFactory* second = module.factory();
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  for (IPluginFactory* factory : {first, second}) {
    // A new factory starts with one reference owned by the caller, so the counts run 1, 2, 1, 0.
    // At 0 the factory must not be touched again. The second one still starting at 1 shows that
    // the two share no count.
    EXPECT_EQ(factory->addRef(), 2u);
    EXPECT_EQ(factory->release(), 1u);
    EXPECT_EQ(factory->release(), 0u);
  }
}

TEST_F(ModuleFile, ReportsItsFactoryAndClass) {
  IPluginFactory* factory = module.factory();
  ASSERT_NE(factory, nullptr);

  PFactoryInfo info;
  // The fill makes untouched memory visible: 0x55 is the letter U, so the empty url and email
  // below can only come from bytes the factory wrote itself.
  std::memset(&info, 0x55, sizeof info);
  ASSERT_EQ(factory->getFactoryInfo(&info), kResultOk);
  EXPECT_EQ(quor::host::fieldText(info.vendor, sizeof info.vendor), "Quor Audio");
  EXPECT_EQ(quor::host::fieldText(info.url, sizeof info.url), "");
  EXPECT_EQ(quor::host::fieldText(info.email, sizeof info.email), "");
  EXPECT_EQ(info.flags, kFactoryUnicode);
  EXPECT_EQ(factory->countClasses(), 1);

  void* answer = nullptr;
  // A successful query hands out one more reference on the same object, which is why the two
  // releases at the end return 1 and then 0.
  ASSERT_EQ(factory->queryInterface(reinterpret_cast<const char*>(kIPluginFactory3Iid.bytes), &answer), kResultOk);
  auto* factory3 = static_cast<IPluginFactory3*>(answer);
  ASSERT_NE(factory3, nullptr);

  PClassInfo2 info2;
  ASSERT_EQ(factory3->getClassInfo2(0, &info2), kResultOk);
  EXPECT_EQ(std::memcmp(info2.cid, quor::kPluginClassId.bytes, 16), 0);
  // The comparison above would still pass if the constant itself changed. The spelled-out text
  // pins the id, by which VST 3 hosts recognise the class.
  EXPECT_EQ(quor::host::uidToHex(info2.cid), "5175A7C316B04E2D9F3C8A61D2E4B705");
  EXPECT_EQ(info2.cardinality, kManyInstances);
  EXPECT_EQ(quor::host::fieldText(info2.category, sizeof info2.category), "Audio Module Class");
  EXPECT_EQ(quor::host::fieldText(info2.name, sizeof info2.name), "Quor Sampler 16");
  EXPECT_EQ(info2.classFlags, 0u);
  EXPECT_EQ(quor::host::fieldText(info2.subCategories, sizeof info2.subCategories), "Instrument|Sampler|Drum");
  EXPECT_EQ(quor::host::fieldText(info2.vendor, sizeof info2.vendor), "Quor Audio");
  EXPECT_EQ(quor::host::fieldText(info2.version, sizeof info2.version), "0.3.0");
  EXPECT_EQ(quor::host::fieldText(info2.sdkVersion, sizeof info2.sdkVersion), "VST 3.7.0");

  PClassInfoW infoW;
  ASSERT_EQ(factory3->getClassInfoUnicode(0, &infoW), kResultOk);
  EXPECT_EQ(std::memcmp(infoW.cid, quor::kPluginClassId.bytes, 16), 0);
  EXPECT_EQ(quor::host::utf16ToUtf8(infoW.name, 64), "Quor Sampler 16");
  EXPECT_EQ(quor::host::utf16ToUtf8(infoW.vendor, 64), "Quor Audio");
  EXPECT_EQ(quor::host::utf16ToUtf8(infoW.version, 64), "0.3.0");
  EXPECT_EQ(quor::host::utf16ToUtf8(infoW.sdkVersion, 64), "VST 3.7.0");
  EXPECT_EQ(quor::host::fieldText(infoW.subCategories, sizeof infoW.subCategories), "Instrument|Sampler|Drum");

  EXPECT_EQ(factory3->release(), 1u);
  EXPECT_EQ(factory->release(), 0u);
}

// An instance made through the loaded module lives and dies inside it, and
// the module can be unloaded and loaded again afterwards.
TEST_F(ModuleFile, InstanceRoundTripThenReload) {
  IPluginFactory* factory = module.factory();
  ASSERT_NE(factory, nullptr);
  void* answer = nullptr;
  ASSERT_EQ(factory->createInstance(reinterpret_cast<const char*>(quor::kPluginClassId.bytes),
                                    reinterpret_cast<const char*>(kIComponentIid.bytes), &answer),
            kResultOk);
  auto* component = static_cast<IComponent*>(answer);
  ASSERT_NE(component, nullptr);
  EXPECT_EQ(factory->release(), 0u);  // instances do not need their factory
  EXPECT_EQ(component->initialize(nullptr), kResultOk);
  EXPECT_EQ(component->getBusCount(kAudio, kOutput), 17);
  EXPECT_EQ(component->terminate(), kResultOk);
  // The count has to reach 0 before unload, since the component's code lives in the module's image
  // and a later call through the pointer would jump into unmapped memory.
  EXPECT_EQ(component->release(), 0u);

  module.unload();
  EXPECT_FALSE(module.loaded());
  ASSERT_TRUE(module.load(QUOR_MODULE_PATH)) << module.error();
  IPluginFactory* again = module.factory();
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->countClasses(), 1);
  EXPECT_EQ(again->release(), 0u);
}

// Plain TEST rather than the fixture, whose SetUp insists on a successful load. After the failure,
// factory and symbol must answer null.
TEST(ModuleFileErrors, MissingFileFailsWithAnError) {
  LoadedModule module;
  EXPECT_FALSE(module.load(std::string(QUOR_SOURCE_DIR) + "/no-such-dir/QuorSampler16.vst3"));
  EXPECT_FALSE(module.loaded());
  EXPECT_FALSE(module.error().empty());
  EXPECT_EQ(module.factory(), nullptr);
  EXPECT_EQ(module.symbol("GetPluginFactory"), nullptr);
}

}  // namespace
