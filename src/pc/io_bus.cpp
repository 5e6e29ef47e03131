/*
 * Routes port reads and writes to the device whose claim covers the port. Each claim carries a
 * number, and a PortClaim uses it to take exactly its own range off the bus.
 */
#include "pc/io_bus.h"

#include <algorithm>
#include <utility>

namespace pc {

// The source loses its bus pointer, so only one object releases the claim.
PortClaim::PortClaim(PortClaim&& other) noexcept
    : bus_(std::exchange(other.bus_, nullptr)), id_(other.id_) {}

PortClaim& PortClaim::operator=(PortClaim&& other) noexcept {
  if (this != &other) {
    // The range held so far must go first, or its number would be lost and the range would stay on
    // the bus.
    Release();
    bus_ = std::exchange(other.bus_, nullptr);
    id_ = other.id_;
  }
  return *this;
}

void PortClaim::Release() {
  if (bus_ != nullptr) std::exchange(bus_, nullptr)->Release(id_);
}

PortClaim IoBus::Claim(uint16_t first, uint16_t last, PortDevice& device) {
  const uint64_t claim = next_claim_++;
  ranges_.push_back({first, last, &device, claim});
  return PortClaim(this, claim);
}

void IoBus::Release(uint64_t claim) {
  std::erase_if(ranges_, [claim](const Range& r) { return r.claim == claim; });
}

PortDevice* IoBus::Find(uint16_t port) const {
  // Searched from the back because new claims are appended there.
  const auto newest_first = std::find_if(ranges_.rbegin(), ranges_.rend(), [port](const Range& r) {
    return port >= r.first && port <= r.last;
  });
  return newest_first != ranges_.rend() ? newest_first->device : nullptr;
}

uint8_t IoBus::In(uint16_t port) {
  PortDevice* d = Find(port);
  return d != nullptr ? d->In(port) : 0xFF;
}

void IoBus::Out(uint16_t port, uint8_t value) {
  if (PortDevice* d = Find(port)) d->Out(port, value);
}

}  // namespace pc
