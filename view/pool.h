// The shared pool of worker threads for jobs that split into independent pieces
// (a bifurcation sweep's columns, a search's candidates, a map's pixels). The
// threads live as long as the program: starting threads is slow here, and one
// run of tarvol-cli may hand the pool many jobs.
#pragma once

#include <functional>

// Runs job(worker) for worker 0..workers-1 at once and returns when all have
// returned, calling poll (if any) on the calling thread at once and about every
// 50 ms meanwhile. One caller at a time, and never from inside a job. When the
// system refuses threads (a process or container limit) fewer workers run, down
// to the calling thread alone (polled only at its start): a job takes its pieces
// from a shared counter, never by its worker's number.
void RunOnPool(unsigned workers, const std::function<void(unsigned worker)>& job,
               const std::function<void()>& poll = {});

// The workers a job should use: `threads`, or one per core when it is 0.
unsigned PoolThreads(unsigned threads);

// For tests: called before the pool starts its thread number `index`; a
// std::system_error it throws stands for the system refusing that thread.
void SetPoolThreadStartHook(std::function<void(unsigned index)> hook);
