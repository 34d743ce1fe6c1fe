/*
 * Turns the first of four signals into an exception. The handler stores its number in one
 * process-wide atomic, which ThrowIfCancelled, called from ordinary code, throws as Cancelled. The
 * number outlives the CancelOnSignals object until another is constructed.
 */
#include "print/cancel.h"

#include <atomic>

namespace cmht::print {
namespace {

constexpr int kSignals[4] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

// Written by the handler, read by every thread of the job: a lock-free
// atomic is safe in both places.
std::atomic<int> pending{0};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void NoteSignal(int signal) {
  int none = 0;
  // Succeeds only while pending is 0, so a SIGTERM after SIGINT leaves SIGINT noted.
  pending.compare_exchange_strong(none, signal);
}

}  // namespace

CancelOnSignals::CancelOnSignals() {
  // Cleared before the handlers go in; done afterwards, it could erase a signal just noted.
  pending = 0;
  struct sigaction note {};
  note.sa_handler = NoteSignal;
  sigemptyset(&note.sa_mask);
  for (int i = 0; i < 4; ++i) sigaction(kSignals[i], &note, &previous_[i]);
}

CancelOnSignals::~CancelOnSignals() {
  for (int i = 0; i < 4; ++i) sigaction(kSignals[i], &previous_[i], nullptr);
}

int CancelSignal() { return pending.load(); }

std::string SignalName(int signal) {
  switch (signal) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    case SIGPIPE:
      return "SIGPIPE";
    default:
      return "signal " + std::to_string(signal);
  }
}

Cancelled::Cancelled(int signal)
    : PrintError("cancelled by " + SignalName(signal)), signal_(signal) {}

void ThrowIfCancelled() {
  if (const int s = CancelSignal()) throw Cancelled(s);
}

}  // namespace cmht::print
