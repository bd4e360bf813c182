// zelk-pack: the content build step. Builds asset packages for a static content server,
// the built-in files list, the enciphered signed hot-update code assets, and development
// signing keys. `zelk-pack --help` lists every subcommand and flag.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/assetpkg/BuildinFilesList.h"
#include "platform/assetpkg/Crypto.h"
#include "platform/assetpkg/Packer.h"
#include "platform/coderuntime/SignedModule.h"
#include "zelk/core/base/BuildSettings.h"
#include "zelk/core/encryptors/DesEncryptor.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kHelp = R"(zelk-pack: builds asset packages for a static content server.

Usage:
  zelk-pack keygen --out DIR [--force]
      Writes a development signing key pair: DIR/content-signing.key (the private
      key, Base64, mode 0600; never commit it) and DIR/content-signing.pub (the public
      key, Base64, the value for the build setting "ContentPublicKeys"). An existing
      key is kept unless --force is given.

  zelk-pack pack --content DIR --out DIR --version VERSION --key FILE [options]
      Packs every file below --content into bundles (one per first-level folder; files
      at the root form "root"), writes the signed manifest and, last, the version file
      into --out. Asset paths are "Assets/GameRes/" + the file's path without extension
      (".bytes" files keep theirs).
      --package NAME        package name (default DefaultPackage)
      --sequence N          manifest sequence number (default: one more than the highest
                            of this package's manifests already in --out)
      --expires WHEN        clients refuse the manifest after WHEN: Unix seconds, or
                            +SECONDS from now (default: never expires)
      --encrypt             give bundles the 18-byte prefix and mark them encrypted
      --code NAME=FILE      add the hot-update code module FILE as the asset
                            "Assembly/NAME.bytes": signed with --key for the name
                            NAME and the package (a module signed for one name or
                            package is refused under another), then DES-CBC
                            enciphered with the build settings "DesKey" and "DesIv"
                            (repeatable; needs --build-settings)
      --metadata NAME=FILE  add FILE unchanged as the asset "Assembly/NAME.bytes"
                            (supplementary metadata; repeatable)
                            The manifest records the NAMEs of --code and --metadata in
                            the order given: the launch loads the modules in that order
                            (content that records none gets the launcher's own list)
      --code-list FILE      record this order instead: one "module NAME" or
                            "metadata NAME" a line ('#' starts a comment); each NAME
                            must be packed
      --build-settings FILE the build settings JSON that holds "DesKey" and "DesIv"
      --builtin DIR         also copy the package to DIR/<package>/ (the application's
                            built-in files folder) and write the built-in files list
      --builtin-list FILE   where the list goes (default DIR/BundleBuildinFilesManifest.bytes)

  zelk-pack builtin-list --out FILE [NAME ...]
      Writes a built-in files list naming the given bundle files (none: count 0).

  zelk-pack --help
      This text. Exit status: 0 on success, 1 on a failure, 2 on a usage error.
)";

struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Args {
    std::map<std::string, std::vector<std::string>> flags;
    std::vector<std::string> positional;

    bool Has(const std::string& name) const { return flags.count(name) > 0; }
    std::string One(const std::string& name) const {
        const auto it = flags.find(name);
        if (it == flags.end() || it->second.empty())
            throw UsageError("missing --" + name);
        if (it->second.size() > 1)
            throw UsageError("--" + name + " given twice");
        return it->second.front();
    }
    std::vector<std::string> All(const std::string& name) const {
        const auto it = flags.find(name);
        return it == flags.end() ? std::vector<std::string>{} : it->second;
    }
};

Args Parse(int argc, char** argv, int first, const std::vector<std::string>& valued,
           const std::vector<std::string>& switches) {
    Args args;
    for (int i = first; i < argc; ++i) {
        const std::string a = argv[i];
        if (!a.starts_with("--")) {
            args.positional.push_back(a);
            continue;
        }
        const std::string name = a.substr(2);
        if (std::find(switches.begin(), switches.end(), name) != switches.end()) {
            args.flags[name].push_back("1");
        } else if (std::find(valued.begin(), valued.end(), name) != valued.end()) {
            if (i + 1 >= argc)
                throw UsageError(a + " needs a value");
            args.flags[name].push_back(argv[++i]);
        } else {
            throw UsageError("unknown flag " + a);
        }
    }
    return args;
}

std::string ReadText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + file.string());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteText(const fs::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush())
        throw std::runtime_error("cannot write " + file.string());
}

