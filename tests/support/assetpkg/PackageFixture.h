// Helpers of the asset package tests: content folders written from a table, packages
// packed with a test key, and waiting for a task while pumping a dispatcher.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "async/Dispatcher.h"
#include "async/Task.h"
#include "platform/assetpkg/Crypto.h"
#include "platform/assetpkg/Packer.h"
#include "platform/assetpkg/Services.h"
#include "testkit/Await.h"  // the tests that pack also drive their dispatcher

namespace zelk::test {

/// Writes every (relative path, bytes) of `files` below `root`.
inline void WriteContent(const std::filesystem::path& root, const std::map<std::string, std::string>& files) {
    for (const auto& [rel, bytes] : files) {
        const auto file = root / rel;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    }
}

inline std::string ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteFile(const std::filesystem::path& file, const std::string& bytes) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

/// The decryption service of the packed test bundles: encrypted ones open past their prefix.
struct Offset18 : assetpkg::IDecryptionServices {
    uint64_t LoadFromFileOffset(const assetpkg::DecryptFileInfo&) override { return 18; }
    std::string LoadFromMemory(const assetpkg::DecryptFileInfo&) override { return {}; }
    std::string LoadFromStream(const assetpkg::DecryptFileInfo&) override { return {}; }
    uint32_t GetManagedReadBufferSize() override { return 1024; }
};

/// Packs `content` into `out` as `version` with `sequence`, signed by `key`.
inline assetpkg::PackResult PackVersion(const std::filesystem::path& content,
                                        const std::filesystem::path& out, const std::string& version,
                                        int64_t sequence, const assetpkg::Ed25519::KeyPair& key,
                                        bool encrypt = true, const std::string& package = "DefaultPackage") {
    assetpkg::PackOptions o;
    o.ContentRoot = content;
    o.OutputRoot = out;
    o.PackageName = package;
    o.Version = version;
    o.Sequence = sequence;
    o.PrivateKey = key.privateKey;
    o.Encrypt = encrypt;
    return assetpkg::PackPackage(o);
}

}  // namespace zelk::test
