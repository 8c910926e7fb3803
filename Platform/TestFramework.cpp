#include "Platform/TestFramework.h"

// Left undefined (address zero) unless a test binary links a definition in.
extern "C" void zerlTestFrameworkMarker() __attribute__((weak));

namespace TestFramework {

bool isLoaded() { return zerlTestFrameworkMarker != nullptr; }

}  // namespace TestFramework
