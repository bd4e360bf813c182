// zelk-pack: the content build step. Builds asset packages for a static content server,
// the built-in files list, the enciphered signed hot-update code assets, and development
// signing keys. `zelk-pack --help` lists every subcommand and flag.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/assetpkg/BuildinFilesList.h"
#include "platform/assetpkg/Crypto.h"
#include "platform/assetpkg/PackageManifest.h"
#include "platform/assetpkg/Packer.h"
#include "platform/assetpkg/delta/UpdateCost.h"
#include "platform/assetpkg/detail/Files.h"
#include "platform/coderuntime/SignedModule.h"
#include "zelk/core/base/BuildSettings.h"
#include "zelk/core/encryptors/DesEncryptor.h"

namespace fs = std::filesystem;

namespace {

// Printed as it stands by main. Nothing ties this text to the flags the code accepts, so a flag
// added to or taken from the lists in main has to be changed here by hand as well.
constexpr const char* kHelp = R"(zelk-pack: builds asset packages for a static content server.

Usage:
  zelk-pack keygen --out DIR [--force]
      Writes a development signing key pair: DIR/content-signing.key (the private
      key, Base64; never commit it) and DIR/content-signing.pub (the public key,
      Base64, the value for the build setting "ContentPublicKeys"). A missing DIR is
      made with mode 0700; the private key file is created with mode 0600 whatever
      the umask, never through a symbolic link. An existing key is kept unless
      --force is given (the new key then replaces it in one step).

  zelk-pack pack --content DIR --out DIR --version VERSION --key FILE [options]
      Packs every file below --content into bundles (one per first-level folder, files
      at the root forming "root", unless --bundle-rules says otherwise), each --code and
      --metadata module into a bundle of its own, writes the signed manifest and, last,
      the version file into --out. Every name and file is checked first: a refused
      package writes nothing. Each file appears in one step (written aside, flushed,
      renamed). Asset paths are "Assets/GameRes/" + the file's path without extension
      (".bytes" files keep theirs). Beside each bundle goes its chunk index
      (<bundle>.chunks), from which clients update by delta. For each earlier version of
      the package in --out it prints the bytes its players will download (and what the
      bundles they lack cost whole).
      --package NAME        package name (default DefaultPackage)
      --sequence N          manifest sequence number (default: one more than the highest
                            of this package's manifests already in --out; an unchanged
                            repack of the newest version keeps its own)
      --expires WHEN        clients refuse the manifest after WHEN: Unix seconds, or
                            +SECONDS from now (default: never expires)
      --bundle-rules FILE   how first-level folders are cut into bundles, one rule a
                            line ("#" starts a comment):
                              FOLDER folder      the folder one bundle (the default)
                              FOLDER file        each file a bundle of its own
                              FOLDER size BYTES  bundles of at most BYTES, in path order
                            FOLDER is a first-level folder, "root" (the files at the
                            root) or "*" (every folder not named)
      --encrypt             give bundles the 18-byte prefix and mark them encrypted
      --allow-overwrite     replace a version already in --out that has other content
                            (refused without it: clients that cached the version keep
                            its old bytes; for development only, with a warning). The
                            same content again is always accepted.
      --code NAME=FILE      add the hot-update code module FILE as the asset
                            "Assembly/NAME.bytes" (NAME: a plain file name, no path
                            separators or ".."): signed with --key for the name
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
      --builtin DIR         DIR is the application's built-in files folder (the
                            launcher's --builtin-path): also copy the package to
                            DIR/Packages/<package>/ and write the built-in files list
                            naming every bundle, as the client reads them
      --builtin-list FILE   where the list goes (default
                            DIR/Resources/BundleBuildinFilesManifest.bytes)

  zelk-pack builtin-list --out FILE [NAME ...]
      Writes a built-in files list naming the given bundle files (none: count 0).

  zelk-pack --help
      This text. Exit status: 0 on success, 1 on a failure, 2 on a usage error.
)";

