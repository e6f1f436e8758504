/*
 * Keeps named shared sections and mutexes for one simulated process, in a registry that all
 * processes share. A section stays in the registry while any process holds it, and its holders
 * field counts those processes. Each process records its own open mappings in held_, under
 * reference numbers it hands out, and records the mutexes it created in ownedMutexes_. Every
 * access to registry state takes the registry's mutex, so processes on separate threads see one
 * set of objects. Destroying a process drops its holds and its mutexes.
 */
#include "platform/fake/fake_named_objects.h"

#include <cstring>

namespace hlx::platform::fake {

FakeNamedObjects::FakeNamedObjects(std::shared_ptr<NamedObjectRegistry> registry) : registry_(std::move(registry)) {}

FakeNamedObjects::~FakeNamedObjects() {
  // Each held mapping drops one holder, and the section is removed when the last process lets go.
  for (const auto& [ref, name] : held_) {
    (void)ref;
    std::lock_guard lock(registry_->mutex);
    if (--registry_->sections[name].holders == 0) registry_->sections.erase(name);
  }
  std::lock_guard lock(registry_->mutex);
  for (const auto& name : ownedMutexes_) registry_->mutexes.erase(name);
}

MappingResult FakeNamedObjects::CreateMapping(const std::string& name, std::size_t size) {
  std::lock_guard lock(registry_->mutex);
  if (registry_->failCreate) return {};
  const bool exists = registry_->sections.count(name) != 0;
  auto& section = registry_->sections[name];
  // A section that already exists keeps its first size and bytes: CreateMapping("x", 64) after
  // CreateMapping("x", 16) still sees 16 bytes.
  if (!exists) section.bytes.assign(size, 0);
  ++section.holders;
  const MappingRef ref = nextRef_++;
  held_[ref] = name;
  return {exists ? MappingOutcome::AlreadyExists : MappingOutcome::Created, ref};
}

// The caller holds the registry mutex. The result is null for an unknown reference, when failViews
// is set, or when the range runs past the section's end, such as offset 8 with length 16 on 16
// bytes.
NamedObjectRegistry::Section* FakeNamedObjects::SectionOf(MappingRef mapping, std::size_t offset, std::size_t length) {
  const auto held = held_.find(mapping);
  if (held == held_.end() || registry_->failViews) return nullptr;
  auto& section = registry_->sections.at(held->second);
  return offset + length <= section.bytes.size() ? &section : nullptr;
}

bool FakeNamedObjects::ReadMapping(MappingRef mapping, std::size_t offset, void* out, std::size_t length) {
  std::lock_guard lock(registry_->mutex);
  auto* section = SectionOf(mapping, offset, length);
  if (!section) return false;
  std::memcpy(out, section->bytes.data() + offset, length);
  return true;
}

bool FakeNamedObjects::WriteMapping(MappingRef mapping, std::size_t offset, const void* data, std::size_t length) {
  std::lock_guard lock(registry_->mutex);
  auto* section = SectionOf(mapping, offset, length);
  if (!section) return false;
  std::memcpy(section->bytes.data() + offset, data, length);
  return true;
}

void FakeNamedObjects::CloseMapping(MappingRef mapping) {
  const auto held = held_.find(mapping);
  if (held == held_.end()) return;
  std::lock_guard lock(registry_->mutex);
  if (--registry_->sections[held->second].holders == 0) registry_->sections.erase(held->second);
  held_.erase(held);
}

bool FakeNamedObjects::MutexExists(const std::string& name) {
  std::lock_guard lock(registry_->mutex);
  return registry_->mutexes.count(name) != 0;
}

MutexRef FakeNamedObjects::CreateOwnedMutex(const std::string& name) {
  std::lock_guard lock(registry_->mutex);
  if (registry_->loseMutexRace) registry_->mutexes.insert(name);
  // With loseMutexRace set, the name is already taken, so this insert fails and the caller gets
  // NO_MUTEX as if another copy had won.
  if (!registry_->mutexes.insert(name).second) return NO_MUTEX;
  ownedMutexes_.insert(name);
  // The reference is the number of mutexes this process has created so far, so the first is 1.
  return static_cast<MutexRef>(ownedMutexes_.size());
}

bool FakeNamedObjects::IsWindow(WindowRef window) {
  std::lock_guard lock(registry_->mutex);
  return registry_->windows.count(window) != 0;
}

void FakeNamedObjects::BringToFront(WindowRef window) {
  std::lock_guard lock(registry_->mutex);
  registry_->broughtForward.push_back(window);
}

std::vector<std::string> FakeNamedObjects::HeldSections() {
  std::vector<std::string> names;
  for (const auto& [ref, name] : held_) {
    (void)ref;
    names.push_back(name);
  }
  return names;
}

}  // namespace hlx::platform::fake
