/*
 * Gives the host a reference-counted object that describes one plug-in class and builds instances
 * of it. The three class-information calls share one helper for their common fields and take the
 * rest from the constants below, so the records agree with one another. Creating an instance swaps
 * its creation reference for the one the host's query takes. Only the reference count changes
 * after construction, so the calls need no order among themselves.
 */
#include "shell/factory.h"

#include <cstring>
#include <new>

#include "shell/plugin_instance.h"
#include "shell/text.h"

namespace quor {

using namespace vst3;

namespace {

constexpr const char* kVendor = "Quor Audio";
constexpr const char* kCategory = "Audio Module Class";
constexpr const char* kClassName = "Quor Sampler 16";
constexpr const char* kSubCategories = "Instrument|Sampler|Drum";
constexpr const char* kVersion = "0.3.0";
constexpr const char* kSdkVersion = "VST 3.7.0";

// The fields that all three class-information records share.
template <typename Info>
void fillClassBasics(Info& info) {
  // The identifier is 16 raw bytes, not text, so it is copied whole, zero bytes included;
  // createInstance compares against the same constant.
  std::memcpy(info.cid, kPluginClassId.bytes, 16);
  info.cardinality = kManyInstances;
  copyToField(info.category, sizeof info.category, kCategory);
}

}  // namespace

// With nothrow, an allocation failure comes back as null instead of an exception crossing the
// module boundary.
IPluginFactory* createPluginFactory() { return new (std::nothrow) PluginFactory(); }

tresult PluginFactory::queryInterface(const TUID iid, void** obj) {
  if (!obj) return kInvalidArgument;
  *obj = nullptr;
  if (!iid) return kNoInterface;
  // The factory interfaces extend one another in a single chain, so one pointer answers all four
  // identifiers.
  if (sameUid(iid, kFUnknownIid) || sameUid(iid, kIPluginFactoryIid) || sameUid(iid, kIPluginFactory2Iid) ||
      sameUid(iid, kIPluginFactory3Iid)) {
    *obj = static_cast<IPluginFactory3*>(this);
    addRef();
    return kResultOk;
  }
  return kNoInterface;
}

uint32 PluginFactory::addRef() { return static_cast<uint32>(refCount.fetch_add(1) + 1); }

uint32 PluginFactory::release() {
  // fetch_sub yields the count before the decrement, so the last release computes 1 - 1 = 0. The
  // local copy is what gets returned, as refCount is gone after the delete.
  const int32 count = refCount.fetch_sub(1) - 1;
  if (count == 0) delete this;
  return static_cast<uint32>(count);
}

tresult PluginFactory::getFactoryInfo(PFactoryInfo* info) {
  if (!info) return kInvalidArgument;
  copyToField(info->vendor, sizeof info->vendor, kVendor);
  copyToField(info->url, sizeof info->url, "");
  copyToField(info->email, sizeof info->email, "");
  info->flags = kFactoryUnicode;
  return kResultOk;
}

int32 PluginFactory::countClasses() { return 1; }

tresult PluginFactory::getClassInfo(int32 index, PClassInfo* info) {
  if (index != 0 || !info) return kInvalidArgument;
  fillClassBasics(*info);
  copyToField(info->name, sizeof info->name, kClassName);
  return kResultOk;
}

tresult PluginFactory::getClassInfo2(int32 index, PClassInfo2* info) {
  if (index != 0 || !info) return kInvalidArgument;
  fillClassBasics(*info);
  copyToField(info->name, sizeof info->name, kClassName);
  info->classFlags = 0;
  copyToField(info->subCategories, sizeof info->subCategories, kSubCategories);
  copyToField(info->vendor, sizeof info->vendor, kVendor);
  copyToField(info->version, sizeof info->version, kVersion);
  copyToField(info->sdkVersion, sizeof info->sdkVersion, kSdkVersion);
  return kResultOk;
}

tresult PluginFactory::getClassInfoUnicode(int32 index, PClassInfoW* info) {
  if (index != 0 || !info) return kInvalidArgument;
  fillClassBasics(*info);
  // 64 counts UTF-16 units, not bytes. Category and subcategories stay narrow even in this record.
  widenToField(info->name, 64, kClassName);
  info->classFlags = 0;
  copyToField(info->subCategories, sizeof info->subCategories, kSubCategories);
  widenToField(info->vendor, 64, kVendor);
  widenToField(info->version, 64, kVersion);
  widenToField(info->sdkVersion, 64, kSdkVersion);
  return kResultOk;
}

tresult PluginFactory::createInstance(FIDString cid, FIDString iid, void** obj) {
  if (!obj) return kInvalidArgument;
  *obj = nullptr;
  if (!cid || !sameUid(cid, kPluginClassId)) return kNoInterface;
  PluginInstance* instance = createPluginInstance();
  if (!instance) return kOutOfMemory;
  // A successful query raises the count from 1 to 2, and the release below brings it back to 1,
  // the host's own reference.
  const tresult result = instance->queryInterface(iid, obj);
  instance->release();  // the creation reference; destroys the instance if the query failed
  return result;
}

tresult PluginFactory::setHostContext(FUnknown*) { return kResultOk; }

}  // namespace quor
