// Linked into every test binary (and into nothing else), this definition is what makes
// TestFramework::isLoaded, and so TestProcess::isActive, true in our tests without any environment
// variable.
extern "C" void zerlTestFrameworkMarker() {}
