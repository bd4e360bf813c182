// The engine's side of the window renderer: finding and loading the window module, whose
// entry opens the window. Nothing here touches SDL.
#include "platform/engine/render/WindowRenderer.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/engine/app/Debug.h"

#ifndef ZELK_INSTALL_LIBDIR
#define ZELK_INSTALL_LIBDIR "/usr/local/lib"
#endif

namespace engine {
namespace {

namespace fs = std::filesystem;

constexpr const char* kModuleFile = "libzelk_window.so";

// The module's entry points (SdlWindowRenderer.cpp).
using OpenFunction = void (*)(const WindowRenderer::Options* options, std::string* error,
                              std::shared_ptr<WindowRenderer>* out);

// Where the module is looked for, in order: beside this library (the build tree's lib
// folder, an installed prefix wherever it was moved), beside the executable and in its
// ../lib, then the prefix this build installs into.
std::vector<fs::path> ModuleFolders() {
    std::vector<fs::path> folders;
    const auto add = [&](fs::path folder) {
        folder = folder.lexically_normal();
        if (!folder.empty() && std::find(folders.begin(), folders.end(), folder) == folders.end())
            folders.push_back(std::move(folder));
    };
    Dl_info self{};
    if (::dladdr(reinterpret_cast<void*>(&ModuleFolders), &self) != 0 && self.dli_fname != nullptr)
        add(fs::absolute(self.dli_fname).parent_path());
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        add(exe.parent_path());
        add(exe.parent_path() / ".." / "lib");
    }
    add(ZELK_INSTALL_LIBDIR);
    return folders;
}

// The module's open function, loading the module on first use; null with the reason in
// `error`. The module stays loaded for the process (its code may be on any stack).
OpenFunction LoadModule(std::string& error) {
    static OpenFunction open = nullptr;
    if (open != nullptr)
        return open;
    std::string looked;
    for (const fs::path& folder : ModuleFolders()) {
        const fs::path file = folder / kModuleFile;
        std::error_code ec;
        if (!fs::is_regular_file(file, ec)) {
            looked += (looked.empty() ? "" : ", ") + folder.string();
            continue;
        }
        void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            const char* why = ::dlerror();
            error =
                "the window module " + file.string() + " cannot be loaded: " + (why ? why : "unknown error");
            return nullptr;
        }
        const auto* abi = static_cast<const int*>(::dlsym(handle, "zelk_window_abi"));
        auto* entry = reinterpret_cast<OpenFunction>(::dlsym(handle, "zelk_window_open"));
        if (abi == nullptr || entry == nullptr || *abi != WindowRenderer::kModuleAbi) {
            error = "the window module " + file.string() + " is not one of this engine's (interface " +
                    (abi ? std::to_string(*abi) : std::string("unknown")) + ", the engine's " +
                    std::to_string(WindowRenderer::kModuleAbi) + ")";
            ::dlclose(handle);
            return nullptr;
        }
        open = entry;
        return open;
    }
    error = std::string("the window module ") + kModuleFile + " was not found (looked in " + looked + ")";
    return nullptr;
}

}  // namespace

Color FrameCapture::At(int x, int y) const {
    // Points outside the picture read as opaque black. The test also keeps the index below within
    // the pixel array.
    if (x < 0 || y < 0 || x >= width || y >= height)
        return {0, 0, 0, 1};
    // Rows follow each other without padding, 4 bytes a pixel: in a capture 100 wide, pixel (3, 2)
    // starts at byte (2 * 100 + 3) * 4 = 812.
    const uint8_t* p = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
    return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
}

bool WindowRenderer::DisplayAvailable() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        // A variable that is set but empty counts as no display.
        if (value != nullptr && *value != '\0')
            return true;
    }
    return false;
}

std::shared_ptr<WindowRenderer> WindowRenderer::Create(const Options& options, std::string* error) {
    std::string why;
    OpenFunction open = LoadModule(why);
    if (open == nullptr) {
        Debug::LogWarning("WindowRenderer: no window: " + why);
        if (error != nullptr)
            *error = std::move(why);
        return nullptr;
    }
    std::shared_ptr<WindowRenderer> renderer;
    open(&options, error, &renderer);  // logs its own failure
    return renderer;
}

}  // namespace engine
