// The frame loop: the engine's main-thread driver. One frame (`Step`) advances time,
// runs work posted to the main dispatcher, runs the registered pumps (web requests and
// other polled services), advances scene loads, starts and updates components, steps
// routines, draws the UI with the installed renderer, then frees what was destroyed
// during the frame. `Run` repeats frames at the target frame rate until `Quit`, then
// ends the application (`Shutdown`); between frames it runs the work that other threads
// post to the main dispatcher as it arrives, and starts the components that work created.
//
//   engine::FrameLoop::Bind();                        // this thread is the main thread
//   int pump = engine::FrameLoop::AddPump([] { web.Poll(); });
//   engine::FrameLoop::Run();
//
// Thread affinity: main thread only, except `MainDispatcher().Post`, `IsMainThread` and
// `Quit`, which may be called from any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

#include "async/Dispatcher.h"
#include "platform/engine/loop/Routine.h"

namespace engine {

class Component;

class FrameLoop {
public:
    /// Makes the calling thread the main thread: installs the main dispatcher as its
    /// current dispatcher and routes unobserved task errors to the engine's exception
    /// log. Called again, it moves the binding to the calling thread.
    static void Bind();
    /// True on the thread bound by the last `Bind`. Safe from any thread.
    static bool IsMainThread();
    /// Work posted here runs on the main thread, in posting order, outside any frame's
    /// updates: at the start of the next frame (`Step`), or, while `Run` waits between
    /// frames, as soon as it is queued. Work posted during a frame by posted work waits at
    /// least until that frame is over; work posted by work running between frames waits for
    /// the next frame's start. An item that throws is written to the exception log and the
    /// next item runs. It lives as long as the process.
    static async::Dispatcher& MainDispatcher();

    /// One frame with the real time elapsed since the previous one.
    static void Step();
    /// One frame with a given unscaled delta in seconds (tests, fixed-step tools).
    static void Step(float unscaledDeltaSeconds);
    /// Frames until `Quit` (or `maxFrames` frames when it is not negative), paced to the
    /// target frame rate, running posted work between them as it arrives; then `Shutdown`.
    /// Returns the number of frames run.
    static int64_t Run(int64_t maxFrames = -1);
    /// Asks `Run` to stop after the current frame. Safe from any thread.
    static void Quit();
    /// True once `Quit` was called (until `Reset`). Safe from any thread.
    static bool QuitRequested();

    /// Frames per second that `Run` aims at; 0 or less runs unpaced.
    static void SetTargetFrameRate(int fps);
    /// The frames per second `Run` aims at; 0 or less: unpaced.
    static int TargetFrameRate();

    /// Registers a callback run once per frame after posted work; returns its id.
    static int AddPump(std::function<void()> pump);
    /// Unregisters the pump with that id; an unknown id does nothing.
    static void RemovePump(int id);

    /// Application end: runs the work still posted to the main dispatcher, then destroys
    /// every object and routine and frees them, so no suspended task is left waiting on a
    /// frame that never comes. Repeats while that causes more work (posted work, routines
    /// started by a destroyed one); after 100 rounds it drops what is left unrun and says
    /// so on the error log.
    static void Shutdown();
    /// Shutdown, then time, frame count, pumps, target frame rate and quit flag back to
    /// their start values: a fresh engine for the next test.
    static void Reset();

private:
    friend class Component;
    friend class GameObject;
    friend class SceneManager;
    static void Register(Component* component);
    static RoutineHandle StartRoutine(Component* host, Routine routine);
    static void StopRoutine(Component* host, RoutineHandle handle);
    static void StopAllRoutines(Component* host);
    static void Bury(std::unique_ptr<class Object> object);
    static void UpdateComponents();
    /// Starts the components that were added before the call and have not started, as the
    /// next frame's update would first; their `Update` waits for that frame.
    static void StartComponents();
    /// The main thread between two frames, until `nextFrame` (see FrameLoop.cpp).
    static void IdleUntil(std::chrono::steady_clock::time_point nextFrame);
    static void StepRoutines();
    static void FreeDestroyed();
};

}  // namespace engine
