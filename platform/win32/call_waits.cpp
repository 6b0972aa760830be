// SPDX-License-Identifier: GPL-3.0-or-later
// While a platform call of the window system's thread waits (a refresh of a
// slow or big computer): the windows are painted and the desktop's questions
// (the liveness ping among them) answered, and the user's input, the close
// box and the focus changes that input brings are held, to be delivered in
// their order once the call has returned. The program's call stays
// synchronous: none of its handlers runs meanwhile but painting.

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QThread>
#include <memory>
#include <utility>
#include <vector>

#include "platform/base/platform_calls.h"
#include "platform/win32/window_internal.h"

namespace tolvane::win32 {
namespace {

bool g_waiting = false;

bool IsHeld(const QEvent* event) {
  if (event->isInputEvent()) return true;
  switch (event->type()) {
    case QEvent::Close:
    case QEvent::FocusIn:
    case QEvent::FocusOut:
    case QEvent::ContextMenu:
      return true;
    default:
      return false;
  }
}

// Installed last, so that it sees the events before the input bridge does.
class Holder : public QObject {
 public:
  bool eventFilter(QObject* object, QEvent* event) override {
    if (!IsHeld(event)) return false;
    held.emplace_back(QPointer<QObject>(object), std::unique_ptr<QEvent>(event->clone()));
    return true;
  }
  std::vector<std::pair<QPointer<QObject>, std::unique_ptr<QEvent>>> held;
};

void KeepAlive(const std::function<bool()>& done) {
  auto* app = QApplication::instance();
  if (app == nullptr) return;
  Holder holder;
  app->installEventFilter(&holder);
  g_waiting = true;
  // Input the window system still has queued stays there; what reaches the
  // application anyway is held by the filter.
  while (!done())
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents |
                                    QEventLoop::WaitForMoreEvents);
  g_waiting = false;
  app->removeEventFilter(&holder);
  for (auto& [receiver, event] : holder.held)
    if (receiver) QCoreApplication::postEvent(receiver.data(), event.release());
  DeliverHeldPosts();
}

}  // namespace

bool IsWaitingForCall() { return g_waiting; }

void InstallCallKeeper() {
  calls::Keeper keeper;
  keeper.onItsThread = [] {
    auto* app = QCoreApplication::instance();
    return app != nullptr && QThread::currentThread() == app->thread();
  };
  keeper.keepAlive = KeepAlive;
  keeper.wake = [] {
    if (auto* app = QCoreApplication::instance())
      if (auto* dispatcher = QAbstractEventDispatcher::instance(app->thread()))
        dispatcher->wakeUp();
  };
  calls::SetKeeper(std::move(keeper));
}

void RemoveCallKeeper() { calls::SetKeeper({}); }

}  // namespace tolvane::win32
