#pragma once
// Whether our test framework is part of the running program. Test binaries define the marker symbol
// zerlTestFrameworkMarker (see tests/Support); the shipped executables do not, so the answer needs
// no environment variable and cannot be switched on from outside.

namespace TestFramework {

bool isLoaded();

}  // namespace TestFramework