// Marks a mistake in the command line, as opposed to a failure while working: main turns it into
// exit status 2 and any other std::exception into 1. It derives from std::runtime_error, so a
// handler for the base type placed first would swallow it.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Holds one parsed command line. Every flag keeps a list of values, so repeats survive parsing and
// each subcommand decides, by calling One or All, whether a repeat is an error.
struct Args {
    std::map<std::string, std::vector<std::string>> flags;
    std::vector<std::string> positional;

    bool Has(const std::string& name) const { return flags.count(name) > 0; }
    // For flags that take exactly one value. Absence and repetition both throw UsageError, so an
    // optional flag has to be tested with Has first, as Pack does for "package" and "sequence".
    std::string One(const std::string& name) const {
        const auto it = flags.find(name);
        if (it == flags.end() || it->second.empty())
            throw UsageError("missing --" + name);
        if (it->second.size() > 1)
            throw UsageError("--" + name + " given twice");
        return it->second.front();
    }
    // For repeatable flags: gives the values in command-line order, which Pack relies on for the
    // load order of modules, and an empty list when the flag is absent.
    std::vector<std::string> All(const std::string& name) const {
        const auto it = flags.find(name);
        return it == flags.end() ? std::vector<std::string>{} : it->second;
    }
};

// Sorts the arguments from index `first` on into flags and positional words. `valued` names the
// flags that take the next argument as their value, `switches` those that stand alone; a flag in
// neither list is refused, so a misspelt one cannot pass unnoticed. With {"out"} valued, "--out
// lib a b" gives flags["out"] = {"lib"} and positional = {"a", "b"}.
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
            // A switch stores a placeholder value; callers test only its presence, through Has.
            args.flags[name].push_back("1");
        } else if (std::find(valued.begin(), valued.end(), name) != valued.end()) {
            if (i + 1 >= argc)
                throw UsageError(a + " needs a value");
            // The value is taken whatever it looks like, even if it starts with "--", and the
            // increment keeps the loop from reading it again as an argument of its own.
            args.flags[name].push_back(argv[++i]);
        } else {
            throw UsageError("unknown flag " + a);
        }
    }
    return args;
}

// Reads in binary mode, so module bytes come through unchanged as well as text. An empty file
// gives an empty string, not an error.
std::string ReadText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + file.string());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Truncates and rewrites the file in place, so it is not a one-step replacement.
void WriteText(const fs::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
    // One test covers all three steps: a failed open or write leaves the stream in a failed state,
    // and the flush brings out errors that buffering would otherwise delay until the destructor,
    // where they would be lost.
    if (!out.flush())
        throw std::runtime_error("cannot write " + file.string());
}

// Reads back the format Keygen writes: the Base64 of 32 raw bytes followed by a newline. Trailing
// newlines, carriage returns and spaces are dropped first, so a file saved again by an editor
// still loads; whitespace at the front is left for the decoder to judge.
std::array<uint8_t, 32> ReadPrivateKey(const fs::path& file) {
    std::string text = ReadText(file);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    const auto raw = assetpkg::Base64Decode(text);
    // The length is checked before the copy below, which writes into a fixed array of 32 bytes and
    // would run past its end with a longer key.
    if (!raw || raw->size() != 32)
        throw std::runtime_error(file.string() + " is not a Base64 32-byte private key");
    std::array<uint8_t, 32> key{};
    std::copy(raw->begin(), raw->end(), key.begin());
    return key;
}

