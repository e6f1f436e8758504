#pragma once
// Named objects in memory, shared by several simulated processes: each FakeNamedObjects is one process,
// all of them see one NamedObjectRegistry. A process that is destroyed lets go of everything it held.

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/named_objects.h"

namespace hlx::platform::fake {

class NamedObjectRegistry {
 public:
  struct Section {
    std::vector<unsigned char> bytes;
    int holders = 0;
  };

  std::mutex mutex;
  std::map<std::string, Section> sections;
  std::set<std::string> mutexes;
  std::set<WindowRef> windows;            // windows that exist
  std::vector<WindowRef> broughtForward;  // every BringToFront, in order
  bool failCreate = false;                // CreateMapping fails
  bool failViews = false;                 // views cannot be mapped
  bool loseMutexRace = false;             // another copy takes a mutex between its check and its creation
};

class FakeNamedObjects final : public NamedObjects {
 public:
  explicit FakeNamedObjects(std::shared_ptr<NamedObjectRegistry> registry);
  ~FakeNamedObjects() override;

  MappingResult CreateMapping(const std::string& name, std::size_t size) override;
  bool ReadMapping(MappingRef mapping, std::size_t offset, void* out, std::size_t length) override;
  bool WriteMapping(MappingRef mapping, std::size_t offset, const void* data, std::size_t length) override;
  void CloseMapping(MappingRef mapping) override;
  bool MutexExists(const std::string& name) override;
  MutexRef CreateOwnedMutex(const std::string& name) override;
  bool IsWindow(WindowRef window) override;
  void BringToFront(WindowRef window) override;

  // Names of the sections this process holds open.
  std::vector<std::string> HeldSections();

 private:
  NamedObjectRegistry::Section* SectionOf(MappingRef mapping, std::size_t offset, std::size_t length);
  std::shared_ptr<NamedObjectRegistry> registry_;
  std::map<MappingRef, std::string> held_;
  std::set<std::string> ownedMutexes_;
  MappingRef nextRef_ = 1;
};

}  // namespace hlx::platform::fake
