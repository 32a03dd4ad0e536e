// Runs independent pieces of work, numbered 0 to count - 1, on up to `threads` threads.
#pragma once

#include <cstddef>
#include <functional>

// `work` is called once for every number, from whichever thread takes it next; it must not
// throw. When the system refuses further threads the ones already running do all the work,
// the calling thread among them. `betweenItems`, when given, is called on the calling thread
// after each number that it has worked on: for work that must stay on one thread while the
// others go on, such as writing finished results in order. It must not throw either.
void runOnThreads(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& work,
                  const std::function<void()>& betweenItems = {});
