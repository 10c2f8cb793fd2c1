// The phone tests' network: the test process moves into a network namespace of its own, whose only
// interfaces are loopback and one end of a veth pair with a fixed test address; the other end, with
// the phone's address, lies in a second namespace held by a child process, where the phone's pusher
// (the ffmpeg tool) runs. Nothing else is reachable, so the server's "local network address" is the
// test address and no push ever leaves the machine.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

constexpr char kTestAddress[] = "10.231.0.1";   // this process's side: the phone server's address
constexpr char kPhoneAddress[] = "10.231.0.2";  // the phone's side

// Call first in main, before any thread starts. False, with the failing step on stderr, when the
// namespaces could not be set up.
bool EnterPhoneNetwork();
// Runs a program and waits for it; its exit code, or -1.
int RunProgram(const std::vector<std::string>& args);
// A socket listens at address:port, as the kernel's table shows it: a probe connection would count
// as a publisher to the server and close its listening socket for a while.
bool Listens(const char* address, int port);

// A phone pushing the ffmpeg tool's test stream (a picture of one colour and a tone) to the server,
// from the phone's namespace, or from this process's namespace for a phone on USB (loopback).
class PhonePusher {
 public:
  enum class Kind { kStream, kGarbage };
  PhonePusher(const std::string& address, int port, const std::string& colour, bool fromPhoneSide = true,
              Kind kind = Kind::kStream);
  ~PhonePusher();
  PhonePusher(const PhonePusher&) = delete;
  PhonePusher& operator=(const PhonePusher&) = delete;

  bool Started() const { return pid_ > 0; }
  // Holds the pusher where it is (a phone that stops sending), or ends it (a phone that leaves).
  void Pause();
  void End();
  // True once the pusher has ended by itself (the server hung up or the stream ran out).
  bool Ended();

 private:
  pid_t pid_ = 0;
};
