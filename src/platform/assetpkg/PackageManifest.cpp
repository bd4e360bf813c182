#include "platform/assetpkg/PackageManifest.h"

#include <algorithm>
#include <thread>

#include <nlohmann/json.hpp>

namespace assetpkg {
namespace {

using Json = nlohmann::ordered_json;

[[noreturn]] void Bad(const std::string& why) {
    throw ManifestError("bad manifest: " + why);
}

// Returns a reference into the parsed tree, so it is valid only while that tree lives. Callers
// check is_object first, so that a wrong type gets its own message and not "missing".
const Json& Member(const Json& object, const char* name) {
    const auto it = object.find(name);
    if (it == object.end())
        Bad(std::string("missing \"") + name + "\"");
    return *it;
}

std::string String(const Json& object, const char* name) {
    const Json& value = Member(object, name);
    if (!value.is_string())
        Bad(std::string("\"") + name + "\" is not a string");
    return value.get<std::string>();
}

// Accepts 0 to INT64_MAX. The library also counts unsigned values as integers but not numbers
// written like 3.0, which are refused here.
int64_t Integer(const Json& value, const char* name) {
    if (!value.is_number_integer())
        Bad(std::string("\"") + name + "\" is not an integer");
    // This test must precede the signed read: 9223372036854775808 fits uint64_t, but read as
    // int64_t it would turn negative.
    if (value.is_number_unsigned() && value.get<uint64_t>() > uint64_t(INT64_MAX))
        Bad(std::string(name) + " too large");
    const int64_t n = value.get<int64_t>();
    if (n < 0)
        Bad(std::string("\"") + name + "\" is negative");
    return n;
}

// Upper-case digits are refused, so a digest has one spelling and can be compared as plain text.
bool IsHexDigest(const std::string& s) {
    if (s.size() != 64)
        return false;
    for (char c : s) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

}  // namespace

bool PackageManifest::IsSafeFileName(std::string_view name) {
    if (name.empty() || name.size() > 255 || name == "." || name == "..")
        return false;
    // The unsigned type matters: with a signed char, UTF-8 bytes from 0x80 up would be negative
    // and count as below 0x20.
    for (unsigned char c : name) {
        if (c == '/' || c == '\\' || c < 0x20 || c == 0x7f)
            return false;
    }
    return true;
}

bool PackageManifest::IsSafeAssetPath(std::string_view path) {
    if (path.empty() || path.size() > 1024)
        return false;
    // Cuts one segment per round: "UI/Login" checks "UI", then "Login". Without a slash left,
    // substr takes the whole rest. Leading, doubled and trailing slashes each yield an empty
    // segment, which IsSafeFileName refuses.
    while (true) {
        const auto slash = path.find('/');
        if (!IsSafeFileName(path.substr(0, slash)))
            return false;
        if (slash == std::string_view::npos)
            return true;
        path.remove_prefix(slash + 1);
    }
}

bool PackageManifest::IsSafeVersion(std::string_view version) {
    if (version.empty() || version.size() > 64 || version == "." || version == "..")
        return false;
    for (char c : version) {
        // The cast keeps the argument in the range isalnum is defined for; a negative char is not.
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-'))
            return false;
    }
    return true;
}

namespace {

// An optional list of distinct safe file names (the code lists).
std::vector<std::string> NameList(const Json& json, const char* key) {
    std::vector<std::string> names;
    const auto it = json.find(key);
    if (it == json.end())
        return names;
    if (!it->is_array())
        Bad(std::string("\"") + key + "\" is not an array");
    for (const Json& name : *it) {
        if (!name.is_string() || !PackageManifest::IsSafeFileName(name.get<std::string>()))
            Bad(std::string("a name in \"") + key + "\"");
        if (std::find(names.begin(), names.end(), name.get<std::string>()) != names.end())
            Bad(std::string("\"") + key + "\" names " + name.get<std::string>() + " twice");
        names.push_back(name.get<std::string>());
    }
    return names;
}

}  // namespace

PackageManifest PackageManifest::Parse(std::string_view text) {
    const Json json = Json::parse(text, nullptr, false);
    if (json.is_discarded())
        Bad("not JSON");
    if (!json.is_object())
        Bad("not an object");
    PackageManifest m;
    m.PackageName = String(json, "package");
    m.PackageVersion = String(json, "version");
    if (!IsSafeFileName(m.PackageName))
        Bad("package name");
    if (!IsSafeVersion(m.PackageVersion))
        Bad("version \"" + m.PackageVersion + "\"");
    m.Sequence = Integer(Member(json, "sequence"), "sequence");
    if (const auto it = json.find("expires"); it != json.end() && !it->is_null())
        m.Expires = Integer(*it, "expires");
    const Json& bundles = Member(json, "bundles");
    const Json& assets = Member(json, "assets");
    if (!bundles.is_array() || !assets.is_array())
        Bad("\"bundles\" and \"assets\" must be arrays");
    for (const Json& b : bundles) {
        if (!b.is_object())
            Bad("bundle is not an object");
        BundleInfo info;
        info.FileName = String(b, "name");
        info.Size = Integer(Member(b, "size"), "size");
        info.Sha256 = String(b, "sha256");
        const Json& encrypted = Member(b, "encrypted");
        if (!encrypted.is_boolean())
            Bad("\"encrypted\" is not a boolean");
        info.Encrypted = encrypted.get<bool>();
        if (!IsSafeFileName(info.FileName))
            Bad("bundle name \"" + info.FileName + "\"");
        if (!IsHexDigest(info.Sha256))
            Bad("sha256 of " + info.FileName);
        if (const auto it = b.find("chunkIndex"); it != b.end()) {
            if (!it->is_object())
                Bad("chunkIndex of " + info.FileName);
            ChunkIndexInfo index{String(*it, "file"), String(*it, "sha256"),
                                 Integer(Member(*it, "size"), "size")};
            if (!IsSafeFileName(index.FileName) || !IsHexDigest(index.Sha256) || index.Size < 0)
                Bad("chunkIndex of " + info.FileName);
            info.ChunkIndex = std::move(index);
        }
        m.Bundles.push_back(std::move(info));
    }
    for (const Json& a : assets) {
        if (!a.is_object())
            Bad("asset is not an object");
        AssetInfo info;
        info.AssetPath = String(a, "path");
        info.AssetType = String(a, "type");
        info.BundleName = String(a, "bundle");
        if (!IsSafeAssetPath(info.AssetPath))
            Bad("asset path \"" + info.AssetPath + "\"");
        if (info.AssetType.empty())
            Bad("asset type of " + info.AssetPath);
        m.Assets.push_back(std::move(info));
    }
    m.CodeModules = NameList(json, "codeModules");
    m.MetadataDescriptors = NameList(json, "metadataDescriptors");
    m.Index();
    for (const auto& a : m.Assets) {
        if (m.FindBundle(a.BundleName) == nullptr)
            Bad("asset " + a.AssetPath + " names an unlisted bundle");
    }
    return m;
}

namespace {

// The positions of `items` in the order of their `key`: built once with one allocation, then
// searched. The first key found twice throws ManifestError ("duplicate <what> <key>").
template <class T, class Key>
std::vector<std::size_t> SortedBy(const std::vector<T>& items, Key key, const char* what) {
    std::vector<std::size_t> order(items.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return key(items[a]) < key(items[b]); });
    for (std::size_t i = 1; i < order.size(); ++i) {
        if (key(items[order[i - 1]]) == key(items[order[i]]))
            Bad(std::string("duplicate ") + what + " " + key(items[order[i]]));
    }
    return order;
}

template <class T, class Key>
const T* FindSorted(const std::vector<T>& items, const std::vector<std::size_t>& order, std::string_view name,
                    Key key) {
    const auto it = std::lower_bound(
        order.begin(), order.end(), name,
        [&](std::size_t i, std::string_view n) { return std::string_view(key(items[i])) < n; });
    return it != order.end() && key(items[*it]) == name ? &items[*it] : nullptr;
}

const std::string& BundleKey(const BundleInfo& b) {
    return b.FileName;
}
const std::string& AssetKey(const AssetInfo& a) {
    return a.AssetPath;
}

}  // namespace

void PackageManifest::Index() {
    _bundleIndex = SortedBy(Bundles, BundleKey, "bundle");
    _assetIndex = SortedBy(Assets, AssetKey, "asset");
}

namespace {

// Where the canonical text goes: appended to a string, or compared with a text as it is
// made (so an index is checked against the signed JSON without making a second copy).
struct TextSink {
    std::string& text;
    void Put(std::string_view s) { text.append(s); }
    void Put(char c) { text.push_back(c); }
};
struct MatchSink {
    std::string_view rest;  // what is still to come
    bool same = true;
    void Put(std::string_view s) {
        if (same && rest.starts_with(s)) {
            rest.remove_prefix(s.size());
        } else {
            same = false;
        }
    }
    void Put(char c) { Put(std::string_view(&c, 1)); }
};

// A JSON string: '"', '\\' and control characters escaped, UTF-8 kept. Runs of characters
// that need no escape go in whole (names and hashes are one such run).
template <class Sink>
void PutJsonText(Sink& out, std::string_view value) {
    static constexpr char kHex[] = "0123456789abcdef";
    out.Put('"');
    std::size_t i = 0;
    while (i < value.size()) {
        std::size_t run = i;
        while (run < value.size()) {
            const auto c = static_cast<unsigned char>(value[run]);
            if (c < 0x20 || c == '"' || c == '\\')
                break;
            ++run;
        }
        out.Put(value.substr(i, run - i));
        if (run == value.size())
            break;
        i = run + 1;
        const auto c = static_cast<unsigned char>(value[run]);
        switch (c) {
            case '"':
                out.Put("\\\"");
                break;
            case '\\':
                out.Put("\\\\");
                break;
            case '\b':
                out.Put("\\b");
                break;
            case '\f':
                out.Put("\\f");
                break;
            case '\n':
                out.Put("\\n");
                break;
            case '\r':
                out.Put("\\r");
                break;
            case '\t':
                out.Put("\\t");
                break;
            default: {  // another control character
                const char escaped[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xf]};
                out.Put(std::string_view(escaped, sizeof escaped));
            }
        }
    }
    out.Put('"');
}

// Written by hand, byte for byte what the JSON library writes for the same values in this
// member order (compact, UTF-8 kept, '"', '\\' and control characters escaped): the
// canonical form a manifest is signed in, which `FromIndex` compares against. In two parts
// that meet where "assets" begins, so that an index's two halves are compared side by side.
template <class Sink>
void PutCanonicalHead(Sink& out, const PackageManifest& m) {
    out.Put("{\"package\":");
    PutJsonText(out, m.PackageName);
    out.Put(",\"version\":");
    PutJsonText(out, m.PackageVersion);
    out.Put(",\"sequence\":");
    out.Put(std::to_string(m.Sequence));
    if (m.Expires) {
        out.Put(",\"expires\":");
        out.Put(std::to_string(*m.Expires));
    }
    out.Put(",\"bundles\":[");
    for (std::size_t i = 0; i < m.Bundles.size(); ++i) {
        const auto& b = m.Bundles[i];
        out.Put(i == 0 ? "{\"name\":" : ",{\"name\":");
        PutJsonText(out, b.FileName);
        out.Put(",\"size\":");
        out.Put(std::to_string(b.Size));
        out.Put(",\"sha256\":");
        PutJsonText(out, b.Sha256);
        out.Put(b.Encrypted ? ",\"encrypted\":true" : ",\"encrypted\":false");
        if (b.ChunkIndex) {
            out.Put(",\"chunkIndex\":{\"file\":");
            PutJsonText(out, b.ChunkIndex->FileName);
            out.Put(",\"sha256\":");
            PutJsonText(out, b.ChunkIndex->Sha256);
            out.Put(",\"size\":");
            out.Put(std::to_string(b.ChunkIndex->Size));
            out.Put('}');
        }
        out.Put('}');
    }
    out.Put(']');
}

template <class Sink>
void PutCanonicalTail(Sink& out, const PackageManifest& m) {
    out.Put(",\"assets\":[");
    for (std::size_t i = 0; i < m.Assets.size(); ++i) {
        const auto& a = m.Assets[i];
        out.Put(i == 0 ? "{\"path\":" : ",{\"path\":");
        PutJsonText(out, a.AssetPath);
        out.Put(",\"type\":");
        PutJsonText(out, a.AssetType);
        out.Put(",\"bundle\":");
        PutJsonText(out, a.BundleName);
        out.Put('}');
    }
    out.Put(']');
    const auto list = [&](std::string_view key, const std::vector<std::string>& names) {
        if (names.empty())
            return;
        out.Put(",\"");
        out.Put(key);
        out.Put("\":[");
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (i != 0)
                out.Put(',');
            PutJsonText(out, names[i]);
        }
        out.Put(']');
    };
    list("codeModules", m.CodeModules);
    list("metadataDescriptors", m.MetadataDescriptors);
    out.Put('}');
}

