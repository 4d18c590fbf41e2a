#pragma once
// Work that follows a command's answer instead of delaying it.
//
// While the dispatcher runs a command on a thread, after_answer queues
// `work`; the dispatcher runs the queue on that same thread right after the
// command's answer has been handed to its responder, in the order queued.
// An exception thrown by one piece is dropped and the next still runs; the
// answer is never changed by it. Called outside a command that the
// dispatcher runs (a use case called directly), `work` runs at once.
//
// Any thread; the queue belongs to the calling thread.

#include <functional>

namespace tallowen::cmd {

void after_answer(std::function<void()> work);

}  // namespace tallowen::cmd
