/*
 * Turns the end signals into readable input for the event loop. HoldEndSignals blocks them, so
 * they stay pending until the notifier's handler reads them, keeps the first one's number and
 * rejects the visible dialogs.
 */
#include "tools/tracecard/LauncherSignals.h"

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QSocketNotifier>

namespace {

int g_EndSignal = 0;

sigset_t EndSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGHUP);
  return set;
}

}  // namespace

void HoldEndSignals() {
  sigset_t set = EndSignals();
  sigprocmask(SIG_BLOCK, &set, nullptr);
}

void WatchEndSignals(QObject* parent) {
  sigset_t set = EndSignals();
  int fd = signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
  if (fd < 0) {
    // Without a watcher the signals act as usual again.
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    return;
  }
  auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, parent);
  QObject::connect(notifier, &QSocketNotifier::activated, notifier, [fd] {
    // One wake-up may stand for several signals. The descriptor does not block, so the loop ends
    // once none is pending.
    signalfd_siginfo info;
    while (read(fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info))
      if (!g_EndSignal) g_EndSignal = static_cast<int>(info.ssi_signo);
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* dialog = qobject_cast<QDialog*>(w); dialog && dialog->isVisible()) dialog->reject();
  });
  // The notifier does not own the descriptor, so it is closed when the notifier goes.
  QObject::connect(notifier, &QObject::destroyed, [fd] { close(fd); });
}

int EndSignal() { return g_EndSignal; }