// Creates `file` for the private key: mode 0600 from the moment it exists (never wider,
// whatever the umask; no chmod afterwards, so no other user can open it in between),
// never through a symbolic link and never over an existing file.
void CreatePrivateFile(const fs::path& file, std::string_view bytes) {
    // O_EXCL makes the existence test and the creation a single step, so two runs cannot both
    // believe they made the file. O_NOFOLLOW and O_CLOEXEC keep it off symbolic links and out of
    // child processes.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (errno == EEXIST)
            throw std::runtime_error(file.string() +
                                     " exists (--force replaces it, and content signed with it "
                                     "stops verifying)");
        throw std::runtime_error("cannot create " + file.string() + ": " + std::strerror(errno));
    }
    // The fsync is part of success: Keygen may rename this file over the old key next, and the
    // contents must have reached the disk by then.
    const bool ok = assetpkg::detail::WriteAll(fd, bytes) && ::fsync(fd) == 0;
    // Saved at once, because close and remove may both change errno before the message is built.
    const int saved = errno;
    ::close(fd);
    if (!ok) {
        // A partly written key is removed; left in place, it would also make the next run without
        // --force fail with "exists". The error_code form keeps a failed removal from hiding the
        // write error.
        std::error_code ec;
        fs::remove(file, ec);
        throw std::runtime_error("cannot write " + file.string() + ": " + std::strerror(saved));
    }
}

// The key folder: a new one is made 0700 (its parents as usual); an existing one is used
// as it is, with a warning when other users may enter it.
void PrepareKeyFolder(const fs::path& out) {
    std::error_code ec;
    // symlink_status looks at the link itself, so a symbolic link is refused below as "not a
    // folder" even when it points at one.
    const auto status = fs::symlink_status(out, ec);
    if (fs::exists(status)) {
        if (!fs::is_directory(status))
            throw std::runtime_error(out.string() + " is not a folder");
        // 077 masks the group and other bits: 0700 gives 0 and stays silent, while 0755 leaves 055
        // and warns. The folder's mode is not changed.
        if ((static_cast<unsigned>(status.permissions()) & 077) != 0)
            std::cerr << "zelk-pack: warning: other users may read the folder " << out.string()
                      << " (make it 0700)\n";
        return;
    }
    if (out.has_parent_path())
        fs::create_directories(out.parent_path());
    // EEXIST is accepted so that a folder made by another process between the check above and this
    // call does not fail the run.
    if (::mkdir(out.c_str(), 0700) != 0 && errno != EEXIST)
        throw std::runtime_error("cannot create " + out.string() + ": " + std::strerror(errno));
}

// Writes the private key before the public one. When the private key already exists and --force is
// absent, CreatePrivateFile throws first, and the existing .pub file keeps matching the existing
// key.
int Keygen(const Args& args) {
    const fs::path out = args.One("out");
    PrepareKeyFolder(out);
    const fs::path priv = out / "content-signing.key";
    const auto pair = assetpkg::Ed25519::Generate();
    const std::string text = assetpkg::Base64Encode(pair.privateKey) + "\n";
    if (args.Has("force")) {
        // The new key is complete on disk before it replaces the old one in one step.
        const fs::path temp = out / ("content-signing.key." + std::to_string(::getpid()) + ".tmp");
        CreatePrivateFile(temp, text);
        std::error_code ec;
        // The temporary file lies in the same folder, and so on the same file system, which rename
        // needs to replace the old key in one step. Until it succeeds the old key is untouched.
        fs::rename(temp, priv, ec);
        if (ec) {
            fs::remove(temp, ec);
            throw std::runtime_error("cannot replace " + priv.string());
        }
    } else {
        CreatePrivateFile(priv, text);
    }
    const std::string pub = assetpkg::Base64Encode(pair.publicKey);
    WriteText(out / "content-signing.pub", pub + "\n");
    std::cout << "public key (ContentPublicKeys): " << pub << "\n";
    return 0;
}

// A whole non-negative decimal number of a flag's value.
int64_t Number(const std::string& text, const char* flag) {
    // At most 18 digits are allowed, so std::stoll cannot overflow: the largest value,
    // 999999999999999999, is below the int64_t limit of about 9.22e18. Signs, spaces and an empty
    // string are refused too.
    const bool digits = !text.empty() && text.size() <= 18 &&
                        std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!digits)
        throw UsageError(std::string("--") + flag + " wants a whole number, got \"" + text + "\"");
    return std::stoll(text);
}