std::array<uint8_t, 32> ReadPrivateKey(const fs::path& file) {
    std::string text = ReadText(file);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    const auto raw = assetpkg::Base64Decode(text);
    if (!raw || raw->size() != 32)
        throw std::runtime_error(file.string() + " is not a Base64 32-byte private key");
    std::array<uint8_t, 32> key{};
    std::copy(raw->begin(), raw->end(), key.begin());
    return key;
}

int Keygen(const Args& args) {
    const fs::path out = args.One("out");
    fs::create_directories(out);
    const fs::path priv = out / "content-signing.key";
    if (fs::exists(priv) && !args.Has("force"))
        throw std::runtime_error(priv.string() +
                                 " exists (--force replaces it, and content signed with it stops verifying)");
    const auto pair = assetpkg::Ed25519::Generate();
    {
        std::ofstream f(priv, std::ios::binary | std::ios::trunc);
        ::chmod(priv.c_str(), 0600);
        f << assetpkg::Base64Encode(pair.privateKey) << "\n";
        if (!f.flush())
            throw std::runtime_error("cannot write " + priv.string());
    }
    const std::string pub = assetpkg::Base64Encode(pair.publicKey);
    WriteText(out / "content-signing.pub", pub + "\n");
    std::cout << "public key (ContentPublicKeys): " << pub << "\n";
    return 0;
}

std::pair<std::string, fs::path> NameAndFile(const std::string& value, const char* flag) {
    const auto eq = value.find('=');
    if (eq == std::string::npos || eq == 0 || eq + 1 == value.size())
        throw UsageError(std::string("--") + flag + " wants NAME=FILE, got " + value);
    return {value.substr(0, eq), fs::path(value.substr(eq + 1))};
}

// A code list file: "module NAME" or "metadata NAME" a line, in load order.
void ReadCodeList(const fs::path& file, assetpkg::PackOptions& o) {
    o.CodeModules.clear();
    o.MetadataDescriptors.clear();
    std::istringstream lines(ReadText(file));
    int number = 0;
    for (std::string line; std::getline(lines, line);) {
        ++number;
        if (const auto hash = line.find('#'); hash != std::string::npos)
            line.erase(hash);
        std::istringstream words(line);
        std::string kind, name, extra;
        if (!(words >> kind))
            continue;
        if (!(words >> name) || (words >> extra) || (kind != "module" && kind != "metadata")) {
            throw std::runtime_error(file.string() + ":" + std::to_string(number) +
                                     ": want \"module NAME\" or \"metadata NAME\"");
        }
        (kind == "module" ? o.CodeModules : o.MetadataDescriptors).push_back(name);
    }
}

