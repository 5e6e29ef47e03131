#include "pc/io_bus.h"

#include <algorithm>

namespace pc {

void IoBus::Attach(uint16_t first, uint16_t last, PortDevice* device) {
  ranges_.push_back({first, last, device});
}

void IoBus::Detach(PortDevice* device) {
  std::erase_if(ranges_, [device](const Range& r) { return r.device == device; });
}

PortDevice* IoBus::Find(uint16_t port) const {
  for (const Range& r : ranges_) {
    if (port >= r.first && port <= r.last) return r.device;
  }
  return nullptr;
}

uint8_t IoBus::In(uint16_t port) {
  PortDevice* d = Find(port);
  return d != nullptr ? d->In(port) : 0xFF;
}

void IoBus::Out(uint16_t port, uint8_t value) {
  if (PortDevice* d = Find(port)) d->Out(port, value);
}

}  // namespace pc
