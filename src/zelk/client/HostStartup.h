// The one call a host application makes to bring the framework up: it keeps the engine
// log's records until the log file opens, configures the application (folders), reads the
// build settings shipped with the built-in files, binds the frame loop to the calling
// thread, runs the start-up hooks of every framework library (InitializeOnLoad::RunAll:
// project configuration, log sink, ...), starts the framework engine, logs the project
// ("project: <product>, channel <channel>, version <version>") and creates the core
// modules in the launch order (log service, main-thread tasks, event bus, schedule, delay
// and retry services). Then the host drives frames.
//
//   int main(int argc, char** argv) {
//       zelk::client::HostStartup::Start(zelk::client::HostStartup::FromCommandLine(argc, argv));
//       // ... create the launch, then:
//       engine::FrameLoop::Run();
//   }
//
// Errors: missing or malformed build settings are logged as an engine error and start-up
// goes on (the features that need a setting fail, not the start); a failing start-up hook
// is logged by InitializeOnLoad; other errors (a module's creation) leave Start.
//
// Thread affinity: call once, on the thread that will run the frame loop (the main thread).
#pragma once

#include "platform/engine/app/Application.h"

namespace zelk::client {

class HostStartup {
public:
    /// What Start needs to know.
    struct Options {
        /// The application's folders and facts; empty paths take the engine's defaults.
        engine::ApplicationSettings Application;
        /// Debug run: the engine shows its debug overlays (see EngineStartup).
        bool Debug = false;
        /// Frames per second the frame loop aims at.
        int TargetFrameRate = 60;
    };

    /// Options from a command line: "--data-path DIR" sets the data folder; other
    /// arguments are left to the host.
    static Options FromCommandLine(int argc, char** argv);
    /// Runs the whole start-up described above.
    static void Start(const Options& options);
    /// Creates the core modules (part of Start; exposed for hosts that create their own
    /// engine set-up).
    static void CreateCoreModules();
};

}  // namespace zelk::client
