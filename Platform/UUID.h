#pragma once
// Random (version 4) UUIDs from the kernel's cryptographic random source.

#include <array>
#include <cstdint>
#include <string>

namespace UUID {

std::array<std::uint8_t, 16> random();

// Upper-case canonical text, "E621E1F8-C36C-495A-93FC-0C247A3E6E5F".
std::string randomString();

}  // namespace UUID
