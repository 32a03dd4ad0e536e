// Unfinished output files removed when calstool is interrupted. SIGINT, SIGTERM, SIGHUP,
// SIGPIPE and SIGXFSZ sent to the program are taken by one watching thread (never by a handler
// amid other code), which removes every unfinished file of the output writer and then ends the
// program by the same signal. A SIGPIPE or SIGXFSZ that a write itself raises stays blocked in
// the writing thread, so that the write fails (EPIPE, EFBIG) and the output is discarded like
// any other failed one.
#pragma once

// Blocks the signals in the calling thread, and so in every thread it starts later, and starts
// the watcher. Call once, before any other thread starts.
void watchInterrupts();
