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

class IoBus;

// A device's hold on a range of ports. The ports are let go when the claim
// goes (with the device that keeps it), so a device that is taken out leaves
// its ports floating. A claim must not outlive its bus.
class PortClaim {
 public:
  PortClaim() = default;
  PortClaim(PortClaim&& other) noexcept;
  PortClaim& operator=(PortClaim&& other) noexcept;
  PortClaim(const PortClaim&) = delete;
  PortClaim& operator=(const PortClaim&) = delete;
  ~PortClaim() { Release(); }

  void Release();
  bool Held() const { return bus_ != nullptr; }

 private:
  friend class IoBus;
  PortClaim(IoBus* bus, uint64_t id) : bus_(bus), id_(id) {}

  IoBus* bus_ = nullptr;
  uint64_t id_ = 0;
};

class IoBus {
 public:
  IoBus() = default;
  IoBus(const IoBus&) = delete;
  IoBus& operator=(const IoBus&) = delete;

  // Where claims overlap, the newest answers: a test's tap sits in front of
  // a device, and the device answers again once the tap's claim goes.
  [[nodiscard]] PortClaim Claim(uint16_t first, uint16_t last, PortDevice& device);
  uint8_t In(uint16_t port);
  void Out(uint16_t port, uint8_t value);

 private:
  friend class PortClaim;
  struct Range {
    uint16_t first, last;
    PortDevice* device;
    uint64_t claim;
  };
  PortDevice* Find(uint16_t port) const;
  void Release(uint64_t claim);

  std::vector<Range> ranges_;  // oldest first
  uint64_t next_claim_ = 1;
};

}  // namespace pc
