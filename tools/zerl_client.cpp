// A framing client for the bridge: starts it the way a browser does, sends each line of standard
// input as one message, and prints each reply on its own line. For trying messages by hand while
// working on the extension:
//
//   printf '%s\n' '{"type":"hello","id":"1"}' | zerl_client /Applications/Zerl.app/Contents/MacOS/zerl_bridge
//
// With --echo, each request is printed too ("> request", then "< reply"). Lines are sent as they
// are, so malformed JSON can be tried as well. Exits 1 when the bridge cannot be started or ends
// before answering.

#include "Platform/ChildProcess.h"
#include "ZerlBridgeKit/NativeMessageFraming.h"

#include <cstdint>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
  bool echo = false;
  int first = 1;
  if (argc > 1 && std::string(argv[1]) == "--echo") {
    echo = true;
    first = 2;
  }
  if (argc <= first) {
    std::cerr << "usage: zerl_client [--echo] <bridge executable> [arguments...]\n";
    return 2;
  }
  std::vector<std::string> arguments(argv + first, argv + argc);
  auto bridge = ChildProcess::start(arguments.front(), arguments);
  if (!bridge) {
    std::cerr << "zerl_client: cannot start " << arguments.front() << ": " << bridge.error().message() << "\n";
    return 1;
  }

  std::string line;
  while (std::getline(std::cin, line)) {
    if (echo) std::cout << "> " << line << "\n";
    std::string prefix(4, '\0');
    for (int b = 0; b < 4; ++b) prefix[b] = static_cast<char>((line.size() >> (8 * b)) & 0xFF);
    if (bridge->write(prefix + line)) break;
    auto length = bridge->read(4);
    if (!length) break;
    std::uint32_t n = 0;
    for (int b = 3; b >= 0; --b) n = n << 8 | static_cast<unsigned char>((*length)[b]);
    auto reply = bridge->read(n);
    if (!reply) break;
    std::cout << (echo ? "< " : "") << *reply << "\n" << std::flush;
  }
  bool answeredAll = std::cin.eof();
  bridge->closeInput();
  int status = bridge->wait();
  if (!answeredAll) std::cerr << "zerl_client: the bridge ended without answering (exit status " << status << ")\n";
  return answeredAll ? 0 : 1;
}
