// Runs independent pieces of work, numbered 0 to count - 1, on up to `threads` threads.
#pragma once

#include <cstddef>
#include <functional>

// Asks runOnThreads to choose: one thread for every minimumItemsPerThread items, up to one per
// core. Starting a thread costs about as much as decoding a few small tiles, so a letter page
// of 35 tiles spread over every core of a large machine took several times longer than on one
// thread, and longer still on a busy one.
constexpr unsigned threadsByWork = 0;
constexpr std::size_t minimumItemsPerThread = 32;

// The threads that runOnThreads uses for `count` items when asked for `threads`.
unsigned threadsForItems(std::size_t count, unsigned threads);

// `work` is called once for every number, from whichever thread takes it next; it must not
// throw. When the system refuses further threads the ones already running do all the work,
// the calling thread among them. `betweenItems`, when given, is called on the calling thread
// after each number that it has worked on: for work that must stay on one thread while the
// others go on, such as writing finished results in order. It must not throw either.
void runOnThreads(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& work,
                  const std::function<void()>& betweenItems = {});
