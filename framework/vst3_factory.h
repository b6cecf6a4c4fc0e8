#pragma once
// The module's plug-in factory: describes the module's vendor and classes to a VST3 host
// and creates instances of the registered classes. Reference counted; the module keeps the
// live factory in a slot, which hands out references and which the factory leaves when its
// last reference goes.

#include <atomic>
#include <mutex>
#include <vector>

#include "pluginterfaces/base/ipluginbase.h"

namespace iplug {

class VST3Factory;

// Where a module keeps its live factory. Handing out a reference and letting go of the
// last one take the same lock, so a factory whose count reached zero has already left
// the slot: no caller can be handed one that is being deleted.
class VST3FactorySlot {
 public:
  // The live factory with one more reference for the caller; when there is none, the one
  // `make` builds (holding the caller's reference), which the slot then keeps. `make`
  // runs under the slot's lock and must not release a factory of this slot.
  template <typename Make>
  VST3Factory* Get(Make make) {
    std::lock_guard<std::mutex> lock(mMutex);
    if (mFactory) {
      AddRefLocked();
      return mFactory;
    }
    mFactory = make(this);
    return mFactory;
  }

 private:
  friend class VST3Factory;
  void AddRefLocked();

  std::mutex mMutex;
  VST3Factory* mFactory = nullptr;
};

class VST3Factory : public Steinberg::IPluginFactory3 {
 public:
  using CreateFunc = Steinberg::FUnknown* (*)(void* context);

  // `slot` (optional) is the slot that keeps this factory; the release of the last
  // reference empties it under its lock.
  VST3Factory(const Steinberg::PFactoryInfo& info, VST3FactorySlot* slot);
  VST3Factory(const VST3Factory&) = delete;
  VST3Factory& operator=(const VST3Factory&) = delete;

  [[nodiscard]] bool registerClass(const Steinberg::PClassInfo2* info, CreateFunc create, void* context);

  // FUnknown
  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
  Steinberg::uint32 PLUGIN_API addRef() override;
  Steinberg::uint32 PLUGIN_API release() override;

  // IPluginFactory, IPluginFactory2, IPluginFactory3
  Steinberg::tresult PLUGIN_API getFactoryInfo(Steinberg::PFactoryInfo* info) override;
  Steinberg::int32 PLUGIN_API countClasses() override;
  Steinberg::tresult PLUGIN_API getClassInfo(Steinberg::int32 index, Steinberg::PClassInfo* info) override;
  Steinberg::tresult PLUGIN_API getClassInfo2(Steinberg::int32 index, Steinberg::PClassInfo2* info) override;
  Steinberg::tresult PLUGIN_API createInstance(Steinberg::FIDString cid, Steinberg::FIDString iid, void** obj) override;
  // The class description with its texts in UTF-16, as hosts that ask for it expect.
  Steinberg::tresult PLUGIN_API getClassInfoUnicode(Steinberg::int32 index, Steinberg::PClassInfoW* info) override;
  // The factory needs nothing from the host: the context is not kept.
  Steinberg::tresult PLUGIN_API setHostContext(Steinberg::FUnknown* context) override;

 private:
  virtual ~VST3Factory();

  struct Entry {
    Steinberg::PClassInfo2 info;
    CreateFunc create;
    void* context;
  };

  std::atomic<Steinberg::uint32> mRefCount{1};
  Steinberg::PFactoryInfo mInfo;
  std::vector<Entry> mClasses;
  // The class at index, or nullptr when index is out of range.
  const Steinberg::PClassInfo2* ClassAt(Steinberg::int32 index) const;
  VST3FactorySlot* mSlot;

  friend class VST3FactorySlot;
};

// Copies `src` into a fixed char field of `size` bytes: stops at the terminating zero and
// fills the rest of the field with zero bytes.
void CopyField(char* dst, const char* src, int size);

}  // namespace iplug
