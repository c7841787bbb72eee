// Loads the built module file once and reaches everything through its
// exported factory and interface tables, as a host does.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "host/module_loader.h"
#include "vst3/ids.h"
#include "vst3/interfaces.h"

namespace quor::testing {

inline const char* iidOf(const vst3::Uid& id) { return reinterpret_cast<const char*>(id.bytes); }

// A counted interface pointer released at scope end.
template <typename T>
class Ref {
 public:
  Ref() = default;
  explicit Ref(T* p) : p_(p) {}
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  ~Ref() { reset(); }
  void reset(T* p = nullptr) {
    if (p_) p_->release();
    p_ = p;
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  void** out() {
    reset();
    return reinterpret_cast<void**>(&p_);
  }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  T* p_ = nullptr;
};

class ModuleTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    module_ = new host::LoadedModule();
    ASSERT_TRUE(module_->load(QUOR_MODULE_PATH)) << module_->error();
  }
  static void TearDownTestSuite() {
    delete module_;
    module_ = nullptr;
  }
  void SetUp() override {
    ASSERT_NE(module_, nullptr);
    factory_.reset(module_->factory());
    ASSERT_TRUE(factory_);
  }

  // A fresh instance asked for the given interface, or null.
  template <typename T>
  T* create(const vst3::Uid& iid) {
    void* obj = nullptr;
    vst3::PClassInfo info{};
    factory_->getClassInfo(0, &info);
    if (factory_->createInstance(info.cid, iidOf(iid), &obj) != vst3::kResultOk) return nullptr;
    return static_cast<T*>(obj);
  }

  template <typename T>
  static T* query(vst3::FUnknown* object, const vst3::Uid& iid) {
    void* obj = nullptr;
    return object->queryInterface(iidOf(iid), &obj) == vst3::kResultOk ? static_cast<T*>(obj) : nullptr;
  }

  static inline host::LoadedModule* module_ = nullptr;
  Ref<vst3::IPluginFactory> factory_;
};

// UTF-16 field contents as 8-bit text.
inline std::string narrow(const char16_t* text) {
  std::string out;
  for (; *text; ++text) out.push_back(static_cast<char>(*text));
  return out;
}

// True when every unit from `from` to the end of the field is zero.
template <typename T, std::size_t N>
bool zeroFrom(const T (&field)[N], std::size_t from) {
  for (std::size_t i = from; i < N; ++i) {
    if (field[i] != 0) return false;
  }
  return true;
}

}  // namespace quor::testing
