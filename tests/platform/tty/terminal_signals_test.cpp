#include "platform/tty/terminal_signals.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>

namespace torvik::platform::tty {
namespace {

// Lets the held-back signals in, one wait at a time, until `done` or a second has passed.
template <typename Done>
SignalNotes waitForNotes(SignalGuard& guard, Done done) {
  SignalNotes all;
  for (int attempt = 0; attempt < 10 && !done(all); ++attempt) {
    const timespec tenth{0, 100'000'000};
    ::ppoll(nullptr, 0, &tenth, &guard.waitMask());
    const SignalNotes notes = guard.takeNotes();
    if (notes.ending != 0) all.ending = notes.ending;
    all.stop = all.stop || notes.stop;
    all.continued = all.continued || notes.continued;
    all.resized = all.resized || notes.resized;
  }
  return all;
}

bool blocked(int number) {
  sigset_t mask;
  ::sigprocmask(SIG_SETMASK, nullptr, &mask);
  return sigismember(&mask, number) == 1;
}

// A signal that ends the editor is only noted, and only while the main flow waits; once it
// has been taken the guard stays on to the end, so that a second one cannot cut the end
// short. In a child process, which keeps that guard.
TEST(SignalGuardDeathTest, NotesAnEndingSignalOnlyInTheWait) {
  EXPECT_EXIT(
      {
        SignalGuard guard;
        guard.install(TerminalRescue{});
        ::kill(::getpid(), SIGUSR1);
        if (guard.takeNotes().ending != 0) std::_Exit(2);  // it must wait for the wait
        if (waitForNotes(guard, [](const SignalNotes& n) { return n.ending != 0; }).ending !=
            SIGUSR1) {
          std::_Exit(3);
        }
        ::kill(::getpid(), SIGTERM);  // would end this child if `remove` let it in
        guard.remove();
        if (!blocked(SIGTERM)) std::_Exit(4);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

// A terminal that has gone, before any SIGHUP: the SIGHUP that a shell passes on afterwards
// must not end the editor while it still rescues the edits.
TEST(SignalGuardDeathTest, KeptToTheEndHoldsALaterSignal) {
  EXPECT_EXIT(
      {
        SignalGuard guard;
        guard.install(TerminalRescue{});
        guard.keepToTheEnd();
        guard.remove();
        ::kill(::getpid(), SIGHUP);  // would end this child if `remove` let it in
        if (!blocked(SIGHUP)) std::_Exit(4);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

// Once the run is over, a kept guard neither holds on to the signals nor lets in the ones it
// held: the SIGHUP of a terminal that has gone, answered by the run, is dropped, and a later
// SIGTERM ends the process during its exit.
TEST(SignalGuardDeathTest, KeptToTheEndLetsGoWhenTheRunIsOver) {
  EXPECT_EXIT(
      {
        {
          SignalGuard guard;
          guard.install(TerminalRescue{});
          guard.keepToTheEnd();
          guard.remove();
          ::kill(::getpid(), SIGHUP);
        }
        ::kill(::getpid(), SIGTERM);
        std::_Exit(0);  // with SIGTERM still held
      },
      ::testing::KilledBySignal(SIGTERM), "");
}

TEST(SignalGuard, NotesStopContinueAndResize) {
  SignalGuard guard;
  guard.install(TerminalRescue{});
  ::kill(::getpid(), SIGTSTP);  // noted, so it does not stop the test
  ::kill(::getpid(), SIGWINCH);
  const SignalNotes stop =
      waitForNotes(guard, [](const SignalNotes& n) { return n.stop && n.resized; });
  EXPECT_TRUE(stop.stop);
  EXPECT_TRUE(stop.resized);
  EXPECT_FALSE(stop.continued);
  // Sent while a stop is still held back, SIGCONT would discard it; hence one at a time.
  ::kill(::getpid(), SIGCONT);
  const SignalNotes continued =
      waitForNotes(guard, [](const SignalNotes& n) { return n.continued; });
  EXPECT_TRUE(continued.continued);
  EXPECT_FALSE(continued.stop || continued.resized);
  EXPECT_EQ(stop.ending + continued.ending, 0);
}

TEST(SignalGuard, RemovePutsBackTheHandlersAndTheMask) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction before {};
  ::sigaction(SIGUSR2, &ignore, &before);
  {
    SignalGuard guard;
    guard.install(TerminalRescue{});
    EXPECT_TRUE(blocked(SIGUSR2));
    EXPECT_TRUE(blocked(SIGHUP));
    EXPECT_FALSE(blocked(SIGSEGV));
  }
  EXPECT_FALSE(blocked(SIGUSR2));
  EXPECT_FALSE(blocked(SIGHUP));
  struct sigaction now {};
  ::sigaction(SIGUSR2, &before, &now);
  EXPECT_EQ(now.sa_handler, SIG_IGN);
}

}  // namespace
}  // namespace torvik::platform::tty