int Pack(const Args& args) {
    // Usage errors first, before any file is read.
    for (const auto& value : args.All("code"))
        NameAndFile(value, "code");
    for (const auto& value : args.All("metadata"))
        NameAndFile(value, "metadata");
    if (args.Has("code") && !args.Has("build-settings"))
        throw UsageError("--code needs --build-settings (for DesKey and DesIv)");
    assetpkg::PackOptions o;
    o.ContentRoot = args.One("content");
    o.OutputRoot = args.One("out");
    o.Version = args.One("version");
    o.PrivateKey = ReadPrivateKey(args.One("key"));
    if (args.Has("package"))
        o.PackageName = args.One("package");
    if (args.Has("sequence"))
        o.Sequence = std::stoll(args.One("sequence"));
    if (args.Has("expires")) {
        const std::string when = args.One("expires");
        o.Expires =
            when.starts_with("+") ? std::time(nullptr) + std::stoll(when.substr(1)) : std::stoll(when);
    }
    o.Encrypt = args.Has("encrypt");
    if (args.Has("builtin"))
        o.BuildinRoot = args.One("builtin");
    if (args.Has("builtin-list"))
        o.BuildinListFile = args.One("builtin-list");

    const auto codes = args.All("code");
    const auto metadata = args.All("metadata");
    const fs::path staging = o.OutputRoot / ".zelk-pack-staging";
    fs::remove_all(staging);
    if (!codes.empty() || !metadata.empty())
        fs::create_directories(staging / "Assembly");
    std::unique_ptr<zelk::core::DesEncryptor> des;
    if (!codes.empty()) {
        if (!args.Has("build-settings"))
            throw UsageError("--code needs --build-settings (for DesKey and DesIv)");
        std::string why;
        if (!zelk::core::BuildSettings::Load(args.One("build-settings"), why))
            throw std::runtime_error("cannot read the build settings " + args.One("build-settings") + ": " +
                                     why);
        des = std::make_unique<zelk::core::DesEncryptor>(zelk::core::DesEncryptor::DefaultKey(),
                                                         zelk::core::DesEncryptor::DefaultIv());
    }
    auto stage = [&](const std::string& name, const std::string& bytes) {
        const fs::path file = staging / "Assembly" / (name + ".bytes");
        WriteText(file, bytes);
        o.ExtraFiles.push_back(
            {std::string(assetpkg::kAssetRoot) + "Assembly/" + name + ".bytes", "Text", "Assembly", file});
    };
    for (const auto& value : codes) {
        const auto [name, file] = NameAndFile(value, "code");
        const std::string plain = ReadText(file);
        // Signed for its name and package, so that it cannot stand in for another module.
        const auto signedModule = coderuntime::MakeSignedModule(
            std::span(reinterpret_cast<const uint8_t*>(plain.data()), plain.size()), {name, o.PackageName},
            o.PrivateKey);
        const auto enciphered = des->Encrypt(signedModule);
        stage(name, std::string(enciphered.begin(), enciphered.end()));
    }
    for (const auto& value : metadata) {
        const auto [name, file] = NameAndFile(value, "metadata");
        stage(name, ReadText(file));
    }
    for (const auto& value : codes)
        o.CodeModules.push_back(NameAndFile(value, "code").first);
    for (const auto& value : metadata)
        o.MetadataDescriptors.push_back(NameAndFile(value, "metadata").first);
    if (args.Has("code-list"))
        ReadCodeList(args.One("code-list"), o);
    const auto result = assetpkg::PackPackage(o);
    fs::remove_all(staging);
    std::cout << o.PackageName << " " << o.Version << " (sequence " << result.Manifest.Sequence
              << "): " << result.Manifest.Bundles.size() << " bundles, " << result.Manifest.Assets.size()
              << " assets\n";
    return 0;
}

int BuiltinList(const Args& args) {
    const auto bytes = assetpkg::WriteBuildinFilesList(args.positional);
    WriteText(args.One("out"), std::string(bytes.begin(), bytes.end()));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--help" || std::string(argv[i]) == "-h" ||
            std::string(argv[i]) == "help") {
            std::cout << kHelp;
            return 0;
        }
    }
    try {
        if (command == "keygen")
            return Keygen(Parse(argc, argv, 2, {"out"}, {}));
        if (command == "pack") {
            return Pack(Parse(argc, argv, 2,
                              {"content", "out", "version", "key", "package", "sequence", "expires", "code",
                               "metadata", "code-list", "build-settings", "builtin", "builtin-list"},
                              {"encrypt"}));
        }
        if (command == "builtin-list")
            return BuiltinList(Parse(argc, argv, 2, {"out"}, {}));
        throw UsageError(command.empty() ? "no subcommand" : "unknown subcommand " + command);
    } catch (const UsageError& e) {
        std::cerr << "zelk-pack: " << e.what() << "\n(zelk-pack --help lists the subcommands and flags)\n";
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "zelk-pack: " << e.what() << "\n";
        return 1;
    }
}
