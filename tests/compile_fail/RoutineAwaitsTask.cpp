// expect-error: an engine::Routine cannot co_await
// A routine that awaits a task would be stepped by the frame loop while it still waits.
// Built once as is (it must fail with the message above) and once with
// ZELK_COMPILE_FAIL_CONTROL (it must build: nothing else in this file is wrong).
#include "async/Task.h"
#include "platform/engine/loop/Routine.h"

async::Task<int> Work() {
    co_return 1;
}

engine::Routine AwaitsTask(int* out) {
#ifndef ZELK_COMPILE_FAIL_CONTROL
    *out = co_await Work();
#endif
    co_yield engine::NextFrame();
}
