/*
 * Reads the text of cutting rules and applies it to scanned content files. Parsing checks each
 * line completely, so applying can rely on unique folders and positive sizes. Applying gathers the
 * files by their current group, picks the rule for each folder, and rewrites the group names in
 * place; files that end with the same group belong to one bundle.
 */
#include "platform/assetpkg/BundleRules.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>

#include "platform/assetpkg/Crypto.h"
#include "platform/assetpkg/PackageManifest.h"

namespace assetpkg {
namespace {

// The group of a file of `folder` cut per file: its path below the folder, '/' as '-'.
std::string FileGroup(const ContentFile& file, const std::string& folder) {
    // For Assets/GameRes/UI/Panels/Login from Login.txt, `rest` goes from UI/Panels/Login to
    // Panels/Login, then gains .txt, and the group becomes UI-Panels-Login.txt. Root files have no
    // folder part in their path, so nothing more is cut off for them.
    std::string rest = file.AssetPath.substr(std::string_view(kAssetRoot).size());
    if (folder != "root")
        rest = rest.substr(folder.size() + 1);
    // The extension is part of the name (the asset path has none, the file has one).
    const std::string extension = file.File.extension().string();
    // Asset paths of .bytes files keep their extension, and the test stops it from being added
    // twice.
    if (!rest.ends_with(extension))
        rest += extension;
    std::replace(rest.begin(), rest.end(), '/', '-');
    std::string group = folder + "-" + rest;
    // Room for "_<16 hex>.bundle" within a file name's 255 bytes.
    if (group.size() > 200 || !PackageManifest::IsSafeFileName(group)) {
        // The hash covers the whole asset path, so the short name stays the same from run to run
        // as long as the file does not move.
        Sha256 digest;
        digest.Update(std::string_view(file.AssetPath));
        group = folder + "-" + digest.FinalHex().substr(0, 16);
    }
    return group;
}

}  // namespace

std::vector<BundleRule> ParseBundleRules(std::string_view text) {
    std::vector<BundleRule> rules;
    std::set<std::string> folders;
    std::istringstream lines{std::string(text)};
    std::string line;
    // Blank and comment lines are counted too, so the number in an error matches the line in the
    // text.
    for (int number = 1; std::getline(lines, line); ++number) {
        const auto bad = [&](const std::string& why) {
            return std::runtime_error("bundle rules line " + std::to_string(number) + ": " + why);
        };
        if (const auto hash = line.find('#'); hash != std::string::npos)
            line.resize(hash);
        std::istringstream words(line);
        std::string folder, cut, size, extra;
        if (!(words >> folder))
            continue;
        // Words that are missing stay empty: a folder alone falls through to the unknown cut
        // error, and "size" without a number fails its digit check.
        words >> cut >> size >> extra;
        if (!extra.empty())
            throw bad("too many words");
        // With at most 100 characters, the folder, a dash and 16 hex digits come to 117, so the
        // shortened name in FileGroup stays within its limit of 200.
        if (folder != "*" && (!PackageManifest::IsSafeFileName(folder) || folder.size() > 100))
            throw bad("\"" + folder + "\" is not a first-level folder name");
        // "*" goes into the same set, so a second catch-all line is refused as well.
        if (!folders.insert(folder).second)
            throw bad("\"" + folder + "\" has a rule already");
        BundleRule rule;
        rule.Folder = folder;
        if (cut == "folder" || cut == "file") {
            if (!size.empty())
                throw bad("\"" + cut + "\" takes no size");
            rule.How = cut == "folder" ? BundleRule::Cut::Folder : BundleRule::Cut::File;
        } else if (cut == "size") {
            rule.How = BundleRule::Cut::Size;
            // Fifteen digits stay far below the 64-bit limit, so std::stoll cannot overflow.
            // Anything else becomes 0 and meets the same error as a written 0.
            const bool digits =
                !size.empty() && size.size() <= 15 &&
                std::all_of(size.begin(), size.end(), [](char c) { return c >= '0' && c <= '9'; });
            rule.MaxBytes = digits ? std::stoll(size) : 0;
            if (rule.MaxBytes <= 0)
                throw bad("\"size\" wants a positive number of bytes, got \"" + size + "\"");
        } else {
            throw bad("the cut must be folder, file or size, not \"" + cut + "\"");
        }
        rules.push_back(std::move(rule));
    }
    return rules;
}

// Expects `Group` to hold the first-level folder still. After a cut it holds names such as
// "Textures-2", which a second run would take for folders.
void ApplyBundleRules(std::vector<ContentFile>& files, const std::vector<BundleRule>& rules) {
    std::map<std::string, const BundleRule*> byFolder;
    const BundleRule* others = nullptr;
    for (const auto& rule : rules) {
        if (rule.Folder == "*")
            others = &rule;
        else
            byFolder[rule.Folder] = &rule;
    }
    // Files by folder, in asset path order (the order the size cut fills bundles in).
    std::map<std::string, std::vector<ContentFile*>> folders;
    // Pointers into `files` stay valid because the vector is not resized here. The map keys are
    // copies, so changing a `Group` below does not disturb the grouping.
    for (auto& file : files)
        folders[file.Group].push_back(&file);
    for (auto& [folder, members] : folders) {
        const auto it = byFolder.find(folder);
        // A folder's own rule wins over "*", so a "folder" line exempts that folder from a
        // catch-all that cuts.
        const BundleRule* rule = it != byFolder.end() ? it->second : others;
        if (!rule || rule->How == BundleRule::Cut::Folder)
            continue;
        // Sorting makes the cut depend on paths and sizes alone, not on the order the files came
        // in.
        std::sort(members.begin(), members.end(),
                  [](const ContentFile* a, const ContentFile* b) { return a->AssetPath < b->AssetPath; });
        if (rule->How == BundleRule::Cut::File) {
            for (ContentFile* file : members)
                file->Group = FileGroup(*file, folder);
            continue;
        }
        int count = 1;
        int64_t filled = 0;
        for (ContentFile* file : members) {
            std::error_code ec;
            const auto size = static_cast<int64_t>(std::filesystem::file_size(file->File, ec));
            if (ec)
                throw std::runtime_error("cannot read " + file->File.string() + ": " + ec.message());
            // With a limit of 100, sizes 60, 30, 50, 120, 10 give bundles 1, 1, 2, 3, 4. A sum
            // equal to the limit still fits. The test for `filled` > 0 lets an oversized file
            // start the current bundle, so no number is skipped for an empty one.
            if (filled > 0 && filled + size > rule->MaxBytes) {
                ++count;
                filled = 0;
            }
            filled += size;
            file->Group = folder + "-" + std::to_string(count);
        }
    }
}

}  // namespace assetpkg
