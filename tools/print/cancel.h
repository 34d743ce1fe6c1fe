// Ending a print cleanly on SIGINT, SIGTERM, SIGHUP and SIGPIPE. While a
// CancelOnSignals object lives, those signals only note which one arrived
// (a write to a closed pipe then fails with EPIPE instead of killing the
// process); the page loops look at CancelSignal() between rows and stop,
// and each unfinished page removes what it wrote.
#ifndef CMHT_TOOLS_PRINT_CANCEL_H
#define CMHT_TOOLS_PRINT_CANCEL_H

#include <csignal>
#include <string>

#include "print/row_source.h"

namespace cmht::print {

class CancelOnSignals {
 public:
  CancelOnSignals();   // installs the handlers; no signal noted yet
  ~CancelOnSignals();  // puts the previous handlers back
  CancelOnSignals(const CancelOnSignals&) = delete;
  CancelOnSignals& operator=(const CancelOnSignals&) = delete;

 private:
  struct sigaction previous_[4];
};

// The first of the signals that arrived while handlers were installed, 0
// when none did.
int CancelSignal();

// "SIGINT", "SIGTERM", ... for the signals above.
std::string SignalName(int signal);

// What a page loop throws once a signal has arrived.
class Cancelled : public PrintError {
 public:
  explicit Cancelled(int signal);
  int signal() const { return signal_; }

 private:
  int signal_;
};

// Throws Cancelled when a signal has arrived.
void ThrowIfCancelled();

}  // namespace cmht::print

#endif  // CMHT_TOOLS_PRINT_CANCEL_H
