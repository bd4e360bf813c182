// zelk-delta-client: brings one package cache to the version a content server publishes,
// as a player's client does (version, manifest, chunk indexes, delta or whole bundles,
// the one-step switch), and prints what that cost as one JSON line. Driven by
// scripts/delta_sequence.py against nginx on 127.0.0.1; a fresh process per update, so
// that its peak resident memory is the update's.
//
//   zelk-delta-client --host http://127.0.0.1:8080/game --cache DIR --public-key FILE
//                     [--package NAME] [--whole]
//
// --whole: an update as a client without delta updates makes it, every missing bundle
// fetched whole (the kept chunk indexes of the cache are set aside first, so the cache then
// keeps only the new ones).
//
// Output: {"ok":true,"transferred":B,"requests":N,"planned":B,"wall_ms":T,"vmhwm_kib":K,
// "bundles":["<sha256>",...]} with the active manifest's bundles; on a failure
// {"ok":false,"error":"..."} and exit status 1; 2 for a usage error.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "async/Dispatcher.h"
#include "platform/assetpkg/PackageLog.h"
#include "platform/assetpkg/ResourcePackage.h"
#include "platform/base/Base64.h"
#include "testkit/Await.h"

namespace {

namespace fs = std::filesystem;
using namespace assetpkg;

constexpr const char* kUsage =
    "usage: zelk-delta-client --host URL --cache DIR --public-key FILE [--package NAME] [--whole]\n";

std::string Quoted(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\u%04x", c);
            out += hex;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

int Fail(const std::string& error) {
    std::cout << "{\"ok\":false,\"error\":" << Quoted(error) << "}" << std::endl;
    return 1;
}

// The peak resident memory of this program so far, in KiB: VmHWM of /proc/self/status,
// which counts from its exec (getrusage's ru_maxrss keeps the high-water mark of the
// process it was forked from, before the exec: a large parent shows as a large client).
long PeakResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("VmHWM:"))
            return std::stol(line.substr(6));
    }
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    std::string host, cache, keyFile, package = "DefaultPackage";
    bool whole = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--whole") {
            whole = true;
            continue;
        }
        if (i + 1 >= argc) {
            std::cerr << kUsage;
            return 2;
        }
        if (arg == "--host")
            host = argv[++i];
        else if (arg == "--cache")
            cache = argv[++i];
        else if (arg == "--public-key")
            keyFile = argv[++i];
        else if (arg == "--package")
            package = argv[++i];
        else {
            std::cerr << kUsage;
            return 2;
        }
    }
    if (host.empty() || cache.empty() || keyFile.empty()) {
        std::cerr << kUsage;
        return 2;
    }
    std::ifstream keyStream(keyFile);
    std::stringstream keyText;
    keyText << keyStream.rdbuf();
    std::string text = keyText.str();
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    const auto key = platformbase::Base64Decode(text);
    if (!key || key->size() != 32)
        return Fail("cannot read a public key from " + keyFile);
    PublicKey publicKey{};
    std::copy(key->begin(), key->end(), publicKey.begin());

    PackageLog::SetSink([](PackageLog::Level, const std::string&) {});
    if (whole) {
        const fs::path files = fs::path(cache) / package / "files";
        std::error_code ec;
        for (fs::directory_iterator it(files, ec), end; !ec && it != end; it.increment(ec)) {
            if (it->path().extension() == ".chunks")
                fs::remove(it->path(), ec);
        }
    }

    const auto start = std::chrono::steady_clock::now();
    async::ManualDispatcher main;
    async::ScopedDispatcher current(main);
    auto resources = std::make_shared<ResourcePackage>(package);
    InitializeParameters p;
    p.PlayMode = EPlayMode::HostPlayMode;
    p.DefaultHostServer = host;
    p.CacheRoot = cache;
    p.PublicKeys = {publicKey};
    if (const auto r = zelk::test::Await(main, resources->InitializeAsync(p)); !r.Succeeded())
        return Fail(r.Error);
    const auto version = zelk::test::Await(main, resources->UpdatePackageVersionAsync(true, 60));
    if (!version.Succeeded())
        return Fail(version.Error);
    const auto manifest =
        zelk::test::Await(main, resources->UpdatePackageManifestAsync(version.PackageVersion, 60));
    if (!manifest.Succeeded())
        return Fail(manifest.Error);
    auto downloader = resources->CreateResourceDownloader(2147483647, 3, 60);
    const int64_t planned = downloader->TotalDownloadBytes();
    if (!zelk::test::Await(main, downloader->BeginDownload(), std::chrono::minutes(30)))
        return Fail(downloader->Error());
    const double wallMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();

    std::cout << "{\"ok\":true,\"transferred\":" << downloader->TransferredBytes()
              << ",\"requests\":" << downloader->RequestCount() << ",\"planned\":" << planned
              << ",\"wall_ms\":" << wallMs << ",\"vmhwm_kib\":" << PeakResidentKiB() << ",\"bundles\":[";
    const char* comma = "";
    for (const auto& b : resources->ActiveManifest()->Bundles) {
        std::cout << comma << Quoted(b.Sha256);
        comma = ",";
    }
    std::cout << "]}" << std::endl;
    return 0;
}
