#pragma once
// The I/O port bus: devices claim port ranges; a read of a port nobody claims
// floats high (0xFF) and a write to one goes nowhere, as on the ISA bus.
#include <cstdint>
#include <vector>

namespace pc {

class PortDevice {
 public:
  virtual ~PortDevice() = default;
  virtual uint8_t In(uint16_t port) = 0;
  virtual void Out(uint16_t port, uint8_t value) = 0;
};

class IoBus {
 public:
  void Attach(uint16_t first, uint16_t last, PortDevice* device);
  void Detach(PortDevice* device);
  uint8_t In(uint16_t port);
  void Out(uint16_t port, uint8_t value);

 private:
  struct Range {
    uint16_t first, last;
    PortDevice* device;
  };
  PortDevice* Find(uint16_t port) const;
  std::vector<Range> ranges_;
};

}  // namespace pc
