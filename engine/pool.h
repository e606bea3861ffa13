// The shared pool of worker threads for jobs that split into independent pieces
// (a bifurcation sweep's columns, a search's candidates, a map's pixels). The
// threads live as long as the program: starting threads is slow here, and one
// run of tarvol-cli may hand the pool many jobs.
#pragma once

#include <functional>
#include <thread>

// Runs job(worker) for worker 0..workers-1 at once and returns when all have
// returned, calling poll (if any) on the calling thread at once and about every
// 50 ms meanwhile. When the system gives fewer threads than asked for (a process
// or container limit), the job runs on those it gave, worker numbers 0 up; with
// none at all, on the calling thread as worker 0, polled only at its start. A job
// must therefore not count on its workers all running at once. One caller at a
// time, and never from inside a job.
void RunOnPool(unsigned workers, const std::function<void(unsigned worker)>& job,
               const std::function<void()>& poll = {});

// The workers a job should use: `threads`, or one per core when it is 0.
unsigned PoolThreads(unsigned threads);

// For tests: called before the pool starts its thread number `index`; a
// std::system_error it throws stands for the system refusing that thread.
void SetPoolThreadStartHook(std::function<void(unsigned index)> hook);

// Starts worker thread number `index` of a job that keeps threads of its own,
// through the same hook. Throws std::system_error when the system (or the hook)
// refuses it.
std::thread StartWorkerThread(unsigned index, std::function<void()> body);