template <class Sink>
void PutCanonical(Sink& out, const PackageManifest& m) {
    PutCanonicalHead(out, m);
    PutCanonicalTail(out, m);
}

// The length of the canonical head (where "assets" begins in the signed text).
std::size_t CanonicalHeadSize(const PackageManifest& m) {
    struct CountSink {
        std::size_t n = 0;
        void Put(std::string_view s) { n += s.size(); }
        void Put(char) { ++n; }
    } count;
    PutCanonicalHead(count, m);
    return count.n;
}

}  // namespace

std::string PackageManifest::ToJson() const {
    std::string text;
    text.reserve(128 + Bundles.size() * 160 + Assets.size() * 120);
    TextSink out{text};
    PutCanonical(out, *this);
    return text;
}

namespace {

// The index: this magic, the byte length of its head and the length of the canonical head
// in the signed text (where "assets" begins), then the head (package, version, sequence,
// expiry, bundles) and the tail (assets, code lists). The two halves are read and compared
// with their halves of the signed text side by side; both lengths are only positions, a
// wrong one makes a half differ.
constexpr std::string_view kIndexMagic = "zelk-manifest-index 3\n";
// Below this an index is read on one thread: a second one costs more than it saves.
constexpr std::size_t kReadBeside = std::size_t{256} << 10;

void PutU64(std::string& out, uint64_t v) {
    for (int i = 0; i < 8; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}
void PutU64At(std::string& out, std::size_t at, uint64_t v) {
    for (int i = 0; i < 8; ++i)
        out[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xff);
}
void PutText(std::string& out, std::string_view text) {
    PutU64(out, text.size());
    out += text;
}

// Reads what PutU64/PutText wrote, never past the end: any shortfall marks it failed.
struct IndexReader {
    std::string_view rest;
    bool failed = false;

    uint64_t U64() {
        if (rest.size() < 8) {
            failed = true;
            return 0;
        }
        uint64_t v = 0;
        for (int i = 0; i < 8; ++i)
            v |= uint64_t(static_cast<unsigned char>(rest[static_cast<std::size_t>(i)])) << (8 * i);
        rest.remove_prefix(8);
        return v;
    }
    std::string Text() {
        const uint64_t size = U64();
        if (failed || size > rest.size()) {
            failed = true;
            return {};
        }
        std::string text(rest.substr(0, static_cast<std::size_t>(size)));
        rest.remove_prefix(static_cast<std::size_t>(size));
        return text;
    }
    // A count of entries of at least `minBytes` each: more than the rest can hold fails.
    std::size_t Count(std::size_t minBytes) {
        const uint64_t n = U64();
        if (failed || n > rest.size() / minBytes) {
            failed = true;
            return 0;
        }
        return static_cast<std::size_t>(n);
    }
};

// True when `text` is exactly what `put` writes.
template <class Put>
bool SameText(std::string_view text, Put put) {
    MatchSink match{text};
    put(match);
    return match.same && match.rest.empty();
}

// The look-up order an index keeps (positions of `items` sorted by `key`), taken only when it
// is one: each position once, the keys strictly rising (so no name twice). Checking it is
// one comparison per item; sorting again was most of the reading of a large index.
template <class T, class Key>
bool TakeOrder(IndexReader& in, const std::vector<T>& items, Key key, std::vector<std::size_t>& order) {
    if (in.Count(8) != items.size() || in.failed)
        return false;
    order.resize(items.size());
    std::vector<bool> seen(items.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        const uint64_t at = in.U64();
        if (in.failed || at >= items.size() || seen[at])
            return false;
        seen[at] = true;
        order[i] = static_cast<std::size_t>(at);
        if (i > 0 && !(std::string_view(key(items[order[i - 1]])) < std::string_view(key(items[order[i]]))))
            return false;
    }
    return true;
}

void PutOrder(std::string& out, const std::vector<std::size_t>& order) {
    PutU64(out, order.size());
    for (const std::size_t at : order)
        PutU64(out, at);
}

}  // namespace

std::string PackageManifest::ToIndex() const {
    std::string out(kIndexMagic);
    const std::size_t lengths = out.size();
    PutU64(out, 0);  // the two lengths, known at the end of the head
    PutU64(out, 0);
    const std::size_t head = out.size();
    PutText(out, PackageName);
    PutText(out, PackageVersion);
    PutU64(out, static_cast<uint64_t>(Sequence));
    PutU64(out, Expires ? 1 : 0);
    PutU64(out, static_cast<uint64_t>(Expires.value_or(0)));
    PutU64(out, Bundles.size());
    for (const auto& b : Bundles) {
        PutText(out, b.FileName);
        PutU64(out, static_cast<uint64_t>(b.Size));
        PutText(out, b.Sha256);
        PutU64(out, b.Encrypted ? 1 : 0);
        PutU64(out, b.ChunkIndex ? 1 : 0);
        if (b.ChunkIndex) {
            PutText(out, b.ChunkIndex->FileName);
            PutText(out, b.ChunkIndex->Sha256);
            PutU64(out, static_cast<uint64_t>(b.ChunkIndex->Size));
        }
    }
    if (_bundleIndex.size() != Bundles.size() || _assetIndex.size() != Assets.size())
        const_cast<PackageManifest*>(this)->Index();
    PutOrder(out, _bundleIndex);
    PutU64At(out, lengths, out.size() - head);
    PutU64At(out, lengths + 8, CanonicalHeadSize(*this));
    PutU64(out, Assets.size());
    for (const auto& a : Assets) {
        PutText(out, a.AssetPath);
        PutText(out, a.AssetType);
        PutText(out, a.BundleName);
    }
    PutU64(out, CodeModules.size());
    for (const auto& name : CodeModules)
        PutText(out, name);
    PutU64(out, MetadataDescriptors.size());
    for (const auto& name : MetadataDescriptors)
        PutText(out, name);
    PutOrder(out, _assetIndex);
    return out;
}

std::optional<PackageManifest> PackageManifest::FromIndex(
    std::string_view index, std::string_view json,
    const std::function<void(const std::vector<BundleInfo>&)>& onBundles) {
    if (!index.starts_with(kIndexMagic))
        return std::nullopt;
    IndexReader lengths{index.substr(kIndexMagic.size())};
    const uint64_t headBytes = lengths.U64();
    const uint64_t jsonHeadBytes = lengths.U64();
    if (lengths.failed || headBytes > lengths.rest.size() || jsonHeadBytes > json.size())
        return std::nullopt;
    const auto split = static_cast<std::size_t>(headBytes);
    const auto jsonSplit = static_cast<std::size_t>(jsonHeadBytes);
    // Each half fills members of its own (the head: package to bundles; the tail: assets and
    // code lists), so the two may run at once. Believed only when each half is, value for
    // value, its half of the signed text (which passed Parse when its version became
    // active): anything else, a stale or altered index, is not used.
    PackageManifest m;
    bool headOk = false;
    bool tailOk = false;
    auto readHead = [&, in = IndexReader{lengths.rest.substr(0, split)}]() mutable {
        m.PackageName = in.Text();
        m.PackageVersion = in.Text();
        m.Sequence = static_cast<int64_t>(in.U64());
        const bool hasExpires = in.U64() != 0;
        const auto expires = static_cast<int64_t>(in.U64());
        if (hasExpires)
            m.Expires = expires;
        m.Bundles.resize(in.Count(32));
        for (auto& b : m.Bundles) {
            b.FileName = in.Text();
            b.Size = static_cast<int64_t>(in.U64());
            b.Sha256 = in.Text();
            b.Encrypted = in.U64() != 0;
            if (in.U64() != 0) {
                ChunkIndexInfo chunks;
                chunks.FileName = in.Text();
                chunks.Sha256 = in.Text();
                chunks.Size = static_cast<int64_t>(in.U64());
                b.ChunkIndex = std::move(chunks);
            }
        }
        if (!in.failed && onBundles)
            onBundles(m.Bundles);
        headOk = TakeOrder(in, m.Bundles, BundleKey, m._bundleIndex) && in.rest.empty() &&
                 SameText(json.substr(0, jsonSplit), [&](MatchSink& out) { PutCanonicalHead(out, m); });
    };
    auto readTail = [&, in = IndexReader{lengths.rest.substr(split)}]() mutable {
        m.Assets.resize(in.Count(24));
        for (auto& a : m.Assets) {
            a.AssetPath = in.Text();
            a.AssetType = in.Text();
            a.BundleName = in.Text();
        }
        m.CodeModules.resize(in.Count(8));
        for (auto& name : m.CodeModules)
            name = in.Text();
        m.MetadataDescriptors.resize(in.Count(8));
        for (auto& name : m.MetadataDescriptors)
            name = in.Text();
        tailOk = TakeOrder(in, m.Assets, AssetKey, m._assetIndex) && in.rest.empty() &&
                 SameText(json.substr(jsonSplit), [&](MatchSink& out) { PutCanonicalTail(out, m); });
    };
    if (index.size() >= kReadBeside) {
        std::jthread head(readHead);  // joined before the results are read
        readTail();
    } else {
        readHead();
        readTail();
    }
    if (!headOk || !tailOk)
        return std::nullopt;
    return m;
}

const BundleInfo* PackageManifest::FindBundle(std::string_view fileName) const {
    if (_bundleIndex.empty() && !Bundles.empty())
        const_cast<PackageManifest*>(this)->Index();
    return FindSorted(Bundles, _bundleIndex, fileName, BundleKey);
}

const AssetInfo* PackageManifest::FindAsset(std::string_view assetPath) const {
    if (_assetIndex.empty() && !Assets.empty())
        const_cast<PackageManifest*>(this)->Index();
    return FindSorted(Assets, _assetIndex, assetPath, AssetKey);
}

}  // namespace assetpkg