// NAME=FILE of --code and --metadata. NAME becomes the file name "Assembly/NAME.bytes":
// it must be one plain name (no separator, no "..", no control character, not empty).
std::pair<std::string, fs::path> NameAndFile(const std::string& value, const char* flag) {
    // Splits at the first '=', so the file path may contain more of them: "Game=out/a=b.dll" gives
    // the name "Game" and the file "out/a=b.dll". "=x" and "Game=" are both refused.
    const auto eq = value.find('=');
    if (eq == std::string::npos || eq == 0 || eq + 1 == value.size())
        throw UsageError(std::string("--") + flag + " wants NAME=FILE, got " + value);
    std::string name = value.substr(0, eq);
    // Both forms are checked because both are used: the bare name goes into the manifest's module
    // lists and the bundle name, the one with ".bytes" becomes a file name.
    if (!assetpkg::PackageManifest::IsSafeFileName(name) ||
        !assetpkg::PackageManifest::IsSafeFileName(name + ".bytes"))
        throw UsageError(std::string("--") + flag + " NAME \"" + name +
                         "\" is not a plain file name (no path separators, \"..\" or control characters)");
    return {std::move(name), fs::path(value.substr(eq + 1))};
}

// A private folder for the code assets of one run, removed with everything in it.
class StagingFolder {
public:
    StagingFolder() {
        // mkdtemp overwrites the six X characters in place and makes the folder accessible to its
        // owner alone, which is why the pattern is a modifiable string.
        std::string pattern = (fs::temp_directory_path() / "zelk-pack-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error(std::string("cannot make a staging folder: ") + std::strerror(errno));
        _path = pattern;
    }
    // Also runs when Pack leaves by an exception. The error_code overload keeps it from throwing
    // during unwinding, so a folder that cannot be removed is simply left behind.
    ~StagingFolder() {
        std::error_code ec;
        fs::remove_all(_path, ec);
    }
    // Not copyable: a second owner would delete the folder while the first still used it.
    StagingFolder(const StagingFolder&) = delete;
    StagingFolder& operator=(const StagingFolder&) = delete;
    const fs::path& Path() const { return _path; }

private:
    fs::path _path;
};

// A code list file: "module NAME" or "metadata NAME" a line, in load order.
void ReadCodeList(const fs::path& file, assetpkg::PackOptions& o) {
    o.CodeModules.clear();
    o.MetadataDescriptors.clear();
    std::istringstream lines(ReadText(file));
    int number = 0;
    for (std::string line; std::getline(lines, line);) {
        // Counts blank and comment lines too, so the number in an error message matches the line
        // shown in an editor.
        ++number;
        if (const auto hash = line.find('#'); hash != std::string::npos)
            line.erase(hash);
        std::istringstream words(line);
        std::string kind, name, extra;
        // Nothing is left on a blank line or one that held only a comment. Reading word by word
        // also ignores indentation and the carriage return of CRLF files.
        if (!(words >> kind))
            continue;
        // Exactly two words are wanted: "module Game # main" passes because the comment is already
        // cut off, while "module" alone and "module Game Extra" are refused.
        if (!(words >> name) || (words >> extra) || (kind != "module" && kind != "metadata")) {
            throw std::runtime_error(file.string() + ":" + std::to_string(number) +
                                     ": want \"module NAME\" or \"metadata NAME\"");
        }
        (kind == "module" ? o.CodeModules : o.MetadataDescriptors).push_back(name);
    }
}

// Runs in stages that depend on each other: check the flags, fill the options, sign and encipher
// the modules into a staging folder, then hand everything to PackPackage and report. The code
// modules are signed with the same key that is passed on for the package.
int Pack(const Args& args) {
    // Usage errors first, before any file is read.
    std::vector<std::pair<std::string, fs::path>> codes, metadata;
    // Counted over --code and --metadata together, since both become "Assembly/NAME.bytes" and the
    // same name in each would claim one asset path.
    std::map<std::string, int> names;
    for (const auto& value : args.All("code"))
        codes.push_back(NameAndFile(value, "code"));
    for (const auto& value : args.All("metadata"))
        metadata.push_back(NameAndFile(value, "metadata"));
    for (const auto& list : {codes, metadata}) {
        for (const auto& [name, file] : list) {
            if (++names[name] > 1)
                throw UsageError("the module name " + name + " is given twice");
        }
    }
    if (!codes.empty() && !args.Has("build-settings"))
        throw UsageError("--code needs --build-settings (for DesKey and DesIv)");
    assetpkg::PackOptions o;
    o.ContentRoot = args.One("content");
    o.OutputRoot = args.One("out");
    o.Version = args.One("version");
    if (args.Has("package"))
        o.PackageName = args.One("package");
    // Checked after the flag is applied, so the default name passes through the same test as a
    // given one.
    if (!assetpkg::PackageManifest::IsSafeFileName(o.PackageName))
        throw UsageError("--package \"" + o.PackageName + "\" is not a plain file name");
    if (!assetpkg::PackageManifest::IsSafeVersion(o.Version))
        throw UsageError("--version \"" + o.Version +
                         "\" is not a plain version (letters, digits, '.', '_', '-')");
    if (args.Has("sequence"))
        o.Sequence = Number(args.One("sequence"), "sequence");
    if (args.Has("expires")) {
        const std::string when = args.One("expires");
        // A leading '+' counts from now: "+3600" at Unix time 1700000000 gives 1700003600, while
        // "1700003600" is taken as it is. Number sees only the digits after the '+'.
        o.Expires = when.starts_with("+") ? std::time(nullptr) + Number(when.substr(1), "expires")
                                          : Number(when, "expires");
    }
    if (args.Has("bundle-rules"))
        o.BundleRules = assetpkg::ParseBundleRules(ReadText(args.One("bundle-rules")));
    o.Encrypt = args.Has("encrypt");
    o.AllowOverwrite = args.Has("allow-overwrite");
    if (args.Has("builtin"))
        o.BuildinRoot = args.One("builtin");
    if (args.Has("builtin-list"))
        o.BuildinListFile = args.One("builtin-list");
    o.PrivateKey = ReadPrivateKey(args.One("key"));

    // The code assets are made in a private folder outside --out; nothing is written to
    // --out before the package has passed every check (PackPackage).
    std::optional<StagingFolder> staging;
    if (!codes.empty() || !metadata.empty()) {
        staging.emplace();
        fs::create_directories(staging->Path() / "Assembly");
    }
    // Stays null when there are only metadata modules; the one loop that uses it runs only over
    // code modules, for which it has been made.
    std::unique_ptr<zelk::core::DesEncryptor> des;
    if (!codes.empty()) {
        std::string why;
        // Load comes before DefaultKey and DefaultIv are asked for, since the settings file is
        // where "DesKey" and "DesIv" come from.
        if (!zelk::core::BuildSettings::Load(args.One("build-settings"), why))
            throw std::runtime_error("cannot read the build settings " + args.One("build-settings") + ": " +
                                     why);
        des = std::make_unique<zelk::core::DesEncryptor>(zelk::core::DesEncryptor::DefaultKey(),
                                                         zelk::core::DesEncryptor::DefaultIv());
    }
    // Writes one module into the staging folder and lists it for packing. For the name "Game" the
    // file is Assembly/Game.bytes, the asset path kAssetRoot + "Assembly/Game.bytes" and the
    // bundle "Assembly-Game". It dereferences `staging`, which is set whenever there is a module
    // to stage.
    auto stage = [&](const std::string& name, const std::string& bytes) {
        const fs::path file = staging->Path() / "Assembly" / (name + ".bytes");
        WriteText(file, bytes);
        // Each module in a bundle of its own: a change to one downloads only that one.
        o.ExtraFiles.push_back({std::string(assetpkg::kAssetRoot) + "Assembly/" + name + ".bytes", "Text",
                                "Assembly-" + name, file});
    };
    for (const auto& [name, file] : codes) {
        const std::string plain = ReadText(file);
        // Signed for its name and package, so that it cannot stand in for another module.
        const auto signedModule = coderuntime::MakeSignedModule(
            std::span(reinterpret_cast<const uint8_t*>(plain.data()), plain.size()), {name, o.PackageName},
            o.PrivateKey);
        // Enciphered after signing, so the signature lies inside the ciphertext: a reader has to
        // decipher first and verify second. Swapping the steps would change the format.
        const auto enciphered = des->Encrypt(signedModule);
        stage(name, std::string(enciphered.begin(), enciphered.end()));
    }
    for (const auto& [name, file] : metadata)
        stage(name, ReadText(file));
    // The default load order is the order of the flags. This must come before ReadCodeList, which
    // clears both lists and fills them from the file.
    for (const auto& [name, file] : codes)
        o.CodeModules.push_back(name);
    for (const auto& [name, file] : metadata)
        o.MetadataDescriptors.push_back(name);
    if (args.Has("code-list"))
        ReadCodeList(args.One("code-list"), o);
    const auto result = assetpkg::PackPackage(o);
    // Warnings go to standard error, which leaves the summary on standard output clean for
    // scripts.
    for (const auto& warning : result.Warnings)
        std::cerr << "zelk-pack: warning: " << warning << "\n";
    std::cout << o.PackageName << " " << o.Version << " (sequence " << result.Manifest.Sequence
              << "): " << result.Manifest.Bundles.size() << " bundles, " << result.Manifest.Assets.size()
              << " assets\n";
    for (const auto& cost :
         assetpkg::delta::CostsFromEarlierVersions(o.OutputRoot, o.PackageName, result.Manifest)) {
        std::cout << "  from " << cost.Version << ": " << cost.DeltaBytes << " bytes to download ("
                  << cost.DeltaBundles << " bundles by delta; " << cost.WholeBytes << " bytes whole)\n";
    }
    return 0;
}

// The positional words are the bundle names, in the order given; with none, a list with count 0 is
// still written.
int BuiltinList(const Args& args) {
    const auto bytes = assetpkg::WriteBuildinFilesList(args.positional);
    WriteText(args.One("out"), std::string(bytes.begin(), bytes.end()));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    // Looked for among all arguments before any parsing, so "zelk-pack pack --help" prints the
    // text instead of complaining about missing flags.
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--help" || std::string(argv[i]) == "-h" ||
            std::string(argv[i]) == "help") {
            std::cout << kHelp;
            return 0;
        }
    }
    try {
        // Parsing starts at index 2, after the program and subcommand names. Each subcommand
        // passes its own lists, so a flag of one is an unknown flag to another.
        if (command == "keygen")
            return Keygen(Parse(argc, argv, 2, {"out"}, {"force"}));
        if (command == "pack") {
            return Pack(
                Parse(argc, argv, 2,
                      {"content", "out", "version", "key", "package", "sequence", "expires", "code",
                       "metadata", "code-list", "build-settings", "builtin", "builtin-list", "bundle-rules"},
                      {"encrypt", "allow-overwrite"}));
        }
        if (command == "builtin-list")
            return BuiltinList(Parse(argc, argv, 2, {"out"}, {}));
        throw UsageError(command.empty() ? "no subcommand" : "unknown subcommand " + command);
    } catch (const UsageError& e) {
        // Must stay ahead of the std::exception handler, which would also match a UsageError and
        // return 1 instead of 2.
        std::cerr << "zelk-pack: " << e.what() << "\n(zelk-pack --help lists the subcommands and flags)\n";
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "zelk-pack: " << e.what() << "\n";
        return 1;
    }
}
