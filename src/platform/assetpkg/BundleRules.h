// How the packer cuts a content folder into bundles. Without rules every first-level
// folder is one bundle (files at the root form "root"), as ScanContentFolder groups them.
// A rules text changes that per first-level folder, one rule a line:
//
//   # a comment; blank lines are ignored
//   UI        file           every file of UI/ in a bundle of its own
//   Textures  size 1048576   the files of Textures/ in path order, a new bundle whenever
//                            the next file would take it past 1 MiB (a larger file alone)
//   Config    folder         the whole folder one bundle (the default)
//   *         file           every folder no other line names
//
// A change to one file then downloads only the bundle that holds it. Bundle group names:
// the folder ("UI"); per file the folder and the file's path below it with '/' as '-'
// ("UI-Panels-Login.txt"; a name too long for a file is shortened to the folder and 16
// hex digits of its path's SHA-256); by size the folder and a count from 1 ("Textures-2").
//
// Thread affinity: free functions without state.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/assetpkg/ContentFolder.h"

namespace assetpkg {

/// One line of the rules.
struct BundleRule {
    /// How the folder's files are cut.
    enum class Cut {
        Folder,  ///< One bundle for the folder.
        File,    ///< One bundle for each file.
        Size,    ///< Bundles of at most `MaxBytes` (a larger file alone).
    };
    std::string Folder;     ///< A first-level folder ("root": the files at the root), or "*".
    Cut How = Cut::Folder;  ///< How the files are cut.
    int64_t MaxBytes = 0;   ///< For Cut::Size: > 0.
};

/// The rules of a rules text; throws std::runtime_error naming the line of a bad rule (an
/// unknown cut, a size that is not a positive number, a folder named twice, a folder that
/// is not a plain name).
[[nodiscard]] std::vector<BundleRule> ParseBundleRules(std::string_view text);

/// Sets the `Group` of each file (grouped by first-level folder, as ScanContentFolder
/// leaves them) by the rule of its folder; files of folders without a rule stay as they
/// are. Reads the sizes of files cut by size; throws std::runtime_error when it cannot.
void ApplyBundleRules(std::vector<ContentFile>& files, const std::vector<BundleRule>& rules);

}  // namespace assetpkg
